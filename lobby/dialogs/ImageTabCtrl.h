// Tab controls drawn from PNG pictures. Each tab picture holds two halves side by side: the
// left half is drawn for the chosen tab, the right half for the others; the tab's text is
// written over it. The owner loads the pictures; a tab without one is drawn plainly.
//
// `CImageTabCtrl` (the avatar dialog's) has a background picture and up to 12 tab pictures,
// tabs of 102 by 27 pixels, pictures one pixel below the tab's top. `CFixedImageTabCtrl`
// (the exchange, bank and user-centre dialogs') has one picture per tab (up to 5), tabs of
// 107 by 26 pixels, pictures two pixels above the tab's top.
#pragma once

#include "platform/kavrel/SkinControls.h"
#include "platform/kavrel/SkinImage.h"

class CPngTabCtrl : public Kavrel::CSkinTabCtrl {
public:
    // Loads the picture of tab `index` (a GBK path); false when it cannot be read.
    bool LoadTabImage(int index, const char* gbkPath);
    bool LoadBackImage(const char* gbkPath) { return m_ImageBack.LoadImage(gbkPath); }
    int ImageCount() const { return m_nImageCount; }
    const Kavrel::CPngImage& TabImage(int index) const { return m_ImageTab[index]; }

protected:
    CPngTabCtrl(QWidget* parent, QSize itemSize, int imageTop, int imageCount);
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kMaxImages = 12;
    Kavrel::CPngImage m_ImageBack;
    Kavrel::CPngImage m_ImageTab[kMaxImages];
    int m_nImageTop;
    int m_nImageCount;
};

class CImageTabCtrl : public CPngTabCtrl {
public:
    explicit CImageTabCtrl(QWidget* parent = nullptr) : CPngTabCtrl(parent, QSize(102, 27), 1, 12) {}
};

class CFixedImageTabCtrl : public CPngTabCtrl {
public:
    explicit CFixedImageTabCtrl(QWidget* parent = nullptr) : CPngTabCtrl(parent, QSize(107, 26), -2, 5) {}
};

// The Direct3D runtime download dialog: downloads "DX9Setup.Zip" from the first download
// server with a manager of its own, and shows an explanation, a progress bar, the speed and
// the remaining time. The install step then tells the user what to do on this system (the
// runtime is a Windows setup and is never run here). Drawn with our own images from
// "Res/DxDownload" in the program folder; dragged by its body.
#pragma once

#include <QDialog>
#include <QImage>
#include <QAbstractButton>
#include <functional>
#include <memory>
#include <string>

#include "download/DownLoadManager.h"
#include "platform/win32/Window.h"

// An image button whose strip holds four frames: normal, hover, pressed, disabled.
class CPngButton : public QAbstractButton {
public:
    explicit CPngButton(QWidget* parent = nullptr) : QAbstractButton(parent) {}
    void SetFrameCount(int count) { m_frameCount = count > 0 ? count : 1; }
    // Takes the strip and sizes the button to one frame, keeping its position.
    void SetImage(const QImage& strip);
    // The frame drawn now (0 normal, 1 hover, 2 pressed, 3 disabled).
    int CurrentFrame() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { m_hover = true; update(); }
    void leaveEvent(QEvent*) override { m_hover = false; update(); }

private:
    QImage m_strip;
    int m_frameCount = 4;
    bool m_hover = false;
};

class CDlgDxDownload : public QDialog, public IDownLoadSink {
public:
    static constexpr int kOkButton = 1205;
    static constexpr int kCancelButton = 1206;

    // Shows message boxes; the default is a modal box titled "提示信息".
    using MessageSink = std::function<void(const std::string& gbkText)>;

    explicit CDlgDxDownload(QWidget* parent = nullptr, win32::IClock& clock = win32::SystemClock(),
                            MessageSink messages = {});
    ~CDlgDxDownload() override;

    // Loads the images, builds the record and starts the download.
    bool OnInitDialog();

    bool OnGameDownLoaded(WORD) override { return false; }
    bool OnDownLoadEnded(bool) override { return false; }

    // The download messages, as the manager posts them.
    void OnDownLoadStart(LPARAM lParam);
    void OnDownLoadProgress(LPARAM lParam);
    void OnDownLoadEnd(WPARAM wParam, LPARAM lParam);

    CDownLoadManager& Manager() { return m_DownLoadManager; }
    float GetProgress() const { return m_fProgress; }
    DWORD GetSpeed() const { return m_dwSpeed; }
    CDownLoadMission* GetMission() const { return m_pMission; }
    CPngButton& OkButton() { return *m_pOk; }
    CPngButton& CancelButton() { return *m_pCancel; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    class CMessageWindow;
    QImage LoadImage(const char* name);
    void ShowMessage(const std::string& text);

    CDownLoadManager m_DownLoadManager;
    QImage m_ImageBack, m_ImagePro, m_ImageOk, m_ImageCancel;
    float m_fProgress = 0;
    DWORD m_dwSpeed = 0;
    CDownLoadMission* m_pMission = nullptr;
    DWORD m_dwStartTick = 0;
    CPngButton* m_pOk = nullptr;
    CPngButton* m_pCancel = nullptr;
    win32::IClock* m_pClock;
    MessageSink m_Messages;
    std::unique_ptr<CMessageWindow> m_pWindow;
};

// The emoticon picker: a pop-up grid of the 70 emoticons (10 across, 7 down) that a chat
// window opens beside its input box. Moving the mouse highlights the cell under it; a click
// tells the owner the chosen emoticon (window message 0x464 with its position, 0 .. 69, in
// both parameters) and closes the picker; losing the focus closes it too. The object
// outlives its window and opens it again with CreateExpression. GUI thread only.
#pragma once

#include <QEvent>
#include <QImage>
#include <QWidget>

#include <cstdint>

#include "sharedsvc/PelmoraApi.h"

// One emoticon: its code ("/:01" .. "/:70"), name, bitmap id (501 ..) and index (1 ..).
class PELMORA_API CExpressionItem {
public:
    CExpressionItem();
    CExpressionItem(const CExpressionItem& other);
    CExpressionItem& operator=(const CExpressionItem& other);

    // Copies code and name (each cut to 11 bytes) and keeps the id and the index.
    void InitExpressItem(const char* name, const char* code, std::uint32_t bitmapId, int index);

    std::uint16_t m_wCodeLength;
    char m_szCode[12];
    char m_szName[12];
    std::uint32_t m_uBitmapID;
    int m_nIndex;
};

// A window message delivered to a Qt object, as the owner of a picker receives it.
class CWindowMessageEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 0x464);
    CWindowMessageEvent(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(kType), m_message(message), m_wParam(wParam), m_lParam(lParam)
    {
    }
    unsigned m_message;
    std::uintptr_t m_wParam;
    std::intptr_t m_lParam;
};

class PELMORA_API CExpression : public QWidget {
public:
    static constexpr unsigned WM_HIT_EXPMESSTION = 0x464;  // WM_USER + 100
    static constexpr std::uint16_t kNoItem = 70;
    static constexpr int kCellSize = 26;

    CExpression();
    ~CExpression() override;

    // Fills the emoticon table on the first call; true.
    static bool InitExpressItem();
    // The table entry at `position`, null from 70 on.
    static CExpressionItem* GetExpressItem(std::uint16_t position);

    // Opens the picker as a pop-up of `parent`, its owner; the caller sizes and places it.
    bool CreateExpression(QWidget* parent);
    // 266 by 188: the grid and its margins.
    bool GetFixSize(QSize& size);
    void SetUserGIF(bool userGif);

    static CExpressionItem m_ExpreesionItem[70];
    static std::uint16_t m_wMaxRow;   // columns
    static std::uint16_t m_wMaxLine;  // rows

protected:
    std::uint16_t HitItemTest(QPoint point) const;
    void DrawItem(QPainter& painter, int column, int row, bool hot);
    void OnPaint();
    void OnMouseMove(QPoint point);
    void OnLButtonDown(QPoint point);
    void OnKillFocus();
    // Closes the picker window; nothing when it is closed already.
    void DestroyPickerWindow();

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static bool m_bInitialized;
    QWidget* m_pOwner = nullptr;
    std::uint16_t m_wHotItem = kNoItem;
    bool m_bUserGIF = true;
    QImage m_bitmaps[70];  // the picker's pictures, loaded once
};

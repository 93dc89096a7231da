/*
 * Implements the emoticon picker and the emoticon table that every picker shares. InitExpressItem
 * fills the 70 table entries once per process, and each picker loads its 70 pictures from the
 * entries' bitmap ids when it is constructed. A mouse move maps the point to a grid position with
 * HitItemTest and repaints only the old and new hot cells. A left click inside sends the owner a
 * CWindowMessageEvent carrying that position and hides the picker; a press outside, a focus loss
 * or a close request hides it too. The widget is only hidden, never destroyed, so CreateExpression
 * can show it again.
 */
#include "sharedsvc/Expression.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/kavrel/KavrelText.h"
#include "sharedsvc/LibraryBitmap.h"

namespace {

constexpr std::uint32_t kFrameColour = 0x974B00;
constexpr std::uint32_t kHotColour = 0xD0391C;
// The gap between the frame and the grid on every side; both the window size and each cell's
// origin add it.
constexpr int kMargin = 3;

// Fills a fixed 12-byte field. It is zeroed first, so it always ends in a terminator, and then at
// most 11 bytes are copied; a null text leaves the field empty.
void CopyCut(char (&field)[12], const char* text)
{
    std::memset(field, 0, sizeof(field));
    if (text != nullptr)
        std::strncpy(field, text, sizeof(field) - 1);
}

}  // namespace

// --- CExpressionItem

CExpressionItem::CExpressionItem() : m_wCodeLength(0), m_szCode{}, m_szName{}, m_uBitmapID(0), m_nIndex(0) {}
CExpressionItem::CExpressionItem(const CExpressionItem& other) = default;
CExpressionItem& CExpressionItem::operator=(const CExpressionItem& other) = default;

void CExpressionItem::InitExpressItem(const char* name, const char* code, std::uint32_t bitmapId, int index)
{
    CopyCut(m_szCode, code);
    CopyCut(m_szName, name);
    m_uBitmapID = bitmapId;
    m_nIndex = index;
    // Measured after the cut, so a code over 11 bytes reports its cut length.
    // InsertWithExpressions uses this length to know how many bytes a code spans.
    m_wCodeLength = static_cast<std::uint16_t>(std::strlen(m_szCode));
}

// --- CExpression

CExpressionItem CExpression::m_ExpreesionItem[70];
// Columns and rows of the grid: 10 by 7 gives the 70 positions.
std::uint16_t CExpression::m_wMaxRow = 10;
std::uint16_t CExpression::m_wMaxLine = 7;
bool CExpression::m_bInitialized = false;

// A Qt::Popup with no parent until CreateExpression gives it its owner.
CExpression::CExpression() : QWidget(nullptr, Qt::Popup)
{
    InitExpressItem();
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (int i = 0; i < 70; ++i)
        m_bitmaps[i] = Pelmora::LoadLibraryBitmap(m_ExpreesionItem[i].m_uBitmapID);
}

CExpression::~CExpression() = default;

bool CExpression::InitExpressItem()
{
    if (m_bInitialized)
        return true;
    // Position p gets the code of p + 1, bitmap id 501 + p and index p + 1. For example, position
    // 4 gets "/:05", bitmap 505 and index 5, which names its animation file.
    for (int p = 0; p < 70; ++p) {
        char code[8];
        std::snprintf(code, sizeof(code), "/:%02d", p + 1);
        m_ExpreesionItem[p].InitExpressItem("", code, 501 + p, p + 1);
    }
    m_bInitialized = true;
    return true;
}

CExpressionItem* CExpression::GetExpressItem(std::uint16_t position)
{
    return position < 70 ? &m_ExpreesionItem[position] : nullptr;
}

bool CExpression::CreateExpression(QWidget* parent)
{
    m_pOwner = parent;
    // setParent hides a widget, so it is called only when the owner changes; show and raise then
    // bring the pop-up up.
    if (parentWidget() != parent)
        setParent(parent, Qt::Popup);
    show();
    raise();
    return true;
}

bool CExpression::GetFixSize(QSize& size)
{
    // 10 * 26 + 6 = 266 wide and 7 * 26 + 6 = 188 high.
    size = QSize(m_wMaxRow * kCellSize + 2 * kMargin, m_wMaxLine * kCellSize + 2 * kMargin);
    return true;
}

void CExpression::SetUserGIF(bool userGif) { m_bUserGIF = userGif; }

std::uint16_t CExpression::HitItemTest(QPoint point) const
{
    // Points on the margin or past the grid are clamped to the nearest edge cell, so the result is
    // always 0 .. 69. For example, x = 265 gives 265 / 26 = 10, which is clamped to column 9.
    const int column = std::clamp(point.x() / kCellSize, 0, m_wMaxRow - 1);
    const int row = std::clamp(point.y() / kCellSize, 0, m_wMaxLine - 1);
    return static_cast<std::uint16_t>(row * m_wMaxRow + column);
}

void CExpression::DrawItem(QPainter& painter, int column, int row, bool hot)
{
    const int position = row * 10 + column;
    if (position >= 70)
        return;
    const QRect cell(kMargin + kCellSize * column, kMargin + kCellSize * row, kCellSize, kCellSize);
    painter.fillRect(cell, Qt::white);
    if (hot) {
        painter.setPen(Kavrel::ToQColor(kHotColour));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
    }
    // The 20 by 20 picture starts 3 pixels inside the cell, past the margin. Since 3 + 20 + 3 =
    // 26, it sits centred in the 26-pixel cell.
    painter.drawImage(QPoint(6 + kCellSize * column, 6 + kCellSize * row), m_bitmaps[position]);
}

void CExpression::OnPaint()
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Kavrel::ToQColor(kFrameColour));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    for (int position = 0; position < 70; ++position)
        DrawItem(painter, position % m_wMaxRow, position / m_wMaxRow, position == m_wHotItem);
}

void CExpression::OnMouseMove(QPoint point)
{
    const std::uint16_t hit = HitItemTest(point);
    // Nothing is repainted while the pointer stays within one cell.
    if (hit == m_wHotItem)
        return;
    const auto cellRect = [](int position) {
        return QRect(kMargin + kCellSize * (position % 10), kMargin + kCellSize * (position / 10), kCellSize,
                     kCellSize);
    };
    // kNoItem means no cell was hot yet, so there is no old cell to clear.
    if (m_wHotItem < kNoItem)
        update(cellRect(m_wHotItem));
    m_wHotItem = hit;
    update(cellRect(m_wHotItem));
}

void CExpression::OnLButtonDown(QPoint)
{
    // Only a cell that a mouse move has made hot can be chosen.
    if (m_wHotItem >= kNoItem || m_pOwner == nullptr)
        return;
    // The owner may close the picker while it handles the message (it moves the focus to
    // its input box); the picker is then closed once only.
    CWindowMessageEvent message(WM_HIT_EXPMESSTION, m_wHotItem, m_wHotItem);
    QCoreApplication::sendEvent(m_pOwner, &message);
    DestroyPickerWindow();
}

void CExpression::OnKillFocus() { DestroyPickerWindow(); }

void CExpression::DestroyPickerWindow()
{
    if (isVisible())
        hide();
}

void CExpression::paintEvent(QPaintEvent*) { OnPaint(); }
void CExpression::mouseMoveEvent(QMouseEvent* event) { OnMouseMove(event->position().toPoint()); }

void CExpression::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A pop-up also sees presses outside itself: they take the focus away.
    if (!rect().contains(event->position().toPoint())) {
        OnKillFocus();
        return;
    }
    OnLButtonDown(event->position().toPoint());
}

void CExpression::focusOutEvent(QFocusEvent* event)
{
    // The base handler runs first; any focus loss then hides the picker.
    QWidget::focusOutEvent(event);
    OnKillFocus();
}

void CExpression::closeEvent(QCloseEvent* event)
{
    event->ignore();  // the window is hidden, the object stays
    OnKillFocus();
}

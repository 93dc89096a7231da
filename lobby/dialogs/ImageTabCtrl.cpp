/*
 * Draws the PNG tab controls. The constructor sets the tab size and caps the picture count at
 * kMaxImages, and LoadTabImage fills one picture slot. paintEvent draws the background, then for
 * each tab either its picture half or a plain box, then its text.
 */
#include "lobby/dialogs/ImageTabCtrl.h"

#include "platform/kavrel/KavrelText.h"
#include "platform/kavrel/SkinAttribute.h"

#include <QPainter>

CPngTabCtrl::CPngTabCtrl(QWidget* parent, QSize itemSize, int imageTop, int imageCount)
    : CSkinTabCtrl(parent), m_nImageTop(imageTop), m_nImageCount(std::min(imageCount, kMaxImages))
{
    SetItemSize(itemSize);
    setCursor(Qt::PointingHandCursor);
}

bool CPngTabCtrl::LoadTabImage(int index, const char* gbkPath)
{
    // An index outside the capped count returns false without loading anything.
    if (index < 0 || index >= m_nImageCount)
        return false;
    return m_ImageTab[index].LoadImage(gbkPath);
}

void CPngTabCtrl::paintEvent(QPaintEvent*)
{
    // Qt paints widgets through a back buffer: the double buffering is Qt's.
    QPainter painter(this);
    m_ImageBack.DrawImage(painter, 0, 0);
    const Kavrel::CSkinAttribute& skin = Kavrel::SkinAttribute();
    painter.setFont(font());
    for (int index = 0; index < count(); ++index) {
        const QRect item = GetItemRect(index);
        const bool chosen = index == currentIndex();
        // Tabs past the picture count, or whose picture did not load, fall back to a bordered box
        // in the skin's colours.
        const Kavrel::CPngImage* image = index < m_nImageCount ? &m_ImageTab[index] : nullptr;
        if (image != nullptr && !image->IsNull()) {
            // A 204-pixel-wide picture gives half = 102; the chosen tab draws from source x 0 and
            // the others from x 102.
            const int half = image->GetWidth() / 2;
            image->DrawImage(painter, item.left(), item.top() + m_nImageTop, half, image->GetHeight(),
                             chosen ? 0 : half, 0);
        } else {
            painter.setPen(Kavrel::ToQColor(skin.m_crControlBorder));
            painter.setBrush(Kavrel::ToQColor(chosen ? skin.m_crCaptionBack : skin.m_crControlBack));
            // The box is inset by 1 to 2 pixels from the tab's rectangle.
            painter.drawRect(item.adjusted(1, 2, -2, -1));
        }
        painter.setPen(Kavrel::ToQColor(chosen ? skin.m_crCaptionText : skin.m_crText));
        painter.drawText(item, Qt::AlignCenter | Qt::TextSingleLine, tabText(index));
    }
}

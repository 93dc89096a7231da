/*
 * Loads the self-info panel's rank icons and background picture from the skin folder and draws the
 * panel from them. The constructor gives the panel a reader of the signed-in user's experience.
 * Load marks the panel loaded. DrawBigNumber then reads the panel's large, middle and small icon
 * counts from CSelfInfoPanel and lays out one row of icons followed by the figure as text.
 */
#include "shell/SelfInfoImages.h"

#include "lobby/SelfUserRecord.h"
#include "platform/kavrel/FontManager.h"
#include "platform/kavrel/SkinAttribute.h"
#include "platform/kavrel/KavrelText.h"

#include <QPainter>

#include <cinttypes>
#include <cstdio>

// The 3D view redraws the whole window every frame: the panel's area needs no invalidating.
CSelfInfoImages::CSelfInfoImages()
    : m_panel([] { return static_cast<std::int64_t>(GetSelfUserRecord().dwExperience); }, [] {})
{
}

bool CSelfInfoImages::Load(const std::string& skinFolder)
{
    const std::string folder = skinFolder + "/SelfInfo/";
    const char* icons[] = {"RankLarge.png", "RankMiddle.png", "RankSmall.png"};
    bool all = true;
    // LoadFromFile is called before `&& all`, so every icon is still tried after one fails; the
    // result is false if any of the three failed.
    for (std::size_t i = 0; i < m_rankIcons.size(); ++i)
        all = m_rankIcons[i].LoadFromFile((folder + icons[i]).c_str()) && all;
    // Only the rank icons decide Load's result; the background's outcome is not checked.
    m_pngs[kPanelBack].LoadImage((folder + "Panel.png").c_str());
    m_panel.SetLoaded();
    return all;
}

void CSelfInfoImages::DrawBigNumber(QPainter& painter, int x, int y, std::int64_t value) const
{
    const Kavrel::CPngImage& back = m_pngs[kPanelBack];
    back.DrawImage(painter, x, y);
    // Icons run left to right from 8 pixels inside the panel, each followed by a one-pixel gap.
    int left = x + 8;
    const int counts[] = {m_panel.m_nLargeIcons, m_panel.m_nMiddleIcons, m_panel.m_nSmallIcons};
    for (std::size_t size = 0; size < m_rankIcons.size(); ++size) {
        const Kavrel::CSkinImage& icon = m_rankIcons[size];
        // Each size draws at most 16 icons. With 20-pixel icons and counts {2, 1, 0}, large icons
        // go at x+8 and x+29 and the middle one at x+50.
        for (int i = 0; i < counts[size] && i < 16; ++i) {
            icon.DrawImage(painter, left, y + 6);
            left += icon.GetWidth() + 1;
        }
    }
    char text[32];
    // 32 bytes hold any 64-bit value in decimal, which is at most 20 characters with the sign.
    std::snprintf(text, sizeof text, "%" PRId64, value);
    painter.setFont(Kavrel::CFontManager::Instance().GetPixelFont(Kavrel::SkinAttribute().m_strFontFace.c_str(), 16, 700));
    painter.setPen(Kavrel::ToQColor(Kavrel::SkinAttribute().m_crText));
    // The baseline sits at y+40, below the icon row that starts at y+6.
    painter.drawText(QPoint(x + 8, y + 6 + 16 + 18), Kavrel::FromGbk(text));
}

// The self-info panel's pictures and its big-number drawing: the three rank icons (large,
// middle, small) and the panel's PNG pictures of the skin folder's "SelfInfo" folder, and
// DrawBigNumber, which draws them with the panel's rank and a 64-bit figure. The panel's
// state (rank, icon counts) is CSelfInfoPanel's (foundation/NumberText.h).
#pragma once

#include "foundation/NumberText.h"
#include "platform/kavrel/SkinImage.h"

#include <array>
#include <cstdint>
#include <string>

class QPainter;

class CSelfInfoImages {
public:
    static constexpr int kPngCount = 13;
    enum Png { kPanelBack = 0 };

    CSelfInfoImages();

    // Loads the pictures of `<skinFolder>/SelfInfo` (program text); missing ones stay
    // empty. Marks the panel loaded. True when every rank icon was found.
    bool Load(const std::string& skinFolder);

    CSelfInfoPanel& Panel() { return m_panel; }
    const Kavrel::CSkinImage& RankIcon(int size) const { return m_rankIcons[static_cast<std::size_t>(size)]; }
    const Kavrel::CPngImage& Png(int index) const { return m_pngs[static_cast<std::size_t>(index)]; }

    // Draws the panel at (x, y): its background, the rank as large, middle and small
    // icons, and `value` as decimal text in the skin font (bold, 16 pixels).
    void DrawBigNumber(QPainter& painter, int x, int y, std::int64_t value) const;

private:
    CSelfInfoPanel m_panel;
    std::array<Kavrel::CSkinImage, 3> m_rankIcons;
    std::array<Kavrel::CPngImage, kPngCount> m_pngs;
};

// Where a lobby's frame opens beside the frames of other lobbies on the desktop.
#include "shell/FramePlacement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Text(const FrameRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

TEST(FramePlacement, StepsAwayFromTheFramesOfOtherLobbies)
{
    const FrameRect screen{0, 0, 1280, 1024};
    const FrameRect centred{128, 142, 1152, 882};
    const struct {
        const char* what;
        FrameRect wanted;
        std::vector<FramePoint> others;
        FrameRect workArea;
        const char* expected;
    } cases[] = {
        {"alone", centred, {}, screen, "128,142 1024x740"},
        {"another frame elsewhere", centred, {{0, 0}, {160, 174}}, screen, "128,142 1024x740"},
        {"one at the place", centred, {{128, 142}}, screen, "160,174 1024x740"},
        {"one less than a step away", centred, {{140, 120}}, screen, "160,174 1024x740"},
        {"one a whole step away stands apart", centred, {{96, 142}}, screen, "128,142 1024x740"},
        {"two down the steps", centred, {{128, 142}, {160, 174}}, screen, "192,206 1024x740"},
        // 128 + 4 * 32 + 1024 = 1280 and 142 + 4 * 32 + 740 = 1010: the fourth step is the last
        // inside; then the steps start again at the work area's corner.
        {"steps to the edge", centred, {{128, 142}, {160, 174}, {192, 206}, {224, 238}, {256, 270}}, screen,
         "0,0 1024x740"},
        {"the corner taken too", centred, {{128, 142}, {160, 174}, {192, 206}, {224, 238}, {256, 270}, {0, 0}},
         screen, "32,32 1024x740"},
        {"from the work area's own corner", centred, {{128, 142}, {160, 174}, {192, 206}, {224, 238}, {256, 270}},
         {0, 28, 1280, 1024}, "0,28 1024x740"},
        // The work area holds the frame at one place only: a step past the others, off its edge.
        {"a screen as small as the frame", {0, 14, 1024, 754}, {{0, 14}}, {0, 0, 1024, 768}, "32,46 1024x740"},
        {"a screen smaller than the frame", {-112, -70, 912, 670}, {{-112, -70}, {-80, -38}}, {0, 0, 800, 600},
         "-48,-6 1024x740"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Text(PlaceFrame(c.wanted, c.others, c.workArea)), c.expected);
    }
}

// Lobbies opened one after the other, each seeing those before it: none opens on another.
TEST(FramePlacement, LobbiesOpenedInTurnNeverStandOnOneAnother)
{
    const FrameRect screen{0, 0, 1280, 1024};
    std::vector<FramePoint> open;
    for (int lobby = 0; lobby < 12; ++lobby) {
        const FrameRect placed = PlaceFrame({128, 142, 1152, 882}, open, screen);
        for (const FramePoint& other : open)
            EXPECT_FALSE(std::abs(other.x - placed.left) < kFrameCascadeStep &&
                         std::abs(other.y - placed.top) < kFrameCascadeStep)
                << "lobby " << lobby << " at " << Text(placed);
        open.push_back({placed.left, placed.top});
    }
}

}  // namespace

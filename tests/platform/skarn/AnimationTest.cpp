// The GUI's animations: the list of the look, its pages, and animations played in windows.
#include "platform/skarn/SkarnAnimation.h"
#include "platform/skarn/SkarnCore.h"
#include "tests/support/GuiFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Animations = GuiFixture;

// The look's own list puts ids 1 to 35 on page 1 and id 36 on page 2, so the highest page is 2 and
// id 0 is absent.
TEST_F(Animations, TheLooksListGivesPagesInOrder)
{
    auto& animations = Skarn::AnimationManager::Instance();
    ASSERT_FALSE(animations.List().empty()) << LogText();
    EXPECT_EQ(animations.GetMaxPage(), 2);
    const std::vector<int> first = animations.GetIdsOnPage(1);
    ASSERT_EQ(first.size(), 35u);
    EXPECT_EQ(first.front(), 1);
    EXPECT_EQ(first.back(), 35);
    // A page holding no animation gives an empty list, not a failure.
    EXPECT_TRUE(animations.GetIdsOnPage(7).empty());
    EXPECT_EQ(animations.Find(36)->page, 2);
    EXPECT_EQ(animations.Find(0), nullptr);
}

TEST_F(Animations, BadLinesAreSkippedAndTheMaxPageStaysBelowTheLimit)
{
    folder.Write("list.txt",
                 "# comment\n"
                 "\n"
                 "3 1 3.gif   # trailing comment\n"
                 "4 120 4.gif\n"
                 "x 1 5.gif\n"
                 "6 0 6.gif\n"
                 "7 2\n"
                 "8 2 8.gif extra\n"
                 "3 5 3.gif\n"
                 "9 99 9.gif\n");
    auto& animations = Skarn::AnimationManager::Instance();
    // Loading replaces the look's list, so none of ids 1 to 35 remain.
    ASSERT_TRUE(animations.LoadList("list.txt"));
    std::vector<int> ids;
    for (const auto& info : animations.List())
        ids.push_back(info.id);
    EXPECT_EQ(ids, (std::vector<int>{3, 4, 9}));
    EXPECT_EQ(animations.GetMaxPage(), 99) << "pages from 100 on are not counted";
    // The argument is the page limit: at 1100, page 120 counts.
    EXPECT_EQ(animations.GetMaxPage(100 + 1000), 120);
    for (const char* line : {":5:", ":6:", ":7:", ":8:", ":9: animation 3 again"})
        EXPECT_NE(LogText().find(std::string("list.txt") + line), std::string::npos) << line << LogText();
    EXPECT_FALSE(animations.LoadList("missing.txt"));
    // A failed load leaves the list empty, not the one loaded before.
    EXPECT_TRUE(animations.List().empty());
}

TEST_F(Animations, AWindowPlaysItsFramesAndStopsWithIt)
{
    auto& animations = Skarn::AnimationManager::Instance();
    const auto& frames = animations.Frames(1);
    ASSERT_GT(frames.size(), 1u) << LogText();
    EXPECT_EQ(frames.front().image->GetWidth(), 24);
    Skarn::Window* face = windows->CreateWindow("StaticImage", "Face");
    EXPECT_FALSE(animations.Play(windows->CreateWindow("Label", "Text"), 1)) << "a label shows no images";
    EXPECT_FALSE(animations.Play(face, 12345));
    ASSERT_TRUE(animations.Play(face, 1));
    EXPECT_EQ(face->GetProperty("Image"), "Animation1:0");
    // Just past the first frame's duration, the image names frame 1, as "Animation<id>:<frame>".
    Skarn::getTimerSys()->Update(frames[0].milliseconds / 1000.0f + 0.001f);
    EXPECT_EQ(face->GetProperty("Image"), "Animation1:1");
    Skarn::getTimerSys()->Update(3600.0f);  // a long pause lands on some frame, quickly

    // The script's window is destroyed while playing, so the next timer update must not touch it.
    Run("local w = CreateWindow('StaticImage', 'Scripted') played = w:PlayAnimation(2) w:Destroy()");
    EXPECT_TRUE(Holds("played == true"));
    face->Destroy();
    EXPECT_FALSE(animations.IsPlaying(face));
    Skarn::getTimerSys()->Update(1.0f);  // nothing left to play, nothing to trip on
    // Any log line starting "GUI:" would mean an error was reported.
    EXPECT_EQ(LogText().find("GUI:"), std::string::npos) << LogText();
}

}  // namespace

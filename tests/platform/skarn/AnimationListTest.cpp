// The look's animation list: one animation a line, comments and bad lines skipped, an id
// listed twice kept as first listed.
#include "platform/skarn/Logger.h"
#include "platform/skarn/SkarnAnimation.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(AnimationList, LinesBecomeAnimationsInTheirOrder)
{
    testsupport::TempFolder folder;
    ASSERT_TRUE(Skarn::Logger::Instance().StartLog(folder / "Tarnwick.log", false));
    Skarn::AnimationManager& animations = Skarn::AnimationManager::Instance();
    animations.Clear();
    animations.Load("# emoticons\n"
                    "1 1 Face:smile1 Face:smile2\r\n"
                    "\n"
                    "  2 3\n"
                    "smile 1\n"          // no id
                    "7\n"                // no page
                    "1 5 Face:other\n"   // listed twice
                    "123 100 Face:own\n");
    ASSERT_EQ(animations.GetAnimations().size(), 3u);
    EXPECT_EQ(animations.GetAnimations()[0].frames, (std::vector<std::string>{"Face:smile1", "Face:smile2"}));
    EXPECT_EQ(animations.GetAnimations()[1].id, 2);
    EXPECT_EQ(animations.GetAnimations()[1].page, 3);
    ASSERT_NE(animations.Find(1), nullptr);
    EXPECT_EQ(animations.Find(1)->page, 1);
    EXPECT_EQ(animations.Find(123)->page, 100);
    EXPECT_EQ(animations.Find(7), nullptr);
    EXPECT_NE(folder.Read("Tarnwick.log").find("line 5 is not an animation"), std::string::npos);
    animations.Clear();
    Skarn::Logger::Instance().StopLog();
}

}  // namespace

/*
 * Checks the arguments ShowErrorString passes to SHOW_ERROR_STR handlers: arg1 is the close delay
 * and arg2 the text. An auto-closing message waits at least 10 seconds, so 3 and -5 become 10
 * while 30 stays 30. A message that waits for the user gets 0. The five-argument form passes 0
 * when its auto-close flag is false.
 */
#include <gtest/gtest.h>

#include "lobby/LobbyMessages.h"
#include "tests/support/ScriptFixture.h"

class LobbyMessagesTest : public ScriptFixture {};

TEST_F(LobbyMessagesTest, ErrorStringsCloseAfterAtLeastTenSecondsOrWaitForTheUser)
{
    Run("shown = {} RegisterEventHandler('SHOW_ERROR_STR', function() "
        "shown[#shown + 1] = tostring(arg1) .. '|' .. arg2 end)");
    struct Case {
        bool autoClose;
        int seconds;
        const char* expected;
    };
    const Case cases[] = {{true, 3, "10|t"}, {true, 30, "30|t"}, {false, 30, "0|t"}, {true, -5, "10|t"}};
    for (const Case& c : cases) {
        Run("shown = {}");
        EXPECT_TRUE(ShowErrorString("t", c.autoClose, c.seconds));
        EXPECT_TRUE(Holds(std::string("shown[1] == '") + c.expected + "' and #shown == 1")) << c.expected;
    }
    Run("shown = {}");
    ShowErrorString("t", "caption", 0x40, false, 5);
    EXPECT_TRUE(Holds("shown[1] == '0|t'"));
}

/*
 * Checks that LoadGifControl returns true only when the named module loads and its ClientCall
 * answers 0, and false when it answers -1, lacks ClientCall, or cannot be found.
 */
#include "shell/LobbyApp.h"

#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadGifControl, AnswersWhatClientCallAnswers)
{
    // Module names are the program's text: GBK.
    const std::string fake = win32::Utf8ToGbk(TARNWICK_FAKE_GIF);
    const std::string noClientCall = win32::Utf8ToGbk(TARNWICK_NO_CLIENTCALL);
    const struct {
        std::string module;
        std::uint32_t value;
        bool result;
    } cases[] = {
        {fake, 1, true},     // ClientCall answers 0
        {fake, 9, true},
        {fake, 0, false},    // answers -1
        {noClientCall, 1, false},  // no "ClientCall": freed again
        {"NoSuchGifControl.dll", 1, false},
    };
    for (const auto& c : cases) {
        // Two rows share the fake module, so the trace names the value too.
        SCOPED_TRACE(c.module + " " + std::to_string(c.value));
        EXPECT_EQ(LoadGifControl(c.value, c.module.c_str()), c.result);
    }
}

}  // namespace

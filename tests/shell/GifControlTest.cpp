#include "shell/LobbyApp.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadGifControl, AnswersWhatClientCallAnswers)
{
    const struct {
        const char* module;
        std::uint32_t value;
        bool result;
    } cases[] = {
        {TARNWICK_FAKE_GIF, 1, true},     // ClientCall answers 0
        {TARNWICK_FAKE_GIF, 9, true},
        {TARNWICK_FAKE_GIF, 0, false},    // answers -1
        {TARNWICK_NO_CLIENTCALL, 1, false},  // no "ClientCall": freed again
        {"NoSuchGifControl.dll", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + std::to_string(c.value));
        EXPECT_EQ(LoadGifControl(c.value, c.module), c.result);
    }
}

}  // namespace

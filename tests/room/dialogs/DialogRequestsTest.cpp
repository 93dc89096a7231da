// The dialogs' requests written from their layouts, and the checks behind the dialogs.
#include <gtest/gtest.h>

#include <string>

#include "room/dialogs/DialogRequests.h"
#include "tests/room/dialogs/RoomDialogsFixture.h"
#include "platform/brannic/LittleEndian.h"

namespace {

using roomdialogtest::Hex;

TEST(DialogRequests, RequestsMatchTheirLayouts)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> built;
        const char* bytes;
    };
    const Case cases[] = {
        // 12/201: colour, sender, receiver, L with the zero, the text, its zero, two spare bytes.
        {"whisper", BuildWhisperRequest(0x00FF8000, 1001, 2002, "hi"),
         "00 80 FF 00 E9 03 00 00 D2 07 00 00 03 00 68 69 00 00 00"},
        {"whisper, Chinese", BuildWhisperRequest(0, 1, 2, "你好"),
         "00 00 00 00 01 00 00 00 02 00 00 00 05 00 C4 E3 BA C3 00 00 00"},
        // 15/1: a warning of two characters is L 3 and 11 bytes.
        {"warning", BuildWarningRequest(0x01020304, "ab"), "04 03 02 01 03 00 61 62 00 00 00"},
        // 15/2: L, game, room, the text with its zero.
        {"system message, room only", BuildSystemMessageRequest(false, true, "ab"), "03 00 00 01 61 62 00"},
        {"system message, both", BuildSystemMessageRequest(true, true, "x"), "02 00 01 01 78 00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.built), c.bytes) << c.what;
}

TEST(DialogRequests, LongTextsAreCutOnACharacterBoundary)
{
    const std::vector<std::uint8_t> whisper = BuildWhisperRequest(0, 1, 2, std::string(600, 'x'));
    ASSERT_EQ(whisper.size(), 16u + 512u);
    EXPECT_EQ(LittleEndian::GetU16(whisper.data() + 12), 512);  // 511 characters and the zero
    EXPECT_EQ(whisper[14 + 510], 'x');
    EXPECT_EQ(whisper[14 + 511], 0);

    // 510 single bytes and a double-byte character: the character does not fit whole.
    const std::string mixed = std::string(510, 'x') + "你";
    const std::vector<std::uint8_t> warning = BuildWarningRequest(7, mixed);
    EXPECT_EQ(LittleEndian::GetU16(warning.data() + 4), 511);
    EXPECT_EQ(warning.size(), 511u + 8u);
    EXPECT_EQ(warning[6 + 510], 0);
}

TEST(DialogRequests, TheCommandPanelMapsTwelveButtons)
{
    struct Case {
        int id;
        int code;
        int state;
    };
    const Case cases[] = {{1088, 1, 0}, {1110, 1, 1}, {1086, 3, 0}, {1108, 3, 1}, {1094, 2, 0}, {1114, 2, 1},
                          {1091, 4, 0}, {1113, 4, 1}, {1097, 5, 0}, {1116, 5, 1}, {1085, 6, 1}, {1105, 6, 0}};
    for (const Case& c : cases) {
        const auto command = AdminPanelCommand(c.id);
        ASSERT_TRUE(command.has_value()) << c.id;
        EXPECT_EQ(command->code, c.code) << c.id;
        EXPECT_EQ(command->state, c.state) << c.id;
    }
    EXPECT_FALSE(AdminPanelCommand(1087).has_value());
    EXPECT_EQ(AdminPanelButtons().size(), 12u);
}

TEST(DialogRequests, PrivateChatTextsAreChecked)
{
    struct Case {
        std::string text;
        WhisperTextCheck expected;
    };
    const Case cases[] = {
        {"", WhisperTextCheck::Empty},
        {"\x1F", WhisperTextCheck::Refused},
        {std::string(1, '\0') + "a", WhisperTextCheck::Refused},
        {"a\tb", WhisperTextCheck::Refused},
        {"a\xFF", WhisperTextCheck::Refused},
        {"see {\\rtf1 this}", WhisperTextCheck::Refused},
        {"line one\r\nline two", WhisperTextCheck::Ok},
        {"\x1D", WhisperTextCheck::Refused},
        {" ", WhisperTextCheck::Ok},
        {"你好 /:01", WhisperTextCheck::Ok},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckWhisperText(c.text), c.expected) << Hex({c.text.begin(), c.text.end()});
}

TEST(DialogRequests, NicknamesMatchWithOnlyAsciiLetters)
{
    EXPECT_TRUE(NicknameContains("xABy", "ab"));
    EXPECT_TRUE(NicknameContains("xaby", "AB"));
    EXPECT_TRUE(NicknameContains("大侠Ab", "侠a"));
    EXPECT_FALSE(NicknameContains("xAy", "ab"));
    // 0x81 0x41 and 0x81 0x61 are two characters: lower-casing the trail byte would make
    // them one.
    EXPECT_FALSE(NicknameContains("\x81\x41", "\x81\x61"));
    EXPECT_EQ(LowerAscii("\x81\x41Z"), "\x81\x41z");
    // A match never starts inside a character: the trail byte 0x61 of 0x81 0x61 is no "a".
    EXPECT_FALSE(NicknameContains("\x81\x61", "a"));
    EXPECT_TRUE(NicknameContains("\x81\x61" "a", "a"));
}

TEST(DialogRequests, RatesAreHundredthsOfAPercentUpToAHundred)
{
    struct Case {
        const char* text;
        std::optional<std::uint16_t> expected;
    };
    const Case cases[] = {
        {"55.5", 5550}, {"55.50", 5550}, {"100", 10000}, {" 20 ", 2000}, {"0.29", 29}, {"", 0},
        {"100.01", std::nullopt}, {"120", std::nullopt}, {"-1", std::nullopt}, {"abc", std::nullopt},
        {"5x", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseRatePercent(c.text), c.expected) << c.text;
    EXPECT_EQ(FormatRatePercent(5550), "55.50");
    EXPECT_EQ(FormatRatePercent(10000), "100.00");
}

TEST(DialogRequests, ScoresAreSigned32BitNumbers)
{
    EXPECT_EQ(ParseScore("-100"), -100);
    EXPECT_EQ(ParseScore(""), 0);
    EXPECT_EQ(ParseScore("2147483647"), 2147483647);
    EXPECT_EQ(ParseScore("2147483648"), std::nullopt);
    EXPECT_EQ(ParseScore("12ab"), std::nullopt);
}

}  // namespace

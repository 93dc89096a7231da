/*
 * Tests the game-master command list and its parsing. Each list test gets its own CGmCommandList,
 * filled by Initialize in SetUp. Find matches the text's first word as a keyword prefix, ignoring
 * case, and takes the first hit in list order. Parse of the found command fills a GmCommandRequest
 * and a size, either the 12-byte number form or the text form. Write turns that request into
 * little-endian bytes. Free tests cover the usage table, ParseGmCommandArgs, clearing the list and
 * the single process-wide list.
 */
#include "lobby/GmCommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class GmCommandListTest : public ::testing::Test {
protected:
    void SetUp() override { list.Initialize(); }

    CGmCommandList list;
};

// Walks GetHead/GetNext until null, so the ids come out in the same order Find searches them.
std::vector<std::int32_t> ListedIds(const CGmCommandList& list)
{
    std::vector<std::int32_t> ids;
    for (CGmCommand* c = list.GetHead(); c != nullptr; c = list.GetNext(c))
        ids.push_back(c->GetCommandID());
    return ids;
}

TEST_F(GmCommandListTest, HoldsEveryCommandButDisableUserInSearchOrder)
{
    // Id 9 sits before 7 and 8, and 26 comes last. Id 11, which the usage table names
    // "disableuser", is absent, leaving 28 entries.
    EXPECT_EQ(ListedIds(list), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 9, 7, 8, 10, 12, 13, 14,
                                                          15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                                          27, 28, 26}));
    EXPECT_EQ(list.GetCount(), 28u);
}

TEST_F(GmCommandListTest, FindsByKeywordPrefixIgnoringCase)
{
    struct Case {
        const char* text;
        std::int32_t id;  // -1: not found
    };
    // When a prefix fits several keywords, the one earlier in list order wins: "set" gives
    // setwinner over setloster. Empty text and " 5" give the list's head. "setwinnerx" and
    // "setwinner,5" miss, because the whole first word must be a prefix of some keyword.
    const Case cases[] = {
        {"setwinner 1", GM_SETWINNER},
        {"SETWINNER 1", GM_SETWINNER},
        {"SetLoster 1", GM_SETLOSTER},
        {"set 5", GM_SETWINNER},
        {"get", GM_GETANDROID},
        {"s", GM_SETWINNER},
        {"a", GM_ADDGOLD},
        {"sql", GM_SQL},
        {"getandroidcnt 3", GM_GETANDROIDCNT},
        {"closeroom 1", GM_CLOSEROOM},
        {"ban", GM_BANCHAT},
        {"", GM_SETWINNER},
        {" 5", GM_SETWINNER},
        {"disableuser 5", -1},
        {"setwinnerx 5", -1},
        {"setwinner,5", -1},
        {"nosuch", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CGmCommand* found = list.Find(c.text);
        if (c.id < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->GetCommandID(), c.id);
        }
    }
}

struct ParseCase {
    const char* text;
    bool accepted;
    std::int32_t value1;
    std::int32_t value2;
    std::uint16_t size;
};

class GmCommandParseTest : public GmCommandListTest {
protected:
    // Looks the text up with Find, then parses it with the found command. On refusal it checks
    // only that the size stays 0; on acceptance it checks the command id, both values and the
    // size.
    void Check(const ParseCase& c)
    {
        SCOPED_TRACE(c.text);
        CGmCommand* command = list.Find(c.text);
        ASSERT_NE(command, nullptr);
        GmCommandRequest request;
        std::uint16_t size = 0;
        bool accepted = command->Parse(c.text, request, size);
        ASSERT_EQ(accepted, c.accepted);
        if (!accepted) {
            EXPECT_EQ(size, 0) << "a refused parse leaves the size alone";
            return;
        }
        EXPECT_EQ(request.wCommandID, command->GetCommandID());
        EXPECT_EQ(request.nValue1, c.value1);
        EXPECT_EQ(request.nValue2, c.value2);
        EXPECT_EQ(size, c.size);
    }
};

TEST_F(GmCommandParseTest, NumberCommandsAcceptTheirCountsOfNumbers)
{
    // Size 12 is the number form. Extra numbers are dropped for setwinner ("1,2,3" is accepted)
    // but refused for kickuser, showjetton and closeroom. banchat's second value is 1 when
    // omitted, and setscorerange and setwinlost need both numbers.
    const ParseCase cases[] = {
        {"setwinner 123", true, 123, 0, 12},
        {"setwinner 123,1", true, 123, 1, 12},
        {"setwinner", false, 0, 0, 0},
        {"setwinner 1,2,3", true, 1, 2, 12},
        {"addgold 5 100", true, 5, 0, 12},  // a blank does not split
        {"addgold 5, 100", true, 5, 100, 12},
        {"addyuanbao 9,-3", true, 9, -3, 12},
        {"zhuanpan 2", true, 2, 0, 12},
        {"dropitem 4,6", true, 4, 6, 12},
        {"setloster 77", true, 77, 0, 12},
        {"banchat 5", true, 5, 1, 12},
        {"banchat 5,0", true, 5, 0, 12},
        {"kickuser 7", true, 7, 0, 12},
        {"kickuser 7,8", false, 0, 0, 0},
        {"gmmode 1,0", true, 1, 0, 12},
        {"gmmode 0", true, 0, 0, 12},
        {"gmmode", false, 0, 0, 0},
        {"showjetton 3", true, 3, 0, 12},
        {"showjetton 3,4", false, 0, 0, 0},
        {"ereawin 1", true, 1, 0, 12},
        {"erealost 2", true, 2, 0, 12},
        {"addblack 11", true, 11, 0, 12},
        {"delblack 11", true, 11, 0, 12},
        {"showstock 1", true, 1, 0, 12},
        {"setstock 1", true, 1, 0, 12},
        {"getandroidcnt 1", true, 1, 0, 12},
        {"setandroidcnt 40", true, 40, 0, 12},
        {"getscorerange", true, 0, 0, 12},
        {"getscorerange 1", true, 1, 0, 12},
        {"getscorerange 1,2", true, 1, 2, 12},
        {"setscorerange 1,2", true, 1, 2, 12},
        {"setscorerange 1", false, 0, 0, 0},
        {"getwinlost 8", true, 8, 0, 12},
        {"setwinlost 8,-500", true, 8, -500, 12},
        {"setwinlost 8", false, 0, 0, 0},
        {"closeroom", false, 0, 0, 0},
        {"closeroom 1", true, 1, 0, 12},
        {"setgm 1", true, 1, 0, 12},
        {"getandroid whatever 1,2", true, 0, 0, 12},
        // Prefixes find the command but read no arguments.
        {"set 5", false, 0, 0, 0},
        {"SET 123456789012", false, 0, 0, 0},
        {"SETWINNER 6", true, 6, 0, 12},
    };
    for (const ParseCase& c : cases)
        Check(c);
}

TEST_F(GmCommandParseTest, ArgumentTokensSkipLeadingNoise)
{
    // Each comma-split token is read from its first digit or sign, and values past the int32 range
    // are clamped: 99999999999 reads 2147483647.
    const ParseCase cases[] = {
        {"kickuser x-12", true, -12, 0, 12},
        {"kickuser +5", true, 5, 0, 12},
        {"kickuser id=42abc", true, 42, 0, 12},
        {"kickuser abc", true, 0, 0, 12},  // a token without a number reads 0
        {"kickuser ,,,9", false, 0, 0, 0},  // the blank before the commas is a token
        {"kickuser 9,,,", true, 9, 0, 12},
        {"kickuser 99999999999", true, 2147483647, 0, 12},
        {"kickuser -99999999999", true, -2147483647 - 1, 0, 12},
    };
    for (const ParseCase& c : cases)
        Check(c);
}

TEST_F(GmCommandParseTest, TextCommandsSendTheTrimmedText)
{
    struct Case {
        const char* text;
        bool accepted;
        const char* sent;
    };
    // The text form keeps the argument with its outer blanks trimmed and refuses an argument that
    // is empty after trimming.
    const Case cases[] = {
        {"gmmsg   hello   ", true, "hello"},
        {"gmmsg 维护通知 今晚", true, "维护通知 今晚"},
        {"gmmsg    ", false, ""},
        {"gmmsg", false, ""},
        {"dbgwindow root/login", true, "root/login"},
        {"sql select 1", true, "select 1"},
        {"gm hello", false, ""},  // "gm" finds gmmode, which needs a number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CGmCommand* command = list.Find(c.text);
        ASSERT_NE(command, nullptr);
        GmCommandRequest request;
        std::uint16_t size = 0;
        ASSERT_EQ(command->Parse(c.text, request, size), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(size, GmCommandRequest::kTextSize);
            EXPECT_STREQ(request.szText, c.sent);
        }
    }
}

TEST_F(GmCommandParseTest, LongTextIsCutToWholeCharactersWithinTheRecord)
{
    // 300 'x' after "gmmsg" are kept as 255 bytes starting at the separating blank. Trimming that
    // blank leaves 254.
    std::string text = "gmmsg " + std::string(300, 'x');
    GmCommandRequest request;
    std::uint16_t size = 0;
    ASSERT_TRUE(list.Find(text.c_str())->Parse(text.c_str(), request, size));
    // The argument text starts with the blank after the keyword: 255 bytes, 254 after trimming.
    EXPECT_EQ(std::strlen(request.szText), 254u);

    // A double-byte character across the cut is left out whole.
    std::string wide = "gmmsg  ";
    for (int i = 0; i < 200; ++i)
        wide += "中";
    ASSERT_TRUE(list.Find(wide.c_str())->Parse(wide.c_str(), request, size));
    EXPECT_EQ(std::strlen(request.szText), 252u);
}

TEST(GmCommandRequestTest, WritesTheWireFormLittleEndian)
{
    GmCommandRequest request;
    request.wCommandID = 0x0102;
    request.nValue1 = -2;
    request.nValue2 = 0x01020304;
    std::strcpy(request.szText, "hi");
    std::array<std::uint8_t, GmCommandRequest::kTextSize> out{};

    // The 12 bytes are the 16-bit id, two zero bytes, then each 32-bit value little-endian. So -2
    // becomes FE FF FF FF.
    ASSERT_EQ(request.Write(GmCommandRequest::kNumberSize, out), 12u);
    const std::uint8_t head[12] = {0x02, 0x01, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(std::memcmp(out.data(), head, 12), 0);

    // The text form is 268 bytes: the 12-byte head followed by the text field.
    ASSERT_EQ(request.Write(GmCommandRequest::kTextSize, out), 268u);
    EXPECT_EQ(out[12], 'h');
    EXPECT_EQ(out[13], 'i');
    EXPECT_EQ(out[14], 0);

    std::memset(request.szText, 'z', sizeof request.szText);
    request.Write(GmCommandRequest::kTextSize, out);
    EXPECT_EQ(out[267], 0) << "the text is always zero-ended";

    // A size that is neither form writes nothing and returns 0.
    EXPECT_EQ(request.Write(13, out), 0u);
}

TEST(GmCommandUsageTest, UsageTableAndItsBounds)
{
    struct Case {
        std::int32_t id;
        const char* usage;
    };
    // Ids 0 to 28 map to usage lines; -1 and 29 fall outside and give the invalid-command text.
    const Case cases[] = {
        {-1, "无效的GM指令"},
        {0, "setwinner [玩家游戏ID]"},
        {2, "gmmode 0 或 gmmode 1"},
        {3, "gmmsg 需要广播的文本"},
        {11, "disableuser GameId"},
        {23, "setscorerange min max"},
        {28, "sql str"},
        {29, "无效的GM指令"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetGmCommandUsage(c.id), c.usage) << c.id;

    CGmCommandList list;
    list.Initialize();
    EXPECT_STREQ(list.Find("kick")->GetUsage(), "kickuser GameId");
}

TEST(GmCommandArgsTest, ReadsAtMostTheAskedCount)
{
    struct Case {
        const char* text;
        int max;
        int count;
        std::int32_t first;
        std::int32_t second;
    };
    // Values past the returned count keep their -7 sentinel. Empty tokens between commas are not
    // counted, while "-" and "a-b" each count as one token reading 0.
    const Case cases[] = {
        {"", 2, 0, -7, -7},
        {",,", 2, 0, -7, -7},
        {"1", 2, 1, 1, -7},
        {"1,2", 1, 1, 1, -7},
        {"1,2", 2, 2, 1, 2},
        {" 3 , -4 ", 2, 2, 3, -4},
        {"-", 2, 1, 0, -7},
        {"a-b", 2, 1, 0, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        std::int32_t values[2] = {-7, -7};
        EXPECT_EQ(ParseGmCommandArgs(values, c.max, text.data()), c.count);
        EXPECT_EQ(values[0], c.first);
        EXPECT_EQ(values[1], c.second);
    }
}

// A second RemoveAll on an already empty list leaves the count at 0.
TEST(GmCommandListLifeTest, RemoveAllEmptiesTheListAndMayRunTwice)
{
    CGmCommandList list;
    list.Initialize();
    list.RemoveAll();
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.Find("setwinner 1"), nullptr);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(GmCommandListLifeTest, TheProcessWideListIsOneObject)
{
    EXPECT_EQ(&CGmCommandList::GetInstance(), &CGmCommandList::GetInstance());
}

}  // namespace

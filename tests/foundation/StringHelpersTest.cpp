#include "foundation/StringHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kCanary = '#';

// "中" in GBK is D6 D0: a cut between its two bytes would leave a lone lead byte.
const std::string kZhong = "\xD6\xD0";

struct CopyCase {
    const char* name;
    std::string src;
    std::size_t size;
    std::string expected;  // text in dst afterwards
};

TEST(SafeStrCopy, CopiesWhatFitsWithoutWritingPastTheSize)
{
    const std::vector<CopyCase> cases = {
        {"fits", "hello", 16, "hello"},
        {"exactly", "hello", 6, "hello"},
        {"cut", "hello", 5, "hell"},
        {"size one", "hello", 1, ""},
        {"empty source", "", 4, ""},
        {"cut before a double-byte character", "ab" + kZhong, 4, "ab"},
        {"double-byte character fits", "ab" + kZhong, 5, "ab" + kZhong},
        {"trail byte 0x5C kept with its lead", "\xB1\x5C" "x", 3, "\xB1\x5C"},
    };
    for (const CopyCase& c : cases) {
        std::vector<char> dst(c.size + 8, kCanary);
        const char* r = SafeStrCopy(dst.data(), c.src.c_str(), c.size);
        EXPECT_EQ(r, dst.data()) << c.name;
        EXPECT_EQ(std::string(dst.data()), c.expected) << c.name;
        for (std::size_t i = c.expected.size(); i < c.size; ++i)
            EXPECT_EQ(dst[i], '\0') << c.name << ": the rest is zero-filled";
        for (std::size_t i = c.size; i < dst.size(); ++i)
            ASSERT_EQ(dst[i], kCanary) << c.name << ": wrote past the size";
    }
}

TEST(SafeStrCopy, SizeZeroAndNullPointersWriteNothing)
{
    char dst[4] = {kCanary, kCanary, kCanary, kCanary};
    EXPECT_STREQ(SafeStrCopy(dst, "abc", 0), "");
    EXPECT_EQ(dst[0], kCanary);
    EXPECT_STREQ(SafeStrCopy(dst, nullptr, 4), "");
    EXPECT_EQ(dst[0], kCanary);
    EXPECT_STREQ(SafeStrCopy(nullptr, "abc", 4), "");
}

TEST(SafeStrCopy, OverlappingSourceIsCopiedWhole)
{
    char text[16] = "xxhello";
    SafeStrCopy(text, text + 2, sizeof(text));
    EXPECT_STREQ(text, "hello");
}

struct CatCase {
    const char* name;
    std::string dst;  // initial bytes of dst (a zero is added only when it fits in size)
    std::string src;
    std::size_t size;
    std::string expected;
};

TEST(SafeStrCat, AppendsWhatFitsWithoutWritingPastTheSize)
{
    const std::vector<CatCase> cases = {
        {"fits", "ab", "cd", 8, "abcd"},
        {"exactly", "ab", "cd", 5, "abcd"},
        {"cut", "ab", "cdef", 5, "abcd"},
        {"full destination", "abcd", "ef", 5, "abcd"},
        {"empty destination", "", "abc", 3, "ab"},
        {"size one", "", "abc", 1, ""},
        {"cut before a double-byte character", "ab", "c" + kZhong, 5, "abc"},
        {"double-byte character fits", "ab", kZhong, 5, "ab" + kZhong},
        // No zero inside the size: the text is ended at its last whole character.
        {"unterminated destination", "abcd", "gh", 4, "abc"},
        {"unterminated with a double-byte tail", "ab" + kZhong, "gh", 4, "ab"},
    };
    for (const CatCase& c : cases) {
        ASSERT_LE(c.dst.size(), c.size) << c.name;
        std::vector<char> dst(c.size + 8, kCanary);
        std::memcpy(dst.data(), c.dst.data(), c.dst.size());
        if (c.dst.size() < c.size)
            dst[c.dst.size()] = '\0';
        const char* r = SafeStrCat(dst.data(), c.src.c_str(), c.size);
        EXPECT_EQ(r, dst.data()) << c.name;
        EXPECT_EQ(std::string(dst.data()), c.expected) << c.name;
        for (std::size_t i = c.size; i < dst.size(); ++i)
            ASSERT_EQ(dst[i], kCanary) << c.name << ": wrote past the size";
    }
}

TEST(SafeStrCat, SizeZeroAndNullPointersWriteNothing)
{
    char dst[4] = {kCanary, kCanary, kCanary, kCanary};
    EXPECT_STREQ(SafeStrCat(dst, "abc", 0), "");
    EXPECT_EQ(dst[0], kCanary);
    EXPECT_STREQ(SafeStrCat(dst, nullptr, 4), "");
    EXPECT_STREQ(SafeStrCat(nullptr, "abc", 4), "");
}

TEST(GbkCompareNoCase, IgnoresAsciiCaseButNotInsideDoubleByteCharacters)
{
    struct Case {
        std::string a, b;
        int sign;
    };
    const std::vector<Case> cases = {
        {"Main", "mAIN", 0},
        {"abc", "abd", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"名字", "名字", 0},
        {"Key名字", "KEY名字", 0},
        // 81 41 and 81 61 are two different characters whose trail bytes look like 'A' and 'a'.
        {"\x81\x41", "\x81\x61", -1},
        {"\x81\x61", "\x81\x41", 1},
    };
    for (const Case& c : cases) {
        const int r = GbkCompareNoCase(c.a.c_str(), c.b.c_str());
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(FindKeywordIndex, TrimsLowersAndFindsTheWord)
{
    const char* const words[] = {"close", "OPEN", "\x81\x61"};
    struct Case {
        std::string text;
        int index;
        std::string textAfter;
    };
    const std::vector<Case> cases = {
        {"open", 1, "open"},
        {"  Open \t", 1, "open"},
        {"CLOSE", 0, "close"},
        {"opened", -1, "opened"},
        {"", -1, ""},
        {"   ", -1, ""},
        {"\x81\x61", 2, "\x81\x61"},
        // Lower-casing leaves the trail byte 0x41 alone, so this is not word 2.
        {"\x81\x41", -1, "\x81\x41"},
    };
    for (const Case& c : cases) {
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        EXPECT_EQ(FindKeywordIndex(text.data(), words, 3), c.index) << c.text;
        const char* start = text.data() + std::strspn(text.data(), " \t");
        EXPECT_EQ(std::string(start), c.textAfter) << c.text;
    }
    char text[] = "open";
    EXPECT_EQ(FindKeywordIndex(text, words, 1), -1);  // only the first word is looked at
    EXPECT_EQ(FindKeywordIndex(nullptr, words, 3), -1);
}

TEST(SmallTextHelpers, PercentSignsCutToTwelveAndNumbers)
{
    char percent[] = "100% of %d";
    EXPECT_EQ(ReplacePercentSigns(percent), 10u);
    EXPECT_STREQ(percent, "100_ of _d");

    struct Cut {
        std::string text;
        std::string after;
    };
    const std::vector<Cut> cuts = {
        {"abcdefghijklm", "abcdefghijkl"},
        {"abcdefghijkl", "abcdefghijkl"},
        {"short", "short"},
        {"abcdefghijk" + kZhong, "abcdefghijk"},           // 13 bytes, the 12th a lead byte
        {"abcdefghij" + kZhong + "xyz", "abcdefghij" + kZhong},
    };
    for (const Cut& c : cuts) {
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        EXPECT_EQ(CutToTwelve(text.data()), c.text.size());
        EXPECT_EQ(std::string(text.data()), c.after);
    }

    EXPECT_EQ(UInt64ToText(0), "0");
    EXPECT_EQ(UInt64ToText(18446744073709551615ull), "18446744073709551615");
}

TEST(CleanChatText, DropsControlBytesAndLoneLeadBytesKeepingCharactersWhole)
{
    struct Case {
        std::string text;
        std::string clean;
    } cases[] = {
        {"plain line", "plain line"},
        {"a\x1b[2Jb", "a[2Jb"},                          // ESC of a terminal sequence
        {"tab\there\x01\x1f", "tabhere"},              // every control byte below 32
        {"two\r\nlines", "two\r\nlines"},               // line breaks stay, as the private chat's
        {"ff\xff!", "ff!"},                              // 0xFF is never text
        {kZhong + "\x7f", kZhong + "\x7f"},              // DEL after a whole character stays
        {"cut " + kZhong + "\xD6", "cut " + kZhong},      // a trailing lead byte
        {"\xD6\x1b" + kZhong, kZhong},                   // a lead byte before a control byte
        {"\xD6 x", " x"},                                // a lead byte before a byte no trail can be
        {"\xD6\x7f", "\x7f"},
        {kZhong + "\x81\x40", kZhong + "\x81\x40"},     // the lowest trail byte
        {"", ""},
    };
    for (const Case& c : cases) {
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        EXPECT_EQ(CleanChatText(text.data()), c.clean.size());
        EXPECT_EQ(std::string(text.data()), c.clean) << c.text;
    }
    EXPECT_EQ(CleanChatText(nullptr), 0u);

    // A one-line text (a user's name) keeps no line break either; the rest is the same rule.
    for (const Case& c : cases) {
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        std::string oneLine = c.clean;
        std::erase_if(oneLine, [](char b) { return b == '\r' || b == '\n'; });
        EXPECT_EQ(CleanChatText(text.data(), LineBreaks::Drop), oneLine.size());
        EXPECT_EQ(std::string(text.data()), oneLine) << c.text;
    }
}

TEST(FormatToStatic, FormatsAtMost255BytesOnACharacterBoundary)
{
    EXPECT_EQ(FormatToStatic("%s=%d", "id", 42), "id=42");
    const std::string longText(400, 'x');
    EXPECT_EQ(FormatToStatic("%s", longText.c_str()), std::string(255, 'x'));
    // 254 ASCII bytes, then a double-byte character that would end at byte 256.
    const std::string straddling = std::string(254, 'y') + kZhong;
    EXPECT_EQ(FormatToStatic("%s", straddling.c_str()), std::string(254, 'y'));
    const std::string fitting = std::string(253, 'y') + kZhong;
    EXPECT_EQ(FormatToStatic("%s", fitting.c_str()), fitting);
}

TEST(Md5Text, DigestsEveryByteAsLowercaseHex)
{
    EXPECT_EQ(Md5Text(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Text("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // A zero byte inside the bytes counts: the digest is not the one of "a".
    EXPECT_EQ(Md5Text(std::string_view("a\0b", 3)), Md5Text(std::string("a\0b", 3)));
    EXPECT_NE(Md5Text(std::string_view("a\0b", 3)), Md5Text("a"));
}

}  // namespace

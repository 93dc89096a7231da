/*
 * Tests CLineTokenizer, which splits a line into at most 32 words and then answers per-index
 * queries. It also tests CConfigFile, which parses text or files into bracketed sections of
 * key-value lines, selects a section named main after loading, and looks up keys only in the
 * selected section. Out-of-range indexes and failed lookups give empty strings or zero rather than
 * null. A fixture swaps the notice handler so the scrambled-file loader's messages can be
 * captured.
 */
#include "foundation/ConfigFile.h"
#include "foundation/Notice.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(LineTokenizerTest, SplitsAtControlBytesAndBlanks)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> words;
    };
    // Control bytes (here 0x01, 0x1F, CR and tab) and the blank separate words; bytes at 0x80 and
    // above, as in GBK characters, stay inside words.
    const Case cases[] = {
        {"blanks and tabs", "  a\tbb  c ", {"a", "bb", "c"}},
        {"control bytes", "a\x01" "b\x1f" "c\rd", {"a", "b", "c", "d"}},
        {"GBK bytes are word bytes", "键 值\xA1\xA1x", {"键", "值\xA1\xA1x"}},
        {"empty", "", {}},
        {"blanks only", " \t ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLineTokenizer t;
        EXPECT_EQ(t.Tokenize(c.text.c_str()), static_cast<int>(c.words.size()));
        std::vector<std::string> words;
        for (int i = 0; i < t.GetWordCount(); ++i)
            words.push_back(t.GetWord(i));
        EXPECT_EQ(words, c.words);
        // An index equal to the count, or a negative one, gives an empty string, never null.
        EXPECT_STREQ(t.GetWord(t.GetWordCount()), "");
        EXPECT_STREQ(t.GetWord(-1), "");
    }
    CLineTokenizer t;
    EXPECT_EQ(t.Tokenize(nullptr), 0);
}

TEST(LineTokenizerTest, KeepsTheFirst32Words)
{
    std::string line;
    for (int i = 0; i < 40; ++i)
        line += "w" + std::to_string(i) + " ";
    CLineTokenizer t;
    // Words past the 32nd are dropped, and the 32nd stays whole.
    EXPECT_EQ(t.Tokenize(line.c_str()), 32);
    EXPECT_STREQ(t.GetWord(31), "w31");
    EXPECT_STREQ(t.GetWord(32), "");
}

TEST(LineTokenizerTest, RecognisesNumbers)
{
    struct Case {
        const char* word;
        bool number;
    };
    // A number is an optional leading minus followed by one or more digits and nothing else;
    // leading zeros are allowed.
    const Case cases[] = {
        {"-", false}, {"12a", false}, {"-12", true}, {"007", true}, {"0", true},
        {"--1", false}, {"+1", false}, {"1-", false}, {"1.5", false},
    };
    for (const Case& c : cases) {
        CLineTokenizer t;
        t.Tokenize(c.word);
        EXPECT_EQ(t.IsNumber(0), c.number) << c.word;
    }
    CLineTokenizer empty;
    empty.Tokenize("");
    EXPECT_FALSE(empty.IsNumber(0));
}

TEST(LineTokenizerTest, JoinsCopiesAndCompares)
{
    CLineTokenizer t;
    t.Tokenize("cmd one two three");
    char buffer[64];
    // Each joined word is followed by a blank, the last one too.
    EXPECT_TRUE(t.JoinFrom(1, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "one two three ");

    char small[8];
    EXPECT_FALSE(t.JoinFrom(1, small, sizeof small));  // 3 + 3 + 5 letters reach 8
    // On overflow the buffer is still terminated within its size.
    EXPECT_LT(std::strlen(small), sizeof small);
    // Starting at the word count joins nothing and succeeds.
    EXPECT_TRUE(t.JoinFrom(4, small, sizeof small));
    EXPECT_STREQ(small, "");

    // Blanks count against the buffer too: the last word is cut, never inside a character.
    CLineTokenizer wide;
    wide.Tokenize("cmd abc d表");
    char seven[7];
    wide.JoinFrom(1, seven, sizeof seven);
    // Seven bytes hold "abc d " (6 bytes) plus the terminator; the two-byte character would need
    // two more, so it is left out whole.
    EXPECT_STREQ(seven, "abc d ");

    CLineTokenizer copy;
    // CopyFrom keeps the words from index 2 on, renumbered from 0.
    EXPECT_TRUE(copy.CopyFrom(2, t));
    EXPECT_EQ(copy.GetWordCount(), 2);
    EXPECT_STREQ(copy.GetWord(0), "two");
    EXPECT_STREQ(copy.GetWord(1), "three");
    // Unlike JoinFrom, an index equal to the word count fails here.
    EXPECT_FALSE(copy.CopyFrom(4, t));
    EXPECT_FALSE(copy.CopyFrom(-1, t));

    EXPECT_TRUE(t.EqualsNoCase(0, "CMD"));
    EXPECT_FALSE(t.EqualsNoCase(0, "cm"));
    EXPECT_FALSE(t.EqualsNoCase(0, nullptr));
    EXPECT_FALSE(t.EqualsNoCase(9, "cmd"));
}

TEST(ConfigFileTest, LineSectionAndWordRules)
{
    CConfigFile config;
    // A key ends at '=' or a blank, and its value is only the next word. A header's trailing words
    // are ignored, and CR before the line feed is dropped.
    config.LoadBuffer(
        "orphan 1\n"
        "[main]\n"
        "port=8080\r\n"
        "other 8081\n"
        "name = two words\n"
        "\n"
        "Empty\n"
        "port 9999\n"
        "[net]  trailing words\n"
        "host=example\n"
        "[main]\n"
        "late 1\n");

    EXPECT_STREQ(config.GetSectionName(), "main");
    // The repeated [main] header counts, giving main, net and main.
    EXPECT_EQ(config.GetSectionCount(), 3);
    EXPECT_EQ(config.GetInt("port"), 8080) << "the first line of a key wins";
    EXPECT_EQ(config.GetInt("PORT"), 8080);
    EXPECT_EQ(config.GetInt("other"), 8081);
    EXPECT_STREQ(config.GetString("name"), "two");
    EXPECT_STREQ(config.GetString("orphan"), "");
    EXPECT_STREQ(config.GetString("late"), "") << "a repeated header makes a section of its own";
    EXPECT_TRUE(config.HasValue("port"));
    // A key with no value is found but has no value.
    EXPECT_FALSE(config.HasValue("Empty"));
    EXPECT_NE(config.FindKey("Empty"), nullptr);
    EXPECT_EQ(config.FindKey("missing"), nullptr);

    const char* keys[] = {"port", "other", "name", "Empty", "port"};
    const char* values[] = {"8080", "8081", "two", "", "9999"};
    // Line access lists every line of the section in order, the duplicate key included.
    ASSERT_EQ(config.GetLineCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(config.GetLineKey(i), keys[i]);
        EXPECT_STREQ(config.GetLineValue(i), values[i]);
    }
    EXPECT_STREQ(config.GetLineKey(5), "");
    EXPECT_STREQ(config.GetLineValue(-1), "");

    ASSERT_TRUE(config.SelectSection("NET"));
    EXPECT_STREQ(config.GetString("host"), "example");
    // Index 2 is the second [main]; indexes count headers in file order from 0.
    ASSERT_TRUE(config.SelectSection(2));
    EXPECT_EQ(config.GetInt("late"), 1);
    // A failed selection clears the current one rather than keeping it.
    EXPECT_FALSE(config.SelectSection(3));
    EXPECT_FALSE(config.SelectSection("none"));
    EXPECT_STREQ(config.GetSectionName(), "");
    EXPECT_EQ(config.GetLineCount(), 0);
}

TEST(ConfigFileTest, WithoutMainNoSectionIsSelected)
{
    CConfigFile config;
    config.LoadBuffer("[patch]\nurl http://host/\nretries 3\n");
    EXPECT_STREQ(config.GetSectionName(), "");
    EXPECT_STREQ(config.GetString("url"), "");
    EXPECT_EQ(config.GetInt("retries"), 0);
    EXPECT_EQ(config.GetLineCount(), 0);
    ASSERT_TRUE(config.SelectSection("patch"));
    EXPECT_EQ(config.GetInt("retries"), 3);
    EXPECT_DOUBLE_EQ(config.GetFloat("retries"), 3.0);
}

TEST(ConfigFileTest, BoundedCopiesOfValues)
{
    CConfigFile config;
    config.LoadBuffer("[main]\nkey abcdef\nempty\nwide 中文\n");
    char buffer[4];
    // A found value is copied cut to fit: three bytes and the terminator.
    EXPECT_TRUE(config.GetString("key", "dflt", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "abc");
    // An empty value counts as absent: the default is copied, cut the same way, and false is
    // returned; a null default gives an empty string.
    EXPECT_FALSE(config.GetString("empty", "dflt", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "dfl");
    EXPECT_FALSE(config.GetString("missing", nullptr, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(config.GetString("wide", "", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "中") << "a double-byte character is not cut in half";
    // With a zero size the call still reports that the value exists.
    EXPECT_TRUE(config.GetString("key", "", buffer, 0));
}

TEST(ConfigFileTest, LoadsAddAndClearDrops)
{
    testsupport::TempFolder folder;
    CConfigFile config;
    EXPECT_FALSE(config.Load(folder.Path() + "/missing.cfg"));
    EXPECT_EQ(config.GetSectionCount(), 0);

    folder.Write("a.cfg", "[main]\na 1\n");
    folder.Write("b.cfg", "stray 2\n[extra]\nb 2\n");
    EXPECT_TRUE(config.Load(folder.Path() + "/a.cfg"));
    // Each load adds its sections to those already held; the selection stays on the main section
    // from a.cfg.
    EXPECT_TRUE(config.Load(folder.Path() + "/b.cfg"));
    EXPECT_EQ(config.GetSectionCount(), 2);
    EXPECT_STREQ(config.GetString("stray"), "") << "lines above the first header belong to no section";
    EXPECT_EQ(config.GetInt("a"), 1);
    config.Clear();
    EXPECT_EQ(config.GetSectionCount(), 0);
    EXPECT_STREQ(config.GetString("a"), "");
}

class ScrambledConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each notice is recorded as title:text; the previous handler is kept and restored in
        // TearDown so other tests see the usual one.
        previous = SetNoticeHandler([this](const std::string& text, const std::string& title) {
            notices.push_back(title + ":" + text);
        });
    }
    void TearDown() override { SetNoticeHandler(previous); }

    testsupport::TempFolder folder;
    std::vector<std::string> notices;
    NoticeHandler previous;
};

TEST_F(ScrambledConfigTest, RoundTripsInMemoryOnly)
{
    std::string plain = "[main]\nserver=patch.example\nport 21\n";
    std::string scrambled = plain;
    // Scramble works in place, and applying it twice gives back the original, so one call both
    // scrambles and unscrambles.
    CConfigFile::Scramble(scrambled);
    EXPECT_NE(scrambled, plain);
    // The first byte is XORed with a fixed value.
    EXPECT_EQ(static_cast<unsigned char>(scrambled[0]), '[' ^ 0xD7);
    std::string back = scrambled;
    CConfigFile::Scramble(back);
    EXPECT_EQ(back, plain);

    folder.Write("cfg2d.ini", scrambled);
    CConfigFile config;
    ASSERT_TRUE(config.LoadScrambled(folder.Path() + "/cfg2d.ini"));
    EXPECT_STREQ(config.GetString("server"), "patch.example");
    EXPECT_EQ(config.GetInt("port"), 21);
    EXPECT_TRUE(notices.empty());
    std::size_t files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, 1u) << "no deciphered copy is written";
}

TEST_F(ScrambledConfigTest, MissingOrEmptyFilesAreShown)
{
    CConfigFile config;
    EXPECT_FALSE(config.LoadScrambled(folder.Path() + "/cfg2d.ini"));
    folder.Write("empty.ini", "");
    EXPECT_FALSE(config.LoadScrambled(folder.Path() + "/empty.ini"));
    // Each failure shows one notice, in the order of the calls.
    EXPECT_EQ(notices, (std::vector<std::string>{"错误:当前目录中[cfg2d.ini]文件不存在!", "错误:该文件没任何内容！"}));
}

}  // namespace

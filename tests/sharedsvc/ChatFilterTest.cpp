/*
 * Checks the chat word filter. Word lists are split on bars and upper-cased, each match in the
 * text becomes a single '*', the text itself is upper-cased, and double-byte characters are kept
 * whole. Each table row runs through both the std::string overload and the in-place
 * zero-terminated overload. FilterChatString reads Res/Ban.txt from the folder named by an
 * environment variable, once per process; that sequence runs in a fresh child.
 */
#include "sharedsvc/ChatFilter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/TempFolder.h"

namespace {

using Pelmora::CChatWordFilter;

// One row: a word list in file form, the input text, whether anything matched, the text afterwards
// and the word reported last.
struct FilterCase {
    const char* name;
    std::string wordFile;
    std::string text;
    bool hit;
    std::string result;    // the text afterwards
    std::string lastWord;  // "" when untouched
};

// "\xB0\x61", "\xB0\x41" and "\xB0\x7C" are double-byte characters whose second byte is "a",
// "A" and "|".
const FilterCase kFilterCases[] = {
    {"a banned word", "BAD|WORSE", "a bad day", true, "A * DAY", "BAD"},
    {"no banned word leaves the text as it was", "BAD|WORSE", "a good day", false, "a good day", ""},
    {"every occurrence, the last word in list order", "BAD|WORSE", "worse, bad, Bad", true, "*, *, *", "WORSE"},
    {"words in list order on the result", "AB|B", "ab b", true, "* *", "B"},
    {"a masked word is no longer there for later words", "BC|ABCD", "abcd abcd", true, "A*D A*D", "BC"},
    {"a word with a star matches the masks of earlier words", "AB|*C", "abc", true, "*", "*C"},
    {"next to each other", "AB", "ababxab", true, "**X*", "AB"},
    {"empty words between bars are skipped", "||X||", "x", true, "*", "X"},
    {"an empty list finds nothing", "", "anything", false, "anything", ""},
    {"a word with the file's line break", "BAD\r\n", "bad", false, "bad", ""},
    {"a word with the file's line break in the text", "BAD\r\n", "bad\r\nday", true, "*DAY", "BAD\r\n"},
    {"Chinese words match byte for byte", "坏话|BAD", "说坏话bad", true, "说**", "BAD"},
    {"a trail byte is not upper-cased", "X", "x\xB0\x61y", true, "*\xB0\x61Y", "X"},
    {"a trail byte letter is no match start", "AB", "\xB0\x41" "b", false, "\xB0\x41" "b", ""},
    {"a word is no match from the middle of a character", "\xB0\x41", "\x81\xB0\x41", false, "\x81\xB0\x41", ""},
    {"a word holding a trail-byte bar stays whole", "\xB0\x7C" "CD|AB", "\xB0\x7C" "cd ab", true, "* *", "AB"},
    {"a lone lead byte at the end stays", "Z", "z\xB0", true, "*\xB0", "Z"},
};

TEST(ChatWordFilter, Table)
{
    // A fresh filter for each row, so no list carries over. For example, "BAD|WORSE" on "a bad
    // day" gives "A * DAY" with last word "BAD".
    for (const FilterCase& c : kFilterCases) {
        SCOPED_TRACE(c.name);
        CChatWordFilter filter;
        filter.SetWordList(c.wordFile);
        std::string text = c.text;
        std::string word;
        EXPECT_EQ(filter.Filter(text, word), c.hit);
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(word, c.lastWord);

        // The same through a zero-terminated buffer, written in place.
        std::string buffer = c.text + '\0' + "tail";
        // Seeded so that a miss can be seen to leave the word as it was; on a miss the buffer
        // overload does not write it.
        std::string word2 = "untouched";
        EXPECT_EQ(filter.Filter(buffer.data(), word2), c.hit);
        EXPECT_STREQ(buffer.c_str(), c.result.c_str());
        EXPECT_EQ(word2, c.hit ? c.lastWord : "untouched");
    }
}

TEST(ChatWordFilter, WordListSplitsOnlyOnWholeBars)
{
    CChatWordFilter filter;
    // The bar inside the first double-byte character is not a split point, empty entries are
    // dropped, and the trail byte 0x61 is not upper-cased.
    filter.SetWordList("ab|\xB0\x7C" "c||d\xB0\x61|");
    EXPECT_EQ(filter.Words(), (std::vector<std::string>{"AB", "\xB0\x7C" "C", "D\xB0\x61"}));
}

// Points the program-folder variable at a folder for the scope's lifetime, and writes back the
// previous value when it ends.
class ProgramFolderScope {
public:
    explicit ProgramFolderScope(const std::string& folder)
    {
        if (const char* old = std::getenv("TARNWICK_PROGRAM_DIR"))
            m_old = old;
        ::setenv("TARNWICK_PROGRAM_DIR", folder.c_str(), 1);
    }
    ~ProgramFolderScope() { ::setenv("TARNWICK_PROGRAM_DIR", m_old.c_str(), 1); }

private:
    std::string m_old;
};

// The list is read once for the process, until it has words: the sequence runs in a child
// that runs this binary afresh, whatever lists the tests before read.
TEST(FilterChatString, ReadsTheListBesideTheProgramUntilItHasWords)
{
    // Runs in a fresh child, where no list has been read yet. Each step needs the one before, so
    // the results are chained with &&.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testsupport::TempFolder folder;
            ProgramFolderScope scope(folder.Path());
            std::string word;
            char text[] = "a bad day";
            bool right = !FilterChatString(text, word);  // no list yet
            folder.Write("Res/Ban.txt", "");
            right = right && !FilterChatString(text, word);  // an empty list
            folder.Write("Res/Ban.txt", "bad|worse");
            right = right && FilterChatString(text, word) && std::string(text) == "A * DAY" && word == "BAD";
            folder.Write("Res/Ban.txt", "day");  // kept for the rest of the run
            char other[] = "a day";
            right = right && !FilterChatString(other, word) && !FilterChatString(nullptr, word);
            std::exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// Uses the Res/Ban.txt laid beside the build's program and sets no folder variable.
TEST(FilterChatString, TheShippedListMasksGbkWords)
{
    // The program folder of the build, where Res/Ban.txt is laid with the program.
    std::string word;
    // The double-byte word and "shit" each become a single '*', and the two characters before them
    // stay. SHIT is the last word matched.
    std::string text = "你是傻逼 shit";
    EXPECT_TRUE(FilterChatString(text.data(), word));
    EXPECT_EQ(std::string(text.c_str()), "你是* *");
    EXPECT_EQ(word, "SHIT");
}

}  // namespace

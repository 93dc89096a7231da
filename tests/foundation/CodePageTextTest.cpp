/*
 * Checks the conversions between GBK narrow text and UTF-16 or UTF-8. It covers round trips, '?'
 * for characters GBK cannot hold, and converters that carry nothing from one call to the next,
 * even across threads. It also checks a cap of 2047 units on each result that never leaves half a
 * character.
 */
#include "foundation/CodePageText.h"

#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(CodePageText, ChineseRoundTrips)
{
    // Narrow literals are GBK, u"" literals UTF-16.
    EXPECT_EQ(WideToMultiByte(u"游戏大厅初始化失败"), "游戏大厅初始化失败");
    EXPECT_EQ(MultiByteToWide("提示信息"), u"提示信息");
    EXPECT_EQ(MultiByteToWide(WideToMultiByte(u"Mixed 中英 text 123")), u"Mixed 中英 text 123");
    // Empty input gives empty output in both directions, not an error.
    EXPECT_EQ(WideToMultiByte(u""), "");
    EXPECT_EQ(MultiByteToWide(""), u"");
}

TEST(CodePageText, TextsWithoutAGbkFormAreReplacedNotDropped)
{
    // An emoji has no GBK form.
    const std::string gbk = WideToMultiByte(u"a\U0001F600b");
    EXPECT_EQ(gbk.front(), 'a');
    EXPECT_EQ(gbk.back(), 'b');
    EXPECT_NE(gbk.find('?'), std::string::npos);
}

TEST(CodePageText, ConvertersKeptPerThreadStartEachTextAfreshAndRunSideBySide)
{
    // A text cut inside a character, then texts in every direction on the same thread.
    EXPECT_EQ(win32::GbkToUtf8("a\xD6"), "a\xEF\xBF\xBD");
    EXPECT_EQ(win32::GbkToUtf8("中文"), "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(win32::Utf8ToGbk("\xE4\xB8\xAD\xE6\x96"), "中??");  // each byte of the cut character
    EXPECT_EQ(win32::Utf8ToGbk("\xE6\x96\x87"), "文");
    EXPECT_EQ(win32::GbkToUtf16("游戏"), u"游戏");
    EXPECT_EQ(win32::Utf16ToGbk(u"大厅"), "大厅");

    // Four threads each run 500 mixed conversions and count every result that differs, so a
    // converter shared between threads would show as a nonzero count.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 500; ++i) {
                if (win32::GbkToUtf8("提示信息") != "\xE6\x8F\x90\xE7\xA4\xBA\xE4\xBF\xA1\xE6\x81\xAF" ||
                    win32::Utf8ToGbk(win32::GbkToUtf8("游戏大厅")) != "游戏大厅")
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

struct BoundCase {
    const char* name;
    std::u16string wide;
    std::size_t gbkBytes;  // expected size of WideToMultiByte
};

TEST(CodePageText, WideToMultiByteIsBoundedAndNeverSplitsACharacter)
{
    // Cuts fall at the last whole character within 2047 bytes. 1023 two-byte characters make 2046,
    // since a 1024th would end at byte 2048; one ASCII byte first gives 1 + 1023 × 2 = 2047.
    const std::vector<BoundCase> cases = {
        {"ascii just under", std::u16string(2047, u'a'), 2047},
        {"ascii over", std::u16string(5000, u'a'), 2047},
        {"chinese over", std::u16string(3000, u'中'), 2046},  // 1023 characters of 2 bytes
        {"odd ascii then chinese", u"x" + std::u16string(3000, u'中'), 2047},
        {"huge", std::u16string(100000, u'字'), 2046},
    };
    for (const BoundCase& c : cases) {
        const std::string gbk = WideToMultiByte(c.wide);
        EXPECT_EQ(gbk.size(), c.gbkBytes) << c.name;
        // GbkCutLength returning the full size shows that the kept text ends on a character
        // boundary.
        EXPECT_EQ(win32::GbkCutLength(gbk, gbk.size()), gbk.size()) << c.name;
        // What is kept converts back to the start of the text.
        const std::u16string back = win32::GbkToUtf16(gbk);
        EXPECT_EQ(back, c.wide.substr(0, back.size())) << c.name;
    }
}

TEST(CodePageText, MultiByteToWideIsBounded)
{
    // This bound counts UTF-16 units, so 3000 two-byte GBK characters still give 2047 units.
    EXPECT_EQ(MultiByteToWide(std::string(5000, 'a')), std::u16string(2047, u'a'));
    std::string chinese;
    for (int i = 0; i < 3000; ++i)
        chinese += "中";
    EXPECT_EQ(MultiByteToWide(chinese), std::u16string(2047, u'中'));
    EXPECT_EQ(MultiByteToWide(std::string(2047, 'b')).size(), 2047u);
}

}  // namespace

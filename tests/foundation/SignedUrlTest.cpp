#include "foundation/SignedUrl.h"

#include <gtest/gtest.h>

namespace {

struct PatternCase {
    const char* pattern;
    bool accepted;
    const char* expected;
};

// Values as the signed page gets them: id, token, number, time, digest.
std::string Fill(const char* pattern, std::size_t maxLength = 1023, bool* ok = nullptr)
{
    std::string out;
    bool accepted = FormatUrlPattern(pattern,
                                     {CUrlValue::UInt32(1234), CUrlValue::Text("tok"), CUrlValue::Int32(-7),
                                      CUrlValue::Int64(1700000000123LL), CUrlValue::Text("d1g")},
                                     maxLength, out);
    if (ok)
        *ok = accepted;
    return out;
}

TEST(FormatUrlPattern, FillsOnlyTheKnownPlaceholdersInOrder)
{
    const PatternCase cases[] = {
        {"https://a/?id=%d&u=%s&a=%d&t=%lld&s=%s", true, "https://a/?id=1234&u=tok&a=-7&t=1700000000123&s=d1g"},
        {"https://a/?id=%u&u=%s&a=%u&t=%I64d&s=%s", true, "https://a/?id=1234&u=tok&a=4294967289&t=1700000000123&s=d1g"},
        {"https://a/?id=%ld&u=%s&a=%li&t=%llu", true, "https://a/?id=1234&u=tok&a=-7&t=1700000000123"},
        {"https://a/?id=%d", true, "https://a/?id=1234"},                 // fewer placeholders: the rest unused
        {"https://a/?p=100%%&id=%i", true, "https://a/?p=100%&id=1234"},  // %% is a percent sign
        {"https://a/", true, "https://a/"},
        {"https://a/?%n", false, ""},                                     // writes memory under printf
        {"https://a/?%p", false, ""},
        {"https://a/?%x", false, ""},
        {"https://a/?%5d", false, ""},                                    // widths and flags
        {"https://a/?%-d", false, ""},
        {"https://a/?%s", false, ""},                                     // a text where a number stands
        {"https://a/?%d%d", false, ""},                                   // a number where a text stands
        {"https://a/?%d%s%d%d", false, ""},                               // 32 bits where the time is 64
        {"%d%s%d%lld%s%s", false, ""},                                    // more placeholders than values
        {"https://a/?%", false, ""},                                      // a lone percent at the end
        {"https://a/?%l", false, ""},
    };
    for (const PatternCase& c : cases) {
        bool ok = false;
        std::string out = Fill(c.pattern, 1023, &ok);
        EXPECT_EQ(ok, c.accepted) << c.pattern;
        EXPECT_EQ(out, c.expected) << c.pattern;
    }
}

TEST(FormatUrlPattern, RefusesAResultLongerThanAllowed)
{
    bool ok = true;
    EXPECT_EQ(Fill("https://a/?id=%d", 18, &ok), "https://a/?id=1234");
    EXPECT_TRUE(ok);
    EXPECT_EQ(Fill("https://a/?id=%d", 17, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(Fill("https://a/?id=1234", 17, &ok), "");
    EXPECT_FALSE(ok);
}

TEST(FormatUrlPattern, StopsAtAZeroInsideThePattern)
{
    std::string out;
    std::string pattern("https://a/?id=%d\0%n", 19);
    EXPECT_TRUE(FormatUrlPattern(pattern, {CUrlValue::Int32(5)}, 100, out));
    EXPECT_EQ(out, "https://a/?id=5");
}

TEST(SignWebQuery, IsTheMd5OfTheValuesAndTheKey)
{
    // MD5("1234tok4231700000000" "4rQNbpeK"), MD5("0" "" "4" "1700000000" key), and an id
    // above 2^31 written as a signed 32-bit number, as the platform's servers expect.
    EXPECT_EQ(SignWebQuery(1234, "tok42", 3, 1700000000), "2cba262d2b8049ff90fabbd6e34e54bf");
    EXPECT_EQ(SignWebQuery(0, "", 4, 1700000000), "72a7d3395c844e7e28b2670e5c54e296");
    EXPECT_EQ(SignWebQuery(0xFFFFFFFFu, "tok", -7, -5), "5499d17b5564934061bb7de850802444");
}

}  // namespace

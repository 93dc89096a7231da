/*
 * Tests the diagnostics helpers against fake clocks. The fixture installs FakeSeconds and
 * FakeLocal as the monotonic and local-time sources and runs each test in a temporary current
 * folder, so every relative log path lands below it. The tests check each helper in turn.
 * Assertion reports are checked for their exception text and the lines they append to
 * Log/assert.log. Dated logs are checked for folder, file and line layout and their 1023-byte cut.
 * AppTimer is walked through a command sequence, CFuncProfiler through its counts and report, and
 * the function trace and LogPrintf through their size limits.
 */
#include "foundation/Diagnostics.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

const char* Utf8(const char8_t* text)
{
    // Turns a u8 literal into plain chars so UTF-8 expectations compare with std::string.
    return reinterpret_cast<const char*>(text);
}

// Fake sources of time that the tests set by hand.
double g_fakeSeconds = 0;
std::tm g_fakeLocal{};

// The fixture hands these to the diagnostics code; tests move time only by assigning the globals.
double FakeSeconds() { return g_fakeSeconds; }
std::tm FakeLocal() { return g_fakeLocal; }

// std::tm counts years from 1900 and months from 0, so MakeLocal(2026, 12, 12, ...) stores 126 and
// 11.
std::tm MakeLocal(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts at monotonic second 1000 and local time 2026-12-12 09:05:07, which is
        // why the dated log test reads 09.log.
        g_fakeSeconds = 1000;
        g_fakeLocal = MakeLocal(2026, 12, 12, 9, 5, 7);
        SetAppTimerSource(&FakeSeconds);
        SetLocalTimeSource(&FakeLocal);
    }
    void TearDown() override
    {
        // Clears the fake sources so later tests do not read these globals.
        SetAppTimerSource(nullptr);
        SetLocalTimeSource(nullptr);
    }
    testsupport::TempFolder temp;
    testsupport::CurrentFolderScope inside{temp.Path()};  // the logs go below the current folder
};

TEST_F(Diagnostics, AssertionReportsAppendOneLineEachAndThrow)
{
    struct Case {
        std::function<void()> report;
        std::string text;      // what() of the exception, GBK
        std::string fileLine;  // what the log holds, UTF-8
    };
    // Each report throws with what() in GBK and appends the same text plus CR LF to the log in
    // UTF-8. The "S" prefix marks the server form, and null arguments print as empty fields.
    const std::vector<Case> cases = {
        {[] { AssertFail("Lobby.cpp", 42, "OnRead", "size >= 4"); },
         "[Lobby.cpp][42][OnRead][size >= 4]", "[Lobby.cpp][42][OnRead][size >= 4]\r\n"},
        {[] { AssertFailMessage("Room.cpp", 7, "Sit", "table < 100", "桌子号错误"); },
         "[Room.cpp][7][Sit][table < 100]\n[桌子号错误]",
         Utf8(u8"[Room.cpp][7][Sit][table < 100]\n[桌子号错误]\r\n")},
        {[] { AssertFailServer("Room.cpp", 9, "OnUser", "count", "bad"); },
         "S[Room.cpp][9][OnUser][count]\n[bad]", "S[Room.cpp][9][OnUser][count]\n[bad]\r\n"},
        {[] { AssertFail(nullptr, 0, nullptr, nullptr); }, "[][0][][]", "[][0][][]\r\n"},
    };
    // The log accumulates across reports, so each check compares it with all lines written so far.
    std::string expectedLog;
    for (const Case& c : cases) {
        try {
            c.report();
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const CAssertException& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        expectedLog += c.fileLine;
        EXPECT_EQ(ReadFile("Log/assert.log"), expectedLog);
    }
}

TEST_F(Diagnostics, AssertionReportIsAStandardException)
{
    // The report can be caught as std::logic_error, so callers need no special exception type.
    EXPECT_THROW(WriteAssertLog("x"), std::logic_error);
}

TEST_F(Diagnostics, AssertPrintWritesToStandardOutputOnly)
{
    ::testing::internal::CaptureStdout();
    AssertPrint("a.cpp", 3, "F", "p != 0");
    // No line end is added, and no Log folder is created.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[a.cpp][3][F][p != 0]");
    EXPECT_FALSE(fs::exists("Log"));
}

TEST_F(Diagnostics, DatedLogNamesFolderAndFileByDateAndHour)
{
    const fs::path before = fs::current_path();
    g_fakeLocal = MakeLocal(2026, 12, 31, 23, 59, 59);
    // At 23:59:59 on the last day of 2026 the line goes to Log/2026-12-31/23.log as date, time,
    // four spaces, then the formatted message.
    WriteDatedLog("login %s id=%d", "玩家", 7);
    // Two seconds later it is the next day and hour 0.
    g_fakeLocal = MakeLocal(2027, 1, 1, 0, 0, 1);
    WriteDatedLog("second");
    WriteDatedLog("third");

    // Creating the dated folders leaves the current folder unchanged.
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_EQ(ReadFile("Log/2026-12-31/23.log"), Utf8(u8"2026-12-31 23:59:59    login 玩家 id=7\n"));
    EXPECT_EQ(ReadFile("Log/2027-01-01/00.log"),
              "2027-01-01 00:00:01    second\n"
              "2027-01-01 00:00:01    third\n");
}

TEST_F(Diagnostics, DatedLogMessageIsCutTo1023BytesOnACharacterBoundary)
{
    const std::string ascii(1500, 'a');
    WriteDatedLog("%s", ascii.c_str());
    // 1022 bytes and a double-byte character that would end at byte 1024.
    const std::string straddling = std::string(1022, 'b') + "中";
    // 1500 bytes are cut to 1023. The straddling character would occupy bytes 1023 and 1024, so it
    // is dropped whole and only 1022 bytes remain.
    WriteDatedLog("%s", straddling.c_str());
    EXPECT_EQ(ReadFile("Log/2026-12-12/09.log"), "2026-12-12 09:05:07    " + std::string(1023, 'a') + "\n" +
                                                     "2026-12-12 09:05:07    " + std::string(1022, 'b') + "\n");
}

TEST_F(Diagnostics, AppTimerCommands)
{
    struct Step {
        double clock;  // the monotonic clock before the command
        int command;
        double result;
    };
    // Worked through: reset at 1000, so app time at 1002 is 2. Elapsed time counts from the last
    // elapsed call or reset, giving 3 then 1.5. Stop at 1005 freezes app time at 5. Start at 1010
    // moves the base by the 5 s stopped, so 1011 gives 6. Unknown commands return 0, and reset at
    // 1020 restarts from 1.
    const std::vector<Step> steps = {
        {1000, kTimerReset, 0},
        {1002, kTimerAppTime, 2},
        {1002, kTimerAbsoluteTime, 1002},
        {1003, kTimerElapsedTime, 3},
        {1004.5, kTimerElapsedTime, 1.5},
        {1005, kTimerStop, 0},
        {1009, kTimerAppTime, 5},  // stands still while stopped
        {1010, kTimerStart, 0},    // the base moves forward by the 5 s stopped
        {1011, kTimerAppTime, 6},
        {1011, kTimerStart, 0},  // starting a running timer changes nothing
        {1012, kTimerAppTime, 7},
        {1012, 3, 0},  // advance: not offered
        {1012, 99, 0},
        {1020, kTimerReset, 0},
        {1021, kTimerAppTime, 1},
    };
    for (const Step& s : steps) {
        g_fakeSeconds = s.clock;
        EXPECT_DOUBLE_EQ(AppTimer(s.command), s.result) << "command " << s.command << " at " << s.clock;
    }
}

TEST_F(Diagnostics, ProfilerCountsEnteredAndLeftCalls)
{
    CFuncProfiler profiler("prof.log");
    for (int i = 0; i < 3; ++i) {
        CFuncProfileScope scope("LoadSkin", profiler);
        // Each pass adds 0.25 s between the scope's enter and leave, so three passes total 0.75
        // with 3 calls.
        g_fakeSeconds += 0.25;
    }
    // Leave without an earlier Enter creates no record.
    profiler.Leave("NeverEntered");
    EXPECT_EQ(profiler.Find("NeverEntered"), nullptr);
    profiler.Enter("StillRunning");

    const CFuncProfiler::Record* r = profiler.Find("LoadSkin");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->calls, 3u);
    EXPECT_DOUBLE_EQ(r->total, 0.75);
    EXPECT_FALSE(r->running);
    profiler.Leave("LoadSkin");  // not running: not counted
    EXPECT_EQ(profiler.Find("LoadSkin")->calls, 3u);
}

TEST_F(Diagnostics, ProfilerReport)
{
    // Reset at 1000 makes the report's total the 2 s advanced below, printed as 2000 ms.
    AppTimer(kTimerReset);
    {
        CFuncProfiler profiler("prof.log");
        {
            CFuncProfileScope scope("Render", profiler);
            g_fakeSeconds += 0.5;
        }
        profiler.Enter("Open");  // entered, never left: no calls, no division by zero
        g_fakeSeconds += 1.5;
        g_fakeLocal = MakeLocal(2026, 3, 4, 5, 6, 7);
    }  // the report is written when the profiler goes
    const std::string expected = Utf8(
        u8"Release version ********时间:03/04/26 05:06:07********\r\n"
        u8"Total:2000\r\n"
        u8"functions performance log:\r\n");
    const std::string report = ReadFile("prof.log");
    ASSERT_EQ(report.substr(0, expected.size()), expected);
    std::vector<std::string> lines;
    std::istringstream rest(report.substr(expected.size()));
    for (std::string line; std::getline(rest, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(Utf8(u8"|功能")), std::string::npos);
    // Open was entered but never left, so all its figures are 0. Render has 500 ms total, 1 call,
    // a 500 ms average and 25% of the 2000 ms total.
    EXPECT_EQ(lines[1], "|Open                          |          0|          0|       0.000000|    0.000000|\r");
    EXPECT_EQ(lines[2], "|Render                        |        500|          1|     500.000000|   25.000000|\r");
}

TEST_F(Diagnostics, ProfilerWithoutRecordsWritesNoReport)
{
    {
        CFuncProfiler profiler("prof.log");
        profiler.Leave("Nothing");
        // With no records WriteReport returns false, and the destructor creates no file.
        EXPECT_FALSE(profiler.WriteReport());
    }
    EXPECT_FALSE(fs::exists("prof.log"));
}

TEST_F(Diagnostics, FuncTraceRewritesTheWholeListAndIsBounded)
{
    const std::string file = temp / "trace.xml";
    // Each write rewrites the whole file with every entry so far; setting the file again starts an
    // empty list.
    SetFuncTraceFile(file);
    WriteFuncTraceXml("Enter %s", "Room");
    WriteFuncTraceXml("离开");
    EXPECT_EQ(ReadFile(file), Utf8(u8"<FunList><Fun>Enter Room</Fun><Fun>离开</Fun></FunList>"));

    SetFuncTraceFile(file);
    // Each entry is <Fun> (5 bytes) + 4000 + </Fun> (6 bytes) = 4011 bytes, and the wrapper adds 9
    // + 10 = 19. The file keeps only as many whole entries as fit in kFuncTraceLimit.
    const std::string big(4000, 'x');  // each entry 4011 bytes
    for (int i = 0; i < 20; ++i)
        WriteFuncTraceXml("%s", big.c_str());
    const std::string trace = ReadFile(file);
    EXPECT_LE(trace.size(), kFuncTraceLimit + 19);
    EXPECT_EQ(trace.size(), (kFuncTraceLimit / 4011) * 4011 + 19);
    EXPECT_EQ(trace.substr(trace.size() - 16), "</Fun></FunList>");
    SetFuncTraceFile(file);  // leave an empty trace for others
}

TEST_F(Diagnostics, LogPrintfWritesOnlyWithAStream)
{
    // With no stream set, the text is dropped.
    LogPrintf("dropped %d", 1);
    std::FILE* stream = std::fopen("stream.log", "wb");
    ASSERT_NE(stream, nullptr);
    // SetLogPrintfStream returns the stream it replaces.
    EXPECT_EQ(SetLogPrintfStream(stream), nullptr);
    LogPrintf("value=%d %s", 5, "中");
    const std::string longText(5000, 'z');
    LogPrintf("%s", longText.c_str());
    EXPECT_EQ(SetLogPrintfStream(nullptr), stream);
    LogPrintf("dropped too");
    std::fclose(stream);
    // No line end is added between calls, and the 5000-byte text is cut to 4095 bytes.
    EXPECT_EQ(ReadFile("stream.log"), Utf8(u8"value=5 中") + std::string(4095, 'z'));
}

}  // namespace

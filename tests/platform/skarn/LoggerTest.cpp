#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/skarn/Logger.h"
#include "tests/support/TempFolder.h"

namespace {

// The descriptor of this process that has `path` open, or -1.
int OpenDescriptorOf(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target = fs::canonical(path, error);  // the links name resolved paths
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        if (fs::read_symlink(entry.path(), linkError) == target) {
            return std::stoi(entry.path().filename().string());
        }
    }
    return -1;
}

TEST(LoggerTest, LinesAreDatedUtf8AndTheFileIsNotInheritedByStartedPrograms)
{
    testsupport::TempFolder folder;
    const std::string path = folder / "Tarnwick.log";
    Skarn::Logger& log = Skarn::Logger::Instance();
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "truncate");
        ASSERT_TRUE(log.StartLog(path, append));
        const int fd = OpenDescriptorOf(path);
        ASSERT_GE(fd, 0);
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        log.LogFormat("step %d: %s", 3, "启动");
        log.StopLog();
    }
    const std::string text = folder.Read("Tarnwick.log");
    // One line per start: the second start appended to the first.
    const std::string line = " step 3: \xE5\x90\xAF\xE5\x8A\xA8\n";
    ASSERT_EQ(text.size(), 2 * (19 + line.size())) << text;
    EXPECT_EQ(text.substr(19, line.size()), line);
    EXPECT_EQ(text.substr(19 + line.size() + 19), line);
    log.LogMsg("after the stop");  // dropped
    EXPECT_EQ(folder.Read("Tarnwick.log"), text);
}

// Another process appends to the log while the program writes it (a second instance tells
// that the first runs): its lines stay, the program's later lines go after them. A start that
// empties the log empties it.
TEST(LoggerTest, AnotherWritersLinesStayInTheLog)
{
    testsupport::TempFolder folder;
    const std::string path = folder / "Tarnwick.log";
    Skarn::Logger& log = Skarn::Logger::Instance();
    for (int start = 0; start < 2; ++start) {
        ASSERT_TRUE(log.StartLog(path, false));
        log.LogMsg("first instance");
        const int other = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(other, 0);
        const std::string line = "second instance\n";
        ASSERT_EQ(::write(other, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(other);
        log.LogMsg("first instance again");
        log.StopLog();
        const std::string text = folder.Read("Tarnwick.log");
        const std::size_t first = text.find(" first instance\n"), second = text.find("second instance\n"),
                          again = text.find(" first instance again\n");
        EXPECT_EQ(first, 19u) << text;
        EXPECT_LT(first, second) << text;
        EXPECT_LT(second, again) << text;
        EXPECT_NE(again, std::string::npos) << text;
        EXPECT_EQ(text.find(" first instance\n", first + 1), std::string::npos) << "emptied at the start: " << text;
    }
}

}  // namespace

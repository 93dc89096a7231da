// The files of the user's private text and their folders: 0600 files in 0700 folders, made
// so or narrowed, and nothing written through a link, whoever planted it.
#include "platform/win32/PrivateFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/RootOnly.h"
#include "tests/support/TempFolder.h"
#include "tests/support/helpers/OtherUser.h"

namespace {

constexpr uid_t kNobody = 65534;

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool IsLink(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Writes through a descriptor of OpenPrivateFile and closes it.
bool WriteThrough(int fd, const std::string& text)
{
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return fd >= 0 && ::close(fd) == 0 && written;
}

TEST(PrivateFile, IsMadeOwnAndPrivateAndNarrowedWhenWider)
{
    testsupport::TempFolder folder;
    ::umask(022);
    const std::string path = folder / "Tarnwick.log";
    ASSERT_TRUE(WriteThrough(win32::OpenPrivateFile(path, false), "one\n"));
    EXPECT_EQ(ModeOf(path), 0600u);
    ASSERT_TRUE(WriteThrough(win32::OpenPrivateFile(path, false), "two\n"));
    EXPECT_EQ(folder.Read("Tarnwick.log"), "one\ntwo\n") << "appended";

    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(WriteThrough(win32::OpenPrivateFile(path, true), "three\n"));
    EXPECT_EQ(ModeOf(path), 0600u) << "a wider file of the user's is narrowed";
    EXPECT_EQ(folder.Read("Tarnwick.log"), "three\n") << "emptied first";

    const int fd = win32::OpenPrivateFile(path, false);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(::fcntl(fd, F_GETFL) & O_APPEND, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);

    std::FILE* log = win32::OpenPrivateLog(path, false);
    ASSERT_NE(log, nullptr);
    std::fputs("four\n", log);
    std::fclose(log);
    EXPECT_EQ(folder.Read("Tarnwick.log"), "three\nfour\n");
}

// What stands at the name instead of a plain file of the user's is refused and left as it is:
// a link the user made in a folder everyone may write, or to a folder, a folder, a FIFO
// nobody reads, another user's file; a link planted by another user in a folder everyone
// may write too.
TEST(PrivateFile, WhatIsNoPlainFileOfTheUsersIsRefusedAndLeftAsItIs)
{
    testsupport::TempFolder folder;
    const std::string victim = folder.Write("victim", "untouched");
    const std::string name = folder / "chat.txt";
    const mode_t victimMode = ModeOf(victim);
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<bool()> plant;
        int error;
    };
    const Case cases[] = {
        {"the user's link in a folder everyone may write", false,
         [&] { return ::chmod(folder.Path().c_str(), 01777) == 0 && ::symlink(victim.c_str(), name.c_str()) == 0; },
         ELOOP},
        {"the user's link to a folder", false,
         [&] {
             std::filesystem::create_directory(folder / "dir");
             return ::symlink((folder / "dir").c_str(), name.c_str()) == 0;
         },
         ELOOP},
        {"a folder", false, [&] { return ::mkdir(name.c_str(), 0700) == 0; }, EISDIR},
        {"a FIFO", false, [&] { return ::mkfifo(name.c_str(), 0600) == 0; }, ENODEV},
        {"another user's file", true,
         [&] { return ::close(::creat(name.c_str(), 0666)) == 0 && ::chown(name.c_str(), kNobody, kNobody) == 0; }, EPERM},
        {"another user's link in a folder everyone may write", true,
         [&] { return ::chmod(folder.Path().c_str(), 01777) == 0 && otheruser::PlantLinkAs(kNobody, victim, name); }, ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!testsupport::CaseCanRun(c.needsRoot, c.what))
            continue;
        std::filesystem::remove_all(name);
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0700), 0);
        ASSERT_TRUE(c.plant());
        const mode_t before = ModeOf(name);
        for (const bool empty : {false, true}) {
            errno = 0;
            EXPECT_EQ(win32::OpenPrivateFile(name, empty), -1);
            EXPECT_EQ(errno, c.error) << std::strerror(errno);
            EXPECT_EQ(win32::OpenPrivateLog(name, empty), nullptr);
        }
        EXPECT_EQ(ModeOf(name), before) << "changed";
        EXPECT_EQ(folder.Read("victim"), "untouched");
        EXPECT_EQ(ModeOf(victim), victimMode);
    }
    std::filesystem::remove_all(name);
}

// A link the user made (in a folder of the user's nobody else may write, to a file of the
// user's) is the user's choice: the file it leads to is opened, made when it is not there,
// and made the user's alone; the link stays a link.
TEST(PrivateFile, ALinkTheUserMadeLeadsToWhatItLeadsTo)
{
    testsupport::TempFolder folder;
    const std::string kept = folder.Write("logs/chat.txt", "one\n");
    ASSERT_EQ(::chmod(kept.c_str(), 0644), 0);
    const std::string name = folder / "chat.txt";
    ASSERT_EQ(::symlink("logs/chat.txt", name.c_str()), 0);
    ASSERT_TRUE(WriteThrough(win32::OpenPrivateFile(name, false), "two\n"));
    EXPECT_EQ(folder.Read("logs/chat.txt"), "one\ntwo\n");
    EXPECT_EQ(ModeOf(kept), 0600u);
    std::FILE* log = win32::OpenPrivateLog(name, true);
    ASSERT_NE(log, nullptr);
    std::fputs("fresh\n", log);
    std::fclose(log);
    EXPECT_EQ(folder.Read("logs/chat.txt"), "fresh\n");
    EXPECT_TRUE(IsLink(name));

    const std::string later = folder / "later.txt";
    ASSERT_EQ(::symlink((folder / "logs/later.txt").c_str(), later.c_str()), 0);
    ASSERT_TRUE(WriteThrough(win32::OpenPrivateFile(later, false), "made\n"));
    EXPECT_EQ(folder.Read("logs/later.txt"), "made\n");
    EXPECT_EQ(ModeOf(folder / "logs/later.txt"), 0600u);
    EXPECT_TRUE(IsLink(later));
}

// The program's folders below a folder of the user's: made 0700, narrowed when the user's
// and wider, through the descriptor held (a link or another user's folder is refused).
TEST(PrivateFolder, IsMadeOrNarrowedAndReachedThroughNoLinkButTheUsers)
{
    testsupport::TempFolder documents;
    ::umask(022);
    const std::string base = documents / "Documents";
    int fd = win32::OpenPrivateFolder(base, "vmplay/Users/demo1/Whisper");
    ASSERT_GE(fd, 0) << std::strerror(errno);
    for (const char* below : {"/vmplay", "/vmplay/Users", "/vmplay/Users/demo1", "/vmplay/Users/demo1/Whisper"})
        EXPECT_EQ(ModeOf(base + below), 0700u) << below;
    // The descriptor is the last folder's: a file made through it lies there.
    ASSERT_TRUE(WriteThrough(win32::OpenPrivateFileAt(fd, "演示二号.txt", false), "hello\n"));
    ::close(fd);
    EXPECT_EQ(documents.Read("Documents/vmplay/Users/demo1/Whisper/演示二号.txt"), "hello\n");
    EXPECT_EQ(ModeOf(base + "/vmplay/Users/demo1/Whisper/演示二号.txt"), 0600u);

    // Wider folders of the user's (an older version's) are narrowed; the user's documents
    // folder itself stays as the user has it.
    ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
    for (const char* below : {"/vmplay", "/vmplay/Users", "/vmplay/Users/demo1", "/vmplay/Users/demo1/Whisper"})
        ASSERT_EQ(::chmod((base + below).c_str(), 0755), 0);
    fd = win32::OpenPrivateFolder(base, "vmplay/Users/demo1/Whisper");
    ASSERT_GE(fd, 0);
    ::close(fd);
    for (const char* below : {"/vmplay", "/vmplay/Users", "/vmplay/Users/demo1", "/vmplay/Users/demo1/Whisper"})
        EXPECT_EQ(ModeOf(base + below), 0700u) << below;
    EXPECT_EQ(ModeOf(base), 0755u);

    // A link the user made in the way (to a folder of the user's elsewhere): followed, what
    // it leads to made private and used; the link stays.
    const std::string elsewhere = documents / "elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (base + "/vmplay/Users/demo2").c_str()), 0);
    fd = win32::OpenPrivateFolder(base, "vmplay/Users/demo2/Whisper");
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_TRUE(WriteThrough(win32::OpenPrivateFileAt(fd, "peer.txt", false), "hi\n"));
    ::close(fd);
    EXPECT_EQ(documents.Read("elsewhere/Whisper/peer.txt"), "hi\n");
    EXPECT_EQ(ModeOf(elsewhere), 0700u);
    EXPECT_EQ(ModeOf(elsewhere + "/Whisper"), 0700u);
    EXPECT_TRUE(IsLink(base + "/vmplay/Users/demo2"));

    // A link in the way to a folder others may write: refused, the folder it names unchanged.
    const std::string open = documents / "open";
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(::symlink(open.c_str(), (base + "/vmplay/Users/demo4").c_str()), 0);
    errno = 0;
    EXPECT_EQ(win32::OpenPrivateFolder(base, "vmplay/Users/demo4/Whisper"), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(ModeOf(open), 0777u);
    EXPECT_TRUE(IsLink(base + "/vmplay/Users/demo4"));
    EXPECT_FALSE(std::filesystem::exists(open + "/Whisper"));

    errno = 0;
    EXPECT_EQ(win32::OpenPrivateFolder(base, "vmplay/../escape"), -1);
    EXPECT_EQ(errno, EINVAL);

    if (testsupport::CaseCanRun(true, "another user's folder in the way")) {
        const std::string theirs = base + "/vmplay/Users/demo3";
        ASSERT_EQ(::mkdir(theirs.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
        ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
        errno = 0;
        EXPECT_EQ(win32::OpenPrivateFolder(base, "vmplay/Users/demo3/Whisper"), -1);
        EXPECT_EQ(errno, EPERM);
        EXPECT_EQ(ModeOf(theirs), 0777u) << "another user's folder was changed";
        EXPECT_FALSE(std::filesystem::exists(theirs + "/Whisper"));
    }
}

}  // namespace

// Replacing files on the writer thread: order, results, and the writes still waiting when
// the program ends. Reading a store only as a plain file of a bounded size; making a file
// that nobody made first; the temporaries of writers that died removed, those of live
// writers in other processes kept.
#include "platform/win32/AtomicFile.h"
#include "platform/win32/PrivateFile.h"
#include "tests/support/RootOnly.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using testsupport::TempFolder;

namespace {

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(BackgroundWrites, LandInTheOrderGivenAndTellTheirResults)
{
    TempFolder folder;
    const std::string path = folder / "state.dat";
    std::mutex mutex;
    std::vector<std::string> results;
    auto note = [&](const std::string& name) {
        return [&, name](int err) {
            std::lock_guard lock(mutex);
            results.push_back(name + ":" + std::to_string(err));
        };
    };
    win32::WriteFileAtomicallyInBackground(path, "one", 0600, note("one"));
    win32::WriteFileAtomicallyInBackground(path, "two", 0600, note("two"));
    win32::WriteFileAtomicallyInBackground(folder / "missing/state.dat", "lost", 0600, note("missing"));
    win32::WriteFileAtomicallyInBackground(path, "three", 0600, note("three"));
    win32::WaitForBackgroundWrites();

    EXPECT_EQ(results, (std::vector<std::string>{"one:0", "two:0", "missing:" + std::to_string(ENOENT), "three:0"}));
    EXPECT_EQ(folder.Read("state.dat"), "three");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"state.dat"}) << "no temporary file is left";
}

// Run by the test below in a program of its own: hands a write over and ends at once.
TEST(BackgroundWrites, DISABLED_ChildHandsAWriteOverAndEnds)
{
    const char* path = std::getenv("TARNWICK_BACKGROUND_WRITE_PATH");
    ASSERT_NE(path, nullptr);
    win32::WriteFileAtomicallyInBackground(path, std::string(1 << 20, 'x'), 0600);
    std::exit(0);
}

TEST(BackgroundWrites, AWriteStillWaitingWhenTheProgramEndsIsMade)
{
    TempFolder folder;
    const std::string path = folder / "last.dat";
    const std::string variable = "TARNWICK_BACKGROUND_WRITE_PATH=" + path;
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                     "--gtest_filter=BackgroundWrites.DISABLED_ChildHandsAWriteOverAndEnds"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.push_back(*e);
    env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);

    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), env.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folder.Read("last.dat"), std::string(1 << 20, 'x'));
}

namespace {

struct StoreRead {
    const char* what;
    std::function<std::string(const TempFolder&)> make;  // the path to read
    std::size_t limit;
    int error;
    std::string content;
};

}  // namespace

// What is no plain file of the program's is refused at once, whatever it is: nothing waits
// on a FIFO or reads a device, a link the user made is read through only to a plain file of
// the user's, and no more than the limit is read.
TEST(StoreFiles, OnlyAPlainFileIsReadAndNoFurtherThanTheLimit)
{
    const StoreRead cases[] = {
        {"a plain file", [](const TempFolder& f) { return f.Write("s", "abcdef"); }, 10, 0, "abcdef"},
        {"exactly the limit", [](const TempFolder& f) { return f.Write("s", "abcdef"); }, 6, 0, "abcdef"},
        {"an empty file", [](const TempFolder& f) { return f.Write("s", ""); }, 6, 0, ""},
        {"longer than the limit: its start", [](const TempFolder& f) { return f.Write("s", "abcdef"); }, 4, EFBIG,
         "abcd"},
        {"missing", [](const TempFolder& f) { return f / "s"; }, 6, ENOENT, ""},
        {"the user's link to a plain file",
         [](const TempFolder& f) {
             (void)!::symlink(f.Write("target", "abcdef").c_str(), (f / "s").c_str());
             return f / "s";
         },
         10, 0, "abcdef"},
        {"the user's link to a file longer than the limit",
         [](const TempFolder& f) {
             (void)!::symlink("target", (f / "s").c_str());
             f.Write("target", "abcdef");
             return f / "s";
         },
         4, EFBIG, "abcd"},
        {"a link to /dev/zero",
         [](const TempFolder& f) {
             (void)!::symlink("/dev/zero", (f / "s").c_str());
             return f / "s";
         },
         10, ELOOP, ""},
        {"a link to a FIFO",
         [](const TempFolder& f) {
             (void)!::mkfifo((f / "fifo").c_str(), 0600);
             (void)!::symlink("fifo", (f / "s").c_str());
             return f / "s";
         },
         10, ELOOP, ""},
        {"a dangling link",
         [](const TempFolder& f) {
             (void)!::symlink((f / "nothing").c_str(), (f / "s").c_str());
             return f / "s";
         },
         10, ENOENT, ""},
        {"a device", [](const TempFolder&) { return std::string("/dev/zero"); }, 10, ENODEV, ""},
        {"a FIFO nobody writes",
         [](const TempFolder& f) {
             (void)!::mkfifo((f / "s").c_str(), 0600);
             return f / "s";
         },
         10, ENODEV, ""},
        {"a folder",
         [](const TempFolder& f) {
             std::filesystem::create_directory(f / "s");
             return f / "s";
         },
         10, EISDIR, ""},
    };
    for (const StoreRead& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = c.make(folder);
        std::string content = "before";
        EXPECT_EQ(win32::ReadStoreFile(path, content, c.limit), c.error);
        if (c.error == 0 || c.error == EFBIG)
            EXPECT_EQ(content, c.content);
        else
            EXPECT_EQ(content, "before") << "nothing read";
        EXPECT_EQ(win32::IsOddStoreFile(c.error), c.error != 0 && c.error != ENOENT && c.error != ELOOP);
    }
}

TEST(StoreFiles, AFileThatMayNotBeReadIsToldSo)
{
    TempFolder folder;
    const std::string path = folder.Write("s", "secret");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const int error = testsupport::RunUnprivileged(folder.Path(), [&] {
        std::string content;
        return win32::ReadStoreFile(path, content, 10);
    });
    EXPECT_EQ(error, EACCES);
    EXPECT_FALSE(win32::IsOddStoreFile(EACCES)) << "the user's file all the same, kept as it is";
}

// What cannot be read this time is no odd file: the store there is kept as it is. So is a
// link that is refused: what it guards is somebody's, and stays.
TEST(StoreFiles, AReadErrorOfTheMomentIsNoOddFile)
{
    for (const int error : {EIO, EACCES, EPERM, EMFILE, ENFILE, ENOMEM, EINTR, ELOOP})
        EXPECT_FALSE(win32::IsOddStoreFile(error)) << std::strerror(error);
    for (const int error : {EISDIR, ENODEV, ENXIO, EFBIG})
        EXPECT_TRUE(win32::IsOddStoreFile(error)) << std::strerror(error);
}

TEST(StoreFiles, AFileIsMadeWholeOnlyWhenNobodyMadeItFirst)
{
    TempFolder folder;
    const std::string path = folder / "key";
    const mode_t old = ::umask(077);
    EXPECT_EQ(win32::CreateFileAtomically(path, "first", 0640), 0);
    ::umask(old);
    EXPECT_EQ(folder.Read("key"), "first");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the mode given, whatever the umask";
    EXPECT_EQ(win32::CreateFileAtomically(path, "second", 0600), EEXIST);
    EXPECT_EQ(folder.Read("key"), "first");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"key"}) << "no temporary file is left";
}

namespace {

// A writer in a process of its own, stopped while it writes (its temporary made and
// locked, the file not replaced yet), as another copy of the program stands in the middle
// of a write when a second one starts.
class StoppedWriter {
public:
    StoppedWriter(const std::string& path, const std::string& content) : m_path(path)
    {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        const std::string prefix = std::filesystem::path(path).filename().string() + ".tmp";
        // A writer that was quicker than the watch is tried again.
        for (int attempt = 0; attempt < 20 && m_temporary.empty(); ++attempt) {
            std::fflush(nullptr);
            m_pid = ::fork();
            if (m_pid == 0)
                ::_exit(win32::WriteFileAtomically(path, content, 0600));
            // (Its name may carry this process's id: a child made by fork may keep it.)
            bool ended = false;
            while (m_temporary.empty() && !ended) {
                for (const auto& entry : std::filesystem::directory_iterator(folder))
                    if (entry.path().filename().string().rfind(prefix, 0) == 0 && Locked(entry.path().string()))
                        m_temporary = entry.path().string();
                int status = 0;
                ended = m_temporary.empty() && ::waitpid(m_pid, &status, WNOHANG) == m_pid;
            }
            if (ended)
                continue;
            ::kill(m_pid, SIGSTOP);
            int status = 0;
            ::waitpid(m_pid, &status, WUNTRACED);
            if (!Locked(m_temporary)) {
                // It had renamed it before it stopped.
                m_temporary.clear();
                ::kill(m_pid, SIGCONT);
                ::waitpid(m_pid, &status, 0);
            }
        }
    }
    ~StoppedWriter()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }

    const std::string& Temporary() const { return m_temporary; }
    // Lets it go on: its result (0 when the file was replaced).
    int Resume()
    {
        ::kill(m_pid, SIGCONT);
        return End();
    }
    // Kills it where it stands.
    void Kill()
    {
        ::kill(m_pid, SIGKILL);
        End();
    }

    // Whether somebody holds the lock of that file.
    static bool Locked(const std::string& file)
    {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }

private:
    int End()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string m_path;
    std::string m_temporary;
    pid_t m_pid = -1;
    bool m_ended = false;
};

}  // namespace

TEST(StrayTemporaries, ALiveWritersTemporaryStaysADeadWritersGoes)
{
    TempFolder folder;
    const std::string path = folder.Write("state.dat", "old");
    const std::string content(32 << 20, 'n');
    {
        StoppedWriter live(path, content);
        ASSERT_FALSE(live.Temporary().empty());
        EXPECT_EQ(win32::RemoveStrayTemporaries(path), 0);
        EXPECT_FALSE(win32::RemoveStrayTemporary(live.Temporary()));
        EXPECT_TRUE(std::filesystem::exists(live.Temporary())) << "its writer lives";
        EXPECT_EQ(live.Resume(), 0) << "the write goes on to its end";
        EXPECT_EQ(std::filesystem::file_size(path), content.size());
    }
    {
        StoppedWriter dead(path, std::string(content.size(), 'd'));
        ASSERT_FALSE(dead.Temporary().empty());
        dead.Kill();
        ASSERT_TRUE(std::filesystem::exists(dead.Temporary())) << "what a killed writer leaves";
        // Names that are not those of this file's temporaries, and what is no plain file,
        // stay (a FIFO nobody writes is not waited on).
        folder.Write("state.dat.tmp", "x");
        folder.Write("state.dat.tmp12.x", "x");
        folder.Write("other.dat.tmp12.3", "x");
        ASSERT_EQ(::mkfifo((folder / "state.dat.tmp77.7").c_str(), 0600), 0);
        ASSERT_EQ(::symlink(path.c_str(), (folder / "state.dat.tmp78.8").c_str()), 0);
        EXPECT_EQ(win32::RemoveStrayTemporaries(path), 1);
        EXPECT_FALSE(std::filesystem::exists(dead.Temporary()));
    }
    EXPECT_EQ(folder.Read("state.dat"), content) << "the file stays as the live writer left it";
    EXPECT_EQ(Names(folder.Path()).size(), 6u);
}

namespace {

std::string LinkTarget(const std::string& link)
{
    char target[4096] = {};
    return ::readlink(link.c_str(), target, sizeof target - 1) > 0 ? target : "";
}

bool IsLink(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

// A link the user made is the user's choice: every road that writes a file, moves it aside
// or removes what dead writers left goes to what the link leads to (made there when it is
// not there yet), and the link stays a link, as it was. A link of the user's that leads to
// no plain file, or lies in a folder others may write, is refused: nothing is written
// through it or over it, and it stays.
TEST(StoreFiles, AWriteThroughTheUsersLinkLandsInWhatItLeadsTo)
{
    const std::function<int(const std::string&)> writers[] = {
        [](const std::string& path) { return win32::WriteFileAtomically(path, "new", 0600); },
        [](const std::string& path) { return win32::WriteFileAtomically(path, "new"); },
        [](const std::string& path) {
            int result = -1;
            win32::WriteFileAtomicallyInBackground(path, "new", 0600, [&](int err) { result = err; });
            win32::WaitForBackgroundWrites();
            return result;
        },
    };
    struct Case {
        const char* what;
        std::string link;    // what the link holds, in the test's folder
        std::string before;  // the bytes of "dots/stored.dat" ("" when missing)
    };
    const Case cases[] = {
        {"a link to a file", "/dots/stored.dat", "the user's old bytes"},
        {"a relative link", "../dots/stored.dat", "the user's old bytes"},
        {"a link to a file not there yet", "/dots/stored.dat", ""},
    };
    for (const Case& c : cases) {
        for (std::size_t w = 0; w < std::size(writers); ++w) {
            SCOPED_TRACE(std::string(c.what) + ", writer " + std::to_string(w));
            TempFolder folder;
            ASSERT_EQ(::mkdir((folder / "home").c_str(), 0700), 0);
            ASSERT_EQ(::mkdir((folder / "dots").c_str(), 0700), 0);
            if (!c.before.empty())
                folder.Write("dots/stored.dat", c.before);
            const std::string path = folder / "home/stored.dat";
            const std::string target = c.link[0] == '/' ? folder.Path() + c.link : c.link;
            ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
            EXPECT_EQ(writers[w](path), 0);
            EXPECT_EQ(LinkTarget(path), target) << "the link stays as it was";
            EXPECT_EQ(folder.Read("dots/stored.dat"), "new");
            EXPECT_EQ(Names(folder / "home"), std::vector<std::string>{"stored.dat"});
            EXPECT_EQ(Names(folder / "dots"), std::vector<std::string>{"stored.dat"}) << "no temporary left";
        }
    }

    // Made, moved aside and kept aside beside what the link leads to; the link stays.
    TempFolder folder;
    ASSERT_EQ(::mkdir((folder / "home").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder / "dots").c_str(), 0700), 0);
    const std::string path = folder / "home/key";
    ASSERT_EQ(::symlink((folder / "dots/key").c_str(), path.c_str()), 0);
    EXPECT_EQ(win32::CreateFileAtomically(path, "made", 0600), 0);
    EXPECT_EQ(win32::CreateFileAtomically(path, "again", 0600), EEXIST);
    EXPECT_EQ(folder.Read("dots/key"), "made");
    std::string keptAs;
    EXPECT_EQ(win32::LinkAside(path, ".long", &keptAs), 0);
    EXPECT_EQ(keptAs, folder / "dots/key.long");
    EXPECT_EQ(win32::MoveAside(path, ".damaged", &keptAs), 0);
    EXPECT_EQ(keptAs, folder / "dots/key.damaged");
    EXPECT_EQ(folder.Read("dots/key.damaged"), "made");
    EXPECT_FALSE(folder.Exists("dots/key"));
    EXPECT_TRUE(IsLink(path)) << "the link is never moved";
    // What a writer killed half-way left beside what the link leads to goes too.
    folder.Write("dots/key.tmp4242.1", "a dead writer's");
    folder.Write("home/key.tmp4242.2", "an older dead writer's");
    EXPECT_EQ(win32::RemoveStrayTemporaries(path), 2);
    EXPECT_EQ(Names(folder / "dots").size(), 2u);

    // Refused: to a folder, and from a folder others may write. Nothing is written, moved or
    // made, and the link stays.
    ASSERT_EQ(::mkdir((folder / "dots/dir").c_str(), 0700), 0);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::symlink((folder / "dots/dir").c_str(), path.c_str()), 0);
    for (const auto& write : writers)
        EXPECT_EQ(write(path), ELOOP);
    EXPECT_TRUE(std::filesystem::is_empty(folder / "dots/dir"));
    ASSERT_EQ(::unlink(path.c_str()), 0);
    folder.Write("dots/key", "kept");
    ASSERT_EQ(::symlink((folder / "dots/key").c_str(), path.c_str()), 0);
    ASSERT_EQ(::chmod((folder / "home").c_str(), 0777), 0);
    for (const auto& write : writers)
        EXPECT_EQ(write(path), ELOOP);
    EXPECT_EQ(win32::CreateFileAtomically(path, "made", 0600), ELOOP);
    EXPECT_EQ(win32::MoveAside(path, ".damaged"), ELOOP);
    EXPECT_EQ(win32::LinkAside(path, ".long"), ELOOP);
    EXPECT_EQ(folder.Read("dots/key"), "kept");
    EXPECT_EQ(folder.Read("dots/key.damaged"), "made") << "the older copy stays";
    EXPECT_EQ(Names(folder / "home"), std::vector<std::string>{"key"});
    EXPECT_EQ(LinkTarget(path), folder / "dots/key");
}

// A new file the program keeps for the user is the user's alone, whatever the umask (a
// settings file among them, written without a mode of its own); a file there keeps its own.
TEST(StoreFiles, ANewFileIsTheUsersAloneWhateverTheUmask)
{
    TempFolder folder;
    const mode_t umask = ::umask(0);
    const auto mode = [&](const std::string& name) {
        struct stat info {};
        return ::stat((folder / name).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    };
    EXPECT_EQ(win32::WriteFileAtomically(folder / "GlobalSetting.ini", "[GlobalOption]\n"), 0);
    EXPECT_EQ(mode("GlobalSetting.ini"), 0600u);
    int result = -1;
    win32::WriteFileAtomicallyInBackground(folder / "GameOption.ini", "[Game]\n", win32::kKeepMode,
                                           [&](int err) { result = err; });
    win32::WaitForBackgroundWrites();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(mode("GameOption.ini"), 0600u);
    ASSERT_EQ(::chmod((folder / "GlobalSetting.ini").c_str(), 0640), 0);
    EXPECT_EQ(win32::WriteFileAtomically(folder / "GlobalSetting.ini", "[GlobalOption]\nA=1\n"), 0);
    EXPECT_EQ(mode("GlobalSetting.ini"), 0640u) << "the file's own permissions are kept";
    ::umask(umask);
}

// A file of the user's that may not be read (as a user other than root, who reads it all
// the same) is somebody's all the same: left as it is, and the write refused.
TEST(StoreFiles, AFileThatMayNotBeReadIsNotWrittenOver)
{
    TempFolder folder;
    const std::string path = folder.Write("stored.dat", "kept");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const int result = testsupport::RunUnprivileged(folder.Path(), [&] {
        if (win32::WriteFileAtomically(path, "new", 0600) != EACCES)
            return 1;
        return Names(folder.Path()) == std::vector<std::string>{"stored.dat"} ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(folder.Read("stored.dat"), "kept");
}

// Another user who may write in the folder of a stored file (made with a umask of 000, or a
// shared documents folder) plants a link at its name to a file of the program's user. The
// program's next save, by every road that writes a file, is refused: the user's file stays
// as it was, and so does the link (nothing is written over it either).
TEST(StoreFiles, ALinkPlantedByAnotherUserNeverLeadsAWriteToTheUsersFile)
{
    if (!testsupport::CaseCanRun(true, "a link planted by another user"))
        return;
    const std::function<int(const std::string&)> roads[] = {
        [](const std::string& path) { return win32::WriteFileAtomically(path, "saved", 0600); },
        [](const std::string& path) { return win32::CreateFileAtomically(path, "saved", 0600); },
        [](const std::string& path) {
            int result = -1;
            win32::WriteFileAtomicallyInBackground(path, "saved", 0600, [&](int err) { result = err; });
            win32::WaitForBackgroundWrites();
            return result;
        },
    };
    for (std::size_t road = 0; road < std::size(roads); ++road) {
        SCOPED_TRACE(road);
        TempFolder home;
        const std::string victim = home.Write("private/secret", "the user's own bytes");
        ASSERT_EQ(::chmod((home / "private").c_str(), 0700), 0);
        ASSERT_EQ(::chmod(home.Path().c_str(), 0711), 0);  // others may pass through
        const std::string shared = home / "shared";
        ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);  // as a umask of 000 makes it
        const std::string path = shared + "/stored.dat";
        ASSERT_EQ(testsupport::RunAsNobody([&] { return ::symlink(victim.c_str(), path.c_str()) == 0 ? 0 : 1; }), 0);
        const int result = roads[road](path);
        EXPECT_EQ(home.Read("private/secret"), "the user's own bytes");
        struct stat info {};
        ASSERT_EQ(::stat(victim.c_str(), &info), 0);
        EXPECT_EQ(info.st_size, 20);
        EXPECT_EQ(result, ELOOP);
        EXPECT_EQ(LinkTarget(path), victim);
        EXPECT_EQ(Names(shared), std::vector<std::string>{"stored.dat"});
    }
}

// In a folder of another user's, nothing is written or removed: that user could swap what
// is there between two steps.
TEST(StoreFiles, NothingIsWrittenOrRemovedInAFolderOfAnotherUser)
{
    if (!testsupport::CaseCanRun(true, "a folder of another user"))
        return;
    TempFolder folder;
    const std::string theirs = folder / "theirs";
    ASSERT_EQ(::mkdir(theirs.c_str(), 0777), 0);
    folder.Write("theirs/stored.dat.tmp12.3", "a temporary of theirs");
    ASSERT_EQ(::chown(theirs.c_str(), testsupport::kAnotherUser, testsupport::kAnotherUser), 0);
    EXPECT_EQ(win32::WriteFileAtomically(theirs + "/stored.dat", "new", 0600), EPERM);
    EXPECT_EQ(win32::CreateFileAtomically(theirs + "/key", "new", 0600), EPERM);
    EXPECT_EQ(win32::MoveAside(theirs + "/stored.dat.tmp12.3", ".old"), EPERM);
    EXPECT_EQ(win32::RemoveStrayTemporaries(theirs + "/stored.dat"), 0);
    EXPECT_TRUE(win32::RemoveUnheldFiles(theirs, [](std::string_view) { return true; }).empty());
    EXPECT_EQ(Names(theirs), std::vector<std::string>{"stored.dat.tmp12.3"});
}

// A copy kept aside replaces the older copy of its kind; a link keeps the file in place.
TEST(StoreFiles, OneCopyOfEachKindIsKeptAside)
{
    TempFolder folder;
    const std::string path = folder / "store";
    for (const char* content : {"first", "second"}) {
        folder.Write("store", content);
        EXPECT_EQ(win32::LinkAside(path, ".long"), 0);
        EXPECT_EQ(folder.Read("store"), content) << "still in place";
        EXPECT_EQ(folder.Read("store.long"), content);
        EXPECT_EQ(win32::MoveAside(path, ".whole"), 0);
        EXPECT_FALSE(folder.Exists("store"));
        EXPECT_EQ(folder.Read("store.whole"), content);
    }
    EXPECT_EQ(Names(folder.Path()).size(), 2u);
    EXPECT_EQ(win32::MoveAside(path, ".whole"), ENOENT) << "nothing there";
    EXPECT_EQ(folder.Read("store.whole"), "second");
}

// Another user who may write in the folder knows how the temporaries are named and plants
// links at the names the next writes would take: a temporary is made new or not at all, so
// no write goes through them (the write takes a name nobody holds, or fails), and the
// cleaner of leftovers removes none of them (they are no plain files of the user's).
TEST(StoreFiles, LinksPlantedAtTheTemporariesNamesAreNeverWrittenThrough)
{
    if (!testsupport::CaseCanRun(true, "links planted by another user"))
        return;
    TempFolder home;
    const std::string victim = home.Write("private/secret", "the user's own bytes");
    ASSERT_EQ(::chmod((home / "private").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(home.Path().c_str(), 0711), 0);
    const std::string shared = home / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const std::string path = shared + "/stored.dat";
    constexpr int kPlanted = 5000;
    const std::string prefix = path + ".tmp" + std::to_string(::getpid()) + ".";
    ASSERT_EQ(testsupport::RunAsNobody([&] {
                  for (int n = 0; n < kPlanted; ++n)
                      if (::symlink(victim.c_str(), (prefix + std::to_string(n)).c_str()) != 0)
                          return 1;
                  return 0;
              }),
              0);
    for (int write = 0; write < 3; ++write) {
        const int result = win32::WriteFileAtomically(path, "saved", 0600);
        EXPECT_TRUE(result == 0 || result == EEXIST) << std::strerror(result);
        if (result == 0) {
            EXPECT_EQ(home.Read("shared/stored.dat"), "saved");
        }
    }
    EXPECT_EQ(win32::RemoveStrayTemporaries(path), 0);
    EXPECT_EQ(home.Read("private/secret"), "the user's own bytes");
    EXPECT_TRUE(IsLink(prefix + "0")) << "the planted links stay as they are";
}

// A log is appended to only as a plain file: a link the user made leads it to what it leads
// to; one in a folder others may write is not written through, also not when the log
// starts afresh; and a FIFO is not waited on.
TEST(StoreFiles, ALogIsAppendedToOnlyAsAPlainFile)
{
    TempFolder folder;
    const std::string log = folder / "ogre.log";
    const std::string target = folder.Write("victim", "the victim's bytes");
    const auto append = [](int fd, std::string_view text) {
        const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0)
            ::close(fd);
        return ok;
    };
    EXPECT_TRUE(append(win32::OpenPrivateFile(log, false), "one\n"));
    EXPECT_TRUE(append(win32::OpenPrivateFile(log, false), "two\n"));
    EXPECT_EQ(folder.Read("ogre.log"), "one\ntwo\n");
    EXPECT_TRUE(append(win32::OpenPrivateFile(log, true), "fresh\n"));
    EXPECT_EQ(folder.Read("ogre.log"), "fresh\n");

    std::filesystem::remove(log);
    ASSERT_EQ(::symlink(target.c_str(), log.c_str()), 0);
    EXPECT_TRUE(append(win32::OpenPrivateFile(log, false), "three\n"));
    EXPECT_EQ(folder.Read("victim"), "the victim's bytes" "three\n");
    EXPECT_TRUE(IsLink(log));

    ASSERT_EQ(::chmod(folder.Path().c_str(), 01777), 0);
    for (const bool fresh : {false, true}) {
        EXPECT_EQ(win32::OpenPrivateFile(log, fresh), -1);
        EXPECT_EQ(errno, ELOOP);
    }
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0700), 0);
    EXPECT_EQ(folder.Read("victim"), "the victim's bytes" "three\n");

    std::filesystem::remove(log);
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    EXPECT_EQ(win32::OpenPrivateFile(log, false), -1) << "nobody reads it: not waited on";
}

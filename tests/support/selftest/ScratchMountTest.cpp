// The tests' scratch file system: a small tmpfs over a folder that keeps the folders it would
// hide (a checkout, a build) reachable at their paths, wherever they lie. Each case runs in a
// process with a mount namespace of its own.
#include "tests/support/ChildTest.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::ScratchMount;
namespace fs = std::filesystem;

// Starts suite.DISABLED_name with a mount namespace of its own: its exit status, or -1 with
// `why` filled.
int RunInOwnMounts(const std::string& suite, const std::string& name, std::string* why)
{
    const pid_t child = testsupport::StartChildTest(suite + ".DISABLED_" + name, {{}, true}, why);
    return child < 0 ? -1 : testsupport::WaitForChildTest(child);
}

bool OnTmpfs(const std::string& path)
{
    struct statfs info {};
    return ::statfs(path.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
}

dev_t DeviceOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// 0, or the errno value of making `path` a file.
int WriteError(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// A folder laid out as a checkout under a shared folder: the clone (its name with a space and
// Chinese characters) with its build inside, a build elsewhere, a folder reached through a
// link, a file of someone else's, and a file system mounted inside the build.
class ScratchMountInItsOwnMounts : public ::testing::Test {
protected:
    void SetUp() override
    {
        base.Write("my 游戏 clone/data/GameItems.txt", "items\r\n");
        base.Write("my 游戏 clone/build-test/bin/Tarnwick", "program");
        base.Write("build elsewhere/log.txt", "log");
        base.Write("real/deep/file.txt", "through a link");
        base.Write("other.txt", "someone else's");
        fs::create_symlink("real", base / "via");
        fs::create_directories(inner);
        ASSERT_EQ(::mount("tmpfs", inner.c_str(), "tmpfs", 0, "size=16k"), 0) << std::strerror(errno);
        base.Write("my 游戏 clone/build-test/inner/inner.txt", "inner");
    }
    void TearDown() override { ::umount2(inner.c_str(), MNT_DETACH); }

    // Each kept folder shows what it held, and writes there land beside it; the rest of
    // the folder is the scratch file system's.
    void ExpectKeptOverScratch()
    {
        EXPECT_TRUE(OnTmpfs(base.Path()));
        EXPECT_FALSE(base.Exists("other.txt")) << "hidden by the scratch file system";
        EXPECT_EQ(base.Read("my 游戏 clone/data/GameItems.txt"), "items\r\n");
        EXPECT_EQ(base.Read("my 游戏 clone/build-test/bin/Tarnwick"), "program");
        EXPECT_EQ(base.Read("build elsewhere/log.txt"), "log");
        EXPECT_EQ(base.Read("via/deep/file.txt"), "through a link");
        EXPECT_EQ(base.Read("my 游戏 clone/build-test/inner/inner.txt"), "inner") << "mounts below come along";
        EXPECT_NE(DeviceOf(clone), DeviceOf(base.Path()));
        EXPECT_FALSE(base.Exists("missing")) << "a kept folder that was not there is not made";
    }

    testsupport::TempFolder base;
    const std::string clone = base / "my 游戏 clone";
    const std::string inner = base / "my 游戏 clone/build-test/inner";
    const std::vector<std::string> kept = {clone, clone + "/build-test", base / "build elsewhere", base / "via/deep",
                                           base / "missing"};
};

TEST(ScratchMount, KeepsTheFoldersItWouldHideAtTheirPaths)
{
    std::string why;
    const int status = RunInOwnMounts("ScratchMountInItsOwnMounts", "KeepsTheFoldersItWouldHideAtTheirPaths", &why);
    if (status < 0)
        GTEST_SKIP() << why;
    EXPECT_EQ(status, 0);
}

TEST_F(ScratchMountInItsOwnMounts, DISABLED_KeepsTheFoldersItWouldHideAtTheirPaths)
{
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("mounted " + std::to_string(round) + " time(s)");
        {
            ScratchMount scratch(base.Path(), "size=64k", false, kept);
            ASSERT_TRUE(scratch.Mounted()) << scratch.Error();
            ExpectKeptOverScratch();
            EXPECT_EQ(WriteError(clone + "/build-test/bin/written" + std::to_string(round)), 0);
            EXPECT_EQ(WriteError(base / "scratch.txt"), 0);
        }
        // Gone with everything bound over it: the folder is as it was, and what was written
        // in the kept folders stays.
        EXPECT_FALSE(OnTmpfs(base.Path()));
        EXPECT_EQ(base.Read("other.txt"), "someone else's");
        EXPECT_FALSE(base.Exists("scratch.txt"));
        EXPECT_TRUE(base.Exists("my 游戏 clone/build-test/bin/written" + std::to_string(round)));
        EXPECT_TRUE(fs::is_symlink(base / "via"));
        EXPECT_EQ(base.Read("my 游戏 clone/build-test/inner/inner.txt"), "inner");
    }
}

TEST(ScratchMount, ReadOnlyStaysSoAndKeepsTheKeptFoldersWritable)
{
    std::string why;
    const int status =
        RunInOwnMounts("ScratchMountInItsOwnMounts", "ReadOnlyStaysSoAndKeepsTheKeptFoldersWritable", &why);
    if (status < 0)
        GTEST_SKIP() << why;
    EXPECT_EQ(status, 0);
}

TEST_F(ScratchMountInItsOwnMounts, DISABLED_ReadOnlyStaysSoAndKeepsTheKeptFoldersWritable)
{
    ScratchMount scratch(base.Path(), "size=64k", true, kept);
    ASSERT_TRUE(scratch.Mounted()) << scratch.Error();
    ExpectKeptOverScratch();
    EXPECT_EQ(WriteError(base / "scratch.txt"), EROFS);
    EXPECT_EQ(WriteError(clone + "/data/written"), 0);
    ASSERT_TRUE(scratch.Resize("size=128k"));
    EXPECT_EQ(WriteError(base / "scratch.txt"), EROFS) << "read-only after a new size too";
    ExpectKeptOverScratch();
}

// A kept folder that cannot be bound back (its path cannot be made: the scratch file system
// has no inode to spare) leaves nothing mounted, and the error names it.
TEST(ScratchMount, AKeptFolderThatCannotBeBoundBackLeavesNothingMounted)
{
    std::string why;
    const int status =
        RunInOwnMounts("ScratchMountInItsOwnMounts", "AKeptFolderThatCannotBeBoundBackLeavesNothingMounted", &why);
    if (status < 0)
        GTEST_SKIP() << why;
    EXPECT_EQ(status, 0);
}

TEST_F(ScratchMountInItsOwnMounts, DISABLED_AKeptFolderThatCannotBeBoundBackLeavesNothingMounted)
{
    base.Write("a/b/c/clone/file.txt", "deep");
    ScratchMount scratch(base.Path(), "size=64k,nr_inodes=2", false, {base / "a/b/c/clone"});
    EXPECT_FALSE(scratch.Mounted());
    EXPECT_NE(scratch.Error().find(base / "a/b/c/clone"), std::string::npos) << scratch.Error();
    EXPECT_FALSE(OnTmpfs(base.Path()));
    EXPECT_EQ(base.Read("other.txt"), "someone else's");
    EXPECT_EQ(base.Read("a/b/c/clone/file.txt"), "deep");
}

// By default the source tree and the build of these tests are kept: over the folder that
// holds the source tree, its files, the program folder and this test program are where
// they were.
TEST(ScratchMount, KeepsThisSourceTreeAndBuildByDefault)
{
    std::string why;
    const int status = RunInOwnMounts("ScratchMountOverTheSourceTree", "KeepsThisSourceTreeAndBuildByDefault", &why);
    if (status < 0)
        GTEST_SKIP() << why;
    EXPECT_EQ(status, 0);
}

TEST(ScratchMountOverTheSourceTree, DISABLED_KeepsThisSourceTreeAndBuildByDefault)
{
    const std::vector<std::string> kept = ScratchMount::SourceAndBuild();
    ASSERT_EQ(kept.size(), 2u);
    const fs::path holder = fs::path(kept[0]).parent_path();
    if (holder == holder.root_path())
        GTEST_SKIP() << "the source tree lies at the top of the file system";
    const std::string items = kept[0] + "/data/GameItems.txt";
    const std::string program = testsupport::ProgramFolder() + "/Tarnwick";
    const std::string self = fs::read_symlink("/proc/self/exe");
    const std::string itemBytes = ReadWhole(items);
    ASSERT_NE(itemBytes, "");
    struct stat before {};
    ASSERT_EQ(::stat(self.c_str(), &before), 0);

    ScratchMount scratch(holder, "size=64k");
    ASSERT_TRUE(scratch.Mounted()) << scratch.Error();
    EXPECT_TRUE(OnTmpfs(holder));
    EXPECT_EQ(ReadWhole(items), itemBytes);
    EXPECT_TRUE(fs::is_regular_file(program));
    struct stat after {};
    ASSERT_EQ(::stat(self.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_dev, before.st_dev);
}

}  // namespace

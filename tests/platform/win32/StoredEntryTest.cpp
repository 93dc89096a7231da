// Reaching a file or folder the program keeps by its name: a link the user made (the link
// and what it leads to the user's own, in folders nobody else may write) is followed, step
// by step, to the folder that holds what it leads to; any other link is refused, reported
// once, and left as it is.
#include "platform/win32/StoredEntry.h"
#include "platform/win32/Report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/RootOnly.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

namespace {

using testsupport::TempFolder;
using win32::CStoredEntry;
using win32::StoredKind;

std::vector<std::string> g_reports;
void CollectReport(const char* text) { g_reports.emplace_back(text); }

// A folder with the folder a link lies in ("home") and the one the user keeps the files in
// ("dots"), both the user's alone.
struct Scene {
    Scene()
    {
        ::mkdir((t / "home").c_str(), 0700);
        ::mkdir((t / "dots").c_str(), 0700);
    }
    // A folder of `mode` (the umask aside) at `name`.
    void Folder(const std::string& name, mode_t mode) const
    {
        std::filesystem::create_directories(t / name);
        ASSERT_EQ(::chmod((t / name).c_str(), mode), 0);
    }
    void Link(const std::string& to, const std::string& name) const
    {
        ASSERT_EQ(::symlink(to.c_str(), (t / name).c_str()), 0) << name;
    }
    // Hands what `name` names (a link itself, not what it leads to) to another user.
    void GiveAway(const std::string& name) const
    {
        ASSERT_EQ(::lchown((t / name).c_str(), testsupport::kAnotherUser, testsupport::kAnotherUser), 0) << name;
    }

    TempFolder t;
};

class StoredEntryTest : public ::testing::Test, public Scene {
protected:
    void SetUp() override
    {
        g_reports.clear();
        win32::SetReportSink(&CollectReport);
    }
    void TearDown() override { win32::SetReportSink(nullptr); }
};

struct LinkCase {
    const char* what;
    bool needsRoot;
    std::function<void(Scene&)> make;  // makes "home/store" and what it leads to
    int error;
    const char* reached;  // the path reached, in the test's folder ("" when refused)
    const char* why;      // a part of the refusal's reason
};

}  // namespace

TEST_F(StoredEntryTest, ALinkIsFollowedOnlyWhenItAndAllOnItsWayAreTheUsersOwn)
{
    const auto file = [](Scene& c, const std::string& name) { c.t.Write(name, "the store"); };
    const LinkCase cases[] = {
        {"a plain file, no link", false, [&](Scene& c) { file(c, "home/store"); }, 0, "home/store", ""},
        {"a link to a file of the user's", false,
         [&](Scene& c) {
             file(c, "dots/store");
             c.Link(c.t / "dots/store", "home/store");
         },
         0, "dots/store", ""},
        {"a relative link", false,
         [&](Scene& c) {
             file(c, "dots/store");
             c.Link("../dots/./store", "home/store");
         },
         0, "dots/store", ""},
        {"a link to a link", false,
         [&](Scene& c) {
             file(c, "dots/store");
             c.Link(c.t / "dots/store", "home/second");
             c.Link("second", "home/store");
         },
         0, "dots/store", ""},
        {"a link through a link of the user's to a folder", false,
         [&](Scene& c) {
             file(c, "dots/store");
             c.Link(c.t / "dots", "via");
             c.Link(c.t / "via/store", "home/store");
         },
         0, "dots/store", ""},
        {"a link whose way goes through a sticky folder everyone may write", false,
         [&](Scene& c) {
             c.Folder("sticky/inner", 0700);
             c.Folder("sticky", 01777);
             file(c, "sticky/inner/store");
             c.Link(c.t / "sticky/inner/store", "home/store");
         },
         0, "sticky/inner/store", ""},
        {"a link to a name not there (yet) in the user's folder", false,
         [&](Scene& c) { c.Link(c.t / "dots/later", "home/store"); }, 0, "dots/later", ""},
        {"a link into a folder not there", false,
         [&](Scene& c) { c.Link(c.t / "gone/store", "home/store"); }, ENOENT, "", ""},
        {"a link of another user's", true,
         [&](Scene& c) {
             file(c, "dots/store");
             c.Link(c.t / "dots/store", "home/store");
             c.GiveAway("home/store");
         },
         ELOOP, "", "the link belongs to another user"},
        {"a link in a folder others may write", false,
         [&](Scene& c) {
             file(c, "dots/store");
             c.Link(c.t / "dots/store", "home/store");
             c.Folder("home", 0777);
         },
         ELOOP, "", "may be changed by other users"},
        {"a link in a sticky folder everyone may write", false,
         [&](Scene& c) {
             file(c, "dots/store");
             c.Link(c.t / "dots/store", "home/store");
             c.Folder("home", 01777);
         },
         ELOOP, "", "may be changed by other users"},
        {"a link into a folder others may write", false,
         [&](Scene& c) {
             file(c, "dots/store");
             c.Link(c.t / "dots/store", "home/store");
             c.Folder("dots", 0770);
         },
         ELOOP, "", "dots may be changed by other users"},
        {"a link whose way goes through a folder others may write", false,
         [&](Scene& c) {
             c.Folder("open/inner", 0700);
             c.Folder("open", 0777);
             file(c, "open/inner/store");
             c.Link(c.t / "open/inner/store", "home/store");
         },
         ELOOP, "", "open may be changed by other users"},
        {"a link whose way goes through another user's folder", true,
         [&](Scene& c) {
             c.Folder("theirs/inner", 0700);
             file(c, "theirs/inner/store");
             c.GiveAway("theirs");
             c.Link(c.t / "theirs/inner/store", "home/store");
         },
         ELOOP, "", "theirs belongs to another user"},
        {"a link whose way goes through another user's link", true,
         [&](Scene& c) {
             file(c, "dots/store");
             c.Link(c.t / "dots", "via");
             c.GiveAway("via");
             c.Link(c.t / "via/store", "home/store");
         },
         ELOOP, "", "a link of another user's"},
        {"a link into another user's folder", true,
         [&](Scene& c) {
             file(c, "dots/store");
             c.GiveAway("dots");
             c.Link(c.t / "dots/store", "home/store");
         },
         ELOOP, "", "dots belongs to another user"},
        {"a link to another user's file", true,
         [&](Scene& c) {
             file(c, "dots/store");
             c.GiveAway("dots/store");
             c.Link(c.t / "dots/store", "home/store");
         },
         ELOOP, "", "which belongs to another user"},
        {"a link to a device", false, [&](Scene& c) { c.Link("/dev/null", "home/store"); }, ELOOP, "", "/dev"},
        {"a link to a folder", false, [&](Scene& c) { c.Link(c.t / "dots", "home/store"); }, ELOOP, "",
         "which is no plain file"},
        {"a link that leads to no name", false, [&](Scene& c) { c.Link("..", "home/store"); }, ELOOP, "",
         "no name of a file"},
        {"a loop of links", false,
         [&](Scene& c) {
             c.Link("store", "home/other");
             c.Link("other", "home/store");
         },
         ELOOP, "", "more than 40 links"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (!testsupport::CaseCanRun(c.needsRoot, c.what))
            continue;
        Scene scene;
        g_reports.clear();
        c.make(scene);
        CStoredEntry entry;
        EXPECT_EQ(entry.Reach(scene.t / "home/store", StoredKind::File), c.error);
        if (c.error == 0) {
            EXPECT_EQ(entry.Path(), scene.t / c.reached);
            EXPECT_EQ(entry.ThroughLink(), std::string(c.reached) != "home/store");
            // The folder held is the one that holds what was reached.
            struct stat held {}, named {};
            ASSERT_EQ(::fstat(entry.Folder(), &held), 0);
            ASSERT_EQ(::stat(std::filesystem::path(scene.t / c.reached).parent_path().c_str(), &named), 0);
            EXPECT_EQ(held.st_ino, named.st_ino);
            EXPECT_TRUE(g_reports.empty());
        } else if (c.error == ELOOP) {
            EXPECT_NE(entry.Refusal().find(c.why), std::string::npos) << entry.Refusal();
            ASSERT_EQ(g_reports.size(), 1u);
            EXPECT_NE(g_reports[0].find(scene.t / "home/store"), std::string::npos) << g_reports[0];
            EXPECT_NE(g_reports[0].find("not followed"), std::string::npos) << g_reports[0];
            EXPECT_EQ(entry.Folder(), -1);
        }
        // Nothing of what was there changed: the link is still a link.
        struct stat link {};
        const bool isLink = ::lstat((scene.t / "home/store").c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        EXPECT_EQ(isLink, std::string(c.reached) != "home/store");
    }
}

// A folder is reached the same way; a link of the other kind is refused.
TEST_F(StoredEntryTest, AFolderIsReachedAsAFileIs)
{
    Folder("dots/DownLoad", 0755);
    Link(t / "dots/DownLoad", "home/DownLoad");
    t.Write("dots/file", "a file");
    Link(t / "dots/file", "home/File");
    CStoredEntry entry;
    ASSERT_EQ(entry.Reach(t / "home/DownLoad", StoredKind::Folder), 0);
    EXPECT_EQ(entry.Path(), t / "dots/DownLoad");
    EXPECT_EQ(entry.Reach(t / "home/File", StoredKind::Folder), ELOOP);
    EXPECT_NE(entry.Refusal().find("no folder"), std::string::npos) << entry.Refusal();
    // A folder others may write is no folder of the user's alone to be led into.
    Folder("dots/Open", 0777);
    Link(t / "dots/Open", "home/Open");
    EXPECT_EQ(entry.Reach(t / "home/Open", StoredKind::Folder), ELOOP);
    EXPECT_NE(entry.Refusal().find("may be changed by other users"), std::string::npos) << entry.Refusal();

    const int fd = win32::OpenStoredFolder(t / "home/DownLoad", O_PATH);
    ASSERT_GE(fd, 0);
    struct stat held {}, target {};
    ASSERT_EQ(::fstat(fd, &held), 0);
    ASSERT_EQ(::stat((t / "dots/DownLoad").c_str(), &target), 0);
    EXPECT_EQ(held.st_ino, target.st_ino);
    ::close(fd);
    errno = 0;
    EXPECT_EQ(win32::OpenStoredFolder(t / "home/File", O_PATH), -1);
    EXPECT_EQ(errno, ELOOP);
}

// A link that is refused is reported once, whoever asks how often; a link made anew in its
// place is reported again.
TEST_F(StoredEntryTest, ARefusalIsReportedOnceForTheLinkAsItIs)
{
    t.Write("dots/store", "the store");
    Link(t / "dots/store", "home/store");
    Folder("home", 0777);
    CStoredEntry entry;
    for (int ask = 0; ask < 3; ++ask)
        EXPECT_EQ(entry.Reach(t / "home/store", StoredKind::File), ELOOP);
    EXPECT_EQ(g_reports.size(), 1u);
    std::filesystem::remove(t / "home/store");
    Link(t / "dots/store", "home/store");
    EXPECT_EQ(entry.Reach(t / "home/store", StoredKind::File), ELOOP);
    EXPECT_EQ(g_reports.size(), 2u);
    // Relative to a folder held by descriptor, the report names the folder's path too.
    const int home = ::open((t / "home").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(home, 0);
    std::filesystem::remove(t / "home/store");
    Link(t / "dots/store", "home/store");
    EXPECT_EQ(entry.Reach(home, "store", StoredKind::File), ELOOP);
    ::close(home);
    ASSERT_EQ(g_reports.size(), 3u);
    EXPECT_NE(g_reports[2].find(t / "home/store"), std::string::npos) << g_reports[2];
    Folder("home", 0700);
}

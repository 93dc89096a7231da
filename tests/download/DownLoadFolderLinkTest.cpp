// The download folder kept elsewhere (on another disk) and linked from its place by the
// user: a game downloads and installs through the link, which stays. A link another user
// made, or one whose way or target another user may change, is refused: the user is told
// which folder it is (not a network fault), no server is asked, and nothing is written
// through it. The folder put back, the same start downloads and installs.
#include "DownLoadFixture.h"

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ArchiveMaker.h"
#include "tests/support/RootOnly.h"
#include "tests/support/Unprivileged.h"

using TestSupport::HttpAnswer;

TEST_F(DownLoadTest, AGameDownloadsAndInstallsThroughTheDownloadFolderTheUserLinked)
{
    const std::string data = TestSupport::PatternBytes(0, 200 * 1024);
    const std::string package = MakePackage({{"Game.bin", data, false}, {"b.txt", "b"}}, 12);
    HttpAnswer answer;
    answer.body = package;
    http.Route("/down/Game.EXE", answer);
    answer.body = data;
    http.Route("/down/Other.bin", answer);
    std::filesystem::create_directories(folder / "disk2/DownLoad");
    ASSERT_EQ(::symlink((folder / "disk2/DownLoad").c_str(), (folder / "DownLoad").c_str()), 0);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        std::filesystem::remove_all(folder / "program");
        const GameRun run = RunGameDownload(http.Url("/down/Game.EXE"), 12);
        EXPECT_EQ(run.ended, 1u);
        EXPECT_EQ(run.unpacked, 1u);
        EXPECT_EQ(run.note, "");
        EXPECT_EQ(folder.Read("program/Game.bin"), data);
        EXPECT_EQ(folder.Read("program/b.txt"), "b");
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "DownLoad"));
        EXPECT_TRUE(std::filesystem::is_empty(folder / "disk2/DownLoad")) << "an installed package is not kept";
    }
    EXPECT_EQ(http.CountRequests("/down/Game.EXE"), 2);

    // A file that is no game lies where the link leads.
    window.log.clear();
    tagDownLoadTask task = Task(http.Url("/down/Other.bin"), "Other.bin");
    ASSERT_GT(manager.StartMission(1, &task, 4, 0), 0);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 1u);
    EXPECT_EQ(folder.Read("disk2/DownLoad/Other.bin"), data);
    EXPECT_EQ(TemporaryFiles(), "");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "DownLoad"));
}

namespace {

struct RefusedFolderRow {
    const char* name;
    bool needsRoot;
    // Links "DownLoad" in the test's folder to "disk2/DownLoad", one way or another.
    std::function<void(const testsupport::TempFolder& folder)> link;
};

}  // namespace

TEST_F(DownLoadTest, ADownloadFolderBehindARefusedLinkIsNamedAndLeftAsItIs)
{
    const std::string package = MakePackage({{"Game.bin", "the game", false}}, 12);
    HttpAnswer answer;
    answer.body = package;
    http.Route("/down/Game.EXE", answer);
    const auto plain = [](const testsupport::TempFolder& f) {
        ASSERT_EQ(::symlink((f / "disk2/DownLoad").c_str(), (f / "DownLoad").c_str()), 0);
    };
    const RefusedFolderRow rows[] = {
        {"another user's link", true,
         [&](const testsupport::TempFolder& f) {
             plain(f);
             ASSERT_EQ(::lchown((f / "DownLoad").c_str(), testsupport::kAnotherUser, testsupport::kAnotherUser), 0);
         }},
        {"a link into a folder others may write", false,
         [&](const testsupport::TempFolder& f) {
             plain(f);
             ASSERT_EQ(::chmod((f / "disk2/DownLoad").c_str(), 0777), 0);
         }},
        {"a link whose way another user may change", false,
         [&](const testsupport::TempFolder& f) {
             ASSERT_EQ(::mkdir((f / "shared").c_str(), 0777), 0);
             ASSERT_EQ(::chmod((f / "shared").c_str(), 0777), 0);
             ASSERT_EQ(::symlink((f / "disk2").c_str(), (f / "shared/disk").c_str()), 0);
             ASSERT_EQ(::symlink((f / "shared/disk/DownLoad").c_str(), (f / "DownLoad").c_str()), 0);
         }},
    };
    const std::string note = "Game下载失败：文件夹“" + (folder / "DownLoad") +
                             "”是一个链接，而它或它指向的位置不是你自己的，或者其他用户可以改动，因此没有使用，也没有改动。"
                             "请检查这个链接后重试。";
    int requests = 0;
    for (const RefusedFolderRow& row : rows) {
        SCOPED_TRACE(row.name);
        if (!testsupport::CaseCanRun(row.needsRoot, row.name))
            continue;
        std::filesystem::remove_all(folder / "program");
        std::filesystem::remove_all(folder / "shared");
        std::filesystem::remove_all(folder / "DownLoad");
        std::filesystem::remove_all(folder / "disk2");
        folder.Write("disk2/DownLoad/Game.EXE", "a file of the user's");
        row.link(folder);
        for (int start = 0; start < 2; ++start) {
            const GameRun run = RunGameDownload(http.Url("/down/Game.EXE"), 12);
            EXPECT_EQ(run.ended, 0u);
            EXPECT_EQ(run.unpacked, 0u);
            EXPECT_EQ(run.note, note);
            EXPECT_EQ(run.note.find("网络"), std::string::npos);
        }
        EXPECT_EQ(http.CountRequests("/down/Game.EXE"), requests) << "no server is asked";
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "DownLoad"));
        EXPECT_EQ(folder.Read("disk2/DownLoad/Game.EXE"), "a file of the user's");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "disk2/DownLoad"), {}), 1);
        EXPECT_FALSE(folder.Exists("program/Game.bin"));

        // Put back: a folder of the user's in its place.
        ::chmod((folder / "disk2/DownLoad").c_str(), 0755);
        std::filesystem::remove(folder / "DownLoad");
        std::filesystem::create_directory(folder / "DownLoad");
        const GameRun installed = RunGameDownload(http.Url("/down/Game.EXE"), 12);
        EXPECT_EQ(installed.ended, 1u);
        EXPECT_EQ(installed.note, "");
        EXPECT_EQ(folder.Read("program/Game.bin"), "the game");
        EXPECT_EQ(http.CountRequests("/down/Game.EXE"), ++requests);
    }
}

// The worker against a real HTTP server: which answers it accepts, how a transfer ends, fail-over
// across servers, cancel, progress and speed on a fake clock; and the manager's bookkeeping.
#include "DownLoadFixture.h"

#include <filesystem>

#include "ArchiveMaker.h"
#include "tests/support/FileSizeLimit.h"

using TestSupport::HttpAnswer;

namespace {

HttpAnswer Body(std::string body, int status = 200)
{
    HttpAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

const std::string kFile(100, 'x');

}  // namespace

struct AcceptanceRow {
    const char* name;
    HttpAnswer answer;
    bool accepted;
};

// Each row gets its own URL and file name, so nothing one row leaves behind can be picked up by a
// later row.
TEST_F(DownLoadTest, AcceptsOnlyRealFilesFromTheServer)
{
    // The body is the good 100-byte file, but it is sent without a length header, and the worker
    // still refuses it.
    HttpAnswer noLength = Body(kFile);
    noLength.sendLength = false;
    // 150 bytes arrive while 200 are announced, so the transfer ends short.
    HttpAnswer shortBody = Body(std::string(150, 'y'));
    shortBody.announcedLength = 200;
    const std::vector<AcceptanceRow> rows = {
        {"file", Body(kFile), true},
        {"exactly 22 bytes", Body(std::string(22, 'z')), true},
        {"21 bytes", Body(std::string(21, 'z')), false},
        {"empty body", Body(""), false},
        {"not found", Body(kFile, 404), false},
        {"server error", Body(kFile, 500), false},
        {"not modified, to a plain request", Body("", 304), false},
        {"multiple choices, a page of links", Body(kFile, 300), false},
        {"html page", Body("<html><body>maintenance, please come back later</body></html>"), false},
        {"doctype page", Body("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\"><title>x</title>"), false},
        {"lower-case doctype is a file", Body("<!doctype html public whatever it is"), true},
        {"no length", noLength, false},
        {"body shorter than announced", shortBody, false},
    };
    // i numbers the file names and also counts the end messages: after the row at index i,
    // WaitForEnd(i + 1) expects i + 1 ends in total.
    int i = 0;
    for (const AcceptanceRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = "f" + std::to_string(i) + ".bin";
        http.Route("/down/" + file, row.answer);
        tagDownLoadTask task = Task(http.Url("/down/" + file), file);
        // StartMission returns 0 when it refuses to start, so a positive mission number is
        // required before the test waits.
        ASSERT_GT(manager.StartMission(1, &task, 1, 0), 0);
        ASSERT_TRUE(WaitForEnd(++i));
        // The newest end message belongs to this row: wParam 1 means success, and lParam is the
        // handle that FindMission turns back into the mission.
        const DownLoadMessage end = window.Of(WM_DOWNLOAD_END).back();
        EXPECT_EQ(end.wParam, row.accepted ? 1u : 0u);
        EXPECT_EQ(folder.Exists("DownLoad/" + file), row.accepted);
        // Whether the answer was accepted or not, no temporary file may remain.
        EXPECT_EQ(TemporaryFiles(), "");
        if (row.accepted) {
            EXPECT_EQ(folder.Read("DownLoad/" + file), row.answer.body);
        }
        CDownLoadMission* mission = manager.FindMission(end.lParam);
        ASSERT_NE(mission, nullptr);
        tagDownLoadStatus status;
        mission->GetThread().GetStatus(&status);
        EXPECT_EQ(status.dwState, row.accepted ? kDownLoadSucceeded : kDownLoadFailed);
        // Each mission is retired once it has been checked, so every row starts a new mission.
        manager.RetireMission(mission);
    }
    // Each run reported its end once, and only accepted answers reported a start.
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END).size(), rows.size());
    // Three rows are accepted (the 100-byte file, exactly 22 bytes and the lower-case doctype), so
    // only three start messages appear.
    EXPECT_EQ(window.Of(WM_DOWNLOAD_START).size(), 3u);
}

// The body behind the redirect replaces the existing file under the task's name, not under the
// name in the redirected path.
TEST_F(DownLoadTest, ACompleteDownloadReplacesTheOldFileAndFollowsRedirects)
{
    folder.Write("DownLoad/game.bin", "old content");
    http.Redirect("/down/game.bin", "/files/game-v2.bin");
    http.Route("/files/game-v2.bin", Body(kFile));
    tagDownLoadTask task = Task(http.Url("/down/game.bin"), "game.bin");
    manager.StartMission(1, &task, 1, 0);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 1u);
    EXPECT_EQ(folder.Read("DownLoad/game.bin"), kFile);
}

TEST_F(DownLoadTest, AFailedDownloadKeepsTheOldFile)
{
    folder.Write("DownLoad/game.bin", "old content");
    HttpAnswer cut = Body(kFile);
    // The server announces 101 bytes but sends 100, so the transfer breaks off after data has
    // already arrived.
    cut.announcedLength = static_cast<std::int64_t>(kFile.size()) + 1;  // one byte never comes
    http.Route("/down/game.bin", cut);
    tagDownLoadTask task = Task(http.Url("/down/game.bin"), "game.bin");
    manager.StartMission(1, &task, 1, 0);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 0u);
    // The broken transfer leaves the existing file untouched and removes its own temporary file.
    EXPECT_EQ(folder.Read("DownLoad/game.bin"), "old content");
    EXPECT_EQ(TemporaryFiles(), "");
}

// Both servers serve the file, but the disk limit makes the first block fail to write at each of
// them. Each server must be asked once, the temporary file must be closed before the next server
// is tried, and a later start must succeed.
TEST_F(DownLoadTest, AFileThatCannotBeWrittenIsClosedBeforeTheNextServer)
{
    TestSupport::CHttpServer second;
    http.Route("/down/x.bin", Body(kFile));
    second.Route("/down/x.bin", Body(kFile));
    // The two servers form the fail-over list, and the task's URL names the first of them.
    ASSERT_TRUE(AddDownLoadServer(http.HostPort()));
    ASSERT_TRUE(AddDownLoadServer(second.HostPort()));
    tagDownLoadTask task = Task("http://" + http.HostPort() + "/down/x.bin", "x.bin");
    // Descriptors of this process still open on the download's temporary file.
    auto openOnTempFile = [] {
        int count = 0;
        // This scans this process's descriptor table and counts links whose target contains both
        // "/x.bin." and ".DTM". A link that cannot be read gives an empty target, which matches
        // nothing.
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
            if (target.find("/x.bin.") != std::string::npos && target.find(".DTM") != std::string::npos)
                ++count;
        }
        return count;
    };
    {
        // The disk takes ten bytes: the first block cannot be written at either server.
        testsupport::FileSizeLimit full(10);
        // The limit holds only inside this block, so the retry further down runs with room.
        manager.StartMission(1, &task, 1, 0);
        ASSERT_TRUE(WaitForEnd());
    }
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 0u);
    EXPECT_TRUE(window.Of(WM_DOWNLOAD_START).empty());
    // One request per server shows that a write failure moves on to the next server rather than
    // retrying the same one.
    EXPECT_EQ(http.CountRequests("/down/x.bin"), 1);
    EXPECT_EQ(second.CountRequests("/down/x.bin"), 1);
    // No descriptor may still point at the temporary file once the worker has gone through both
    // servers.
    EXPECT_EQ(openOnTempFile(), 0);
    EXPECT_EQ(TemporaryFiles(), "");
    EXPECT_FALSE(folder.Exists("DownLoad/x.bin"));

    // With room again the next start of the same URL downloads the file.
    manager.RetireMission(manager.FindMission(window.Of(WM_DOWNLOAD_END)[0].lParam));
    // The failed mission was retired just above, so this start of the same URL is a new run and
    // not a lookup of the finished mission.
    manager.StartMission(1, &task, 1, 0);
    ASSERT_TRUE(WaitForEnd(2));
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[1].wParam, 1u);
    EXPECT_EQ(folder.Read("DownLoad/x.bin"), kFile);
}

// The 404 from the first server sends the request to the second one. That request carries the
// second server's host:port in its Host header, and the file is saved under the task's name
// "Game.bin" rather than the URL's "Game.EXE".
TEST_F(DownLoadTest, FallsOverToTheNextServerWithItsNameInTheUrl)
{
    TestSupport::CHttpServer second;
    http.Route("/down/Game.EXE", Body("gone", 404));
    second.Route("/down/Game.EXE", Body(kFile));
    ASSERT_TRUE(AddDownLoadServer(http.HostPort()));
    ASSERT_TRUE(AddDownLoadServer(second.HostPort()));
    tagDownLoadTask task = Task("http://" + http.HostPort() + "/down/Game.EXE", "Game.bin");
    manager.StartMission(1, &task, 7, 0);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 1u);
    EXPECT_EQ(http.CountRequests("/down/Game.EXE"), 1);
    EXPECT_EQ(second.CountRequests("/down/Game.EXE"), 1);
    EXPECT_EQ(second.Requests()[0].Header("Host"), second.HostPort());
    EXPECT_EQ(folder.Read("DownLoad/Game.bin"), kFile);
}

TEST_F(DownLoadTest, NoServerAnsweringEndsAsFailed)
{
    std::string gone;
    {
        // The server lives only inside this block, so gone holds the host:port of a server that
        // has already shut down, and that is the only server in the list.
        TestSupport::CHttpServer closed;
        gone = closed.HostPort();
    }
    ASSERT_TRUE(AddDownLoadServer(gone));
    tagDownLoadTask task = Task("http://" + gone + "/down/x.bin", "x.bin");
    manager.StartMission(1, &task, 1, 0);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 0u);
    // No start message appears because no server ever answered.
    EXPECT_TRUE(window.Of(WM_DOWNLOAD_START).empty());
}

// Each name tries to climb out of the folder, to be absolute, or to reach into a subfolder. Each
// must end as failed.
TEST_F(DownLoadTest, AServerNamedFileNameNeverLeavesTheFolder)
{
    for (const char* name : {"..\\evil.EXE", "../evil.EXE", "/tmp/evil.EXE", "sub\\evil.EXE", ".."}) {
        SCOPED_TRACE(name);
        http.Route("/down/evil", Body(kFile));
        // The log is cleared for each name, so index 0 is always this name's end message.
        window.log.clear();
        tagDownLoadTask task = Task(http.Url("/down/evil"), name);
        manager.StartMission(1, &task, 1, 0);
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 0u);
        manager.RetireMission(manager.FindMission(window.Of(WM_DOWNLOAD_END)[0].lParam));
    }
    // Only the DownLoad folder exists in the test folder, so nothing was written beside it or
    // above it.
    EXPECT_EQ(folder.ListNames(), "DownLoad");
    // No request is made at all: the name is refused before the URL is fetched.
    EXPECT_EQ(http.CountRequests("/down/evil"), 0);
}

TEST_F(DownLoadTest, CancelAbortsASlowDownloadAtOnceAndReportsOneEnd)
{
    HttpAnswer slow;
    // A 1 MiB answer that the server holds after 64 KiB, so the transfer is still under way when
    // the cancel arrives.
    slow.patternSize = 1 << 20;
    slow.holdAfter = 64 * 1024;
    http.Route("/down/slow.bin", slow);
    tagDownLoadTask task = Task(http.Url("/down/slow.bin"), "slow.bin");
    manager.StartMission(1, &task, 42, 0);
    // The test waits for the server to pause and for the start message, because the start message
    // carries the mission handle.
    ASSERT_TRUE(http.WaitForHeld());
    ASSERT_TRUE(PumpUntil([&] { return !window.Of(WM_DOWNLOAD_START).empty(); }));
    CDownLoadMission* mission = manager.FindMission(window.Of(WM_DOWNLOAD_START)[0].lParam);
    ASSERT_NE(mission, nullptr);

    // StopMission matches by mission id, and the mission was started with 42.
    manager.StopMission(41);  // another id: nothing happens
    EXPECT_TRUE(mission->IsThreadRunning());
    manager.StopMission(42);
    // The thread has already stopped when StopMission returns, even though the server is still
    // holding the connection; the hold is released only at the end of the test.
    EXPECT_FALSE(mission->IsThreadRunning());  // the transfer was aborted, not waited out
    // Cancelling also clears cbShowUI in the mission's task.
    EXPECT_EQ(mission->GetTask().cbShowUI, 0);
    ASSERT_TRUE(WaitForEnd());
    // Anything still queued is pumped, so a late second end message would be counted.
    queue.Wait(0);
    queue.PumpPending();
    ASSERT_EQ(window.Of(WM_DOWNLOAD_END).size(), 1u);
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 0u);
    EXPECT_FALSE(folder.Exists("DownLoad/slow.bin"));
    EXPECT_EQ(TemporaryFiles(), "");
    // The held connection is let go so the server can finish.
    http.ReleaseHeld();
}

TEST_F(DownLoadTest, ProgressAndSpeedFollowTheClock)
{
    HttpAnswer held;
    // 300 KiB held after 100 KiB, so the worker sits at exactly one third of the file while the
    // fake clock stands still.
    held.patternSize = 300 * 1024;
    held.holdAfter = 100 * 1024;
    http.Route("/down/p.bin", held);
    tagDownLoadTask task = Task(http.Url("/down/p.bin"), "p.bin");
    manager.StartMission(1, &task, 3, 0);
    ASSERT_TRUE(http.WaitForHeld());
    ASSERT_TRUE(PumpUntil([&] { return !window.Of(WM_DOWNLOAD_START).empty(); }));
    CDownLoadMission* mission = manager.FindMission(window.Of(WM_DOWNLOAD_START)[0].lParam);
    ASSERT_TRUE(PumpUntil([&] { return mission->GetThread().GetDoneBytes() == 100 * 1024; }));
    EXPECT_EQ(mission->GetThread().GetTotalBytes(), 300u * 1024);
    // Speed stays 0 and no progress message is posted until time moves on the fake clock.
    EXPECT_EQ(mission->GetThread().GetSpeed(), 0u);  // no second has passed
    EXPECT_TRUE(window.Of(WM_DOWNLOAD_PROGRESS).empty());
    tagDownLoadStatus status;
    mission->GetThread().GetStatus(&status);
    // Progress is 100 * 100 / 300, rounded down to 33. The status text gives the copied KB and the
    // total KB.
    EXPECT_EQ(status.dwProgress, 33u);
    EXPECT_STREQ(status.szStatus, "已复制：100 KB （共 300 KB）");

    // Moving the fake clock before the release means the first block after the pause sees two
    // seconds gone.
    clock.Advance(2000);  // 2 s after the first block: the next block samples the speed
    http.ReleaseHeld();
    ASSERT_TRUE(WaitForEnd());
    ASSERT_FALSE(window.Of(WM_DOWNLOAD_PROGRESS).empty());
    // A progress message carries the mission id, 3, in wParam.
    EXPECT_EQ(window.Of(WM_DOWNLOAD_PROGRESS)[0].wParam, 3u);
    // The first sample after the pause covers one block beyond the first block's bytes.
    EXPECT_GE(mission->GetThread().GetSpeed(), 48u);
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 1u);
    // The saved file equals the server's pattern bytes for the whole 300 KiB.
    EXPECT_EQ(folder.Read("DownLoad/p.bin"), TestSupport::PatternBytes(0, 300 * 1024));
}

TEST_F(DownLoadTest, OneMissionPerUrlAndRetiredMissionsAreReused)
{
    HttpAnswer held = Body(kFile);
    // The server holds after 30 bytes, which keeps the first mission running while the duplicate
    // starts are made.
    held.holdAfter = 30;
    http.Route("/down/a.bin", held);
    tagDownLoadTask task = Task(http.Url("/down/a.bin"), "a.bin");
    // In this fixture's manager, the first mission is numbered 1.
    const int first = manager.StartMission(1, &task, 5, 0);
    EXPECT_EQ(first, 1);
    // A second start of the same URL returns the running mission's number instead of creating a
    // second mission.
    EXPECT_EQ(manager.StartMission(1, &task, 5, 0), first);
    EXPECT_EQ(manager.GetMissionCount(), 1);
    // A null task is refused with 0.
    EXPECT_EQ(manager.StartMission(1, nullptr, 5, 0), 0);
    // The show-UI message must arrive while the transfer is still held.
    ASSERT_TRUE(PumpUntil([&] { return !window.Of(WM_DOWNLOAD_SHOW_UI).empty(); }));
    ASSERT_TRUE(http.WaitForHeld());
    http.ReleaseHeld();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(http.CountRequests("/down/a.bin"), 1);

    CDownLoadMission* mission = manager.FindMission(window.Of(WM_DOWNLOAD_END)[0].lParam);
    ASSERT_NE(mission, nullptr);
    manager.RetireMission(mission);
    manager.RetireMission(mission);  // already retired: ignored
    EXPECT_EQ(manager.GetMissionCount(), 0);
    // Retiring does not wait for the thread, so the test waits for it before reusing the mission.
    ASSERT_TRUE(PumpUntil([&] { return !mission->IsThreadRunning(); }));

    http.Route("/down/a.bin", Body(kFile));
    // The new start is numbered 2, yet FindMission resolves its end message to the same object: a
    // retired mission is reused under a new number.
    EXPECT_EQ(manager.StartMission(1, &task, 5, 0), 2);
    ASSERT_TRUE(WaitForEnd(2));
    EXPECT_EQ(manager.FindMission(window.Of(WM_DOWNLOAD_END)[1].lParam), mission);
    // The task's own address is not a mission handle.
    EXPECT_EQ(manager.FindMission(reinterpret_cast<LPARAM>(&task)), nullptr);
}

TEST_F(DownLoadTest, AnEmptyFolderMeansTheCurrentFolder)
{
    // The test folder is the current directory while this scope lasts.
    testsupport::CurrentFolderScope here(folder.Path());
    http.Route("/down/c.bin", Body(kFile));
    tagDownLoadTask task = Task(http.Url("/down/c.bin"), "c.bin");
    // With an empty folder string, the file lands directly in the current directory and not under
    // DownLoad.
    task.szFolder[0] = 0;
    manager.StartMission(1, &task, 1, 0);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(folder.Read("c.bin"), kFile);
}

TEST_F(DownLoadTest, AGamePackageIsUnpackedIntoTheProgramFolderAndItsRoomEntered)
{
    // The package is made with 12, the same value that is passed as the mission id below.
    const std::string package =
        MakePackage({{"Game.bin", std::string(5000, 'g')}, {"Res\\Sound\\a.wav", "RIFF....", false}}, 12);
    http.Route("/down/Game.EXE", Body(package));
    tagDownLoadTask task = Task(http.Url("/down/Game.EXE"), "Game.EXE");
    manager.StartMission(1, &task, 12, 5);
    ASSERT_TRUE(WaitForEnd());
    // Exactly three messages, in this order: start, unpacked, end.
    ASSERT_EQ(window.log.size(), 3u);  // start, unpacked, end
    EXPECT_EQ(window.log[1].message, WM_DOWNLOAD_PACKAGE_UNPACKED);
    // The unpacked message carries the mission id 12 and the extra value 5 given to StartMission.
    EXPECT_EQ(window.log[1].wParam, 12u);
    EXPECT_EQ(window.log[1].lParam, 5);
    EXPECT_EQ(window.log[2].wParam, 1u);
    EXPECT_EQ(folder.Read("program/Game.bin"), std::string(5000, 'g'));
    // Backslash paths inside the package become subfolders under program.
    EXPECT_EQ(folder.Read("program/Res/Sound/a.wav"), "RIFF....");
}

TEST_F(DownLoadTest, CancelDuringTheInstallStopsUnpackingAndEntersNoRoom)
{
    // A small first entry, then many large ones: the cancel comes once the first is unpacked.
    constexpr int kLarge = 32;
    // 32 entries of 2 MiB each keep the unpacking busy long enough for the cancel to arrive after
    // the first entry.
    const std::string large = TestSupport::PatternBytes(0, 2 << 20);
    std::vector<PackageEntry> entries = {{"first.txt", "first"}};
    for (int i = 0; i < kLarge; ++i)
        entries.push_back({"data\\" + std::to_string(i) + ".bin", large});
    http.Route("/down/Big.EXE", Body(MakePackage(entries, 12)));
    tagDownLoadTask task = Task(http.Url("/down/Big.EXE"), "Big.EXE");
    manager.StartMission(1, &task, 12, 5);
    // IsStaged waits until the first entry is unpacked, before anything has reached the program
    // folder.
    ASSERT_TRUE(PumpUntil([&] { return IsStaged("first.txt"); }));
    ASSERT_EQ(window.Of(WM_DOWNLOAD_START).size(), 1u);
    CDownLoadMission* mission = manager.FindMission(window.Of(WM_DOWNLOAD_START)[0].lParam);
    ASSERT_NE(mission, nullptr);

    manager.StopMission(12);
    EXPECT_FALSE(mission->IsThreadRunning());  // the unpacking stopped at its next entry
    ASSERT_TRUE(WaitForEnd());
    queue.Wait(0);
    queue.PumpPending();
    ASSERT_EQ(window.Of(WM_DOWNLOAD_END).size(), 1u);
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 0u);
    EXPECT_TRUE(window.Of(WM_DOWNLOAD_PACKAGE_UNPACKED).empty());
    // The install note stays empty, so a stopped install is not reported as a damaged package.
    EXPECT_EQ(mission->GetInstallNote(), "");  // a cancel is no damaged package

    // Nothing of a stopped install reaches the program folder, and what it unpacked goes.
    EXPECT_FALSE(folder.Exists("program/first.txt"));
    EXPECT_FALSE(folder.Exists("program/data"));
    // Nothing the stopped install unpacked is left behind.
    EXPECT_EQ(InstallLeftovers(), "");
}

TEST_F(DownLoadTest, InstallDecisionsForWhatCannotBeUnpacked)
{
    struct Row {
        const char* name;
        std::string file;
        std::string body;
        WORD missionId;
        DWORD extra;
        bool runInstallers;
        WPARAM ended;
        const char* note;  // what the note says, in part; "": none
        bool unpackedMessage;
    };
    // The only row that ends as success with a program is this native one, when
    // runNativeInstallers is on and the program is run and waited for.
    const std::string elf = NativeProgram();
    ASSERT_FALSE(elf.empty());
    const std::string windowsProgram = WindowsProgram();
    // With extra 0, the package is still unpacked (p.txt checked below) and ends as success, but
    // no unpacked message is posted.
    const std::vector<Row> rows = {
        {"windows program", "W.EXE", windowsProgram, 9, 5, true, 0, "是其他系统的程序", false},
        {"native installer, off", "N.EXE", elf, 9, 5, false, 0, "请确认其来源后手动运行", false},
        {"native installer, on: run and waited for", "N.EXE", elf, 9, 5, true, 1, "", false},
        {"package with extra 0", "P.EXE", MakePackage({{"p.txt", std::string(100, 'p')}}, 12), 9, 0, false, 1, "",
         false},
        {"damaged package", "D.EXE", MakePackage({{"d.txt", std::string(100, 'd'), true, -1, 5}}, 12), 9, 5, false,
         0, "游戏包已损坏", false},
        {"neither a package, an archive nor a program", "X.EXE", std::string(64, 'x'), 9, 5, true, 0, "游戏包已损坏",
         false},
        {"not a program: kept as it is", "ad.png", std::string(64, 'i'), 1, 0, false, 1, "", false},
        {"lobby installer is never run", "Tarnwick.exe", windowsProgram, 0, 0, true, 0, "游戏大厅的新版本", false},
        {"3D runtime is never run", "DX9Setup.Zip", windowsProgram, 0, 0, true, 0, "Direct3D", false},
    };
    int i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Settings are read, changed and written back for every row, so only runNativeInstallers
        // differs between rows.
        CInstallSettings settings = manager.GetInstallSettings();
        settings.runNativeInstallers = row.runInstallers;
        manager.SetInstallSettings(settings);
        // A numbered folder in the path keeps each row's URL apart while the file name stays as
        // the row gives it.
        const std::string path = "/down/" + std::to_string(i) + "/" + row.file;
        http.Route(path, Body(row.body));
        window.log.clear();
        tagDownLoadTask task = Task(http.Url(path), row.file);
        manager.StartMission(1, &task, row.missionId, row.extra);
        ASSERT_TRUE(WaitForEnd());
        ++i;
        // Queued messages are pumped before the end message is read.
        queue.PumpPending();
        EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, row.ended);
        EXPECT_EQ(window.Of(WM_DOWNLOAD_PACKAGE_UNPACKED).empty(), !row.unpackedMessage);
        CDownLoadMission* mission = manager.FindMission(window.Of(WM_DOWNLOAD_END)[0].lParam);
        ASSERT_NE(mission, nullptr);
        const std::string note = mission->GetInstallNote();
        // An empty expected note requires that there is no note. find with "" always matches, so
        // the second check only constrains rows that expect text.
        EXPECT_EQ(note.empty(), row.note[0] == '\0');
        EXPECT_NE(note.find(row.note), std::string::npos) << note;
        manager.RetireMission(mission);
    }
    // The damaged package wrote nothing, while the extra-0 package was unpacked into program.
    EXPECT_FALSE(folder.Exists("program/d.txt"));
    EXPECT_EQ(folder.Read("program/p.txt"), std::string(100, 'p'));
}

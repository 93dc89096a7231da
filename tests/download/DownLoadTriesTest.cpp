// What a download must survive beyond a server's plain answers: two missions for one file,
// servers that trickle their headers or their body while another server would serve the file,
// and a folder that takes no more files.
#include "DownLoadFixture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <sstream>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "ArchiveMaker.h"
#include "download/HttpFetcher.h"  // the bounds of a try
#include "tests/support/ChildTest.h"
#include "tests/support/ScratchMount.h"

using TestSupport::HttpAnswer;
using testsupport::ScratchMount;

namespace {

HttpAnswer Body(std::string body)
{
    HttpAnswer a;
    a.body = std::move(body);
    return a;
}

}  // namespace

// The probe: two missions, two URLs, one target file. The second is refused while the first
// runs (the download view is shown instead) and runs once the first has ended.
TEST_F(DownLoadTest, ASecondMissionForTheSameFileIsRefusedWhileTheFirstRuns)
{
    TestSupport::CHttpServer other;
    const std::string first = TestSupport::PatternBytes(0, 80000);
    HttpAnswer held = Body(first);
    held.holdAfter = 40000;
    http.Route("/down/One.EXE", held);
    const std::string second(320000, 's');
    other.Route("/down/Two.EXE", Body(second));

    tagDownLoadTask one = Task(http.Url("/down/One.EXE"), "Same.bin");
    const int serial = manager.StartMission(1, &one, 7, 0);
    ASSERT_GT(serial, 0);
    ASSERT_TRUE(http.WaitForHeld());

    // The same file named by another URL, and by the same folder written otherwise.
    tagDownLoadTask two = Task(other.Url("/down/Two.EXE"), "Same.bin");
    tagDownLoadTask twoElsewhere = two;
    std::snprintf(twoElsewhere.szFolder, sizeof twoElsewhere.szFolder, "%s//DownLoad/./", folder.Path().c_str());
    for (const tagDownLoadTask* task : {&two, &twoElsewhere}) {
        window.log.clear();
        EXPECT_EQ(manager.StartMission(1, task, 8, 0), serial);
        EXPECT_EQ(manager.GetMissionCount(), 1);
        ASSERT_TRUE(PumpUntil([&] { return !window.Of(WM_DOWNLOAD_SHOW_UI).empty(); }));
    }
    // Another file in the same folder is a mission of its own.
    other.Route("/down/Three.EXE", Body(std::string(100, '3')));
    tagDownLoadTask three = Task(other.Url("/down/Three.EXE"), "Three.bin");
    EXPECT_GT(manager.StartMission(1, &three, 9, 0), serial);

    http.ReleaseHeld();
    ASSERT_TRUE(WaitForEnd(2));
    EXPECT_EQ(other.CountRequests("/down/Two.EXE"), 0);
    for (const DownLoadMessage& end : window.Of(WM_DOWNLOAD_END)) {
        EXPECT_EQ(end.wParam, 1u);
        manager.RetireMission(manager.FindMission(end.lParam));
    }
    EXPECT_EQ(folder.Read("DownLoad/Same.bin"), first);
    EXPECT_EQ(folder.Read("DownLoad/Three.bin"), std::string(100, '3'));

    // The first has ended: the second may run now, and replaces the file whole.
    window.log.clear();
    manager.StartMission(1, &two, 8, 0);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 1u);
    EXPECT_EQ(folder.Read("DownLoad/Same.bin"), second);
    EXPECT_EQ(TemporaryFiles(), "");
}

// Two managers (the lobby's and a dialog's) know nothing of each other's missions: each
// mission writes a temporary file of its own, so the file ends whole, as one of the two
// downloads made it; a file lying at the old fixed temporary name is left alone.
TEST_F(DownLoadTest, MissionsOfTwoManagersForOneFileNeverShareATemporaryFile)
{
    TestSupport::CHttpServer other;
    const std::string first = TestSupport::PatternBytes(0, 80000);
    const std::string second(320000, 's');
    HttpAnswer heldFirst = Body(first);
    heldFirst.holdAfter = 40000;
    HttpAnswer heldSecond = Body(second);
    heldSecond.holdAfter = 160000;
    http.Route("/down/One.EXE", heldFirst);
    other.Route("/down/Two.EXE", heldSecond);
    folder.Write("DownLoad/Same.bin.DTM", "someone else's");

    CDownLoadManager dialogManager{clock};
    dialogManager.SetNotifyWindow(window.GetSafeHwnd());
    tagDownLoadTask one = Task(http.Url("/down/One.EXE"), "Same.bin");
    tagDownLoadTask two = Task(other.Url("/down/Two.EXE"), "Same.bin");
    ASSERT_GT(manager.StartMission(1, &one, 7, 0), 0);
    ASSERT_GT(dialogManager.StartMission(1, &two, 8, 0), 0);
    ASSERT_TRUE(http.WaitForHeld());
    ASSERT_TRUE(other.WaitForHeld());
    ASSERT_TRUE(PumpUntil([&] { return window.Of(WM_DOWNLOAD_START).size() == 2; }));
    ASSERT_TRUE(PumpUntil([&] {
        std::uint64_t sizes = 0;
        for (const DownLoadMessage& start : window.Of(WM_DOWNLOAD_START)) {
            CDownLoadMission* mission = manager.FindMission(start.lParam);
            if (mission == nullptr)
                mission = dialogManager.FindMission(start.lParam);
            sizes += mission->GetThread().GetDoneBytes();
        }
        return sizes == 40000 + 160000;
    }));

    // Two temporary files beside the old ones, each with its own download's bytes so far.
    std::vector<std::string> own;
    for (const auto& e : std::filesystem::directory_iterator(folder / "DownLoad")) {
        const std::string name = e.path().filename().string();
        if (name != "Same.bin.DTM")
            own.push_back(name);
    }
    ASSERT_EQ(own.size(), 2u);
    std::vector<std::string> contents;
    for (const std::string& name : own) {
        EXPECT_EQ(name.rfind("Same.bin.", 0), 0u) << name;
        contents.push_back(folder.Read("DownLoad/" + name));
    }
    std::sort(contents.begin(), contents.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    EXPECT_EQ(contents[0], first.substr(0, 40000));
    EXPECT_EQ(contents[1], second.substr(0, 160000));

    http.ReleaseHeld();
    other.ReleaseHeld();
    ASSERT_TRUE(WaitForEnd(2));
    for (const DownLoadMessage& end : window.Of(WM_DOWNLOAD_END))
        EXPECT_EQ(end.wParam, 1u);
    const std::string result = folder.Read("DownLoad/Same.bin");
    EXPECT_TRUE(result == first || result == second) << "a file of " << result.size() << " bytes";
    EXPECT_EQ(folder.Read("DownLoad/Same.bin.DTM"), "someone else's");
    EXPECT_EQ(TemporaryFiles(), "Same.bin.DTM");
    dialogManager.DeleteAllMissions();
}

// The probe: a try made its temporary file in the download folder, then removed it and
// renamed it over the target by their paths. Whoever could swap the folder for a link while
// the body came (an inotify watcher sees the temporary's name) had the lobby remove, or move
// over a file of the same name, files of the link's target. The try holds its folder from
// the temporary's making on: nothing is written, renamed or removed through the link.
TEST_F(DownLoadTest, AFolderSwappedForALinkMidDownloadHasNothingDoneThroughTheLink)
{
    const std::string body = TestSupport::PatternBytes(0, 80000);
    HttpAnswer held = Body(body);
    held.holdAfter = 40000;
    http.Route("/down/Same.EXE", held);
    tagDownLoadTask task = Task(http.Url("/down/Same.EXE"), "Same.bin");
    ASSERT_GT(manager.StartMission(1, &task, 7, 0), 0);
    ASSERT_TRUE(http.WaitForHeld());
    ASSERT_TRUE(PumpUntil([&] { return !TemporaryFiles().empty(); }));
    const std::string temporary = TemporaryFiles();

    // The folder goes aside; a link to another folder takes its name, which holds a file of
    // the target's name and one of the temporary's.
    std::filesystem::rename(folder / "DownLoad", folder / "DownLoad.aside");
    folder.Write("elsewhere/Same.bin", "a file of the link's target");
    folder.Write("elsewhere/" + temporary, "planted");
    std::filesystem::create_directory_symlink(folder / "elsewhere", folder / "DownLoad");

    http.ReleaseHeld();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(folder.Read("elsewhere/Same.bin"), "a file of the link's target");
    EXPECT_EQ(folder.Read("elsewhere/" + temporary), "planted");
    EXPECT_EQ(folder.Read("DownLoad.aside/Same.bin"), body);  // where the try made it
    EXPECT_FALSE(folder.Exists("DownLoad.aside/" + temporary));
}

struct TrickleServerRow {
    const char* name;
    bool inHeaders;
    std::uint32_t boundMs;  // what the worker allows the trickle on its clock
};

// The probe: a first server that sends one header line a second held the mission for good
// while the second server would have served the file at once. Every header line and every
// body byte keeps the receive time-out from expiring; the deadline to the first body byte and
// the minimum rate do not care, and the mission moves on to the next server at them exactly.
TEST_F(DownLoadTest, AServerThatTricklesIsLeftForTheNextServerAtItsBound)
{
    const std::vector<TrickleServerRow> rows = {
        {"headers, a line at a time", true, kFirstByteDeadlineMs},
        {"body, a byte at a time after its first 5000 bytes", false, kMinimumRateWindowMs},
    };
    const std::string file = TestSupport::PatternBytes(0, 200 * 1024);
    int runs = 0;
    for (const TrickleServerRow& row : rows) {
        SCOPED_TRACE(row.name);
        ClearDownLoadServers();
        TestSupport::CHttpServer trickling, good;
        HttpAnswer slow;
        slow.patternSize = file.size();
        slow.holdInHeaders = row.inHeaders;
        slow.holdAfter = row.inHeaders ? -1 : 5000;
        slow.trickleMs = 20;
        trickling.Route("/down/T.bin", slow);
        good.Route("/down/T.bin", Body(file));
        ASSERT_TRUE(AddDownLoadServer(trickling.HostPort()));
        ASSERT_TRUE(AddDownLoadServer(good.HostPort()));
        window.log.clear();
        tagDownLoadTask task = Task("http://" + trickling.HostPort() + "/down/T.bin", "T.bin");
        ASSERT_GT(manager.StartMission(1, &task, 4, 0), 0);
        ASSERT_TRUE(trickling.WaitForHeld());
        if (!row.inHeaders) {
            // The body has begun (the mission took it as a file and goes on reading): the
            // minimum rate's first window runs from its first byte.
            ASSERT_TRUE(PumpUntil([&] { return !window.Of(WM_DOWNLOAD_START).empty(); }));
            CDownLoadMission* mission = manager.FindMission(window.Of(WM_DOWNLOAD_START)[0].lParam);
            ASSERT_TRUE(PumpUntil([&] { return mission->GetThread().GetDoneBytes() >= 5000; }));
        }
        // A millisecond short of the bound, with the trickle going on: still the first server.
        clock.Advance(row.boundMs - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // several steps of the worker
        queue.PumpPending();
        EXPECT_TRUE(window.Of(WM_DOWNLOAD_END).empty());
        EXPECT_EQ(good.CountRequests("/down/T.bin"), 0);

        clock.Advance(1);
        ASSERT_TRUE(WaitForEnd());
        ++runs;
        EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 1u);
        EXPECT_EQ(window.Of(WM_DOWNLOAD_START).size(), 1u);  // one start, whichever server
        EXPECT_EQ(trickling.CountRequests("/down/T.bin"), 1);
        EXPECT_EQ(good.CountRequests("/down/T.bin"), 1);
        EXPECT_EQ(folder.Read("DownLoad/T.bin"), file);
        EXPECT_EQ(TemporaryFiles(), "");
        CDownLoadMission* mission = manager.FindMission(window.Of(WM_DOWNLOAD_END)[0].lParam);
        ASSERT_NE(mission, nullptr);
        EXPECT_EQ(mission->GetThread().GetDoneBytes(), file.size());
        manager.RetireMission(mission);
        trickling.ReleaseHeld();
    }
    EXPECT_EQ(runs, 2);
}

struct FolderRow {
    const char* name;
    const char* mountedAt;  // below the test's folder
    bool readOnly;
    const char* step;       // in the note: "下载" or "安装"
    const char* problem;    // in the note
};

// The probe: a full program folder was reported as a damaged package, and the user downloaded
// again for nothing. A folder that takes no more files is named in the note with what is
// wrong with it; a package already downloaded stays; with room again the same start works.
TEST_F(DownLoadTest, AFullOrReadOnlyFolderIsToldAsSuchAndThePackageKept)
{
    const std::string package =
        MakePackage({{"Game.bin", TestSupport::PatternBytes(0, 200 * 1024), false}, {"b.txt", "b"}}, 12);
    http.Route("/down/Game.EXE", Body(package));
    const std::vector<FolderRow> rows = {
        {"program folder full", "program", false, "安装", "已满"},
        {"program folder read-only", "program", true, "安装", "不可写入"},
        {"download folder full", "DownLoad", false, "下载", "已满"},
    };
    int tested = 0;
    for (const FolderRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(folder / "program");
        std::filesystem::remove_all(folder / "DownLoad");
        ScratchMount mount(folder / row.mountedAt, "size=64k", row.readOnly);
        if (!mount.Mounted()) {
            std::printf("[ skipped  ] %s: no tmpfs can be mounted here (%s)\n", row.name, mount.Error().c_str());
            continue;
        }
        ++tested;
        const GameRun failed = RunGameDownload(http.Url("/down/Game.EXE"), 12);
        EXPECT_EQ(failed.ended, 0u);
        EXPECT_EQ(failed.unpacked, 0u);
        EXPECT_EQ(failed.note, "Game" + std::string(row.step) + "失败：文件夹" + (folder / row.mountedAt) +
                                   row.problem +
                                   (row.readOnly ? "，请检查它的权限后重试。" : "，请清理磁盘空间后重试。"));
        EXPECT_EQ(failed.note.find("损坏"), std::string::npos);
        if (std::string(row.mountedAt) == "program")
            EXPECT_EQ(folder.Read("DownLoad/Game.EXE"), package);  // the download is kept
        else
            EXPECT_FALSE(folder.Exists("DownLoad/Game.EXE"));
        EXPECT_EQ(TemporaryFiles(), "");

        // Room again: the same start downloads, unpacks and enters the room.
        mount.Unmount();
        const GameRun installed = RunGameDownload(http.Url("/down/Game.EXE"), 12);
        EXPECT_EQ(installed.ended, 1u);
        EXPECT_EQ(installed.unpacked, 1u);
        EXPECT_EQ(folder.Read("program/b.txt"), "b");
    }
    if (tested == 0) {
        // Without the right to mount, a folder without write permission stands in for a
        // read-only one (root writes whatever the permissions say, so not there).
        if (::geteuid() == 0)
            GTEST_SKIP() << "no tmpfs can be mounted here and root writes into any folder";
        std::filesystem::create_directories(folder / "program");
        ::chmod((folder / "program").c_str(), 0555);
        tagDownLoadTask task = Task(http.Url("/down/Game.EXE"), "Game.EXE");
        ASSERT_GT(manager.StartMission(1, &task, 12, 5), 0);
        ASSERT_TRUE(WaitForEnd());
        ::chmod((folder / "program").c_str(), 0755);
        EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 0u);
        CDownLoadMission* mission = manager.FindMission(window.Of(WM_DOWNLOAD_END)[0].lParam);
        ASSERT_NE(mission, nullptr);
        EXPECT_NE(mission->GetInstallNote().find("不可写入"), std::string::npos);
        EXPECT_EQ(folder.Read("DownLoad/Game.EXE"), package);
    }
}

// The probe: a server that sent a burst and then nothing was left only after two windows of
// the minimum rate, as the window that began with the burst was paid by it. The bound counts
// the bytes of the last window, whatever came before.
TEST_F(DownLoadTest, AStallAfterABurstIsLeftWithinOneWindow)
{
    ClearDownLoadServers();
    TestSupport::CHttpServer stalling, good;
    const std::string file = TestSupport::PatternBytes(0, 600 * 1024);
    HttpAnswer burst;
    burst.patternSize = file.size();
    burst.holdAfter = 300 * 1024;  // ten times what a window asks, then silence
    stalling.Route("/down/S.bin", burst);
    good.Route("/down/S.bin", Body(file));
    ASSERT_TRUE(AddDownLoadServer(stalling.HostPort()));
    ASSERT_TRUE(AddDownLoadServer(good.HostPort()));
    tagDownLoadTask task = Task("http://" + stalling.HostPort() + "/down/S.bin", "S.bin");
    ASSERT_GT(manager.StartMission(1, &task, 4, 0), 0);
    ASSERT_TRUE(stalling.WaitForHeld());
    ASSERT_TRUE(PumpUntil([&] { return !window.Of(WM_DOWNLOAD_START).empty(); }));
    CDownLoadMission* mission = manager.FindMission(window.Of(WM_DOWNLOAD_START)[0].lParam);
    ASSERT_TRUE(PumpUntil([&] { return mission->GetThread().GetDoneBytes() == 300 * 1024; }));

    clock.Advance(kMinimumRateWindowMs - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // several steps of the worker
    queue.PumpPending();
    EXPECT_TRUE(window.Of(WM_DOWNLOAD_END).empty());
    EXPECT_EQ(good.CountRequests("/down/S.bin"), 0);
    // A window after the burst, with nothing in it: the next server, not another window.
    clock.Advance(1);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 1u);
    EXPECT_EQ(good.CountRequests("/down/S.bin"), 1);
    EXPECT_EQ(folder.Read("DownLoad/S.bin"), file);
    stalling.ReleaseHeld();
}

// Run by the tests below in a process of its own, as another lobby would: downloads
// TARNWICK_TEST_URL into the download folder TARNWICK_TEST_FOLDER as "Game.bin" and passes
// once the download succeeded (unless a test kills it first).
TEST_F(DownLoadTest, DISABLED_ChildDownloads)
{
    const char* url = std::getenv("TARNWICK_TEST_URL");
    const char* into = std::getenv("TARNWICK_TEST_FOLDER");
    ASSERT_TRUE(url != nullptr && into != nullptr);
    tagDownLoadTask task = Task(url, "Game.bin");
    std::snprintf(task.szFolder, sizeof task.szFolder, "%s", into);
    ASSERT_GT(manager.StartMission(1, &task, 1, 0), 0);
    while (window.Of(WM_DOWNLOAD_END).empty()) {
        queue.Wait(10);
        queue.PumpPending();
    }
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 1u);
}

namespace {

// Another lobby downloading `url` into the test's download folder.
pid_t StartOtherLobby(const std::string& url, const std::string& folder)
{
    testsupport::ChildTestOptions options;
    options.environment = {"TARNWICK_TEST_URL=" + url, "TARNWICK_TEST_FOLDER=" + folder};
    std::string why;
    const pid_t child = testsupport::StartChildTest("DownLoadTest.DISABLED_ChildDownloads", options, &why);
    EXPECT_GT(child, 0) << why;
    return child;
}

}  // namespace

// The probe: two downloads killed half way left their temporary files, and the next download
// found the folder full of them. A try holds its file's lock while it lives: a mission's start
// and its success remove the files no try holds, and never one that a try still writes.
TEST_F(DownLoadTest, TemporaryFilesOfKilledTriesGoAtTheNextStartOrSuccess)
{
    const std::string file = TestSupport::PatternBytes(0, 300 * 1024);
    HttpAnswer half;
    half.patternSize = file.size();
    half.holdAfter = 150 * 1024;
    http.Route("/down/Game.bin", half);
    TestSupport::CHttpServer other;
    other.Route("/down/Game.bin", half);
    // The download folder's temporary files that have come half way.
    auto halfWay = [&] {
        std::vector<std::string> names;
        std::istringstream list(TemporaryFiles());
        for (std::string name; list >> name;)
            if (std::filesystem::file_size(folder / ("DownLoad/" + name)) == 150 * 1024)
                names.push_back(name);
        return names;
    };

    // A lobby killed half way leaves its try's file.
    const pid_t first = StartOtherLobby(http.Url("/down/Game.bin"), folder / "DownLoad");
    ASSERT_TRUE(http.WaitForHeld(1));
    ASSERT_TRUE(PumpUntil([&] { return halfWay().size() == 1; }));
    const std::string killedFirst = halfWay()[0];
    ::kill(first, SIGKILL);
    EXPECT_EQ(testsupport::WaitForChildTest(first), 128 + SIGKILL);
    EXPECT_EQ(TemporaryFiles(), killedFirst);

    // The next lobby's start removes it.
    const pid_t second = StartOtherLobby(http.Url("/down/Game.bin"), folder / "DownLoad");
    ASSERT_TRUE(http.WaitForHeld(2));
    ASSERT_TRUE(PumpUntil([&] { return halfWay().size() == 1 && halfWay()[0] != killedFirst; }));
    const std::string killedSecond = halfWay()[0];
    EXPECT_EQ(TemporaryFiles(), killedSecond);

    // This lobby's start leaves the second's file alone while its try lives; the second is
    // killed while this one runs, and this one's success removes what it left.
    tagDownLoadTask task = Task(other.Url("/down/Game.bin"), "Game.bin");
    ASSERT_GT(manager.StartMission(1, &task, 1, 0), 0);
    ASSERT_TRUE(other.WaitForHeld(1));
    ASSERT_TRUE(PumpUntil([&] { return halfWay().size() == 2; }));
    ::kill(second, SIGKILL);
    EXPECT_EQ(testsupport::WaitForChildTest(second), 128 + SIGKILL);
    other.ReleaseHeld();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 1u);
    EXPECT_EQ(folder.Read("DownLoad/Game.bin"), file);
    EXPECT_EQ(TemporaryFiles(), "");
    http.ReleaseHeld();
}

// Two lobbies download the same game at once: the one that ends first removes nothing of
// the other's, which still writes, and both end with the whole file.
TEST_F(DownLoadTest, TwoLobbiesDownloadingOneGameLeaveEachOthersTryAlone)
{
    const std::string file = TestSupport::PatternBytes(0, 300 * 1024);
    HttpAnswer half;
    half.patternSize = file.size();
    half.holdAfter = 150 * 1024;
    TestSupport::CHttpServer other;
    http.Route("/down/Game.bin", half);
    other.Route("/down/Game.bin", half);
    auto count = [&] {
        std::istringstream list(TemporaryFiles());
        int n = 0;
        for (std::string name; list >> name;)
            ++n;
        return n;
    };
    const pid_t lobby = StartOtherLobby(other.Url("/down/Game.bin"), folder / "DownLoad");
    ASSERT_TRUE(other.WaitForHeld(1));
    ASSERT_TRUE(PumpUntil([&] { return count() == 1; }));
    tagDownLoadTask task = Task(http.Url("/down/Game.bin"), "Game.bin");
    ASSERT_GT(manager.StartMission(1, &task, 1, 0), 0);
    ASSERT_TRUE(http.WaitForHeld(1));
    ASSERT_TRUE(PumpUntil([&] { return count() == 2; }));

    other.ReleaseHeld();
    EXPECT_EQ(testsupport::WaitForChildTest(lobby), 0) << "the other lobby's download succeeded";
    EXPECT_EQ(count(), 1) << "this lobby's try goes on";
    http.ReleaseHeld();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 1u);
    EXPECT_EQ(folder.Read("DownLoad/Game.bin"), file);
    EXPECT_EQ(TemporaryFiles(), "");
}

// The probe: what a lobby killed half way through one game's download left stayed until that
// same game was downloaded again; another game's download found the folder as full as it
// made it. A mission removes every try's file that no try holds, of whatever game; another
// lobby's try that still writes keeps its own.
TEST_F(DownLoadTest, AnotherGamesDownloadRemovesWhatKilledTriesLeftButNotALiveTry)
{
    const std::string file = TestSupport::PatternBytes(0, 300 * 1024);
    HttpAnswer half;
    half.patternSize = file.size();
    half.holdAfter = 150 * 1024;
    TestSupport::CHttpServer killed, live;
    killed.Route("/down/Game.bin", half);
    live.Route("/down/Game.bin", half);
    http.Route("/down/Other.bin", Body(file));
    auto count = [&] {
        std::istringstream list(TemporaryFiles());
        int n = 0;
        for (std::string name; list >> name;)
            n += name.rfind("Game.bin.", 0) == 0 ? 1 : 0;
        return n;
    };
    const pid_t second = StartOtherLobby(live.Url("/down/Game.bin"), folder / "DownLoad");
    ASSERT_TRUE(live.WaitForHeld(1));
    ASSERT_TRUE(PumpUntil([&] { return count() == 1; }));
    const std::string held = TemporaryFiles();
    const pid_t first = StartOtherLobby(killed.Url("/down/Game.bin"), folder / "DownLoad");
    ASSERT_TRUE(killed.WaitForHeld(1));
    ASSERT_TRUE(PumpUntil([&] { return count() == 2; }));
    ::kill(first, SIGKILL);
    EXPECT_EQ(testsupport::WaitForChildTest(first), 128 + SIGKILL);

    tagDownLoadTask task = Task(http.Url("/down/Other.bin"), "Other.bin");
    ASSERT_GT(manager.StartMission(1, &task, 1, 0), 0);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 1u);
    EXPECT_EQ(folder.Read("DownLoad/Other.bin"), file);
    EXPECT_EQ(TemporaryFiles(), held) << "the killed lobby's file is gone, the live one's stays";

    live.ReleaseHeld();
    EXPECT_EQ(testsupport::WaitForChildTest(second), 0) << "the live lobby's download succeeded";
    EXPECT_EQ(folder.Read("DownLoad/Game.bin"), file);
    EXPECT_EQ(TemporaryFiles(), "");
    killed.ReleaseHeld();
}

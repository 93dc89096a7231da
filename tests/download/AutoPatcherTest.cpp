// The auto-patcher end to end on a temporary work folder, over HTTP and over FTP.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "download/AutoPatcher.h"
#include "download/ContainedFolder.h"
#include "tests/download/PatchListBytes.h"
#include "tests/support/ChildTest.h"
#include "tests/support/FtpServer.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TempFolder.h"

using TestSupport::HttpAnswer;

namespace {

const std::string kOldA = "old a";
const std::string kNewA = "new content of a, longer";
const std::string kB = "b stays";
const std::string kD = std::string(3000, 'd');

class AutoPatcherTest : public ::testing::Test {
protected:
    testsupport::TempFolder work;
    testsupport::CurrentFolderScope here{work.Path()};
    TestSupport::CHttpServer http;

    std::vector<CPatchEntry> localList = {Entry("a.txt", "s1", kOldA), Entry("b.txt", "s1", kB)};
    std::vector<CPatchEntry> remoteList = {Entry("a.txt", "s2", kNewA), Entry("b.txt", "S1", kB),
                                           Entry("d.bin", "s1", kD, "sub\\dir\\d.bin")};

    void SetUpWork(const std::string& ini)
    {
        work.Write("AutoPatch.ini", ini);
        work.Write("local.lst", ListBytes(localList));
        work.Write("a.txt", kOldA);
        work.Write("b.txt", kB);
    }
    void SetUpHttp()
    {
        SetUpWork("[main]\nFtpDownload=0\n[Http]\nURLRoot=" + http.Url("/patch") +
                  "\nLocalListFile=local.lst\nRemoteListFile=remote.lst\nDownloadListFile=new.lst\n");
        Serve("/patch/remote.lst", ListBytes(remoteList));
        Serve("/patch/a.txt", kNewA);
        Serve("/patch/b.txt", kB);
        Serve("/patch/d.bin", kD);
    }
    void Serve(const std::string& path, const std::string& body)
    {
        HttpAnswer a;
        a.body = body;
        http.Route(path, a);
    }
    std::vector<CPatchEntry> LocalListNow()
    {
        std::vector<CPatchEntry> list;
        CContainedFolder folder(work.Path());
        ReadPatchList(folder, "local.lst", list);
        return list;
    }
    // Compares the lists (they must differ), runs the patch to its end and gives its state.
    static DWORD RunPatch(CAutoPatcher& patcher)
    {
        if (!patcher.CompareLists()) {
            ADD_FAILURE() << "the lists do not differ";
            return ~DWORD{0};
        }
        patcher.Start();
        patcher.Wait();
        return patcher.GetState();
    }
};

}  // namespace

TEST_F(AutoPatcherTest, UpdatesChangedAndNewFilesOverHttp)
{
    SetUpHttp();
    CAutoPatcher patcher;
    EXPECT_EQ(CAutoPatcher::GetInstance(), &patcher);
    ASSERT_TRUE(patcher.CompareLists());
    EXPECT_EQ(patcher.GetTotalBytes(), kNewA.size() + kD.size());
    ASSERT_TRUE(patcher.Start());
    patcher.Wait();
    EXPECT_TRUE(patcher.IsFinished());
    EXPECT_EQ(patcher.GetState(), kDownLoadSucceeded);
    EXPECT_EQ(patcher.GetError(), 0u);
    EXPECT_EQ(work.Read("a.txt"), kNewA);
    EXPECT_EQ(work.Read("sub/dir/d.bin"), kD);
    EXPECT_EQ(http.CountRequests("/patch/b.txt"), 0);  // differs only in the stamp's case
    EXPECT_FALSE(work.Exists("downLoadFile"));
    EXPECT_EQ(patcher.GetMessage(), "新版列表文件覆盖成功.");
    EXPECT_EQ(patcher.GetDoneBytes(), kNewA.size() + kD.size());
    tagDownLoadStatus status;
    patcher.GetProgress(&status);
    EXPECT_EQ(status.dwProgress, 100u);
    EXPECT_STREQ(status.szStatus, "下载成功");
    const std::vector<CPatchEntry> now = LocalListNow();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_STREQ(now[0].szStamp, "s2");
    EXPECT_STREQ(now[2].szFileName, "d.bin");
    EXPECT_EQ(now[2].dwReserved1, 11u);

    // A second look finds nothing to do and cleans the staging folder.
    CAutoPatcher again;
    EXPECT_FALSE(again.CompareLists());
    EXPECT_FALSE(work.Exists("downLoadFile"));
}

TEST_F(AutoPatcherTest, AMissingFileFailsTheRunAndKeepsItsOldEntry)
{
    remoteList.push_back(Entry("missing.txt", "s1", "12345"));
    SetUpHttp();
    CAutoPatcher patcher;
    EXPECT_EQ(RunPatch(patcher), kDownLoadFailed);
    EXPECT_EQ(patcher.GetError(), 1u);
    EXPECT_EQ(http.CountRequests("/patch/missing.txt"), CAutoPatcher::kTries);
    EXPECT_EQ(patcher.GetMessage(), "存在下载失败的文件，更新失败.");
    EXPECT_FALSE(work.Exists("missing.txt"));  // the 404 page was not installed
    EXPECT_EQ(work.Read("a.txt"), kNewA);
    tagDownLoadStatus status;
    patcher.GetProgress(&status);
    EXPECT_STREQ(status.szStatus, "下载失败，错误号：1");
    for (const CPatchEntry& e : LocalListNow())
        EXPECT_STRNE(e.szFileName, "missing.txt");
}

TEST_F(AutoPatcherTest, AFileOfTheWrongLengthIsNotInstalled)
{
    SetUpHttp();
    Serve("/patch/d.bin", kD + "extra");
    CAutoPatcher patcher;
    EXPECT_EQ(RunPatch(patcher), kDownLoadFailed);
    EXPECT_FALSE(work.Exists("sub/dir/d.bin"));
}

TEST_F(AutoPatcherTest, AFileIsReadNoFurtherThanItsListedLength)
{
    SetUpHttp();
    HttpAnswer longer;
    longer.patternSize = kD.size() + (1u << 20);
    longer.sendLength = false;
    http.Route("/patch/d.bin", longer);
    CAutoPatcher patcher;
    EXPECT_EQ(RunPatch(patcher), kDownLoadFailed);
    EXPECT_EQ(http.CountRequests("/patch/d.bin"), CAutoPatcher::kTries);
    EXPECT_LE(patcher.GetDoneBytes(), kNewA.size() + CAutoPatcher::kTries * kD.size());
    EXPECT_FALSE(work.Exists("sub/dir/d.bin"));
    EXPECT_EQ(work.Read("a.txt"), kNewA);
}

TEST_F(AutoPatcherTest, APatchListPastItsBoundIsRefusedWhileItArrives)
{
    SetUpHttp();
    const std::string before = work.Read("local.lst");
    for (const bool announced : {false, true}) {
        SCOPED_TRACE(announced ? "announced" : "not announced");
        HttpAnswer huge;
        huge.patternSize = announced ? 300u << 20 : 8u << 20;
        huge.sendLength = announced;
        http.Route("/patch/remote.lst", huge);
        CAutoPatcher patcher;
        EXPECT_FALSE(patcher.CompareLists());
        EXPECT_LE(patcher.GetDoneBytes(), announced ? 0u : kMaxPatchListBytes);
        EXPECT_FALSE(work.Exists("downLoadFile"));
        EXPECT_EQ(work.Read("local.lst"), before);
    }
    // A list the server mends is taken on the next run.
    Serve("/patch/remote.lst", ListBytes(remoteList));
    CAutoPatcher patcher;
    EXPECT_EQ(RunPatch(patcher), kDownLoadSucceeded);
}

TEST_F(AutoPatcherTest, AServerThatStallsIsGivenUpOnBothRoads)
{
    // A site that takes the connection and never says a word.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string site = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    // Compares with a short receive time-out; the comparison must give up by itself.
    auto expectGivenUp = [&](const char* road) {
        SCOPED_TRACE(road);
        CAutoPatcher patcher;
        EXPECT_GT(patcher.Fetcher().GetReceiveTimeout(), 0u);  // on unless the host changes it
        patcher.Fetcher().SetReceiveTimeout(300);
        auto compared = std::async(std::launch::async, [&] { return patcher.CompareLists(); });
        if (compared.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            patcher.Cancel();
            ADD_FAILURE() << "the stalled server was waited for";
        }
        EXPECT_FALSE(compared.get());
        EXPECT_FALSE(work.Exists("downLoadFile"));
    };
    SetUpHttp();
    HttpAnswer stalled;
    stalled.body = ListBytes(remoteList);
    stalled.holdAfter = 10;
    http.Route("/patch/remote.lst", stalled);
    expectGivenUp("http");
    work.Write("AutoPatch.ini", "[main]\nFtpDownload=1\n[Ftp]\nURLRoot=/patch\nFtpSite=" + site +
                                    "\nFtpUsername=u\nFtpPassword=p\nLocalListFile=local.lst\n"
                                    "RemoteListFile=remote.lst\nDownloadListFile=new.lst\n");
    expectGivenUp("ftp");
    http.ReleaseHeld();
    ::close(silent);
}

TEST_F(AutoPatcherTest, CancelBetweenFilesLeavesTheLocalListUnchanged)
{
    SetUpHttp();
    HttpAnswer held;
    held.body = kD;
    held.holdAfter = 10;
    http.Route("/patch/d.bin", held);
    const std::string before = work.Read("local.lst");
    CAutoPatcher patcher;
    ASSERT_TRUE(patcher.CompareLists());
    patcher.Start();
    ASSERT_TRUE(http.WaitForHeld());
    patcher.Cancel();
    patcher.Wait();
    EXPECT_EQ(patcher.GetState(), kDownLoadFailed);
    EXPECT_EQ(work.Read("local.lst"), before);
    EXPECT_FALSE(work.Exists("sub/dir/d.bin"));
    http.ReleaseHeld();
}

TEST_F(AutoPatcherTest, NamesFromTheServerStayInsideTheWorkFolder)
{
    remoteList = {Entry("..\\..\\evil.txt", "s", "evil!"), Entry("ok.txt", "s", "fine", "..\\outside.txt"),
                  Entry("abs.txt", "s", "fine", "/tmp/abs.txt")};
    SetUpHttp();
    Serve("/evil.txt", "evil!");
    Serve("/patch/ok.txt", "fine");
    Serve("/patch/abs.txt", "fine");
    CAutoPatcher patcher;
    EXPECT_EQ(RunPatch(patcher), kDownLoadFailed);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(work.Path()).parent_path() / "outside.txt"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(work.Path()).parent_path() / "evil.txt"));
    EXPECT_EQ(http.CountRequests("/evil.txt"), 0);
}

TEST_F(AutoPatcherTest, NamesDifferingOnlyInCaseAreTheSameFile)
{
    // The server writes the names in other letter cases: b.txt is unchanged, a.txt changed.
    remoteList = {Entry("A.TXT", "s2", kNewA, "a.txt"), Entry("B.Txt", "s1", kB, "b.txt")};
    SetUpHttp();
    Serve("/patch/A.TXT", kNewA);
    Serve("/patch/B.Txt", kB);
    CAutoPatcher patcher;
    ASSERT_TRUE(patcher.CompareLists());
    EXPECT_EQ(patcher.GetTotalBytes(), kNewA.size());
    patcher.Start();
    patcher.Wait();
    EXPECT_EQ(patcher.GetState(), kDownLoadSucceeded);
    EXPECT_EQ(http.CountRequests("/patch/B.Txt"), 0);
    EXPECT_EQ(work.Read("a.txt"), kNewA);
    // The changed entry took its old entry's place instead of being added beside it.
    const std::vector<CPatchEntry> now = LocalListNow();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_STREQ(now[0].szFileName, "A.TXT");
    EXPECT_STREQ(now[0].szStamp, "s2");
    EXPECT_STREQ(now[1].szFileName, "b.txt");

    // The next run finds nothing to fetch.
    CAutoPatcher again;
    EXPECT_FALSE(again.CompareLists());
    EXPECT_EQ(http.CountRequests("/patch/A.TXT"), 1);
}

TEST_F(AutoPatcherTest, AFullLocalListStaysReadable)
{
    // The local list holds as many entries as a list may; the server changes one of them
    // and brings one more.
    for (int i = static_cast<int>(localList.size()); i < static_cast<int>(kMaxPatchEntries); ++i)
        localList.push_back(Entry(("old" + std::to_string(i) + ".txt").c_str(), "s1", "x"));
    remoteList = {Entry("a.txt", "s2", kNewA), Entry("new.txt", "s1", "new file")};
    SetUpHttp();
    Serve("/patch/new.txt", "new file");
    CAutoPatcher patcher;
    EXPECT_EQ(RunPatch(patcher), kDownLoadFailed);
    EXPECT_EQ(patcher.GetError(), 1u);
    EXPECT_EQ(work.Read("a.txt"), kNewA);
    EXPECT_EQ(http.CountRequests("/patch/new.txt"), 0);
    EXPECT_FALSE(work.Exists("new.txt"));
    const std::vector<CPatchEntry> now = LocalListNow();
    ASSERT_EQ(now.size(), kMaxPatchEntries);
    EXPECT_STREQ(now[0].szStamp, "s2");
}

TEST_F(AutoPatcherTest, MissingSettingsFindNothing)
{
    CAutoPatcher patcher;
    EXPECT_FALSE(patcher.CompareLists());
}

TEST_F(AutoPatcherTest, UpdatesOverFtp)
{
    testsupport::TempFolder site;
    site.Write("patch/remote.lst", ListBytes(remoteList));
    site.Write("patch/a.txt", kNewA);
    site.Write("patch/d.bin", kD);
    TestSupport::CFtpServer ftp(site.Path(), "patcher", "secret");
    ASSERT_TRUE(ftp.IsRunning());
    SetUpWork("[main]\nFtpDownload=1\n[Ftp]\nURLRoot=/patch\nFtpSite=" + ftp.HostPort() +
              "\nFtpUsername=patcher\nFtpPassword=secret\nLocalListFile=local.lst\nRemoteListFile=remote.lst\n"
              "DownloadListFile=new.lst\n");
    CAutoPatcher patcher;
    EXPECT_EQ(RunPatch(patcher), kDownLoadSucceeded);
    EXPECT_EQ(work.Read("a.txt"), kNewA);
    EXPECT_EQ(work.Read("sub/dir/d.bin"), kD);
}

TEST(PatchListTest, CountsAndLengthsThatAreRefused)
{
    testsupport::TempFolder folder;
    CContainedFolder held(folder.Path());
    std::vector<CPatchEntry> list;
    // The list written as `name` and read back.
    auto read = [&](const char* name, const std::string& bytes) {
        folder.Write(name, bytes);
        return ReadPatchList(held, name, list);
    };
    const CPatchEntry e = Entry("x", "s", "abc");
    std::vector<CPatchEntry> full(1024, e);
    EXPECT_TRUE(read("full.lst", ListBytes(full)));
    EXPECT_EQ(list.size(), 1024u);
    std::vector<CPatchEntry> over(1025, e);
    EXPECT_FALSE(read("over.lst", ListBytes(over)));
    EXPECT_FALSE(read("zero.lst", ListBytes({})));
    const std::string two = ListBytes({e, e});
    EXPECT_FALSE(read("short.lst", two.substr(0, two.size() - 1)));
    EXPECT_FALSE(ReadPatchList(held, "missing.lst", list));
    // Texts without their terminator are ended inside their field.
    std::string open = ListBytes({e});
    std::memset(open.data() + 4, 'S', 260);
    ASSERT_TRUE(read("open.lst", open));
    EXPECT_EQ(std::strlen(list[0].szStamp), 259u);
    // Written lists read back the same.
    ASSERT_TRUE(WritePatchList(held, "back.lst", full));
    EXPECT_EQ(folder.Read("back.lst"), ListBytes(full));
    // A link at a list's name is not read through.
    std::filesystem::create_symlink(folder / "full.lst", folder / "linked.lst");
    EXPECT_FALSE(ReadPatchList(held, "linked.lst", list));
}

// Links where the patcher keeps its staging folder and its list, to a folder of the user's
// elsewhere: nothing is fetched into that folder or removed from it, and the list is written
// in place of its link, never through it.
TEST_F(AutoPatcherTest, LinksAtTheStagingFolderAndTheListAreNeverFollowed)
{
    SetUpHttp();
    testsupport::TempFolder outside;
    outside.Write("keep.txt", "kept");
    outside.Write("list.lst", ListBytes(localList));
    std::filesystem::remove(work / "local.lst");
    std::filesystem::create_symlink(outside / "list.lst", work / "local.lst");
    std::filesystem::create_directory_symlink(outside.Path(), work / "downLoadFile");
    CAutoPatcher patcher;
    EXPECT_EQ(RunPatch(patcher), kDownLoadSucceeded);
    EXPECT_EQ(work.Read("a.txt"), kNewA);
    EXPECT_EQ(outside.ListNames(), "keep.txt list.lst");
    EXPECT_EQ(outside.Read("keep.txt"), "kept");
    EXPECT_EQ(outside.Read("list.lst"), ListBytes(localList));
    EXPECT_FALSE(std::filesystem::is_symlink(work / "local.lst"));
    EXPECT_EQ(LocalListNow().size(), 3u);
    EXPECT_FALSE(work.Exists("downLoadFile"));
}

// Run by the test below in a process of its own, traced: patches the work folder
// TARNWICK_TEST_WORK and writes to TARNWICK_TEST_REPORT whether the lists differed, the
// patcher's end state and its last message, a line each.
TEST(AutoPatcherChild, DISABLED_ChildPatches)
{
    const char* folder = std::getenv("TARNWICK_TEST_WORK");
    const char* report = std::getenv("TARNWICK_TEST_REPORT");
    ASSERT_TRUE(folder != nullptr && report != nullptr);
    testsupport::CurrentFolderScope here(folder);
    CAutoPatcher patcher;
    const bool differ = patcher.CompareLists();
    if (differ) {
        patcher.Start();
        patcher.Wait();
    }
    std::ofstream(report) << differ << "\n" << patcher.GetState() << "\n" << patcher.GetMessage() << "\n";
}

// The probe: the patcher read the server's list, and copied each fetched file, out of its
// staging folder by path: that folder swapped for a link to a folder of the user's had the
// user's files copied into the work folder (readable by all) and a list of the user's taken
// for the server's. Swapped as the server's list is placed there and as a fetched file is,
// the patcher reads and copies what it fetched, through the folder it holds: the patch is
// whole, and the link's folder is neither read nor changed.
TEST_F(AutoPatcherTest, AStagingFolderSwappedForALinkIsNotReadThrough)
{
    struct Row {
        const char* name;
        testsupport::ChildStep step;
    };
    const Row rows[] = {
        {"as the server's list is placed", {"new.lst"}},
        {"as a fetched file is placed", {"a.txt"}},
    };
    testsupport::TempFolder outside, scratch;
    outside.Write("new.lst", ListBytes({Entry("decoy.txt", "s1", "decoy")}));
    ASSERT_EQ(::chmod(outside.Write("a.txt", "the user's private notes").c_str(), 0600), 0);
    const std::string outsideBefore = outside.ListNames() + "|" + outside.Read("new.lst") + outside.Read("a.txt");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* name : {"sub", "downLoadFile", "downLoadFile.moved"})
            std::filesystem::remove_all(work / name);
        SetUpHttp();
        Serve("/patch/decoy.txt", "decoy");

        testsupport::ChildTestOptions options;
        options.environment = {"TARNWICK_TEST_WORK=" + work.Path(), "TARNWICK_TEST_REPORT=" + (scratch / "report"),
                               "ASAN_OPTIONS=detect_leaks=0"};
        bool swapped = false;
        std::string why;
        const int status = testsupport::RunChildTestChangedAt(
            "AutoPatcherChild.DISABLED_ChildPatches", options, row.step,
            [&] {
                std::filesystem::rename(work / "downLoadFile", work / "downLoadFile.moved");
                std::filesystem::create_directory_symlink(outside.Path(), work / "downLoadFile");
                swapped = true;
            },
            &why);
        if (status < 0)
            GTEST_SKIP() << why;
        ASSERT_TRUE(swapped) << "the step never came";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(scratch.Read("report"), "1\n" + std::to_string(kDownLoadSucceeded) + "\n新版列表文件覆盖成功.\n");
        EXPECT_EQ(work.Read("a.txt"), kNewA);
        EXPECT_EQ(work.Read("sub/dir/d.bin"), kD);
        EXPECT_FALSE(work.Exists("decoy.txt"));
        EXPECT_EQ(http.CountRequests("/patch/decoy.txt"), 0) << "the user's list was not read";
        EXPECT_EQ(LocalListNow().size(), 3u);
        EXPECT_EQ(outside.ListNames() + "|" + outside.Read("new.lst") + outside.Read("a.txt"), outsideBefore);
        EXPECT_FALSE(work.Exists("downLoadFile")) << "the link is removed, never followed";
        EXPECT_EQ(testsupport::TempFolder::ListNamesOf(work / "downLoadFile.moved"), "")
            << "what was fetched goes from the folder held";
    }
}

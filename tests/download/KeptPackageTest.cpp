// A game's package kept after an install the folder refused, and the proof beside it: a kept
// package is installed from the disk only when its bytes are the ones downloaded and the
// server, asked with the validators of the answer that delivered it, says 304 Not Modified;
// in every other case it is fetched again. Real packages from the HTTP test server, real
// refusals of the program folder (a file in its way, a full or read-only file system).
#include "DownLoadFixture.h"

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "ArchiveMaker.h"
#include "download/KeptPackage.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/Unprivileged.h"

using TestSupport::HttpAnswer;

namespace {

const char kTag[] = "\"v1-3a0f\"";
const char kDate[] = "Mon, 14 Dec 2026 20:00:00 GMT";

// A game whose b.txt (`marker`) lies past the first blocks the server sends: packages of one
// size that differ only there.
std::string Game(const std::string& marker)
{
    return MakePackage({{"a.dat", TestSupport::PatternBytes(0, 3 * CDownLoadThread::kBlockSize), false},
                        {"b.txt", marker, false}},
                       10);
}

HttpAnswer Serving(std::string body, std::string etag, std::string lastModified)
{
    HttpAnswer answer;
    answer.body = std::move(body);
    answer.etag = std::move(etag);
    answer.lastModified = std::move(lastModified);
    return answer;
}

}  // namespace

class KeptPackageTest : public DownLoadTest {
protected:
    std::string Url() const { return http.Url("/down/Game.EXE"); }
    std::string Kept() const { return folder / "DownLoad/Game.EXE"; }
    std::string Proof() const { return KeptProofPath(Kept()); }

    // One download whose install is refused by a file standing where the program folder
    // goes: the package stays in the download folder.
    void KeepPackage()
    {
        folder.Write("program", "in the way");
        const GameRun refused = RunGameDownload(Url(), 10);
        std::filesystem::remove(folder / "program");
        EXPECT_EQ(refused.ended, 0u);
        EXPECT_EQ(refused.unpacked, 0u);
        EXPECT_TRUE(folder.Exists("DownLoad/Game.EXE")) << "the package is kept";
    }

    // The requests of the last run, from request number `from` on.
    std::vector<TestSupport::HttpRequestRecord> RequestsSince(std::size_t from) const
    {
        const std::vector<TestSupport::HttpRequestRecord> all = http.Requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }

    void ExpectNothingKept() const
    {
        EXPECT_FALSE(folder.Exists("DownLoad/Game.EXE")) << "an installed package is not kept";
        struct stat info {};
        EXPECT_NE(::lstat(Proof().c_str(), &info), 0) << "nor its proof";
        EXPECT_EQ(TemporaryFiles(), "");
    }
};

struct KeptRow {
    const char* name;
    const char* etag;          // the server's validators
    const char* lastModified;
    // What happens to the kept package, its proof or the server between the two runs.
    std::function<void()> between;
    const char* ifNoneMatch;   // the second run's conditions
    const char* ifModifiedSince;
    bool fromDisk;             // answered 304, installed from the disk
    const char* installed;     // b.txt after the second run
};

// The probe: a kept package of the server's size whose first block is the server's was
// installed from the disk, though its bytes past that block, or the server's file, had
// changed. (This replaces the test that pinned that behaviour.) A kept package is installed
// from the disk only after a 304 to the validators of the answer that delivered it, with
// its bytes the ones downloaded; in every other case the server's file is fetched, in the
// answer to that very request, and installed.
TEST_F(KeptPackageTest, AKeptPackageIsInstalledFromTheDiskOnlyWhenProvenTheServers)
{
    const std::string v1 = Game("v1"), v2 = Game("v2"), changed = Game("x1");
    ASSERT_EQ(v1.size(), v2.size());
    ASSERT_EQ(changed.size(), v1.size());
    ASSERT_NE(v1.find("v1"), std::string::npos);
    ASSERT_GT(v1.rfind("v1"), 2 * CDownLoadThread::kBlockSize);
    auto nothing = [] {};
    const std::vector<KeptRow> rows = {
        {"intact, with an entity tag", kTag, kDate, nothing, kTag, "", true, "v1"},
        {"intact, with a date only", "", kDate, nothing, "", kDate, true, "v1"},
        {"a byte changed past the first block", kTag, kDate,
         [&] { folder.Write("DownLoad/Game.EXE", changed); }, "", "", false, "v1"},
        {"the server's file changed, of the same size", kTag, kDate,
         [&] { http.Route("/down/Game.EXE", Serving(v2, "\"v2-3a0f\"", "Tue, 15 Dec 2026")); },
         kTag, "", false, "v2"},
        {"the server's file changed, with a date only", "", kDate,
         [&] { http.Route("/down/Game.EXE", Serving(v2, "", "Tue, 15 Dec 2026")); }, "",
         kDate, false, "v2"},
        {"no proof beside it", kTag, kDate, [&] { std::filesystem::remove(Proof()); }, "", "",
         false, "v1"},
        {"its proof damaged", kTag, kDate,
         [&] {
             std::string text = folder.Read("DownLoad/Game.EXE.kept");
             text.resize(text.size() - 10);
             folder.Write("DownLoad/Game.EXE.kept", text);
         },
         "", "", false, "v1"},
        {"its proof for another URL", kTag, kDate,
         [&] {
             std::string text = folder.Read("DownLoad/Game.EXE.kept");
             text.replace(text.find("/down/Game.EXE"), 14, "/down/Play.EXE");
             folder.Write("DownLoad/Game.EXE.kept", text);
         },
         "", "", false, "v1"},
        {"its proof a link to a proof", kTag, kDate,
         [&] {
             std::filesystem::rename(Proof(), folder / "elsewhere.kept");
             std::filesystem::create_symlink(folder / "elsewhere.kept", Proof());
         },
         "", "", false, "v1"},
        {"the package a link to a copy", kTag, kDate,
         [&] {
             std::filesystem::rename(Kept(), folder / "copy.EXE");
             std::filesystem::create_symlink(folder / "copy.EXE", Kept());
         },
         "", "", false, "v1"},
        {"a server without validators", "", "", nothing, "", "", false, "v1"},
    };
    for (const KeptRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(folder / "DownLoad");
        std::filesystem::remove_all(folder / "program");
        http.Route("/down/Game.EXE", Serving(v1, row.etag, row.lastModified));
        KeepPackage();
        const bool validators = *row.etag != 0 || *row.lastModified != 0;
        ASSERT_EQ(folder.Exists("DownLoad/Game.EXE.kept"), validators) << "a proof only of a server's validators";
        if (validators) {
            struct stat info {};
            ASSERT_EQ(::lstat(Proof().c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_mode & 07777, 0644u) << "as the package beside it";
        }
        row.between();

        const std::size_t before = http.Requests().size();
        const GameRun run = RunGameDownload(Url(), 10);
        EXPECT_EQ(run.ended, 1u);
        EXPECT_EQ(run.unpacked, 1u);
        EXPECT_EQ(folder.Read("program/b.txt"), row.installed);
        EXPECT_EQ(window.Of(WM_DOWNLOAD_START).size(), 1u);
        const std::vector<TestSupport::HttpRequestRecord> asked = RequestsSince(before);
        ASSERT_EQ(asked.size(), 1u) << "one request, whatever its answer";
        EXPECT_EQ(asked[0].Header("If-None-Match"), row.ifNoneMatch);
        EXPECT_EQ(asked[0].Header("If-Modified-Since"), row.ifModifiedSince);
        EXPECT_EQ(asked[0].status, row.fromDisk ? 304 : 200);
        EXPECT_EQ(asked[0].bodyBytes, row.fromDisk ? 0u : v1.size());
        ExpectNothingKept();
        // What stood elsewhere, behind a link, is left as it was.
        if (folder.Exists("copy.EXE")) {
            EXPECT_EQ(folder.Read("copy.EXE"), v1);
        }
        if (folder.Exists("elsewhere.kept")) {
            EXPECT_NE(folder.Read("elsewhere.kept").find("sha256 "), std::string::npos);
        }
        std::filesystem::remove(folder / "copy.EXE");
        std::filesystem::remove(folder / "elsewhere.kept");
    }
}

// A 304 comes only to a conditional request: a server that answers a plain request with one
// has sent no file, and a kept package without proof is not taken for it.
TEST_F(KeptPackageTest, ANotModifiedToAPlainRequestIsNoDownload)
{
    http.Route("/down/Game.EXE", Serving(Game("v1"), "", ""));
    KeepPackage();
    ASSERT_FALSE(folder.Exists("DownLoad/Game.EXE.kept"));
    HttpAnswer notModified;
    notModified.status = 304;
    notModified.reason = "Not Modified";
    notModified.sendLength = false;
    http.Route("/down/Game.EXE", notModified);
    const GameRun run = RunGameDownload(Url(), 10);
    EXPECT_EQ(run.ended, 0u);
    EXPECT_EQ(run.unpacked, 0u);
    EXPECT_TRUE(window.Of(WM_DOWNLOAD_START).empty());
    EXPECT_FALSE(folder.Exists("program/b.txt"));
    EXPECT_EQ(http.Requests().back().Header("If-None-Match"), "");
}

// A 304 from another place than the one that delivered the kept package (the server now
// redirects elsewhere) says nothing of it: the same URL is asked again without a condition.
TEST_F(KeptPackageTest, ANotModifiedFromAnotherPlaceIsAskedAgainPlainly)
{
    const std::string v1 = Game("v1"), v2 = Game("v2");
    http.Route("/down/Game.EXE", Serving(v1, kTag, ""));
    KeepPackage();
    ASSERT_TRUE(folder.Exists("DownLoad/Game.EXE.kept"));
    http.Redirect("/down/Game.EXE", "/mirror/Game.EXE");
    http.Route("/mirror/Game.EXE", Serving(v2, kTag, ""));  // alike tags of two files
    const GameRun run = RunGameDownload(Url(), 10);
    EXPECT_EQ(run.ended, 1u);
    EXPECT_EQ(folder.Read("program/b.txt"), "v2");
    const std::vector<TestSupport::HttpRequestRecord> asked = http.Requests();
    // The refused run's request, then this run's two, each redirected.
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[1].Header("If-None-Match"), kTag);
    EXPECT_EQ(asked[1].status, 302);
    EXPECT_EQ(asked[2].path, "/mirror/Game.EXE");
    EXPECT_EQ(asked[2].status, 304);
    EXPECT_EQ(asked[3].Header("If-None-Match"), "");
    EXPECT_EQ(asked[3].status, 302);
    EXPECT_EQ(asked[4].Header("If-None-Match"), "");
    EXPECT_EQ(asked[4].status, 200);
    EXPECT_EQ(asked[4].bodyBytes, v2.size());
    ExpectNothingKept();
}

struct RefusalRow {
    const char* name;
    bool readOnly;
    const char* problem;
};

// The sequence a user lives: the program folder full (or read-only) refuses the install and
// the package stays with its proof; with room again the next click installs it from the disk
// after a 304 (the progress whole at once), and leaves neither behind; a later click fetches
// the server's file again.
TEST_F(KeptPackageTest, AnInstallRefusedIsInstalledFromTheDiskOnceTheFolderTakesIt)
{
    const std::string package =
        MakePackage({{"Game.bin", TestSupport::PatternBytes(0, 200 * 1024), false}, {"b.txt", "b"}}, 12);
    http.Route("/down/Game.EXE", Serving(package, kTag, kDate));
    const std::vector<RefusalRow> rows = {
        {"program folder full", false, "已满"},
        {"program folder read-only", true, "不可写入"},
    };
    for (const RefusalRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(folder / "program");
        std::filesystem::remove_all(folder / "DownLoad");
        testsupport::ScratchMount mount(folder / "program", "size=64k", row.readOnly);
        if (!mount.Mounted())
            GTEST_SKIP() << "no tmpfs can be mounted here: " << mount.Error();
        const GameRun refused = RunGameDownload(Url(), 12);
        EXPECT_EQ(refused.ended, 0u);
        EXPECT_NE(refused.note.find(row.problem), std::string::npos) << refused.note;
        EXPECT_EQ(folder.Read("DownLoad/Game.EXE"), package);
        EXPECT_TRUE(folder.Exists("DownLoad/Game.EXE.kept"));

        mount.Unmount();
        const std::size_t before = http.Requests().size();
        window.log.clear();
        tagDownLoadTask task = Task(Url(), "Game.EXE");
        ASSERT_GT(manager.StartMission(1, &task, 12, 5), 0);
        ASSERT_TRUE(WaitForEnd());
        queue.PumpPending();
        const DownLoadMessage end = window.Of(WM_DOWNLOAD_END)[0];
        EXPECT_EQ(end.wParam, 1u);
        EXPECT_EQ(window.Of(WM_DOWNLOAD_START).size(), 1u);
        EXPECT_EQ(window.Of(WM_DOWNLOAD_PACKAGE_UNPACKED).size(), 1u);
        CDownLoadMission* mission = manager.FindMission(end.lParam);
        ASSERT_NE(mission, nullptr);
        EXPECT_EQ(mission->GetThread().GetTotalBytes(), package.size());
        EXPECT_EQ(mission->GetThread().GetDoneBytes(), package.size());
        EXPECT_EQ(mission->GetThread().GetState(), kDownLoadSucceeded);
        manager.RetireMission(mission);
        const std::vector<TestSupport::HttpRequestRecord> asked = RequestsSince(before);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].Header("If-None-Match"), kTag);
        EXPECT_EQ(asked[0].status, 304);
        EXPECT_EQ(asked[0].bodyBytes, 0u);
        EXPECT_EQ(folder.Read("program/b.txt"), "b");
        ExpectNothingKept();

        const GameRun again = RunGameDownload(Url(), 12);
        EXPECT_EQ(again.ended, 1u);
        EXPECT_EQ(http.Requests().back().Header("If-None-Match"), "");
        EXPECT_EQ(http.Requests().back().bodyBytes, package.size());
        ExpectNothingKept();
    }
}

// The proof's text: what it holds is read back, and anything else is no proof.
TEST(KeptProof, OnlyAWholeProofOfItsFormIsRead)
{
    CKeptProof proof;
    proof.url = "http://127.0.0.1:80/down/%C9%AB.EXE";
    proof.from = "http://127.0.0.1:80/files/Game.EXE";
    proof.etag = kTag;
    proof.lastModified = kDate;
    proof.length = 123456;
    proof.sha256 = std::string(64, 'a');
    const std::string text = FormatKeptProof(proof);
    CKeptProof read;
    ASSERT_TRUE(ParseKeptProof(text, &read));
    EXPECT_EQ(read.url, proof.url);
    EXPECT_EQ(read.from, proof.from);
    EXPECT_EQ(read.etag, proof.etag);
    EXPECT_EQ(read.lastModified, proof.lastModified);
    EXPECT_EQ(read.length, proof.length);
    EXPECT_EQ(read.sha256, proof.sha256);

    auto replaced = [&text](const std::string& from, const std::string& to) {
        std::string out = text;
        out.replace(out.find(from), from.size(), to);
        return out;
    };
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"empty", ""},
        {"last line cut", text.substr(0, text.size() - 1)},
        {"another format", replaced("kept-package 1", "kept-package 2")},
        {"a weak tag", replaced(kTag, "W/\"v1\"")},
        {"a tag without quotes", replaced(kTag, "v1")},
        {"a length not a number", replaced("length 123456", "length 12x456")},
        {"a length with a sign", replaced("length 123456", "length -1")},
        {"a length past 64 bits", replaced("length 123456", "length 99999999999999999999")},
        {"a length past what a download holds", replaced("length 123456", "length 4294967296")},
        {"a length with a leading zero", replaced("length 123456", "length 0123456")},
        {"a short digest", replaced(std::string(64, 'a'), std::string(63, 'a'))},
        {"an upper-case digest", replaced(std::string(64, 'a'), std::string(64, 'A'))},
        {"an unknown line", text + "size 1\n"},
        {"a line twice", text + "length 1\n"},
        {"a line without a value", text + "etag\n"},
        {"a control byte", replaced("/down/", "/do\twn/")},
        {"no url", replaced("url " + proof.url + "\n", "")},
        {"no digest", replaced("sha256 " + proof.sha256 + "\n", "")},
        {"too long", text + "url " + std::string(kMaxProofSize, 'u') + "\n"},
    };
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        std::string why;
        EXPECT_FALSE(ParseKeptProof(bytes, &read, &why));
        EXPECT_FALSE(why.empty());
    }
    CKeptProof bare = proof;
    bare.etag.clear();
    bare.lastModified.clear();
    std::string why;
    EXPECT_FALSE(ParseKeptProof(FormatKeptProof(bare), &read, &why));
    EXPECT_EQ(why, "no validator of the server");
}

TEST(KeptProof, OnlyStrongTagsAndPrintableDatesAreSentBack)
{
    EXPECT_EQ(StrongEntityTag("\"abc\""), "\"abc\"");
    EXPECT_EQ(StrongEntityTag("\"\""), "\"\"");
    EXPECT_EQ(StrongEntityTag("W/\"abc\""), "");
    EXPECT_EQ(StrongEntityTag("abc"), "");
    EXPECT_EQ(StrongEntityTag("\"a\"b\""), "");
    EXPECT_EQ(StrongEntityTag("\"a b\""), "");
    EXPECT_EQ(StrongEntityTag("\"a\r\nX-Injected: 1\""), "");
    EXPECT_EQ(StrongEntityTag("\"" + std::string(300, 'a') + "\""), "");
    EXPECT_EQ(SendableDate(kDate), kDate);
    EXPECT_EQ(SendableDate(""), "");
    EXPECT_EQ(SendableDate("Mon\r\nX-Injected: 1"), "");
    EXPECT_EQ(SendableDate(std::string(65, 'a')), "");
    CKeptProof proof;
    proof.etag = kTag;
    proof.lastModified = kDate;
    EXPECT_EQ(ConditionalHeaders(proof), std::vector<std::string>{std::string("If-None-Match: ") + kTag});
    proof.etag.clear();
    EXPECT_EQ(ConditionalHeaders(proof), std::vector<std::string>{std::string("If-Modified-Since: ") + kDate});
}

// The actor: another user who may write the download folder (a shared one, sticky as /tmp),
// and who lays there a package of his own with a proof that would hold (the digest of his
// bytes, the URL and the server's present tag, which anyone may ask for). A package or proof
// that is not the user's own proves nothing: the server's file is fetched and installed.
TEST_F(KeptPackageTest, APackageAndProofLaidByAnotherUserAreNotTaken)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user is needed, which only root can become here";
    const std::string v1 = Game("v1"), evil = Game("ev");
    http.Route("/down/Game.EXE", Serving(v1, kTag, ""));
    std::filesystem::create_directories(folder / "DownLoad");
    std::filesystem::create_directories(folder / "attacker");
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((folder / "DownLoad").c_str(), 01777), 0);
    CKeptProof forged;
    forged.url = forged.from = Url();
    forged.etag = kTag;
    forged.length = evil.size();
    Brannic::CDigest digest(Brannic::DigestKind::Sha256);
    digest.Update(evil.data(), evil.size());
    forged.sha256 = FinalDigestText(digest);
    const std::string kept = Kept(), proof = Proof();
    const int laid = testsupport::RunUnprivileged(folder / "attacker", [&] {
        FILE* package = std::fopen(kept.c_str(), "wb");
        FILE* text = std::fopen(proof.c_str(), "wb");
        if (package == nullptr || text == nullptr)
            return 1;
        const std::string lines = FormatKeptProof(forged);
        const bool written = std::fwrite(evil.data(), 1, evil.size(), package) == evil.size() &&
                             std::fwrite(lines.data(), 1, lines.size(), text) == lines.size();
        const bool closed = std::fclose(package) == 0 && std::fclose(text) == 0;
        return written && closed && ::chmod(kept.c_str(), 0644) == 0 && ::chmod(proof.c_str(), 0644) == 0 ? 0 : 1;
    });
    ASSERT_EQ(laid, 0);
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    ASSERT_NE(info.st_uid, ::geteuid());

    const std::size_t before = http.Requests().size();
    const GameRun run = RunGameDownload(Url(), 10);
    EXPECT_EQ(run.ended, 1u);
    EXPECT_EQ(folder.Read("program/b.txt"), "v1") << "the other user's package is not installed";
    const std::vector<TestSupport::HttpRequestRecord> asked = RequestsSince(before);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Header("If-None-Match"), "");
    EXPECT_EQ(asked[0].status, 200);
    ExpectNothingKept();
}

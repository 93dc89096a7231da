// Packages and zip archives: round trips through the tests' own writers, and hostile
// archives that must write nothing outside the target folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "ArchiveMaker.h"
#include "download/ContainedFolder.h"
#include "download/Descriptor.h"
#include "download/PackageFile.h"
#include "tests/support/TempFolder.h"

namespace {

// A temporary folder holds the inputs under "in" and the target program/games. The tests unpack
// into the target and compare what Written lists.
class ExtractTest : public ::testing::Test {
protected:
    testsupport::TempFolder temp;
    // Nothing creates the target in advance, so in the round-trip tests the extraction creates it.
    std::string target = temp.Path() + "/program/games";

    // Every call overwrites in/pkg.EXE and returns its path.
    std::string Package(const std::string& bytes) { return temp.Write("in/pkg.EXE", bytes); }
    // The file at `path` unpacked into the target as the install step unpacks a download:
    // read from its descriptor, written through the held folder.
    int UnpackPackage(const std::string& path, CExtractReport* report = nullptr, const CExtractStop& stop = {})
    {
        // For a missing file the open fails, and the result is still passed on; WhatIsNotAPackage
        // expects -1 in that case.
        const CFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        CContainedFolder folder(target);
        // ExtractPackageFile returns the number the package was made with (301 in the round trip),
        // or -1 when the bytes are not a package.
        return ExtractPackageFile(file.Get(), folder, report, stop);
    }
    int UnpackZip(const std::string& path, CExtractReport* report = nullptr, const CExtractStop& stop = {})
    {
        const CFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        CContainedFolder folder(target);
        // ExtractZipFile returns 1 for an archive it opens and 0 for bytes that are not a zip.
        return ExtractZipFile(file.Get(), folder, report, stop);
    }
    // Everything below the temporary folder except the inputs, sorted.
    std::string Written()
    {
        std::string out;
        std::vector<std::string> names;
        // The walk recurses with a path relative to the temporary folder. "in" is skipped only at
        // the top, because deeper names carry a prefix.
        std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& dir,
                                                                                const std::string& rel) {
            for (const auto& e : std::filesystem::directory_iterator(dir)) {
                std::string name = rel + e.path().filename().string();
                if (name == "in")
                    continue;
                // A link to a folder is listed as a name and not followed, so files outside cannot
                // enter the listing through it.
                if (e.is_directory() && !e.is_symlink())
                    walk(e.path().string(), name + "/");
                else
                    names.push_back(name);
            }
        };
        walk(temp.Path(), "");
        std::sort(names.begin(), names.end());
        // Each name is followed by a space, and the result is "" when there are no files at all.
        for (const auto& n : names)
            out += n + " ";
        return out;
    }
};

}  // namespace

TEST_F(ExtractTest, PackageRoundTrip)
{
    const std::string big(300000, 'b');
    // Three entries: a large one, one with a backslash path, and an empty one that must still be
    // created.
    const std::string path = Package(MakePackage(
        {{"Game.bin", big}, {"Res\\UI\\look.xml", "<look/>", false}, {"empty.txt", ""}}, 301));
    CExtractReport report;
    EXPECT_EQ(UnpackPackage(path, &report), 301);
    EXPECT_TRUE(report.Ok());
    // written counts files, and the empty file counts too.
    EXPECT_EQ(report.written, 3);
    EXPECT_EQ(temp.Read("program/games/Game.bin"), big);
    EXPECT_EQ(temp.Read("program/games/Res/UI/look.xml"), "<look/>");
    EXPECT_TRUE(temp.Exists("program/games/empty.txt"));
}

TEST_F(ExtractTest, GbkNamesBecomeUtf8OnDisk)
{
    // "游戏\数据.txt" in GBK; the second byte of 戏 (0xCF 0xB7) and of 据 are no separators.
    const std::string gbkName = "\xD3\xCE\xCF\xB7\\\xCA\xFD\xBE\xDD.txt";
    const std::string path = Package(MakePackage({{gbkName, "data"}}, 1));
    CExtractReport report;
    EXPECT_EQ(UnpackPackage(path, &report), 1);
    EXPECT_TRUE(report.Ok());
    // Both backslash-separated parts become folders and files with UTF-8 names.
    EXPECT_EQ(temp.Read(reinterpret_cast<const char*>(u8"program/games/游戏/数据.txt")), "data");
}

TEST_F(ExtractTest, WhatIsNotAPackage)
{
    const std::string good = MakePackage({{"a.txt", "aaaa"}}, 3);
    struct Row {
        const char* name;
        std::string bytes;
    };
    // A size field one byte too large or too small makes the trailer fail just as much as a wrong
    // magic. The wrong-magic row overwrites four bytes that sit 20 bytes before the end.
    const std::vector<Row> rows = {
        {"shorter than a trailer", "CTXE"},
        {"size field one byte more", MakePackage({{"a.txt", "aaaa"}}, 3, "MZ", 1)},
        {"size field one byte less", MakePackage({{"a.txt", "aaaa"}}, 3, "MZ", -1)},
        {"wrong magic", good.substr(0, good.size() - 20) + "XXXX" + good.substr(good.size() - 16)},
        {"a plain program", std::string(5000, 'M')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(UnpackPackage(Package(row.bytes)), -1);
    }
    // A path that does not exist gives -1 as well.
    EXPECT_EQ(UnpackPackage(temp.Path() + "/missing.EXE"), -1);
    // None of the refusals leaves a file anywhere.
    EXPECT_EQ(Written(), "");
}

TEST_F(ExtractTest, HostilePackagesWriteNothingOutsideTheFolder)
{
    struct Row {
        const char* name;
        std::vector<PackageEntry> entries;
        std::int64_t count;
        // Each row gives the expected refused and failed entries and whether the package is
        // damaged. count overrides the entry count, and -1 keeps the real count.
        int refused, failed;
        bool damaged;
    };
    const std::vector<Row> rows = {
        {"parent folder", {{"..\\..\\evil.txt", "x"}}, -1, 1, 0, false},
        {"parent inside", {{"a\\..\\..\\evil.txt", "x"}}, -1, 1, 0, false},
        {"slash parent", {{"../evil.txt", "x"}}, -1, 1, 0, false},
        {"absolute", {{"\\tmp\\evil.txt", "x"}}, -1, 1, 0, false},
        {"drive", {{"C:\\evil.txt", "x"}}, -1, 1, 0, false},
        {"unterminated path", {{"x", "x", true, -1, -1, true}}, -1, 0, 0, true},
        {"data past the end", {{"big.txt", "abc", false, 1 << 20}}, -1, 0, 0, true},
        {"stored size past the end", {{"big.txt", "abc", true, -1, 1 << 30}}, -1, 0, 0, true},
        {"more entries than there are", {{"a.txt", "a"}}, 1000, 0, 0, true},
        {"inflates to more than announced", {{"z.txt", std::string(1000, 'z'), true, 10}}, -1, 0, 1, false},
        {"inflates to less than announced", {{"z.txt", std::string(1000, 'z'), true, 5000}}, -1, 0, 1, false},
        {"bomb ratio", {{"bomb.bin", std::string(32 << 20, '\0')}}, -1, 1, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CExtractReport report;
        // Every row still returns 7, the package's number: hostile entries are counted in the
        // report and do not make the package a non-package.
        EXPECT_EQ(UnpackPackage(Package(MakePackage(row.entries, 7, "MZ", 0, row.count)), &report), 7);
        EXPECT_EQ(report.refused, row.refused);
        EXPECT_EQ(report.failed, row.failed);
        EXPECT_EQ(report.damaged, row.damaged);
        EXPECT_FALSE(report.Ok());
    }
    // The good entry before the end of "more entries" is written; nothing else anywhere.
    EXPECT_EQ(Written(), "program/games/a.txt ");
}

TEST_F(ExtractTest, ALinkInsideTheFolderIsNotFollowedOut)
{
    std::filesystem::create_directories(target);
    std::filesystem::create_directories(temp.Path() + "/outside");
    // Inside the target, one link points at an outside folder and one at an outside file that does
    // not exist yet.
    ASSERT_EQ(::symlink((temp.Path() + "/outside").c_str(), (target + "/linked").c_str()), 0);
    ASSERT_EQ(::symlink((temp.Path() + "/outside/file.txt").c_str(), (target + "/file.txt").c_str()), 0);
    CExtractReport report;
    UnpackPackage(Package(MakePackage({{"linked\\evil.txt", "x"}, {"file.txt", "new"}}, 2)), &report);
    // The entry that goes through the folder link fails. The entry named like the file link writes
    // one file, in place of the link.
    EXPECT_EQ(report.failed, 1);
    EXPECT_EQ(report.written, 1);
    EXPECT_FALSE(temp.Exists("outside/evil.txt"));
    EXPECT_FALSE(temp.Exists("outside/file.txt"));  // the link itself was replaced
    EXPECT_EQ(temp.Read("program/games/file.txt"), "new");
}

TEST_F(ExtractTest, ZipRoundTripKeepsNamesAndFolders)
{
    const std::string zip = temp.Path() + "/in/game.zip";
    std::filesystem::create_directories(temp.Path() + "/in");
    // The entry list mixes a plain folder entry, slash and backslash paths, and an empty file.
    ASSERT_TRUE(MakeZip(zip, {{"Game/", ""},
                              {"Game/client.bin", std::string(200000, 'c')},
                              {"Game\\res\\ui.xml", "<ui/>", true},
                              {"empty.txt", ""}}));
    CExtractReport report;
    EXPECT_EQ(UnpackZip(zip, &report), 1);
    EXPECT_TRUE(report.Ok());
    EXPECT_EQ(temp.Read("program/games/Game/client.bin"), std::string(200000, 'c'));
    EXPECT_EQ(temp.Read("program/games/Game/res/ui.xml"), "<ui/>");
    EXPECT_FALSE(temp.Exists("program/games/empty.txt"));  // size-0 entries make nothing
    // Arbitrary bytes given to ExtractZipFile give 0.
    EXPECT_EQ(UnpackZip(Package("not a zip at all")), 0);
}

TEST_F(ExtractTest, HostileZipsWriteNothingOutsideTheFolder)
{
    std::filesystem::create_directories(temp.Path() + "/in");
    struct Row {
        const char* name;
        std::vector<ZipEntry> entries;
        int refused;
    };
    const std::vector<Row> rows = {
        {"parent folder", {{"../../evil.txt", "x"}}, 1},
        {"backslash parent", {{"..\\evil.txt", "x"}}, 1},
        {"absolute", {{"/tmp/evil.txt", "x"}}, 1},
        {"drive", {{"C:/evil.txt", "x"}}, 1},
        {"bomb ratio", {{"bomb.bin", std::string(32 << 20, '\0')}}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row name becomes the archive's file name, so each row writes its own archive.
        const std::string zip = temp.Path() + "/in/" + row.name + ".zip";
        ASSERT_TRUE(MakeZip(zip, row.entries));
        CExtractReport report;
        EXPECT_EQ(UnpackZip(zip, &report), 1);
        EXPECT_EQ(report.refused, row.refused);
        EXPECT_FALSE(report.Ok());
    }
    // Every entry is refused, so no file appears anywhere except among the inputs.
    EXPECT_EQ(Written(), "");
}

TEST_F(ExtractTest, DamagedZipsFailCleanly)
{
    std::filesystem::create_directories(temp.Path() + "/in");
    const std::string zip = temp.Path() + "/in/good.zip";
    ASSERT_TRUE(MakeZip(zip, {{"a.bin", std::string(100000, 'a')}, {"b.bin", "bbbbbbbbbbbbbbbbbbbbbbbbbb", true}}));
    std::string bytes = temp.Read("in/good.zip");

    // A truncated trailer is not a zip archive.
    const std::string cut = temp.Write("in/cut.zip", bytes.substr(0, bytes.size() - 10));
    // 0 and not 1: a cut trailer means the archive is not recognised at all, unlike a damaged
    // entry.
    EXPECT_EQ(UnpackZip(cut), 0);

    // A flipped byte inside the stored entry fails its checksum: the entry is not written.
    std::string flipped = bytes;
    std::size_t at = flipped.find("bbbbbbbbbbbbbbbbbbbbbbbbbb");
    ASSERT_NE(at, std::string::npos);
    // The fourth byte of the stored b.bin data is changed, while a.bin, which comes earlier and is
    // intact, is still written.
    flipped[at + 3] = 'X';
    CExtractReport report;
    EXPECT_EQ(UnpackZip(temp.Write("in/flipped.zip", flipped), &report), 1);
    // Exactly one entry fails, and the function still returns 1 for an archive it opened.
    EXPECT_EQ(report.failed, 1);
    EXPECT_FALSE(temp.Exists("program/games/b.bin"));
    EXPECT_EQ(temp.Read("program/games/a.bin"), std::string(100000, 'a'));
}

TEST_F(ExtractTest, AStopEndsTheExtractionAtAnEntryBoundary)
{
    // Four large entries of each kind: compressed and stored package entries, deflated and
    // stored zip entries.
    std::vector<PackageEntry> packaged;
    // Each format gets the same four names and contents.
    std::vector<ZipEntry> zipped;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "e" + std::to_string(i) + ".bin";
        // 3 MiB per entry, with a different letter in each entry so a mixed-up write would show.
        const std::string content(3 << 20, static_cast<char>('a' + i));
        // The flag alternates in opposite phase for the two formats, so each format gets both of
        // its entry kinds.
        packaged.push_back({name, content, i % 2 == 0});
        zipped.push_back({name, content, i % 2 != 0});
    }
    std::filesystem::create_directories(temp.Path() + "/in");
    const std::string zip = temp.Path() + "/in/game.zip";
    ASSERT_TRUE(MakeZip(zip, zipped));
    const std::string package = Package(MakePackage(packaged, 7));

    struct Row {
        const char* name;
        bool zip;
        std::function<bool()> stop;
        int written;
    };
    // asked counts stop queries for the "inside an entry" rows and is reset for every row.
    int asked = 0;
    const std::vector<Row> rows = {
        // Asked once the second entry is in place: the third is never started.
        {"package, after an entry", false, [&] { return temp.Exists("program/games/e1.bin"); }, 2},
        {"zip, after an entry", true, [&] { return temp.Exists("program/games/e1.bin"); }, 2},
        // Asked again inside the first entry: it is dropped, not left half written.
        {"package, inside an entry", false, [&] { return ++asked > 1; }, 0},
        {"zip, inside an entry", true, [&] { return ++asked > 1; }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty program folder.
        std::filesystem::remove_all(temp.Path() + "/program");
        asked = 0;
        CExtractReport report;
        if (row.zip)
            EXPECT_EQ(UnpackZip(zip, &report, row.stop), 1);
        else
            EXPECT_EQ(UnpackPackage(package, &report, row.stop), 7);
        EXPECT_TRUE(report.stopped);
        EXPECT_FALSE(report.Ok());
        EXPECT_EQ(report.written, row.written);
        EXPECT_EQ(report.failed, 0);
        EXPECT_FALSE(report.damaged);
        // Two written means e0 and e1 are the only files. With the stop inside e0, nothing is
        // listed at all.
        std::string expected = row.written ? "program/games/e0.bin program/games/e1.bin " : "";
        EXPECT_EQ(Written(), expected);  // no temporary file is left behind either
        for (int i = 0; i < row.written; ++i)
            EXPECT_EQ(temp.Read("program/games/e" + std::to_string(i) + ".bin"),
                      std::string(3 << 20, static_cast<char>('a' + i)));
    }
}

// A package is read, not mapped: one that another process shortens while it is unpacked
// (here: when the extraction asks whether to stop) leaves a damaged or failed extraction,
// never a SIGBUS, and no half-written file.
TEST_F(ExtractTest, APackageShortenedWhileItIsUnpackedFailsCleanly)
{
    // Bytes that do not compress: the compressed entry is read in many blocks too.
    std::string noise(3 << 20, '\0');
    // A fixed-seed linear congruential sequence whose top byte feeds each output byte, so the
    // noise is the same on every run.
    std::uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    // This call writes the package and yields its path. Each row writes it again, because the row
    // before cut it to 1 MiB.
    const std::string package = Package(MakePackage({{"e0.bin", noise, true}, {"e1.bin", noise, false}}, 7));
    struct Row {
        const char* name;
        std::function<bool()> shortenNow;
        int written;
    };
    int asked = 0;
    const std::vector<Row> rows = {
        {"while the first entry is read", [&] { return ++asked == 2; }, 0},
        {"between the entries", [&] { return temp.Exists("program/games/e0.bin"); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(temp.Path() + "/program");
        // The package is rewritten at full length, since the previous row truncated it.
        Package(MakePackage({{"e0.bin", noise, true}, {"e1.bin", noise, false}}, 7));
        asked = 0;
        bool cut = false;
        CExtractReport report;
        EXPECT_EQ(UnpackPackage(package, &report,
                                     [&] {
                                         // The callback never asks to stop. It only cuts the
                                         // package to 1 MiB, once, when the row's condition first
                                         // holds.
                                         if (!cut && row.shortenNow())
                                             cut = ::truncate(package.c_str(), 1 << 20) == 0;
                                         return false;
                                     }),
                  7);
        // The cut must really have happened for the row to test anything.
        EXPECT_TRUE(cut);
        EXPECT_FALSE(report.Ok());
        EXPECT_TRUE(report.damaged || report.failed > 0);
        // A cut during e0 writes nothing. A cut between the entries keeps e0 and fails e1 without
        // leaving a half-written file.
        EXPECT_EQ(report.written, row.written);
        EXPECT_EQ(Written(), row.written ? "program/games/e0.bin " : "");
    }
}

TEST(EntryNameTest, NamesThatStayAndNamesThatLeave)
{
    struct Row {
        const char* name;
        const char* relative;  // "" when refused
    };
    const Row rows[] = {
        {"a.txt", "a.txt"},
        {"a\\b\\c.txt", "a/b/c.txt"},
        {"a/./b//c.txt", "a/b/c.txt"},
        {"..", ""},
        {"a\\..\\b", ""},
        {"\\a", ""},
        {"/a", ""},
        {"C:a", ""},
        {"a\x01.txt", ""},
        {"", ""},
        {"./", ""},
        {"...txt", "...txt"},
    };
    // With false as its second argument, CheckEntryName returns the cleaned relative path, or ""
    // when the name is refused; "...txt" is an ordinary name.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CheckEntryName(row.name, false), row.relative);
    }
    // A 300-character name is refused.
    EXPECT_EQ(CheckEntryName(std::string(300, 'n'), false), "");
}

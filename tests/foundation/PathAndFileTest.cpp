/*
 * Tests path splitting and file helpers on GBK byte strings, where a double-byte character's trail
 * byte can equal a backslash. That byte must stay part of its character and never count as a
 * separator. Path cases check drive, directory, file name and extension, with both separators read
 * and directories given back with forward slashes, plus conversion to a native UTF-8 path. The
 * FileHelpers fixture runs each test in a fresh temporary current folder using relative paths. It
 * checks folder creation and its length limit, whole-file and text reads, and existence and length
 * queries.
 */
#include "foundation/FileHelpers.h"
#include "foundation/PathParts.h"

#include "tests/support/TempFolder.h"
#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// "\xB1\x5C" is one GBK character whose trail byte is a backslash.
const std::string kTrail5C = "\xB1\x5C";

// The expected directory keeps its trailing slash and the extension keeps its dot, so the parts
// join back to the path with forward slashes.
struct SplitCase {
    const char* name;
    std::string path;
    std::string drive, directory, fileName, extension;
};

TEST(PathParts, SplitsWithBothSeparatorsAndWholeCharacters)
{
    // Only the last dot of the name starts the extension: "c.d.txt" gives name "c.d" and extension
    // ".txt". A leading dot makes the whole name an extension, and a dot in a folder is no
    // extension.
    const std::vector<SplitCase> cases = {
        {"backslashes", "Res\\Login\\logo.png", "", "Res/Login/", "logo", ".png"},
        {"slashes", "Res/Login/logo.png", "", "Res/Login/", "logo", ".png"},
        {"mixed", "a\\b/c.d.txt", "", "a/b/", "c.d", ".txt"},
        {"drive", "C:\\Games\\x.exe", "C:", "/Games/", "x", ".exe"},
        {"folder only", "dir/sub/", "", "dir/sub/", "", ""},
        {"name only", "noext", "", "", "noext", ""},
        {"dot file", ".hidden", "", "", "", ".hidden"},
        {"dot in a folder", "a.b/c", "", "a.b/", "c", ""},
        {"empty", "", "", "", "", ""},
        {"absolute", "/tmp/x.log", "", "/tmp/", "x", ".log"},
        {"trail 0x5C in a folder", "Res\\" + kTrail5C + "\\a.txt", "", "Res/" + kTrail5C + "/", "a", ".txt"},
        {"trail 0x5C in the name", "Res\\" + kTrail5C + ".dat", "", "Res/", kTrail5C, ".dat"},
        {"trail 0x5C ends the path", "dir\\" + kTrail5C, "", "dir/", kTrail5C, ""},
        {"name of two such characters", kTrail5C + kTrail5C, "", "", kTrail5C + kTrail5C, ""},
    };
    for (const SplitCase& c : cases) {
        const CPathParts parts(c.path);
        EXPECT_EQ(parts.GetDrive(), c.drive) << c.name;
        EXPECT_EQ(parts.GetDirectory(), c.directory) << c.name;
        EXPECT_EQ(parts.GetFileName(), c.fileName) << c.name;
        EXPECT_EQ(parts.GetExtension(), c.extension) << c.name;
    }
    // Split on a used object must clear every earlier part, so nothing of "a/b.c" is left after
    // splitting "d".
    CPathParts reused("a/b.c");
    reused.Split("d");
    EXPECT_EQ(reused.GetDirectory(), "");
    EXPECT_EQ(reused.GetExtension(), "");
    EXPECT_EQ(reused.GetFileName(), "d");
}

TEST(PathParts, DirectoryOfAndNormalizing)
{
    const std::vector<std::pair<std::string, std::string>> directories = {
        {"Skin\\Default\\skin.xml", "Skin/Default/"},
        {"C:\\Games\\x.exe", "C:/Games/"},
        {"file.txt", ""},
        {kTrail5C + "\\f.txt", kTrail5C + "/"},
        {"a/" + kTrail5C, "a/"},
    };
    for (const auto& [path, folder] : directories)
        EXPECT_EQ(GetDirectoryOf(path), folder) << path;

    EXPECT_EQ(NormalizePath("a\\" + kTrail5C + "\\b"), "a/" + kTrail5C + "/b");
    // The returned index is that of the real separator at byte 1, not the trail byte at byte 3. A
    // lone character whose trail byte is 0x5C yields npos.
    EXPECT_EQ(FindLastPathSeparator("a\\" + kTrail5C), 1u);
    EXPECT_EQ(FindLastPathSeparator(kTrail5C), std::string::npos);
    // The native form is UTF-8 with forward slashes, the form std::filesystem is given on this
    // platform.
    EXPECT_EQ(ToNativePath("目录\\文件.txt"), reinterpret_cast<const char*>(u8"目录/文件.txt"));
    // A pair that is no GBK character keeps its 0x5C as a name byte, never a separator.
    EXPECT_EQ(ToNativePath("a\\\xA2\x5C" "b"), "a/\xEF\xBF\xBD\\b");
}

class FileHelpers : public ::testing::Test {
protected:
    // The tests work with relative paths inside a fresh current folder.
    testsupport::TempFolder temp;
    // Members are built in declaration order, so the temporary folder exists before this scope
    // makes it current.
    testsupport::CurrentFolderScope inside{temp.Path()};

    static void Write(const fs::path& nativePath, const std::string& bytes)
    {
        // Binary mode writes the bytes as given, so "\r\n" and zero bytes reach the file
        // unchanged.
        std::ofstream(nativePath, std::ios::binary) << bytes;
    }
    // The helpers take GBK paths, but std::filesystem here needs UTF-8, so test checks on disk go
    // through this conversion.
    static fs::path Native(const std::string& gbk) { return fs::path(win32::GbkToUtf8(gbk)); }
};

TEST_F(FileHelpers, MakeDirectoryPathCreatesEveryFolderBeforeASeparator)
{
    // Only folders before the last separator are made, so a trailing file name is never created.
    // Calling again on existing folders still succeeds.
    EXPECT_TRUE(MakeDirectoryPath("a\\b\\"));
    EXPECT_TRUE(fs::is_directory("a/b"));

    EXPECT_TRUE(MakeDirectoryPath("c/d/file.txt"));
    EXPECT_TRUE(fs::is_directory("c/d"));
    EXPECT_FALSE(fs::exists("c/d/file.txt"));

    EXPECT_TRUE(MakeDirectoryPath("a\\b\\"));  // already there
    EXPECT_TRUE(MakeDirectoryPath(temp / "abs/olute/"));
    EXPECT_TRUE(fs::is_directory(temp / "abs/olute"));
}

TEST_F(FileHelpers, MakeDirectoryPathKeepsDoubleByteNamesWhole)
{
    // A byte-wise split would cut at the trail byte and create a folder "\xB1".
    EXPECT_TRUE(MakeDirectoryPath("游戏\\" + kTrail5C + "\\x\\"));
    EXPECT_TRUE(fs::is_directory(Native("游戏/" + kTrail5C + "/x")));
    // Exactly one entry under the first folder shows that no extra folder was created from the
    // lead byte alone.
    EXPECT_EQ(std::distance(fs::directory_iterator(Native("游戏")), fs::directory_iterator()), 1);
}

TEST_F(FileHelpers, MakeDirectoryPathRefusesLongPathsAndReportsFailures)
{
    // 511 copies of "e/" make 1022 bytes, and "f" brings the path to 1023, the longest accepted.
    // 512 copies of "d/" make 1024 bytes, which is refused before any folder is made, so "d" never
    // exists.
    std::string longest;  // 1023 bytes: 511 nested folders and a file name
    for (int i = 0; i < 511; ++i)
        longest += "e/";
    EXPECT_TRUE(MakeDirectoryPath(longest + "f"));
    EXPECT_TRUE(fs::is_directory(longest));
    std::string tooLong;  // 1024 bytes
    for (int i = 0; i < 512; ++i)
        tooLong += "d/";
    EXPECT_FALSE(MakeDirectoryPath(tooLong));
    EXPECT_FALSE(fs::exists("d"));

    Write("plainfile", "x");
    // A file standing where a folder is needed makes creation fail rather than pass silently.
    EXPECT_FALSE(MakeDirectoryPath("plainfile/sub/"));
}

TEST_F(FileHelpers, ReadsWholeFilesAndTellsFilesFromFolders)
{
    // 15 bytes, including a CRLF, a zero byte and 0xFF, so any read that is not binary and
    // length-based would change them.
    const std::string content("line1\r\n\0binary\xFF", 15);
    MakeDirectoryPath("数据\\");
    Write(Native("数据/" + kTrail5C + ".txt"), content);
    Write("empty.txt", "");
    fs::create_directory("folder");
    const std::string gbkPath = "数据\\" + kTrail5C + ".txt";

    // The vector starts with stale bytes, to show a read replaces its contents and a missing file
    // leaves it empty.
    std::vector<char> bytes{'s', 't', 'a', 'l', 'e'};
    EXPECT_EQ(ReadWholeFile(gbkPath, bytes), content.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
    EXPECT_EQ(ReadWholeFile("missing.txt", bytes), 0u);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(ReadWholeFile("empty.txt", bytes), 0u);
    // A folder reads as zero bytes, the same as a missing or empty file.
    EXPECT_EQ(ReadWholeFile("folder", bytes), 0u);

    // A text read appends CRLF, so an empty file gives just "\r\n". A missing file or a folder
    // gives nullopt, which tells them apart from an empty file.
    EXPECT_EQ(ReadTextFile(gbkPath), content + "\r\n");
    EXPECT_EQ(ReadTextFile("empty.txt"), "\r\n");
    EXPECT_EQ(ReadTextFile("missing.txt"), std::nullopt);
    EXPECT_EQ(ReadTextFile("folder"), std::nullopt);

    // Both separator styles find the same file. A folder or an empty path does not count as a
    // file.
    EXPECT_TRUE(FileExists(gbkPath));
    EXPECT_TRUE(FileExists("数据/" + kTrail5C + ".txt"));
    EXPECT_TRUE(FileExists("empty.txt"));
    EXPECT_FALSE(FileExists("missing.txt"));
    EXPECT_FALSE(FileExists("folder"));
    EXPECT_FALSE(FileExists(""));

    EXPECT_EQ(GetFileLength(gbkPath), content.size());
    EXPECT_EQ(GetFileLength("empty.txt"), 0u);
    // A missing file has length zero, the same as an empty one.
    EXPECT_EQ(GetFileLength("missing.txt"), 0u);
}

}  // namespace

/*
 * Covers CResData, which packs the files under a folder whose endings match a list of masks into a
 * single package, and reads such packages back for lookup by backslash path in any letter case.
 * The layout checked here is a 12-byte header of "KPWT", 50 and the entry count, then 60-byte
 * entries of offset, size and a 52-byte NUL-padded name, then the contents in table order. A
 * second header form starts with 100 and 50 and is followed by 100 more bytes. The later tests
 * build packages byte by byte and require every damaged one to be refused and to leave nothing
 * loaded.
 */
#include "sharedsvc/ResData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"
#include "platform/brannic/LittleEndian.h"

namespace {

std::string Content(const CResData& package, const char* name)
{
    std::uint32_t size = 12345;
    const std::uint8_t* data = package.ReadData(name, size);
    if (data == nullptr)
        return size == 12345 ? "<none>" : "<none, size changed>";
    return std::string(reinterpret_cast<const char*>(data), size);
}

class PackageFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.Write("ui/Main.PNG", "main picture");
        folder.Write("ui/deep/er/Icon.png", "icon");
        folder.Write("ui/deep/layout.xml", "<layout/>");
        folder.Write("ui/readme.txt", "not packed");
        folder.Write("ui/noext", "not packed either");
        // readme.txt and noext match no mask, and Main.PNG checks that an upper-case ending still
        // matches ".png".
        root = folder / "ui";
    }
    testsupport::TempFolder folder;
    std::string root;
};

TEST_F(PackageFolder, RoundTripOfANestedFolderWithTwoMasks)
{
    CResData writer;
    // The package name is joined to root, so the package is written inside the folder being
    // packed, yet it is not packed into itself.
    ASSERT_TRUE(writer.CreateResFromDir(root, ".png;.xml", "\\pack.kpk"));
    ASSERT_TRUE(folder.Exists("ui/pack.kpk"));

    CResData reader;
    ASSERT_TRUE(reader.LoadResFromData(folder / "ui/pack.kpk"));
    EXPECT_EQ(Content(reader, "\\main.png"), "main picture");
    EXPECT_EQ(Content(reader, "\\deep\\er\\icon.png"), "icon");
    EXPECT_EQ(Content(reader, "\\deep\\layout.xml"), "<layout/>");
    EXPECT_EQ(Content(reader, "\\DEEP\\ER\\ICON.PNG"), "icon") << "names in any case";
    EXPECT_EQ(Content(reader, "\\readme.txt"), "<none>");
    EXPECT_EQ(Content(reader, "\\pack.kpk"), "<none>") << "the package is not packed into itself";
    EXPECT_EQ(Content(reader, nullptr), "<none>");

    // The bytes as written: header, 60-byte entries, contents in table order.
    const std::string bytes = folder.Read("ui/pack.kpk");
    ASSERT_GE(bytes.size(), 12u + 3 * 60);
    EXPECT_EQ(bytes.substr(0, 4), "KPWT");
    EXPECT_EQ(bytes[4], 50);
    EXPECT_EQ(bytes[8], 3);
    // Three entries put the first content at 12 + 3 * 60 = 192, and the whole file is 192 + 12 + 4
    // + 9 = 217 bytes.
    const std::uint32_t firstOffset = LittleEndian::GetU16(bytes.data() + 12);
    EXPECT_EQ(firstOffset, 12u + 3 * 60);
    EXPECT_EQ(bytes.size(), 12u + 3 * 60 + std::strlen("main picture") + std::strlen("icon") + std::strlen("<layout/>"));
}

TEST_F(PackageFolder, AFileMatchingTwoMasksIsEnteredTwice)
{
    CResData writer;
    // ".png" and "png" each match both pictures, and the empty masks between the semicolons add
    // nothing, so there are four entries.
    ASSERT_TRUE(writer.CreateResFromDir(root, ".png;png;;", "\\twice.kpk"));
    const std::string bytes = folder.Read("ui/twice.kpk");
    EXPECT_EQ(bytes[8], 4);  // two pictures, each twice
    CResData reader;
    ASSERT_TRUE(reader.LoadResFromData(folder / "ui/twice.kpk"));
    EXPECT_EQ(Content(reader, "\\main.png"), "main picture");
}

TEST_F(PackageFolder, NothingMatchingWritesNothing)
{
    CResData writer;
    EXPECT_FALSE(writer.CreateResFromDir(root, ".bmp", "\\none.kpk"));
    EXPECT_FALSE(folder.Exists("ui/none.kpk"));
}

TEST_F(PackageFolder, ANameTooLongForItsFieldRefusesThePackage)
{
    // The 52-byte field must keep a NUL terminator, so this 53-byte name cannot fit; the whole
    // package is refused and nothing is written.
    folder.Write("ui/" + std::string(48, 'n') + ".png", "long");  // "\" + 48 + ".png" = 53 bytes
    CResData writer;
    EXPECT_FALSE(writer.CreateResFromDir(root, ".png", "\\long.kpk"));
    EXPECT_FALSE(folder.Exists("ui/long.kpk"));
}

TEST_F(PackageFolder, AFailedWriteIsReportedAndKeepsTheOldPackage)
{
    folder.Write("ui/big.png", std::string(64 * 1024, 'x'));
    CResData writer;
    ASSERT_TRUE(writer.CreateResFromDir(root, ".xml", "\\out.kpk"));
    const std::string old = folder.Read("ui/out.kpk");
    {
        // The 16 KiB limit stops the 64 KiB picture partway through the write. The test requires
        // the earlier package to survive, and a target inside a missing folder to fail.
        testsupport::FileSizeLimit limit(16 * 1024);
        EXPECT_FALSE(writer.CreateResFromDir(root, ".png", "\\out.kpk"));
    }
    EXPECT_EQ(folder.Read("ui/out.kpk"), old);
    EXPECT_FALSE(writer.CreateResFromDir(root, ".png", "\\no\\such\\folder.kpk"));
}

// --- packages from outside.

std::string U32(std::uint32_t v)
{
    std::string s;
    LittleEndian::AppendU32(s, v);
    return s;
}

// The name is padded with NULs or cut to 52 bytes, which with offset and size makes each entry 60
// bytes.
std::string Entry(std::uint32_t offset, std::uint32_t size, const std::string& name)
{
    std::string field = name;
    field.resize(52, '\0');
    return U32(offset) + U32(size) + field;
}

std::string Header(std::uint32_t count) { return "KPWT" + U32(50) + U32(count); }

// A good package of two entries: "\a.txt" = "alpha", "\b.txt" = "beta".
std::string GoodPackage()
{
    // Contents start after the 12-byte header and two entries, at 132; "alpha" runs from 132 to
    // 136 and "beta" starts at 137.
    const std::uint32_t data = 12 + 2 * 60;
    return Header(2) + Entry(data, 5, "\\A.txt") + Entry(data + 5, 4, "\\b.TXT") + "alpha" + "beta";
}

struct PackageCase {
    const char* name;
    std::function<std::string()> bytes;
    bool loads;
};

const PackageCase kPackageCases[] = {
    {"a good package", GoodPackage, true},
    {"an empty package", [] { return Header(0); }, true},
    {"the older header",
     [] {
         // The header is 112 bytes here: 100, 50, a count of 1 and 100 filler bytes. The one entry
         // then ends at 172, where its content starts.
         return U32(100) + U32(50) + U32(1) + std::string(100, '\x7F') + Entry(112 + 60, 3, "\\old.txt") + "old";
     },
     true},
    {"an empty file", [] { return std::string(); }, false},
    {"a short header", [] { return std::string("KPWT\x32"); }, false},
    {"another magic", [] { return "KPWX" + U32(50) + U32(0); }, false},
    {"100 without 50", [] { return U32(100) + U32(51) + U32(0) + std::string(100, '\0'); }, false},
    {"the older header cut short", [] { return U32(100) + U32(50) + U32(0) + std::string(20, '\0'); }, false},
    {"a count past the end", [] { return Header(3) + GoodPackage().substr(12); }, false},
    {"a count that overflows 32 bits times 60", [] { return Header(0xFFFFFFFF) + std::string(60, '\0'); }, false},
    {"a name without its terminator",
     [] { return Header(1) + U32(72) + U32(0) + std::string(52, 'n'); }, false},
    {"a content past the end", [] { return Header(1) + Entry(72, 10, "\\a") + "short"; }, false},
    {"an offset past the end", [] { return Header(1) + Entry(0xFFFFFFF0, 0x20, "\\a"); }, false},
    {"offset and size that wrap 32 bits", [] { return Header(1) + Entry(72, 0xFFFFFFFF, "\\a") + "x"; }, false},
    {"an entry cut short", [] { return GoodPackage().substr(0, 12 + 60 + 30); }, false},
};

TEST(PackageReader, DamagedPackagesAreRefused)
{
    testsupport::TempFolder folder;
    for (const PackageCase& c : kPackageCases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("p.kpk", c.bytes());
        CResData package;
        // A good package is loaded before each case, so a refused load must also clear what was
        // loaded before.
        ASSERT_TRUE(package.LoadResFromData(folder.Write("good.kpk", GoodPackage())));
        EXPECT_EQ(package.LoadResFromData(path), c.loads);
        if (!c.loads) {
            EXPECT_EQ(Content(package, "\\a.txt"), "<none>") << "a refused package leaves nothing loaded";
        }
    }
}

TEST(PackageReader, LookupsNamesAndDuplicates)
{
    testsupport::TempFolder folder;
    CResData package;
    EXPECT_EQ(Content(package, "\\a.txt"), "<none>") << "nothing loaded";

    ASSERT_TRUE(package.LoadResFromData(folder.Write("good.kpk", GoodPackage())));
    EXPECT_EQ(Content(package, "\\a.txt"), "alpha");
    EXPECT_EQ(Content(package, "\\B.txt"), "beta");
    EXPECT_EQ(Content(package, "\\c.txt"), "<none>");
    // A 300-character name is longer than any name field can hold and finds nothing.
    EXPECT_EQ(Content(package, std::string(300, 'a').c_str()), "<none>");

    // "\\same" and "\\SAME" are one key in any case. The third entry comes later in the table, so
    // the lookup must return its content.
    const std::uint32_t data = 12 + 3 * 60;
    const std::string twice = Header(3) + Entry(data, 5, "\\same") + Entry(data + 5, 5, "\\x") +
                              Entry(data + 10, 5, "\\SAME") + "first" + "other" + "later";
    ASSERT_TRUE(package.LoadResFromData(folder.Write("twice.kpk", twice)));
    EXPECT_EQ(Content(package, "\\same"), "later") << "the later entry of a name wins";

    // Loading an empty package replaces the earlier one; a missing file fails.
    ASSERT_TRUE(package.LoadResFromData(folder.Write("empty.kpk", Header(0))));
    EXPECT_EQ(Content(package, "\\a.txt"), "<none>");
    EXPECT_FALSE(package.LoadResFromData(folder / "missing.kpk"));

    // Names are keys only: the GBK name of a Chinese file keeps its second bytes.
    const std::string gbk = "\\\xB0\x41.txt";
    ASSERT_TRUE(package.LoadResFromData(folder.Write("gbk.kpk", Header(1) + Entry(72, 2, gbk) + "ok")));
    EXPECT_EQ(Content(package, gbk.c_str()), "ok");
}

}  // namespace

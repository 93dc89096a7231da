/*
 * Exercises CDBCFile in two forms. The text form is a tab-separated type line, a title line, then
 * records; the binary form is a header, column types, raw cells and a string pool. Both are fed
 * from memory through Open and turned back into strings by Row and Rows for comparison.
 * Table-driven cases fix the parsing rules, the refusal of damaged or oversized input, string
 * pooling and the lookups by key, cell and value. A fixture installs a notice handler and a folder
 * resource opener for loads from disk, from resources, through LoadDataTable and through
 * CLangDataTable, and restores both afterwards.
 */
#include "foundation/DBCFile.h"
#include "foundation/DataTables.h"
#include "foundation/Notice.h"
#include "platform/skarn/Logger.h"

#include "tests/support/TempFolder.h"
#include "platform/brannic/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

bool Open(CDBCFile& table, const std::string& text)
{
    // The name passed here is the one the load log quotes, as in "Data table [test.txt]".
    return table.OpenFromMemory(text.data(), text.data() + text.size(), "test.txt");
}

// One record as texts, whatever the column types.
std::vector<std::string> Row(const CDBCFile& table, int record)
{
    std::vector<std::string> row;
    for (int c = 0; c < table.GetColumnCount(); ++c) {
        const DBCCell* cell = table.GetField(record, c);
        // The column's type picks which member of the cell is printed; FLOAT goes through
        // std::to_string, so 2.5 reads "2.500000" in the expected rows.
        switch (table.GetColumnTypes()[c]) {
        case DBC_INT: row.push_back(std::to_string(cell->nValue)); break;
        case DBC_FLOAT: row.push_back(std::to_string(cell->fValue)); break;
        default: row.push_back(cell->pString); break;
        }
    }
    return row;
}

std::vector<std::vector<std::string>> Rows(const CDBCFile& table)
{
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < table.GetRecordCount(); ++r)
        rows.push_back(Row(table, r));
    return rows;
}

using Table = std::vector<std::vector<std::string>>;

TEST(DBCFileTextTest, ParsesTextTables)
{
    struct Case {
        const char* name;
        std::string text;
        bool opened;
        Table rows;
    };
    // Number cells read a leading number and ignore the rest: "  -12x" gives -12, "+7" gives 7,
    // 99999999999 stops at 2147483647 and the float "x" gives 0. Lines whose first cell is empty
    // or starts with # are skipped. Every run of CR and LF ends a line, and a last line needs no
    // line end. The type line must be the very first line and hold exact upper-case words.
    const Case cases[] = {
        {"empty cell", "INT\tINT\tSTRING\nid\tn\ts\n5\t\tabc\n", true, {{"5", "0", "abc"}}},
        {"short line padded", "INT\tINT\tSTRING\nid\tn\ts\n7\n", true, {{"7", "0", ""}}},
        {"extra cells ignored", "INT\tSTRING\nid\ts\n1\ta\tb\tc\n", true, {{"1", "a"}}},
        {"comments and empty first cells", "INT\tSTRING\nt\n#9\tx\n\t8\ty\n3\tz\n", true, {{"3", "z"}}},
        {"CR, LF and runs", "INT\r\nt\r\n1\r\r\n\n2\r3", true, {{"1"}, {"2"}, {"3"}}},
        {"empty type pieces", "\tINT\t\tSTRING\t\nt\n4\tq\n", true, {{"4", "q"}}},
        {"float", "INT\tFLOAT\nt\n1\t2.5\n2\tx\n3\n4\t-1e2\n", true,
         {{"1", "2.500000"}, {"2", "0.000000"}, {"3", "0.000000"}, {"4", "-100.000000"}}},
        {"atoi forms", "INT\tINT\tINT\nt\n  -12x\t+7\t99999999999\n", true, {{"-12", "7", "2147483647"}}},
        {"titles only", "INT\tSTRING\nid\tname\n", true, {}},
        {"types only", "INT\n", true, {}},
        {"stops at a zero byte", std::string("INT\nt\n1\n2\0\n3\n", 13), true, {{"1"}, {"2"}}},
        {"GBK text", "INT\tSTRING\nt\n1\t待业\n", true, {{"1", "待业"}}},
        {"unknown type", "INT\tTEXT\nt\n1\tx\n", false, {}},
        {"lower-case type", "int\nt\n1\n", false, {}},
        {"type with trailing blank", "INT \nt\n1\n", false, {}},
        {"no type words", "\t\t\nt\n1\n", false, {}},
        {"empty", "", false, {}},
        {"leading line end", "\nINT\nt\n1\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new table per case, so nothing from an earlier case can leak into the rows compared.
        CDBCFile table(1);
        ASSERT_EQ(Open(table, c.text), c.opened);
        EXPECT_EQ(Rows(table), c.rows);
        // A refused table must be left empty, so every lookup on it returns null.
        if (!c.opened) {
            EXPECT_EQ(table.GetRecordCount(), 0);
            EXPECT_EQ(table.GetField(0, 0), nullptr);
            EXPECT_EQ(table.FindByKey(1), nullptr);
        }
    }
}

TEST(DBCFileTextTest, LongLinesAreCutAtTheLineBuffer)
{
    // The 20,000-byte cell overflows the line buffer. The expected length, 10239 - 2, is the
    // buffer's 10,239 characters less the key "1" and its tab. The record after it still parses as
    // record 1, so the rest of the long line is dropped rather than read as new records.
    std::string text = "INT\tSTRING\nt\n1\t" + std::string(20000, 'a') + "\n2\tb\n";
    CDBCFile table(1);
    ASSERT_TRUE(Open(table, text));
    ASSERT_EQ(table.GetRecordCount(), 2);
    EXPECT_EQ(std::strlen(table.GetField(0, 1)->pString), 10239u - 2);
    EXPECT_STREQ(table.GetField(1, 1)->pString, "b");
}

// Blank lines are no records: a wide table padded with millions of line ends costs no
// more memory than its records need.
TEST(DBCFileTextTest, BlankLinesOfAWideTableTakeNoRoom)
{
    std::string text;
    for (int c = 0; c < 2500; ++c)
        text += "INT\t";
    // 2500 columns times 2,000,000 blank lines would pad 5 billion cells if blank lines were
    // records.
    text += "\nt\n7\n" + std::string(2'000'000, '\n');
    CDBCFile table(1);
    ASSERT_TRUE(Open(table, text));
    ASSERT_EQ(table.GetRecordCount(), 1);
    EXPECT_EQ(table.GetColumnCount(), 2500);
    EXPECT_EQ(table.GetField(0, 0)->nValue, 7);
}

// Records are padded to the declared columns: a type line of thousands of columns followed by
// short lines would take memory out of all proportion to the file. Such a table is refused;
// a narrow table of short lines is not.
TEST(DBCFileTextTest, CellsAreBoundedByTheFilesSize)
{
    const struct {
        int columns;
        int lines;
        bool accepted;
    } cases[] = {
        {5000, 15000, false},  // 50 KB asking for 75 million cells (1.2 GB)
        {12000, 80000, false}, // 210 KB asking for nearly a billion cells
        {15, 1000, true},      // a narrow table whose lines hold only their keys
        {40, 200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " columns, " + std::to_string(c.lines) + " lines");
        std::string text;
        for (int i = 0; i < c.columns; ++i)
            text += "INT\t";
        text += "\nt\n";
        // Each line is a one-digit key and a line end, 2 bytes. The 5000-column case is therefore
        // 20 KB of types and 30 KB of lines, yet it would pad 75 million cells.
        for (int i = 0; i < c.lines; ++i)
            text += std::to_string(i % 10) + "\n";
        CDBCFile table(1);
        EXPECT_EQ(Open(table, text), c.accepted);
        // Acceptance is all or nothing: a refused table keeps none of its early, well-formed
        // records.
        EXPECT_EQ(table.GetRecordCount(), c.accepted ? c.lines : 0);
    }
}

// A damaged table is refused at the first record that breaks its shape (more cells than
// 16 per byte of the file read up to its line end), before any cell is made, however much
// of the file follows: the log tells which record.
TEST(DBCFileTextTest, ADamagedTableIsRefusedAtItsFirstRecordOutOfShape)
{
    // columns(n) gives 4n bytes of types plus "\nt\n", so 2500 columns make the 10,003-byte
    // header. At 16 cells per byte, record 64 ends at byte 10,131 with 160,000 cells, under the
    // limit of 162,096. Record 65 ends at 10,133 with 162,500 cells, over 162,128, which is the
    // record the first case expects in the log.
    auto columns = [](int count) {
        std::string line;
        for (int i = 0; i < count; ++i)
            line += "INT\t";
        return line + "\nt\n";
    };
    auto lines = [](const std::string& line, std::size_t count) {
        std::string text;
        text.reserve(line.size() * count);
        for (std::size_t i = 0; i < count; ++i)
            text += line;
        return text;
    };
    // 999 cells of "1\t" and a final "1\n": 2000 bytes and 1000 cells, as wide as the second
    // case's type line.
    const std::string wideRow = lines("1\t", 999) + "1\n";
    // In the second case, record 9,974 is the 9,674th short line. It ends at 604,003 + 2 × 9,674 =
    // 623,351 and brings the count to 9,974,000 cells, against a limit of 16 × 623,351 =
    // 9,973,616.
    const struct {
        const char* name;
        std::string text;
        const char* logged;
    } cases[] = {
        // Header 10,003 bytes; record n ends at byte 10,003 + 2n and holds 2500n cells.
        {"a type line of 2500 columns, then 1 MB of short lines", columns(2500) + lines("1\n", 512 * 1024),
         "refused: record 65 (byte 10133) pads 2500 columns"},
        // 300 sound rows of 2000 bytes end at byte 604,003 with 300,000 cells; each short
        // line after them adds 1000 cells and 2 bytes.
        {"sound wide rows, then 1 MB of short lines", columns(1000) + lines(wideRow, 300) + lines("1\n", 512 * 1024),
         "refused: record 9974 (byte 623351) pads 1000 columns"},
    };
    testsupport::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Skarn::Logger::Instance().StartLog(folder / "table.log", false));
        CDBCFile table(1);
        EXPECT_FALSE(Open(table, c.text));
        EXPECT_EQ(table.GetRecordCount(), 0);
        EXPECT_EQ(table.GetField(0, 0), nullptr);
        // The log is stopped before it is read back, so the refusal line is in the file when it is
        // searched.
        Skarn::Logger::Instance().StopLog();
        // A substring match, so whatever the logger puts before the message does not matter; on
        // failure the whole log is printed.
        EXPECT_NE(folder.Read("table.log").find(std::string("Data table [test.txt]: ") + c.logged), std::string::npos)
            << folder.Read("table.log");
    }
}

TEST(DBCFileTextTest, EqualTextsShareOnePoolEntry)
{
    CDBCFile table(1);
    // Row 2 has an empty third cell and row 3 an empty second cell, which gives two empty texts to
    // compare.
    ASSERT_TRUE(Open(table, "INT\tSTRING\tSTRING\nt\n1\tsame\tx\n2\tsame\t\n3\t\tsame\n"));
    // Pointer equality, not text equality: equal texts are stored once in the pool and shared.
    EXPECT_EQ(table.GetField(0, 1)->pString, table.GetField(1, 1)->pString);
    EXPECT_EQ(table.GetField(0, 1)->pString, table.GetField(2, 2)->pString);
    EXPECT_EQ(table.GetField(1, 2)->pString, table.GetField(2, 1)->pString) << "one empty text";
}

TEST(DBCFileTextTest, ManyTextsKeepTheirOwnCells)
{
    std::string text = "INT\tSTRING\tSTRING\nt\n";
    for (int i = 0; i < 5000; ++i)
        text += std::to_string(i) + "\tname" + std::to_string(i) + "\tgroup" + std::to_string(i % 7) + "\n";
    CDBCFile table(1);
    ASSERT_TRUE(Open(table, text));
    ASSERT_EQ(table.GetRecordCount(), 5000);
    for (int i = 0; i < 5000; ++i) {
        // FindByKey returns the record's first cell; the other columns are reached by indexing
        // from it.
        const DBCCell* record = table.FindByKey(i);
        ASSERT_NE(record, nullptr) << i;
        ASSERT_EQ(std::string(record[1].pString), "name" + std::to_string(i));
        ASSERT_EQ(std::string(record[2].pString), "group" + std::to_string(i % 7));
        // Record i % 7 is the first row with the same group text, so its cell must hold the same
        // pooled pointer.
        ASSERT_EQ(record[2].pString, table.GetField(i % 7, 2)->pString);
    }
}

TEST(DBCFileTextTest, LookupsByKeyCellAndValue)
{
    CDBCFile table(1);
    // Key 10 appears twice, on records 0 and 2.
    ASSERT_TRUE(Open(table, "INT\tFLOAT\tSTRING\nt\n10\t1.5\ta\n20\t2.5\tb\n10\t3.5\tc\n30\t4.5\td\n"));
    ASSERT_EQ(table.GetColumnCount(), 3);

    // The key index stops at the first repeated key.
    EXPECT_EQ(table.FindByKey(10), table.GetField(0, 0));
    EXPECT_EQ(table.FindByKey(20), table.GetField(1, 0));
    // 30 comes after the repeated 10, so it is not in the key index, yet FindRecord on column 0
    // still finds it below.
    EXPECT_EQ(table.FindByKey(30), nullptr);
    EXPECT_EQ(table.FindByKey(99), nullptr);

    struct FieldCase {
        int record, column;
        const DBCCell* expected;
    };
    // GetField checks the flat index record × columns + column against the total cell count, not
    // each bound on its own. (0, 3) is index 3, the first cell of record 1. (3, 3) is index 12,
    // one past the 12 cells, and negative indices fail.
    const FieldCase fields[] = {
        {0, 3, table.GetField(1, 0)},  // a column past the end reaches the next record
        {3, 2, table.GetField(3, 2)},
        {4, 0, nullptr},
        {-1, 0, nullptr},
        {0, -1, nullptr},
        {3, 3, nullptr},
        {0x7fffffff, 0x7fffffff, nullptr},
    };
    for (const FieldCase& f : fields)
        EXPECT_EQ(table.GetField(f.record, f.column), f.expected) << f.record << "," << f.column;
    EXPECT_NE(table.GetField(3, 2), nullptr);

    // FindRecord compares the cell in the given column by that column's type, so each lookup sets
    // the member that column reads: 30 for INT, 2.5 for FLOAT, then texts. A null text, a column
    // past the end and a negative column all find nothing.
    DBCCell value{};
    value.nValue = 30;
    EXPECT_EQ(table.FindRecord(0, value), table.GetField(3, 0));
    value.fValue = 2.5f;
    EXPECT_EQ(table.FindRecord(1, value), table.GetField(1, 0));
    value.pString = "c";
    EXPECT_EQ(table.FindRecord(2, value), table.GetField(2, 0));
    value.pString = "none";
    EXPECT_EQ(table.FindRecord(2, value), nullptr);
    value.pString = nullptr;
    EXPECT_EQ(table.FindRecord(2, value), nullptr);
    EXPECT_EQ(table.FindRecord(3, value), nullptr);
    EXPECT_EQ(table.FindRecord(-1, value), nullptr);
}

// Builds a binary table: header, column types, raw cells and the pool.
std::string Binary(std::uint32_t columns, std::uint32_t records, std::uint32_t poolSize,
                   const std::vector<std::uint32_t>& types, const std::vector<std::uint32_t>& cells,
                   const std::string& pool)
{
    std::string out;
    // Every header word and cell is written as a little-endian 32-bit value. The counts are
    // written exactly as given, so a case can declare sizes that disagree with the data that
    // follows.
    auto put = [&out](std::uint32_t v) { LittleEndian::AppendU32(out, v); };
    put(CDBCFile::kBinaryMagic);
    put(columns);
    put(records);
    put(poolSize);
    for (std::uint32_t t : types)
        put(t);
    for (std::uint32_t c : cells)
        put(c);
    out += pool;
    return out;
}

TEST(DBCFileBinaryTest, ParsesAndRefusesBinaryTables)
{
    const std::uint32_t kFloat25 = 0x40200000;  // 2.5f
    const std::string pool("ab\0cd\0", 6);
    struct Case {
        const char* name;
        std::string data;
        bool opened;
        Table rows;
    };
    // Column types 0, 1 and 2 are INT, FLOAT and STRING, and a string cell is a byte offset into
    // the pool. In "good", offsets 0 and 3 give "ab" and "cd", and 0xFFFFFFFF read as INT is -1.
    // The pool's last byte becomes its terminator, so "xyz" reads "xy" from offset 0. Refused
    // cases include: an offset equal to the pool size, a pool shorter than declared, a string
    // column over an empty pool even with no records, zero columns, and a header cut below 16
    // bytes.
    const Case cases[] = {
        {"good", Binary(3, 2, 6, {0, 1, 2}, {1, kFloat25, 0, 0xFFFFFFFF, 0, 3}, pool), true,
         {{"1", "2.500000", "ab"}, {"-1", "0.000000", "cd"}}},
        {"pool end forced to zero", Binary(2, 1, 3, {0, 2}, {9, 0}, "xyz"), true, {{"9", "xy"}}},
        {"no records", Binary(1, 0, 0, {0}, {}, ""), true, {}},
        {"numbers without a pool", Binary(1, 1, 0, {0}, {4}, ""), true, {{"4"}}},
        {"one byte short", Binary(2, 1, 3, {0, 2}, {9, 0}, "xy"), false, {}},
        {"bad column type", Binary(1, 1, 0, {3}, {4}, ""), false, {}},
        {"offset past the pool", Binary(2, 1, 3, {0, 2}, {1, 3}, "xyz"), false, {}},
        {"huge offset", Binary(2, 1, 3, {0, 2}, {1, 0xFFFFFFFF}, "xyz"), false, {}},
        {"empty pool with a string column", Binary(2, 1, 0, {0, 2}, {1, 0}, ""), false, {}},
        {"empty pool, string column, no records", Binary(1, 0, 0, {2}, {}, ""), false, {}},
        {"no columns", Binary(0, 5, 0, {}, {}, ""), false, {}},
        // 4·R·C wraps to 0 in 32 bits: 0x40000000 records of 4 columns.
        {"cells wrap 32 bits", Binary(4, 0x40000000, 0, {0, 0, 0, 0}, {}, ""), false, {}},
        // 16 + 4·C wraps to a small value in 32 bits.
        {"columns wrap 32 bits", Binary(0x40000000, 0, 0, {}, {}, ""), false, {}},
        {"pool size wraps", Binary(1, 1, 0xFFFFFFF0, {0}, {1}, ""), false, {}},
        {"everything at the maximum", Binary(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, {}, {}, ""), false, {}},
        {"header only, short", Binary(1, 1, 0, {}, {}, "").substr(0, 15), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDBCFile table(1);
        ASSERT_EQ(Open(table, c.data), c.opened);
        EXPECT_EQ(Rows(table), c.rows);
    }
}

TEST(DBCFileBinaryTest, TextAndBinaryFormsOfOneTableAgree)
{
    // The same two-record table in both forms must flatten to the same strings, and the binary
    // load must build the same key index.
    CDBCFile text(1), binary(2);
    ASSERT_TRUE(Open(text, "INT\tSTRING\nt\n1\tab\n2\tcd\n"));
    ASSERT_TRUE(Open(binary, Binary(2, 2, 6, {0, 2}, {1, 0, 2, 3}, std::string("ab\0cd\0", 6))));
    EXPECT_EQ(Rows(text), Rows(binary));
    EXPECT_EQ(binary.FindByKey(2), binary.GetField(1, 0));
}

// Damaged copies of good tables either load or are refused; a loaded one never points
// outside its memory (the sanitizer build checks every cell read here).
TEST(DBCFileBinaryTest, DamagedTablesNeverReachOutsideTheirMemory)
{
    // One seed per form; the rounds alternate between them.
    const std::vector<std::string> seeds = {
        Binary(3, 2, 6, {0, 1, 2}, {1, 0x40200000, 0, 0xFFFFFFFF, 0, 3}, std::string("ab\0cd\0", 6)),
        "INT\tFLOAT\tSTRING\nt\n1\t2.5\tab\n2\t\tcd\n#c\n3\t-1e5\tab\n",
    };
    // A fixed-seed linear congruential generator makes every run apply the same damage, so a
    // failure repeats.
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    int loaded = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string data = seeds[static_cast<std::size_t>(round) % seeds.size()];
        // Each round overwrites one to four random bytes. One round in four also truncates the
        // copy to a shorter length, possibly zero.
        const int flips = 1 + static_cast<int>(next() % 4);
        for (int f = 0; f < flips; ++f)
            data[next() % data.size()] = static_cast<char>(next());
        if (next() % 4 == 0)
            data.resize(next() % data.size());
        CDBCFile table(1);
        if (!Open(table, data)) {
            ASSERT_EQ(table.GetRecordCount(), 0);
            continue;
        }
        ++loaded;
        std::size_t total = 0;
        // Every cell of a loaded table is read, and each string cell goes through strlen. A
        // pointer outside the table's memory, or a missing terminator, therefore shows up in the
        // sanitizer build.
        for (int r = 0; r < table.GetRecordCount(); ++r) {
            for (int col = 0; col < table.GetColumnCount(); ++col) {
                const DBCCell* cell = table.GetField(r, col);
                ASSERT_NE(cell, nullptr);
                if (table.GetColumnTypes()[static_cast<std::size_t>(col)] == DBC_STRING)
                    total += std::strlen(cell->pString);
            }
        }
        EXPECT_GE(total, 0u);
    }
    // Some damaged copies must still load, or only the refusal path would be exercised.
    EXPECT_GT(loaded, 0);
}

// Collects notices as "title:text" and sends resource loads to the resources folder for each test;
// TearDown restores the previous opener and handler in reverse order.
class DataTableFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousHandler = SetNoticeHandler([this](const std::string& text, const std::string& title) {
            notices.push_back(title + ":" + text);
        });
        previousOpener = SetDataResourceOpener(&opener);
    }
    void TearDown() override
    {
        SetDataResourceOpener(previousOpener);
        SetNoticeHandler(previousHandler);
    }

    testsupport::TempFolder folder;
    testsupport::TempFolder resources;
    // Declared after resources, so that folder is built before its path is passed here, since
    // members are constructed in declaration order.
    CFolderResourceOpener opener{resources.Path()};
    std::vector<std::string> notices;
    NoticeHandler previousHandler;
    IDataResourceOpener* previousOpener = nullptr;
};

TEST_F(DataTableFileTest, DiskTablesReportFailuresWhenAsked)
{
    CDBCFile table(3);
    const std::string missing = folder.Path() + "/none.txt";
    // With the report flag false a failed open is silent; with it true, one notice naming the path
    // is raised per failure.
    EXPECT_FALSE(table.OpenFromFile(missing, false));
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(table.OpenFromFile(missing, true));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "错误提示:打开配置文件[" + missing + "]失败！");

    // NUMBER is not a column type, so the file opens but fails to parse, which gives the format
    // notice rather than the open notice.
    folder.Write("bad.txt", "NUMBER\nt\n1\n");
    EXPECT_FALSE(table.OpenFromFile(folder.Path() + "/bad.txt", true));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1], "错误提示:配置文件[" + folder.Path() + "/bad.txt]格式不对！");

    folder.Write("good.txt", "INT\tSTRING\nt\n1\tx\n");
    EXPECT_TRUE(table.OpenFromFile(folder.Path() + "/good.txt", true));
    EXPECT_EQ(table.GetRecordCount(), 1);

    // Paths are program text: a GBK folder name is the UTF-8 name on disk.
    folder.Write("\xE6\x95\xB0\xE6\x8D\xAE/good.txt", "INT\nt\n1\n2\n");
    EXPECT_TRUE(table.OpenFromFile(folder.Path() + "\\数据\\good.txt", true));
    EXPECT_EQ(table.GetRecordCount(), 2);
}

TEST_F(DataTableFileTest, ResourcesAreOpenedByTheirFileName)
{
    resources.Write("AuraDes.txt", "INT\nt\n5\n");
    CDBCFile table(10);
    EXPECT_TRUE(table.OpenFromResource("some\\folder/AuraDes.txt", true));
    EXPECT_NE(table.FindByKey(5), nullptr);
    EXPECT_FALSE(table.OpenFromResource("Missing.txt", true));
    EXPECT_FALSE(table.OpenFromResource("folder/", true));
    // Resource failures raise no notice even with the report flag set.
    EXPECT_TRUE(notices.empty()) << "resource loads show nothing";

    // With no opener installed, every resource load fails.
    SetDataResourceOpener(nullptr);
    EXPECT_FALSE(table.OpenFromResource("AuraDes.txt", false));
}

// A resource name is one plain file name of the resource folder. "\\" separates folders
// only outside double-byte characters: the second byte of "誠" is 0x5C.
TEST_F(DataTableFileTest, ResourceNamesNeverLeaveTheirFolder)
{
    folder.Write("Secret.txt", "INT\nt\n1\n");
    folder.Write("res/a/b.txt", "INT\nt\n2\n");
    CFolderResourceOpener inner(folder.Path() + "/res");
    std::vector<char> data;
    // ReadResource itself refuses names that hold a separator and the dot names, so nothing
    // resolves outside its folder.
    for (const char* name : {"..\\Secret.txt", "a\\..\\..\\Secret.txt", "a\\b.txt", "a/b.txt", "..", "."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(inner.ReadResource(name, data));
    }

    resources.Write("\xE8\xAA\xA0.txt", "INT\nt\n9\n");  // "誠.txt" in UTF-8
    ASSERT_TRUE(opener.ReadResource("誠.txt", data));
    CDBCFile table(10);
    EXPECT_TRUE(table.OpenFromResource("folder\\誠.txt", false));
    EXPECT_NE(table.FindByKey(9), nullptr);
}

TEST_F(DataTableFileTest, LoadersCheckColumnsAndFallBack)
{
    struct Case {
        const char* name;
        DataTableInfo info;
        const char* diskFile;      // written to the data folder when set
        const char* resourceFile;  // written as a resource when set
        std::string content;
        bool loaded;
        int records;
        bool columnNotice;
    };
    const std::string threeColumns = "INT\tSTRING\tSTRING\nt\n1\ta\tb\n";
    // Each case gets fresh data and resource folders; a file on disk is loaded, otherwise the
    // resource. Column checks differ by table. GameHelp takes exactly three columns. GameItems and
    // DropItemTable refuse three. GoldTitle takes four or five but not two. SystemErrorMessage
    // takes any width. A failed check raises the column notice and leaves the table empty.
    const Case cases[] = {
        {"help from disk", kGameHelpTable, "GameHelp.txt", nullptr, threeColumns, true, 1, false},
        {"level table from resources", kLevelExpTable, nullptr, "LevelExp.txt", threeColumns, true, 1, false},
        {"item table with too few columns", kGameItemsTable, "GameItems.txt", nullptr, threeColumns, false, 0, true},
        {"drop table with too few columns", kDropItemTable, nullptr, "DropItemTable.txt", threeColumns, false, 0, true},
        {"help with one column more", kGameHelpTable, "GameHelp.txt", nullptr,
         "INT\tSTRING\tSTRING\tINT\nt\n1\ta\tb\t2\n", false, 0, true},
        {"unchecked table", kSystemErrorMessageTable, nullptr, "SystemErrorMessage.txt", "INT\nt\n1\n2\n", true, 2, false},
        {"kind help falls back to resources", kGameKindHelpTable, nullptr, "GameKindHelpText.txt", threeColumns, true, 1, false},
        {"gold titles with four columns", kGoldTitleTable, "GoldTitle.txt", nullptr,
         "INT\tSTRING\tSTRING\tSTRING\nt\n0\tt\ta\tb\n", true, 1, false},
        {"gold titles with five columns", kGoldTitleTable, "GoldTitle.txt", nullptr,
         "INT\tSTRING\tSTRING\tSTRING\tINT\nt\n0\tt\ta\tb\t1\n", true, 1, false},
        {"gold titles with two columns", kGoldTitleTable, "GoldTitle.txt", nullptr, "INT\tSTRING\nt\n0\tt\n", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder data;
        testsupport::TempFolder res;
        CFolderResourceOpener caseOpener(res.Path());
        SetDataResourceOpener(&caseOpener);
        if (c.diskFile)
            data.Write(c.diskFile, c.content);
        if (c.resourceFile)
            res.Write(c.resourceFile, c.content);
        notices.clear();

        CDBCFile table(c.info.tableId);
        EXPECT_EQ(LoadDataTable(table, c.info, data.Path()), c.loaded);
        EXPECT_EQ(table.GetRecordCount(), c.records);
        const std::string columnNotice =
            "错误提示:" + data.Path() + "/" + c.info.fileName + "文件中的列与程序定义不相配！！";
        bool noticed = false;
        for (const std::string& n : notices)
            noticed = noticed || n == columnNotice;
        EXPECT_EQ(noticed, c.columnNotice);
        if (!c.loaded) {
            EXPECT_EQ(table.GetField(0, 0), nullptr) << "a refused table is empty";
        }
    }
    // caseOpener lived only for one iteration, so the fixture's opener is put back before anything
    // else reads the global.
    SetDataResourceOpener(&opener);
}

TEST_F(DataTableFileTest, LanguageTablesFallBackAndLoadOnce)
{
    resources.Write("SysMessageText.txt", "INT\tSTRING\nt\n1\tany\n");
    resources.Write("SysMessageText_3.txt", "INT\tSTRING\nt\n1\tthree\n");

    CLangDataTable table(1, "SysMessageText");
    // There is no SysMessageText_2, so language 2 falls back to the unsuffixed file while still
    // recording language 2.
    EXPECT_TRUE(table.Load(2));
    EXPECT_EQ(table.GetLanguage(), 2u);
    EXPECT_STREQ(table.Table().FindByKey(1)[1].pString, "any");
    // A second Load on a loaded table changes neither the language nor the text, even though a _3
    // file exists.
    table.Load(3);
    EXPECT_EQ(table.GetLanguage(), 2u);
    EXPECT_STREQ(table.Table().FindByKey(1)[1].pString, "any");

    CLangDataTable numbered(1, "SysMessageText");
    // A fresh table asked for language 3 reads the numbered file.
    EXPECT_TRUE(numbered.Load(3));
    EXPECT_STREQ(numbered.Table().FindByKey(1)[1].pString, "three");

    CLangDataTable none(2, "SillerChatMsgText");
    // With neither file present, Load fails and the table stays empty.
    EXPECT_FALSE(none.Load(1));
    EXPECT_EQ(none.Table().GetRecordCount(), 0);
}

}  // namespace

namespace {

// A damaged or foreign table can type a column differently from what its users read. Every
// cell answers every kind of read with a usable value: a number read as text is "", a text
// read as a number is 0.
TEST(DBCFileCellTest, CellsReadByTheWrongTypeGiveEmptyValues)
{
    // Columns are INT, FLOAT and STRING; reading any member the column does not hold must give 0,
    // 0.0 or an empty string.
    const std::string text = "INT\tFLOAT\tSTRING\nid\tf\ts\n5\t2.5\tabc\n";
    CDBCFile fromText(1);
    ASSERT_TRUE(Open(fromText, text));

    // The same table in the binary form: magic, columns, records, pool size, types, cells, pool.
    std::vector<unsigned char> binary;
    auto put = [&](std::uint32_t v) { LittleEndian::AppendU32(binary, v); };
    float f = 2.5f;
    std::uint32_t fBits;
    // memcpy takes the float's bit pattern without aliasing it through an integer pointer.
    std::memcpy(&fBits, &f, sizeof f);
    // The words are: magic, 3 columns, 1 record, a 4-byte pool, types 0, 1, 2, then cells 5, the
    // bits of 2.5 and offset 0. The pool "abc" keeps its terminator because the string is built
    // with length 4.
    for (std::uint32_t v : {CDBCFile::kBinaryMagic, 3u, 1u, 4u, 0u, 1u, 2u, 5u, fBits, 0u})
        put(v);
    for (char c : std::string("abc", 4))
        binary.push_back(static_cast<unsigned char>(c));
    CDBCFile fromBinary(1);
    ASSERT_TRUE(fromBinary.OpenFromMemory(reinterpret_cast<const char*>(binary.data()),
                                          reinterpret_cast<const char*>(binary.data() + binary.size()),
                                          "test.dbc"));

    for (const CDBCFile* table : {&fromText, &fromBinary}) {
        const DBCCell* row = table->FindByKey(5);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row[0].pString, "");
        EXPECT_EQ(row[0].fValue, 0.0f);
        EXPECT_EQ(row[1].nValue, 0);
        EXPECT_STREQ(row[1].pString, "");
        EXPECT_EQ(row[1].fValue, 2.5f);
        EXPECT_EQ(row[2].nValue, 0);
        EXPECT_EQ(row[2].fValue, 0.0f);
        EXPECT_STREQ(row[2].pString, "abc");
    }
}

}  // namespace

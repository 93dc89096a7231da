/*
 * Tests the INI readers and writer: GetPrivateProfileStringA for single values and, with a null
 * key or section, for key or section-name lists, plus GetPrivateProfileIntA,
 * GetPrivateProfileSectionNamesA, GetPrivateProfileSectionA and WritePrivateProfileStringA. Every
 * test works on files in its own TempFolder. Case tables fix the parsing rules: names match
 * regardless of case but GBK bytes compare exactly, blanks are trimmed, one pair of quotes is
 * removed and the first duplicate wins. They also fix how results are cut to the caller's size.
 * Buffers are prefilled with 'X', so any byte written beyond the result shows. The rest covers
 * writes that change only the line they must, refused input, failed writes, concurrent writers,
 * path conversion, links, FIFOs and file permissions.
 */
#include "platform/win32/Profile.h"

#include "platform/win32/LastError.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace win32;
using testsupport::TempFolder;

namespace {

// One single-value read. The content is written to t.ini unless null. size is the buffer length
// passed in, never above the 64 bytes the test provides, and expected is both the string and the
// length the call must return.
struct ReadCase {
    const char* name;
    const char* content;  // nullptr: no file
    const char* section;
    const char* key;
    const char* defaultValue;
    std::uint32_t size;
    const char* expected;
};

// "\xD6\xD0\xCE\xC4" is a two-character GBK text; "\xD6\x41" and "\xD6\x61" are two
// different characters whose second bytes look like "A" and "a".
const ReadCase kReadCases[] = {
    {"section and key ignore case", "[Game]\r\nKey=v\r\n", "gAME", "kEY", "d", 64, "v"},
    {"blanks around names and value", "  [ Game ]  \r\n\t Key  =  a b \t\r\n", "Game", " Key ", "d", 64, "a b"},
    {"double quotes removed once", "[S]\nK=\"\"x\"\"\n", "S", "K", "d", 64, "\"x\""},
    {"single quotes removed", "[S]\nK=' padded '\n", "S", "K", "d", 64, " padded "},
    {"unmatched quotes kept", "[S]\nK=\"x'\n", "S", "K", "d", 64, "\"x'"},
    {"a lone quote kept", "[S]\nK=\"\n", "S", "K", "d", 64, "\""},
    {"first of duplicate keys wins", "[S]\nK=1\nK=2\n", "S", "K", "d", 64, "1"},
    {"only the first of duplicate sections is read", "[S]\nA=1\n[T]\n[S]\nB=2\n", "S", "B", "d", 64, "d"},
    {"no inline comments", "[S]\nK=a ; b # c\n", "S", "K", "d", 64, "a ; b # c"},
    {"comment line is no key", "[S]\n;K=1\nK=2\n", "S", "K", "d", 64, "2"},
    {"lines before any section are no keys", "K=0\n[S]\nX=1\n", "S", "K", "d", 64, "d"},
    {"value keeps later equal signs", "[S]\nK=a=b\n", "S", "K", "d", 64, "a=b"},
    {"empty value is found, not defaulted", "[S]\nK=\n", "S", "K", "d", 64, ""},
    {"missing key gives default without trailing blanks", "[S]\nX=1\n", "S", "K", "dflt  ", 64, "dflt"},
    {"missing key with null default", "[S]\n", "S", "K", nullptr, 64, ""},
    {"missing section", "[T]\nK=1\n", "S", "K", "d", 64, "d"},
    {"missing file gives default", nullptr, "S", "K", "d", 64, "d"},
    {"keys of other sections are not read", "[S]\n[T]\nK=1\n", "S", "K", "d", 64, "d"},
    {"lone CR before LF is part of the line end", "[S]\r\nK=v\r\r\n", "S", "K", "d", 64, "v"},
    {"last line without line end", "[S]\nK=v", "S", "K", "d", 64, "v"},
    {"value cut to size - 1", "[S]\nK=abcdef\n", "S", "K", "d", 4, "abc"},
    {"cut never splits a double-byte character", "[S]\nK=\xD6\xD0\xCE\xC4\n", "S", "K", "d", 4, "\xD6\xD0"},
    {"default cut too", "[S]\n", "S", "K", "abcdef", 3, "ab"},
    {"GBK names compare their bytes exactly", "[\xD6\x41]\nK=1\n", "\xD6\x61", "K", "d", 64, "d"},
    {"GBK names found", "[\xD6\x41]\n\xD6\xD0=\xCE\xC4\n", "\xD6\x41", "\xD6\xD0", "d", 64, "\xCE\xC4"},
    {"GBK section name whose second byte is ]", "[\x81\x5D]\nK=1\n", "\x81\x5D", "K", "d", 64, "1"},
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

// Worked cuts from the table: size 4 with value "abcdef" keeps 3 bytes, "abc", and returns 3. Size
// 4 over two double-byte characters keeps only the first character's 2 bytes, because a third byte
// would split the second character. The default is cut the same way: "abcdef" with size 3 gives
// "ab".
TEST_P(ProfileRead, ReadsValue)
{
    const ReadCase& c = GetParam();
    TempFolder folder;
    if (c.content)
        folder.Write("t.ini", c.content);
    const std::string path = folder / "t.ini";
    char buffer[64];
    // A result missing its zero terminator would run into the 'X' fill and fail the string
    // comparison.
    std::memset(buffer, 'X', sizeof(buffer));
    std::uint32_t n = GetPrivateProfileStringA(c.section, c.key, c.defaultValue, buffer, c.size, path.c_str());
    EXPECT_EQ(std::string(buffer), c.expected);
    // The returned count excludes the terminator, as strlen does.
    EXPECT_EQ(n, std::strlen(c.expected));
}

// gtest test names allow only letters, digits and underscores, so each other character of the case
// name becomes '_'.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// expected is unsigned: a negative number or default comes back as its 32-bit two's complement, so
// -7 reads as 0xFFFFFFF9 and a default of -1 as 0xFFFFFFFF.
struct IntCase {
    const char* value;  // nullptr: key missing
    std::int32_t defaultValue;
    std::uint32_t expected;
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << (c.value ? c.value : "(missing)"); }

class ProfileInt : public ::testing::TestWithParam<IntCase> {};

// The value sits in a one-key file with CR LF endings, or the key is left out when value is null.
TEST_P(ProfileInt, ReadsLeadingNumber)
{
    const IntCase& c = GetParam();
    TempFolder folder;
    folder.Write("t.ini", c.value ? std::string("[S]\r\nK=") + c.value + "\r\n" : std::string("[S]\r\n"));
    EXPECT_EQ(GetPrivateProfileIntA("S", "K", c.defaultValue, (folder / "t.ini").c_str()), c.expected)
        << (c.value ? c.value : "(missing)");
}

// Only the leading number counts: "12ab" gives 12 and "007" gives 7. Text with no leading digits
// ("ab12", "-") gives 0, not the default. Only an empty or missing value gives the default. Quotes
// are removed before parsing, so "\" 42\"" reads as 42.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileInt,
                         ::testing::Values(IntCase{"12", 5, 12u}, IntCase{"+5", 9, 5u},
                                           IntCase{"-7", 5, 0xFFFFFFF9u}, IntCase{"12ab", 5, 12u},
                                           IntCase{"ab12", 5, 0u}, IntCase{"-", 5, 0u},
                                           IntCase{"\" 42\"", 5, 42u}, IntCase{"007", 5, 7u},
                                           IntCase{"", 5, 5u}, IntCase{nullptr, 519, 519u},
                                           IntCase{nullptr, -1, 0xFFFFFFFFu}));

TEST(ProfileInt, MissingFileGivesDefault)
{
    TempFolder folder;
    EXPECT_EQ(GetPrivateProfileIntA("TABLE", "AnimateID", 519, (folder / "none.ini").c_str()), 519u);
}

// Which of the four calls a list case makes. NamesByNullSection is GetPrivateProfileStringA with
// both section and key null.
enum class ListCall { SectionNames, NamesByNullSection, Keys, Section };

// A list case. expected shows each zero byte as '|', and returned is the count the call must
// report.
struct ListCase {
    const char* name;
    ListCall call;
    const char* content;  // nullptr: no file
    const char* section;
    std::uint32_t size;
    const char* expected;  // zeros shown as "|"
    std::uint32_t returned;
};

// The file holds a comment line, a blank line, a key padded with blanks, a value containing '=', a
// line without '=', an empty section name "[]", a quoted value, and "[a]", which differs from
// "[A]" only in case.
const char kListFile[] =
    "[A]\r\n; note\r\n\r\n x = 1 \r\nY=a=b\r\nnoeq\r\n[]\r\n[Beta]\r\nQ=\"q\"\r\n[a]\r\nZ=9\r\n";

// Worked counts: the full names list "A\0Beta\0a\0\0" returns 9, so "[]" is left out while "a" is
// kept beside "A". A cut list returns size - 2: size 6 gives "A\0Be\0\0" and 4, and the GBK case
// returns 3 at size 5 though only 2 name bytes fit. Entries of "A" count "x=1\0" 4, "Y=a=b\0" 6
// and "noeq\0" 5, which adds up to 15.
const ListCase kListCases[] = {
    {"section names", ListCall::SectionNames, kListFile, nullptr, 64, "A|Beta|a||", 9},
    {"section names by null section", ListCall::NamesByNullSection, kListFile, nullptr, 64, "A|Beta|a||", 9},
    {"section names cut inside a name", ListCall::SectionNames, kListFile, nullptr, 6, "A|Be||", 4},
    {"section names cut to one byte of a name", ListCall::SectionNames, kListFile, nullptr, 5, "A|B||", 3},
    {"section names cut right after a name", ListCall::SectionNames, kListFile, nullptr, 4, "A|||", 2},
    {"section names cut at the first name", ListCall::SectionNames, kListFile, nullptr, 2, "||", 0},
    {"section names in a buffer of one", ListCall::SectionNames, kListFile, nullptr, 1, "|", 0},
    {"section names cut between GBK bytes", ListCall::SectionNames, "[\xD6\xD0\xCE\xC4]\n", nullptr, 5,
     "\xD6\xD0|||", 3},
    {"section names of a missing file", ListCall::SectionNames, nullptr, nullptr, 64, "||", 0},
    {"keys with values only", ListCall::Keys, kListFile, "a", 64, "x|Y||", 4},
    {"keys of a missing section", ListCall::Keys, kListFile, "C", 64, "||", 0},
    {"section entries", ListCall::Section, kListFile, "A", 64, "x=1|Y=a=b|noeq||", 15},
    {"section entries keep quotes", ListCall::Section, kListFile, "beta", 64, "Q=\"q\"||", 6},
    {"section entries cut", ListCall::Section, kListFile, "A", 8, "x=1|Y=||", 6},
    {"section of a missing file", ListCall::Section, nullptr, "A", 64, "||", 0},
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ProfileList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ProfileList, FillsDoubleZeroList)
{
    const ListCase& c = GetParam();
    TempFolder folder;
    if (c.content)
        folder.Write("t.ini", c.content);
    const std::string path = folder / "t.ini";
    // The buffer is 80 bytes while size is at most 64, so buffer[c.size] lies inside the array and
    // must still hold 'X'.
    char buffer[80];
    std::memset(buffer, 'X', sizeof(buffer));
    std::uint32_t n = 0;
    switch (c.call) {
    case ListCall::SectionNames: n = GetPrivateProfileSectionNamesA(buffer, c.size, path.c_str()); break;
    // The default "d" never shows in a list result, even for a missing file or section, as the
    // expected strings show.
    case ListCall::NamesByNullSection: n = GetPrivateProfileStringA(nullptr, nullptr, "d", buffer, c.size, path.c_str()); break;
    case ListCall::Keys: n = GetPrivateProfileStringA(c.section, nullptr, "d", buffer, c.size, path.c_str()); break;
    case ListCall::Section: n = GetPrivateProfileSectionA(c.section, buffer, c.size, path.c_str()); break;
    }
    EXPECT_EQ(n, c.returned);
    std::string shown;
    for (std::uint32_t i = 0; i < c.size; ++i)
        shown += buffer[i] ? buffer[i] : '|';
    // Beyond the list the buffer may hold anything; compare what the list covers.
    EXPECT_EQ(shown.substr(0, std::strlen(c.expected)), c.expected);
    EXPECT_EQ(buffer[c.size], 'X') << "wrote past the buffer";
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileList, ::testing::ValuesIn(kListCases),
                         [](const auto& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// A size of 0 must return 0 and write no byte at all, not even a terminator, for both a list call
// and a single-value call.
TEST(ProfileList, ZeroSizeWritesNothing)
{
    TempFolder folder;
    folder.Write("t.ini", kListFile);
    char buffer[4] = {'X', 'X', 'X', 'X'};
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buffer, 0, (folder / "t.ini").c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileStringA("A", "x", "d", buffer, 0, (folder / "t.ini").c_str()), 0u);
    EXPECT_EQ(buffer[0], 'X');
}

// One write. A null key deletes the section, and a null value deletes the key. after is the exact
// file expected afterwards, or null when no file may exist.
struct WriteCase {
    const char* name;
    const char* before;  // nullptr: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;  // nullptr: still no file
};

// Worked layouts: a new key goes after the section's last key, ahead of the blank line before
// "[T]". A file with no line end gets CR LF. A new section after an unended line copies the '\n'
// the file already uses. Deleting a key removes every case-variant line in the first matching
// section only. Deleting a section also takes its comment line ";c" and each "[s]" of the same
// name.
const WriteCase kWriteCases[] = {
    {"replace keeps every other line and CR LF", "; head\r\n[S]\r\nA=1\r\nB=2\r\n\r\n[T]\r\nA=1\r\n",
     "S", "A", "9", "; head\r\n[S]\r\nA=9\r\nB=2\r\n\r\n[T]\r\nA=1\r\n"},
    {"replace keeps the file's spelling of the key", "[S]\r\n  Key = 1 \r\n", "s", "KEY", "2", "[S]\r\nKey=2\r\n"},
    {"replace only the first duplicate", "[S]\nA=1\nA=2\n", "S", "A", "3", "[S]\nA=3\nA=2\n"},
    {"new key goes after the section's last line", "[S]\nA=1\n\n[T]\nB=2\n", "S", "C", "3",
     "[S]\nA=1\nC=3\n\n[T]\nB=2\n"},
    {"new key in a file without any line end", "[S]", "S", "A", "1", "[S]\r\nA=1\r\n"},
    {"new section after a last line without line end", "[S]\nA=1", "T", "B", "2", "[S]\nA=1\n[T]\nB=2\n"},
    {"new section takes the file's line end", "[S]\r\nA=1\r\n", "T", "B", "2", "[S]\r\nA=1\r\n[T]\r\nB=2\r\n"},
    {"new file", nullptr, "S", "A", "1", "[S]\r\nA=1\r\n"},
    {"empty value written", "[S]\nA=1\n", "S", "A", "", "[S]\nA=\n"},
    {"delete key removes its lines in the section read", "[S]\nA=1\nB=2\na=3\n[S]\nA=4\n", "S", "A", nullptr,
     "[S]\nB=2\n[S]\nA=4\n"},
    {"delete missing key changes nothing", "[S]\r\nB=2", "S", "A", nullptr, "[S]\r\nB=2"},
    {"delete section removes every section of the name", "[S]\nA=1\n;c\n[T]\nB=2\n[s]\nC=3\n", "S", nullptr,
     nullptr, "[T]\nB=2\n"},
    {"delete on a missing file creates nothing", nullptr, "S", nullptr, nullptr, nullptr},
    {"GBK and odd bytes of other lines kept",
     "[\xD6\xD0]\n\xCE\xC4=\xD6\xD0\xFF\x80\n[S]\nA=1\n", "S", "A", "\xCE\xC4\x5C",
     "[\xD6\xD0]\n\xCE\xC4=\xD6\xD0\xFF\x80\n[S]\nA=\xCE\xC4\x5C\n"},
    {"mixed line ends kept", "[S]\nA=1\r\nB=2\n", "S", "B", "3", "[S]\nA=1\r\nB=3\n"},
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, ChangesOnlyWhatItMust)
{
    const WriteCase& c = GetParam();
    TempFolder folder;
    if (c.before)
        folder.Write("t.ini", c.before);
    EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, (folder / "t.ini").c_str()));
    if (c.after)
        EXPECT_EQ(folder.Read("t.ini"), c.after);
    else
        EXPECT_FALSE(folder.Exists("t.ini"));
    // ListNames must show only t.ini, or nothing when no file was there before or after, so no
    // temporary or backup file may be left beside it.
    EXPECT_EQ(folder.ListNames(), c.after || c.before ? "t.ini" : "") << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// Each refused write would add or change structure if written as given: a line break in the value,
// or '=', '[' or a leading ';' in the key. A ']' or line break in the section is refused too, as
// is a null section with a key.
struct RefusedCase {
    const char* section;
    const char* key;
    const char* value;
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << (c.section ? c.section : "null") << "/" << c.key << "/" << c.value;
}

class ProfileWriteRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ProfileWriteRefused, LeavesFileAlone)
{
    const RefusedCase& c = GetParam();
    TempFolder folder;
    folder.Write("t.ini", "[S]\nA=1\n");
    // Clearing the last error first proves that the refusal itself set ERROR_INVALID_PARAMETER.
    // The file must stay byte for byte as it was.
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, (folder / "t.ini").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(folder.Read("t.ini"), "[S]\nA=1\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWriteRefused,
                         ::testing::Values(RefusedCase{"S", "A", "1\n[X]\nB=2"}, RefusedCase{"S", "A", "1\r"},
                                           RefusedCase{"S", "A=B", "1"}, RefusedCase{"S", "[X]", "1"},
                                           RefusedCase{"S", ";A", "1"}, RefusedCase{"S]", "A", "1"},
                                           RefusedCase{"S\n", "A", "1"}, RefusedCase{nullptr, "A", "1"},
                                           // written before "]", a lone first byte would take it
                                           RefusedCase{"S\xBB", "A", "1"},
                                           // the name is written trimmed: the blank goes
                                           RefusedCase{"S\xBB ", "A", "1"}));

// The names are read back in lowercase and still found. The value " p=w;d " keeps its inner '='
// and ';' because reads strip no inline comments.
TEST(ProfileWrite, RoundTripsThroughReaders)
{
    TempFolder folder;
    const std::string path = folder / "t.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("GameFrame", "SuccessLogonServer", "3", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("GameFrame", "SuccessLogonServerType", "1", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Tank", "Password", " p=w;d ", path.c_str()));
    EXPECT_EQ(GetPrivateProfileIntA("gameframe", "successlogonserver", 0, path.c_str()), 3u);
    char buffer[32];
    GetPrivateProfileStringA("Tank", "Password", "", buffer, sizeof(buffer), path.c_str());
    EXPECT_STREQ(buffer, "p=w;d");  // blanks around a value are not kept, as with the original
    ASSERT_TRUE(WritePrivateProfileStringA("GameFrame", nullptr, nullptr, path.c_str()));
    // After "GameFrame" is deleted, only "Tank\0" is listed, so the call returns 5.
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buffer, sizeof(buffer), path.c_str()), 5u);
    EXPECT_STREQ(buffer, "Tank");
}

// A zero byte inside a line ends what the line says: the names and values handed out are
// zero-ended, so a name the list reports must find its section again, for reading and for
// writing, and a value's length must be that of the text the caller sees.
TEST(ProfileZeroByte, LineIsReadUpToIt)
{
    using namespace std::string_literals;
    TempFolder folder;
    const std::string path = folder / "t.ini";
    // The std::string literal keeps the embedded zero bytes, which a plain char pointer would cut
    // at the first zero.
    folder.Write("t.ini", "[Game\0junk]\r\nK=ab\0cd\r\nkey\0x=1\r\n"s);

    char buffer[64];
    std::memset(buffer, 'X', sizeof(buffer));
    // The section name is reported as "Game": 4 bytes, its zero and the list's final zero, giving
    // a return of 5.
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buffer, sizeof(buffer), path.c_str()), 5u);
    EXPECT_EQ(std::string(buffer, 6), "Game\0\0"s);

    // The value reads "ab" with length 2, so the length stops at the zero byte rather than
    // covering "ab\0cd".
    EXPECT_EQ(GetPrivateProfileStringA("Game", "K", "d", buffer, sizeof(buffer), path.c_str()), 2u);
    EXPECT_STREQ(buffer, "ab");
    // "key" is a line without "=" up to the zero: not in the list of keys, an empty value.
    EXPECT_EQ(GetPrivateProfileStringA("Game", nullptr, "", buffer, sizeof(buffer), path.c_str()), 2u);
    EXPECT_EQ(std::string(buffer, 3), "K\0\0"s);
    EXPECT_EQ(GetPrivateProfileStringA("Game", "key", "d", buffer, sizeof(buffer), path.c_str()), 0u);

    // A value written under the reported name lands in that section and reads back.
    ASSERT_TRUE(WritePrivateProfileStringA("Game", "N", "2", path.c_str()));
    // The new line lands after the section's last line, and the zero bytes of the other lines are
    // kept.
    EXPECT_EQ(folder.Read("t.ini"), "[Game\0junk]\r\nK=ab\0cd\r\nkey\0x=1\r\nN=2\r\n"s);
    EXPECT_EQ(GetPrivateProfileIntA("Game", "N", 0, path.c_str()), 2u);
}

TEST(ProfileWrite, KeepsPermissionsOfTheFile)
{
    TempFolder folder;
    folder.Write("t.ini", "[S]\nA=1\n");
    // 0640 is not the 0600 a new file gets, so keeping it shows that the rewrite preserves the
    // existing mode.
    ASSERT_EQ(::chmod((folder / "t.ini").c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("S", "A", "2", (folder / "t.ini").c_str()));
    struct stat st;
    ASSERT_EQ(::stat((folder / "t.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ProfileWrite, FailedWriteLeavesTheOldFile)
{
    TempFolder folder;
    const std::string before = "[S]\r\nA=1\r\n";
    folder.Write("t.ini", before);
    const std::string big(64 * 1024, 'v');
    {
        // The limit leaves room for only 8 bytes beyond the old content, so the 64 KiB value
        // cannot be written. The write must fail with ERROR_HANDLE_DISK_FULL.
        testsupport::FileSizeLimit limit(before.size() + 8);
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringA("S", "A", big.c_str(), (folder / "t.ini").c_str()));
        EXPECT_EQ(GetLastError(), ERROR_HANDLE_DISK_FULL);
    }
    // The old content must survive whole, with no partial write, and no temporary file may be left
    // beside it.
    EXPECT_EQ(folder.Read("t.ini"), before);
    EXPECT_EQ(folder.ListNames(), "t.ini") << "the temporary file is removed";
}

// Two processes writing the same file at once lose nothing of each other's changes.
TEST(ProfileWrite, ChangesOfTwoProcessesAllArrive)
{
    // Parent and forked child each add 40 distinct keys to the same file at the same time. If one
    // process's read-modify-write overwrote the other's, keys would go missing and fewer than 80
    // would be counted.
    TempFolder folder;
    folder.Write("t.ini", "[S]\r\n");
    const std::string path = folder / "t.ini";
    constexpr int kEach = 40;
    auto writeKeys = [&](const char* prefix) {
        for (int i = 0; i < kEach; ++i)
            if (!WritePrivateProfileStringA("S", (prefix + std::to_string(i)).c_str(), "1", path.c_str()))
                return false;
        return true;
    };
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(writeKeys("child") ? 0 : 1);
    EXPECT_TRUE(writeKeys("parent"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // 4096 bytes is ample: 80 keys of at most 9 bytes each, such as "parent39\0", come to under
    // 800.
    char keys[4096];
    GetPrivateProfileStringA("S", nullptr, "", keys, sizeof(keys), path.c_str());
    int count = 0;
    for (const char* p = keys; *p; p += std::strlen(p) + 1)
        ++count;
    EXPECT_EQ(count, 2 * kEach);
}

TEST(ProfileWrite, MissingFolderFails)
{
    TempFolder folder;
    SetLastError(0);
    // With the folder missing the write must fail, and some nonzero last error must be set.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "A", "1", (folder / "no/t.ini").c_str()));
    EXPECT_NE(GetLastError(), 0u);
}

TEST(ProfilePath, BackslashesAndGbkNamesReachUtf8Paths)
{
    TempFolder folder;
    // The file name is GBK inside the program ("配置.ini"); on disk it is UTF-8.
    const std::string gbkPath = folder.Path() + "\\Sub\\\xC5\xE4\xD6\xC3.ini";
    ASSERT_EQ(::mkdir((folder / "Sub").c_str(), 0700), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("S", "A", "1", gbkPath.c_str()));
    EXPECT_EQ(folder.Read("Sub/\xE9\x85\x8D\xE7\xBD\xAE.ini"), "[S]\r\nA=1\r\n");
    EXPECT_EQ(GetPrivateProfileIntA("S", "A", 0, gbkPath.c_str()), 1u);
}

}  // namespace

// A settings file (the room options' GlobalSetting.ini, GameClient.INI) is changed only as
// a plain file of the user's: a link the user made (in the user's folder nobody else may
// write, to the user's file) leads the change to what it leads to, every other line kept,
// and stays a link; any other link is neither read nor written through, nor written over
// (what it points to stays as it was, and the change fails); a file that may not be read,
// a FIFO or a folder is left as it is and the change fails.
TEST(ProfileWrite, NeverThroughALinkNorOverWhatCannotBeRead)
{
    {
        // In this first block the folder is 0700 and both the link and its target belong to the
        // user. The write follows the link, appends the new section to the target, and leaves the
        // link a link.
        TempFolder folder;
        const std::string target = folder.Write("dots/GlobalSetting.ini", "[Other]\r\nSecret=1\r\n");
        const std::string ini = folder / "GlobalSetting.ini";
        ASSERT_EQ(::symlink(target.c_str(), ini.c_str()), 0);
        EXPECT_TRUE(WritePrivateProfileStringA("Room", "AutoSit", "1", ini.c_str()));
        EXPECT_EQ(folder.Read("dots/GlobalSetting.ini"), "[Other]\r\nSecret=1\r\n[Room]\r\nAutoSit=1\r\n");
        char link[4096] = {};
        ASSERT_GT(::readlink(ini.c_str(), link, sizeof link - 1), 0) << "the link stays";
        EXPECT_EQ(std::string(link), target);
        EXPECT_EQ(GetPrivateProfileIntA("Room", "AutoSit", 0, ini.c_str()), 1u);

        // The same link in a folder others may write.
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
        EXPECT_FALSE(WritePrivateProfileStringA("Room", "AutoSit", "2", ini.c_str()));
        EXPECT_FALSE(WritePrivateProfileStringA("Room", nullptr, nullptr, ini.c_str()));
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0700), 0);
        EXPECT_EQ(folder.Read("dots/GlobalSetting.ini"), "[Other]\r\nSecret=1\r\n[Room]\r\nAutoSit=1\r\n");
        ASSERT_GT(::readlink(ini.c_str(), link, sizeof link - 1), 0) << "the link stays";
        EXPECT_FALSE(folder.Exists("GlobalSetting.ini.link"));
    }
    // Handing a link to uid 65534 needs root, so this block runs only as root. A link owned by
    // someone else must not be followed, and it must still be a link afterwards.
    if (::geteuid() == 0) {
        // Another user's link (a FIFO, folder or file of the user's may stand behind it).
        TempFolder folder;
        const std::string target = folder.Write("elsewhere.ini", "[Other]\r\nSecret=1\r\n");
        const std::string ini = folder / "GlobalSetting.ini";
        ASSERT_EQ(::symlink(target.c_str(), ini.c_str()), 0);
        ASSERT_EQ(::lchown(ini.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(WritePrivateProfileStringA("Room", "AutoSit", "1", ini.c_str()));
        EXPECT_EQ(folder.Read("elsewhere.ini"), "[Other]\r\nSecret=1\r\n");
        struct stat info {};
        ASSERT_EQ(::lstat(ini.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    }
    {
        TempFolder folder;
        const std::string ini = folder / "GlobalSetting.ini";
        // Opening a FIFO with no writer can block. The write must fail and leave the FIFO in
        // place.
        ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
        EXPECT_FALSE(WritePrivateProfileStringA("Room", "AutoSit", "1", ini.c_str())) << "no wait on a FIFO";
        struct stat info {};
        ASSERT_EQ(::lstat(ini.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
    {
        TempFolder folder;
        const std::string ini = folder.Write("GlobalSetting.ini", "[Room]\r\nAutoSit=0\r\n");
        // Mode 0 makes the file unreadable. The write goes through RunUnprivileged because root
        // can open files whatever their mode bits.
        ASSERT_EQ(::chmod(ini.c_str(), 0), 0);
        const int result = testsupport::RunUnprivileged(folder.Path(), [&] {
            return WritePrivateProfileStringA("Room", "AutoSit", "1", ini.c_str()) ? 1 : 0;
        });
        EXPECT_EQ(result, 0);
        ASSERT_EQ(::chmod(ini.c_str(), 0600), 0);
        EXPECT_EQ(folder.Read("GlobalSetting.ini"), "[Room]\r\nAutoSit=0\r\n") << "kept as it was";
    }
}

// A settings file the program makes is the user's alone, whatever the umask (000 makes
// every new file open to all); one that is there keeps its own permissions.
TEST(ProfileWrite, ANewSettingsFileIsTheUsersAloneUnderAnyUmask)
{
    // Umask 0 would leave a plainly created file open to all, and 022 is the common value. A new
    // file must be 0600 under both.
    for (const mode_t mask : {mode_t{0}, mode_t{022}}) {
        SCOPED_TRACE(mask);
        TempFolder folder;
        const mode_t before = ::umask(mask);
        const std::string ini = folder / "GameOption.ini";
        EXPECT_TRUE(WritePrivateProfileStringA("Game", "Sound", "1", ini.c_str()));
        struct stat info {};
        ASSERT_EQ(::stat(ini.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        // After the mode is changed to 0640, a second write must keep it rather than reset it to
        // 0600.
        ASSERT_EQ(::chmod(ini.c_str(), 0640), 0);
        EXPECT_TRUE(WritePrivateProfileStringA("Game", "Sound", "0", ini.c_str()));
        ASSERT_EQ(::stat(ini.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        ::umask(before);
    }
}

/*
 * Tests how the documents, config and program folders are found from the environment and from the
 * XDG user-dirs file. It also tests the ANSI-style wrappers that hand those paths to the program
 * in GBK and report failures through errno. A guard scopes environment changes to each test and
 * restores the values it first saw when it is destroyed. Each test works in a fresh temporary home
 * folder.
 */
#include "platform/win32/Folders.h"

#include "platform/win32/CodePage.h"

#include "tests/support/ProgramFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>

using namespace win32;

namespace {

// Sets environment variables for one test and puts the old values back.
class Environment {
public:
    // Only the first Set of a name saves its old value, so setting one name twice still restores
    // what was there before the test. A variable that was unset is saved as nullopt and unset
    // again.
    void Set(const char* name, const std::optional<std::string>& value)
    {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~Environment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// One parameterised case. documentsVariable is the XDG_DOCUMENTS_DIR value, where nullopt leaves
// the variable unset. userDirsFile is the user-dirs text, where nullopt writes no file.
struct DocumentsCase {
    const char* name;
    std::optional<std::string> documentsVariable;
    std::optional<std::string> userDirsFile;  // content of user-dirs.dirs
    std::string expected;                     // "~" stands for the home folder
};

class DocumentsFolder : public ::testing::TestWithParam<DocumentsCase> {};

TEST_P(DocumentsFolder, FollowsXdg)
{
    const DocumentsCase& c = GetParam();
    testsupport::TempFolder home;
    Environment environment;
    environment.Set("HOME", home.Path());
    // XDG_CONFIG_HOME is unset so the user-dirs file is looked for under HOME/.config, which is
    // where the case writes it.
    environment.Set("XDG_CONFIG_HOME", std::nullopt);
    environment.Set("XDG_DOCUMENTS_DIR", c.documentsVariable);
    if (c.userDirsFile) {
        ::mkdir((home / ".config").c_str(), 0700);
        home.Write(".config/user-dirs.dirs", *c.userDirsFile);
    }
    std::string expected = c.expected;
    // Example: with home /tmp/x, the expected "~/Documents" becomes /tmp/x/Documents.
    if (!expected.empty() && expected[0] == '~')
        expected = home.Path() + expected.substr(1);
    EXPECT_EQ(DocumentsFolderPath(), expected);
}

// Lets gtest name each instance by its case name instead of printing the struct's bytes.
void PrintTo(const DocumentsCase& c, std::ostream* os) { *os << c.name; }

// From the cases: an absolute variable wins over the file and loses its trailing slash, and a
// relative one is ignored. In the file only a quoted value counts, and $HOME is replaced only when
// it stands alone, not as the start of a longer word. Every fallback is ~/Documents.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentsFolder,
    ::testing::Values(
        DocumentsCase{"variable wins", std::string("/data/docs/"), std::string("XDG_DOCUMENTS_DIR=\"/other\"\n"), "/data/docs"},
        DocumentsCase{"relative variable ignored", std::string("docs"), std::nullopt, "~/Documents"},
        DocumentsCase{"user dirs with HOME", std::nullopt,
                      std::string("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/\xE6\x96\x87\xE6\xA1\xA3\"\n"),
                      "~/\xE6\x96\x87\xE6\xA1\xA3"},
        DocumentsCase{"user dirs absolute", std::nullopt, std::string("XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"), "/srv/docs"},
        DocumentsCase{"user dirs HOME prefix of a longer word", std::nullopt, std::string("XDG_DOCUMENTS_DIR=\"$HOMEWORK\"\n"), "~/Documents"},
        DocumentsCase{"user dirs unquoted", std::nullopt, std::string("XDG_DOCUMENTS_DIR=$HOME/D\n"), "~/Documents"},
        DocumentsCase{"user dirs without the entry", std::nullopt, std::string("XDG_MUSIC_DIR=\"$HOME/M\"\n"), "~/Documents"},
        DocumentsCase{"nothing set", std::nullopt, std::nullopt, "~/Documents"}));

TEST(ConfigFolder, IsBelowXdgConfigHome)
{
    testsupport::TempFolder home;
    Environment environment;
    environment.Set("HOME", home.Path());
    environment.Set("XDG_CONFIG_HOME", std::string("/cfg/"));
    // The trailing slash of XDG_CONFIG_HOME is not doubled in the result.
    EXPECT_EQ(ConfigFolderPath(), "/cfg/Tarnwick");
    environment.Set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(ConfigFolderPath(), home.Path() + "/.config/Tarnwick");
}

TEST(SpecialFolder, WritesGbkAndCreatesOnRequest)
{
    testsupport::TempFolder home;
    Environment environment;
    environment.Set("HOME", home.Path());
    environment.Set("XDG_CONFIG_HOME", std::nullopt);
    environment.Set("XDG_DOCUMENTS_DIR", home.Path() + "/\xE6\x96\x87\xE6\xA1\xA3");  // UTF-8 on disk
    char path[260];
    // The last argument true asks for the folder to be made. It is made under its UTF-8 name on
    // disk, while the path returned to the caller is converted.
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, true));
    EXPECT_EQ(std::string(path), home.Path() + "/\xCE\xC4\xB5\xB5");  // GBK inside the program
    EXPECT_TRUE(home.Exists("\xE6\x96\x87\xE6\xA1\xA3"));
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, 0x26, false)) << "unknown folder id";
    environment.Set("XDG_DOCUMENTS_DIR", "/" + std::string(300, 'd'));
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, false)) << "does not fit 260 bytes";
}

TEST(SpecialFolder, AFileInTheWayIsNoFolder)
{
    testsupport::TempFolder home;
    Environment environment;
    // HOME is not touched here, because the variable already gives an absolute path.
    environment.Set("XDG_DOCUMENTS_DIR", home / "Documents");
    home.Write("Documents", "a file");
    char path[260];
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, true));
    // errno gives the reason: a file stands where the folder should be.
    EXPECT_EQ(errno, ENOTDIR);
}

TEST(CreateFolderPath, MakesEveryMissingFolderWithItsMode)
{
    testsupport::TempFolder root;
    // Every missing level is made. The mode is masked with 0777 so that the file-type bits do not
    // enter the comparison.
    ASSERT_TRUE(CreateFolderPath(root / "a/b/c", 0700));
    struct stat st;
    ASSERT_EQ(::stat((root / "a/b/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Called without a mode on an existing folder, it succeeds.
    EXPECT_TRUE(CreateFolderPath(root / "a/b/c")) << "there already";
    root.Write("a/file", "");
    // A file at the full path fails with ENOTDIR. A path that needs that file as a folder on the
    // way fails too.
    EXPECT_FALSE(CreateFolderPath(root / "a/file"));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_FALSE(CreateFolderPath(root / "a/file/below"));
}

TEST(ProgramFolder, NamesTheExecutableBesideIt)
{
    const std::string folder = testsupport::ProgramFolder();
    EXPECT_EQ(ProgramFolderPath(), folder);
    // The module's path as the program's text: GBK.
    const std::string module = Utf8ToGbk(folder + "/test_win32");
    char path[4096];
    // n is the count of bytes written, without the terminating zero, which std::string(path, n)
    // relies on.
    std::uint32_t n = GetModuleFileNameA(nullptr, path, sizeof(path));
    EXPECT_EQ(std::string(path, n), module);
    char small[8];  // cut between characters
    // With 8 bytes, at most 7 fit before the terminating zero. GbkCutLength gives how many of
    // those end on a whole character, so no two-byte character is split. The call must return
    // exactly that length.
    const std::size_t cut = GbkCutLength(module, 7);
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof(small)), cut);
    EXPECT_EQ(std::string(small), module.substr(0, cut));
}

}  // namespace

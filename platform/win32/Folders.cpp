/*
 * Works out the program's folders from environment variables, /proc/self/exe, the XDG user-dirs
 * file and the password database. It tries the sources in a fixed order and falls back to a path
 * under the home folder. Every ...Path result passes through WithoutTrailingSlash. The
 * Windows-shaped calls at the end build on these paths: they convert them to GBK, fit the result
 * to the caller's buffer and report failure through SetLastError.
 */
#include "platform/win32/Folders.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {
namespace {

std::string FromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // Only absolute paths count; XDG says relative ones are to be ignored.
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string WithoutTrailingSlash(std::string path)
{
    // A lone "/" is kept, so the root never turns into an empty string.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string ExecutablePath()
{
    std::string buffer(4096, '\0');
    for (;;) {
        // readlink does not terminate its output, and n equal to the buffer size may mean the path
        // was cut, so the buffer doubles and the call repeats.
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string XdgConfigHome()
{
    std::string config = FromEnvironment("XDG_CONFIG_HOME");
    if (config.empty())
        config = HomeFolderPath() + "/.config";
    return WithoutTrailingSlash(config);
}

// The XDG_DOCUMENTS_DIR entry of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents" or an
// absolute path in quotes.
std::string DocumentsFromUserDirs()
{
    std::ifstream in(XdgConfigHome() + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text = line;
        std::size_t start = text.find_first_not_of(" \t");
        if (start == std::string_view::npos || text[start] == '#')
            continue;
        text.remove_prefix(start);
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
        if (text.substr(0, key.size()) != key)
            continue;
        text.remove_prefix(key.size());
        // Only the first XDG_DOCUMENTS_DIR line is used: an unquoted or unterminated value ends
        // the search with an empty result.
        if (text.size() < 2 || text.front() != '"')
            return {};
        std::size_t close = text.find('"', 1);
        if (close == std::string_view::npos)
            return {};
        std::string_view value = text.substr(1, close - 1);
        constexpr std::string_view home = "$HOME";
        // $HOME must end the value or be followed by '/': "$HOME/Docs" becomes the home folder
        // plus "/Docs", while "$HOMEX" falls through and, since it is not absolute, gives nothing.
        if (value.substr(0, home.size()) == home &&
            (value.size() == home.size() || value[home.size()] == '/'))
            return HomeFolderPath() + std::string(value.substr(home.size()));
        if (!value.empty() && value.front() == '/')
            return std::string(value);
        return {};
    }
    return {};
}

}  // namespace

std::string HomeFolderPath()
{
    std::string home = FromEnvironment("HOME");
    if (home.empty()) {
        struct passwd entry;
        struct passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found &&
            found->pw_dir)
            home = found->pw_dir;
    }
    return WithoutTrailingSlash(home.empty() ? std::string("/") : home);
}

bool CreateFolderPath(const std::string& path, unsigned mode)
{
    // mkdir runs on each prefix that ends before a '/' and on the whole path; for "/a/b" that is
    // "/a" and then "/a/b". EEXIST is accepted because an existing file also gives it, and the
    // stat below catches that case.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/')
            continue;
        if (::mkdir(path.substr(0, pos).c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

std::string ProgramFolderPath()
{
    std::string folder = FromEnvironment("TARNWICK_PROGRAM_DIR");
    if (folder.empty()) {
        folder = ExecutablePath();
        std::size_t slash = folder.rfind('/');
        // With no slash the folder is "."; with a slash only at position 0 the folder is empty and
        // becomes "/".
        folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
        if (folder.empty())
            folder = "/";
    }
    return WithoutTrailingSlash(folder);
}

std::string DocumentsFolderPath()
{
    std::string documents = FromEnvironment("XDG_DOCUMENTS_DIR");
    if (documents.empty())
        documents = DocumentsFromUserDirs();
    if (documents.empty())
        documents = HomeFolderPath() + "/Documents";
    return WithoutTrailingSlash(documents);
}

std::string ConfigFolderPath() { return XdgConfigHome() + "/Tarnwick"; }

std::string DataFolderPath()
{
    std::string data = FromEnvironment("XDG_DATA_HOME");
    if (data.empty())
        data = HomeFolderPath() + "/.local/share";
    return WithoutTrailingSlash(data) + "/Tarnwick";
}

std::uint32_t GetModuleFileNameA(void* module, char* fileName, std::uint32_t size)
{
    if (module != nullptr || !fileName || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string exe = ExecutablePath();
    std::size_t slash = exe.rfind('/');
    // The folder comes from ProgramFolderPath, so TARNWICK_PROGRAM_DIR also changes the reported
    // path, which is joined to the executable's own file name.
    std::string path = Utf8ToGbk(ProgramFolderPath() + "/" +
                                 (slash == std::string::npos ? exe : exe.substr(slash + 1)));
    // With size 10 and a 15-byte path, at most 9 bytes are copied, cut between characters, and the
    // last error is set; a path that fits leaves the last error untouched.
    std::size_t n = path.size() < size ? path.size() : GbkCutLength(path, size - 1);
    if (n < path.size())
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(fileName, path.data(), n);
    fileName[n] = '\0';
    return static_cast<std::uint32_t>(n);
}

bool SHGetSpecialFolderPathA(void* /*window*/, char* path, int folderId, bool create)
{
    if (!path)
        return false;
    std::string native;
    switch (folderId) {
    case CSIDL_PERSONAL: native = DocumentsFolderPath(); break;
    case CSIDL_APPDATA: native = ConfigFolderPath(); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return false;
    }
    if (create && !CreateFolderPath(native)) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    std::string gbk = Utf8ToGbk(native);
    constexpr std::size_t kPathSize = 260;  // the caller's buffer
    // The terminator needs a byte too, so at most 259 bytes of text fit.
    if (gbk.size() >= kPathSize) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::memcpy(path, gbk.c_str(), gbk.size() + 1);
    return true;
}

}  // namespace win32

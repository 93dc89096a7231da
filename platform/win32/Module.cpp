/*
 * Turns a Windows module name into loader candidates and tries each in turn with dlopen. The
 * loader's text for the last failure is kept in a thread-local string that GetModuleErrorText
 * returns. GetProcAddress and FreeLibrary hand the handle straight to dlsym and dlclose, and set
 * the last-error code when they fail.
 */
#include "platform/win32/Module.h"

#include "platform/win32/Folders.h"
#include "platform/win32/LastError.h"
#include "platform/win32/NativePath.h"

#include <dlfcn.h>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace win32 {
namespace {

thread_local std::string t_moduleError;

// Case-insensitive test for a ".dll" ending: OR-ing with 0x20 lowers ASCII capitals, so "X.DLL"
// matches.
bool EndsWithDll(std::string_view name)
{
    if (name.size() < 4)
        return false;
    std::string_view ext = name.substr(name.size() - 4);
    return ext[0] == '.' && (ext[1] | 0x20) == 'd' && (ext[2] | 0x20) == 'l' && (ext[3] | 0x20) == 'l';
}

bool IsFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> Candidates(const std::string& native)
{
    std::vector<std::string> names;
    std::size_t slash = native.rfind('/');
    std::string_view base = slash == std::string::npos ? std::string_view(native)
                                                       : std::string_view(native).substr(slash + 1);
    if (EndsWithDll(base) && base.size() > 4) {
        std::string folder = slash == std::string::npos ? ProgramFolderPath() : native.substr(0, slash);
        names.push_back(folder + "/lib" + std::string(base.substr(0, base.size() - 4)) + ".so");
    }
    names.push_back(native);
    return names;
}

std::string LoaderError()
{
    const char* text = ::dlerror();
    return text ? std::string(text) : std::string("unknown loader error");
}

}  // namespace

HMODULE LoadLibraryA(const char* fileName)
{
    if (!fileName || !*fileName) {
        t_moduleError = "no module name";
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The text reported: that of a candidate file that exists but does not load, else that
    // of the first place looked at (where the module is expected).
    std::string reported;
    bool reportedExists = false;
    const auto names = Candidates(ToNativePath(fileName));
    for (const std::string& name : names) {
        if (void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            t_moduleError.clear();
            return static_cast<HMODULE>(handle);
        }
        std::string error = LoaderError();
        // The first failure's text is kept until a candidate that exists on disk fails; that text
        // then stays. For example, with libX.so present but unloadable and X.dll absent, the
        // libX.so reason is reported.
        if (reported.empty() || (!reportedExists && IsFile(name))) {
            reportedExists = IsFile(name);
            reported = std::move(error);
        }
    }
    t_moduleError = reported;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

void* GetProcAddress(HMODULE module, const char* procName)
{
    if (!module || !procName) {
        t_moduleError = "no module or no function name";
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ::dlerror();  // clear a stale text
    void* address = ::dlsym(module, procName);
    if (!address) {
        t_moduleError = LoaderError();
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return address;
}

bool FreeLibrary(HMODULE module)
{
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (::dlclose(module) != 0) {
        t_moduleError = LoaderError();
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

const std::string& GetModuleErrorText() { return t_moduleError; }

}  // namespace win32

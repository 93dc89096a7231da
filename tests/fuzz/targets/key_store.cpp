// The key store's file as something else may leave it: read whole through the registry
// calls (every key, every value, with buffers too small and large enough), then a change
// written, which must keep everything else exactly as it was read.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/AppProfile.h"
#include "platform/win32/Folders.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Report.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

using namespace win32;

// Every key and value below `key`, in enumeration order, as text; `depth` bounds the walk.
void Dump(HKEY key, std::string& out, int depth)
{
    for (std::uint32_t i = 0;; ++i) {
        char name[300];
        std::uint32_t nameSize = sizeof name;
        std::uint32_t type = 0;
        std::uint8_t tiny[3];
        std::uint32_t tinySize = sizeof tiny;
        RegEnumValueA(key, i, name, &nameSize, nullptr, &type, tiny, &tinySize);
        nameSize = sizeof name;
        const LSTATUS status = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS) {
            out += "long value name\n";
            continue;
        }
        std::uint32_t size = 0;
        RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
        std::vector<std::uint8_t> value(size + 1);
        std::uint32_t got = size;
        if (RegQueryValueExA(key, name, nullptr, &type, value.data(), &got) != ERROR_SUCCESS || got != size)
            std::abort();  // the size told is the size read
        out += "value " + std::string(name) + " " + std::to_string(type) + " " +
               std::string(value.begin(), value.begin() + got) + "\n";
    }
    for (std::uint32_t i = 0;; ++i) {
        char name[300];
        std::uint32_t nameSize = sizeof name;
        char small[4];
        std::uint32_t smallSize = sizeof small;
        RegEnumKeyExA(key, i, small, &smallSize, nullptr, nullptr, nullptr, nullptr);
        if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        out += "key " + std::string(name) + "\n";
        HKEY child = nullptr;
        if (depth > 0 && RegOpenKeyExA(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
            Dump(child, out, depth - 1);
            RegCloseKey(child);
        }
        out += "end\n";
    }
}

std::string DumpAll()
{
    std::string out;
    Dump(HKEY_CURRENT_USER, out, 16);
    return out;
}

}  // namespace

TARNWICK_FUZZ_TARGET(key_store)
{
    static const bool setUp = [] {
        ::setenv("XDG_CONFIG_HOME", fuzz::ScratchFolder().c_str(), 1);
        SetReportSink([](const char*) {});  // a damaged file is reported: expected here
        SetRegistryKey("FuzzCompany", "FuzzProgram");
        return true;
    }();
    (void)setUp;
    fuzz::ClearFolder(ConfigFolderPath());
    fuzz::WriteFile(KeyStoreFilePath(), {data, size});

    const std::string before = DumpAll();
    GetProfileString("Settings", "Name", "none");
    GetProfileInt("Settings", "Count", 7);

    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Fuzz Written", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        return;  // the file has the key this target writes
    }
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Fuzz Written\\Below", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    const std::uint8_t value[] = "a value";
    const bool written = RegSetValueExA(key, "Name", 0, REG_SZ, value, sizeof value) == ERROR_SUCCESS;
    RegCloseKey(key);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Fuzz Written");
    if (written && DumpAll() != before)
        std::abort();  // a change kept something other than what was read
}

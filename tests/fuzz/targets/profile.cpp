// A private-profile (INI) file as a user or an updater may leave it: every section, key
// and value read through the profile calls (with buffers of every size, as callers pass
// them), then one value written and read back, and the file read again through CIniFile.
//
// Input: a buffer size byte, then the file.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/IniFile.h"
#include "platform/win32/Profile.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// The names of a list answer: zero-ended names up to the double zero.
std::vector<std::string> Names(const std::vector<char>& list, std::uint32_t copied)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < copied && list[i] != '\0';) {
        names.emplace_back(&list[i]);
        i += names.back().size() + 1;
    }
    return names;
}

}  // namespace

TARNWICK_FUZZ_TARGET(profile)
{
    static const std::string path = fuzz::ScratchFolder() + "/Profile.ini";
    fuzz::InputReader input(data, size);
    const std::uint32_t small = input.U8() % 64 + 1;
    fuzz::WriteFile(path, input.Rest());
    const char* file = path.c_str();

    std::vector<char> big(1 << 16);
    std::vector<char> tight(small);
    const auto sectionsCopied = win32::GetPrivateProfileSectionNamesA(big.data(), static_cast<std::uint32_t>(big.size()), file);
    win32::GetPrivateProfileSectionNamesA(tight.data(), small, file);
    win32::GetPrivateProfileStringA(nullptr, nullptr, "", tight.data(), small, file);
    const std::vector<std::string> sections = Names(big, sectionsCopied);
    for (const std::string& section : sections) {
        const char* app = section.c_str();
        win32::GetPrivateProfileSectionA(app, tight.data(), small, file);
        std::vector<char> keyList(1 << 16);
        const auto keysCopied = win32::GetPrivateProfileStringA(app, nullptr, "", keyList.data(),
                                                                static_cast<std::uint32_t>(keyList.size()), file);
        win32::GetPrivateProfileStringA(app, nullptr, "", tight.data(), small, file);
        for (const std::string& key : Names(keyList, keysCopied)) {
            win32::GetPrivateProfileStringA(app, key.c_str(), "default", big.data(), static_cast<std::uint32_t>(big.size()), file);
            const auto copied = win32::GetPrivateProfileStringA(app, key.c_str(), "default", tight.data(), small, file);
            if (copied >= small || tight[copied] != '\0')
                std::abort();  // an answer always fits its buffer, zero included
            win32::GetPrivateProfileIntA(app, key.c_str(), -1, file);
        }
    }

    // A write changes what it names and nothing a reader could mistake.
    const std::string app = sections.empty() ? "Fuzz" : sections.front();
    if (win32::WritePrivateProfileStringA(app.c_str(), "FuzzKey", "written value", file)) {
        char value[32] = {};
        win32::GetPrivateProfileStringA(app.c_str(), "FuzzKey", "", value, sizeof value, file);
        if (std::strcmp(value, "written value") != 0)
            std::abort();
    }
    win32::WritePrivateProfileStringA(app.c_str(), nullptr, nullptr, file);

    CIniFile ini;
    ini.SetFile(path);
    std::vector<std::string> names, keys, values;
    ini.GetSectionNames(names);
    for (const std::string& name : names)
        ini.GetSection(keys, values, name.c_str());
}

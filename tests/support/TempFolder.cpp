/*
 * Makes a uniquely named folder for a test and removes it, with everything inside, when the object
 * goes. Small helpers write, read and list files by a name relative to the folder, all built on
 * operator/. CurrentFolderScope swaps the process's current folder for one scope and restores it
 * afterwards.
 */
#include "tests/support/TempFolder.h"

#include "platform/win32/AtomicFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testsupport {

TempFolder::TempFolder() : TempFolder(std::filesystem::temp_directory_path().string()) {}

TempFolder::TempFolder(const std::string& parent)
{
    std::string pattern = parent + "/tarnwick-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so after a successful call the pattern holds the path
    // of the folder it made.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    // A file that the writer thread still has to write lands before the folder goes.
    win32::WaitForBackgroundWrites();
    // Errors while removing are dropped, so the destructor never throws.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string TempFolder::Write(std::string_view name, std::string_view content) const
{
    const std::string path = *this / name;
    std::error_code ec;
    // A failure to make the parent folders is ignored; the stream then fails to open, and the path
    // is still returned.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return path;
}

std::string TempFolder::Read(std::string_view name) const
{
    std::ifstream in(*this / name, std::ios::binary);
    std::ostringstream text;
    // For a missing file nothing is copied, so the result is empty.
    text << in.rdbuf();
    return text.str();
}

bool TempFolder::Exists(std::string_view name) const
{
    std::error_code ec;
    // An error while checking counts as the entry not existing.
    return std::filesystem::exists(*this / name, ec);
}

std::string TempFolder::ListNames() const { return ListNamesOf(m_path); }

std::string TempFolder::ListNamesOf(const std::string& folder)
{
    std::vector<std::string> names;
    // Without an error code, a missing or unreadable folder throws here.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    // Names are joined in sorted order, so entries "b" and "a" give "a b".
    for (const auto& n : names)
        joined += (joined.empty() ? "" : " ") + n;
    return joined;
}

CurrentFolderScope::CurrentFolderScope(const std::string& folder)
    : m_previous(std::filesystem::current_path().string())
{
    // The previous folder is taken first. If the change throws, the object is never made and
    // nothing needs restoring.
    std::filesystem::current_path(folder);
}

CurrentFolderScope::~CurrentFolderScope()
{
    std::error_code ec;
    // Errors are dropped, since a destructor must not throw.
    std::filesystem::current_path(m_previous, ec);
}

}  // namespace testsupport

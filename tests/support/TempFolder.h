// A fresh folder below the system's temporary folder, removed with everything in it when
// the object goes.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

class TempFolder {
public:
    TempFolder();
    // Below `parent` instead (a folder on a file system of another kind, say).
    explicit TempFolder(const std::string& parent);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // The path of `name` inside the folder.
    std::string operator/(std::string_view name) const { return m_path + "/" + std::string(name); }

    // Small file helpers for tests that check bytes on disk. Write makes the folders that
    // `name` names on its way and returns the file's path.
    std::string Write(std::string_view name, std::string_view content) const;
    std::string Read(std::string_view name) const;  // "" when missing
    bool Exists(std::string_view name) const;
    // Names of the entries in the folder, sorted, blank-separated.
    std::string ListNames() const;
    // The same of any folder.
    static std::string ListNamesOf(const std::string& folder);

private:
    std::string m_path;
};

// Makes a folder the current folder for its scope and restores the previous one after.
class CurrentFolderScope {
public:
    explicit CurrentFolderScope(const std::string& folder);
    ~CurrentFolderScope();
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

private:
    std::string m_previous;
};

}  // namespace testsupport

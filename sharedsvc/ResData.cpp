/*
 * Builds and reads resource packages. CreateResFromDir clears the table and scans the folder tree
 * once per mask through FindDir. FindDir hands each matching file to AddEntry, which adds a table
 * entry, an index slot and the file's source name. SaveDataToFile then lays out the header, the
 * table with its offsets and the contents read again from disk, and writes the whole package with
 * one call to WriteFileAtomically. LoadResFromData checks a whole package in locals before moving
 * it into the members, and ReadData then answers lookups from the lower-cased index with pointers
 * into the loaded bytes.
 */
#include "sharedsvc/ResData.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/brannic/LittleEndian.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/NativePath.h"
#include "platform/win32/Report.h"
#include "platform/win32/widgets/Dialogs.h"

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[4] = {'K', 'P', 'W', 'T'};
constexpr std::uint32_t kVersion = 50;
// Three u32s: the magic, the version and the entry count.
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kOldHeaderBytes = 112;

using LittleEndian::AppendU32;
using LittleEndian::GetU32;

// Lower-cases the single-byte letters of GBK text; double-byte characters stay whole.
std::string GbkLower(std::string text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte takes its trail byte with it, because a trail byte can fall in 'A'..'Z' and
        // must not change; a lead byte that ends the text is looked at alone.
        if (win32::IsGbkLeadByte(c) && i + 1 < text.size()) {
            i += 2;
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            text[i] = static_cast<char>(c - 'A' + 'a');
        ++i;
    }
    return text;
}

// Spelled the same way as the scan's own paths, so FindDir can recognise the package being written
// and leave it out of itself.
std::string NormalNative(const std::string& gbkPath)
{
    return fs::path(win32::ToNativePath(gbkPath)).lexically_normal().string();
}

}  // namespace

CResData::CResData() = default;
CResData::~CResData() = default;

void CResData::InitData()
{
    m_entries.clear();
    m_sourceNames.clear();
    m_data.clear();
    m_index.clear();
    m_dwCount = 0;
}

void CResData::SetMask(const std::string&) {}

bool CResData::AddEntry(const std::string& sourceName, std::uint64_t size)
{
    // The name is the path below the root with its leading separator: root "res" and file
    // "res\Logo.BMP" give "\Logo.BMP", stored as "\logo.bmp".
    const std::string relativeName = GbkLower(sourceName);
    // The name field holds 51 bytes and a terminator; a content's offset must fit 32 bits.
    if (relativeName.size() >= kNameBytes || size > UINT32_MAX) {
        win32::Report(("资源包无法收入文件 " + relativeName).c_str());
        // Recorded so that CreateResFromDir drops the whole package rather than write one with a
        // file left out; the scan itself goes on.
        m_entryRefused = true;
        return false;
    }
    tagResEntry entry{};
    entry.dwSize = static_cast<std::uint32_t>(size);
    std::memcpy(entry.szName, relativeName.data(), relativeName.size());
    // A name entered again points the index at the newer entry, and the older entry stays in the
    // table.
    m_index[relativeName] = m_entries.size();
    m_entries.push_back(entry);
    m_sourceNames.push_back(sourceName);
    m_dwCount = static_cast<std::uint32_t>(m_entries.size());
    return true;
}

void CResData::FindDir(const std::string& folder, const std::string& mask, const std::string& root)
{
    std::error_code error;
    fs::directory_iterator it(win32::ToNativePath(folder), error);
    if (error)
        return;
    for (const fs::directory_entry& item : it) {
        // The GBK spelling of the folder's own name is kept in the path, so SaveDataToFile can
        // reach the file again through ToNativePath.
        const std::string name = win32::Utf8ToGbk(item.path().filename().string());
        const std::string path = folder + "\\" + name;
        // Folders are searched, but not through links, which could lead round in a circle.
        if (item.is_directory(error) && !item.is_symlink(error)) {
            FindDir(path, mask, root);
            continue;
        }
        if (!item.is_regular_file(error))
            continue;
        if (!m_skipNativePath.empty() && item.path().lexically_normal().string() == m_skipNativePath)
            continue;
        const std::string lower = GbkLower(name);
        const std::size_t dot = lower.rfind('.');
        // Without a dot, the whole lower-cased name counts as the extension; "Logo.BMP" gives
        // ".bmp", which the mask ".bmp" or "bm" matches.
        const std::string extension = dot == std::string::npos ? lower : lower.substr(dot);
        if (extension.find(mask) == std::string::npos)
            continue;
        // A file whose size cannot be read is skipped without refusing the package.
        const std::uint64_t size = item.file_size(error);
        if (error)
            continue;
        AddEntry(path.size() > root.size() ? path.substr(root.size()) : std::string(), size);
    }
}

bool CResData::CreateResFromDir(const std::string& root, const std::string& masks, const std::string& outName)
{
    InitData();
    m_entryRefused = false;
    const std::string output = root + outName;
    // Set for the scan only and cleared after it.
    m_skipNativePath = NormalNative(output);
    std::size_t start = 0;
    // The masks ".bmp;.png" run as ".bmp" (0 to 4), then ".png" (5 to 9); start then becomes 10
    // and ends the loop. The "<=" lets a last mask with no ";" after it run.
    while (start <= masks.size()) {
        std::size_t end = masks.find(';', start);
        if (end == std::string::npos)
            end = masks.size();
        if (end > start)  // empty masks would take every file
            FindDir(root, masks.substr(start, end - start), root);
        start = end + 1;
    }
    m_skipNativePath.clear();
    // A refused entry or an empty scan clears the table, so nothing is written.
    if (m_entryRefused || m_entries.empty()) {
        InitData();
        return false;
    }
    return SaveDataToFile(output, root);
}

bool CResData::SaveDataToFile(const std::string& path, const std::string& root)
{
    std::string package;
    // Reading the magic as a little-endian u32 and appending it the same way puts its four bytes
    // back in their order.
    AppendU32(package, GetU32(reinterpret_cast<const std::uint8_t*>(kMagic)));
    AppendU32(package, kVersion);
    AppendU32(package, static_cast<std::uint32_t>(m_entries.size()));
    // Contents follow the table: two entries of 100 and 200 bytes get offsets 12 + 120 = 132 and
    // 232.
    std::uint64_t offset = kHeaderBytes + kEntryBytes * m_entries.size();
    for (tagResEntry& entry : m_entries) {
        if (offset > UINT32_MAX) {
            win32::Report(("资源包超过 4 GB：" + path).c_str());
            return false;
        }
        entry.dwOffset = static_cast<std::uint32_t>(offset);
        offset += entry.dwSize;
        AppendU32(package, entry.dwOffset);
        AppendU32(package, entry.dwSize);
        package.append(entry.szName, kNameBytes);
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const tagResEntry& entry = m_entries[i];
        // After a scan the names come from m_sourceNames; after a load that list is empty, so the
        // package name is used instead.
        const std::string source = root + (i < m_sourceNames.size() ? m_sourceNames[i] : std::string(entry.szName));
        std::string content;
        // A size different from the scanned one would shift every later offset already in the
        // table, so the package is given up.
        if (win32::ReadWholeFile(win32::ToNativePath(source), content) != 0 || content.size() != entry.dwSize) {
            win32::Report(("资源包无法读取文件 " + source).c_str());
            return false;
        }
        package += content;
    }
    if (const int error = win32::WriteFileAtomically(win32::ToNativePath(path), package); error != 0) {
        char text[1024];
        std::snprintf(text, sizeof(text), "保存文件 %s 失败, 错误 = %u\n", path.c_str(), static_cast<unsigned>(error));
        win32::MessageBox(text, "提示信息", win32::MB_OK | win32::MB_ICONERROR);
        return false;
    }
    return true;
}

bool CResData::LoadResFromData(const std::string& path)
{
    InitData();
    std::string file;
    if (win32::ReadWholeFile(win32::ToNativePath(path), file) != 0)
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    const std::uint64_t fileSize = file.size();
    if (fileSize < kHeaderBytes)
        return false;
    std::uint64_t tableStart = 0;
    if (std::memcmp(bytes, kMagic, sizeof(kMagic)) == 0)
        tableStart = kHeaderBytes;
    else if (GetU32(bytes) == 100 && GetU32(bytes + 4) == 50 && fileSize >= kOldHeaderBytes)
        tableStart = kOldHeaderBytes;
    else
        return false;
    // Both layouts keep the count at byte 8.
    const std::uint64_t count = GetU32(bytes + 8);
    // The count is at most 2^32 - 1, so count * 60 and the sum stay within 64 bits.
    if (tableStart + count * kEntryBytes > fileSize)
        return false;
    // Entries and index are built in locals, so a refused package leaves the object as InitData
    // left it.
    std::vector<tagResEntry> entries(count);
    std::map<std::string, std::size_t> index;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* raw = bytes + tableStart + i * kEntryBytes;
        tagResEntry& entry = entries[i];
        entry.dwOffset = GetU32(raw);
        entry.dwSize = GetU32(raw + 4);
        std::memcpy(entry.szName, raw + 8, kNameBytes);
        const void* end = std::memchr(entry.szName, '\0', kNameBytes);
        // The sum is taken in 64 bits so it cannot wrap, and a content that ends exactly at the
        // file's end is accepted.
        if (end == nullptr || std::uint64_t{entry.dwOffset} + entry.dwSize > fileSize)
            return false;
        const std::string name = GbkLower(entry.szName);
        // The lower-cased name has the same length, so it overwrites the stored one in place and
        // keeps its terminator.
        std::memcpy(entry.szName, name.data(), name.size());
        index[name] = i;  // a later entry of the same name wins
    }
    m_entries = std::move(entries);
    m_index = std::move(index);
    m_data.assign(bytes, bytes + fileSize);
    m_dwCount = static_cast<std::uint32_t>(count);
    return true;
}

const std::uint8_t* CResData::ReadData(const char* name, std::uint32_t& size) const
{
    if (name == nullptr || m_data.empty())
        return nullptr;
    // Names are stored lower-cased, so any case of the name finds the entry.
    auto it = m_index.find(GbkLower(name));
    if (it == m_index.end())
        return nullptr;
    const tagResEntry& entry = m_entries[it->second];
    size = entry.dwSize;
    // The pointer is into m_data and stays valid until the next InitData, load or build.
    return m_data.data() + entry.dwOffset;
}

#include "download/PatchList.h"

#include <cstring>

#include <filesystem>
#include <fstream>

#include "download/ContainedFolder.h"
#include "platform/brannic/LittleEndian.h"

namespace {

using LittleEndian::AppendU32;
using LittleEndian::GetU32;

void PutText(std::string& out, const char (&text)[260])
{
    out.append(text, 259);
    out += '\0';
}

void GetText(char (&text)[260], const unsigned char* p)
{
    std::memcpy(text, p, 260);
    text[259] = 0;
}

}  // namespace

std::string EncodePatchEntry(const CPatchEntry& e)
{
    std::string out;
    PutText(out, e.szStamp);
    AppendU32(out, e.dwType);
    PutText(out, e.szPackageName);
    PutText(out, e.szPackagePath);
    PutText(out, e.szTargetPath);
    PutText(out, e.szFileName);
    AppendU32(out, e.dwSize);
    AppendU32(out, e.dwReserved1);
    AppendU32(out, e.dwReserved2);
    return out;
}

CPatchEntry DecodePatchEntry(const unsigned char* p)
{
    CPatchEntry e;
    GetText(e.szStamp, p);
    e.dwType = GetU32(p + 260);
    GetText(e.szPackageName, p + 264);
    GetText(e.szPackagePath, p + 524);
    GetText(e.szTargetPath, p + 784);
    GetText(e.szFileName, p + 1044);
    e.dwSize = GetU32(p + 1304);
    e.dwReserved1 = GetU32(p + 1308);
    e.dwReserved2 = GetU32(p + 1312);
    return e;
}

bool ReadPatchList(const std::string& path, std::vector<CPatchEntry>& list)
{
    list.clear();
    if (path.empty())
        return false;
    std::ifstream in(path, std::ios::binary);
    unsigned char head[4];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head))
        return false;
    const DWORD count = GetU32(head);
    if (count < 1 || count > kMaxPatchEntries)
        return false;
    std::vector<unsigned char> bytes(std::size_t{count} * kPatchEntrySize);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return false;
    list.reserve(count);
    for (DWORD i = 0; i < count; ++i)
        list.push_back(DecodePatchEntry(bytes.data() + std::size_t{i} * kPatchEntrySize));
    return true;
}

bool WritePatchList(const std::string& path, const std::vector<CPatchEntry>& list)
{
    std::string out;
    AppendU32(out, static_cast<DWORD>(list.size()));
    for (const CPatchEntry& e : list)
        out += EncodePatchEntry(e);
    // Through the list's folder: a link at its name is replaced, never written through.
    const std::filesystem::path target(path);
    CContainedFolder folder(target.parent_path().string());
    std::unique_ptr<CContainedFile> file = folder.CreateFile(target.filename().string());
    return file && file->Write(out.data(), out.size()) && file->Commit();
}

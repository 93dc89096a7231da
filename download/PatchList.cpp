/*
 * Turns patch list entries into their fixed little-endian layout and back, and reads or writes a
 * whole list through a held folder. ReadPatchList reads the 4-byte count, bounds it, then reads
 * exactly that many entries and decodes each. WritePatchList builds the count and every encoded
 * entry in one buffer before creating the file.
 */
#include "download/PatchList.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "download/ContainedFolder.h"
#include "download/Descriptor.h"
#include "platform/brannic/LittleEndian.h"

namespace {

using LittleEndian::AppendU32;
using LittleEndian::GetU32;

void PutText(std::string& out, const char (&text)[260])
{
    // All 259 bytes go out, whatever follows the terminator, then a zero, so each text takes
    // exactly 260 bytes and the offsets DecodePatchEntry uses stay fixed.
    out.append(text, 259);
    out += '\0';
}

void GetText(char (&text)[260], const unsigned char* p)
{
    std::memcpy(text, p, 260);
    // The last byte is forced to zero, so a stored field without a terminator still ends inside
    // the array.
    text[259] = 0;
}

// Reads exactly `size` bytes; false when the file ends first or fails.
bool ReadWhole(int fd, unsigned char* buffer, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, buffer, size);
        // A read cut by a signal is retried; 0 (end of file) or another error fails.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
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

bool ReadPatchList(CContainedFolder& folder, const std::string& relative, std::vector<CPatchEntry>& list)
{
    list.clear();
    // An empty name opens nothing, so the read fails.
    const CFd file(relative.empty() ? -1 : folder.OpenFile(relative));
    if (!file.IsOpen())
        return false;
    unsigned char head[4];
    if (!ReadWhole(file.Get(), head, sizeof head))
        return false;
    const DWORD count = GetU32(head);
    // Rejecting counts outside 1..1024 caps the buffer below at 1024 × 1316 bytes.
    if (count < 1 || count > kMaxPatchEntries)
        return false;
    std::vector<unsigned char> bytes(std::size_t{count} * kPatchEntrySize);
    if (!ReadWhole(file.Get(), bytes.data(), bytes.size()))
        return false;
    list.reserve(count);
    // Entry i starts at i × 1316, e.g. the third at 2632.
    for (DWORD i = 0; i < count; ++i)
        list.push_back(DecodePatchEntry(bytes.data() + std::size_t{i} * kPatchEntrySize));
    return true;
}

bool WritePatchList(CContainedFolder& folder, const std::string& relative, const std::vector<CPatchEntry>& list)
{
    std::string out;
    AppendU32(out, static_cast<DWORD>(list.size()));
    for (const CPatchEntry& e : list)
        out += EncodePatchEntry(e);
    std::unique_ptr<CContainedFile> file = relative.empty() ? nullptr : folder.CreateFile(relative);
    // Commit runs only after the whole buffer was written, e.g. 2636 bytes for two entries.
    return file && file->Write(out.data(), out.size()) && file->Commit();
}

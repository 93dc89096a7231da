/*
 * Builds test inputs in memory or on disk. A package is the prefix followed by each entry, written
 * as an 80-byte path, two 32-bit sizes and then the data, and it ends with a five-field trailer.
 * Per-entry and per-call overrides write sizes or counts that differ from the truth. MakeZip
 * writes a zip file through minizip. The last three functions return an ELF program, a three-entry
 * game package and a minimal PE image.
 */
#include "ArchiveMaker.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <minizip/zip.h>
#include <zlib.h>

#include "platform/brannic/LittleEndian.h"

namespace {

using LittleEndian::AppendU32;
using LittleEndian::PutU16;
using LittleEndian::PutU32;

}  // namespace

std::string MakePackage(const std::vector<PackageEntry>& entries, std::uint32_t number, const std::string& prefix,
                        std::int64_t sizeDelta, std::int64_t countOverride)
{
    std::string out = prefix;
    // The trailer records where the first entry begins, so a reader can skip the prefix.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    for (const PackageEntry& e : entries) {
        // The path field is zero-padded, and names longer than 80 bytes are cut. A name of exactly
        // 80 bytes is left with no terminator.
        std::string path(80, '\0');
        std::memcpy(path.data(), e.path.data(), std::min<std::size_t>(e.path.size(), 80));
        if (e.unterminatedPath)
            std::memset(path.data(), 'A', 80);
        std::string data = e.content;
        // Uncompressed entries record a stored size of 0.
        std::uint32_t stored = 0;
        if (e.compressed) {
            // compressBound gives the largest possible output, and compress then lowers len to the
            // real length.
            uLongf len = compressBound(static_cast<uLong>(e.content.size()));
            data.assign(len, '\0');
            compress(reinterpret_cast<Bytef*>(data.data()), &len, reinterpret_cast<const Bytef*>(e.content.data()),
                     static_cast<uLong>(e.content.size()));
            data.resize(len);
            stored = static_cast<std::uint32_t>(len);
        }
        out += path;
        AppendU32(out, e.fileSizeOverride >= 0 ? static_cast<std::uint32_t>(e.fileSizeOverride)
                                            : static_cast<std::uint32_t>(e.content.size()));
        AppendU32(out, e.storedSizeOverride >= 0 ? static_cast<std::uint32_t>(e.storedSizeOverride) : stored);
        out += data;
    }
    AppendU32(out, 0x45585443);
    AppendU32(out, offset);
    AppendU32(out, countOverride >= 0 ? static_cast<std::uint32_t>(countOverride)
                                   : static_cast<std::uint32_t>(entries.size()));
    // The size field covers the whole package, counting itself and the number field (the 8). For
    // example, a 16-byte prefix with no entries gives 16+12+8 = 36.
    AppendU32(out, static_cast<std::uint32_t>(static_cast<std::int64_t>(out.size()) + 8 + sizeDelta));
    AppendU32(out, number);
    return out;
}

bool MakeZip(const std::string& path, const std::vector<ZipEntry>& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    // After the first failure, ok stops later calls, but zipClose still runs.
    bool ok = true;
    for (const ZipEntry& e : entries) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         e.store ? 0 : Z_DEFLATED, e.store ? 0 : Z_BEST_SPEED,
                                         e.content.size() > 0xFFFFFFFFull) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, e.content.data(), static_cast<unsigned>(e.content.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

std::string NativeProgram()
{
    std::ifstream file("/bin/true", std::ios::binary);
    // If /bin/true cannot be opened, the result is an empty string.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string GamePackage(const std::string& program, const std::string& data)
{
    return MakePackage({{"LandVD", NativeProgram()}, {"LandVD.ver", "1.2.0.0\n"}, {"Res\\LandVD\\a.dat", data}}, 10,
                       program);
}

std::string WindowsProgram()
{
    std::string pe(0x400, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    PutU32(&pe[0x3C], 0x40);          // where the PE header is
    std::memcpy(&pe[0x40], "PE\0\0", 4);
    PutU16(&pe[0x44], 0x14C);         // machine: i386
    PutU16(&pe[0x46], 2);             // sections
    // The optional header starts at 0x58 (0x40+4+20), and 0x58+0xE0 = 0x138.
    PutU16(&pe[0x54], 0xE0);          // optional header size: the table is at 0x138
    for (int i = 0; i < 2; ++i) {
        char* section = &pe[0x138 + 40 * i];
        std::memcpy(section, i == 0 ? ".text" : ".data", 5);
        PutU32(section + 16, 0x100);              // raw size
        // The sections' raw data sits at 0x200 and 0x300, each 0x100 long, so it ends at 0x400.
        PutU32(section + 20, 0x200 + 0x100 * i);  // raw data at
    }
    return pe;
}

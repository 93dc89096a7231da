#include "download/PackageFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "download/ContainedFolder.h"
#include "platform/brannic/LittleEndian.h"
#include "platform/skarn/Logger.h"

namespace {

void LogRefusal(const char* archive, const std::string& name, const std::string& why)
{
    Skarn::Logger::Instance().LogFormat("%s: entry \"%s\" refused: %s", archive, name.c_str(), why.c_str());
}

// A read-only view of a whole file.
class CMappedFile {
public:
    explicit CMappedFile(const std::string& path)
    {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st{};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                m_data = static_cast<const unsigned char*>(p);
                m_size = static_cast<std::uint64_t>(st.st_size);
            }
        }
        ::close(fd);
    }
    ~CMappedFile()
    {
        if (m_data)
            ::munmap(const_cast<unsigned char*>(m_data), m_size);
    }
    const unsigned char* Data() const { return m_data; }
    std::uint64_t Size() const { return m_size; }

private:
    const unsigned char* m_data = nullptr;
    std::uint64_t m_size = 0;
};

bool Stopped(const CExtractStop& stop) { return stop && stop(); }

// An entry that failed: counted, and the folder's refusal kept when it was the folder's.
void CountFailure(CExtractReport& rep, int error)
{
    rep.failed += 1;
    if (rep.folderError == 0 && IsFolderRefusal(error))
        rep.folderError = error;
}

// Writes stored bytes in blocks, so that a stop is seen inside a large entry too.
bool WriteStored(CContainedFile& out, const unsigned char* data, std::uint64_t size, const CExtractStop& stop)
{
    constexpr std::uint64_t kBlock = 1 << 20;
    for (std::uint64_t done = 0; done < size; done += kBlock) {
        if (Stopped(stop) || !out.Write(data + done, static_cast<std::size_t>(std::min(kBlock, size - done))))
            return false;
    }
    return true;
}

// Inflates one zlib stream into the file; true when it ends exactly at `expected` bytes.
bool InflateInto(CContainedFile& out, const unsigned char* data, std::uint64_t size, std::uint64_t expected,
                 const CExtractStop& stop)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    std::vector<unsigned char> buffer(256 * 1024);
    std::uint64_t produced = 0;
    std::uint64_t consumed = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (Stopped(stop)) {
            rc = Z_DATA_ERROR;
            break;
        }
        if (zs.avail_in == 0 && consumed < size) {
            uInt take = static_cast<uInt>(std::min<std::uint64_t>(size - consumed, 1u << 30));
            zs.next_in = const_cast<Bytef*>(data + consumed);
            zs.avail_in = take;
            consumed += take;
        }
        zs.next_out = buffer.data();
        zs.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        std::size_t got = buffer.size() - zs.avail_out;
        produced += got;
        if (produced > expected || (got && !out.Write(buffer.data(), got))) {
            rc = Z_DATA_ERROR;
            break;
        }
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && consumed == size)
            break;  // the stream ends early
        if (rc == Z_BUF_ERROR)
            rc = Z_OK;
    }
    bool ended = rc == Z_STREAM_END && zs.avail_in == 0 && consumed == size;
    inflateEnd(&zs);
    return ended && produced == expected;
}

// minizip reads a cut-off end record as zeros; a zip archive must end with a complete end
// record whose comment reaches exactly to the end of the file.
bool HasCompleteZipEnd(const std::string& path)
{
    CMappedFile file(path);
    const std::uint64_t size = file.Size();
    if (!file.Data() || size < 22)
        return false;
    const std::uint64_t lowest = size > 22 + 0xFFFF ? size - 22 - 0xFFFF : 0;
    for (std::uint64_t pos = size - 22;; --pos) {
        const unsigned char* p = file.Data() + pos;
        if (p[0] == 'P' && p[1] == 'K' && p[2] == 5 && p[3] == 6 &&
            pos + 22 + LittleEndian::GetU16(p + 20) == size)
            return true;
        if (pos == lowest)
            return false;
    }
}

// The trailer of a package (its magic, and the whole size it gives equal to the file's): the
// entries' offset, their count and the package number; false for any other file.
struct CPackageTrailer {
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
    int number = -1;
};
bool ReadTrailer(const CMappedFile& file, CPackageTrailer* out)
{
    if (!file.Data() || file.Size() < kPackageTrailerSize)
        return false;
    const unsigned char* trailer = file.Data() + file.Size() - kPackageTrailerSize;
    if (LittleEndian::GetU32(trailer) != kPackageMagic || LittleEndian::GetU32(trailer + 12) != file.Size())
        return false;
    out->offset = LittleEndian::GetU32(trailer + 4);
    out->count = LittleEndian::GetU32(trailer + 8);
    out->number = static_cast<int>(LittleEndian::GetU32(trailer + 16) & 0x7FFFFFFF);
    return true;
}

constexpr std::uint64_t kBeyondTheFile = ~std::uint64_t{0};

std::uint64_t AddBounded(std::uint64_t a, std::uint64_t b) { return a > kBeyondTheFile - b ? kBeyondTheFile : a + b; }

// A number of `width` bytes at `at` of an ELF file, in the file's byte order.
std::uint64_t ElfNumber(const unsigned char* at, int width, bool bigEndian)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= std::uint64_t{at[bigEndian ? width - 1 - i : i]} << (8 * i);
    return value;
}

// Where an ELF file ends by its headers: past its header tables, every segment and every
// section that has bytes in the file. kBeyondTheFile when a table itself lies past the end.
std::uint64_t ElfEnd(const unsigned char* p, std::uint64_t size)
{
    const bool wide = size > 4 && p[4] == 2;  // ELFCLASS64
    const bool big = size > 5 && p[5] == 2;   // ELFDATA2MSB
    const std::uint64_t headerSize = wide ? 64 : 52;
    if (size < headerSize)
        return kBeyondTheFile;
    const int word = wide ? 8 : 4;
    auto get = [&](std::uint64_t at, int width) { return ElfNumber(p + at, width, big); };
    const std::uint64_t phoff = get(wide ? 0x20 : 0x1C, word), shoff = get(wide ? 0x28 : 0x20, word);
    const std::uint64_t phsize = get(wide ? 0x36 : 0x2A, 2), phnum = get(wide ? 0x38 : 0x2C, 2);
    const std::uint64_t shsize = get(wide ? 0x3A : 0x2E, 2), shnum = get(wide ? 0x3C : 0x30, 2);
    const std::uint64_t phend = phnum ? AddBounded(phoff, phnum * phsize) : 0;
    const std::uint64_t shend = shnum ? AddBounded(shoff, shnum * shsize) : 0;
    std::uint64_t end = std::max({headerSize, phend, shend});
    // Tables past the end, or of entries too small to read: the tables tell where it ends.
    const bool phread = phnum == 0 || phsize >= (wide ? 0x28u : 0x20u);
    const bool shread = shnum == 0 || shsize >= (wide ? 0x28u : 0x18u);
    if (end > size || !phread || !shread)
        return end;
    for (std::uint64_t i = 0; i < phnum; ++i) {
        const std::uint64_t at = phoff + i * phsize;
        end = std::max(end, AddBounded(get(at + (wide ? 8 : 4), word), get(at + (wide ? 0x20 : 0x10), word)));
    }
    for (std::uint64_t i = 0; i < shnum; ++i) {
        const std::uint64_t at = shoff + i * shsize;
        if (get(at + 4, 4) != 8)  // SHT_NOBITS has no bytes in the file
            end = std::max(end, AddBounded(get(at + (wide ? 0x18 : 0x10), word), get(at + (wide ? 0x20 : 0x14), word)));
    }
    return end;
}

// Where a Windows program ends by its headers: past its section table and the raw data of
// every section. 0 when it has no PE header; kBeyondTheFile when its headers lie past the end.
std::uint64_t PeEnd(const unsigned char* p, std::uint64_t size)
{
    if (size < 0x40)
        return kBeyondTheFile;
    const std::uint64_t pe = LittleEndian::GetU32(p + 0x3C);
    if (AddBounded(pe, 24) > size)
        return kBeyondTheFile;
    if (std::memcmp(p + pe, "PE\0\0", 4) != 0)
        return 0;
    const std::uint64_t sections = LittleEndian::GetU16(p + pe + 6);
    const std::uint64_t table = pe + 24 + LittleEndian::GetU16(p + pe + 20);
    std::uint64_t end = table + sections * 40;
    if (end > size)
        return end;
    for (std::uint64_t i = 0; i < sections; ++i) {
        const unsigned char* section = p + table + i * 40;
        const std::uint64_t raw = LittleEndian::GetU32(section + 16);
        if (raw != 0)
            end = std::max(end, AddBounded(LittleEndian::GetU32(section + 20), raw));
    }
    return end;
}

// Whether the bytes begin with an entry head of a package: a name (terminated within its 80
// bytes) that CheckEntryName takes, and, for a compressed entry, a zlib stream's header.
bool BeginsWithPackageEntry(const unsigned char* p, std::uint64_t size)
{
    if (size < kPackageEntryHeadSize)
        return false;
    const void* nul = std::memchr(p, 0, kPackagePathSize);
    if (nul == nullptr || nul == p)
        return false;
    const std::string name(reinterpret_cast<const char*>(p), static_cast<const unsigned char*>(nul) - p);
    if (CheckEntryName(name, false).empty())
        return false;
    if (LittleEndian::GetU32(p + 84) == 0 || size < kPackageEntryHeadSize + 2)
        return true;
    const unsigned cmf = p[kPackageEntryHeadSize], flg = p[kPackageEntryHeadSize + 1];
    return (cmf & 0x0F) == 8 && (cmf * 256 + flg) % 31 == 0;
}

}  // namespace

int PackageNumber(const std::string& path)
{
    CPackageTrailer trailer;
    return ReadTrailer(CMappedFile(path), &trailer) ? trailer.number : -1;
}

bool IsZipArchive(const std::string& path) { return HasCompleteZipEnd(path); }

CProgramFile InspectProgramFile(const std::string& path)
{
    CMappedFile file(path);
    const unsigned char* p = file.Data();
    const std::uint64_t size = file.Size();
    std::uint64_t end = 0;
    CProgramFile kind = CProgramFile::None;
    if (p != nullptr && size >= 4 && std::memcmp(p, "\x7f" "ELF", 4) == 0) {
        kind = CProgramFile::Native;
        end = ElfEnd(p, size);
    } else if (p != nullptr && size >= 2 && p[0] == 'M' && p[1] == 'Z') {
        kind = CProgramFile::Windows;
        end = PeEnd(p, size);
    }
    if (kind == CProgramFile::None || end == 0)
        return CProgramFile::None;
    if (end > size || (end < size && BeginsWithPackageEntry(p + end, size - end)))
        return CProgramFile::Cut;
    return kind;
}

int ExtractPackageFile(const std::string& path, const std::string& folder, CExtractReport* report,
                       const CExtractStop& stop)
{
    CExtractReport local;
    CExtractReport& rep = report ? *report : local;
    CMappedFile file(path);
    CPackageTrailer trailer;
    if (!ReadTrailer(file, &trailer))
        return -1;
    const unsigned char* base = file.Data();
    const std::uint64_t trailerStart = file.Size() - kPackageTrailerSize;
    const std::uint64_t count = trailer.count;
    const int number = trailer.number;
    std::uint64_t pos = trailer.offset;

    CContainedFolder target(folder);
    if (!target.IsOpen()) {
        CountFailure(rep, target.LastError());
        return number;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        if (Stopped(stop)) {
            rep.stopped = true;
            break;
        }
        if (pos > trailerStart || trailerStart - pos < kPackageEntryHeadSize) {
            rep.damaged = true;
            break;
        }
        const unsigned char* head = base + pos;
        const void* nul = std::memchr(head, 0, kPackagePathSize);
        const std::uint32_t fileSize = LittleEndian::GetU32(head + 80);
        const std::uint32_t storedSize = LittleEndian::GetU32(head + 84);
        const std::uint64_t dataSize = storedSize ? storedSize : fileSize;
        if (!nul || trailerStart - pos - kPackageEntryHeadSize < dataSize) {
            rep.damaged = true;
            break;
        }
        const unsigned char* data = head + kPackageEntryHeadSize;
        pos += kPackageEntryHeadSize + dataSize;

        std::string name(reinterpret_cast<const char*>(head), static_cast<const unsigned char*>(nul) - head);
        std::string why;
        std::string relative = CheckEntryName(name, false, &why);
        if (relative.empty()) {
            LogRefusal("package", name, why);
            rep.refused += 1;
            continue;
        }
        if (storedSize && fileSize > kBombMinSize && fileSize / storedSize > kBombRatio) {
            LogRefusal("package", name, "it would expand beyond the allowed ratio");
            rep.refused += 1;
            continue;
        }
        std::unique_ptr<CContainedFile> out = target.CreateFile(relative, &why);
        if (!out) {
            LogRefusal("package", name, why);
            CountFailure(rep, target.LastError());
            continue;
        }
        bool ok = storedSize ? InflateInto(*out, data, storedSize, fileSize, stop)
                             : WriteStored(*out, data, fileSize, stop);
        if (ok && out->Commit()) {
            rep.written += 1;
        } else if (Stopped(stop)) {
            rep.stopped = true;  // the entry's temporary file goes with `out`
            break;
        } else {
            Skarn::Logger::Instance().LogFormat("package: entry \"%s\" could not be written", name.c_str());
            CountFailure(rep, out->Error());
        }
    }
    return number;
}

int ExtractZipFile(const std::string& path, const std::string& folder, CExtractReport* report,
                   const CExtractStop& stop)
{
    CExtractReport local;
    CExtractReport& rep = report ? *report : local;
    unzFile zip = HasCompleteZipEnd(path) ? unzOpen64(path.c_str()) : nullptr;
    if (!zip)
        return 0;
    CContainedFolder target(folder);
    if (!target.IsOpen())
        CountFailure(rep, target.LastError());
    std::vector<char> buffer(256 * 1024);
    int rc = target.IsOpen() ? unzGoToFirstFile(zip) : UNZ_END_OF_LIST_OF_FILE;
    while (rc == UNZ_OK) {
        if (Stopped(stop)) {
            rep.stopped = true;
            break;
        }
        unz_file_info64 info{};
        char name[513] = {};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            rep.damaged = true;
            break;
        }
        bool utf8 = (info.flag & (1u << 11)) != 0;
        std::string why;
        bool isFolder = false;
        std::string relative = info.size_filename >= sizeof name ? std::string()
                                                                   : CheckEntryName(name, utf8, &why, &isFolder);
        if (info.size_filename >= sizeof name)
            why = "name too long";
        if (relative.empty()) {
            LogRefusal("zip", name, why);
            rep.refused += 1;
        } else if (info.uncompressed_size > kMaxEntrySize ||
                   (info.uncompressed_size > kBombMinSize &&
                    info.uncompressed_size / std::max<ZPOS64_T>(info.compressed_size, 1) > kBombRatio)) {
            LogRefusal("zip", name, "it would expand beyond the allowed size or ratio");
            rep.refused += 1;
        } else if (isFolder) {
            if (!target.CreateFolders(relative, &why)) {
                LogRefusal("zip", name, why);
                CountFailure(rep, target.LastError());
            }
        } else if (info.uncompressed_size != 0) {
            if (unzOpenCurrentFilePassword(zip, nullptr) != UNZ_OK) {
                rep.failed += 1;
                break;
            }
            std::unique_ptr<CContainedFile> out = target.CreateFile(relative, &why);
            bool ok = out != nullptr;
            if (!out)
                LogRefusal("zip", name, why);
            ZPOS64_T total = 0;
            for (;;) {
                if (Stopped(stop)) {
                    ok = false;
                    break;
                }
                int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
                if (n < 0) {
                    ok = false;
                    break;
                }
                if (n == 0)
                    break;
                total += static_cast<ZPOS64_T>(n);
                if (ok && !out->Write(buffer.data(), static_cast<std::size_t>(n)))
                    ok = false;
            }
            // Closing checks the entry's CRC.
            if (unzCloseCurrentFile(zip) != UNZ_OK || total != info.uncompressed_size)
                ok = false;
            if (ok && out->Commit()) {
                rep.written += 1;
            } else if (Stopped(stop)) {
                rep.stopped = true;  // the entry's temporary file goes with `out`
                break;
            } else {
                Skarn::Logger::Instance().LogFormat("zip: entry \"%s\" could not be unpacked", name);
                CountFailure(rep, out ? out->Error() : target.LastError());
                if (out)
                    break;  // damaged data: what follows cannot be trusted either
            }
        }
        rc = unzGoToNextFile(zip);
    }
    if (rc != UNZ_OK && rc != UNZ_END_OF_LIST_OF_FILE)
        rep.damaged = true;
    unzClose(zip);
    return 1;
}

void ReportLastError(const char* what, DWORD error)
{
    Skarn::Logger::Instance().LogFormat("%s failed with error %u: %s", what, static_cast<unsigned>(error),
                                        std::strerror(static_cast<int>(error)));
}

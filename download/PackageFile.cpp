#include "download/PackageFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <minizip/unzip.h>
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

// A file read by ranges from the caller's descriptor, never mapped: a file that another
// process shortens while it is read gives a short read (the range is missing), not SIGBUS.
// The size is the one the file had when the reader was made; only a plain file is read.
class CFileReader {
public:
    explicit CFileReader(int fd) : m_fd(fd)
    {
        struct stat st{};
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
            m_size = static_cast<std::uint64_t>(st.st_size);
    }

    bool IsOpen() const { return m_size != 0; }
    std::uint64_t Size() const { return m_size; }
    // The `length` bytes at `offset`, valid until the next call; null when they are not all
    // in the file (any more). Ranges near the last one are served from what was read ahead.
    const unsigned char* At(std::uint64_t offset, std::size_t length)
    {
        if (offset > m_size || length > m_size - offset)
            return nullptr;
        if (offset >= m_start && offset - m_start + length <= m_held)
            return m_buffer.data() + (offset - m_start);
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(std::max(length, kReadAhead), m_size - offset));
        if (m_buffer.size() < want)
            m_buffer.resize(want);
        m_start = offset;
        m_held = 0;
        while (m_held < want) {
            const ssize_t got =
                ::pread(m_fd, m_buffer.data() + m_held, want - m_held, static_cast<off_t>(offset + m_held));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            m_held += static_cast<std::size_t>(got);
        }
        return m_held >= length ? m_buffer.data() : nullptr;
    }

private:
    static constexpr std::size_t kReadAhead = 64 * 1024;
    int m_fd;
    std::uint64_t m_size = 0;
    std::vector<unsigned char> m_buffer;
    std::uint64_t m_start = 0;
    std::size_t m_held = 0;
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
bool WriteStored(CContainedFile& out, CFileReader& file, std::uint64_t offset, std::uint64_t size,
                 const CExtractStop& stop)
{
    constexpr std::uint64_t kBlock = 1 << 20;
    for (std::uint64_t done = 0; done < size; done += kBlock) {
        const auto length = static_cast<std::size_t>(std::min(kBlock, size - done));
        const unsigned char* block = Stopped(stop) ? nullptr : file.At(offset + done, length);
        if (block == nullptr || !out.Write(block, length))
            return false;
    }
    return true;
}

// Inflates one zlib stream into the file; true when it ends exactly at `expected` bytes.
bool InflateInto(CContainedFile& out, CFileReader& file, std::uint64_t offset, std::uint64_t size,
                 std::uint64_t expected, const CExtractStop& stop)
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
            const uInt take = static_cast<uInt>(std::min<std::uint64_t>(size - consumed, 256 * 1024));
            const unsigned char* data = file.At(offset + consumed, take);
            if (data == nullptr) {
                rc = Z_DATA_ERROR;
                break;
            }
            zs.next_in = const_cast<Bytef*>(data);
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
bool HasCompleteZipEnd(int fd)
{
    CFileReader file(fd);
    const std::uint64_t size = file.Size();
    if (size < 22)
        return false;
    const std::uint64_t lowest = size > 22 + 0xFFFF ? size - 22 - 0xFFFF : 0;
    const unsigned char* tail = file.At(lowest, static_cast<std::size_t>(size - lowest));
    if (tail == nullptr)
        return false;
    for (std::uint64_t pos = size - 22;; --pos) {
        const unsigned char* p = tail + (pos - lowest);
        if (p[0] == 'P' && p[1] == 'K' && p[2] == 5 && p[3] == 6 &&
            pos + 22 + LittleEndian::GetU16(p + 20) == size)
            return true;
        if (pos == lowest)
            return false;
    }
}

// minizip reads an archive through these, from the descriptor it was handed, by ranges
// (pread): never by a name. One stream per archive; `opaque` is it.
struct CZipStream {
    int fd = -1;
    ZPOS64_T size = 0;
    ZPOS64_T position = 0;
    bool failed = false;
};

voidpf ZCALLBACK OpenZipStream(voidpf opaque, const void*, int mode)
{
    return (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ ? opaque : nullptr;
}

uLong ZCALLBACK ReadZipStream(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto& zip = *static_cast<CZipStream*>(stream);
    uLong done = 0;
    while (done < size && zip.position < zip.size) {
        const ssize_t got = ::pread(zip.fd, static_cast<char*>(buffer) + done, size - done,
                                    static_cast<off_t>(zip.position));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            zip.failed = got < 0;
            break;
        }
        done += static_cast<uLong>(got);
        zip.position += static_cast<ZPOS64_T>(got);
    }
    return done;
}

uLong ZCALLBACK WriteZipStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellZipStream(voidpf, voidpf stream) { return static_cast<CZipStream*>(stream)->position; }

long ZCALLBACK SeekZipStream(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto& zip = *static_cast<CZipStream*>(stream);
    const ZPOS64_T base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                          : origin == ZLIB_FILEFUNC_SEEK_CUR ? zip.position
                                                             : zip.size;
    if (offset > ~ZPOS64_T{0} - base)
        return -1;
    zip.position = base + offset;
    return 0;
}

int ZCALLBACK CloseZipStream(voidpf, voidpf) { return 0; }

int ZCALLBACK ZipStreamError(voidpf, voidpf stream) { return static_cast<CZipStream*>(stream)->failed ? 1 : 0; }

// The trailer of a package (its magic, and the whole size it gives equal to the file's): the
// entries' offset, their count and the package number; false for any other file.
struct CPackageTrailer {
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
    int number = -1;
};
bool ReadTrailer(CFileReader& file, CPackageTrailer* out)
{
    const unsigned char* trailer =
        file.Size() < kPackageTrailerSize ? nullptr : file.At(file.Size() - kPackageTrailerSize, kPackageTrailerSize);
    if (trailer == nullptr || LittleEndian::GetU32(trailer) != kPackageMagic || LittleEndian::GetU32(trailer + 12) != file.Size())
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
std::uint64_t ElfEnd(CFileReader& file)
{
    const std::uint64_t size = file.Size();
    const unsigned char* ident = size >= 52 ? file.At(0, 6) : nullptr;
    if (ident == nullptr)
        return kBeyondTheFile;
    const bool wide = ident[4] == 2;  // ELFCLASS64
    const bool big = ident[5] == 2;   // ELFDATA2MSB
    const std::uint64_t headerSize = wide ? 64 : 52;
    if (size < headerSize)
        return kBeyondTheFile;
    const int word = wide ? 8 : 4;
    bool cut = false;  // the file was shortened while it was read
    auto get = [&](std::uint64_t at, int width) {
        const unsigned char* bytes = file.At(at, static_cast<std::size_t>(width));
        cut = cut || bytes == nullptr;
        return bytes != nullptr ? ElfNumber(bytes, width, big) : 0;
    };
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
    return cut ? kBeyondTheFile : end;
}

// Where a Windows program ends by its headers: past its section table and the raw data of
// every section. 0 when it has no PE header; kBeyondTheFile when its headers lie past the end.
std::uint64_t PeEnd(CFileReader& file)
{
    const std::uint64_t size = file.Size();
    const unsigned char* dos = size >= 0x40 ? file.At(0x3C, 4) : nullptr;
    if (dos == nullptr)
        return kBeyondTheFile;
    const std::uint64_t pe = LittleEndian::GetU32(dos);
    const unsigned char* head = AddBounded(pe, 24) > size ? nullptr : file.At(pe, 24);
    if (head == nullptr)
        return kBeyondTheFile;
    if (std::memcmp(head, "PE\0\0", 4) != 0)
        return 0;
    const std::uint64_t sections = LittleEndian::GetU16(head + 6);
    const std::uint64_t table = pe + 24 + LittleEndian::GetU16(head + 20);
    std::uint64_t end = table + sections * 40;
    if (end > size)
        return end;
    for (std::uint64_t i = 0; i < sections; ++i) {
        const unsigned char* section = file.At(table + i * 40, 40);
        if (section == nullptr)
            return kBeyondTheFile;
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

int PackageNumber(int fd)
{
    CPackageTrailer trailer;
    CFileReader file(fd);
    return ReadTrailer(file, &trailer) ? trailer.number : -1;
}

bool IsZipArchive(int fd) { return HasCompleteZipEnd(fd); }

CProgramFile InspectProgramFile(int fd)
{
    CFileReader file(fd);
    const std::uint64_t size = file.Size();
    const unsigned char* p = size >= 2 ? file.At(0, size >= 4 ? 4 : 2) : nullptr;
    std::uint64_t end = 0;
    CProgramFile kind = CProgramFile::None;
    if (p != nullptr && size >= 4 && std::memcmp(p, "\x7f" "ELF", 4) == 0) {
        kind = CProgramFile::Native;
        end = ElfEnd(file);
    } else if (p != nullptr && p[0] == 'M' && p[1] == 'Z') {
        kind = CProgramFile::Windows;
        end = PeEnd(file);
    }
    if (kind == CProgramFile::None || end == 0)
        return CProgramFile::None;
    if (end > size)
        return CProgramFile::Cut;
    // What follows the program: as much of it as an entry's head and a zlib header take.
    const auto rest = static_cast<std::size_t>(std::min<std::uint64_t>(size - end, kPackageEntryHeadSize + 2));
    const unsigned char* after = end < size ? file.At(end, rest) : nullptr;
    if (after != nullptr && BeginsWithPackageEntry(after, rest))
        return CProgramFile::Cut;
    return kind;
}

int ExtractPackageFile(int fd, CContainedFolder& target, CExtractReport* report, const CExtractStop& stop)
{
    CExtractReport local;
    CExtractReport& rep = report ? *report : local;
    CFileReader file(fd);
    CPackageTrailer trailer;
    if (!ReadTrailer(file, &trailer))
        return -1;
    const std::uint64_t trailerStart = file.Size() - kPackageTrailerSize;
    const std::uint64_t count = trailer.count;
    const int number = trailer.number;
    std::uint64_t pos = trailer.offset;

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
        const unsigned char* head = file.At(pos, kPackageEntryHeadSize);
        const void* nul = head != nullptr ? std::memchr(head, 0, kPackagePathSize) : nullptr;
        if (!nul) {
            rep.damaged = true;
            break;
        }
        const std::uint32_t fileSize = LittleEndian::GetU32(head + 80);
        const std::uint32_t storedSize = LittleEndian::GetU32(head + 84);
        const std::uint64_t dataSize = storedSize ? storedSize : fileSize;
        if (trailerStart - pos - kPackageEntryHeadSize < dataSize) {
            rep.damaged = true;
            break;
        }
        std::string name(reinterpret_cast<const char*>(head), static_cast<const unsigned char*>(nul) - head);
        const std::uint64_t data = pos + kPackageEntryHeadSize;
        pos += kPackageEntryHeadSize + dataSize;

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
        bool ok = storedSize ? InflateInto(*out, file, data, storedSize, fileSize, stop)
                             : WriteStored(*out, file, data, fileSize, stop);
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

int ExtractZipFile(int fd, CContainedFolder& target, CExtractReport* report, const CExtractStop& stop)
{
    CExtractReport local;
    CExtractReport& rep = report ? *report : local;
    CZipStream stream;
    stream.fd = fd;
    stream.size = CFileReader(fd).Size();
    zlib_filefunc64_def io = {OpenZipStream, ReadZipStream,  WriteZipStream, TellZipStream,
                              SeekZipStream, CloseZipStream, ZipStreamError, &stream};
    unzFile zip = HasCompleteZipEnd(fd) ? unzOpen2_64("", &io) : nullptr;
    if (!zip)
        return 0;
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

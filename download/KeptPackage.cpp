/*
 * Checks, writes and removes a kept package and the proof file beside it, reaching both only by
 * name inside a folder descriptor, never by a full path. OpenOwnFolderOf comes first and yields
 * that descriptor and the leaf name that every later call takes. CheckKeptPackage opens the proof
 * and requires it to be the user's own file, parses it strictly with ParseKeptProof, then opens
 * the package and compares its size and its streamed SHA-256 with the proof. Only a Proven check
 * hands the package's open descriptor to the caller. WriteKeptProof and RemoveKeptPackage unlink
 * by name, so a link standing at either name is removed itself, never written through.
 */
#include "download/KeptPackage.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/brannic/Digest.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/AtomicFile.h"

namespace {

// FormatKeptProof writes this as the first line, and ParseKeptProof refuses any text whose first
// line differs.
constexpr std::string_view kFormatLine = "kept-package 1";
constexpr std::size_t kMaxTagSize = 256;
constexpr std::size_t kMaxDateSize = 64;
// 32 bytes give 64 hex digits; FinalDigestText returns "" for a digest of any other size, so such
// a digest never matches a proof.
constexpr std::size_t kDigestSize = 32;  // SHA-256
constexpr std::size_t kReadBlock = 256 * 1024;

// A plain file of the folder opened for reading, never through a link and never waiting on
// a FIFO; -1 (errno set) otherwise.
int OpenPlainFile(int folder, const std::string& name, struct stat* info)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO; O_NOFOLLOW refuses a link at the name; the
    // fstat below then turns away anything but a regular file.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        ::close(fd);
        // Any errno but ENOENT, so CheckKeptPackage reports "there but not a plain file" as Stale
        // instead of None.
        errno = ENODEV;
        return -1;
    }
    return fd;
}

// Whether a file is as this program makes a package or its proof: the user's own, and
// writable by no one else. In a folder others may write (a shared one), a package and proof
// that another user laid there prove nothing.
bool IsOwnFile(const struct stat& info)
{
    // Group or others holding write permission is enough to refuse, even when the owner matches.
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Reads until `size` bytes or the end of the file; -1 on failure.
long ReadSome(int fd, char* buffer, std::size_t size)
{
    std::size_t got = 0;
    // A single read may return fewer bytes than asked; the loop stops only at `size`, at end of
    // file, or on an error other than EINTR.
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

bool IsLowerHex(std::string_view text, std::size_t size)
{
    if (text.size() != size)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool IsPrintableAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

// The SHA-256 digest (hex) of an open file's bytes; "" when reading failed, the crypto library
// is missing or `stop` said so.
std::string DigestOfFile(int fd, const std::function<bool()>& stop, bool* stopped)
{
    Brannic::CDigest digest(Brannic::DigestKind::Sha256);
    std::string buffer(kReadBlock, '\0');
    for (;;) {
        // Asked before each 256 KiB block: a 1 GiB package is asked about 4096 times.
        if (stop && stop()) {
            *stopped = true;
            return "";
        }
        const long n = ReadSome(fd, buffer.data(), buffer.size());
        if (n < 0)
            return "";
        if (n == 0)
            break;
        digest.Update(buffer.data(), static_cast<std::size_t>(n));
    }
    return FinalDigestText(digest);
}

}  // namespace

int OpenOwnFolderOf(const std::string& target, std::string* leaf)
{
    // Examples: "/a/b/Game.EXE" gives folder "/a/b" and leaf "Game.EXE"; "Game.EXE" gives ".";
    // "/Game.EXE" gives "/".
    const std::size_t slash = target.rfind('/');
    *leaf = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    // O_PATH gives a handle used only to name files with the *at calls; O_NOFOLLOW refuses a link
    // as the folder's last component.
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    // A failed open is returned as -1 with open's own errno; only a folder that opened but belongs
    // to another user is turned into EPERM.
    if (fd >= 0 && (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid())) {
        Skarn::Logger::Instance().LogFormat("download: %s is not the user's own folder", folder.c_str());
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

std::string FinalDigestText(Brannic::CDigest& digest)
{
    unsigned char out[Brannic::kMaxDigestSize];
    const std::size_t size = digest.Final(out);
    if (size != kDigestSize)
        return "";
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    // High nibble first: a byte 0x3c becomes "3c", so the text is twice the digest's length, all
    // lower case.
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[out[i] >> 4];
        text += kDigits[out[i] & 15];
    }
    return text;
}

std::string KeptProofPath(const std::string& target) { return target + ".kept"; }

std::string StrongEntityTag(std::string_view value)
{
    // "\"5f2-1a2b\"" is taken; a weak "W/\"5f2\"" fails because its first byte is not a quote.
    if (value.size() < 2 || value.size() > kMaxTagSize || value.front() != '"' || value.back() != '"')
        return "";
    // Only the bytes between the quotes are checked: no space or control byte, no quote, no DEL;
    // bytes above 0x7F pass.
    for (unsigned char c : value.substr(1, value.size() - 2))
        if (c < 0x21 || c == '"' || c == 0x7F)
            return "";
    return std::string(value);
}

std::string SendableDate(std::string_view value)
{
    return !value.empty() && value.size() <= kMaxDateSize && IsPrintableAscii(value) ? std::string(value) : "";
}

std::vector<std::string> ConditionalHeaders(const CKeptProof& proof)
{
    // At most one condition is sent, and the entity tag wins when both validators are kept.
    if (!proof.etag.empty())
        return {"If-None-Match: " + proof.etag};
    if (!proof.lastModified.empty())
        return {"If-Modified-Since: " + proof.lastModified};
    return {};
}

std::string FormatKeptProof(const CKeptProof& proof)
{
    std::string text = std::string(kFormatLine) + "\n";
    text += "url " + proof.url + "\n";
    text += "from " + proof.from + "\n";
    if (!proof.etag.empty())
        text += "etag " + proof.etag + "\n";
    if (!proof.lastModified.empty())
        text += "last-modified " + proof.lastModified + "\n";
    // The length is always written, so a proof of a zero-byte package still carries its line.
    text += "length " + std::to_string(proof.length) + "\n";
    text += "sha256 " + proof.sha256 + "\n";
    return text;
}

bool ParseKeptProof(std::string_view text, CKeptProof* proof, std::string* why)
{
    auto refuse = [why](const char* reason) {
        if (why != nullptr)
            *why = reason;
        return false;
    };
    // CheckKeptPackage reads one byte more than kMaxProofSize, so an oversized file reaches this
    // refusal instead of being read cut short.
    if (text.size() > kMaxProofSize)
        return refuse("too long");
    // With the text ending in '\n', every find below succeeds, so remove_prefix(end + 1) never
    // goes past the end.
    if (text.empty() || text.back() != '\n')
        return refuse("its last line is cut off");
    CKeptProof read;
    // Indexed in the order of kNames, so each name may appear at most once.
    bool seen[6] = {};
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!IsPrintableAscii(line))
            return refuse("a line holds a byte other than printable ASCII");
        if (first) {
            if (line != kFormatLine)
                return refuse("not of the kept-package format");
            first = false;
            continue;
        }
        // Split at the first space only: "last-modified Mon, 14 Dec 2026 20:00:00 GMT" keeps the
        // whole date as its value.
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos)
            return refuse("a line without a value");
        const std::string_view name = line.substr(0, blank);
        const std::string_view value = line.substr(blank + 1);
        static constexpr std::string_view kNames[] = {"url", "from", "etag", "last-modified", "length", "sha256"};
        std::size_t field = 0;
        while (field < std::size(kNames) && kNames[field] != name)
            ++field;
        if (field == std::size(kNames))
            return refuse("an unknown line");
        if (seen[field])
            return refuse("a line given twice");
        seen[field] = true;
        switch (field) {
        case 0:
            read.url = value;
            break;
        case 1:
            read.from = value;
            break;
        case 2:
            read.etag = StrongEntityTag(value);
            if (read.etag.empty())
                return refuse("not a strong entity tag");
            break;
        case 3:
            read.lastModified = SendableDate(value);
            if (read.lastModified.empty())
                return refuse("not a date that may be sent");
            break;
        case 4: {
            // "0" is taken but "0123", "12x", "" and anything above 4294967295 are refused.
            const auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), read.length);
            // Downloads are of at most 4 GiB - 1 (their counts are 32 bits).
            if (value.empty() || error != std::errc() || at != value.data() + value.size() ||
                (value.size() > 1 && value.front() == '0') || read.length > 0xFFFFFFFFu)
                return refuse("not a length");
            break;
        }
        case 5:
            if (!IsLowerHex(value, 2 * kDigestSize))
                return refuse("not a SHA-256 digest");
            read.sha256 = value;
            break;
        }
    }
    // The length is checked through `seen` because 0 is a valid length and cannot mark a missing
    // line.
    if (read.url.empty() || read.from.empty() || !seen[4] || read.sha256.empty())
        return refuse("a line is missing");
    if (read.etag.empty() && read.lastModified.empty())
        return refuse("no validator of the server");
    *proof = std::move(read);
    return true;
}

CKeptCheck CheckKeptPackage(int folder, const std::string& leaf, const std::string& target, CKeptProof* proof,
                            CFd* package, const std::function<bool()>& stop)
{
    const std::string proofLeaf = leaf + ".kept";
    struct stat info {};
    const CFd proofFile(OpenPlainFile(folder, proofLeaf, &info));
    // Only a missing proof counts as no kept package, and it is not logged; every other failure
    // below is logged as Stale.
    if (proofFile.Get() < 0 && errno == ENOENT)
        return CKeptCheck::None;
    auto stale = [&target](const char* reason) {
        Skarn::Logger::Instance().LogFormat("download: the package kept at %s is not proven: %s", target.c_str(),
                                            reason);
        return CKeptCheck::Stale;
    };
    if (proofFile.Get() < 0)
        return stale("its proof is no plain file that can be read");
    if (!IsOwnFile(info))
        return stale("its proof is not the user's own file");
    std::string text(kMaxProofSize + 1, '\0');
    const long n = ReadSome(proofFile.Get(), text.data(), text.size());
    if (n < 0)
        return stale("its proof cannot be read");
    text.resize(static_cast<std::size_t>(n));
    std::string why;
    if (!ParseKeptProof(text, proof, &why))
        return stale(("its proof is damaged: " + why).c_str());

    // `info` is reused: from here on it describes the package, not the proof.
    CFd file(OpenPlainFile(folder, leaf, &info));
    if (file.Get() < 0)
        return stale("the package is no plain file that can be read");
    if (!IsOwnFile(info))
        return stale("the package is not the user's own file");
    // Sizes are compared before hashing, so a package of the wrong size costs no read of its
    // bytes.
    if (static_cast<std::uint64_t>(info.st_size) != proof->length)
        return stale("its length is not the one downloaded");
    bool stopped = false;
    const std::string digest = DigestOfFile(file.Get(), stop, &stopped);
    // A stopped check is None, not Stale: nothing is logged or treated as damaged, and the files
    // stay for a later check.
    if (stopped)
        return CKeptCheck::None;
    if (digest != proof->sha256)
        return stale("its bytes are not the ones downloaded");
    *package = std::move(file);
    return CKeptCheck::Proven;
}

int WriteKeptProof(int folder, const std::string& leaf, const CKeptProof& proof)
{
    const std::string name = leaf + ".kept";
    // Temporaries left by an earlier interrupted write of this proof are cleared before the new
    // one is made.
    win32::RemoveStrayTemporariesAt(folder, name);
    // A name already there (an older proof, or a link) goes first: the new proof is linked
    // into place, which never writes through what stands at the name.
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
        return errno;
    // Created in one step through the folder, so a reader finds either no proof or a complete one.
    return win32::CreateFileAtomicallyAt(folder, name, FormatKeptProof(proof), 0644);
}

void RemoveKeptPackage(int folder, const std::string& leaf, const std::string& target)
{
    // The proof first: a package left without one is never taken for the server's file.
    for (const bool isProof : {true, false})
        if (::unlinkat(folder, (isProof ? leaf + ".kept" : leaf).c_str(), 0) != 0 && errno != ENOENT)
            Skarn::Logger::Instance().LogFormat("download: %s could not be removed: %s",
                                                (isProof ? KeptProofPath(target) : target).c_str(),
                                                std::strerror(errno));
}

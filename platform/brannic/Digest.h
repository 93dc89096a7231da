// Message digests (MD5, SHA-256) of the crypto library, which is loaded at the first digest
// rather than at the program's start.
#pragma once

#include <cstddef>

namespace Brannic {

enum class DigestKind { Md5, Sha256 };

inline constexpr std::size_t kMaxDigestSize = 64;

// The digest of `size` bytes at `data` into `out` (kMaxDigestSize bytes of room); its
// length, or 0 when the crypto library is missing or fails.
std::size_t Digest(DigestKind kind, const void* data, std::size_t size, unsigned char* out);

// A digest of bytes that come block by block (a file as it is written or read).
class CDigest {
public:
    explicit CDigest(DigestKind kind);
    ~CDigest();
    CDigest(const CDigest&) = delete;
    CDigest& operator=(const CDigest&) = delete;

    // Begins again with no bytes.
    void Reset();
    void Update(const void* data, std::size_t size);
    // The digest of the bytes since the start into `out` (kMaxDigestSize bytes of room); its
    // length, or 0 when the crypto library is missing or failed on the way. The digest
    // begins again after it.
    std::size_t Final(unsigned char* out);

private:
    DigestKind m_kind;
    void* m_context = nullptr;  // the library's context; null when it failed
};

}  // namespace Brannic

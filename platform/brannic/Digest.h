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

}  // namespace Brannic

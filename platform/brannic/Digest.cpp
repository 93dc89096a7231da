#include "platform/brannic/Digest.h"

#include "platform/win32/LazyLibrary.h"

#include <openssl/evp.h>

#include <cstdio>

namespace Brannic {

namespace {

static_assert(EVP_MAX_MD_SIZE <= kMaxDigestSize);

struct CryptoLibrary {
    decltype(&EVP_MD_fetch) fetch = nullptr;
    decltype(&EVP_Digest) digest = nullptr;
    // The algorithms, fetched once: looking one up by name on every digest costs more than
    // the digest of a password.
    const EVP_MD* md5 = nullptr;
    const EVP_MD* sha256 = nullptr;
};

// Null when the library is missing (said once on standard error); an algorithm it lacks
// stays null.
const CryptoLibrary* Crypto()
{
    static const CryptoLibrary* const crypto = []() -> const CryptoLibrary* {
        static win32::CLazyLibrary library("libcrypto.so.3");
        static CryptoLibrary calls;
        if (library.Open() && library.Find(calls.fetch, "EVP_MD_fetch") && library.Find(calls.digest, "EVP_Digest")) {
            calls.md5 = calls.fetch(nullptr, "MD5", nullptr);
            calls.sha256 = calls.fetch(nullptr, "SHA256", nullptr);
            return &calls;
        }
        std::fprintf(stderr, "digests: %s\n", library.Error().c_str());
        return nullptr;
    }();
    return crypto;
}

}  // namespace

std::size_t Digest(DigestKind kind, const void* data, std::size_t size, unsigned char* out)
{
    const CryptoLibrary* crypto = Crypto();
    if (crypto == nullptr)
        return 0;
    static const unsigned char kEmpty = 0;
    unsigned int length = 0;
    const EVP_MD* algorithm = kind == DigestKind::Md5 ? crypto->md5 : crypto->sha256;
    if (algorithm == nullptr)
        return 0;
    if (crypto->digest(data != nullptr ? data : &kEmpty, data != nullptr ? size : 0, out, &length, algorithm,
                       nullptr) != 1)
        return 0;
    return length;
}

}  // namespace Brannic

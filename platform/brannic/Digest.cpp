/*
 * Loads the crypto library at the first digest, finds the seven EVP calls it needs and looks up
 * MD5 and SHA-256 once, all kept in one function-local static that every call shares. Digest
 * hashes a whole block in one library call. CDigest keeps a library context: Reset sets it up,
 * Update feeds it and Final finishes it and then calls Reset, so one object can hash several texts
 * in turn. Any failed library call frees the context and leaves it null, and Update and Final then
 * do nothing or give 0 until a Reset succeeds.
 */
#include "platform/brannic/Digest.h"

#include "platform/win32/LazyLibrary.h"

#include <openssl/evp.h>

#include <cstdio>

namespace Brannic {

namespace {

// Any digest the library writes fits the kMaxDigestSize bytes that callers provide for `out`.
static_assert(EVP_MAX_MD_SIZE <= kMaxDigestSize);

struct CryptoLibrary {
    decltype(&EVP_MD_fetch) fetch = nullptr;
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&EVP_MD_CTX_new) contextNew = nullptr;
    decltype(&EVP_MD_CTX_free) contextFree = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;
    // The algorithms, fetched once: looking one up by name on every digest costs more than
    // the digest of a password.
    const EVP_MD* md5 = nullptr;
    const EVP_MD* sha256 = nullptr;
};

// Null when the library is missing (said once on standard error); an algorithm it lacks
// stays null.
const CryptoLibrary* Crypto()
{
    // The lambda runs once, on the first call; C++ makes that first run thread-safe, so threads
    // that race to the first digest all get the same answer.
    static const CryptoLibrary* const crypto = []() -> const CryptoLibrary* {
        static win32::CLazyLibrary library("libcrypto.so.3");
        static CryptoLibrary calls;
        // The calls are looked up in order and the chain stops at the first one that is not found,
        // so a library that lacks any one of the seven counts as missing.
        if (library.Open() && library.Find(calls.fetch, "EVP_MD_fetch") && library.Find(calls.digest, "EVP_Digest") &&
            library.Find(calls.contextNew, "EVP_MD_CTX_new") && library.Find(calls.contextFree, "EVP_MD_CTX_free") &&
            library.Find(calls.init, "EVP_DigestInit_ex") && library.Find(calls.update, "EVP_DigestUpdate") &&
            library.Find(calls.final, "EVP_DigestFinal_ex")) {
            // The fetch can answer null for an algorithm the library does not offer, and the
            // struct is still returned; a digest of that kind then gives 0.
            calls.md5 = calls.fetch(nullptr, "MD5", nullptr);
            calls.sha256 = calls.fetch(nullptr, "SHA256", nullptr);
            return &calls;
        }
        std::fprintf(stderr, "digests: %s\n", library.Error().c_str());
        return nullptr;
    }();
    return crypto;
}

const EVP_MD* Algorithm(const CryptoLibrary& crypto, DigestKind kind)
{
    // Any kind other than Md5 reads as SHA-256.
    return kind == DigestKind::Md5 ? crypto.md5 : crypto.sha256;
}

}  // namespace

std::size_t Digest(DigestKind kind, const void* data, std::size_t size, unsigned char* out)
{
    const CryptoLibrary* crypto = Crypto();
    if (crypto == nullptr)
        return 0;
    // Null data is passed as a pointer to this byte with a size of 0, so the library always gets a
    // real pointer and the result is the digest of no bytes.
    static const unsigned char kEmpty = 0;
    unsigned int length = 0;
    const EVP_MD* algorithm = Algorithm(*crypto, kind);
    if (algorithm == nullptr)
        return 0;
    if (crypto->digest(data != nullptr ? data : &kEmpty, data != nullptr ? size : 0, out, &length, algorithm,
                       nullptr) != 1)
        return 0;
    return length;
}

CDigest::CDigest(DigestKind kind) : m_kind(kind) { Reset(); }

CDigest::~CDigest()
{
    if (m_context != nullptr)
        Crypto()->contextFree(static_cast<EVP_MD_CTX*>(m_context));
}

void CDigest::Reset()
{
    const CryptoLibrary* crypto = Crypto();
    if (crypto == nullptr || Algorithm(*crypto, m_kind) == nullptr)
        return;
    // The context is made once and kept, so each later Reset only sets it up again.
    if (m_context == nullptr)
        m_context = crypto->contextNew();
    if (m_context != nullptr && crypto->init(static_cast<EVP_MD_CTX*>(m_context), Algorithm(*crypto, m_kind), nullptr) != 1) {
        crypto->contextFree(static_cast<EVP_MD_CTX*>(m_context));
        m_context = nullptr;
    }
}

void CDigest::Update(const void* data, std::size_t size)
{
    // A size of 0 skips the library call, so null data with no bytes is allowed.
    if (m_context != nullptr && size != 0 && Crypto()->update(static_cast<EVP_MD_CTX*>(m_context), data, size) != 1) {
        Crypto()->contextFree(static_cast<EVP_MD_CTX*>(m_context));
        m_context = nullptr;
    }
}

std::size_t CDigest::Final(unsigned char* out)
{
    unsigned int length = 0;
    const bool done = m_context != nullptr && Crypto()->final(static_cast<EVP_MD_CTX*>(m_context), out, &length) == 1;
    // The object begins again whether or not the finish worked, and a context that failed gets a
    // new one here.
    Reset();
    return done ? length : 0;
}

}  // namespace Brannic

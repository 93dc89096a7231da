#include "platform/brannic/MD5Encrypt.h"

#include <openssl/evp.h>

#include <cstring>

void CMD5Encrypt::EncryptData(const char* srcData, char result[kResultSize])
{
    const char* text = srcData != nullptr ? srcData : "";
    EncryptData(text, std::strlen(text), result);
}

namespace {

// The algorithm, fetched once: looking it up by name on every digest costs more than the
// digest of a password.
const EVP_MD* Md5()
{
    static EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md5 != nullptr ? md5 : EVP_md5();
}

}  // namespace

void CMD5Encrypt::EncryptData(const void* data, std::size_t size, char result[kResultSize])
{
    static constexpr char kDigits[] = "0123456789abcdef";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    static const unsigned char kEmpty = 0;
    if (data == nullptr) {
        data = &kEmpty;
        size = 0;
    }
    if (EVP_Digest(data, size, digest, &digestSize, Md5(), nullptr) != 1 || digestSize != 16) {
        // Only a broken crypto library gets here; an empty text never matches a real digest.
        result[0] = '\0';
        return;
    }
    for (unsigned int i = 0; i < 16; ++i) {
        result[2 * i] = kDigits[digest[i] >> 4];
        result[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    result[32] = '\0';
}

/*
 * Gives the MD5 of a text or a byte block as lowercase hexadecimal text, using Brannic::Digest.
 * The text form measures the text with strlen and passes it on to the byte form.
 */
#include "platform/brannic/MD5Encrypt.h"

#include "platform/brannic/Digest.h"

#include <cstring>

void CMD5Encrypt::EncryptData(const char* srcData, char result[kResultSize])
{
    const char* text = srcData != nullptr ? srcData : "";
    EncryptData(text, std::strlen(text), result);
}

void CMD5Encrypt::EncryptData(const void* data, std::size_t size, char result[kResultSize])
{
    static constexpr char kDigits[] = "0123456789abcdef";
    unsigned char digest[Brannic::kMaxDigestSize];
    if (data == nullptr)
        size = 0;
    // An MD5 digest is 16 bytes long, so any other answer, including 0, is a failure.
    if (Brannic::Digest(Brannic::DigestKind::Md5, data, size, digest) != 16) {
        // Only a broken crypto library gets here; an empty text never matches a real digest.
        result[0] = '\0';
        return;
    }
    // The high four bits come first: byte 0x3a becomes "3a".
    for (unsigned int i = 0; i < 16; ++i) {
        result[2 * i] = kDigits[digest[i] >> 4];
        result[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    result[32] = '\0';
}

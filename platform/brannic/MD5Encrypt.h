// MD5 digest text of the service library: the 32 lowercase hexadecimal digits of the MD5
// of a text, as passwords leave the client and web addresses are signed.
#pragma once

#include <cstddef>

class CMD5Encrypt {
public:
    static constexpr std::size_t kResultSize = 33;  // 32 digits and a zero

    // Writes the digest of the zero-ended text `srcData` (null reads as "") into `result`,
    // which must hold kResultSize bytes: 32 lowercase hexadecimal digits and a zero.
    static void EncryptData(const char* srcData, char result[kResultSize]);

    // The same over `size` bytes of data.
    static void EncryptData(const void* data, std::size_t size, char result[kResultSize]);
};

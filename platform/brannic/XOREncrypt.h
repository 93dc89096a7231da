// XOR cipher of the service library, used for passwords that a user asked to remember.
//
// It hides a text from a casual look at the stored value; it is not protection against
// anyone who has this program. The enciphered form is a text of uppercase hexadecimal
// digits (two per byte), so it can be stored wherever a text can. Only the round trip is
// promised: CrevasseData gives back exactly what EncryptData was given.
#pragma once

#include <cstddef>

class CXOREncrypt {
public:
    // Enciphers the zero-ended text `srcData` (null reads as "") into `out`, which holds
    // `outSize` bytes. Returns the length of the enciphered text (without its zero). When it
    // does not fit, `out` becomes "" (when outSize > 0) and the result is 0.
    static std::size_t EncryptData(const char* srcData, char* out, std::size_t outSize);

    // Deciphers a text made by EncryptData into `out` (`outSize` bytes, zero-ended). Returns
    // the length of the plain text. A text that is not such a cipher (odd length, a byte that
    // is not a hexadecimal digit), or a plain text that does not fit, gives "" and 0.
    static std::size_t CrevasseData(const char* srcData, char* out, std::size_t outSize);
};

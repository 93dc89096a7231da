// XOR cipher of the service library, used for passwords that a user asked to remember.
//
// The text is XORed with a key stream drawn from a key that the program sets once (the
// lobby makes a random key per installation and keeps it in a file of its own); no key is
// compiled into the program, and without a key nothing is enciphered or deciphered. It
// hides a stored password from whoever reads the stored value without the key file. The
// enciphered form is a text of uppercase hexadecimal digits (two per byte), so it can be
// stored wherever a text can. Only the round trip is promised, under the same key:
// CrevasseData gives back exactly what EncryptData was given.
#pragma once

#include <cstddef>

class CXOREncrypt {
public:
    // The key of every later call (at least 16 bytes; a shorter key, or none, leaves the
    // cipher without a key). Safe from any thread.
    static void SetKey(const void* key, std::size_t size);
    static bool HasKey();

    // Enciphers the zero-ended text `srcData` (null reads as "") into `out`, which holds
    // `outSize` bytes. Returns the length of the enciphered text (without its zero). When it
    // does not fit, or no key is set, `out` becomes "" (when outSize > 0) and the result is 0.
    static std::size_t EncryptData(const char* srcData, char* out, std::size_t outSize);

    // Deciphers a text made by EncryptData into `out` (`outSize` bytes, zero-ended). Returns
    // the length of the plain text. A text that is not such a cipher (odd length, a byte that
    // is not a hexadecimal digit), a plain text that does not fit, or a missing key gives ""
    // and 0.
    static std::size_t CrevasseData(const char* srcData, char* out, std::size_t outSize);
};

#include "platform/brannic/XOREncrypt.h"

#include <cstring>

namespace {

constexpr unsigned char kKey[16] = {0x5A, 0xC3, 0x17, 0x8E, 0x2B, 0xF0, 0x64, 0x9D,
                                    0x31, 0xA7, 0x4C, 0xE2, 0x08, 0x7B, 0xD6, 0x95};

unsigned char KeyByte(std::size_t i)
{
    return static_cast<unsigned char>(kKey[i % sizeof(kKey)] ^ static_cast<unsigned char>(i * 0x3B));
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::size_t Fail(char* out, std::size_t outSize)
{
    if (out != nullptr && outSize > 0)
        out[0] = '\0';
    return 0;
}

}  // namespace

std::size_t CXOREncrypt::EncryptData(const char* srcData, char* out, std::size_t outSize)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char* text = srcData != nullptr ? srcData : "";
    const std::size_t length = std::strlen(text);
    if (out == nullptr || outSize == 0 || length > (outSize - 1) / 2)
        return Fail(out, outSize);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]) ^ KeyByte(i);
        out[2 * i] = kDigits[c >> 4];
        out[2 * i + 1] = kDigits[c & 0x0F];
    }
    out[2 * length] = '\0';
    return 2 * length;
}

std::size_t CXOREncrypt::CrevasseData(const char* srcData, char* out, std::size_t outSize)
{
    const char* text = srcData != nullptr ? srcData : "";
    const std::size_t cipherLength = std::strlen(text);
    const std::size_t length = cipherLength / 2;
    if (out == nullptr || outSize == 0 || cipherLength % 2 != 0 || length > outSize - 1)
        return Fail(out, outSize);
    for (std::size_t i = 0; i < length; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return Fail(out, outSize);
        const unsigned char c = static_cast<unsigned char>((high << 4) | low) ^ KeyByte(i);
        // A zero inside would cut the plain text short: such a cipher cannot have come from
        // EncryptData, which never sees a zero inside its text.
        if (c == 0)
            return Fail(out, outSize);
        out[i] = static_cast<char>(c);
    }
    out[length] = '\0';
    return length;
}

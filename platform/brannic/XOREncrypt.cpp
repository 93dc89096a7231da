/*
 * Keeps one key for the whole process behind a mutex, and takes it only when it is at least 16
 * bytes long. KeyStream makes key bytes from SHA-256 of the key followed by a four-byte block
 * counter, 32 bytes per block. EncryptData XORs each text byte with the key byte at the same place
 * and writes it as two uppercase hex digits. CrevasseData reads the digit pairs back and XORs
 * again. Both write "" and return 0 on failure.
 */
#include "platform/brannic/XOREncrypt.h"

#include "platform/brannic/Digest.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr std::size_t kMinimumKeySize = 16;

struct KeyState {
    std::mutex lock;
    std::vector<unsigned char> key;
};

KeyState& Key()
{
    static KeyState state;
    return state;
}

// The key stream for a text of `length` bytes: SHA-256 of the key and the block number,
// block after block. Empty when no key is set.
std::vector<unsigned char> KeyStream(std::size_t length)
{
    KeyState& state = Key();
    std::lock_guard<std::mutex> hold(state.lock);
    std::vector<unsigned char> stream;
    if (state.key.size() < kMinimumKeySize)
        return stream;
    // The input is the key followed by four counter bytes, which each block writes over in turn.
    std::vector<unsigned char> input(state.key);
    input.resize(state.key.size() + 4);
    // The stream grows 32 bytes per block until it reaches `length`: a 40-byte text takes blocks 0
    // and 1, 64 bytes in all.
    for (std::uint32_t block = 0; stream.size() < length; ++block) {
        for (int i = 0; i < 4; ++i)
            input[state.key.size() + static_cast<std::size_t>(i)] = static_cast<unsigned char>(block >> (8 * i));
        unsigned char digest[Brannic::kMaxDigestSize];
        const std::size_t digestSize = Brannic::Digest(Brannic::DigestKind::Sha256, input.data(), input.size(), digest);
        // A failed digest gives an empty stream, which callers read as a failure whenever they
        // need at least one byte.
        if (digestSize == 0)
            return {};
        stream.insert(stream.end(), digest, digest + digestSize);
    }
    return stream;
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

// Leaves "" in `out` when it has room for it, and gives the length 0 that every failure returns.
std::size_t Fail(char* out, std::size_t outSize)
{
    if (out != nullptr && outSize > 0)
        out[0] = '\0';
    return 0;
}

}  // namespace

void CXOREncrypt::SetKey(const void* key, std::size_t size)
{
    KeyState& state = Key();
    std::lock_guard<std::mutex> hold(state.lock);
    const auto* bytes = static_cast<const unsigned char*>(key);
    if (bytes == nullptr || size < kMinimumKeySize)
        state.key.clear();
    else
        state.key.assign(bytes, bytes + size);
}

bool CXOREncrypt::HasKey()
{
    KeyState& state = Key();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.key.size() >= kMinimumKeySize;
}

std::size_t CXOREncrypt::EncryptData(const char* srcData, char* out, std::size_t outSize)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char* text = srcData != nullptr ? srcData : "";
    const std::size_t length = std::strlen(text);
    // The output needs 2 * length + 1 bytes. Checking against (outSize - 1) / 2 cannot overflow:
    // with outSize 9, texts of up to 4 bytes fit.
    if (out == nullptr || outSize == 0 || length > (outSize - 1) / 2)
        return Fail(out, outSize);
    const std::vector<unsigned char> stream = KeyStream(length);
    // For an empty text the stream is empty whether or not a key is set, so HasKey decides that
    // case.
    if (stream.size() < length || (length == 0 && !HasKey()))
        return Fail(out, outSize);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]) ^ stream[i];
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
    // An odd length cannot be made of digit pairs. `length` may be at most outSize - 1 so the
    // ending zero fits.
    if (out == nullptr || outSize == 0 || cipherLength % 2 != 0 || length > outSize - 1)
        return Fail(out, outSize);
    const std::vector<unsigned char> stream = KeyStream(length);
    if (stream.size() < length)
        return Fail(out, outSize);
    for (std::size_t i = 0; i < length; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return Fail(out, outSize);
        // The pair "4F" gives the byte 0x4F before the XOR. HexValue takes lowercase digits as
        // well as uppercase.
        const unsigned char c = static_cast<unsigned char>((high << 4) | low) ^ stream[i];
        // A zero inside would cut the plain text short: such a cipher cannot have come from
        // EncryptData, which never sees a zero inside its text.
        if (c == 0)
            return Fail(out, outSize);
        out[i] = static_cast<char>(c);
    }
    out[length] = '\0';
    return length;
}

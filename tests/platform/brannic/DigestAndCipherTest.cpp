/*
 * Checks three platform helpers. CMD5Encrypt turns text or counted bytes into a 32-character
 * lowercase hex digest. CXOREncrypt enciphers text to hex under a class-wide key set through the
 * static SetKey and deciphers it back, within a given output size. Brannic::CDigest builds a
 * digest block by block. The XOR fixture sets the test key before each test and clears it
 * afterwards, so every XOR call here depends on that order. Sentinel bytes around the output
 * buffers show whether anything is written past the stated size.
 */
#include "platform/brannic/Digest.h"
#include "platform/brannic/MD5Encrypt.h"
#include "platform/brannic/XOREncrypt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A null digest means the text has no expected value here; only the format of its result is
// checked.
struct DigestCase {
    std::string text;
    const char* digest;
};

TEST(MD5Encrypt, KnownDigestsAsLowercaseHex)
{
    const std::vector<DigestCase> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // GBK bytes of a Chinese password: the digest is over the bytes as they are.
        {"\xC3\xDC\xC2\xEB", nullptr},
    };
    for (const DigestCase& c : cases) {
        char out[40];
        // A 40-byte buffer filled with 'Z': the result takes 33 bytes (32 hex digits and a
        // terminator), so out[33] has to stay 'Z'.
        std::memset(out, 'Z', sizeof(out));
        CMD5Encrypt::EncryptData(c.text.c_str(), out);
        // A length of exactly 32 shows the terminator sits at out[32].
        EXPECT_EQ(std::strlen(out), 32u) << c.text;
        EXPECT_EQ(out[33], 'Z') << "wrote past the 33-byte result";
        for (int i = 0; i < 32; ++i)
            EXPECT_TRUE((out[i] >= '0' && out[i] <= '9') || (out[i] >= 'a' && out[i] <= 'f')) << out;
        if (c.digest) {
            EXPECT_STREQ(out, c.digest) << c.text;
        }
    }
}

TEST(MD5Encrypt, NullTextIsTheEmptyText)
{
    char out[33];
    // A null pointer gives the same digest as the first, empty case.
    CMD5Encrypt::EncryptData(static_cast<const char*>(nullptr), out);
    EXPECT_STREQ(out, "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5Encrypt, BytesFormCoversEmbeddedZeros)
{
    const char data[] = {'a', '\0', 'b'};
    char withZero[33];
    char plain[33];
    // The counted form hashes all three bytes, the zero included, so its result differs from the
    // digest of "a". With a count of 1 it matches "a", which is also the result the string form
    // gives for this data.
    CMD5Encrypt::EncryptData(data, sizeof(data), withZero);
    CMD5Encrypt::EncryptData("a", plain);
    EXPECT_STRNE(withZero, plain);
    CMD5Encrypt::EncryptData(data, 1, withZero);
    EXPECT_STREQ(withZero, plain);
}

namespace {

// A 16-byte test key; the last test shows that 15 bytes are not accepted as a key.
const unsigned char kTestKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

class XOREncrypt : public ::testing::Test {
protected:
    void SetUp() override { CXOREncrypt::SetKey(kTestKey, sizeof kTestKey); }
    // Clearing the key after each test keeps any test's key from reaching the next one.
    void TearDown() override { CXOREncrypt::SetKey(nullptr, 0); }
};

}  // namespace

TEST_F(XOREncrypt, RoundTripGivesBackTheText)
{
    const std::vector<std::string> texts = {
        "a", "password", "P@ss w0rd!~", "密码一二三", std::string(127, 'x'),
        std::string("\x81\x40\xFE\xFE\x7F\x01", 6),
    };
    for (const std::string& text : texts) {
        char cipher[256];
        const std::size_t n = CXOREncrypt::EncryptData(text.c_str(), cipher, sizeof(cipher));
        // The return value is the length of the hex text written, and the text is not the plain
        // text.
        ASSERT_EQ(n, std::strlen(cipher));
        ASSERT_GT(n, 0u);
        EXPECT_NE(std::string(cipher), text);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(cipher[i]))) << "stored as text";
        char plain[256];
        // Deciphering returns the plain text's length in bytes.
        EXPECT_EQ(CXOREncrypt::CrevasseData(cipher, plain, sizeof(plain)), text.size());
        EXPECT_EQ(std::string(plain), text);
    }
}

TEST_F(XOREncrypt, EmptyAndNullTexts)
{
    char out[8] = "junk";
    // Both the empty text and a null pointer return 0 and leave "" in the buffer.
    EXPECT_EQ(CXOREncrypt::EncryptData("", out, sizeof(out)), 0u);
    EXPECT_STREQ(out, "");
    std::strcpy(out, "junk");
    EXPECT_EQ(CXOREncrypt::EncryptData(nullptr, out, sizeof(out)), 0u);
    EXPECT_STREQ(out, "");
    std::strcpy(out, "junk");
    EXPECT_EQ(CXOREncrypt::CrevasseData("", out, sizeof(out)), 0u);
    EXPECT_STREQ(out, "");
}

// Results that would not fit give "" and never write past the given size.
TEST_F(XOREncrypt, BoundedByTheOutputSize)
{
    char cipher[64];
    const std::size_t n = CXOREncrypt::EncryptData("abcdef", cipher, sizeof(cipher));
    // Each byte becomes two hex digits, so "abcdef" enciphers to 12 characters and needs 13 bytes
    // with the terminator. Deciphering back to 6 bytes needs 7.
    ASSERT_EQ(n, 12u);

    struct Case {
        bool encrypt;
        std::size_t size;
        std::size_t result;
    };
    const std::vector<Case> cases = {
        {true, 13, 12}, {true, 12, 0}, {true, 1, 0}, {true, 0, 0},
        {false, 7, 6},  {false, 6, 0}, {false, 1, 0}, {false, 0, 0},
    };
    for (const Case& c : cases) {
        // The buffer has four sentinel bytes past the stated size.
        std::vector<char> out(c.size + 4, '#');
        const std::size_t r = c.encrypt ? CXOREncrypt::EncryptData("abcdef", out.data(), c.size)
                                        : CXOREncrypt::CrevasseData(cipher, out.data(), c.size);
        EXPECT_EQ(r, c.result) << (c.encrypt ? "encrypt " : "decrypt ") << c.size;
        // At size 0 nothing is written, not even a terminator, so the length is not read.
        if (c.size > 0) {
            EXPECT_EQ(std::strlen(out.data()), c.result);
        }
        for (std::size_t i = c.size; i < out.size(); ++i)
            EXPECT_EQ(out[i], '#') << "wrote past size " << c.size;
    }
}

// A stored value can be damaged or edited by hand: it deciphers to "" rather than garbage.
TEST_F(XOREncrypt, DamagedCipherTextGivesEmpty)
{
    char cipher[64];
    CXOREncrypt::EncryptData("secret", cipher, sizeof(cipher));
    std::string odd(cipher);
    // An odd-length text, a text with a non-hex character, a fully non-hex text and a one-digit
    // text all decipher to 0 and "".
    odd.pop_back();
    std::string notHex(cipher);
    notHex[3] = 'g';
    for (const std::string& bad : {odd, notHex, std::string("zz"), std::string("0")}) {
        char plain[64] = "junk";
        EXPECT_EQ(CXOREncrypt::CrevasseData(bad.c_str(), plain, sizeof(plain)), 0u) << bad;
        EXPECT_STREQ(plain, "");
    }
}

}  // namespace

// No key is compiled in: without one nothing is enciphered, and a text enciphered under
// one key does not come back under another.
TEST_F(XOREncrypt, TheKeyIsTheProgramsOwn)
{
    char cipher[64];
    // Enciphered under the fixture's key.
    ASSERT_GT(CXOREncrypt::EncryptData("secret", cipher, sizeof(cipher)), 0u);

    const unsigned char otherKey[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    CXOREncrypt::SetKey(otherKey, sizeof otherKey);
    char other[64];
    ASSERT_GT(CXOREncrypt::EncryptData("secret", other, sizeof(other)), 0u);
    // A different key gives a different cipher text, and deciphering the first cipher text under
    // it does not give "secret".
    EXPECT_STRNE(cipher, other);
    char plain[64] = "";
    CXOREncrypt::CrevasseData(cipher, plain, sizeof(plain));
    EXPECT_STRNE(plain, "secret");

    for (std::size_t size : {std::size_t{0}, std::size_t{15}}) {
        // With a size of 0 or 15 no key is held, and both directions give 0 and "".
        CXOREncrypt::SetKey(kTestKey, size);
        EXPECT_FALSE(CXOREncrypt::HasKey());
        char out[64] = "junk";
        EXPECT_EQ(CXOREncrypt::EncryptData("secret", out, sizeof(out)), 0u);
        EXPECT_STREQ(out, "");
        std::strcpy(out, "junk");
        EXPECT_EQ(CXOREncrypt::CrevasseData(cipher, out, sizeof(out)), 0u);
        EXPECT_STREQ(out, "");
    }
}

// A digest given block by block is the digest of the whole; after Final it begins again.
TEST(Digest, BlockByBlockIsTheDigestOfTheWhole)
{
    // SHA-256 results are 32 bytes long, within kMaxDigestSize.
    const std::string text = "The quick brown fox jumps over the lazy dog";
    unsigned char whole[Brannic::kMaxDigestSize];
    ASSERT_EQ(Brannic::Digest(Brannic::DigestKind::Sha256, text.data(), text.size(), whole), 32u);
    Brannic::CDigest digest(Brannic::DigestKind::Sha256);
    for (std::size_t at = 0; at < text.size(); at += 5)
        digest.Update(text.data() + at, std::min<std::size_t>(5, text.size() - at));
    unsigned char blocks[Brannic::kMaxDigestSize];
    // Final also starts the digest again, which is why the next Update begins a new text.
    ASSERT_EQ(digest.Final(blocks), 32u);
    EXPECT_EQ(std::memcmp(whole, blocks, 32), 0);
    // SHA-256 of "abc", begun again.
    digest.Update("abc", 3);
    ASSERT_EQ(digest.Final(blocks), 32u);
    static const unsigned char kAbc[] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                         0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                         0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
    EXPECT_EQ(std::memcmp(blocks, kAbc, 32), 0);
    Brannic::CDigest md5(Brannic::DigestKind::Md5);
    // Final with no Update gives the empty input's MD5 digest, which is 16 bytes long.
    EXPECT_EQ(md5.Final(blocks), 16u);
}

/*
 * Draws a verification code into a small picture and cuts it into the pieces the server sends.
 * MakeVerifyImage fills a pale, noisy background and adds four wandering lines. It then draws up
 * to six digits of the code at jittered places and writes the pixels as an uncompressed 24-bit
 * BMP, padded with zeros to VerifyImageWire::kImageSize. Every random choice comes from one
 * mt19937 seeded with `seed`, so the same code and seed always give the same bytes.
 * ChunkVerifyImage then splits those bytes into fixed-size length-prefixed chunks.
 */
#include "servers/VerifyImageMaker.h"

#include "foundation/UserServiceRecords.h"
#include "foundation/WireRecord.h"

#include <algorithm>
#include <random>

namespace SimServer {

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 40;
constexpr int kRowBytes = kWidth * 3;  // a multiple of 4: no row padding
// A 14-byte file header plus the 40-byte info header written below.
constexpr int kHeadBytes = 54;
// Each dot of a glyph becomes a 3 by 3 block, so a digit covers 15 by 21 pixels.
constexpr int kScale = 3;

// Digits of 5 by 7 dots, one row per byte, the high bit of the five on the left.
constexpr std::uint8_t kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

struct Rgb {
    std::uint8_t r, g, b;
};

}  // namespace

std::vector<std::uint8_t> MakeVerifyImage(const std::string& code, std::uint32_t seed)
{
    // The picture depends on the order of the random() calls, so reordering any drawing step
    // changes the output for a given seed.
    std::mt19937 random(seed);
    std::vector<Rgb> pixels(kWidth * kHeight);
    for (Rgb& pixel : pixels) {
        // Shades run from 226 to 249, with green 4 higher and blue at full, giving a pale blue
        // ground.
        const auto shade = static_cast<std::uint8_t>(226 + random() % 24);
        pixel = {shade, static_cast<std::uint8_t>(shade + 4 > 255 ? 255 : shade + 4), 255};
    }
    // Clips to the picture, so lines that drift out and jittered glyphs past an edge lose those
    // pixels silently.
    auto put = [&](int x, int y, Rgb colour) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
            pixels[static_cast<std::size_t>(y * kWidth + x)] = colour;
    };
    // A few lines behind the digits.
    for (int line = 0; line < 4; ++line) {
        const Rgb colour{static_cast<std::uint8_t>(150 + random() % 80), static_cast<std::uint8_t>(150 + random() % 80),
                         static_cast<std::uint8_t>(150 + random() % 80)};
        int y = static_cast<int>(random() % kHeight);
        for (int x = 0; x < kWidth; ++x) {
            // On about a quarter of the columns the line moves up or down by one.
            if (random() % 4 == 0)
                y += static_cast<int>(random() % 3) - 1;
            put(x, y, colour);
        }
    }
    // Each character gets a slot of width step. With 6 characters, step is 20 and a 15-wide glyph
    // is centred at offset 2, jittered by -2 to +2. An empty code draws nothing.
    const int count = static_cast<int>(std::min<std::size_t>(code.size(), 6));
    const int step = count > 0 ? kWidth / count : kWidth;
    for (int i = 0; i < count; ++i) {
        // A non-digit keeps its slot but stays blank and draws no random numbers.
        if (code[static_cast<std::size_t>(i)] < '0' || code[static_cast<std::size_t>(i)] > '9')
            continue;
        const auto& glyph = kDigits[code[static_cast<std::size_t>(i)] - '0'];
        const Rgb colour{static_cast<std::uint8_t>(random() % 120), static_cast<std::uint8_t>(random() % 100),
                         static_cast<std::uint8_t>(60 + random() % 120)};
        const int left = i * step + (step - 5 * kScale) / 2 + static_cast<int>(random() % 5) - 2;
        // (40 - 21) / 2 = 9, jittered to between 6 and 12, so the 21 rows stay inside the 40.
        const int top = (kHeight - 7 * kScale) / 2 + static_cast<int>(random() % 7) - 3;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if ((glyph[row] >> (4 - col)) & 1)
                    for (int dy = 0; dy < kScale; ++dy)
                        for (int dx = 0; dx < kScale; ++dx)
                            put(left + col * kScale + dx, top + row * kScale + dy, colour);
    }

    const std::uint32_t pixelBytes = kRowBytes * kHeight;
    CRecordWriter out;
    // File header: signature, total size, a reserved zero, and the offset of the pixels.
    out.U8('B').U8('M').U32(kHeadBytes + pixelBytes).U32(0).U32(kHeadBytes);
    // The positive height means rows are stored bottom-up, with 24 bits per pixel and no
    // compression.
    out.U32(40).I32(kWidth).I32(kHeight).U16(1).U16(24).U32(0).U32(pixelBytes).I32(2835).I32(2835).U32(0).U32(0);
    for (int y = kHeight - 1; y >= 0; --y)  // bottom row first
        for (int x = 0; x < kWidth; ++x) {
            const Rgb& pixel = pixels[static_cast<std::size_t>(y * kWidth + x)];
            // BMP stores each pixel as blue, green, red.
            out.U8(pixel.b).U8(pixel.g).U8(pixel.r);
        }
    // kImageSize must be at least the 54 + 14400 bytes written so far.
    out.Zeros(VerifyImageWire::kImageSize - out.Size());
    return out.Data();
}

std::vector<std::vector<std::uint8_t>> ChunkVerifyImage(const std::vector<std::uint8_t>& image)
{
    std::vector<std::vector<std::uint8_t>> chunks;
    // Yields one chunk per kChunkData bytes, the last carrying the remainder, and none for an
    // empty image.
    for (std::size_t at = 0; at < image.size(); at += VerifyImageWire::kChunkData) {
        const std::size_t length = std::min(VerifyImageWire::kChunkData, image.size() - at);
        CRecordWriter chunk;
        chunk.U32(static_cast<std::uint32_t>(length)).Bytes(image.data() + at, length);
        // kChunkSize must be at least the 4-byte length plus kChunkData.
        chunk.Zeros(VerifyImageWire::kChunkSize - chunk.Size());
        chunks.push_back(chunk.Data());
    }
    return chunks;
}

}  // namespace SimServer

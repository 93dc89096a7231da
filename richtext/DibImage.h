// A device-independent bitmap held as one packed block: the 40-byte header, the palette (blue,
// green, red, 0 per colour) and the pixel rows, bottom row first, each padded to 4 bytes. The
// painter renders its textured backgrounds into an 8-bit one whose palette carries the colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "richtext/Bitmap.h"
#include "richtext/Canvas.h"

namespace richtext {

struct BitmapInfoHeader {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
inline constexpr std::size_t kBitmapInfoHeaderSize = 40;
inline constexpr std::size_t kBitmapFileHeaderSize = 14;
// The largest pixel block that Create makes.
inline constexpr std::int64_t kMaxDibImageBytes = 256 * 1024 * 1024;

class CDibImage {
public:
    CDibImage() = default;
    virtual ~CDibImage();
    CDibImage(const CDibImage&) = delete;
    CDibImage& operator=(const CDibImage&) = delete;

    void Clear();
    // A new image of the size and depth with its header written; palette and pixels are
    // zero. Null (and the image empty) for a size that is not positive or too large.
    std::uint8_t* Create(int width, int height, int bitCount);

    std::size_t GetTotalSize() const;
    std::size_t GetPaletteSize() const { return static_cast<std::size_t>(m_paletteCount) * 4; }
    std::uint8_t* GetBits();
    const std::uint8_t* GetBits() const;
    const std::uint8_t* GetPackedDib() const { return m_dib.get(); }
    const BitmapInfoHeader& GetHeader() const { return m_header; }
    int GetWidth() const { return m_header.biWidth; }
    int GetHeight() const { return m_header.biHeight; }
    std::uint32_t GetPitch() const { return m_pitch; }
    int GetBitCount() const { return m_header.biBitCount; }
    std::uint16_t GetPaletteCount() const { return m_paletteCount; }

    void SetPaletteEntry(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // The palette entry as a COLORREF (0 outside the palette).
    COLORREF GetPaletteEntry(int index) const;
    void MakeGrayPalette();
    void TintPalette(COLORREF color, int percent);
    void FillBits(std::uint8_t value);
    // y counts from the top. 8-bit images with a palette only.
    void SetPixelIndex(int x, int y, std::uint8_t value);
    void CopyFrom(const CDibImage& other);

    // Copies the whole image to (x, y) of the canvas (what lands on it).
    void Draw(ICanvas& canvas, int x, int y);
    // Takes width by height pixels of the canvas at (x, y) into a 32-bit copy (Section); the
    // packed image is not changed.
    void Capture(ICanvas& canvas, int x, int y);
    // The 32-bit copy that the last Capture made (top row first).
    const CBitmap& Section() const { return m_section; }

    // Writes a ".bmp" file (GBK path, "\" as separator) by a temporary file renamed over the
    // path, so a failed write leaves any old file as it was; false for an empty path or image
    // or when the file cannot be written.
    bool SaveBmp(const char* path) const;

private:
    bool MakeSection();

    std::unique_ptr<std::uint8_t[]> m_dib;
    std::size_t m_capacity = 0;  // bytes of m_dib
    BitmapInfoHeader m_header;
    std::uint32_t m_pitch = 0;
    std::uint16_t m_paletteCount = 0;
    CBitmap m_section;
    CBitmap m_drawRow;  // one row of Draw's pixels
};

}  // namespace richtext

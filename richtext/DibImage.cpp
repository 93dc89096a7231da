/*
 * Keeps a device-independent bitmap as one memory block: the info header, then a palette of 4-byte
 * entries, then bottom-up rows padded to 4 bytes. Create sizes the block and writes the header.
 * The palette and pixel methods edit the block in place, Draw turns rows into pixels on a canvas,
 * and SaveBmp adds a file header and writes everything atomically. m_section is a separate CBitmap
 * sized by MakeSection and filled by Capture.
 */
#include "richtext/DibImage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/brannic/LittleEndian.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/NativePath.h"

namespace richtext {
namespace {

// Writes at `at` and moves it past what was written.
void Put16(std::uint8_t*& at, std::uint16_t v)
{
    LittleEndian::PutU16(at, v);
    at += 2;
}

void Put32(std::uint8_t*& at, std::uint32_t v)
{
    LittleEndian::PutU32(at, v);
    at += 4;
}

// Writes the eleven fields in the order and widths of the Windows BITMAPINFOHEADER, 40 bytes in
// all; signed fields are stored as their unsigned bits.
void WriteHeader(std::uint8_t* at, const BitmapInfoHeader& h)
{
    Put32(at, h.biSize);
    Put32(at, static_cast<std::uint32_t>(h.biWidth));
    Put32(at, static_cast<std::uint32_t>(h.biHeight));
    Put16(at, h.biPlanes);
    Put16(at, h.biBitCount);
    Put32(at, h.biCompression);
    Put32(at, h.biSizeImage);
    Put32(at, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    Put32(at, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    Put32(at, h.biClrUsed);
    Put32(at, h.biClrImportant);
}

std::uint16_t PaletteCountOf(int bitCount)
{
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

}  // namespace

CDibImage::~CDibImage() { Clear(); }

void CDibImage::Clear()
{
    m_section = CBitmap();
    m_dib.reset();
    m_capacity = 0;
    m_header = BitmapInfoHeader();
    m_pitch = 0;
    m_paletteCount = 0;
}

std::uint8_t* CDibImage::Create(int width, int height, int bitCount)
{
    // The block of the image before is used again when it is large enough, so an image made
    // again and again (the painter's work image) does not wait for fresh memory each time.
    std::unique_ptr<std::uint8_t[]> block = std::move(m_dib);
    std::size_t capacity = block ? m_capacity : 0;
    Clear();
    if (width <= 0 || height <= 0 || bitCount <= 0 || bitCount > 32)
        return nullptr;
    // Each row is rounded up to a multiple of 4 bytes. 5 pixels at 4 bits are 20 bits, and (20 +
    // 31) >> 5 gives 1 word, which is 4 bytes; at 24 bits the 120 bits become 4 words, 16 bytes.
    const std::int64_t pitch = ((static_cast<std::int64_t>(width) * bitCount + 31) >> 5) << 2;
    if (pitch * height > kMaxDibImageBytes)
        return nullptr;
    m_paletteCount = PaletteCountOf(bitCount);
    m_pitch = static_cast<std::uint32_t>(pitch);
    BitmapInfoHeader header;
    header.biSize = kBitmapInfoHeaderSize;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<std::uint16_t>(bitCount);
    header.biSizeImage = static_cast<std::uint32_t>(pitch * height);
    const std::size_t total = kBitmapInfoHeaderSize + static_cast<std::size_t>(m_paletteCount) * 4 + header.biSizeImage;
    // A block that is too small is replaced and the old one freed. The nothrow allocation turns
    // failure into a null return with the object cleared, not an exception.
    if (!block || capacity < total) {
        block.reset(new (std::nothrow) std::uint8_t[total]);
        capacity = total;
    }
    if (!block) {
        m_pitch = 0;
        m_paletteCount = 0;
        return nullptr;
    }
    // Zeroing the whole used part gives an all-black palette and all-zero pixels, also when an old
    // block is reused.
    std::memset(block.get(), 0, total);
    m_dib = std::move(block);
    m_capacity = capacity;
    m_header = header;
    WriteHeader(m_dib.get(), m_header);
    return m_dib.get();
}

std::size_t CDibImage::GetTotalSize() const
{
    return m_header.biSize + GetPaletteSize() + m_header.biSizeImage;
}

std::uint8_t* CDibImage::GetBits() { return m_dib ? m_dib.get() + kBitmapInfoHeaderSize + GetPaletteSize() : nullptr; }

const std::uint8_t* CDibImage::GetBits() const
{
    return m_dib ? m_dib.get() + kBitmapInfoHeaderSize + GetPaletteSize() : nullptr;
}

void CDibImage::SetPaletteEntry(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    if (!m_dib || index < 0 || index >= m_paletteCount)
        return;
    std::uint8_t* entry = m_dib.get() + kBitmapInfoHeaderSize + static_cast<std::size_t>(index) * 4;
    entry[0] = blue;
    entry[1] = green;
    entry[2] = red;
    entry[3] = 0;
}

COLORREF CDibImage::GetPaletteEntry(int index) const
{
    if (!m_dib || index < 0 || index >= m_paletteCount)
        return 0;
    const std::uint8_t* entry = m_dib.get() + kBitmapInfoHeaderSize + static_cast<std::size_t>(index) * 4;
    return RGB(entry[2], entry[1], entry[0]);
}

void CDibImage::MakeGrayPalette()
{
    if (m_paletteCount == 0)
        return;
    // Entry i becomes gray level i, and then the first and last entries are forced to black and
    // white. A 1-bit palette is therefore black and white, and a 4-bit one has levels 1 to 14 in
    // between.
    for (int i = 0; i < m_paletteCount; ++i)
        SetPaletteEntry(i, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i));
    SetPaletteEntry(0, 0, 0, 0);
    SetPaletteEntry(m_paletteCount - 1, 255, 255, 255);
}

void CDibImage::TintPalette(COLORREF color, int percent)
{
    if (!m_dib || m_paletteCount == 0)
        return;
    percent = std::clamp(percent, 0, 100);
    const int keep = 100 - percent;
    // Each channel mixes linearly: percent 25 with an entry red of 200 and a tint red of 0 gives
    // (200 * 75 + 0 * 25) / 100 = 150.
    for (int i = 0; i < m_paletteCount; ++i) {
        const COLORREF c = GetPaletteEntry(i);
        SetPaletteEntry(i, static_cast<std::uint8_t>((GetRValue(c) * keep + GetRValue(color) * percent) / 100),
                        static_cast<std::uint8_t>((GetGValue(c) * keep + GetGValue(color) * percent) / 100),
                        static_cast<std::uint8_t>((GetBValue(c) * keep + GetBValue(color) * percent) / 100));
    }
}

void CDibImage::FillBits(std::uint8_t value)
{
    if (std::uint8_t* bits = GetBits())
        std::memset(bits, value, m_header.biSizeImage);
}

void CDibImage::SetPixelIndex(int x, int y, std::uint8_t value)
{
    if (!m_dib || m_paletteCount == 0 || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return;
    // Rows are stored bottom-up, so row y of the picture is row height - y - 1 of the bits.
    GetBits()[x + static_cast<std::size_t>(GetHeight() - y - 1) * m_pitch] = value;
}

void CDibImage::CopyFrom(const CDibImage& other)
{
    if (&other == this)
        return;
    if (!other.m_dib) {
        Clear();
        return;
    }
    // Create clears this image first, so a failed Create leaves it empty; on success the memcpy
    // also copies the header and the palette.
    if (Create(other.GetWidth(), other.GetHeight(), other.GetBitCount()))
        std::memcpy(m_dib.get(), other.m_dib.get(), other.GetTotalSize());
}

bool CDibImage::MakeSection()
{
    if (!m_dib)
        return false;
    if (m_section.Width() != GetWidth() || m_section.Height() != GetHeight())
        m_section = CBitmap(GetWidth(), GetHeight());
    return !m_section.IsNull();
}

void CDibImage::Draw(ICanvas& canvas, int x, int y)
{
    if (!m_dib)
        return;
    const int width = GetWidth();
    const int height = GetHeight();
    // Only the rows and columns that land on the canvas are turned into pixels.
    const Size size = canvas.GetSize();
    // left, top, right and bottom are the image columns and rows that land on the canvas. They are
    // computed in 64 bits so that a far-off x or y cannot overflow.
    const int left = static_cast<int>(std::max<std::int64_t>(0, -static_cast<std::int64_t>(x)));
    const int top = static_cast<int>(std::max<std::int64_t>(0, -static_cast<std::int64_t>(y)));
    const int right = static_cast<int>(std::min<std::int64_t>(width, static_cast<std::int64_t>(size.cx) - x));
    const int bottom = static_cast<int>(std::min<std::int64_t>(height, static_cast<std::int64_t>(size.cy) - y));
    if (right <= left || bottom <= top)
        return;
    const int bits = GetBitCount();
    Pixel palette[256] = {};
    for (int i = 0; i < m_paletteCount; ++i)
        palette[i] = ColorToPixel(GetPaletteEntry(i));
    m_drawRow.Reset(right - left, 1);
    // Offset by left so that dst[col] indexes by image column while writing into the one-row
    // bitmap.
    Pixel* dst = m_drawRow.Row(0) - left;
    for (int row = top; row < bottom; ++row) {
        const std::uint8_t* src = GetBits() + static_cast<std::size_t>(height - 1 - row) * m_pitch;
        for (int col = left; col < right; ++col) {
            switch (bits) {
            case 1: dst[col] = palette[(src[col >> 3] >> (7 - (col & 7))) & 1]; break;
            case 4: dst[col] = palette[(src[col >> 1] >> ((col & 1) ? 0 : 4)) & 0x0F]; break;
            case 8: dst[col] = palette[src[col]]; break;
            case 16: {
                const unsigned v = LittleEndian::GetU16(src + col * 2);
                // The 16-bit value holds 5 bits each of red, green and blue, from the high end
                // down. Each is shifted up 3 within its byte, so 0x7FFF becomes 248 in every
                // channel.
                dst[col] = (((v >> 10) & 0x1F) << 19) | (((v >> 5) & 0x1F) << 11) | ((v & 0x1F) << 3);
                break;
            }
            case 24: dst[col] = LittleEndian::GetU24(src + col * 3); break;
            case 32: dst[col] = LittleEndian::GetU32(src + col * 4) & 0x00FFFFFFu; break;
            default: dst[col] = 0; break;
            }
        }
        canvas.WritePixels(x + left, y + row, m_drawRow, RasterOp::Copy);
    }
}

void CDibImage::Capture(ICanvas& canvas, int x, int y)
{
    if (!MakeSection())
        return;
    // MakeSection only checks that an image exists. The section is then replaced by the canvas
    // pixels over the image's area, which are 0 outside the canvas.
    m_section = canvas.ReadPixels({x, y, x + GetWidth(), y + GetHeight()});
}

bool CDibImage::SaveBmp(const char* path) const
{
    if (!path || !*path || !m_dib)
        return false;
    std::string bytes(kBitmapFileHeaderSize + GetTotalSize(), '\0');
    std::uint8_t* at = reinterpret_cast<std::uint8_t*>(bytes.data());
    Put16(at, 0x4D42);
    // After the signature come the file size, the two reserved 16-bit fields written as one zero
    // 32-bit value, and the offset from the file start to the pixel bits.
    Put32(at, static_cast<std::uint32_t>(GetTotalSize() + kBitmapFileHeaderSize));
    Put32(at, 0);
    Put32(at, static_cast<std::uint32_t>(kBitmapFileHeaderSize + kBitmapInfoHeaderSize + GetPaletteSize()));
    std::memcpy(at, m_dib.get(), GetTotalSize());
    // A new file beside the old one, renamed over it once complete: a failed write leaves
    // the old picture (or nothing) rather than part of the new one.
    return win32::WriteFileAtomically(win32::ToNativePath(path), bytes) == 0;
}

}  // namespace richtext

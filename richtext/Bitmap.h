// Images in memory: 32-bit bitmaps, icons and image lists.
//
// A bitmap's pixels are 0xAARRGGBB words, top row first. Alpha 0 everywhere means the image has
// no alpha (a bitmap read from a file without an alpha channel is stored so), as the original
// platform's 32-bit copies of ordinary bitmaps are; any other alpha is per-pixel opacity.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "richtext/Canvas.h"

namespace richtext {

// The largest number of pixels that one bitmap may hold (64 MB of pixels): sizes come from
// markup and files, and a larger one is refused rather than allocated.
inline constexpr std::int64_t kMaxBitmapPixels = 16 * 1024 * 1024;

class CBitmap {
public:
    CBitmap() = default;
    // A black, alpha-0 bitmap; empty when a side is not positive or the size is too large.
    CBitmap(int width, int height);
    // Makes this such a bitmap, keeping its memory when it holds enough.
    void Reset(int width, int height);

    bool IsNull() const { return m_width <= 0 || m_height <= 0; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Size GetSize() const { return {m_width, m_height}; }

    Pixel At(int x, int y) const { return m_pixels[static_cast<std::size_t>(y) * m_width + x]; }
    Pixel& At(int x, int y) { return m_pixels[static_cast<std::size_t>(y) * m_width + x]; }
    Pixel* Row(int y) { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }
    const Pixel* Row(int y) const { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }
    std::vector<Pixel>& Pixels() { return m_pixels; }
    const std::vector<Pixel>& Pixels() const { return m_pixels; }

    void Fill(Pixel value);
    // The part (x, y, width, height); pixels outside this bitmap are 0.
    CBitmap Copy(int x, int y, int width, int height) const;
    // This bitmap scaled to width by height, each target pixel taking the source pixel under
    // it (no smoothing), as a colour-on-colour stretch does. Empty when either size is.
    CBitmap Stretched(int width, int height) const;

    friend bool operator==(const CBitmap&, const CBitmap&) = default;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<Pixel> m_pixels;
};

// An icon: its colour image, its mask (0x00FFFFFF where transparent, 0 where drawn) and its
// hot spot, which is the middle of the icon, so the icon's size is twice the hot spot.
struct CIcon {
    CBitmap color;
    CBitmap mask;
    Point hotSpot;

    Size GetSize() const { return {hotSpot.x * 2, hotSpot.y * 2}; }
    // An icon of the picture: with per-pixel alpha, transparent where alpha is 0; without
    // it, transparent where the pixel is black. Null for an empty picture.
    static std::shared_ptr<CIcon> FromImage(const CBitmap& image);
    // Transparent where the pixel equals the mask colour (which becomes black in the
    // colour image), as image lists add masked bitmaps.
    static std::shared_ptr<CIcon> FromMaskedImage(const CBitmap& image, COLORREF maskColor);
};

// A row of equal images cut from one bitmap.
class CImageList {
public:
    CImageList(int imageWidth, int imageHeight) : m_width(imageWidth), m_height(imageHeight) {}
    // Adds every whole image of the bitmap, left to right, masked by the colour.
    int AddMasked(const CBitmap& strip, COLORREF maskColor);
    int GetImageCount() const { return static_cast<int>(m_icons.size()); }
    int ImageWidth() const { return m_width; }
    int ImageHeight() const { return m_height; }
    // The image as an icon; null for an index out of range.
    std::shared_ptr<CIcon> GetIcon(int index) const;

private:
    int m_width;
    int m_height;
    std::vector<std::shared_ptr<CIcon>> m_icons;
};

}  // namespace richtext

/*
 * Holds pixels in a row-major vector of width times height, and a bitmap with a non-positive side
 * or more than kMaxBitmapPixels pixels stays empty. Copy and Stretched make new bitmaps from an
 * existing one. Icons are built from a bitmap by setting a mask pixel for each colour pixel.
 * CImageList cuts a strip into such icons with Copy and FromMaskedImage.
 */
#include "richtext/Bitmap.h"

#include <algorithm>

namespace richtext {

CBitmap::CBitmap(int width, int height)
{
    // The product is formed in 64 bits, so two large sides cannot overflow int before the limit
    // check; a refused size leaves the bitmap null.
    if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height > kMaxBitmapPixels)
        return;
    m_pixels.assign(static_cast<std::size_t>(width) * height, 0);
    m_width = width;
    m_height = height;
}

void CBitmap::Reset(int width, int height)
{
    if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height > kMaxBitmapPixels) {
        m_pixels.clear();
        m_width = m_height = 0;
        return;
    }
    m_pixels.assign(static_cast<std::size_t>(width) * height, 0);
    m_width = width;
    m_height = height;
}

void ICanvas::ReadPixelsInto(const Rect& rect, CBitmap& out) { out = ReadPixels(rect); }

void CBitmap::Fill(Pixel value) { std::fill(m_pixels.begin(), m_pixels.end(), value); }

CBitmap CBitmap::Copy(int x, int y, int width, int height) const
{
    CBitmap part(width, height);
    if (part.IsNull())
        return part;
    // x0 and x1 bound the target columns whose source lies inside this bitmap. With m_width 10,
    // Copy(-3, 0, 5, h) gives x0 3 and x1 5, copying source columns 0 and 1 into target columns 3
    // and 4; the rest stays 0.
    const int x0 = std::max(0, -x);
    const int x1 = std::min(width, m_width - x);
    for (int row = 0; row < height && x1 > x0; ++row) {
        const int sy = y + row;
        if (sy < 0 || sy >= m_height)
            continue;
        std::copy(Row(sy) + x + x0, Row(sy) + x + x1, part.Row(row) + x0);
    }
    return part;
}

CBitmap CBitmap::Stretched(int width, int height) const
{
    if (IsNull())
        return {};
    if (width == m_width && height == m_height)
        return *this;
    CBitmap out(width, height);
    if (out.IsNull())
        return out;
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[x] = static_cast<int>(static_cast<std::int64_t>(x) * m_width / width);
    for (int y = 0; y < height; ++y) {
        const Pixel* src = Row(static_cast<int>(static_cast<std::int64_t>(y) * m_height / height));
        Pixel* dst = out.Row(y);
        for (int x = 0; x < width; ++x)
            dst[x] = src[columns[x]];
    }
    return out;
}

namespace {

bool HasAlpha(const CBitmap& image)
{
    return std::any_of(image.Pixels().begin(), image.Pixels().end(), [](Pixel p) { return (p >> 24) != 0; });
}

std::shared_ptr<CIcon> MakeIcon(CBitmap color, CBitmap mask)
{
    auto icon = std::make_shared<CIcon>();
    icon->hotSpot = {color.Width() / 2, color.Height() / 2};
    icon->color = std::move(color);
    icon->mask = std::move(mask);
    return icon;
}

}  // namespace

std::shared_ptr<CIcon> CIcon::FromImage(const CBitmap& image)
{
    if (image.IsNull())
        return nullptr;
    CBitmap mask(image.Width(), image.Height());
    const bool alpha = HasAlpha(image);
    CBitmap color = image;
    for (std::size_t i = 0; i < color.Pixels().size(); ++i) {
        Pixel& p = color.Pixels()[i];
        // Black counts as transparent only when no pixel of the image has alpha, so an opaque
        // black pixel in an alpha image stays drawn.
        const bool transparent = alpha ? (p >> 24) == 0 : (p & 0x00FFFFFF) == 0;
        mask.Pixels()[i] = transparent ? 0x00FFFFFF : 0;
        if (transparent)
            p = 0;
    }
    return MakeIcon(std::move(color), std::move(mask));
}

std::shared_ptr<CIcon> CIcon::FromMaskedImage(const CBitmap& image, COLORREF maskColor)
{
    if (image.IsNull())
        return nullptr;
    const Pixel key = ColorToPixel(maskColor);
    CBitmap mask(image.Width(), image.Height());
    CBitmap color = image;
    for (std::size_t i = 0; i < color.Pixels().size(); ++i) {
        Pixel& p = color.Pixels()[i];
        const bool transparent = (p & 0x00FFFFFF) == key;
        mask.Pixels()[i] = transparent ? 0x00FFFFFF : 0;
        if (transparent)
            p = 0;
    }
    return MakeIcon(std::move(color), std::move(mask));
}

int CImageList::AddMasked(const CBitmap& strip, COLORREF maskColor)
{
    if (m_width <= 0 || m_height <= 0 || strip.IsNull())
        return -1;
    const int first = GetImageCount();
    // Only whole slices are taken. A 50-wide strip with 16-wide images yields slices at 0, 16 and
    // 32, and its last 2 columns are ignored.
    for (int x = 0; x + m_width <= strip.Width(); x += m_width) {
        if (auto icon = CIcon::FromMaskedImage(strip.Copy(x, 0, m_width, m_height), maskColor))
            m_icons.push_back(std::move(icon));
    }
    // Returns the index of the first icon added, or -1 when no slice produced one.
    return GetImageCount() > first ? first : -1;
}

std::shared_ptr<CIcon> CImageList::GetIcon(int index) const
{
    if (index < 0 || index >= GetImageCount())
        return nullptr;
    return m_icons[index];
}

}  // namespace richtext

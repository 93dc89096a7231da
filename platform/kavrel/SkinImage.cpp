/*
 * Loads pictures from GBK paths, converted by win32::ToNativePath, or from memory into the QImage
 * held by CSkinImage or CPngImage, and draws them through a QPainter. Both classes share the same
 * two loading helpers and report success as a non-null image. Every draw does nothing while the
 * image is null. Colour-keyed drawing copies the chosen cell, clears the pixels that match the key
 * and then scales the cell into the target rectangle.
 */
#include "platform/kavrel/SkinImage.h"

#include "platform/win32/NativePath.h"

#include <QPainter>

namespace Kavrel {

namespace {

// An empty or null path gives a null image without touching the file system; an unreadable file
// also leaves it null, which callers report as failure.
QImage Load(const char* gbkPath)
{
    if (gbkPath == nullptr || *gbkPath == '\0')
        return {};
    return QImage(QString::fromStdString(win32::ToNativePath(gbkPath)));
}

QImage LoadMemory(const void* data, std::size_t size)
{
    QImage image;
    // loadFromData takes an int length, so a larger buffer is refused and the image stays null.
    if (data != nullptr && size > 0 && size <= static_cast<std::size_t>(INT32_MAX))
        image.loadFromData(static_cast<const uchar*>(data), static_cast<int>(size));
    return image;
}

}  // namespace

void AlphaDrawImage(QPainter& dest, int x, int y, int w, int h, const QImage& source, int sx, int sy, int sw, int sh,
                    COLORREF key)
{
    if (source.isNull() || w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return;
    // Converting to ARGB32 gives one 32-bit QRgb per pixel, which makes the scan-line cast below
    // valid and lets a cleared pixel be transparent.
    QImage cell = source.copy(sx, sy, sw, sh).convertToFormat(QImage::Format_ARGB32);
    const QRgb keyed = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
    for (int row = 0; row < cell.height(); ++row) {
        // The alpha byte is masked out of the comparison, so a pixel matches whatever its alpha
        // is; 0 makes it fully transparent. Example: key 0x000000FF gives qRgb(255, 0, 0), so pure
        // red pixels vanish.
        auto* pixels = reinterpret_cast<QRgb*>(cell.scanLine(row));
        for (int col = 0; col < cell.width(); ++col)
            if ((pixels[col] & 0x00FFFFFFu) == (keyed & 0x00FFFFFFu))
                pixels[col] = 0;
    }
    // The cell is scaled into w by h, so a cell whose sw or sh differs from w or h is stretched.
    dest.drawImage(QRect(x, y, w, h), cell);
}

bool CSkinImage::LoadFromFile(const char* gbkPath)
{
    m_image = Load(gbkPath);
    return !m_image.isNull();
}

bool CSkinImage::LoadFromMemory(const void* data, std::size_t size)
{
    m_image = LoadMemory(data, size);
    return !m_image.isNull();
}

void CSkinImage::DrawImage(QPainter& dest, int x, int y) const
{
    if (!m_image.isNull())
        dest.drawImage(QPoint(x, y), m_image);
}

void CSkinImage::DrawImage(QPainter& dest, int x, int y, int w, int h, int sx, int sy) const
{
    if (!m_image.isNull())
        dest.drawImage(QPoint(x, y), m_image, QRect(sx, sy, w, h));
}

void CSkinImage::AlphaDrawImage(QPainter& dest, int x, int y, int w, int h, int sx, int sy, COLORREF key) const
{
    // Source and target are both w by h, so the cell is drawn unscaled.
    Kavrel::AlphaDrawImage(dest, x, y, w, h, m_image, sx, sy, w, h, key);
}

bool CPngImage::LoadImage(const char* gbkPath)
{
    m_image = Load(gbkPath);
    return !m_image.isNull();
}

bool CPngImage::LoadFromMemory(const void* data, std::size_t size)
{
    m_image = LoadMemory(data, size);
    return !m_image.isNull();
}

void CPngImage::DrawImage(QPainter& dest, int x, int y) const
{
    if (!m_image.isNull())
        dest.drawImage(QPoint(x, y), m_image);
}

void CPngImage::DrawImage(QPainter& dest, int x, int y, int w, int h) const
{
    // Stretches the whole picture to w by h, unlike the seven-argument form, which draws only a w
    // by h cell.
    if (!m_image.isNull())
        dest.drawImage(QRect(x, y, w, h), m_image);
}

void CPngImage::DrawImage(QPainter& dest, int x, int y, int w, int h, int sx, int sy) const
{
    if (!m_image.isNull())
        dest.drawImage(QPoint(x, y), m_image, QRect(sx, sy, w, h));
}

}  // namespace Kavrel

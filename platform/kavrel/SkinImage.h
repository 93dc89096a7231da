// Pictures of skinned windows: CSkinImage for any picture (BMP, PNG, JPEG) and colour-keyed
// drawing, CPngImage for pictures drawn with their alpha channel. Paths are program text
// (GBK, "\" or "/"). Drawing goes through a QPainter, the device context of this library.
#pragma once

#include <QImage>

#include <cstddef>

#include "platform/win32/WinTypes.h"

class QPainter;

namespace Kavrel {

// Draws the `sw` by `sh` cell at (sx, sy) of `source` into the `w` by `h` rectangle at
// (x, y), leaving out every pixel of the colour `key` (0x00BBGGRR).
void AlphaDrawImage(QPainter& dest, int x, int y, int w, int h, const QImage& source, int sx, int sy, int sw, int sh,
                    COLORREF key);

class CSkinImage {
public:
    CSkinImage() = default;
    bool LoadFromFile(const char* gbkPath);
    bool LoadFromMemory(const void* data, std::size_t size);
    void SetImage(const QImage& image) { m_image = image; }
    void Destroy() { m_image = QImage(); }

    bool IsNull() const { return m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    const QImage& GetImage() const { return m_image; }

    // The whole picture at (x, y); or the w by h cell at (sx, sy).
    void DrawImage(QPainter& dest, int x, int y) const;
    void DrawImage(QPainter& dest, int x, int y, int w, int h, int sx, int sy) const;
    // The w by h cell at (sx, sy), without the pixels of colour `key`.
    void AlphaDrawImage(QPainter& dest, int x, int y, int w, int h, int sx, int sy, COLORREF key) const;

private:
    QImage m_image;
};

class CPngImage {
public:
    CPngImage() = default;
    bool LoadImage(const char* gbkPath);
    bool LoadFromMemory(const void* data, std::size_t size);
    void DestroyImage() { m_image = QImage(); }

    bool IsNull() const { return m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    const QImage& GetImage() const { return m_image; }

    // Blended with its alpha: the whole picture, the picture stretched to w by h, or the
    // w by h cell at (sx, sy).
    void DrawImage(QPainter& dest, int x, int y) const;
    void DrawImage(QPainter& dest, int x, int y, int w, int h) const;
    void DrawImage(QPainter& dest, int x, int y, int w, int h, int sx, int sy) const;

private:
    QImage m_image;
};

}  // namespace Kavrel

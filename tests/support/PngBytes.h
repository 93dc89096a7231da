// A picture of one colour as the bytes of a PNG file, for tests that load pictures from
// memory. Header only: the tests that use it link Qt's GUI module themselves.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <string>

namespace testsupport {

inline std::string PngBytes(int width, int height, QRgb colour)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace testsupport

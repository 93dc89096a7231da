/*
 * Loads a compiled-in picture by id and clears its magenta pixels to full transparency.
 */
#include "sharedsvc/LibraryBitmap.h"

#include <QString>

namespace Pelmora {

QImage LoadLibraryBitmap(unsigned id)
{
    QImage image(QStringLiteral(":/pelmora/bitmap/%1").arg(id));
    if (image.isNull())
        return image;
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Only the low 24 colour bits are compared, so alpha is ignored.
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == 0xFF00FFu)
                line[x] = 0;
    }
    return image;
}

}  // namespace Pelmora

/*
 * Test pictures for checking picture-size limits. A Qt image plugin, linked in statically through
 * Q_IMPORT_PLUGIN, recognises a "NOSIZE " text header either by the format name "nosize" or by
 * peeking at the device. Its handler decodes that header into a blank one-bit image and counts
 * each decode in a process-wide atomic. NoSizePicture writes such a header. IconHoldingPng wraps a
 * real PNG in a one-entry icon directory whose declared 16 by 16 need not match the PNG inside.
 */
#include "tests/support/images/TestPictures.h"

#include "platform/brannic/LittleEndian.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QtPlugin>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int> g_decoded{0};

// The magic includes its trailing space; sizeof kMagic - 1 is 7, leaving out the terminating zero.
constexpr char kMagic[] = "NOSIZE ";

// Reads "NOSIZE <width> <height>\n"; supports no option at all, so it tells no size.
class NoSizeHandler final : public QImageIOHandler {
public:
    bool canRead() const override
    {
        // peek does not consume bytes, so read() still finds the whole header on the device.
        if (device() == nullptr || !device()->peek(sizeof kMagic - 1).startsWith(kMagic))
            return false;
        setFormat("nosize");
        return true;
    }
    bool read(QImage* image) override
    {
        int width = 0, height = 0;
        // At most 64 bytes of the first line are read; for "NOSIZE 3 2\n" sscanf yields width 3
        // and height 2.
        const QByteArray header = device()->readLine(64);
        // Both numbers must parse and be positive; "NOSIZE 0 5" or "NOSIZE 3" decode to nothing
        // and are not counted.
        if (std::sscanf(header.constData(), "NOSIZE %d %d", &width, &height) != 2 || width <= 0 || height <= 0)
            return false;
        ++g_decoded;
        *image = QImage(width, height, QImage::Format_Mono);
        image->fill(0);
        return true;
    }
};

}  // namespace

class NoSizeFormatPlugin final : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "NoSizeFormat.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override
    {
        if (format == "nosize")
            return CanRead;
        // Any other named format is declined; with no name given, the device's first bytes decide.
        if (!format.isEmpty() || device == nullptr || !device->isReadable())
            return {};
        return device->peek(sizeof kMagic - 1).startsWith(kMagic) ? CanRead : Capabilities{};
    }
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override
    {
        // No check happens here; Qt asks capabilities() first, which already vetted the format or
        // the bytes.
        auto* handler = new NoSizeHandler;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

Q_IMPORT_PLUGIN(NoSizeFormatPlugin)

namespace testsupport {

std::string NoSizePicture(int width, int height)
{
    char text[64];
    // For width 3 and height 2 this gives "NOSIZE 3 2\n"; snprintf cuts anything longer than 63
    // characters.
    std::snprintf(text, sizeof text, "%s%d %d\n", kMagic, width, height);
    return text;
}

int NoSizePicturesDecoded()
{
    return g_decoded;
}

std::string IconHoldingPng(int width, int height)
{
    QImage picture(width, height, QImage::Format_Mono);
    picture.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // {u16 0, u16 type 1, u16 one image}, then the entry {u8 width, u8 height, u8 colours,
    // u8 0, u16 planes, u16 bits per pixel, u32 data size, u32 data offset}.
    std::string icon;
    LittleEndian::AppendU16(icon, 0);
    LittleEndian::AppendU16(icon, 1);
    LittleEndian::AppendU16(icon, 1);
    // Width and height bytes 0x10 (16 each), then 0 colours and the reserved 0.
    icon += std::string("\x10\x10\0\0", 4);
    LittleEndian::AppendU16(icon, 1);
    LittleEndian::AppendU16(icon, 32);
    LittleEndian::AppendU32(icon, static_cast<std::uint32_t>(png.size()));
    // Offset 22 is the 6-byte header plus the 16-byte entry, so the PNG bytes follow right after.
    LittleEndian::AppendU32(icon, 22);
    return icon + std::string(png.constData(), static_cast<std::size_t>(png.size()));
}

}  // namespace testsupport

#include "TestPictures.moc"

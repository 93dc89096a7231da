// OGRE's picture codecs for PNG, JPEG, BMP and GIF, replaced by ours while the GUI core
// runs: pictures are decoded (and written) by Qt's image readers, as the GUI decodes its
// own, into image memory that OGRE allocated itself. OGRE's stock codec hands OGRE
// memory from malloc that OGRE then frees with delete[], which the sanitizer build
// reports on every picture; with these codecs no load takes that road.
#include "platform/skarn/PictureCodec.h"

#include "platform/skarn/GuiRenderer.h"

#include <OGRE/OgreAny.h>
#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreImage.h>
#include <OGRE/OgreImageCodec.h>

#include <QBuffer>
#include <QImage>

#include <cstring>
#include <memory>
#include <vector>

namespace Skarn {

namespace {

// Each type gets its own codec instance, so jpg and jpeg are both replaced.
const char* const kTypes[] = {"png", "jpg", "jpeg", "bmp", "gif"};

// The type of a picture by its first bytes ("" when unknown).
const char* TypeOfMagic(const unsigned char* data, std::size_t size)
{
    // Each test checks the size first, so input shorter than a signature is never read past its
    // end.
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        return "png";
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return "jpg";
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return "bmp";
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return "gif";
    return "";
}

// m_type is the name OGRE finds the codec by; it also picks the Qt writer format and names the
// type in error messages.
class PictureCodec final : public Ogre::ImageCodec {
public:
    explicit PictureCodec(std::string type) : m_type(std::move(type)) {}

    Ogre::String getType() const override { return m_type; }

    Ogre::String magicNumberToFileExt(const char* magic, size_t size) const override
    {
        return TypeOfMagic(reinterpret_cast<const unsigned char*>(magic), size);
    }

    // Reads the whole stream into memory and decodes it with DecodePicture into RGBA bytes and a
    // size, throwing an OGRE exception when that fails; the image is then made PF_BYTE_RGBA and
    // the bytes are copied into it.
    void decode(const Ogre::DataStreamPtr& input, const Ogre::Any& output) const override
    {
        Ogre::Image* image = Ogre::any_cast<Ogre::Image*>(output);
        const Ogre::String bytes = input->getAsString();
        std::vector<std::uint8_t> rgba;
        int width = 0, height = 0;
        if (!DecodePicture(bytes.data(), bytes.size(), rgba, width, height))
            OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "not a " + m_type + " picture", "Skarn::PictureCodec");
        image->create(Ogre::PF_BYTE_RGBA, static_cast<Ogre::uint32>(width), static_cast<Ogre::uint32>(height));
        std::memcpy(image->getData(), rgba.data(), rgba.size());
    }

    // Encodes into memory, then copies the bytes into a new memory stream of the same size.
    Ogre::DataStreamPtr encode(const Ogre::Any& input) const override
    {
        const QByteArray bytes = Encode(*Ogre::any_cast<Ogre::Image*>(input));
        auto stream = std::make_shared<Ogre::MemoryDataStream>(static_cast<size_t>(bytes.size()));
        std::memcpy(stream->getPtr(), bytes.constData(), static_cast<size_t>(bytes.size()));
        return stream;
    }

    void encodeToFile(const Ogre::Any& input, const Ogre::String& outFileName) const override
    {
        Ogre::Image* image = Ogre::any_cast<Ogre::Image*>(input);
        if (!ToQImage(*image).save(QString::fromStdString(outFileName), QtFormat()))
            OGRE_EXCEPT(Ogre::Exception::ERR_CANNOT_WRITE_TO_FILE, "cannot write " + outFileName, "Skarn::PictureCodec");
    }

private:
    // jpg and jpeg write JPG, bmp writes BMP, and png and gif both write PNG.
    const char* QtFormat() const { return m_type == "jpeg" || m_type == "jpg" ? "JPG" : m_type == "bmp" ? "BMP" : "PNG"; }

    // Converts any pixel format to RGBA through a temporary image; the QImage only wraps that
    // temporary's memory, so copy() gives it memory of its own before the temporary goes.
    static QImage ToQImage(Ogre::Image& image)
    {
        Ogre::Image rgba(Ogre::PF_BYTE_RGBA, image.getWidth(), image.getHeight());
        Ogre::PixelUtil::bulkPixelConversion(image.getPixelBox(), rgba.getPixelBox());
        return QImage(rgba.getData(), static_cast<int>(rgba.getWidth()), static_cast<int>(rgba.getHeight()),
                      static_cast<int>(rgba.getWidth() * 4), QImage::Format_RGBA8888)
            .copy();
    }

    QByteArray Encode(Ogre::Image& image) const
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!ToQImage(image).save(&buffer, QtFormat()))
            OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "cannot encode a " + m_type + " picture", "Skarn::PictureCodec");
        return bytes;
    }

    std::string m_type;
};

// ours owns the codecs made here; displaced holds the codecs they replaced, which are kept only to
// be registered again.
struct Installed {
    std::vector<std::unique_ptr<PictureCodec>> ours;
    std::vector<Ogre::Codec*> displaced;
};

// Null while nothing is installed, which is how both functions tell whether to act.
Installed* g_installed = nullptr;

}  // namespace

// A second call does nothing. For each type, a codec already registered is unregistered and kept
// before ours takes its name.
void InstallPictureCodecs()
{
    if (g_installed != nullptr)
        return;
    g_installed = new Installed;
    for (const char* type : kTypes) {
        if (Ogre::Codec* previous = Ogre::Codec::getCodec(type)) {
            Ogre::Codec::unregisterCodec(previous);
            g_installed->displaced.push_back(previous);
        }
        g_installed->ours.push_back(std::make_unique<PictureCodec>(type));
        Ogre::Codec::registerCodec(g_installed->ours.back().get());
    }
}

// Undoes InstallPictureCodecs: our codecs leave the registry before they are destroyed with
// g_installed, and the displaced ones go back.
void RemovePictureCodecs()
{
    if (g_installed == nullptr)
        return;
    for (const auto& codec : g_installed->ours)
        Ogre::Codec::unregisterCodec(codec.get());
    for (Ogre::Codec* previous : g_installed->displaced)
        Ogre::Codec::registerCodec(previous);
    delete g_installed;
    g_installed = nullptr;
}

}  // namespace Skarn

// Pictures from outside decoded for the GUI: a picture is refused by the size it claims
// before any of it is decoded, so a few bytes cannot take seconds and hundreds of megabytes.
#include "platform/brannic/LittleEndian.h"
#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/SkarnAnimation.h"
#include "tests/support/BmpBytes.h"
#include "tests/support/PngBytes.h"
#include "tests/support/images/TestPictures.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <cstdint>
#include <string>
#include <vector>

namespace {


using testsupport::BmpClaiming;

// A GIF header claiming `width` by `height` with one tiny frame.
std::string GifClaiming(std::uint16_t width, std::uint16_t height)
{
    std::string gif = "GIF89a";
    LittleEndian::AppendU16(gif, width);
    LittleEndian::AppendU16(gif, height);
    gif += std::string("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9);  // two colours
    gif += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 16);
    return gif;
}

struct PictureCase {
    const char* name;
    std::string bytes;
    bool decodes;
};

TEST(PictureDecode, PicturesAreDecodedOrRefusedByTheSizeTheyClaim)
{
    testsupport::EnsureQtApplication();
    // The tests' own format: Qt reads it, and its reader tells no size before decoding.
    QByteArray probeBytes = QByteArray::fromStdString(testsupport::NoSizePicture(3, 2));
    QBuffer probeBuffer(&probeBytes);
    probeBuffer.open(QIODevice::ReadOnly);
    QImageReader probe(&probeBuffer);
    EXPECT_FALSE(probe.size().isValid());
    EXPECT_EQ(probe.read().size(), QSize(3, 2));
    const int decoded = testsupport::NoSizePicturesDecoded();

    const PictureCase cases[] = {
        {"a small PNG", testsupport::PngBytes(3, 2, qRgba(10, 20, 30, 255)), true},
        {"a BMP as large as allowed", BmpClaiming(4096, 1), true},
        {"a BMP of 2 by 16777215 pixels in 62 bytes", BmpClaiming(2, 16777215), false},
        {"a BMP one row over the limit", BmpClaiming(4096, 4097), false},
        // A negative height is a picture stored top row first; its size is the same.
        {"a top-down BMP as large as allowed", BmpClaiming(4096, static_cast<std::uint32_t>(-1)), true},
        {"a top-down BMP of 2 by 16711681 pixels in 62 bytes", BmpClaiming(2, 0xFF00FFFF), false},
        {"no picture", "not a picture at all", false},
        // A reader that tells no size is never asked to decode, whatever it would give.
        {"a picture whose reader tells no size, 2 by 2", testsupport::NoSizePicture(2, 2), false},
        {"a picture whose reader tells no size, 8000 by 8000", testsupport::NoSizePicture(8000, 8000), false},
        // An icon's entry claims its size; the PNG it holds is decoded as it is.
        {"an icon of 16 by 16 holding a PNG of 64 by 64", testsupport::IconHoldingPng(64, 64), true},
        {"an icon of 16 by 16 holding a PNG of 4097 by 4096", testsupport::IconHoldingPng(4097, 4096), false},
    };
    for (const PictureCase& c : cases) {
        std::vector<std::uint8_t> rgba;
        int width = 0, height = 0;
        EXPECT_EQ(Skarn::DecodePicture(c.bytes.data(), c.bytes.size(), rgba, width, height), c.decodes) << c.name;
        if (c.decodes) {
            EXPECT_EQ(rgba.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) << c.name;
        }
    }
    EXPECT_EQ(testsupport::NoSizePicturesDecoded(), decoded) << "a picture of unknown size was decoded";
}

TEST(PictureDecode, AnAnimationLargerThanItsTextureIsRefusedBeforeItsFrames)
{
    testsupport::EnsureQtApplication();
    const auto small = Skarn::DecodeAnimation(GifClaiming(1, 1));
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small.front().first.format(), QImage::Format_RGBA8888);
    EXPECT_TRUE(Skarn::DecodeAnimation(GifClaiming(2049, 1)).empty());
    EXPECT_TRUE(Skarn::DecodeAnimation(GifClaiming(60000, 60000)).empty());
}

}  // namespace

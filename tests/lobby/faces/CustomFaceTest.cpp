// The custom face's geometry (where a picture lands in the face texture, which part the
// mask selects) and the JPEG of a selection within its record.
#include "lobby/faces/JpegPhoto.h"
#include "lobby/faces/UIShowCustomFace.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <random>
#include <vector>

namespace {

TEST(CustomFaceGeometry, PicturesAndSelections)
{
    const struct {
        int pictureWidth, pictureHeight, textureWidth, textureHeight;
        FacePlacement expected;
    } pictures[] = {
        {100, 100, 120, 120, {10, 10, 110, 110}},  // smaller: centred at its own size
        {200, 50, 120, 120, {0, 35, 120, 85}},     // wider: fills the width, scaled
        {50, 300, 120, 120, {35, 0, 85, 120}},     // taller
        {120, 120, 120, 120, {0, 0, 120, 120}},
        {1, 1, 120, 120, {59, 59, 60, 60}},
        {500, 400, 120, 120, {0, 0, 120, 120}},
    };
    for (const auto& p : pictures) {
        const FacePlacement place = PlaceFacePicture(p.pictureWidth, p.pictureHeight, p.textureWidth, p.textureHeight);
        EXPECT_EQ((std::vector<int>{place.left, place.top, place.right, place.bottom}),
                  (std::vector<int>{p.expected.left, p.expected.top, p.expected.right, p.expected.bottom}))
            << p.pictureWidth << "x" << p.pictureHeight;
    }

    // The mask's position and size in the bound window (fractions of the render window)
    // scaled to the texture's used size, rounded halves away from zero.
    const Skarn::Rect parent{0.25f, 0.5f, 0.5f, 0.75f};  // 0.25 by 0.25
    const struct {
        float left, top, width, height;
        int usedWidth, usedHeight;
        std::vector<int> expected;
    } masks[] = {
        {0.0f, 0.0f, 0.25f, 0.25f, 120, 120, {0, 0, 120, 120}},
        {0.0625f, 0.125f, 0.125f, 0.0625f, 120, 100, {30, 50, 60, 25}},
        {0.0625f, 0.0625f, 0.0625f, 0.0625f, 2, 2, {1, 1, 1, 1}},  // 0.5 rounds up
        {0.0f, 0.0f, 0.03125f, 0.03125f, 100, 100, {0, 0, 13, 13}},  // 12.5 rounds up
    };
    for (const auto& m : masks) {
        const std::optional<FacePixelRect> area =
            MaskAreaOnTexture(parent, m.left, m.top, m.width, m.height, m.usedWidth, m.usedHeight);
        ASSERT_TRUE(area.has_value());
        EXPECT_EQ((std::vector<int>{area->left, area->top, area->width, area->height}), m.expected);
    }
    EXPECT_FALSE(MaskAreaOnTexture(Skarn::Rect{0.5f, 0.5f, 0.5f, 0.75f}, 0, 0, 0.1f, 0.1f, 100, 100).has_value());
}

// The width and height a JPEG file image declares; zeros when it is no JPEG.
std::pair<int, int> JpegSize(const std::vector<std::uint8_t>& jpeg)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    const bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    const std::pair<int, int> size = ok ? std::make_pair(static_cast<int>(info.image_width),
                                                         static_cast<int>(info.image_height))
                                        : std::make_pair(0, 0);
    jpeg_destroy_decompress(&info);
    return size;
}

TEST(CustomFaceJpeg, FitsTheRecordOrIsRefused)
{
    std::vector<std::uint8_t> flat(100 * 80 * 4, 200);
    const std::vector<std::uint8_t> jpeg = EncodeJpeg(flat.data(), 100, 80, 90);
    ASSERT_FALSE(jpeg.empty());
    EXPECT_EQ(JpegSize(jpeg), std::make_pair(100, 80));

    // Noise does not compress: a large selection steps down in quality until it fits.
    std::vector<std::uint8_t> noise(160 * 160 * 4);
    std::mt19937 random(7);
    for (std::uint8_t& byte : noise)
        byte = static_cast<std::uint8_t>(random());
    ASSERT_GT(EncodeJpeg(noise.data(), 160, 160, 90).size(), CUIShowCustomFace::kMaxJpegSize);
    const std::optional<std::vector<std::uint8_t>> fitted =
        EncodeJpegWithin(noise.data(), 160, 160, CUIShowCustomFace::kMaxJpegSize);
    ASSERT_TRUE(fitted.has_value());
    EXPECT_LE(fitted->size(), CUIShowCustomFace::kMaxJpegSize);
    EXPECT_EQ(JpegSize(*fitted), std::make_pair(160, 160));

    // Too much even at the lowest quality: nothing, never a cut picture.
    std::vector<std::uint8_t> large(800 * 800 * 4);
    for (std::uint8_t& byte : large)
        byte = static_cast<std::uint8_t>(random());
    EXPECT_FALSE(EncodeJpegWithin(large.data(), 800, 800, CUIShowCustomFace::kMaxJpegSize).has_value());

    EXPECT_TRUE(EncodeJpeg(nullptr, 10, 10, 90).empty());
    EXPECT_TRUE(EncodeJpeg(flat.data(), 0, 10, 90).empty());
}

}  // namespace

/*
 * Turns RGBA pixels into a JPEG in memory with libjpeg, and retries at lower qualities when the
 * result must fit a byte limit. EncodeJpeg checks the size, clamps the quality and passes a row
 * buffer to Encode. Encode runs one compression, and a libjpeg error makes it unwind through a
 * longjmp back into itself. EncodeJpegWithin only calls EncodeJpeg again and again.
 */
#include "lobby/faces/JpegPhoto.h"

#include <cstdio>
#include <cstdlib>
#include <csetjmp>

#include <jpeglib.h>

namespace {

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to
// the encoder, which gives up. Nothing that needs a destructor lives between the two.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr info)
{
    // The cast holds because info->err is the address of base, the first member of ErrorManager,
    // so the jmp_buf set in Encode lies next to it.
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Installed as emit_message so that libjpeg's warnings and trace messages print nothing.
void Silently(j_common_ptr /*info*/, int /*level*/) {}

// Encodes into a buffer that libjpeg allocates (freed with free); false on an error.
bool Encode(const std::uint8_t* rgba, int width, int height, int quality, unsigned char** out,
            unsigned long* size, unsigned char* row)
{
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = Silently;
    // setjmp gives 0 on the first pass. After OnError it gives 1, and the half-built compressor is
    // destroyed before failing.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    // Three components: the loop below copies R, G and B out of each four-byte source pixel, so
    // alpha is dropped.
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Source rows are width * 4 bytes apart, and the size_t cast keeps that product out of int
        // arithmetic.
        const std::uint8_t* source = rgba + static_cast<std::size_t>(info.next_scanline) * width * 4;
        for (int x = 0; x < width; ++x) {
            row[x * 3] = source[x * 4];
            row[x * 3 + 1] = source[x * 4 + 1];
            row[x * 3 + 2] = source[x * 4 + 2];
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* rgba, int width, int height, int quality)
{
    // 65500 is the largest image side libjpeg accepts. Null pixels or an empty size give an empty
    // result without calling libjpeg.
    if (rgba == nullptr || width <= 0 || height <= 0 || width > 65500 || height > 65500)
        return {};
    // The row buffer is owned here, outside Encode, so a longjmp inside Encode skips no
    // destructor.
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool encoded = Encode(rgba, width, height, quality < 1 ? 1 : quality > 100 ? 100 : quality, &buffer, &size,
                                row.data());
    std::vector<std::uint8_t> jpeg;
    if (encoded && buffer != nullptr)
        jpeg.assign(buffer, buffer + size);
    // The buffer is freed on the failure path as well as on success. free(nullptr) does nothing.
    std::free(buffer);
    return jpeg;
}

std::optional<std::vector<std::uint8_t>> EncodeJpegWithin(const std::uint8_t* rgba, int width, int height,
                                                          std::size_t maxBytes)
{
    for (int quality : {90, 75, 60, 45, 30, 15, 5}) {
        std::vector<std::uint8_t> jpeg = EncodeJpeg(rgba, width, height, quality);
        // An empty result means encoding failed, not that the JPEG was too big, so lower qualities
        // would not help.
        if (jpeg.empty())
            return std::nullopt;
        if (jpeg.size() <= maxBytes)
            return jpeg;
    }
    return std::nullopt;
}

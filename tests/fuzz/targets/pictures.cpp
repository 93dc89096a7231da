// Pictures from outside: custom faces and GUI images (decoded, then fitted to an image's
// size as the GUI does), emoticon animations (every frame decoded) and pictures that markup
// names (read from a file into a bitmap). The first byte picks the reader, the second the
// size a face is fitted to.
#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/SkarnAnimation.h"
#include "richtext/HtmlResources.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

TARNWICK_FUZZ_TARGET(pictures)
{
    static const bool started = [] {
        static int argc = 1;
        static char name[] = "fuzz_pictures";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr)
            new QGuiApplication(argc, argv);
        return true;
    }();
    (void)started;

    fuzz::InputReader input(data, size);
    const std::uint8_t reader = input.U8() % 3;
    const int side = input.U8() % 128 + 1;
    const auto bytes = input.Rest();
    if (reader == 0) {
        std::vector<std::uint8_t> rgba;
        int width = 0, height = 0;
        if (Skarn::DecodePicture(bytes.data(), bytes.size(), rgba, width, height)) {
            if (rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
                std::abort();
            Skarn::ScaleRgba(rgba, width, height, side, side);
        }
    } else if (reader == 1) {
        for (const auto& [frame, delay] : Skarn::DecodeAnimation(std::string(bytes.begin(), bytes.end()))) {
            if (frame.format() != QImage::Format_RGBA8888 || delay <= 0)
                std::abort();
        }
    } else {
        const std::string path = fuzz::ScratchFolder() + "/picture";
        fuzz::WriteFile(path, bytes);
        richtext::LoadImageFile(path);
    }
}

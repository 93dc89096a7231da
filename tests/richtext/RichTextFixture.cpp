/*
 * Implements the fixture's fixed-metric canvas and the two shared helpers. CFakeCanvas draws into
 * its own CBitmap through CPixelCanvas, which the constructor binds to that bitmap. It measures
 * text by counting UTF-8 code points times a width taken from the font height. Each TextOut both
 * records the call and paints bars, so a layout can be checked as pixels. SaveForLook writes any
 * CBitmap out as a PNG in the temp folder. EnsureGuiApplication writes a fontconfig file and picks
 * the offscreen platform, then makes one QGuiApplication per process.
 */
#include "tests/richtext/RichTextFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>

namespace richtext::test {
namespace {

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "a" followed by a
// three-byte character counts 2.
int CodePoints(std::string_view text)
{
    int count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

}  // namespace

CFakeCanvas::CFakeCanvas(int width, int height, COLORREF background) : m_bitmap(width, height)
{
    // The pixel canvas draws straight into the member bitmap's storage, with a row stride equal to
    // the width.
    Bind(m_bitmap.Pixels().data(), width, height, width);
    FillSolidRect({0, 0, width, height}, background);
}

TextMetrics CFakeCanvas::GetTextMetrics()
{
    // A height of zero or less falls back to 16, as CharWidth does. For h = 20 the metrics are
    // ascent 15, descent 5 and width 10.
    const int h = m_font.height <= 0 ? 16 : m_font.height;
    return {h, h - h / 4, h / 4, CharWidth(h)};
}

Size CFakeCanvas::GetTextExtent(std::string_view text)
{
    // The width is code points times the character width, plus what JustifyExtraOf gives for this
    // text, so fake extents include justification.
    return {CodePoints(text) * CharWidth(m_font.height) + JustifyExtraOf(text), GetTextMetrics().height};
}

void CFakeCanvas::TextOut(int x, int y, std::string_view text)
{
    // The call is recorded before drawing, with the colour, font and justification extra in force
    // at that moment.
    texts.push_back({x, y, std::string(text), m_textColor, m_font, JustifyExtraOf(text)});
    const TextMetrics metrics = GetTextMetrics();
    const int w = CharWidth(m_font.height);
    if (m_bkMode == BackgroundMode::Opaque)
        FillSolidRect({x, y, x + GetTextExtent(text).cx, y + metrics.height}, m_bkColor);
    int pen = x;
    int spaces = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80)
            continue;
        if (c == ' ') {
            // A space paints nothing; it advances the pen by the character width plus the extra
            // for that space, indexed by its order in the text.
            pen += w + JustifyExtraForSpace(spaces++);
            continue;
        }
        FillSolidRect({pen, y + 1, pen + w - 1, y + metrics.ascent}, m_textColor);
        pen += w;
    }
    if (m_font.underline)
        FillSolidRect({x, y + metrics.ascent, pen, y + metrics.ascent + 1}, m_textColor);
}

void CFakeCanvas::DrawLine(int x1, int y1, int x2, int y2, COLORREF color, int penStyle, int width)
{
    lines.push_back({x1, y1, x2, y2, color, penStyle, width});
    // The line is recorded first and then drawn, so it also shows in saved pictures.
    CPixelCanvas::DrawLine(x1, y1, x2, y2, color, penStyle, width);
}

std::string CFakeCanvas::SavePng(const std::string& name) const { return SaveForLook(m_bitmap, name); }

std::string SaveForLook(const CBitmap& pixels, const std::string& name)
{
    QImage image(pixels.Width(), pixels.Height(), QImage::Format_RGB32);
    for (int y = 0; y < pixels.Height(); ++y)
        for (int x = 0; x < pixels.Width(); ++x)
            image.setPixel(x, y, pixels.At(x, y) | 0xFF000000u);
    const std::string path = std::filesystem::temp_directory_path() / (name + ".png");
    image.save(QString::fromStdString(path));
    return path;
}

void EnsureGuiApplication()
{
    // Later calls find the application already made and return at once.
    if (QCoreApplication::instance())
        return;
    // Only the project's CJK font: the same faces and metrics on every machine. One folder
    // for every run (tests run as processes of their own, in parallel), its file replaced
    // whole so no run reads half of it.
    const auto folder = std::filesystem::temp_directory_path() / ("tarnwick-richtext-fonts-" + std::to_string(::getuid()));
    std::filesystem::create_directories(folder / "cache");
    const auto conf = folder / "fonts.conf";
    // The file name carries the process id, so parallel runs never write the same file before the
    // rename.
    const auto part = folder / ("fonts.conf." + std::to_string(::getpid()));
    std::ofstream(part) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                           "<dir>/usr/share/fonts/truetype/wqy</dir>\n<cachedir>"
                        << (folder / "cache").string() << "</cachedir>\n</fontconfig>\n";
    // The rename stays within one folder and replaces fonts.conf whole, so a reader sees either
    // the old file or the new one.
    std::filesystem::rename(part, conf);
    ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // These are static because QGuiApplication needs argc and argv to stay valid for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "test_richtext";
    static char* argv[] = {name, nullptr};
    // The application is never deleted and lasts until the process ends.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

}  // namespace richtext::test

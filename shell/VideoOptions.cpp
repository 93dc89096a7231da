/*
 * Reads the render system's "Video Mode" and "Full Screen" texts into a VideoOptions, and builds
 * the mode text the other way. ParseVideoOptions moves one cursor through the mode text with
 * ReadNumber for width, height and depth.
 */
#include "shell/VideoOptions.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Reads a decimal number at `pos` after blanks; false when there is none.
bool ReadNumber(const std::string& text, std::size_t& pos, int& value)
{
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    std::size_t start = pos;
    long long v = 0;
    // At most nine digits are read, so v always fits an int; "1234567890" gives 123456789 and
    // leaves pos on the last digit.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 9)
        v = v * 10 + (text[pos++] - '0');
    if (pos == start)
        return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

VideoOptions ParseVideoOptions(const std::map<std::string, std::string>& options, const VideoOptions& fallback)
{
    VideoOptions result = fallback;
    // Full screen is off unless the options say exactly "Yes", whatever the fallback holds.
    result.fullScreen = false;
    if (auto mode = options.find("Video Mode"); mode != options.end()) {
        const std::string& text = mode->second;
        std::size_t pos = 0;
        int w = 0, h = 0;
        if (ReadNumber(text, pos, w)) {
            while (pos < text.size() && text[pos] == ' ')
                ++pos;
            // `++pos` steps past the separator before the height is read. A zero width or height
            // keeps the fallback's size. "1024 x 768 @ 32-bit colour" gives 1024 by 768.
            if (pos < text.size() && (text[pos] == 'x' || text[pos] == '*') && ReadNumber(text, ++pos, h) && w > 0 &&
                h > 0) {
                result.width = w;
                result.height = h;
            }
        }
        // The depth is read after the last '@' whether or not the size was readable.
        if (std::size_t at = text.rfind('@'); at != std::string::npos) {
            std::size_t p = at + 1;
            int d = 0;
            if (ReadNumber(text, p, d))
                result.depth = d;
        }
    }
    if (auto full = options.find("Full Screen"); full != options.end())
        result.fullScreen = full->second == "Yes";
    return result;
}

std::string FormatVideoMode(int width, int height, int depth)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d @ %d-bit colour", width, height, depth);
    return text;
}

// Reading back the render system's video options ("Video Mode", "Full Screen").
#pragma once

#include <map>
#include <string>

struct VideoOptions {
    int width = 0;
    int height = 0;
    int depth = 0;
    bool fullScreen = false;
};

// `options` maps option names to their current values. Width and height keep the values
// given in `fallback` when "Video Mode" is missing or unreadable; "W x H" and
// "W x H @ D-bit colour" are read (the separator may be "x" or "*").
VideoOptions ParseVideoOptions(const std::map<std::string, std::string>& options, const VideoOptions& fallback);

// The "Video Mode" text asked of the render system for a window of that size.
std::string FormatVideoMode(int width, int height, int depth);

// Pictures whose header does not tell what they decode to, for the size limits of the
// program's picture readers.
#pragma once

#include <string>

namespace testsupport {

// A picture in an image format of the tests' own, "NOSIZE <width> <height>\n": its reader
// tells no size before decoding, and decodes to width by height pixels of one colour. The
// format is known to Qt's image readers in every program that calls this.
std::string NoSizePicture(int width, int height);
// How many such pictures were decoded so far.
int NoSizePicturesDecoded();

// An icon file whose one entry claims 16 by 16 pixels and holds a one-bit PNG of width by
// height.
std::string IconHoldingPng(int width, int height);

}  // namespace testsupport

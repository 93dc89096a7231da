// Bounds of what markup can ask for, and the clamps that keep layout arithmetic inside them.
#pragma once

#include <algorithm>
#include <cstdint>

namespace richtext {

inline constexpr int kMaxLength = 32767;                // any length, in pixels
inline constexpr int kMaxRepeat = 100;                  // "br" and "t" counts
inline constexpr int kMaxSpan = 1000;                   // "colspan", "rowspan"
inline constexpr std::int64_t kMaxGridCells = 1 << 18;  // positions of one table's grid
// The grids of all tables of a document together: so many positions per byte of markup, and
// at least kMinGridPositions.
inline constexpr std::int64_t kGridPositionsPerByte = 8;
inline constexpr std::int64_t kMinGridPositions = 4096;
inline constexpr int kMaxCoordinate = 1 << 28;          // layout positions saturate here
inline constexpr int kMaxTableDepth = 32;               // tables nested deeper are not drawn
inline constexpr int kMaxIconSide = 256;                // icons are taken at most this large

// The work of one draw pass is bounded by the canvas it draws on: painting (backgrounds,
// frames, rules and pictures) may cost at most kWorkPerCanvasPixel units per canvas pixel, a
// unit being about the time of filling one pixel. A pixel of a texture on the canvas costs
// kTextureWork, a pixel of a picture or of its shadow kImageWork. A canvas full of a picture
// with its shadow, or of tables nested as deep as they are drawn, fits; what is past the
// bound is left out (a texture becomes its solid fill).
inline constexpr std::int64_t kWorkPerCanvasPixel = 72;
inline constexpr std::int64_t kTextureWork = 48;
inline constexpr std::int64_t kImageWork = 32;

// A length from markup: 0 .. kMaxLength.
inline int ClampLength(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, kMaxLength)); }
// A layout position or size.
inline int ClampCoordinate(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, -kMaxCoordinate, kMaxCoordinate));
}

}  // namespace richtext

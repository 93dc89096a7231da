// Bounds of what markup can ask for, and the clamps that keep layout arithmetic inside them.
#pragma once

#include <algorithm>
#include <cstdint>

namespace richtext {

inline constexpr int kMaxLength = 32767;                // any length, in pixels
inline constexpr int kMaxRepeat = 100;                  // "br" and "t" counts
inline constexpr int kMaxSpan = 1000;                   // "colspan", "rowspan"
inline constexpr std::int64_t kMaxGridCells = 1 << 18;  // positions of one table's grid
inline constexpr int kMaxCoordinate = 1 << 28;          // layout positions saturate here
inline constexpr int kMaxTableDepth = 32;               // tables nested deeper are not drawn

// A length from markup: 0 .. kMaxLength.
inline int ClampLength(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, kMaxLength)); }
// A layout position or size.
inline int ClampCoordinate(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, -kMaxCoordinate, kMaxCoordinate));
}

}  // namespace richtext

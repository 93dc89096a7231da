// Where a lobby's frame opens on a desktop that may show other lobbies' frames already (a
// second account's lobby, say): at the place asked for unless another frame stands there;
// then a step down and to the right, as many steps as it takes while the frame stays inside
// the work area, then the same from the work area's top-left corner. Only on a desktop full
// of frames does it leave the work area: a step past the frames at the place asked for.
#pragma once

#include <vector>

struct FrameRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct FramePoint {
    int x = 0;
    int y = 0;
};

// A step of the cascade, in pixels both ways. A frame whose top-left corner lies less than a
// step from a place (both ways) stands there.
inline constexpr int kFrameCascadeStep = 32;

// `otherFrames` are the top-left corners of the other frames; the result has the size of
// `wanted`.
FrameRect PlaceFrame(const FrameRect& wanted, const std::vector<FramePoint>& otherFrames, const FrameRect& workArea);

/*
 * Tests candidate top-left corners against one occupancy check: first the wanted corner, then
 * diagonal steps from it while the frame fits the work area, then diagonal steps from the work
 * area's corner, and last a bounded walk from the wanted corner that ignores the work area.
 */
#include "shell/FramePlacement.h"

#include <cstdlib>

FrameRect PlaceFrame(const FrameRect& wanted, const std::vector<FramePoint>& otherFrames, const FrameRect& workArea)
{
    const int width = wanted.right - wanted.left;
    const int height = wanted.bottom - wanted.top;
    // A corner is taken when some frame's corner lies within 31 pixels on both axes. With a frame
    // at (100, 100), the corner (131, 120) is taken but (132, 120) is not.
    const auto taken = [&](int left, int top) {
        for (const FramePoint& other : otherFrames)
            if (std::abs(other.x - left) < kFrameCascadeStep && std::abs(other.y - top) < kFrameCascadeStep)
                return true;
        return false;
    };
    const auto inside = [&](int left, int top) {
        return left >= workArea.left && top >= workArea.top && left + width <= workArea.right &&
               top + height <= workArea.bottom;
    };
    const auto at = [&](int left, int top) { return FrameRect{left, top, left + width, top + height}; };

    if (!taken(wanted.left, wanted.top))
        return wanted;
    for (int step = kFrameCascadeStep;; step += kFrameCascadeStep) {
        const int left = wanted.left + step, top = wanted.top + step;
        if (!inside(left, top))
            break;
        if (!taken(left, top))
            return at(left, top);
    }
    for (int step = 0;; step += kFrameCascadeStep) {
        const int left = workArea.left + step, top = workArea.top + step;
        if (!inside(left, top))
            break;
        if (!taken(left, top))
            return at(left, top);
    }
    // Each frame stands on two steps at most: one of these is free.
    const int steps = 2 * static_cast<int>(otherFrames.size()) + 1;
    for (int step = 1; step <= steps; ++step) {
        const int left = wanted.left + step * kFrameCascadeStep, top = wanted.top + step * kFrameCascadeStep;
        if (!taken(left, top))
            return at(left, top);
    }
    return wanted;
}

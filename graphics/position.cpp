// Resolution of special positions.
#include "graphics/position.h"

#include <algorithm>
#include <cmath>

namespace gfx {
namespace {

// Per axis, in the order of the cases of resolvePosition.
const int32_t kXConstants[] = {CENTER, LEFT, RIGHT, LEFTOUT, RIGHTOUT};
const int32_t kYConstants[] = {CENTER, TOP, BOTTOM, TOPOUT, BOTTOMOUT};

// Index into the constants of the axis, or -1.
int matchConstant(int32_t v, Axis axis, int32_t& offset) {
    const int32_t* constants = axis == Axis::X ? kXConstants : kYConstants;
    for (int i = 0; i < 5; ++i) {
        int64_t d = int64_t{v} - constants[i];
        if (d >= -kMaxPositionOffset && d <= kMaxPositionOffset) {
            offset = static_cast<int32_t>(d);
            return i;
        }
    }
    return -1;
}

int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

bool isSpecialPosition(int32_t v, Axis axis) {
    int32_t offset = 0;
    return matchConstant(v, axis, offset) >= 0;
}

int32_t resolvePosition(int32_t v, Axis axis, int32_t objectSize, PositionTarget target, double anchor) {
    int32_t d = 0;
    int which = matchConstant(v, axis, d);
    if (which < 0) return v;
    double shift = std::trunc(objectSize * anchor);
    int64_t o = int64_t{target.edge} + (std::isfinite(shift) ? static_cast<int64_t>(std::clamp(shift, -4e9, 4e9)) : 0);
    int64_t t = target.size, w = objectSize;
    switch (which) {
    case 0: return clampToInt32(o + d + (t - w) / 2);  // CENTER
    case 1: return clampToInt32(o + d);                // LEFT / TOP
    case 2: return clampToInt32(o + d + t - w);        // RIGHT / BOTTOM
    case 3: return clampToInt32(o + d - w);            // LEFTOUT / TOPOUT
    default: return clampToInt32(o + d + t);           // RIGHTOUT / BOTTOMOUT
    }
}

}  // namespace gfx

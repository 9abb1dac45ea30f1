// Special positions (CENTER, LEFT, ... with an offset) and their resolution
// against a target.
#pragma once

#include <cstdint>

namespace gfx {

enum SpecialPosition : int32_t {
    CENTER = -100000, LEFT = -90000, RIGHT = -80000, TOP = -70000, BOTTOM = -60000,
    LEFTOUT = -50000, RIGHTOUT = -40000, TOPOUT = -30000, BOTTOMOUT = -20000,
};
// "Keep the current position or aspect".
constexpr int32_t kKeepPosition = 100000;
// A special position carries an offset of -4999..4999; the windows of two
// constants 10000 apart then never meet.
constexpr int32_t kMaxPositionOffset = 4999;

enum class Axis { X, Y };

// The target a position is resolved against: its size along the axis and
// its leading edge (the active clip region's, or 0).
struct PositionTarget {
    int32_t size = 0;
    int32_t edge = 0;
};

// Resolves v for an object of `objectSize` along the axis; `anchor` moves
// the origin by the whole part of objectSize × anchor. Plain coordinates
// come back unchanged.
int32_t resolvePosition(int32_t v, Axis axis, int32_t objectSize, PositionTarget target, double anchor = 0);
bool isSpecialPosition(int32_t v, Axis axis);

}  // namespace gfx

// Special positions: every constant with offsets, both axes, edges and anchors.
#include <gtest/gtest.h>

#include "graphics/position.h"

namespace gfx {
namespace {

TEST(SpecialPositions, Table) {
    // Object 100 wide/high on a target of 640 starting at 20.
    const PositionTarget t{640, 20};
    struct Case {
        int32_t v;
        Axis axis;
        int32_t expected;
    };
    const Case cases[] = {
        {CENTER, Axis::X, 20 + 270},     {CENTER + 7, Axis::X, 297},     {CENTER - 4999, Axis::Y, 20 + 270 - 4999},
        {LEFT, Axis::X, 20},             {LEFT - 5, Axis::X, 15},        {RIGHT, Axis::X, 20 + 540},
        {LEFTOUT, Axis::X, -80},         {RIGHTOUT + 1, Axis::X, 661},   {TOP, Axis::Y, 20},
        {BOTTOM, Axis::Y, 560},          {TOPOUT, Axis::Y, -80},         {BOTTOMOUT, Axis::Y, 660},
        {TOP, Axis::X, TOP},             // a y constant given as x is a plain number
        {LEFT, Axis::Y, LEFT},
        {CENTER + 5000, Axis::X, CENTER + 5000},  // outside the ±4999 window
        {LEFT + 4999, Axis::X, 20 + 4999},
        {BOTTOMOUT + 4999, Axis::Y, 660 + 4999},
        {kKeepPosition, Axis::X, kKeepPosition},
        {-5, Axis::X, -5},
        {123, Axis::Y, 123},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolvePosition(c.v, c.axis, 100, t), c.expected) << c.v << (c.axis == Axis::X ? " x" : " y");
}

TEST(SpecialPositions, CentringDividesTowardZeroAndAnchorsShiftTheOrigin) {
    EXPECT_EQ(resolvePosition(CENTER, Axis::X, 101, {100, 0}), 0);  // (100 − 101) / 2 = 0
    EXPECT_EQ(resolvePosition(CENTER, Axis::X, 103, {100, 0}), -1);
    EXPECT_EQ(resolvePosition(LEFT, Axis::X, 99, {100, 0}, 0.5), 49);  // whole part of 49.5
    EXPECT_EQ(resolvePosition(RIGHT, Axis::X, 2000000000, {65536, 0}), 65536 - 2000000000);
}

}  // namespace
}  // namespace gfx

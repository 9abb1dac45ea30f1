// Scaling and rotation of text images.
#include <gtest/gtest.h>

#include "base/error_codes.h"
#include "text/text_object.h"

namespace text {
namespace {

TextImage sample() {
    // 4 x 2: top row red, bottom row green, the right column's alpha 128.
    TextImage img;
    img.width = 4, img.height = 2;
    img.pixels = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0x80FF0000, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0x8000FF00};
    return img;
}

TEST(TextImageTransform, ScaleAndQuarterTurns) {
    TextImage out;
    ASSERT_EQ(transformImage(sample(), 8, 4, 0, out), ERR_NONE);
    EXPECT_EQ(out.width, 8);
    EXPECT_EQ(out.height, 4);
    EXPECT_EQ(out.at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(out.at(7, 3), 0x8000FF00u);
    ASSERT_EQ(transformImage(sample(), 4, 2, 90, out), ERR_NONE);
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.height, 4);
    // Counter-clockwise: the top row becomes the left column, its right end on top.
    EXPECT_EQ(out.at(0, 0), 0x80FF0000u);
    EXPECT_EQ(out.at(0, 3), 0xFFFF0000u);
    EXPECT_EQ(out.at(1, 3), 0xFF00FF00u);
    ASSERT_EQ(transformImage(sample(), 4, 2, 180, out), ERR_NONE);
    EXPECT_EQ(out.at(0, 0), 0x8000FF00u);
    EXPECT_EQ(out.at(3, 1), 0xFFFF0000u);
    EXPECT_EQ(transformImage(sample(), 65536, 65536, 0, out), ERR_MEM);
}

}  // namespace
}  // namespace text

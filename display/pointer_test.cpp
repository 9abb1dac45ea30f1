// Pointers made from brushes reach the window as images with their shape.
#include <gtest/gtest.h>

#include "base/error_codes.h"
#include "display/display.h"
#include "display/pointer.h"
#include "graphics/brush.h"
#include "platform/backend.h"
#include "platform/null/null_backend.h"

namespace disp {
namespace {

// A 3 x 2 red brush whose mask hides its top-left pixel.
gfx::Brush maskedBrush() {
    gfx::Brush b;
    EXPECT_EQ(gfx::makeBrush(b, 3, 2), ERR_NONE);
    gfx::fillBitmap(*b.bitmap, 0xFF0000);
    // The mask starts with its bits set, so clearing the one at 0, 0 hides that pixel alone.
    b.mask = gfx::AllocMask(3, 2, false);
    b.mask->setBit(0, 0, false);
    return b;
}

TEST(PointerFromBrush, ColoursShapeAndHotSpot) {
    gfx::Brush b = maskedBrush();
    platform::PointerImage image;
    ASSERT_EQ(pointerImageFromBrush(b, 2, 1, image), ERR_NONE);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.hotX, 2);
    EXPECT_EQ(image.hotY, 1);
    // Masking clears only the alpha byte; the red stays in the colour bits.
    EXPECT_EQ(image.pixels[0], 0x00FF0000u);  // masked out: transparent
    EXPECT_EQ(image.pixels[1], 0xFFFF0000u);

    // Without the mask, the alpha channel alone decides the opacity.
    b.mask.reset();
    b.alpha = gfx::AllocAlphaChannel(3, 2, false);
    b.alpha->row(1)[2] = 0x40;
    ASSERT_EQ(pointerImageFromBrush(b, 0, 0, image), ERR_NONE);
    // Index 5 is row 1, column 2 (1 * 3 + 2); the top byte of a pixel is its alpha.
    EXPECT_EQ(image.pixels[5] >> 24, 0x40u);

    // On a 3 x 2 brush the hot spot may be 0 to 2 across and 0 to 1 down: these lie just past the
    // right edge, the bottom edge and the left edge.
    for (auto [x, y] : {std::pair{3, 0}, {0, 2}, {-1, 0}})
        EXPECT_EQ(pointerImageFromBrush(b, x, y, image), ERR_WRONGUSAGE) << x << "," << y;
}

TEST(PointerFromBrush, TheWindowKeepsTheImageUntilTheSystemPointerReturns) {
    platform::selectBackend("null");
    platform::nullWindows().reset();
    DisplaySettings s;
    s.width = 32;
    s.height = 32;
    Display* d = nullptr;
    ASSERT_EQ(createDisplay({1, false}, s, d), ERR_NONE);
    ASSERT_EQ(openDisplay(*d, true), ERR_NONE);
    platform::PointerImage image;
    ASSERT_EQ(pointerImageFromBrush(maskedBrush(), 1, 1, image), ERR_NONE);
    // The image is passed as a copy, because its pixels are compared with the window's below.
    Pointer* p = createPointer({7, false}, STDPTR_CUSTOM, image);
    setDisplayPointer(*d, p);
    // A reference to the window's state, so the check after the pointer is taken away sees the
    // change.
    const platform::NullWindowState& w = *platform::nullWindows().window(d->window);
    EXPECT_TRUE(w.customPointer);
    EXPECT_EQ(w.pointerImage.pixels, image.pixels);
    EXPECT_EQ(w.pointerImage.hotX, 1);
    // The refused call leaves the pointer intact; it can be freed once the display has let go of
    // it.
    EXPECT_EQ(freePointer(*p), ERR_FREECURPOINTER);
    setDisplayPointer(*d, nullptr);
    EXPECT_FALSE(w.customPointer);
    EXPECT_EQ(freePointer(*p), ERR_NONE);
    freeAllDisplays();
    freeAllPointers();
}

}  // namespace
}  // namespace disp

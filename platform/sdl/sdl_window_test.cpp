// SDL windows on a driver without window shapes: a shape is refused and the
// window stays a plain one, while copies through a shape leave the pixels
// outside it as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/sdl/sdl_parts.h"

namespace platform {
namespace {

TEST(SdlWindow, WithoutShapesTheWindowStaysPlain) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    SdlWindowSystem ws;
    WindowSpec spec;
    spec.width = 4;
    spec.height = 2;
    WindowId id = ws.openWindow(spec);
    ASSERT_NE(id, 0);
    WindowShape shape{std::vector<uint8_t>(8, 255), 4, 2, false};
    EXPECT_FALSE(ws.setWindowShape(id, &shape));
    EXPECT_TRUE(ws.setWindowShape(id, nullptr));

    // The same two left columns, once from bit 0 and once from bit 1 of the rows.
    struct Case {
        uint8_t row;
        int shapeBit;
    } cases[] = {{0xC0, 0}, {0x60, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shapeBit);
        std::vector<uint32_t> red(8, 0xFF0000), blue(8, 0x0000FF);
        ASSERT_TRUE(ws.present(id, {red.data(), 4, 2, 4}));
        uint8_t bits[2] = {c.row, c.row};
        FrameView through{blue.data(), 4, 2, 4};
        through.shape = bits;
        through.shapeBytesPerRow = 1;
        through.shapeBit = c.shapeBit;
        ASSERT_TRUE(ws.presentPart(id, through, 0, 0));
        GrabbedPixels shown;
        ASSERT_TRUE(ws.grabWindow(id, shown));
        ASSERT_EQ(shown.pixels.size(), 8u);
        EXPECT_EQ(shown.pixels[1] & 0xFFFFFF, 0x0000FFu);
        EXPECT_EQ(shown.pixels[2] & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(shown.pixels[7] & 0xFFFFFF, 0xFF0000u);
    }
    ws.closeWindow(id);
}

}  // namespace
}  // namespace platform

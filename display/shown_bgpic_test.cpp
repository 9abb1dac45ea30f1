// The BGPic a display shows: size changes of a script's BGPic (the display
// shows a scaled copy, the script's BGPic stays as it was) and windows shaped
// by the picture's mask or alpha channel.
#include <gtest/gtest.h>

#include <memory>

#include "display/display_test_fixture.h"
#include "display/display_window.h"
#include "display/double_buffer.h"
#include "display/layer.h"
#include "display/shown_bgpic.h"
#include "graphics/brush.h"

namespace disp {
namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// A 4 x 2 BGPic, columns 0-1 red and 2-3 blue; optionally a mask over the
// left half or an alpha channel rising 0, 85, 170, 255 from left to right.
gfx::BGPic& linkPicture(int32_t id, bool mask, bool alpha) {
    std::shared_ptr<gfx::Bitmap> bitmap = gfx::AllocBitmap(4, 2);
    gfx::RECTFILL(bitmap.get(), 0, 0, 2, 2, kRed);
    gfx::RECTFILL(bitmap.get(), 2, 0, 2, 2, kBlue);
    std::shared_ptr<gfx::Mask> m;
    if (mask) {
        m = gfx::AllocMask(4, 2, true);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x) m->setBit(x, y, true);
    }
    std::shared_ptr<gfx::AlphaChannel> a;
    if (alpha) {
        a = gfx::AllocAlphaChannel(4, 2, true);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 4; ++x) a->row(y)[x] = static_cast<uint8_t>(85 * x);
    }
    auto bgpic = std::make_unique<gfx::BGPic>();
    bgpic->source = bgpic->logical = bgpic->current = {bitmap, m, a, 4, 2};
    bgpic->sourceWidth = 4;
    gfx::BGPic* raw = bgpic.get();
    gfx::linkBGPic(nullptr, std::move(bgpic), {id, false});
    return *raw;
}

class ShownBGPicTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // As the runtime links them: a display shows a copy of the BGPic's picture.
        displayHooks().bgpicPicture = [](fw::ObjectRef ref, void*& record) -> const gfx::Bitmap* {
            gfx::BGPic* bgpic = gfx::findBGPic(ref);
            if (!bgpic) return nullptr;
            record = bgpic;
            return bgpic->current.bitmap.get();
        };
    }
    void TearDown() override {
        DisplayTest::TearDown();
        gfx::freeAllBGPics(nullptr);
        displayHooks().bgpicPicture = nullptr;
    }
    Display& showing(gfx::BGPic& bgpic, uint32_t flags = 0) {
        DisplaySettings s;
        s.hasBgpic = true;
        s.bgpic = {bgpic.header.id, nullptr};
        s.flags = flags;
        Display& d = make(s);
        EXPECT_EQ(openDisplay(d, true), ERR_NONE);
        return d;
    }
    uint32_t at(const Display& d, int x, int y) { return shown(d).pixels[static_cast<size_t>(y) * shown(d).width + x]; }
};

// ChangeDisplaySize of a BGPic the script loaded: the window shows it scaled
// (smoothly when asked), the script's BGPic keeps its size and pixels and is
// no longer the shown one, and the layers the display showed come along.
TEST_F(ShownBGPicTest, ChangeDisplaySizeShowsAScaledCopy) {
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smooth" : "plain");
        gfx::BGPic& n = linkPicture(9, false, false);
        Display& d = showing(n);
        int32_t err = ERR_NONE;
        insertLayer(stackOf(&n), std::make_unique<Layer>(), 0, err);

        ASSERT_EQ(changeDisplaySize(d, 8, 4, smooth), ERR_NONE);
        ASSERT_EQ(shown(d).width, 8);
        ASSERT_EQ(shown(d).height, 4);
        EXPECT_EQ(at(d, 0, 0), kRed);
        EXPECT_EQ(at(d, 7, 3), kBlue);
        // Source position 1.5 under the bilinear scaler, column 2 under the plain one.
        if (smooth) {
            EXPECT_TRUE(at(d, 4, 0) != kRed && at(d, 4, 0) != kBlue) << std::hex << at(d, 4, 0);
        } else {
            EXPECT_EQ(at(d, 4, 0), kBlue);
        }

        EXPECT_EQ(n.current.width, 4);
        EXPECT_EQ(n.current.bitmap->width, 4);
        EXPECT_EQ(gfx::readPixelColor(*n.current.bitmap, 2, 0), kBlue);
        EXPECT_FALSE(anyDisplayShows(&n));
        gfx::BGPic* copy = shownBGPic(d);
        ASSERT_NE(copy, &n);
        EXPECT_EQ(copy->current.width, 8);
        EXPECT_EQ(gfx::findBGPic({0, copy->header.handle}), copy);
        EXPECT_EQ(findStack(&n)->count(), 0);
        EXPECT_EQ(findStack(copy)->count(), 1);
        dropStack(copy);
        dropStack(&n);

        // A second change scales the copy again in place.
        ASSERT_EQ(changeDisplaySize(d, 2, 1, smooth), ERR_NONE);
        EXPECT_EQ(shownBGPic(d), copy);
        EXPECT_EQ(copy->current.width, 2);
        EXPECT_EQ(shown(d).width, 2);

        // Showing the script's BGPic again shows it as it was; the copy goes.
        void* copyHandle = copy->header.handle;
        ASSERT_EQ(displayBGPic(d, n), ERR_NONE);
        EXPECT_EQ(gfx::findBGPic({0, copyHandle}), nullptr);
        EXPECT_EQ(shown(d).width, 4);
        EXPECT_EQ(at(d, 1, 1), kRed);
        freeAllDisplays();
        gfx::freeAllBGPics(nullptr);
    }
}

// A freed display takes its scaled copy along and leaves the script's BGPic.
TEST_F(ShownBGPicTest, ScaledCopyGoesWithTheDisplay) {
    gfx::BGPic& n = linkPicture(9, false, false);
    Display& d = make(sized(8, 8), 2);
    ASSERT_EQ(displayBGPic(d, n), ERR_NONE);
    ASSERT_EQ(changeDisplaySize(d, 8, 4, false), ERR_NONE);
    void* copyHandle = shownBGPic(d)->header.handle;
    ASSERT_EQ(freeDisplay(d), ERR_NONE);
    EXPECT_EQ(gfx::findBGPic({0, copyHandle}), nullptr);
    EXPECT_EQ(gfx::findBGPic({9, nullptr}), &n);
}

// The window takes the shape of the shown picture: a mask cuts it (and no
// copy writes outside it), an alpha channel makes it translucent; both are
// scaled with the picture, and a plain picture makes it a rectangle again.
TEST_F(ShownBGPicTest, WindowShapeFollowsTheShownPicture) {
    struct Case {
        const char* name;
        bool mask, alpha;
        uint32_t flags;
        int scale;  // window pixels per picture pixel
        bool translucent;
        uint8_t leftAlpha, rightAlpha;  // shape at picture columns 0 and 3
    } cases[] = {
        {"mask", true, false, 0, 1, false, 255, 0},
        {"alpha channel", false, true, 0, 1, true, 0, 255},
        {"mask autoscaled", true, false, DISP_AUTOSCALE, 2, false, 255, 0},
        {"mask with layer scaling", true, false, DISP_LAYERSCALE, 2, false, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        linkPicture(9, c.mask, c.alpha);
        DisplaySettings s;
        s.hasBgpic = true;
        s.bgpic = {9, nullptr};
        s.flags = c.flags;
        if (c.scale > 1) s.scaleWidth = 4 * c.scale, s.scaleHeight = 2 * c.scale;
        Display& d = make(s);
        ASSERT_EQ(openDisplay(d, true), ERR_NONE);
        const platform::NullWindowState& w = shown(d);
        ASSERT_EQ(w.shape.width, 4 * c.scale);
        ASSERT_EQ(w.shape.height, 2 * c.scale);
        EXPECT_EQ(w.shape.translucent, c.translucent);
        EXPECT_EQ(w.shape.alpha[0], c.leftAlpha);
        EXPECT_EQ(w.shape.alpha[w.shape.width * w.shape.height - 1], c.rightAlpha);

        // Drawing over everything reaches the window only inside the mask.
        drawRect(0, 0, 4, 2, 0x00FF00);
        EXPECT_EQ(at(d, 0, 0), 0x00FF00u);
        EXPECT_EQ(at(d, 4 * c.scale - 1, 0), c.mask ? 0u : 0x00FF00u);
        if (c.mask && !d.layersEnabled) {
            EXPECT_EQ(beginDoubleBuffer(d, false), ERR_DBTRANSWIN);
        }

        // Shown at another size: the shape follows.
        ASSERT_EQ(changeDisplaySize(d, 8, 4, false), ERR_NONE);
        EXPECT_EQ(w.shape.width, d.windowWidth());
        EXPECT_EQ(w.shape.alpha[0], c.leftAlpha);
        EXPECT_EQ(w.shape.alpha[w.shape.width - 1], c.rightAlpha);

        // A picture without mask or alpha: a plain rectangle again.
        gfx::BGPic& plain = linkPicture(10, false, false);
        ASSERT_EQ(displayBGPic(d, plain), ERR_NONE);
        EXPECT_TRUE(w.shape.alpha.empty());
        drawRect(0, 0, 4, 2, 0x00FF00);
        EXPECT_EQ(at(d, d.windowWidth() - 1, 0), 0x00FF00u);
        freeAllDisplays();
        gfx::freeAllBGPics(nullptr);
    }
}

}  // namespace
}  // namespace disp

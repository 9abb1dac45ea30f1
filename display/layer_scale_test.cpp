// Layer scaling on the headless backend: layers shown at the scale size
// (against the unscaled picture scaled, and golden frames with outlines),
// the display state's geometry, GetLayerAtPos and layer-button hit tests,
// scale size changes and blits that are not layers.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "display/display_window.h"
#include "display/layer_golden_test.h"
// The script runner comes before the fixture that uses it.
#include "tests/support/applet_builder.h"
#include "display/layer_test_fixture.h"
#include "display/layer_hit.h"
#include "display/layer_scale.h"
#include "graphics/blit.h"
#include "graphics/pixel_alloc.h"

namespace disp {
namespace {

std::vector<Rect> gComposed;

// A red 16 x 12 brush with a blue left third, and a black one with a mask
// whose right half is clear.
const char* kBrushes =
    "CreateBrush(1, 16, 12, $FF0000)\n"
    "SelectBrush(1)\nBox(0, 0, 5, 12, $0000FF)\nEndSelect()\n"
    "CreateBrush(2, 16, 12, 0, {mask = True, clear = True})\n"
    "SelectMask(2)\nBox(0, 0, 8, 12, 1)\nEndSelect()\n";

// Display 1: 80 x 60 shown at the scale size; display 2: the same picture
// unscaled, the oracle for what display 1 must show.
class LayerScaleTest : public LayerLibrariesTest {
protected:
    void SetUp() override {
        LayerLibrariesTest::SetUp();
        gComposed.clear();
    }

    void makeDisplays(int32_t scaleWidth, int32_t scaleHeight, bool smooth) {
        DisplaySettings s;
        s.width = 80;
        s.height = 60;
        s.fill.color = 0xFFFFFF;
        s.flags = DISP_LAYERSCALE | (smooth ? uint32_t{DISP_SMOOTHSCALE} : 0u);
        s.scaleWidth = scaleWidth;
        s.scaleHeight = scaleHeight;
        ASSERT_EQ(createDisplay({1, false}, s, scaled), ERR_NONE);
        ASSERT_EQ(openDisplay(*scaled, false), ERR_NONE);
        s.flags = DISP_LAYERS;
        s.scaleWidth = s.scaleHeight = 0;
        ASSERT_EQ(createDisplay({2, false}, s, plain), ERR_NONE);
        ASSERT_EQ(openDisplay(*plain, false), ERR_NONE);
        selectDisplay(*scaled, false);
    }

    // Runs the script on the unscaled display, then on the scaled one.
    void runOnBoth(const std::string& script) {
        ASSERT_EQ(run("SelectDisplay(2)\n" + script), "");
        ASSERT_EQ(run("SelectDisplay(1)\n" + script), "");
    }

    static const platform::NullWindowState& window(const Display* d) { return *platform::nullWindows().window(d->window); }
    static uint32_t pixel(const Display* d, int x, int y) {
        const platform::NullWindowState& w = window(d);
        return w.pixels[static_cast<size_t>(y) * w.width + x] & 0xFFFFFF;
    }
    LayerStack& stack() { return displayStack(*scaled); }

    // Every pixel of the scaled window against the unscaled one's pixel under it.
    void expectPlainScaled(int factor) {
        const platform::NullWindowState& big = window(scaled);
        ASSERT_EQ(big.width, 80 * factor);
        ASSERT_EQ(big.height, 60 * factor);
        int wrong = 0;
        for (int y = 0; y < big.height; ++y)
            for (int x = 0; x < big.width; ++x)
                if (pixel(scaled, x, y) != pixel(plain, x / factor, y / factor) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << pixel(scaled, x, y) << " instead of "
                                  << pixel(plain, x / factor, y / factor);
        EXPECT_EQ(wrong, 0);
    }

    // A brush layer with a shadow and a border, and a turned one, at 2x.
    void outlinedFrame(bool smooth, const char* name) {
        makeDisplays(160, 120, smooth);
        ASSERT_EQ(run(std::string(kBrushes) +
                      "DisplayBrush(1, 10, 10)\nSetLayerShadow(1, True, $60000000, 3, 4, #SHDWSOUTHEAST)\n"
                      "SetLayerBorder(1, True, $00C000, 2)\n"
                      "DisplayBrush(2, 44, 20, {rotate = 30, border = True, bordercolor = $FF00FF, bordersize = 1})"),
                  "");
        expectWindowGolden(window(scaled), name);
    }

    static void logCompose(int32_t x, int32_t y, int32_t w, int32_t h) { gComposed.push_back({x, y, w, h}); }

    Display* scaled = nullptr;
    Display* plain = nullptr;
};


TEST_F(LayerScaleTest, PlainLayersShowTheUnscaledPictureScaled) {
    // Whole factors and nearest pixels: every layer that is only placed,
    // masked, tinted, faded or filtered lands exactly on the scaled grid;
    // a new scale size renders the layers again.
    makeDisplays(160, 120, false);
    runOnBoth(std::string(kBrushes) +
              "DisplayBrush(1, 3, 5)\nDisplayBrush(2, 10, 9, {transparency = 128})\n"
              "DisplayBrush(1, #RIGHT, #BOTTOM, {tint = 100, tintcolor = $FFFF00})\n"
              "DisplayBrushPart(1, 50, 4, 2, 2, 9, 7)\n"
              "DisplayBrush(2, 40, 30, {name = \"moved\"})\nTranslateLayer(\"moved\", -7, 3)\n"
              "DisplayBrush(1, 20, 40)\nSetLayerFilter(6, {{name = \"invert\"}, {name = \"xflip\"}})");
    expectPlainScaled(2);
    // (4, not 3: the nearest scaler steps in fixed point, exact for powers of two.)
    ASSERT_EQ(run("SetDisplayAttributes({scalewidth = 320, scaleheight = 240})"), "");
    EXPECT_DOUBLE_EQ(scaled->layerScaleX, 4.0);
    expectPlainScaled(4);
    // A change after the new size reaches the window at the new size.
    runOnBoth("HideLayer(1)\nSetLayerStyle(\"moved\", {x = 60, y = 2})");
    expectPlainScaled(4);
}

TEST_F(LayerScaleTest, ClipRegionsThatFollowTheLayerAreScaledToo) {
    // A turned layer takes its clip region along (the picture's left half
    // stays visible); with nocliptransform the region stays on the BGPic.
    makeDisplays(160, 120, false);
    runOnBoth(std::string(kBrushes) +
              "CreateClipRegion(1, #BOX, 3, 5, 8, 12)\nDisplayBrush(1, 3, 5, {clipregion = 1, rotate = 180})\n"
              "CreateClipRegion(2, #BOX, 30, 20, 8, 12)\n"
              "DisplayBrush(1, 30, 20, {clipregion = 2, rotate = 180, nocliptransform = True})");
    expectPlainScaled(2);
    EXPECT_EQ(pixel(plain, 17, 10), 0x0000FFu);
    EXPECT_EQ(pixel(plain, 5, 10), pixel(plain, 0, 0));
    EXPECT_EQ(pixel(plain, 32, 25), 0xFF0000u);
}

TEST_F(LayerScaleTest, OutlinedLayersNearest) { outlinedFrame(false, "layerscale_nearest"); }
TEST_F(LayerScaleTest, OutlinedLayersSmooth) { outlinedFrame(true, "layerscale_smooth"); }

TEST_F(LayerScaleTest, DisplayStateGeometry) {
    makeDisplays(160, 90, false);  // 2 x 1.5
    ASSERT_EQ(run(std::string(kBrushes) + "DisplayBrush(1, 10, 10, {name = \"a\"})\n"
                                          "SetLayerShadow(1, True, $60000000, 3, 4, #SHDWSOUTHEAST)\n"
                                          "SetLayerBorder(1, True, $00C000, 2)"),
              "");
    Layer& l = *stack().layers[0];
    LayerView v;
    ASSERT_EQ(displayView(l, *scaled, v), ERR_NONE);
    const Rect& p = v.state->placed;
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 15);
    EXPECT_EQ(p.width, 32);
    EXPECT_EQ(p.height, 18);
    // Outline sizes follow the smaller factor, the shadow's distance each axis.
    EXPECT_EQ(v.border->size, 3);
    EXPECT_DOUBLE_EQ(v.shadow->radius, 4.5);
    EXPECT_EQ(v.shadow->size, 8);
    EXPECT_EQ(v.shadowSizeY, 6);
    // The box on screen stays inside the script box scaled, so that a change
    // redraws all of it.
    Rect box = boundingBox(v), covered = toDisplayRect(*scaled, boundingBox(l));
    EXPECT_EQ(unite(box, covered).width, covered.width);
    EXPECT_EQ(unite(box, covered).height, covered.height);
    // The same state serves until something it was made from changes.
    const LayerState* made = v.state;
    displayView(l, *scaled, v);
    EXPECT_EQ(v.state, made);
    ASSERT_EQ(run("SetLayerStyle(\"a\", {x = 30})"), "");
    displayView(l, *scaled, v);
    EXPECT_EQ(v.state->placed.x, 60);

    std::string text = std::regex_replace(run("DumpLayers(0)\nDumpLayers(2)"), std::regex("0x[0-9a-f]+|\\(nil\\)"), "P");
    EXPECT_EQ(text,
              "LAYER SYSTEM INFO - BGPIC: 0 (P)\nsizeof(lvLayer): 1072\nLayers: 1\n"
              "(1) BRUSH #1 (P / \"a\") - X: 30 (30) - Y: 10 (10) - Width: 16 (16) - Height: 12 (12) - Visible: 1\n"
              "LAYER SYSTEM INFO - BGPIC: 0 (P)\nsizeof(lvLayer): 1072\nLayers: 1\n"
              "(1) BRUSH #1 (P / \"a\") - X: 60 (60) - Y: 15 (15) - Width: 32 (32) - Height: 18 (18) - Visible: 1\n");
    EXPECT_EQ(fails("DisableLayers()"), std::to_string(ERR_NODISLAYERS) + "\n");
}

TEST_F(LayerScaleTest, PointsAndHitsInScriptCoordinates) {
    makeDisplays(240, 180, false);  // 3 x
    ASSERT_EQ(run(std::string(kBrushes) + "DisplayBrush(1, 10, 10, {name = \"low\"})\n"
                                          "DisplayBrush(2, 20, 12, {name = \"high\"})"),
              "");
    struct Case {
        int x, y;
        const char* expected;
    } cases[] = {
        {10, 10, "1 low\n"}, {25, 21, "2 high\n"}, {19, 11, "1 low\n"},
        {26, 10, "0 \n"}, {35, 12, "2 high\n"}, {36, 12, "0 \n"}, {30, 24, "0 \n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run("DebugPrint(GetLayerAtPos(" + std::to_string(c.x) + ", " + std::to_string(c.y) + "))"), c.expected)
            << c.x << "," << c.y;
    // Layer buttons see the mouse in BGPic coordinates: the window's point
    // goes through the display's mapping, then the layer's shape decides.
    struct Hit {
        int wx, wy, position;
        bool hit;
    } hits[] = {
        {31, 31, 1, true}, {29, 31, 1, false}, {3 * 25 + 2, 40, 1, true}, {3 * 26, 40, 1, false},
        {3 * 20 + 1, 3 * 12 + 1, 2, true}, {3 * 28 + 1, 3 * 12 + 1, 2, false},  // the mask's clear half
    };
    for (const Hit& h : hits) {
        int x = h.wx, y = h.wy;
        windowToDisplay(*scaled, x, y);
        EXPECT_EQ(hitLayerAt(layerHolder(*scaled), h.position, x, y), h.hit) << h.wx << "," << h.wy;
    }
}

TEST_F(LayerScaleTest, ChangesComposeTheScaledBox) {
    makeDisplays(160, 120, false);
    ASSERT_EQ(run(std::string(kBrushes) + "DisplayBrush(1, 10, 10)"), "");
    setRedrawObserver(logCompose);
    ASSERT_EQ(run("HideLayer(1)"), "");
    ASSERT_EQ(gComposed.size(), 1u);
    const Rect& r = gComposed[0];
    // The layer's 32 x 24 pixels on screen and no more than a few around them.
    EXPECT_LE(r.x, 20);
    EXPECT_LE(r.y, 20);
    EXPECT_GE(r.x + r.width, 52);
    EXPECT_GE(r.y + r.height, 44);
    EXPECT_LE(r.width, 32 + 10);
    EXPECT_EQ(pixel(scaled, 30, 30), 0xFFFFFFu);
}

TEST_F(LayerScaleTest, BlitsThatAreNotLayersAreScaledUnderTheLayers) {
    makeDisplays(160, 120, false);
    ASSERT_EQ(run(std::string(kBrushes) + "DisplayBrush(1, 10, 10)"), "");
    // A blit straight into the display (no layer made): it lands scaled in
    // the background, under the layer.
    auto blue = gfx::AllocBitmap(20, 4, scaled->front->format);
    ASSERT_TRUE(blue);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 20; ++x) gfx::writePixelColor(*blue, x, y, 0x0000C0);
    ASSERT_EQ(gfx::currentOutput(), &scaled->output);
    ASSERT_EQ(scaled->output.bitmap, scaled->canvas.get());
    gfx::SafeBltArgs a;
    a.src = blue.get();
    a.dx = 4;
    a.dy = 20;
    a.width = 20;
    a.height = 4;
    a.flags = gfx::SB_BACKGROUND;
    gfx::SAFEBLT(a);
    EXPECT_EQ(pixel(scaled, 8, 40), 0x0000C0u);   // (4, 20) scaled
    EXPECT_EQ(pixel(scaled, 47, 47), 0x0000C0u);  // (23, 23)
    EXPECT_EQ(pixel(scaled, 48, 47), 0xFFFFFFu);
    EXPECT_EQ(pixel(scaled, 30, 45), 0x0000C0u);
    EXPECT_EQ(pixel(scaled, 30, 41), 0xFF0000u);  // the layer (10..25, 10..21) stays on top
    EXPECT_EQ(pixel(scaled, 4, 20), 0xFFFFFFu);   // nothing unscaled
    // It stays when the layers above it change.
    ASSERT_EQ(run("HideLayer(1)"), "");
    EXPECT_EQ(pixel(scaled, 30, 41), 0x0000C0u);
}

}  // namespace
}  // namespace disp

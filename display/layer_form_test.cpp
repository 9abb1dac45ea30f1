// Shapes drawn with layers on hand their form style to the layer: the edge
// becomes its border, the shadow its layer shadow, a thick outline a border
// and a translucent colour its transparency; and a transformed layer takes
// its clip region along unless nocliptransform keeps it on the BGPic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/layer_golden_test.h"
// The script runner comes before the fixture that uses it.
#include "tests/support/applet_builder.h"
#include "display/layer_test_fixture.h"
#include "display/layer_hit.h"

namespace disp {
namespace {

class FormLayerTest : public LayerDisplayTest {
protected:
    std::vector<uint32_t> frame() {
        std::vector<uint32_t> f(window().pixels);
        for (uint32_t& p : f) p &= 0xFFFFFF;
        return f;
    }
    // The same script drawn without layers (into the background) and with them.
    void drawBothWays(const std::string& script, std::vector<uint32_t>& plain, std::vector<uint32_t>& layered) {
        ASSERT_EQ(run("DisableLayers()\n" + script), "");
        plain = frame();
        ASSERT_EQ(run("Cls()\nEnableLayers()\n" + script), "");
        layered = frame();
    }
};

bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
    return true;
}

// Frames that look the same up to their outlines: every pixel lies, channel
// by channel, within what the other frame has around it (the layer's shadow
// and border are the shadow plane blurred by a pixel or grown by a threshold,
// the plain ones the shape offset or stroked wider).
void expectLooksTheSame(const std::vector<uint32_t>& want, const std::vector<uint32_t>& got, int w, int h) {
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t g = got[size_t(y) * w + x];
            bool inside = true;
            for (int shift = 0; shift <= 16; shift += 8) {
                int lo = 255, hi = 0;
                for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny)
                    for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx) {
                        const int v = int((want[size_t(ny) * w + nx] >> shift) & 255);
                        lo = std::min(lo, v), hi = std::max(hi, v);
                    }
                const int v = int((g >> shift) & 255);
                inside = inside && v >= lo - 2 && v <= hi + 2;
            }
            if (!inside && ++bad <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << g;
        }
}

TEST_F(FormLayerTest, ShadowAndEdgeLookAsWithoutLayersAndGoldenFrames) {
    struct Case {
        const char* name;
        const char* script;
        bool same = true;
    } cases[] = {
        {"form_shadow", "SetFormStyle(#SHADOW, $404040, 4, #SHDWSOUTHEAST)\nCircle(8, 6, 10, $C00000)\n"
                        "Box(36, 28, 20, 12, $0000C0, {roundlevel = 30})"},
        {"form_edge", "SetFormStyle(#EDGE, $00A000, 3)\nCircle(8, 6, 10, $C00000)\n"
                      "Polygon(36, 26, {0, 0, 20, 4, 8, 16}, 3, $0000C0)"},
        // The layer's shadow falls from its picture, not from its border:
        // behind an edge it shows less than the plain shadow of the edged shape.
        {"form_shadow_edge", "SetFormStyle(#EDGE, $FFC000, 2)\nSetFormStyle(#SHADOW, $000000, 3, #SHDWNORTHWEST)\n"
                             "Box(12, 12, 36, 24, $0000C0)", false},
        {"form_antialias_shadow", "SetFormStyle(#ANTIALIAS)\nSetFormStyle(#SHADOW, $606060, 5, #SHDWEAST)\n"
                                  "Ellipse(10, 10, 18, 12, $C000C0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> plain, layered;
        drawBothWays(c.script, plain, layered);
        if (c.same) expectLooksTheSame(plain, layered, window().width, window().height);
        expectWindowGolden(window(), std::string("layers_") + c.name);
        run("FreeLayers()\nSetFormStyle(#NORMAL)");
    }
}

TEST_F(FormLayerTest, FormStylesBecomeTheLayersStyles) {
    struct Case {
        const char* draw;
        const char* show;  // of GetLayerStyle(1) as s
        const char* want;
    } cases[] = {
        // The picture is the plain circle (2r + 1 square); the shadow is the layer's.
        {"SetFormStyle(#SHADOW, $123456, 100, 9)\nCircle(8, 6, 10, $C00000)",
         "s.width, s.height, s.shadow, s.shadowcolor, s.shadowsize, s.shadowdir, s.shadowradius, s.border, s.formstyle",
         "21 21 1 1193046 64 3 1 0 32\n"},
        {"SetFormStyle(#EDGE, $00A000, 3)\nBox(4, 4, 20, 10, $FF)",
         "s.width, s.height, s.border, s.bordercolor, s.bordersize, s.shadow", "20 10 1 40960 3 0\n"},
        // A thick outline is a 1-pixel outline with a border of half its width in its colour.
        {"SetFillStyle(#FILLNONE)\nSetLineWidth(6)\nCircle(8, 6, 10, $C00000)",
         "s.width, s.border, s.bordercolor, s.bordersize, s.thickness", "21 1 12582912 3 6\n"},
        {"SetFillStyle(#FILLNONE)\nSetLineWidth(3)\nPolygon(4, 4, {0, 0, 20, 0, 10, 15}, 3, $FF)",
         "s.border, s.bordercolor, s.bordersize", "1 255 1\n"},
        // With an edge the edge is the border and the outline keeps its width.
        {"SetFillStyle(#FILLNONE)\nSetLineWidth(6)\nSetFormStyle(#EDGE, $00A000, 2)\nCircle(8, 6, 10, $C00000)",
         "s.border, s.bordercolor, s.bordersize", "1 40960 2\n"},
        // Lines are strokes: their thickness stays in the picture.
        {"SetFillStyle(#FILLNONE)\nLine(4, 4, 30, 4, $FF, {thickness = 5})", "s.border, s.height", "0 5\n"},
        // A translucent colour: the layer is drawn translucent, the colour opaque.
        {"Box(4, 4, 20, 10, $80FF0000)", "s.transparency, s.color", "127 16711680\n"},
        {"Box(4, 4, 20, 10, $80FF0000, {transparency = 20})", "s.transparency", "20\n"},
        {"Box(4, 4, 20, 10, $FFFF0000)", "s.transparency, s.color", "0 16711680\n"},
        // The draw tags' shadow and border keys override the form style's.
        {"SetFormStyle(#EDGE, $00A000, 3)\nBox(4, 4, 20, 10, $FF, {bordersize = 5})",
         "s.border, s.bordercolor, s.bordersize", "1 40960 5\n"},
        {"Circle(8, 6, 10, $C00000, {shadow = True, shadowsize = 2, shadowradius = 3})",
         "s.shadow, s.shadowsize, s.shadowradius, s.shadowdir", "1 2 3 3\n"},
        // And the other insert options.
        {"Box(4, 4, 20, 10, $FF, {tint = 300, tintcolor = $FF0000, transform = {1, 0, 0.5, 1}, smoothscale = True})",
         "s.tint, s.tintcolor, s.transform[2], s.smoothscale", "255 16711680 0.5 1\n"},
        {"Circle(8, 6, 10, $C00000, {width = 42, height = \"50%\"})", "s.width, s.height, s.scalex", "42 10 2\n"},
        {"SetDrawTagsDefault({border = True, edgecolor = $FF})\nLine(4, 4, 30, 4)\nSetDrawTagsDefault({})",
         "s.border, s.bordercolor, s.bordersize", "1 255 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        ASSERT_EQ(run(c.draw), "");
        EXPECT_EQ(run(std::string("local s = GetLayerStyle(1)\nDebugPrint(") + c.show + ")"), c.want);
        run("FreeLayers()\nSetFormStyle(#NORMAL)\nSetFillStyle(#FILLCOLOR)\nSetLineWidth(1)");
    }
}

TEST_F(FormLayerTest, OutlineTagsTheLayerCannotDrawAreRefused) {
    for (const char* draw : {"Circle(8, 6, 10, $C00000, {shadowradius = 0.5})", "Box(4, 4, 9, 9, 0, {shadowdir = 8})",
                             "Box(4, 4, 9, 9, 0, {border = True, bordersize = 0})",
                             "Box(4, 4, 9, 9, 0, {width = 0})", "Box(4, 4, 9, 9, 0, {transform = {0, 0, 0, 0}})"}) {
        SCOPED_TRACE(draw);
        EXPECT_EQ(fails(draw), code(ERR_WRONGUSAGE));
        EXPECT_EQ(stack().count(), 0);
    }
}

TEST_F(FormLayerTest, TranslucentShapeBlendsAsWithoutLayers) {
    std::vector<uint32_t> plain, layered;
    drawBothWays("Box(0, 0, 64, 48, $000080)\nCircle(10, 6, 12, $80FF8000)\nBox(36, 4, 20, 30, $40FFFFFF)", plain, layered);
    for (size_t i = 0; i < plain.size(); ++i)
        if (!near(plain[i], layered[i], 2)) {
            ADD_FAILURE() << "pixel " << i << ": " << std::hex << plain[i] << " / " << layered[i];
            break;
        }
}

TEST_F(FormLayerTest, TheShadowChangesAfterwardsAndKeepsWhatTheScriptSet) {
    // Drawn with a north-west red shadow, or with the default one changed
    // afterwards: the same frame.
    ASSERT_EQ(run("SetFormStyle(#SHADOW, $FF0000, 4, #SHDWNORTHWEST)\nCircle(20, 14, 10, $0000C0)"), "");
    std::vector<uint32_t> want = frame();
    ASSERT_EQ(run("FreeLayers()\nSetFormStyle(#NORMAL)\nSetFormStyle(#SHADOW, $404040, 2)\nCircle(20, 14, 10, $0000C0)\n"
                  "SetLayerStyle(1, {shadowcolor = $FF0000, shadowsize = 4, shadowdir = #SHDWNORTHWEST})"),
              "");
    EXPECT_EQ(frame(), want);
    // Drawing the shape again (a new colour) keeps the shadow the script set.
    ASSERT_EQ(run("SetLayerStyle(1, {color = $00C000})\nlocal s = GetLayerStyle(1)\n"
                  "DebugPrint(s.shadow, s.shadowcolor, s.shadowsize, s.shadowdir)"),
              "1 16711680 4 7\n");
    // Taking the form style away takes the shadow away; the script's own
    // shadow keys still turn one on.
    EXPECT_EQ(pixel(22, 16), 0xFF0000u);
    EXPECT_EQ(run("SetLayerStyle(1, {formstyleclear = #SHADOW})\nDebugPrint(GetLayerStyle(1).shadow)"), "0\n");
    EXPECT_EQ(pixel(22, 16), 0xFFFFFFu);
    EXPECT_EQ(run("SetLayerStyle(1, {formstyle = #EDGE, edgecolor = $FF00FF})\nlocal s = GetLayerStyle(1)\n"
                  "DebugPrint(s.border, s.bordercolor, s.bordersize)"),
              "1 16711935 1\n");
    EXPECT_EQ(run("SetLayerShadow(1, True, $00000000, 1, 3)\nSetLayerStyle(1, {radius = 8})\nlocal s = GetLayerStyle(1)\n"
                  "DebugPrint(s.shadow, s.shadowsize, s.radius)"),
              "1 3 8\n");
}

// A red 16 x 12 brush with a blue left third, shown rotated half a turn or
// scaled, through a clip region over the left half of where it was put.
TEST_F(FormLayerTest, ClipRegionsFollowTheTransformationUnlessNoClipTransform) {
    const std::string setup =
        "CreateBrush(1, 16, 12, $FF0000)\nSelectBrush(1)\nBox(0, 0, 5, 12, $0000FF)\nEndSelect()\n"
        "CreateClipRegion(1, #BOX, 10, 10, 8, 12)\n";
    struct Case {
        const char* name;
        const char* style;
        struct Probe {
            int x, y;
            uint32_t want;
        } probes[3];
    } cases[] = {
        // Half a turn: the picture's left half (blue, then red) is on the right now.
        {"clip_rotate", "{rotate = 180}", {{25, 15, 0x0000FF}, {19, 15, 0xFF0000}, {12, 15, 0xFFFFFF}}},
        {"noclip_rotate", "{rotate = 180, nocliptransform = True}",
         {{12, 15, 0xFF0000}, {25, 15, 0xFFFFFF}, {21, 15, 0xFFFFFF}}},
        // Twice the size: the region grows with the picture.
        {"clip_scale", "{scalex = 2, scaley = 2}", {{12, 30, 0x0000FF}, {24, 30, 0xFF0000}, {27, 30, 0xFFFFFF}}},
        {"noclip_scale", "{scalex = 2, scaley = 2, nocliptransform = True}",
         {{12, 20, 0x0000FF}, {18, 20, 0xFFFFFF}, {12, 24, 0xFFFFFF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(setup + "DisplayBrush(1, 10, 10, {clipregion = 1})\nSetLayerStyle(1, " + c.style + ")"), "");
        for (const auto& p : c.probes) EXPECT_EQ(pixel(p.x, p.y), p.want) << p.x << "," << p.y;
        // Layer buttons see what is shown.
        for (const auto& p : c.probes)
            EXPECT_EQ(hitLayerBox(*stack().layers[0], p.x, p.y), p.want != 0xFFFFFF) << p.x << "," << p.y;
        expectWindowGolden(window(), std::string("layers_") + c.name);
        run("FreeLayers()\nFreeClipRegion(1)\nFreeBrush(1)");
    }
}

}  // namespace
}  // namespace disp

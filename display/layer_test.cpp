// Layers on the headless backend: golden frames of the layer styles, the
// rectangles REDRAW composes, addressing, the blend formulas, shadow and
// border geometry, the filter table's errors and the refusals.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "display/layer_golden_test.h"
// The script runner comes before the fixture that uses it.
#include "tests/support/applet_builder.h"
#include "display/layer_test_fixture.h"
#include "display/layer_hit.h"

namespace disp {
namespace {

// Global because the observer that fills it is a function without an object. Tests that use it
// install logRedraw after their setup, so that only the commands under test are logged.
std::vector<Rect> gRedraws;

class LayerTest : public LayerDisplayTest {
protected:
    // Creating the fixture comes first; clearing afterwards drops whatever an earlier test or the
    // setup has logged.
    void SetUp() override {
        LayerDisplayTest::SetUp();
        gRedraws.clear();
    }

    static void logRedraw(int32_t x, int32_t y, int32_t w, int32_t h) { gRedraws.push_back({x, y, w, h}); }
};

// A red 16 x 12 brush with a blue left third and a mask that cuts its
// top-right corner, so that flips, shapes and outlines show.
const char* kBrushes =
    "CreateBrush(1, 16, 12, $FF0000)\n"
    "SelectBrush(1)\n"
    "Box(0, 0, 5, 12, $0000FF)\n"
    "EndSelect()\n"
    "CreateBrush(2, 16, 12, $00A000, {mask = True})\n";

// Each script runs twice. The first run ends with FreeLayers and shows that the script works and
// leaves no trace; the second keeps its layers for the comparison with the golden frame.
TEST_F(LayerTest, GoldenFrames) {
    struct Case {
        const char* name;
        const char* script;
    } cases[] = {
        {"insert", "DisplayBrush(1, 4, 4)\nDisplayBrush(1, #CENTER, #CENTER, {transparency = 128})\n"
                   "DisplayBrush(1, #RIGHT, #BOTTOM, {anchorx = 0, insertpos = 1})"},
        {"move", "DisplayBrush(1, 4, 4)\nDisplayBrush(2, 30, 20)\nTranslateLayer(1, 20, 24)\nLayerToFront(1)"},
        {"hide", "DisplayBrush(1, 4, 4)\nDisplayBrush(2, 10, 8)\nHideLayer(2)\nDisplayBrush(2, 40, 30, {hidden = True})"},
        {"style", "DisplayBrush(1, 8, 8)\nSetLayerStyle(1, {rotate = 30, tint = 128, tintcolor = $FFFF00}, "
                  "1, {scalex = 1.5, x = 24})"},
        {"filter", "DisplayBrush(1, 4, 4)\nDisplayBrush(1, 30, 20)\n"
                   "SetLayerFilter(1, {{name = \"xflip\"}})\n"
                   "SetLayerFilter(2, {{name = \"invert\", priority = 1}, {name = \"grayscale\", priority = 2}})"},
        {"shadow", "DisplayBrush(1, 8, 8)\nSetLayerShadow(1, True, $40000000, 2, 4, #SHDWSOUTHEAST)"},
        {"border", "DisplayBrush(1, 8, 8)\nSetLayerBorder(1, True, $00C000, 3)\n"
                   "DisplayBrush(1, 40, 24)\nSetLayerStyle(2, {border = True, bordercolor = $FF00FF, bordersize = 1, "
                   "shadow = True, shadowradius = 1, shadowsize = 3})"},
        {"clip", "DisplayBrush(1, 4, 4)\nCreateClipRegion(1, #BOX, 8, 0, 6, 48)\nSetLayerStyle(1, {clipregion = 1})\n"
                 "CreateBrush(5, 10, 10, 0, {mask = True, clear = True})\n"
                 "SelectMask(5)\nCircle(0, 0, 5, 1)\nEndSelect()\n"
                 "CreateClipRegion(2, #SHAPE, 5, 30, 20)\nDisplayBrush(1, 26, 18, {clipregion = 2})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Searches for the word instead of expecting empty output, so a failure shows up here
        // before the picture is compared.
        ASSERT_EQ(run(std::string(kBrushes) + c.script + "\nFreeLayers()\n").find("error"), std::string::npos);
        // Freeing the layers leaves the white background.
        EXPECT_EQ(pixel(10, 10), 0xFFFFFFu);
        ASSERT_EQ(run(std::string(kBrushes) + c.script), "");
        // The case name is part of the golden frame's name, so renaming a case needs a renamed
        // frame.
        expectWindowGolden(window(), std::string("layers_") + c.name);
        // The next case counts its layers from 1 and therefore needs an empty stack.
        run("FreeLayers()");
    }
}

TEST_F(LayerTest, HideThenShowRedrawsTheBoundingBoxTwice) {
    run(std::string(kBrushes) + "DisplayBrush(1, 5, 6)\nSetLayerShadow(1, True, $80000000, 2, 3)");
    // Taken with the shadow on: 16 x 12 at 5, 6, with a shadow reaching 3 + 2 further right and
    // down, gives 21 x 17. Both redraws have to cover all of it, not just the brush.
    Rect box = boundingBox(*stack().layers[0]);
    setRedrawObserver(logRedraw);
    ASSERT_EQ(run("HideLayer(1)\nShowLayer(1)"), "");
    ASSERT_EQ(gRedraws.size(), 2u);
    for (const Rect& r : gRedraws) {
        EXPECT_EQ(r.x, box.x);
        EXPECT_EQ(r.y, box.y);
        EXPECT_EQ(r.width, box.width);
        EXPECT_EQ(r.height, box.height);
    }
    // Hiding a hidden layer draws nothing.
    gRedraws.clear();
    // The second HideLayer finds the box empty before and after, so just one rectangle is logged.
    run("HideLayer(1)\nHideLayer(1)");
    EXPECT_EQ(gRedraws.size(), 1u);
}

TEST_F(LayerTest, BatchCommandsRedrawOnceAfterTheLastChange) {
    // The layers are addressed by number here, and both end up in group g. Setting this up happens
    // before the observer is installed, so it is not counted.
    run(std::string(kBrushes) + "DisplayBrush(1, 0, 0, {name = \"a\"})\nDisplayBrush(1, 4, 0)\n"
                                "SetLayerStyle(2, {group = \"g\"})\nSetLayerStyle(1, {group = \"g\"})");
    setRedrawObserver(logRedraw);
    // Two overlapping layers of one group: one merged rectangle.
    ASSERT_EQ(run("SetLayerStyle(\"g\", {y = 10})"), "");
    ASSERT_EQ(gRedraws.size(), 1u);
    // The old boxes cover 0, 0 to 20, 12 and the new ones 0, 10 to 20, 22. United that is 20 x 22
    // from the origin.
    EXPECT_EQ(gRedraws[0].x, 0);
    EXPECT_EQ(gRedraws[0].y, 0);
    EXPECT_EQ(gRedraws[0].width, 20);
    EXPECT_EQ(gRedraws[0].height, 22);
}

// Scripts count positions from 1 at the bottom, while stack().layers counts from 0, so position 4
// is layers[3].
TEST_F(LayerTest, InsertPositionsAndAddressing) {
    run(std::string(kBrushes) + "DisplayBrush(1, 0, 0)\nDisplayBrush(1, 0, 0)\nDisplayBrush(1, 0, 0)");
    // At 0 or past the top: on top.
    for (int at : {0, 9}) {
        SCOPED_TRACE(at);
        ASSERT_EQ(run("InsertLayer(" + std::to_string(at) + ", #BRUSH, 2, 1, 1)"), "");
        EXPECT_EQ(stack().count(), 4);
        EXPECT_EQ(stack().layers[3]->sourceId, 2);
        EXPECT_EQ(stack().layers[3]->state.placed.x, 1);
        // Back to three layers, so that the second round starts like the first.
        run("RemoveLayer(4)");
    }
    // Position 1 is the bottom, and the three older layers move up to 2, 3 and 4. The checks below
    // rely on these four.
    ASSERT_EQ(run("InsertLayer(1, #BRUSH, 2, 0, 0)"), "");
    EXPECT_EQ(stack().layers[0]->sourceId, 2);

    // A name beats a group of the same name, which names every member.
    run("SetLayerName(1, \"a\")\nSetLayerStyle(2, {group = \"a\"}, 3, {group = \"a\"})");
    // Names are compared without regard to case. Only layer 1, which has the name, is hidden;
    // layer 2, a member of the group, is not.
    EXPECT_EQ(run("HideLayer(\"A\")\nDebugPrint(GetLayerStyle(1).hidden, GetLayerStyle(2).hidden)"), "1 0\n");
    // With the name gone, the same text finds the group and hides layers 2 and 3. Layer 4 is in no
    // group and stays visible.
    run("SetLayerName(1, \"\")\nHideLayer(\"a\")");
    EXPECT_EQ(run("DebugPrint(GetLayerStyle(2).hidden, GetLayerStyle(3).hidden, GetLayerStyle(4).hidden)"), "1 1 0\n");
    EXPECT_EQ(run("DebugPrint(LayerExists(\"a\"), LayerExists(4), LayerExists(5), LayerExists(\"zz\"))"), "true true false false\n");

    struct Refusal {
        const char* script;
        int32_t code;
    } refusals[] = {
        {"ShowLayer(\"nothing\")", ERR_FINDLAYER},
        {"ShowLayer({})", ERR_STRORNUM},
        {"ShowLayer(5)", ERR_LAYERRANGE},
        {"ShowLayer(0)", ERR_LAYERRANGE},
        {"InsertLayer(-1, #BRUSH, 1, 0, 0)", ERR_INVINSERT},
        {"InsertLayer(0, #BGPIC, 1, 0, 0)", ERR_WRONGUSAGE},
        {"SwapLayers(1, 1)", ERR_WRONGUSAGE},
        {"SetLayerZPos(2, 2)", ERR_WRONGUSAGE},
        {"SetLayerZPos(2, -1)", ERR_WRONGUSAGE},
        {"ModifyLayerFrames(1, 2)", ERR_NOANMLAYER},
        {"NextFrame(1)", ERR_NOANMLAYER},
        {"CreateLayer(0, 0, 4, 4, {mask = True, alphachannel = True})", ERR_WRONGUSAGE},
        // An anchor that is not a number (infinity minus infinity).
        {"SetLayerAnchor(1, 1e308 * 10 - 1e308 * 10, 0)", ERR_WRONGUSAGE},
        {"SetLayerStyle(1, {anchory = 1e308 * 10 - 1e308 * 10})", ERR_WRONGUSAGE},
        {"DisplayBrush(1, 0, 0, {anchorx = 1e308 * 10 - 1e308 * 10})", ERR_WRONGUSAGE},
        {"DisableLayers()\nDisplayBrush(1, 0, 0, {anchorx = 1e308 * 10 - 1e308 * 10})", ERR_WRONGUSAGE},
    };
    // The case with DisableLayers stands last because nothing switches the layers on again; a
    // layer command after it would be refused for that reason instead of its own.
    for (const Refusal& r : refusals) EXPECT_EQ(fails(r.script), code(r.code)) << r.script;
}

// The names are read from bottom to top, so the last letter is the front layer. Every step starts
// from the order the step before it left.
TEST_F(LayerTest, ReorderingCommands) {
    run(std::string(kBrushes) + "DisplayBrush(1, 0, 0, {name = \"a\"})\nDisplayBrush(1, 0, 0, {name = \"b\"})\n"
                                "DisplayBrush(1, 0, 0, {name = \"c\"})");
    auto names = [&] {
        std::string s;
        for (auto& l : stack().layers) s += l->name;
        return s;
    };
    run("LayerToFront(\"a\")");
    EXPECT_EQ(names(), "bca");
    run("LayerToBack(\"a\")");
    EXPECT_EQ(names(), "abc");
    // A layer may be given by name or by number: position 3 is c at this point, so a and c change
    // places.
    run("SwapLayers(\"a\", 3)");
    EXPECT_EQ(names(), "cba");
    run("SetLayerZPos(\"c\", 2)");
    EXPECT_EQ(names(), "bca");
    // The z key goes through applyStyleTable and has to move the layer just as SetLayerZPos does.
    run("SetLayerStyle(\"b\", {z = 3})");
    EXPECT_EQ(names(), "cab");
    // All three brushes overlap at 1, 1, and the front one is reported with its position and name.
    // Nothing is at 40, 40, which gives 0 and an empty name.
    EXPECT_EQ(run("DebugPrint(GetLayerAtPos(1, 1))\nDebugPrint(GetLayerAtPos(40, 40))"), "3 b\n0 \n");
    // Removes the newest layer that shows brush 1, which is b at the front.
    run("Undo(#BRUSH, 1)");
    EXPECT_EQ(names(), "ca");
    // The third argument picks the second one from the top: in "ca" that is c, so a remains.
    run("Undo(#BRUSH, 1, 2)");
    EXPECT_EQ(names(), "a");
}

// Guards the round trip between pushStyle and applyStyleTable. A key that is written but refused
// or changed on the way back shows up here.
TEST_F(LayerTest, StyleTablesGoBackUnchanged) {
    run(std::string(kBrushes) + "DisplayBrush(1, 10, 8, {anchorx = 0.5, rotate = 90, tint = 10, group = \"g\"})\n"
                                "SetLayerFilter(1, {{name = \"waterripple\", args = {8, 2}, priority = 4}})\n"
                                "SetLayerShadow(1, True, $30000000, 2, 1, #SHDWWEST)\nSetLayerBorder(1, True, $FF, 1)\n"
                                "FreeBrush(1)");  // the layer keeps a detached copy (identifier 0)
    // args[4] was not given in the script, so its 0.5 shows that the filter's defaults are
    // reported along with the arguments that were set.
    const char* dump =
        "local s = GetLayerStyle(1)\n"
        "DebugPrint(s.x, s.y, s.width, s.height, s.rotate, s.tint, s.group, s.id, s.shadowdir, s.bordersize)\n"
        "DebugPrint(s.filters[0].name, s.filters[0].priority, s.filters[0].args[0], s.filters[0].args[4])";
    std::string before = run(dump);
    EXPECT_EQ(before, "10 8 16 12 90 10 g 0 6 1\nwaterripple 4 8 0.5\n");
    Rect box = boundingBox(*stack().layers[0]);
    // The table carries id = 0, for which there is no brush to find. It passes because
    // readSourceKeys skips the lookup when the identifier is the one the layer already has.
    ASSERT_EQ(run("SetLayerStyle(1, GetLayerStyle(1))"), "");
    EXPECT_EQ(run(dump), before);
    // The box is compared as well, since a rotated layer with an anchor in its middle would wander
    // if x were returned as the corner instead of the anchor point.
    EXPECT_EQ(boundingBox(*stack().layers[0]).x, box.x);
    EXPECT_EQ(boundingBox(*stack().layers[0]).width, box.width);
}

TEST_F(LayerTest, OneCallRemovesAtMost256LayersOfAGroup) {
    ASSERT_EQ(run("CreateBrush(3, 2, 2)\nfor i = 1, 257 do DisplayBrush(3, i, 0, {group = \"many\"}) end"), "");
    // With 257 members the command is refused as a whole: the count below shows that not even the
    // first 256 were removed.
    EXPECT_EQ(fails("RemoveLayer(\"many\")"), code(ERR_INTERNAL));
    EXPECT_EQ(stack().count(), 257);
    // Taking one away by number leaves 256, which a single call may remove.
    run("RemoveLayer(1)\nRemoveLayer(\"many\")");
    EXPECT_EQ(stack().count(), 0);
}

TEST_F(LayerTest, TransparencyBlendsBlackOverWhite) {
    struct Case {
        int level;
        // The expected greys are 255 * level / 256 rounded down: 255 * 128 / 256 is 127 (7F) and
        // 255 * 255 / 256 is 254 (FE). Full transparency thus ends one step short of white.
        uint32_t want;
    } cases[] = {{0, 0x000000}, {255, 0xFEFEFE}, {128, 0x7F7F7F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ASSERT_EQ(run("CreateBrush(3, 4, 4, 0)\nDisplayBrush(3, 2, 2)\nSetLayerTransparency(1, " +
                      std::to_string(c.level) + ")"),
                  "");
        EXPECT_EQ(pixel(3, 3), c.want);
        // A brush with an alpha channel fades through a' = a (255 - t) / 255.
        run("FreeLayers()");
    }
    ASSERT_EQ(run("CreateBrush(4, 4, 4, 0, {alphachannel = True})\nDisplayBrush(4, 2, 2, {transparency = 128})"), "");
    // 255 * (255 - 128) / 255 is 127, and black with that alpha over white leaves 255 - 127 = 128.
    // That is one more than the 7F of the brush without alpha, so the two formulas can be told
    // apart.
    EXPECT_EQ(pixel(3, 3), 0x808080u);  // alpha 127 of black over white
}

// Works on a bare Layer with a placed rectangle of 30 x 40 at 10, 20; no script or window is
// involved. On a side the shadow points to, the box grows by size + radius; on the opposite side
// by radius - size, but not below 0; across the direction by the radius alone.
TEST_F(LayerTest, ShadowAndBorderGeometry) {
    Layer l;
    l.state.placed = {10, 20, 30, 40};
    struct Case {
        int32_t dir, size;
        double radius;
        Rect want;
    } cases[] = {
        // South-east by 5 with radius 1: 5 + 1 further right and down, nothing left or up.
        {SHDWSOUTHEAST, 5, 1.0, {10, 20, 36, 46}},
        {SHDWSOUTHEAST, 5, 5.0, {10, 20, 40, 50}},
        {SHDWNORTHWEST, 2, 3.9, {5, 15, 36, 46}},
        {SHDWEAST, 4, 1.5, {10, 19, 35, 42}},
        {SHDWNORTH, 3, 1.0, {9, 16, 32, 44}},
    };
    for (const Case& c : cases) {
        l.shadow.on = true;
        l.shadow.direction = c.dir;
        l.shadow.size = c.size;
        l.shadow.radius = c.radius;
        // The radius counts without its fraction. For north-west with size 2 and radius 3.9 that
        // is 3: the box grows by 5 to the left and up and by 3 - 2 = 1 to the right and down,
        // giving 5, 15 and 36 x 46.
        Rect b = boundingBox(l);
        EXPECT_EQ(b.x, c.want.x) << c.dir;
        EXPECT_EQ(b.y, c.want.y) << c.dir;
        EXPECT_EQ(b.width, c.want.width) << c.dir;
        EXPECT_EQ(b.height, c.want.height) << c.dir;
    }
    // The shadow grows from the border's rectangle.
    l.border.on = true;
    l.border.size = 2;
    l.shadow.direction = SHDWSOUTH;
    l.shadow.size = 3;
    l.shadow.radius = 1;
    Rect b = boundingBox(l);
    // A border of 2 makes the rectangle 8, 18, 34 x 44. The shadow to the south adds 1 on the left
    // and right and 3 + 1 below, and nothing above because 1 - 3 is negative.
    EXPECT_EQ(b.x, 7);
    EXPECT_EQ(b.y, 18);
    EXPECT_EQ(b.width, 36);
    EXPECT_EQ(b.height, 44 + 4);
}

TEST_F(LayerTest, ShadowAndBorderArgumentsAreChecked) {
    run(std::string(kBrushes) + "DisplayBrush(1, 0, 0)");
    const char* bad[] = {
        "SetLayerShadow(1, True, $80000000, 0.5)",
        "SetLayerShadow(1, True, $80000000, 5, -1)",
        "SetLayerShadow(1, True, $80000000, 5, 4, #SHDWSOUTHEAST, 0)",
        "SetLayerShadow(1, True, $80000000, 5, 4, 8)",
        "SetLayerBorder(1, True, 0, 0.5)",
        "SetLayerStyle(1, {border = True, bordersize = 0})",
        "SetLayerStyle(1, {shadow = True, shadowradius = 1e12})",
    };
    // Each script breaks one limit and leaves the other values valid, so a limit that is lost
    // shows up under its own line.
    for (const char* s : bad) EXPECT_EQ(fails(s), code(ERR_WRONGUSAGE)) << s;
    // The refused calls must not have stored anything, not even the flag that switches the style
    // on.
    EXPECT_FALSE(stack().layers[0]->shadow.on);
    EXPECT_FALSE(stack().layers[0]->border.on);
    // Far-away corners and the largest styles still give a box in 32 bits.
    ASSERT_EQ(run("SetLayerStyle(1, {x = 2147483647, y = -2147483648, border = True, bordersize = 65536, "
                  "shadow = True, shadowradius = 65536, shadowsize = 65536})"),
              "");
    Rect far = boundingBox(*stack().layers[0]);
    // The corner is held at 1000000000, and the border of 65536 then reaches further left. Without
    // that limit, adding the sizes to the largest x would overflow.
    EXPECT_EQ(far.x, 1000000000 - 65536);
    EXPECT_GT(far.width, 0);
    // Puts the layer back to normal and switches the shadow off, so that the next call sets all
    // its values from the defaults.
    run("SetLayerStyle(1, {x = 0, y = 0, border = False, shadow = False})");
    // The default sigma is radius / 3 in single precision.
    run("SetLayerShadow(1, True)");
    // Compared exactly on purpose: 5.0 / 3.0 in double precision is a different number and would
    // fail.
    EXPECT_EQ(stack().layers[0]->shadow.sigma, static_cast<double>(5.0f / 3.0f));
    EXPECT_EQ(stack().layers[0]->shadow.size, 4);
    EXPECT_EQ(stack().layers[0]->shadow.direction, SHDWSOUTHEAST);
}

// Covers the error paths of readFilterEntry, from a value that is no table at all to arguments
// that setFilterArg refuses.
TEST_F(LayerTest, FilterTableErrors) {
    run(std::string(kBrushes) + "DisplayBrush(1, 0, 0)");
    struct Case {
        const char* filters;
        int32_t code;
    } cases[] = {
        {"5", ERR_TABEXPECTED2},
        {"{5}", ERR_TABEXPECTED2},
        {"{{priority = 1}}", ERR_NOFILTERNAME},
        {"{{name = 5}}", ERR_STRTABLEARG},
        {"{{name = \"melt\"}}", ERR_UNKNOWNFILTER},
        {"{{name = \"blur\", priority = \"high\"}}", ERR_NUMTABLEARG},
        {"{{name = \"blur\", args = {\"x\"}}}", ERR_NUMTABLEARG},
        // Arguments that would only cost time: refused.
        {"{{name = \"blur\", args = {1e9}}}", ERR_WRONGUSAGE},
        {"{{name = \"pixelate\", args = {1e300}}}", ERR_WRONGUSAGE},
    };
    // Every case expects its own code, so the order of the checks matters: an entry without a name
    // has to be reported as such even though its priority is fine.
    for (const Case& c : cases) EXPECT_EQ(fails(std::string("SetLayerFilter(1, ") + c.filters + ")"), code(c.code)) << c.filters;
    // Refused entries must not reach the layer; SetLayerFilter reads them into a scratch layer
    // first.
    EXPECT_FALSE(stack().layers[0]->anyFilter());
    // Names are case-insensitive; defaults fill missing arguments; priorities order them.
    ASSERT_EQ(run("SetLayerFilter(1, {{name = \"BLUR\"}, {name = \"Tint\", args = {$FF0000, \"50%\"}}})\n"
                  "local s = GetLayerStyle(1)\n"
                  "DebugPrint(s.filters[0].name, s.filters[0].args[0], s.filters[1].args[1])"),
              "blur 5 127\n");
}

// In both tables the filter that is given a priority runs before the one left at its default. C8
// is 200, which lies above solarize's threshold, while its inverse 55 lies below it.
TEST_F(LayerTest, FilterPriorityDecidesTheOrder) {
    // Solarize above 128 then invert differs from invert then solarize.
    run("CreateBrush(5, 2, 2, $C8C8C8)\nDisplayBrush(5, 0, 0)");
    run("SetLayerFilter(1, {{name = \"invert\", priority = 255}, {name = \"solarize\"}})");
    EXPECT_EQ(pixel(0, 0), 0x373737u);  // 255 - 200 = 55, not above 128
    // The last argument clears the first pair of filters, so no priority from the earlier call is
    // left over.
    run("SetLayerFilter(1, {{name = \"invert\"}, {name = \"solarize\", priority = 1}}, True)");
    EXPECT_EQ(pixel(0, 0), 0xC8C8C8u);  // solarized to 55, then inverted back
}

TEST_F(LayerTest, HostileTransformsAreRefused) {
    run(std::string(kBrushes) + "DisplayBrush(1, 0, 0)");
    // The matrix of four ones has the determinant 0; the one with 1 + 1e-13 is almost as flat. The
    // scale of 1e9 is a valid factor but asks for an enormous picture.
    const char* bad[] = {
        "ScaleLayer(1, 1e9, 1e9)",
        "TransformLayer(1, 1, 1, 1, 1)",
        "TransformLayer(1, 1, 1, 1, 1 + 1e-13)",
        "SetLayerStyle(1, {scalex = 0})",
    };
    for (const char* s : bad) {
        std::string got = fails(s);
        // Several codes are accepted because it does not matter which step turns the
        // transformation down, only that one does.
        EXPECT_TRUE(got == code(ERR_WRONGUSAGE) || got == code(ERR_MEM) || got == code(ERR_BADDIMENSIONS)) << s << got;
    }
    // A refused table leaves every style as it was.
    EXPECT_EQ(fails("SetLayerStyle(1, {x = 30, tint = 50, transform = {1, 1, 1, 1}})"), code(ERR_WRONGUSAGE));
    EXPECT_EQ(run("local s = GetLayerStyle(1)\nDebugPrint(s.x, s.tint, s.transform[1], s.width)"), "0 0 0 16\n");
    EXPECT_EQ(stack().layers[0]->state.placed.width, 16);
}

// While something other than the display is selected, layer commands have no stack to work on, and
// each kind of selection has its own error.
TEST_F(LayerTest, RefusalsOfTheOutputAndTheSwitch) {
    struct Case {
        const char* script;
        int32_t code;
    } cases[] = {
        {"CreateBrush(9, 4, 4)\nSelectBrush(9)\nShowLayer(1)", ERR_SELECTBRUSH},
        {"CreateBrush(9, 4, 4)\nSelectBrush(9)\nEnableLayers()", ERR_LAYERSON},
        {"CreateBrush(9, 4, 4, 0, {mask = True})\nSelectMask(9)\nShowLayer(1)", ERR_SELECTMASK},
        {"CreateBrush(9, 4, 4, 0, {alphachannel = True})\nSelectAlphaChannel(9)\nShowLayer(1)", ERR_SELECTALPHACHANNEL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fails(c.script), code(c.code)) << c.script;
        // The failed script leaves its selection open. It is closed here, so that the next case
        // does not stumble over it.
        run("ExitOnError(False)\nEndSelect()");
    }
    EXPECT_EQ(fails("DisableLayers()\nShowLayer(1)"), code(ERR_NOLAYERS));
    // Relies on the line before, which left the layers off; otherwise EnableLayers would be
    // refused with ERR_LAYERSON.
    EXPECT_EQ(fails("BeginDoubleBuffer()\nEnableLayers()"), code(ERR_ENDDOUBLEBUFFER));
    // The double buffer has to end first. The check below then shows that the refused calls did
    // not stop the switch from working.
    run("EndDoubleBuffer()\nEnableLayers()");
    EXPECT_TRUE(display->layersEnabled);
}

TEST_F(LayerTest, ShownObjectsAreCopiedBeforeTheyChange) {
    run("CreateBrush(3, 4, 4, $FF0000)\nDisplayBrush(3, 0, 0)");
    // The address is kept to tell the copy from the original once the brush has been drawn into.
    gfx::Brush* original = gfx::findBrush({3, nullptr});
    ASSERT_NE(original, nullptr);
    // Drawing into the brush leaves the layer's picture alone.
    run("SelectBrush(3)\nBox(0, 0, 4, 4, $0000FF)\nEndSelect()\nShowLayer(1)");
    EXPECT_NE(stack().layers[0]->source, &original->header);
    // The copy belongs to no identifier, so the layer reports 0 from now on.
    EXPECT_EQ(stack().layers[0]->sourceId, 0);
    EXPECT_EQ(pixel(1, 1), 0xFF0000u);
    // Freeing it too; the layer lets go of its copy when it goes.
    run("FreeBrush(3)\nHideLayer(1)\nShowLayer(1)");
    EXPECT_EQ(pixel(1, 1), 0xFF0000u);
    run("RemoveLayer(1)");
    // The background is visible again, so neither the copy nor the freed brush is drawn any more.
    EXPECT_EQ(pixel(1, 1), 0xFFFFFFu);
}

// The opposite direction of the test above: here the layer is drawn into and the brush has to
// stay. 16711680 is $FF0000, the colour of the untouched brush.
TEST_F(LayerTest, DrawingIntoALayerLeavesItsBrushAlone) {
    ASSERT_EQ(run("CreateBrush(3, 8, 8, $FF0000)\nDisplayBrush(3, 4, 4)\nDisplayBrush(3, 20, 4)\n"
                  "SelectLayer(1)\nBox(0, 0, 4, 4, $0000FF)\nEndSelect()\n"
                  "DebugPrint(ReadBrushPixel(3, 0, 0))"),
              "16711680 -1\n");
    EXPECT_EQ(pixel(4, 4), 0x0000FFu);   // redrawn at EndSelect
    // The layer covers 4 to 11 and the blue box only 4 to 7, so 9, 9 is still red.
    EXPECT_EQ(pixel(9, 9), 0xFF0000u);
    EXPECT_EQ(pixel(20, 4), 0xFF0000u);  // the other layer shows the brush as it is
    // Layer commands wait for the end of the selection.
    EXPECT_EQ(fails("SelectLayer(2)\nHideLayer(1)"), code(ERR_SELECTBRUSH));
    // The layer grows from 8 to 16 pixels and then covers 4 to 19. Drawing still uses the unscaled
    // 8 x 8 picture, so a box of that size has to fill the layer to its last pixel at 19, 19.
    run("EndSelect()\nScaleLayer(1, 16, 16)\nSelectLayer(1)\nBox(0, 0, 8, 8, $00FF00)\nEndSelect()");
    EXPECT_EQ(pixel(19, 19), 0x00FF00u);  // a scaled layer is scaled again from what was drawn
}

// Drawing into a selected layer changes its colour only: an antialiased
// shape's box must not cut a hole into the layer's mask or alpha channel.
TEST_F(LayerTest, DrawingIntoALayerKeepsItsMaskAndAlpha) {
    // The same circle is drawn on both kinds of transparency, since each has a plane of its own
    // that could be damaged.
    struct Case {
        const char* name;
        const char* brush;
        const char* shape;
    } cases[] = {
        {"alpha, antialiased circle", "{alphachannel = True}", "SetFormStyle(#ANTIALIAS)\nCircle(0, 0, 4, $0000FF)"},
        {"mask, antialiased circle", "{mask = True}", "SetFormStyle(#ANTIALIAS)\nCircle(0, 0, 4, $0000FF)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(std::string("CreateBrush(3, 16, 16, $FF0000, ") + c.brush + ")\nDisplayBrush(3, 0, 0)\n"
                      "SelectLayer(1)\n" + c.shape + "\nEndSelect()\nSetFormStyle(#NORMAL)"),
                  "");
        EXPECT_EQ(pixel(0, 0), 0xFF0000u);  // inside the shape's box, outside the shape
        // The circle has a radius of 4 and starts at 0, 0, so 5, 5 lies inside it and 12, 12
        // outside its box.
        EXPECT_EQ(pixel(5, 5), 0x0000FFu);
        EXPECT_EQ(pixel(12, 12), 0xFF0000u);
        // The brush is created anew with other planes in the next case, so the layer and the brush
        // both go.
        EXPECT_EQ(run("RemoveLayer(1)\nFreeBrush(3)"), "");
    }
}

TEST_F(LayerTest, LayerModeNotesRectanglesUntilTheSelectionEnds) {
    ASSERT_EQ(run(std::string(kBrushes) + "CreateBGPic(7, 32, 32, $00FF00)\nCreateBGPic(8, 32, 32)"), "");
    // A BGPic that no display shows collects layers and draws nothing.
    ASSERT_EQ(run("SelectBGPic(8, #SELMODE_LAYERS)\nDisplayBrush(1, #RIGHT, 0)\nBox(0, 0, 4, 4, $FF00FF)\nEndSelect()"), "");
    // The stack belongs to the BGPic and not to a display, so it is looked up through the object.
    LayerStack* off = findStack(gfx::findBGPic({8, nullptr}));
    ASSERT_NE(off, nullptr);
    ASSERT_EQ(off->count(), 2);
    // The BGPic is 32 wide and the brush 16, so #RIGHT is at 16. Against the window the value
    // would be a different one.
    EXPECT_EQ(off->layers[0]->state.placed.x, 16);  // special coordinates against the BGPic
    EXPECT_EQ(off->layers[1]->type, LT_BOX);
    // None of this may have ended up on the selected display.
    EXPECT_EQ(stack().count(), 0);
    // A layer of a BGPic that shows part of that BGPic keeps it alive when
    // it is freed; both go together at the end.
    ASSERT_EQ(run("SelectBGPic(8, #SELMODE_LAYERS)\nDisplayBGPicPart(8, 0, 0, 0, 0, 4, 4)\nEndSelect()\nFreeBGPic(8)"), "");
    // The stack is still reachable through the old pointer, and the layer that showed the freed
    // BGPic now reports identifier 0.
    EXPECT_EQ(off->layers.back()->sourceId, 0);

    // As the runtime links them: a display shows a copy of the BGPic's picture.
    displayHooks().bgpicPicture = [](fw::ObjectRef ref, void*& record) -> const gfx::Bitmap* {
        gfx::BGPic* bgpic = gfx::findBGPic(ref);
        if (!bgpic) return nullptr;
        record = bgpic;
        return bgpic->current.bitmap.get();
    };
    // A second display is opened on BGPic 7 with layers on, because redraws can be watched only
    // where the BGPic is shown.
    DisplaySettings s;
    s.hasBgpic = true;
    s.bgpic = {7, nullptr};
    s.flags = DISP_LAYERS;
    Display* shown = nullptr;
    ASSERT_EQ(createDisplay({2, false}, s, shown), ERR_NONE);
    ASSERT_EQ(openDisplay(*shown, true), ERR_NONE);
    // Installed after the window has opened, so that its first drawing is not counted.
    setRedrawObserver(logRedraw);
    ASSERT_EQ(run("SelectBGPic(7, #SELMODE_LAYERS)\nDisplayBrush(1, 0, 0)\nDisplayBrush(1, 4, 4)\nHideLayer(2)"), "");
    // As long as the selection is open, changes are only noted.
    EXPECT_TRUE(gRedraws.empty());
    ASSERT_EQ(run("EndSelect()"), "");
    ASSERT_EQ(gRedraws.size(), 1u);  // the noted rectangles, merged
    // Two brushes of 16 x 12 at 0, 0 and 4, 4 reach to 20 and 16. The second one counts although
    // it is hidden by now, because its rectangle was noted when it was added.
    EXPECT_EQ(gRedraws[0].width, 20);
    EXPECT_EQ(gRedraws[0].height, 16);
    const auto& w = *platform::nullWindows().window(shown->window);
    // Pixels are stored row by row, so this is x = 10, y = 1: the red part of the first brush, as
    // the blue box covers only columns 0 to 4.
    EXPECT_EQ(w.pixels[1 * w.width + 10] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(w.pixels[15 * w.width + 19] & 0xFFFFFF, 0x00FF00u);  // the hidden layer's corner

    // Refusals: a BGPic that another display shows, layers off.
    run("SelectDisplay(1)");
    EXPECT_EQ(fails("SelectBGPic(7, #SELMODE_LAYERS)"), code(ERR_SELECTBGPIC));
    EXPECT_EQ(fails("CreateBGPic(9, 8, 8)\nDisableLayers()\nSelectBGPic(9, #SELMODE_LAYERS)"), code(ERR_NOLAYERS));
}

// The layer covers 10 to 13 in both directions. Columns 10 and 11 are opaque, 12 is inside the box
// but transparent, and 9 and 14 are just outside it.
TEST_F(LayerTest, HitTestFollowsShapeAndMovingFilters) {
    // A 4 x 4 brush whose right half is transparent.
    run("CreateBrush(3, 4, 4, $FF0000, {mask = True, clear = True})\n"
        "SelectMask(3)\nBox(0, 0, 2, 4, 0)\nEndSelect()\n"
        "DisplayBrush(3, 10, 10)");
    struct Case {
        int x, y;
        bool hit;
    } cases[] = {{10, 10, true}, {11, 13, true}, {12, 10, false}, {9, 10, false}, {14, 10, false}};
    for (const Case& c : cases) EXPECT_EQ(hitLayerAt(layerHolder(*display), 1, c.x, c.y), c.hit) << c.x;
    // Flipped, the opaque half is on the right.
    run("SetLayerFilter(1, {{name = \"xflip\"}})");
    // The hit test has to use the filtered shape: the same two columns swap their results although
    // the layer has not moved.
    EXPECT_FALSE(hitLayerAt(layerHolder(*display), 1, 10, 10));
    EXPECT_TRUE(hitLayerAt(layerHolder(*display), 1, 13, 10));
    // There is no layer 2; that counts as a miss and not as an error.
    EXPECT_FALSE(hitLayerAt(layerHolder(*display), 2, 13, 10));
}

TEST_F(LayerTest, RedrawDiagnostics) {
    auto bitmap = gfx::AllocBitmap(8, 8);
    // Each case breaks a single precondition and keeps the others valid, so the message shows
    // which check has spoken.
    struct Case {
        int32_t x, y, w, h;
        bool dst;
        const char* line;
    } cases[] = {
        {0, 0, 0, 5, true, "ERROR! REDRAW CALLED WITH WIDTH/HEIGHT <= 0\n"},
        {-1, 0, 5, 5, true, "ERROR! REDRAW CALLED WITH NEGATIVE X/Y COORDINATES\n"},
        {0, 0, 5, 5, false, "ERROR! REDRAW CALLED WITHOUT DSTBM\n"},
    };
    setRedrawObserver(logRedraw);
    for (const Case& c : cases) {
        // Captured for each case separately, so exactly one line has to appear for each call.
        testing::internal::CaptureStdout();
        REDRAW(display, &stack(), c.dst ? bitmap.get() : nullptr, c.x, c.y, c.w, c.h, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
    // The checks come before the observer is told, so a refused call logs no rectangle.
    EXPECT_TRUE(gRedraws.empty());
}

TEST_F(LayerTest, DumpLayersText) {
    run(std::string(kBrushes) + "DisplayBrush(1, #CENTER, 4, {name = \"n\"})\nDisplayBrush(2, 1, 2, {hidden = True})");
    std::string text = run("DumpLayers()");
    // Addresses differ from run to run, and a null one is printed as (nil); both are replaced
    // before the texts are compared.
    text = std::regex_replace(text, std::regex("0x[0-9a-f]+|\\(nil\\)"), "P");
    // Each coordinate is printed as stored and then as resolved in brackets: #CENTER is kept as
    // its special value, and 24 is (64 - 16) / 2 in the window that is 64 wide.
    EXPECT_EQ(text,
              "LAYER SYSTEM INFO - BGPIC: 0 (P)\nsizeof(lvLayer): 1072\nLayers: 2\n"
              "(1) BRUSH #1 (P / \"n\") - X: -100000 (24) - Y: 4 (4) - Width: 16 (16) - Height: 12 (12) - Visible: 1\n"
              "(2) BRUSH #2 (P / \"\") - X: 1 (1) - Y: 2 (2) - Width: 16 (16) - Height: 12 (12) - Visible: 0\n");
}

TEST_F(LayerTest, PartsAndDisplayWithoutLayers) {
    ASSERT_EQ(run(std::string(kBrushes) + "DisplayBrushPart(1, 0, 0, 4, 0, 4, 2)\n"
                                          "CreateBGPic(7, 8, 8, $123456)\nDisplayBGPicPart(7, 10, 10, 2, 2, 3, 3)"),
              "");
    EXPECT_EQ(stack().layers[0]->type, LT_BRUSHPART);
    // The part starts at column 4 of the brush, the last blue one. The columns after it are red,
    // which the next check sees at 3, 1, and the part ends before x = 4.
    EXPECT_EQ(pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(pixel(3, 1), 0xFF0000u);
    EXPECT_EQ(pixel(4, 0), 0xFFFFFFu);
    EXPECT_EQ(pixel(12, 12), 0x123456u);
    EXPECT_EQ(pixel(13, 13), 0xFFFFFFu);
    // Columns 14 to 17 would be needed, but the brush has only 16.
    EXPECT_EQ(fails("DisplayBrushPart(1, 0, 0, 14, 0, 4, 2)"), code(ERR_COORDSRANGE));
    // Without layers the same commands draw into the output and keep nothing.
    run("DisableLayers()\nDisplayBrush(1, #RIGHT, #BOTTOM)\nDisplayBrushPart(1, 40, 0, 0, 0, 2, 2)");
    // The window is 64 x 48, so the brush at the bottom right ends exactly at 63, 47.
    EXPECT_EQ(pixel(63, 47), 0xFF0000u);
    EXPECT_EQ(pixel(40, 0), 0x0000FFu);
    EXPECT_EQ(pixel(0, 0), 0xFFFFFFu);  // the layers are off, still kept
    // Still the two parts from the start: neither the refused part nor the drawing without layers
    // has added one.
    EXPECT_EQ(stack().count(), 2);
    run("EnableLayers()");
    EXPECT_EQ(pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(pixel(63, 47), 0xFF0000u);  // drawn under the layers
}

}  // namespace
}  // namespace disp

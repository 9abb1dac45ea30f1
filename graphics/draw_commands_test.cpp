// Draw commands run as scripts against a brush-like output: the pinned
// numbers, the errors, sizes from scripts, and the fast paths against the
// shape renderer.
#include <chrono>

#include "graphics/draw_shape.h"
#include "tests/support/applet_builder.h"
// (first: the fixture uses it)
#include "graphics/draw_test_fixture.h"
#include "graphics/gradient.h"
#include "graphics/pixel_alloc.h"

namespace gfx {
namespace {

using DrawCommandTest = DrawFixture;

TEST_F(DrawCommandTest, ArgumentErrors) {
    struct Case {
        const char* script;
        int32_t code;
    };
    // The gradient lists differ in one detail each: {255, 0.5} is a single stop, 1.5 lies outside
    // the range, and {255, 0, 0} ends with a colour that has no position. The polygon asking for
    // 1000000000 vertices must stop at the first missing one.
    const Case cases[] = {
        {"Box(0, 0, 0, 10)", ERR_WRONGUSAGE},
        {"Box(0, 0, 10, -1)", ERR_WRONGUSAGE},
        {"Circle(0, 0, 0)", ERR_WRONGUSAGE},
        {"Ellipse(0, 0, 5, 0)", ERR_WRONGUSAGE},
        {"Arc(0, 0, 0, 5, 0, 90)", ERR_WRONGUSAGE},
        {"SetLineWidth(0)", ERR_WRONGUSAGE},
        {"SetFillStyle(7)", ERR_WRONGUSAGE},
        {"SetFillStyle(#FILLNONE, 0)", ERR_WRONGUSAGE},
        {"SetFillStyle(#FILLGRADIENT, 9, 0, 255)", ERR_WRONGUSAGE},
        {"SetFillStyle(#FILLGRADIENT, #LINEAR, 0, 255, 0, {colors = {255, 0.5}})", ERR_WRONGUSAGE},
        {"SetFillStyle(#FILLGRADIENT, #LINEAR, 0, 255, 0, {colors = {255, 0, 0, 1.5}})", ERR_WRONGUSAGE},
        {"SetFillStyle(#FILLGRADIENT, #RADIAL, 0, 255, {colors = {255, 0, 0}})", ERR_MISSINGPARAMTR},
        {"SetFillStyle(#FILLGRADIENT, #RADIAL, 0, 255, {colors = {255, 0, \"x\", 1}})", ERR_NUMTABLEARG},
        {"SetFormStyle(#NORMAL, 1)", ERR_TOOMANYARGS},
        {"SetFormStyle(#ANTIALIAS, 1)", ERR_TOOMANYARGS},
        {"SetFormStyle(5)", ERR_WRONGUSAGE},
        {"Polygon(0, 0, {0, 0, 10, 0, 10}, 3)", ERR_WRONGUSAGE},
        {"Polygon(0, 0, {0, 0, 10, 0, 10, 10}, 1000000000)", ERR_WRONGUSAGE},
        {"Polygon(0, 0, {0, 0}, 0)", ERR_WRONGUSAGE},
        {"Line(0, 0, 5, 5, 0, {thickness = 0})", ERR_WRONGUSAGE},
        {"SetFillStyle(#FILLTEXTURE, 5)\nBox(0, 0, 4, 4)", ERR_FINDBRUSH},
    };
    for (const Case& c : cases) EXPECT_EQ(fails(c.script), code(c.code)) << c.script;
}

TEST_F(DrawCommandTest, SixtyFiveStopsAreTooMany) {
    std::string list;
    // Positions run in steps of 1/64 from 0 to exactly 1 for i = 64, so all of them are valid and
    // only the number of stops can cause the error.
    for (int i = 0; i < 65; ++i) list += (i ? ", " : "") + std::to_string(i) + ", " + std::to_string(i / 64.0);
    EXPECT_EQ(fails("SetFillStyle(#FILLGRADIENT, #LINEAR, 0, 255, 0, {colors = {" + list + "}})"), code(ERR_INTERNAL));
    // Cuts the list before the last pair, \", 64, 1.000000\", which leaves the colours 0 to 63 and
    // so the largest list that is accepted.
    list.resize(list.rfind(", 64,"));  // 64 stops
    EXPECT_EQ(fails("SetFillStyle(#FILLGRADIENT, #LINEAR, 0, 255, 0, {colors = {" + list + "}})"), code(ERR_NONE));
    EXPECT_EQ(shapeState().gradient.stops.size(), 64u);
}

TEST_F(DrawCommandTest, FormStyleParametersAreClamped) {
    EXPECT_EQ(run("SetFormStyle(#SHADOW, #RED, 100, 9)"), "");
    // Distance 100 falls to the limit of 64 and direction 9 to the last valid one; further down,
    // an edge size of 0 rises to 1.
    EXPECT_EQ(shapeState().shadowDistance, 64);
    EXPECT_EQ(shapeState().shadowDirection, SHDWSOUTHEAST);
    EXPECT_EQ(run("SetFormStyle(#EDGE, #BLUE, 0)\nSetFormStyle(#ANTIALIAS)"), "");
    EXPECT_EQ(shapeState().edgeSize, 1);
    // Styles add up over several calls and even over separate scripts: the shadow of the first run
    // is still on after the second. Only #NORMAL clears them together.
    EXPECT_EQ(shapeState().formStyle, uint32_t{FORM_SHADOW | FORM_EDGE | FORM_ANTIALIAS});
    EXPECT_EQ(run("SetFormStyle(#NORMAL)"), "");
    EXPECT_EQ(shapeState().formStyle, uint32_t{FORM_NORMAL});
}

TEST_F(DrawCommandTest, GradientFillStyleArguments) {
    EXPECT_EQ(run("SetFillStyle(#FILLGRADIENT, 1, #RED, #BLUE)"), "");
    EXPECT_EQ(shapeState().gradient.style, GRADIENT_LINEAR);
    // With no angle argument a linear gradient gets 90.
    EXPECT_EQ(shapeState().gradient.angle, 90);
    EXPECT_EQ(run("SetFillStyle(#FILLGRADIENT, #CONICAL, #RED, #BLUE, 30, {centerx = 0.25, balance = 0.1})"), "");
    EXPECT_EQ(shapeState().gradient.style, GRADIENT_CONICAL);
    EXPECT_EQ(shapeState().gradient.angle, 30);
    EXPECT_EQ(shapeState().gradient.centerX, 0.25);
    EXPECT_EQ(shapeState().gradient.balance, 0.1);
    // A radial gradient has no angle, so its option table follows the end colour directly, where
    // the conical call above has the angle first.
    EXPECT_EQ(run("SetFillStyle(#FILLGRADIENT, #RADIAL, #RED, #BLUE, {colors = {#RED, 0, #LIME, 0.5, #BLUE, 1}})"), "");
    EXPECT_EQ(shapeState().gradient.stops.size(), 3u);
    EXPECT_EQ(shapeState().fillStyle, FILLGRADIENT);
}

TEST_F(DrawCommandTest, ReadPixelInsideAndJustPastTheEdge) {
    // (63, 47) is the last pixel of the 64 x 48 output. #RIGHT and #BOTTOM place a 1-pixel object,
    // so they resolve to 64 - 1 and 48 - 1, the same pixel. $123456 is 1193046 in decimal.
    EXPECT_EQ(run("Plot(63, 47, $123456)\nDebugPrint(ReadPixel(63, 47))\nDebugPrint(ReadPixel(#RIGHT, #BOTTOM))"),
              "1193046\n1193046\n");
    EXPECT_EQ(fails("ReadPixel(64, 0)"), code(ERR_PIXELRANGE));
    EXPECT_EQ(fails("ReadPixel(0, 48)"), code(ERR_PIXELRANGE));
    EXPECT_EQ(fails("ReadPixel(-1, 0)"), code(ERR_PIXELRANGE));
}

TEST_F(DrawCommandTest, EqualArcAnglesDrawNothing) {
    // The frame taken here serves both halves: equal angles must leave it unchanged, and the same
    // arc with a real span must change it, which shows that the first check wasn't passing by
    // accident.
    auto before = pixels();
    EXPECT_EQ(fails("Arc(10, 10, 8, 6, 45, 45, #RED)"), code(ERR_NONE));
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(run("Arc(10, 10, 8, 6, 45, 90, #RED)"), "");
    EXPECT_NE(pixels(), before);
}

TEST_F(DrawCommandTest, RoundLevelAboveHundredRoundsAsHundred) {
    EXPECT_EQ(run("Box(2, 2, 40, 30, #RED, {roundlevel = 150})"), "");
    auto over = pixels();
    useOutput(64, 48);
    EXPECT_EQ(run("Box(2, 2, 40, 30, #RED, {roundlevel = 100})"), "");
    EXPECT_EQ(pixels(), over);
    EXPECT_EQ(pixel(2, 2), 0xFFFFFFu);   // the corner is cut
    // The box covers columns 2 to 41. Full roundness gives a radius of 15, half the height of 30,
    // so the corners take columns 2 to 16 and 27 to 41, and column 21 lies on the straight part.
    EXPECT_EQ(pixel(21, 2), 0xFF0000u);  // the middle of the top edge is not
}

// The plain box goes straight through SAFEBLT; an antialiased box on whole
// pixels covers exactly the same pixels fully.
TEST_F(DrawCommandTest, PlainBoxMatchesTheRenderer) {
    for (const char* fill : {"SetFillStyle(#FILLCOLOR)", "SetFillStyle(#FILLNONE)"}) {
        useOutput(64, 48);
        // Both boxes overhang the output: the first spans x -3 to 26 and y 5 to 54, the second x
        // 50 to 69 and y 40 to 59. Clipping on the left, right and bottom is therefore compared
        // too.
        EXPECT_EQ(run(std::string(fill) + "\nBox(-3, 5, 30, 50, #NAVY)\nBox(50, 40, 20, 20, #RED)"), "");
        auto plain = pixels();
        useOutput(64, 48);
        // Any form style other than normal rules out the plain path in cmdBox, so the same boxes
        // now pass through the shape renderer.
        EXPECT_EQ(run(std::string(fill) + "\nSetFormStyle(#ANTIALIAS)\nBox(-3, 5, 30, 50, #NAVY)\nBox(50, 40, 20, 20, #RED)"), "");
        EXPECT_EQ(pixels(), plain) << fill;
    }
}

TEST_F(DrawCommandTest, GradientBoxIsTheGradientOfItsRectangle) {
    EXPECT_EQ(run("SetFillStyle(#FILLGRADIENT, #LINEAR, #BLACK, #WHITE, 30)\nBox(5, 6, 40, 30)"), "");
    auto reference = AllocBitmap(64, 48, PF_ARGB32);
    RECTFILL(reference.get(), 0, 0, 64, 48, 0xFFFFFF);
    ASSERT_EQ(drawGradient(*reference, 5, 6, 40, 30, shapeState().gradient), ERR_NONE);
    // Compares whole rows of 4-byte pixels, so a stray pixel outside the box fails as well as a
    // wrong colour inside it.
    for (int32_t y = 0; y < 48; ++y)
        ASSERT_EQ(std::memcmp(reference->row(y), bitmap->row(y), 64 * 4), 0) << "row " << y;
}

TEST_F(DrawCommandTest, TranslucentColoursBlend) {
    // 8355711 is $7F7F7F: half-covering white over black gives 127 per channel, which pins the
    // rounding of the blend.
    EXPECT_EQ(run("Cls($000000)\nBox(0, 0, 4, 4, $80FFFFFF)\nDebugPrint(ReadPixel(1, 1))"), "8355711\n");
}

TEST_F(DrawCommandTest, ScriptSizesAreErrorsOrClippedWork) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fails("Circle(0, 0, 1000000000, #RED)"), code(ERR_MEM));
    // The height of this ellipse is 4000000001, more than 32 bits hold, and #CENTER makes the
    // position depend on it.
    EXPECT_EQ(fails("Ellipse(#CENTER, #CENTER, 5, 2000000000, #RED)"), code(ERR_MEM));
    EXPECT_EQ(fails("SetLineWidth(1000000000)\nLine(0, 0, 10, 10, #RED)"), code(ERR_MEM));
    // The state outlives a script, so the huge line width from the run before is reset first. The
    // roundness of 20 forces the renderer; a square box would take the plain path.
    EXPECT_EQ(fails("SetLineWidth(1)\nBox(-2000000000, -2000000000, 2100000000, 2100000000, #RED, 20)"), code(ERR_MEM));
    // A shape that fits a plane but not the output: only the visible part is made.
    uint64_t inUse = pixelBytesInUse();
    // (-14000 is a plain coordinate; -15001 .. -24999 would be BOTTOMOUT.)
    EXPECT_EQ(fails("SetFormStyle(#ANTIALIAS)\nCircle(-14000, -14000, 14020, #RED)"), code(ERR_NONE));
    // The byte count must return to its value from before, so no temporary plane stays allocated.
    EXPECT_EQ(pixelBytesInUse(), inUse);
    // The circle's box starts at -14000 and its radius is 14020, which puts the centre at (20, 20)
    // and the top-left pixel well inside.
    EXPECT_EQ(pixel(0, 0), 0xFF0000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // no giant work
}

TEST_F(DrawCommandTest, ClsFillsTheOutputPlanes) {
    EXPECT_EQ(run("Cls($102030)\nDebugPrint(ReadPixel(10, 10))"), "1056816\n");
    auto alpha = AllocAlphaChannel(64, 48, true);
    output->kind = OUTPUT_ALPHACHANNEL;
    output->bitmap = nullptr;
    // The bitmap is taken away above because Cls uses the alpha intensity only on an output
    // without one; with a bitmap it would write 255.
    output->selectedAlpha = alpha.get();
    EXPECT_EQ(run("Cls()\nDebugPrint(ReadPixel(3, 3))"), "128\n");  // the alpha intensity
    auto mask = AllocMask(64, 48, true);
    output->kind = OUTPUT_MASK;
    output->selectedMask = mask.get();
    // The new mask reads 0 before Cls, so the 1 in the next run can only come from Cls.
    EXPECT_EQ(run("DebugPrint(ReadPixel(3, 3))"), "0\n");
    EXPECT_EQ(run("Cls()\nDebugPrint(ReadPixel(3, 3))"), "1\n");
}

TEST_F(DrawCommandTest, NothingToDrawIntoIsAnError) {
    setCurrentOutput(nullptr);
    EXPECT_EQ(fails("Box(0, 0, 5, 5)"), code(ERR_FINDDISPLAY));
    EXPECT_EQ(fails("SetLineWidth(3)"), code(ERR_NONE));  // the state needs no output
}

}  // namespace
}  // namespace gfx

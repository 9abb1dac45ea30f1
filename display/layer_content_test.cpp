// Shape layers keep their parameters: the type-specific style keys read
// back what was set, draw the shape again where the layer is, redraw the
// old and new boxes, and leave the layer as it was when a key is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/layer_golden_test.h"
// The script runner comes before the fixture that uses it.
#include "tests/support/applet_builder.h"
#include "display/layer_test_fixture.h"

namespace disp {
namespace {

// Drives the layer commands through scripts and checks shape layers by what GetLayerStyle prints,
// by window pixels and by bounding boxes. Each test draws a shape, changes it with SetLayerStyle
// and compares the result with a literal, with an earlier snapshot or with the same shape drawn
// directly. The rectangles here are filled by a redraw callback and shared by the whole file, so
// the fixture empties them before each test. The table-driven tests free the layers between cases,
// because the scripts address the shape as layer 1.
std::vector<Rect> gRedraws;

class ShapeLayerTest : public LayerDisplayTest {
protected:
    void SetUp() override {
        LayerDisplayTest::SetUp();
        // The list outlives the fixture object, so rectangles left by an earlier test would spoil
        // the count of redraws.
        gRedraws.clear();
    }
    std::vector<uint32_t> frame() {
        std::vector<uint32_t> f(window().pixels);
        // Only the low 24 bits are kept, so two frames that differ just in the top byte compare as
        // equal.
        for (uint32_t& p : f) p &= 0xFFFFFF;
        return f;
    }
    // Static, so it can be handed over as a plain function; that is also why it writes to a
    // file-level list and not to a member.
    static void logRedraw(int32_t x, int32_t y, int32_t w, int32_t h) { gRedraws.push_back({x, y, w, h}); }
};

// One shape of every type, each the only layer.
struct ShapeCase {
    const char* name;
    const char* draw;
};
// The last number before a polygon's colour is its vertex count: six coordinates make 3 vertices.
// The plot's colour has its top byte set, unlike the others, so a round trip that dropped that
// byte could show up in the frame.
const ShapeCase kShapes[] = {
    {"box", "Box(4, 6, 20, 10, $FF0000, {roundlevel = 40})"},
    {"circle", "Circle(10, 10, 8, $00FF00)"},
    {"ellipse", "Ellipse(10, 10, 12, 6, $0000FF)"},
    {"arc", "Arc(10, 10, 12, 8, 0, 180, $800080)"},
    {"line", "Line(3, 4, 40, 30, $FF8000)"},
    {"plot", "Plot(7, 9, $80FF0000)"},
    {"polygon", "Polygon(5, 5, {0, 0, 20, 4, 8, 16}, 3, $008080)"},
};

// Each case goes through two scripts, one that draws and sets and one that reads and prints, so
// the values must have been kept by the layer and not by a script variable.
TEST_F(ShapeLayerTest, KeysReadBackWhatWasSet) {
    struct Case {
        const char* draw;
        const char* set;   // the table given to SetLayerStyle
        const char* show;  // what GetLayerStyle(1) should print
        // Numbers print in decimal: $123456 comes back as 1193046 and $FF00 as 65280. Some values
        // are expected to differ from the ones set: cornerb = 150 reads back as 100, and
        // roundlevel = 30 shows in each corner printed except cornerd, which has its own key. List
        // indices start at 0, so vertices[2] is the x of the second vertex.
        const char* want;
    } cases[] = {
        {"Circle(10, 10, 8, $00FF00)", "{radius = 5, color = $123456}", "s.radius, s.color, s.type", "5 1193046 15\n"},
        {"Box(4, 6, 20, 10, $FF0000)", "{sizex = 7, sizey = 9, cornerb = 150}",
         "s.sizex, s.sizey, s.cornera, s.cornerb", "7 9 0 100\n"},
        {"Box(4, 6, 20, 10, $FF0000)", "{roundlevel = 30, cornerd = 5}", "s.cornera, s.cornerc, s.cornerd", "30 30 5\n"},
        {"Ellipse(10, 10, 12, 6, $0000FF)", "{radiusa = 3, radiusb = 4}", "s.radiusa, s.radiusb", "3 4\n"},
        {"Arc(10, 10, 12, 8, 0, 180)", "{startangle = 45, endangle = 90, clockwise = False}",
         "s.startangle, s.endangle, s.clockwise", "45 90 0\n"},
        {"Line(3, 4, 40, 30)", "{x1 = 10, y2 = 2, thickness = 3}", "s.x1, s.y1, s.x2, s.y2, s.thickness",
         "10 4 40 2 3\n"},
        {"Polygon(5, 5, {0, 0, 20, 4, 8, 16}, 3)", "{vertices = {0, 0, 9, 0, 9, 9, 0, 9}}",
         "s.numvertices, s.vertices[4], s.vertices[7]", "4 9 9\n"},
        {"Polygon(5, 5, {0, 0, 20, 4, 8, 16}, 3)", "{numvertices = 2}", "s.numvertices, s.vertices[2]", "2 20\n"},
        {"Circle(10, 10, 8)", "{fillstyle = #FILLNONE, thickness = 2, formstyle = #ANTIALIAS}",
         "s.fillstyle, s.thickness, s.formstyle", "0 2 16\n"},
        {"Circle(10, 10, 8)", "{formstyle = #ANTIALIAS, formstyleclear = #ANTIALIAS}", "s.formstyle", "1\n"},
        {"Box(0, 0, 20, 10)", "{fillstyle = #FILLGRADIENT, gradientstyle = #RADIAL, gradientstartcolor = $FF, "
                              "gradientendcolor = $FF00, gradientcolors = {$FF, 0, $FF00, 1}}",
         "s.fillstyle, s.gradientstyle, s.gradientstartcolor, s.gradientendcolor, s.gradientcolors[2]", "2 3 255 65280 65280\n"},
        {"CreateBrush(7, 4, 4, $FF)\nBox(0, 0, 20, 10)", "{fillstyle = #FILLTEXTURE, texturebrush = 7, texturex = 2}",
         "s.fillstyle, s.texturebrush, s.texturex, s.texturey", "3 7 2 0\n"},
        {"Plot(7, 9, $80FF0000)", "{color = $FF}", "s.color", "255\n"},
    };
    for (const Case& c : cases) {
        // The cases share the same assertions, so the trace is what tells which one failed.
        SCOPED_TRACE(c.draw + std::string(" / ") + c.set);
        ASSERT_EQ(run(std::string(c.draw) + "\nSetLayerStyle(1, " + c.set + ")"), "");
        EXPECT_EQ(run(std::string("local s = GetLayerStyle(1)\nDebugPrint(") + c.show + ")"), c.want);
        // Drops the layer so that the next shape is layer 1 again, and puts the drawing styles
        // back to a fixed start for the next command.
        run("FreeLayers()\nSetFillStyle(#FILLCOLOR)\nSetFormStyle(#NORMAL)");
    }
}

TEST_F(ShapeLayerTest, StyleTablesGoBackWithoutChangingThePicture) {
    for (const ShapeCase& s : kShapes) {
        SCOPED_TRACE(s.name);
        // The shift makes the layer's position differ from where its picture was drawn; without
        // it, a redraw that forgot the move would go unnoticed.
        ASSERT_EQ(run(std::string(s.draw) + "\nTranslateLayer(1, 3, 2)"), "");
        std::vector<uint32_t> before = frame();
        Rect box = boundingBox(*stack().layers[0]);
        // Hands back the full table, position keys included, so a key that is read in one sense
        // and applied in another would shift the box.
        ASSERT_EQ(run("SetLayerStyle(1, GetLayerStyle(1))"), "");
        EXPECT_EQ(frame(), before);
        EXPECT_EQ(boundingBox(*stack().layers[0]).x, box.x);
        EXPECT_EQ(boundingBox(*stack().layers[0]).y, box.y);
        // A key that draws the shape again keeps it where the layer was moved.
        ASSERT_EQ(run("local s = GetLayerStyle(1)\nSetLayerStyle(1, {color = s.color})"), "");
        EXPECT_EQ(frame(), before);
        run("FreeLayers()");
    }
}

TEST_F(ShapeLayerTest, ChangedKeysDrawTheShapeTheCommandWouldDraw) {
    // The oracle is the drawing command with the new parameters, at the
    // place the layer was moved to.
    struct Case {
        const char* before;
        // Coordinates in a change are those of the moved layer. The line from (3, 4) to (40, 30),
        // moved by (5, 6), runs from (8, 10) to (45, 36); x2 = 20 then means 20 in the window, not
        // 25.
        const char* change;
        const char* after;
    } cases[] = {
        {"Circle(10, 10, 8, $00FF00)", "SetLayerStyle(1, {radius = 14, color = $FF0000})", "Circle(10, 10, 14, $FF0000)"},
        {"Circle(10, 10, 14, $00FF00)", "SetLayerStyle(1, {radius = 3})", "Circle(10, 10, 3, $00FF00)"},
        {"Box(4, 6, 20, 10, $FF0000)", "SetLayerStyle(1, {sizex = 30, roundlevel = 50})",
         "Box(4, 6, 30, 10, $FF0000, {roundlevel = 50})"},
        {"Line(3, 4, 40, 30, $FF8000)", "TranslateLayer(1, 5, 6)\nSetLayerStyle(1, {thickness = 3})",
         "Line(8, 10, 45, 36, $FF8000, {thickness = 3})"},
        {"Line(3, 4, 40, 30, $FF8000)", "TranslateLayer(1, 5, 6)\nSetLayerStyle(1, {x2 = 20})",
         "Line(8, 10, 20, 36, $FF8000)"},
        {"Polygon(5, 5, {0, 0, 20, 4, 8, 16}, 3, $008080)", "SetLayerStyle(1, {vertices = {0, 0, 30, 0, 15, 30}})",
         "Polygon(5, 5, {0, 0, 30, 0, 15, 30}, 3, $008080)"},
        {"Arc(10, 10, 12, 8, 0, 180, $800080)", "SetLayerStyle(1, {endangle = 270, thickness = 2})",
         "SetLineWidth(2)\nArc(10, 10, 12, 8, 0, 270, $800080)"},
        {"Ellipse(20, 10, 12, 6, $0000FF)",
         "SetLayerStyle(1, {fillstyle = #FILLGRADIENT, gradientstartcolor = $FF, gradientendcolor = $FFFF00})",
         "SetFillStyle(#FILLGRADIENT, #LINEAR, $FF, $FFFF00)\nEllipse(20, 10, 12, 6, $0000FF)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // The wanted frame is made first and its layers are freed before the shape under test is
        // drawn, so both frames start from an empty stack.
        ASSERT_EQ(run(std::string("FreeLayers()\nSetFillStyle(#FILLCOLOR)\nSetLineWidth(1)\n") + c.after), "");
        std::vector<uint32_t> want = frame();
        // The styles are reset again because the command just run may have set a line width of 2
        // or a gradient, which the starting shape would otherwise pick up.
        ASSERT_EQ(run(std::string("FreeLayers()\nSetFillStyle(#FILLCOLOR)\nSetLineWidth(1)\n") + c.before), "");
        ASSERT_EQ(run(c.change), "");
        EXPECT_EQ(frame(), want);
    }
}

TEST_F(ShapeLayerTest, GoldenCircleAfterColourAndRadiusChange) {
    // The box becomes layer 1 and the circle layer 2. One SetLayerStyle call names layer 2 twice,
    // so the second table has to build on the colour and radius from the first.
    ASSERT_EQ(run("Box(0, 20, 64, 8, $C0C0C0)\nCircle(6, 6, 10, $00A000)\nSetLayerStyle(2, {color = $C00000, radius = 6}, "
                  "2, {formstyle = #ANTIALIAS})"),
              "");
    expectWindowGolden(window(), "layers_shape_keys");
}

TEST_F(ShapeLayerTest, TheUnionOfTheOldAndNewBoxesIsRedrawn) {
    ASSERT_EQ(run("Circle(10, 10, 8, $00FF00)"), "");
    Rect before = boundingBox(*stack().layers[0]);
    // Installed after the circle is drawn, so that its own redraw is not logged and the list holds
    // just what SetLayerStyle causes.
    setRedrawObserver(logRedraw);
    ASSERT_EQ(run("SetLayerStyle(1, {radius = 12})"), "");
    Rect after = boundingBox(*stack().layers[0]);
    // A circle of radius 12 spans its centre pixel and 12 on each side: 2 * 12 + 1 = 25.
    EXPECT_EQ(after.width, 25);
    // Separate redraws of the old and the new box would give two entries here.
    ASSERT_EQ(gRedraws.size(), 1u);
    Rect u = unite(before, after);
    EXPECT_EQ(gRedraws[0].x, u.x);
    EXPECT_EQ(gRedraws[0].y, u.y);
    EXPECT_EQ(gRedraws[0].width, u.width);
    EXPECT_EQ(gRedraws[0].height, u.height);
    // Shrinking it again clears what the big circle covered.
    ASSERT_EQ(run("SetLayerStyle(1, {radius = 2})"), "");
    EXPECT_EQ(pixel(30, 12), 0xFFFFFFu);
}

// Several tables pair a good key with a bad one, such as sizex = 4 with sizey = -1. The good key
// must not stick, so the style, the box and the pixels are all compared with snapshots taken
// before the call.
TEST_F(ShapeLayerTest, RefusedKeysLeaveTheLayerAsItWas) {
    struct Case {
        const char* draw;
        const char* table;
        int32_t code;
    } cases[] = {
        {"Circle(10, 10, 8)", "{radius = 0}", ERR_WRONGUSAGE},
        {"Box(0, 0, 9, 9)", "{sizex = 4, sizey = -1}", ERR_WRONGUSAGE},
        {"Ellipse(10, 10, 4, 4)", "{radiusa = 5, radiusb = 0}", ERR_WRONGUSAGE},
        {"Line(0, 0, 9, 9)", "{thickness = 0}", ERR_WRONGUSAGE},
        {"Circle(10, 10, 8)", "{fillstyle = 7}", ERR_WRONGUSAGE},
        {"Circle(10, 10, 8)", "{formstyle = 2}", ERR_WRONGUSAGE},
        {"Circle(10, 10, 8)", "{fillstyle = #FILLGRADIENT, gradientcolors = {$FF, 0.5}}", ERR_WRONGUSAGE},
        {"Circle(10, 10, 8)", "{radius = 4, fillstyle = #FILLTEXTURE, texturebrush = 99}", ERR_FINDBRUSH},
        {"Polygon(0, 0, {0, 0, 5, 5, 0, 5}, 3)", "{vertices = {0, 0, 5}}", ERR_WRONGUSAGE},
        {"Polygon(0, 0, {0, 0, 5, 5, 0, 5}, 3)", "{numvertices = 5}", ERR_WRONGUSAGE},
        {"Polygon(0, 0, {0, 0, 5, 5, 0, 5}, 3)", "{vertices = 3}", ERR_TABEXPECTED2},
        // A refusal of a later key puts the new picture back as well.
        {"Circle(10, 10, 8)", "{radius = 3, shadow = True, shadowradius = 0}", ERR_WRONGUSAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // Moved first, so that a refusal which lost the offset would change s.x, s.y and the
        // frame.
        ASSERT_EQ(run(std::string(c.draw) + "\nTranslateLayer(1, 2, 2)"), "");
        std::vector<uint32_t> before = frame();
        // One script serves every shape: a key that a type lacks prints the same text before and
        // after, and only the equality of the two strings matters.
        std::string style = run("local s = GetLayerStyle(1)\nDebugPrint(s.x, s.y, s.color, s.radius, s.numvertices)");
        Rect box = boundingBox(*stack().layers[0]);
        EXPECT_EQ(fails(std::string("SetLayerStyle(1, ") + c.table + ")"), code(c.code));
        EXPECT_EQ(run("local s = GetLayerStyle(1)\nDebugPrint(s.x, s.y, s.color, s.radius, s.numvertices)"), style);
        EXPECT_EQ(boundingBox(*stack().layers[0]).width, box.width);
        // Whatever is redrawn now shows the old picture.
        run("HideLayer(1)\nShowLayer(1)");
        EXPECT_EQ(frame(), before);
        run("FreeLayers()");
    }
}

TEST_F(ShapeLayerTest, TranslationKeysFollowTheLayer) {
    // The ends (3, 4) and (40, 30) shifted by (5, -2) become (8, 2) and (45, 28).
    ASSERT_EQ(run("Line(3, 4, 40, 30)\nTranslateLayer(1, 5, -2)"), "");
    EXPECT_EQ(run("local s = GetLayerStyle(1)\nDebugPrint(s.x1, s.y1, s.x2, s.y2, s.translatex, s.translatey)"),
              "8 2 45 28 5 -2\n");
    // Zero translation is absolute, not a further step: the line returns to where it was drawn and
    // its end points read 3 and 4 again.
    ASSERT_EQ(run("SetLayerStyle(1, {translatex = 0, translatey = 0})"), "");
    EXPECT_EQ(run("local s = GetLayerStyle(1)\nDebugPrint(s.x1, s.y1, s.translatex, s.translatey)"), "3 4 0 0\n");
}

}  // namespace
}  // namespace disp

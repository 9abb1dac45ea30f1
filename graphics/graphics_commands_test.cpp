// Graphics commands run as scripts against an output device made here:
// clip regions (special positions, fitting, shapes through the brush hook)
// and GetPen through the palette hooks. The colour commands have their
// script test under tests/scripts/graphics.
#include <gtest/gtest.h>

#include <string>

#include "base/error_codes.h"
#include "framework/debug_device.h"
#include "framework/error_context.h"
#include "framework/error_report.h"
#include "framework/objects.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "graphics/graphics_library.h"
#include "graphics/output.h"
#include "libs/core/system/system_library.h"
#include "tests/support/applet_builder.h"

namespace gfx {
namespace {

// A library hook is a plain function pointer, so the lambda in ShapeRegionsCopyTheBrushMask cannot
// capture; the mask it hands out has to live at namespace scope.
std::unique_ptr<Mask> gBrushMask;

// Every test gets its own VM and a bare 640 x 480 display output without a bitmap: the region
// commands tested here need only its size, kind and clip state.
class GraphicsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = vm::vmNewState();
        ASSERT_NE(L, nullptr);
        fw::installErrorHandling(L);
        fw::setDebugDevice("@stdout");
        vm::vmPushValue(L, vm::GLOBALS_INDEX);
        ASSERT_EQ(core::registerSystemLibrary(L), ERR_NONE);
        ASSERT_EQ(registerGraphicsLibrary(L), ERR_NONE);
        // Drops the globals table that was pushed for the registrations, so scripts start on an
        // empty stack.
        vm::vmSetTop(L, 0);
        output.kind = OUTPUT_DISPLAY;
        output.width = 640;
        output.height = 480;
        setCurrentOutput(&output);
    }

    void TearDown() override {
        // Must run while the VM is open: the graphics step frees the clip regions and uses L for
        // their object data. Freeing them also detaches them from output, which is a fixture
        // member and is destroyed only after TearDown.
        fw::runShutdownStages(fw::ShutdownStage::Graphics, fw::ShutdownStage::System);
        fw::clearLibraryEntries();
        fw::clearObjectRegistry();
        vm::vmClose(L);
        fw::resetErrorContext();
        fw::setDebugDevice("");
        setCurrentOutput(nullptr);
        setLibraryHooks({});
        gBrushMask.reset();
    }

    // Runs the script; returns what it printed, or "error N" when it failed.
    std::string run(const std::string& source) {
        return testsupport::runScript(L, source);
    }

    // The error code the script's last command left (the script goes on).
    std::string fails(const std::string& source) {
        return run("ExitOnError(False)\n" + source + "\nDebugPrint(GetLastError())");
    }
    // The newline is the one DebugPrint puts after the number, so the result compares directly
    // with what fails() returns.
    static std::string code(int32_t error) { return std::to_string(error) + "\n"; }

    vm::VmState* L = nullptr;
    OutputDevice output;
};

TEST_F(GraphicsCommandTest, BoxRegionsResolveSpecialPositionsAndMustFitToBeSet) {
    // Creating the region works and only setting it is refused. #CENTER gives (640 - 100) / 2 =
    // 270 and #BOTTOM gives 480 - 50 = 430; the added 1 makes y 431, so the region would end at
    // 481, one row past the output.
    EXPECT_EQ(fails("CreateClipRegion(1, #BOX, #CENTER, #BOTTOM + 1, 100, 50)\n"
                    "SetClipRegion(1)"),
              code(ERR_WRONGCLIPREG));
    ClipRegionRecord* r = findClipRegion({1, nullptr});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->region.x, 270);
    EXPECT_EQ(r->region.y, 431);
    EXPECT_EQ(output.clip, nullptr);
    // Here x is 640 - 100 = 540 and y is 430, so the region ends at 640 and 480, the largest
    // values that still fit.
    EXPECT_EQ(run("CreateClipRegion(2, #BOX, #RIGHT, #BOTTOM, 100, 50)\n"
                  "SetClipRegion(2)"),
              "");
    EXPECT_EQ(output.clip, &findClipRegion({2, nullptr})->region) << "ending exactly on the edge fits";
    EXPECT_EQ(output.textMarginLeft, 540);
    // With a region active, special positions resolve against it.
    EXPECT_EQ(run("CreateClipRegion(3, #BOX, #LEFT, #TOP, 10, 10)"), "");
    // #LEFT is the left edge of active region 2, not 0 as on the bare output.
    EXPECT_EQ(findClipRegion({3, nullptr})->region.x, 540);
    EXPECT_EQ(run("SetClipRegion(#NONE)"), "");
    EXPECT_EQ(output.clip, nullptr);
    EXPECT_EQ(output.textMarginRight, 639);
    EXPECT_EQ(run("SetClipRegion(2)\nFreeClipRegion(2)"), "");
    EXPECT_EQ(output.clip, nullptr) << "a freed region leaves the output";
}

TEST_F(GraphicsCommandTest, Errors) {
    struct Case {
        const char* script;
        int32_t error;
    };
    // The cases share one VM and output. In the 641 wide case the creation succeeds and the
    // setting fails; had the creation failed, SetClipRegion(1) would report ERR_FINDCLIPREGION
    // instead.
    const Case cases[] = {
        {"CreateClipRegion(1, 7, 0, 0, 10, 10)", ERR_WRONGUSAGE},
        {"CreateClipRegion(1, #BOX, -10, 0, 10, 10)", ERR_WRONGUSAGE},
        {"CreateClipRegion(1, #BOX, 0, -10, 10, 10)", ERR_WRONGUSAGE},
        {"CreateClipRegion(1, #SHAPE, 5, 0, 0)", ERR_FINDBRUSH},
        {"SetClipRegion(9)", ERR_FINDCLIPREGION},
        {"FreeClipRegion(9)", ERR_FINDCLIPREGION},
        {"CreateClipRegion(1, #BOX, 0, 0, 641, 10)\nSetClipRegion(1)", ERR_WRONGCLIPREG},
        {"MixRGB(0, 0, 256)", ERR_WRONGUSAGE},
        {"MixRGB(0, 0, -1)", ERR_WRONGUSAGE},
    };
    for (const Case& c : cases) EXPECT_EQ(fails(c.script), code(c.error)) << c.script;
    // Changes the device that is already current, so no new setCurrentOutput call is needed. Even
    // removing a region is refused on a mask output.
    output.kind = OUTPUT_MASK;
    EXPECT_EQ(fails("SetClipRegion(#NONE)"), code(ERR_WRONGUSAGE)) << "not on a mask output";
    setCurrentOutput(nullptr);
    EXPECT_EQ(fails("SetClipRegion(#NONE)"), code(ERR_FINDDISPLAY)) << "no output at all";
}

TEST_F(GraphicsCommandTest, ShapeRegionsCopyTheBrushMask) {
    LibraryHooks hooks;
    // Brush 4 has a mask, brush 5 exists without one, and any other id is not found. This
    // separates ERR_NOMASKBRUSH from ERR_FINDBRUSH.
    hooks.findBrush = [](fw::ObjectRef ref, BrushShape& out) {
        if (ref.id != 4 && ref.id != 5) return false;
        out.width = 20;
        out.height = 10;
        out.mask = ref.id == 4 ? gBrushMask.get() : nullptr;
        return true;
    };
    setLibraryHooks(hooks);
    gBrushMask = AllocMask(20, 10, true);
    // Marks the bottom right corner. At y = -5 the first five mask rows are cut away, so row 9 of
    // the brush must turn up as row 4 of the region.
    gBrushMask->setBit(19, 9, true);
    EXPECT_EQ(fails("CreateClipRegion(6, #SHAPE, 5, 0, 0)"), code(ERR_NOMASKBRUSH));
    // #RIGHTOUT is the first column past the output, 640, so x becomes 610. With Nil as the id the
    // script gets a handle, which is why the checks below go through output.clip and not through
    // findClipRegion with a number.
    EXPECT_EQ(run("h = CreateClipRegion(Nil, #SHAPE, 4, #RIGHTOUT - 30, -5)\nSetClipRegion(h)\nDebugPrint(\"ok\")"),
              "ok\n");
    ASSERT_NE(output.clip, nullptr);
    EXPECT_EQ(output.clip->x, 610);
    EXPECT_EQ(output.clip->y, 0);
    EXPECT_EQ(output.clip->height, 5) << "the part above the origin is cut off";
    EXPECT_TRUE(output.clip->shape->bit(19, 4));
    gBrushMask->setBit(19, 9, false);
    EXPECT_TRUE(output.clip->shape->bit(19, 4)) << "the region keeps its own copy";
}

TEST_F(GraphicsCommandTest, GetPenReadsThePaletteHooks) {
    // Without hooks both forms of GetPen give -1, printed as the unsigned 0xFFFFFFFF.
    EXPECT_EQ(run("DebugPrint(GetPen(3), GetPen(3, True))"), "4294967295 4294967295\n");
    LibraryHooks hooks;
    hooks.displayPalette = []() -> const uint32_t* {
        // Static because the hook returns a pointer that is read after the lambda has ended.
        static uint32_t palette[256];
        for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint32_t>(i * 0x010101);
        return palette;
    };
    hooks.screenPen = [](int32_t pen, uint32_t& color) {
        color = static_cast<uint32_t>(pen);
        return true;
    };
    setLibraryHooks(hooks);
    // Pen 1 is 0x010101 = 65793. Pens outside the table are clamped: -4 reads entry 0, and 999
    // reads entry 255, 0xFFFFFF = 16777215. With True the value comes from screenPen, which
    // returns the pen number itself.
    EXPECT_EQ(run("DebugPrint(GetPen(1), GetPen(-4), GetPen(999), GetPen(7, True))"), "65793 0 16777215 7\n");
}

}  // namespace
}  // namespace gfx

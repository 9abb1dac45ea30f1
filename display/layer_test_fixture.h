// The fixtures of the layer tests: a VM with the libraries that layers need
// on the headless backend, and a 64 x 48 white display with layers on. The
// test files include tests/support/applet_builder.h (the script runner)
// before it: only test sources may reach into tests/support.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/error_codes.h"
#include "display/display.h"
#include "display/display_library.h"
#include "display/layer.h"
#include "display/layer_redraw.h"
#include "display/layers_library.h"
#include "framework/debug_device.h"
#include "framework/error_context.h"
#include "framework/error_report.h"
#include "framework/objects.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "graphics/brush_handlers.h"
#include "graphics/draw_library.h"
#include "graphics/graphics_library.h"
#include "graphics/output.h"
#include "libs/core/system/system_library.h"
#include "platform/backend.h"
#include "platform/null/null_backend.h"

namespace disp {

// Gives each test a VM on the null backend with the libraries registered that layer scripts use,
// and takes it down again afterwards. The derived fixture runs this setup first, then creates and
// opens display 1, so that a test can run script text and look at the window's pixels or the layer
// stack directly. It adds no teardown of its own: the one here serves both.
class LayerLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::selectBackend("null");
        platform::nullWindows().reset();
        L = vm::vmNewState();
        ASSERT_NE(L, nullptr);
        fw::installErrorHandling(L);
        fw::setDebugDevice("@stdout");
        // The global table stays on the stack through the register calls; vmSetTop empties the
        // stack after them.
        vm::vmPushValue(L, vm::GLOBALS_INDEX);
        ASSERT_EQ(core::registerSystemLibrary(L), ERR_NONE);
        ASSERT_EQ(gfx::registerGraphicsLibrary(L), ERR_NONE);
        ASSERT_EQ(gfx::registerDrawLibrary(L), ERR_NONE);
        ASSERT_EQ(registerLayersLibrary(L), ERR_NONE);
        ASSERT_EQ(registerDisplayLibrary(L), ERR_NONE);
        ASSERT_EQ(gfx::registerBrushLibrary(L), ERR_NONE);
        ASSERT_EQ(gfx::registerBGPicLibrary(L), ERR_NONE);
        vm::vmSetTop(L, 0);
    }

    void TearDown() override {
        // Detached first, so that a redraw during shutdown cannot reach a test's observer.
        setRedrawObserver(nullptr);
        // Runs while the VM is still open; the range ends with the stage at which the layers
        // library drops its stacks.
        fw::runShutdownStages(fw::ShutdownStage::StatusConsole, fw::ShutdownStage::Layers);
        fw::clearLibraryEntries();
        fw::clearObjectRegistry();
        vm::vmClose(L);
        fw::resetErrorContext();
        fw::setDebugDevice("");
        gfx::setCurrentOutput(nullptr);
    }

    std::string run(const std::string& source) { return testsupport::runScript(L, source); }
    // The error code the script's last command left.
    std::string fails(const std::string& source) {
        // ExitOnError(False) lets the script go on past the failing command, so that the last line
        // can print its error.
        return run("ExitOnError(False)\n" + source + "\nDebugPrint(GetLastError())");
    }
    static std::string code(int32_t error) { return std::to_string(error) + "\n"; }

    vm::VmState* L = nullptr;
};

class LayerDisplayTest : public LayerLibrariesTest {
protected:
    void SetUp() override {
        LayerLibrariesTest::SetUp();
        // A failed ASSERT in the base setup returns only from that function, so without this check
        // a display would be created on a half-built VM.
        if (HasFatalFailure()) return;
        DisplaySettings s;
        s.width = 64;
        s.height = 48;
        s.fill.color = 0xFFFFFF;
        s.flags = DISP_LAYERS;
        Display* d = nullptr;
        ASSERT_EQ(createDisplay({1, false}, s, d), ERR_NONE);
        ASSERT_EQ(openDisplay(*d, true), ERR_NONE);
        display = d;
    }

    const platform::NullWindowState& window() { return *platform::nullWindows().window(display->window); }
    // Rows follow one another: at a width of 64, pixel (3, 2) is element 131. The mask drops the
    // top byte.
    uint32_t pixel(int x, int y) { return window().pixels[static_cast<size_t>(y) * window().width + x] & 0xFFFFFF; }
    LayerStack& stack() { return displayStack(*display); }

    Display* display = nullptr;
};

}  // namespace disp

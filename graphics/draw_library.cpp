// The draw library's command table and registration.
#include "graphics/draw_library.h"

#include <span>
#include <string_view>

#include "base/error_codes.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "graphics/draw_handlers.h"
#include "graphics/draw_state.h"

namespace gfx {
namespace {

// Both registerCommands and addLibraryEntry read this one table, so a row added here reaches both.
// SetDrawTagsDefault has no row because it belongs to the graphics library, though its handler is
// declared beside these.
const fw::CommandRow kDrawCommands[] = {
    {"Box", cmdBox},
    {"Plot", cmdPlot},
    {"Ellipse", cmdEllipse},
    {"Line", cmdLine},
    {"Circle", cmdCircle},
    {"Polygon", cmdPolygon},
    {"SetFillStyle", cmdSetFillStyle},
    {"ReadPixel", cmdReadPixel},
    {"Cls", cmdCls},
    {"Arc", cmdArc},
    {"SetFormStyle", cmdSetFormStyle},
    {"SetLineWidth", cmdSetLineWidth},
};

std::span<const fw::ConstantRow> drawConstants() {
    // The string_view makes this compare the text of the names, not their pointers. The first
    // match wins, and the span views that library's rows without copying them.
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == "draw") return {lib.rows, lib.count};
    return {};
}

}  // namespace

// A nonzero code from either checked step is returned at once, so the shutdown step is added only
// after the library entry and the constants have both succeeded.
int32_t registerDrawLibrary(vm::VmState* L) {
    fw::registerCommands(L, nullptr, kDrawCommands);
    if (int32_t err = fw::addLibraryEntry(kDrawCommands, "draw")) return err;
    if (int32_t err = fw::registerConstants(L, drawConstants(), false)) return err;
    fw::addShutdownStep(fw::ShutdownStage::Draw, [] { resetShapeState(); });
    return ERR_NONE;
}

}  // namespace gfx

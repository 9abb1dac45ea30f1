// The display library's command table and registration.
#include "display/display_library.h"

#include <span>
#include <string_view>

#include "base/error_codes.h"
#include "display/display.h"
#include "display/display_clear.h"
#include "display/display_handlers.h"
#include "display/display_hooks.h"
#include "display/pointer.h"
#include "display/shown_bgpic.h"
#include "framework/constant_tables.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"

namespace disp {
namespace {

// Ties script command names to their handlers and brings the display part of the program into
// service. The commands sit in four tables because they are listed under four libraries: display,
// graphics, brush and bgpic. registerDisplayLibrary registers the tables, then the constants and
// the object lists, and last installs the hooks and the shutdown step. A new command needs a
// handler declared in display_handlers.h and a row in the table of its library.
const fw::CommandRow kDisplayCommands[] = {
    {"CreateDisplay", cmdCreateDisplay},
    {"OpenDisplay", cmdOpenDisplay},
    {"CloseDisplay", cmdCloseDisplay},
    {"FreeDisplay", cmdFreeDisplay},
    {"SelectDisplay", cmdSelectDisplay},
    {"ActivateDisplay", cmdActivateDisplay},
    {"MoveDisplay", cmdMoveDisplay},
    {"ShowDisplay", cmdShowDisplay},
    {"HideDisplay", cmdHideDisplay},
    {"SetTitle", cmdSetTitle},
    {"ChangeDisplaySize", cmdChangeDisplaySize},
    {"ChangeDisplayMode", cmdChangeDisplayMode},
    {"SetDisplayAttributes", cmdSetDisplayAttributes},
    {"GetDisplayModes", cmdGetDisplayModes},
    {"GetPubScreens", cmdGetPubScreens},
    {"ShowScreen", cmdShowScreen},
};

// Commands of the graphics library that work on displays.
const fw::CommandRow kDisplayGraphicsCommands[] = {
    {"BeginRefresh", cmdBeginRefresh},
    {"EndRefresh", cmdEndRefresh},
    {"VWait", cmdVWait},
    {"SetFPSLimit", cmdSetFPSLimit},
    {"GetFPSLimit", cmdGetFPSLimit},
    {"CreatePointer", cmdCreatePointer},
    {"FreePointer", cmdFreePointer},
    {"SetPointer", cmdSetPointer},
    {"ShowPointer", cmdShowPointer},
    {"HidePointer", cmdHidePointer},
    {"MovePointer", cmdMovePointer},
    {"SaveSnapshot", cmdSaveSnapshot},
};

// Commands of the brush library that work on displays.
const fw::CommandRow kDisplayBrushCommands[] = {
    {"BeginDoubleBuffer", cmdBeginDoubleBuffer},
    {"EndDoubleBuffer", cmdEndDoubleBuffer},
    {"Flip", cmdFlip},
};

// Commands of the BGPic library that put BGPics on displays.
const fw::CommandRow kDisplayBGPicCommands[] = {
    {"DisplayBGPic", cmdDisplayBGPic},
};

// Searches the built-in constant tables by name and returns a view of the rows, not a copy. The
// string_view makes the comparison one of text, not of pointers.
std::span<const fw::ConstantRow> displayConstants() {
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == "display") return {lib.rows, lib.count};
    // No matching table gives an empty view, so its absence is not reported as an error here.
    return {};
}

}  // namespace

// Stops at the first step that fails and returns its code; what was registered before stays
// registered. The steps that can fail come before the hooks, so after an error the drawing code
// doesn't yet call into displays.
int32_t registerDisplayLibrary(vm::VmState* L) {
    fw::registerCommands(L, nullptr, kDisplayCommands);
    fw::registerCommands(L, nullptr, kDisplayGraphicsCommands);
    if (int32_t err = fw::addLibraryEntry(kDisplayCommands, "display")) return err;
    fw::registerCommands(L, nullptr, kDisplayBrushCommands);
    fw::registerCommands(L, nullptr, kDisplayBGPicCommands);
    if (int32_t err = fw::addLibraryEntry(kDisplayGraphicsCommands, "graphics")) return err;
    if (int32_t err = fw::addLibraryEntry(kDisplayBrushCommands, "brush")) return err;
    if (int32_t err = fw::addLibraryEntry(kDisplayBGPicCommands, "bgpic")) return err;
    if (int32_t err = fw::registerConstants(L, displayConstants(), false)) return err;
    if (int32_t err = fw::registerObjectList(&displayList())) return err;
    if (int32_t err = fw::registerObjectList(&pointerList())) return err;
    installBlitHooks();
    installShownBGPicHooks();
    installClearHook();
    // Added last, so a failed registration leaves no shutdown step behind. The lambda captures
    // nothing: both functions work on lists that outlive this call.
    fw::addShutdownStep(fw::ShutdownStage::Display, [] {
        freeAllDisplays();
        freeAllPointers();
    });
    return ERR_NONE;
}

}  // namespace disp

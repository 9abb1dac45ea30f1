// Display library commands: creating, opening, selecting and changing displays.
#include "base/error_codes.h"
#include "display/display.h"
#include "display/display_handlers.h"
#include "display/display_lookup.h"
#include "display/display_options.h"
#include "framework/args.h"
#include "framework/error_report.h"
#include "platform/backend.h"

namespace disp {

// Serves the script's display commands: each handler checks the argument count first, reads its
// arguments, finds a display and hands over to the display functions. A handler returns an error
// code, or the number of results it left on the stack. Displays come from argument 1 through
// checkDisplay or from checkCurrentDisplay; both raise when nothing is found, so the reference
// they return can be used without a test. Handlers that take options read them into a
// DisplaySettings first and apply it only when reading succeeded.
Display& checkDisplay(VmState* L, int index) {
    fw::ObjectRef ref = fw::readObjectRef(L, index);
    if (Display* d = findDisplay(ref)) return *d;
    if (ref.handle) fw::raiseError(L, ERR_FINDARRAY);
    fw::raiseErrorNumber(L, ERR_FINDDISPLAY, ref.id);
}

Display& checkCurrentDisplay(VmState* L) {
    if (Display* d = currentDisplay()) return *d;
    // No argument named a display here, so the error is raised with number 1.
    fw::raiseErrorNumber(L, ERR_FINDDISPLAY, 1);
}

namespace {

platform::WindowSystem& windows() { return platform::activeBackend().window(); }

int pushScreenModes(VmState* L, const std::vector<platform::ScreenMode>& modes, bool withDepth) {
    vm::vmNewTable(L);
    // Kept as an absolute index, since the inner tables change the top of the stack. Entries count
    // from 0, so modes[0] is at index 0, and the outer table is what remains as the result.
    int table = vm::vmGetTop(L);
    for (size_t i = 0; i < modes.size(); ++i) {
        vm::vmNewTable(L);
        fw::setIntField(L, "width", modes[i].width);
        fw::setIntField(L, "height", modes[i].height);
        if (withDepth) fw::setIntField(L, "depth", modes[i].depth);
        vm::vmRawSetIndex(L, table, static_cast<int>(i));
    }
    return 1;
}

}  // namespace

int cmdCreateDisplay(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    // Without argument 2, or with nil, the display is created from the default settings.
    DisplaySettings settings;
    if (fw::hasArg(L, 2) && vm::vmType(L, 2) != vm::VT_NIL) {
        fw::checkTable(L, 2);
        if (int32_t err = readDisplayOptions(L, 2, settings, true)) return err;
    }
    Display* d = nullptr;
    if (int32_t err = createDisplay(id, settings, d)) return err;
    // A display created under a number is found by that number, so nothing is returned. Only a nil
    // id gives the script the handle, its sole way to name the display.
    if (!id.isNil) return 0;
    vm::vmPushLightUserdata(L, d->header.handle);
    return 1;
}

int cmdOpenDisplay(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    Display& d = checkDisplay(L, 1);
    // The flag is passed on inverted: left out it counts as 0 and passes true, while any other
    // number passes false.
    return openDisplay(d, !fw::optInteger(L, 2, 0));
}

int cmdCloseDisplay(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    return closeDisplay(checkDisplay(L, 1));
}

int cmdFreeDisplay(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    return freeDisplay(checkDisplay(L, 1));
}

int cmdSelectDisplay(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    Display& d = checkDisplay(L, 1);
    selectDisplay(d, !fw::optInteger(L, 2, 0));
    return 0;
}

int cmdActivateDisplay(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    Display& d = checkDisplay(L, 1);
    return activateDisplay(d, !fw::optInteger(L, 2, 0));
}

int cmdMoveDisplay(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    // Both coordinates are read before the display is looked up, so a bad argument is reported
    // even when no display is current.
    int32_t x = fw::checkInteger(L, 1), y = fw::checkInteger(L, 2);
    return moveDisplay(checkCurrentDisplay(L), x, y);
}

int cmdShowDisplay(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    return showDisplay(checkCurrentDisplay(L));
}

int cmdHideDisplay(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    return hideDisplay(checkCurrentDisplay(L));
}

int cmdSetTitle(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string title(fw::checkStringView(L, 1));
    setDisplayTitle(checkCurrentDisplay(L), title);
    return 0;
}

// Width and height default to the BGPic's size and may be special sizes
// relative to it; the third argument is an option table or the smooth flag.
int cmdChangeDisplaySize(VmState* L) {
    fw::checkArgCount(L, 0, 3);
    Display& d = checkCurrentDisplay(L);
    int32_t width = d.bgpicWidth(), height = d.bgpicHeight();
    if (fw::hasArg(L, 1) && vm::vmType(L, 1) != vm::VT_NIL)
        width = static_cast<int32_t>(fw::checkNumberOrPercent(L, 1, d.bgpicWidth(), true));
    if (fw::hasArg(L, 2) && vm::vmType(L, 2) != vm::VT_NIL)
        height = static_cast<int32_t>(fw::checkNumberOrPercent(L, 2, d.bgpicHeight(), true));
    bool smooth = false;
    if (fw::hasArg(L, 3)) {
        // A table may carry smooth, x and y; anything else must be an integer, where non-zero
        // means smooth.
        if (vm::vmType(L, 3) == vm::VT_TABLE) {
            fw::getBoolField(L, 3, "smooth", smooth);
            int32_t x = 0, y = 0;
            // Two separate reads, so y is fetched even when x is present.
            bool hasX = fw::getIntField(L, 3, "x", x), hasY = fw::getIntField(L, 3, "y", y);
            if (hasX || hasY) {
                // 99999 centres the window, 100000 keeps it where it is.
                auto place = [](int32_t v, int32_t keep) { return v == 99999 ? -100000 : v == 100000 ? keep : v; };
                // For example, x = 99999 without y stores -100000 in settings.x and leaves
                // settings.y alone.
                d.settings.x = hasX ? place(x, d.settings.x) : d.settings.x;
                d.settings.y = hasY ? place(y, d.settings.y) : d.settings.y;
            }
        } else {
            smooth = fw::checkInteger(L, 3) != 0;
        }
    }
    if (int32_t err = changeDisplaySize(d, width, height, smooth)) return err;
    // Runs even when no position was given, placing the resized window from the stored settings.
    return moveDisplay(d, d.settings.x, d.settings.y);
}

int cmdChangeDisplayMode(VmState* L) {
    fw::checkArgCount(L, 1, 3);
    int32_t mode = fw::checkInteger(L, 1);
    int32_t width = fw::optInteger(L, 2, 0), height = fw::optInteger(L, 3, 0);
    return changeDisplayMode(checkCurrentDisplay(L), mode, width, height);
}

int cmdSetDisplayAttributes(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    fw::checkTable(L, 1);
    Display& d = checkCurrentDisplay(L);
    // Works on a copy because reading can stop at a wrong value after earlier keys were stored;
    // the display's own settings then stay as they were.
    DisplaySettings next = d.settings;
    // The reader only ever raises this mark, so it must start false to tell whether this table
    // names a new fill.
    next.fillChanged = false;
    if (int32_t err = readDisplayOptions(L, 1, next, false)) return err;
    return setDisplayAttributes(d, next);
}

int cmdGetDisplayModes(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    std::vector<platform::ScreenMode> modes = windows().screenModes();
    if (modes.empty()) return ERR_NODISPMODES;
    return pushScreenModes(L, modes, false);
}

// The desktop is the one public screen of this platform.
int cmdGetPubScreens(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    std::vector<platform::ScreenMode> screens;
    int w = 0, h = 0;
    // If the screen size can't be read the list stays empty and the script gets an empty table,
    // not an error.
    if (windows().screenSize(w, h)) screens.push_back({w, h, 24, 0});
    return pushScreenModes(L, screens, true);
}

int cmdShowScreen(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    // Having no current display is no error here: without one, or with one that isn't open, the
    // command does nothing.
    if (Display* d = currentDisplay())
        if (d->state == DISPSTATE_OPEN) windows().activateWindow(d->window, true);
    return 0;
}

}  // namespace disp

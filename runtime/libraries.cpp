// The library table: name and registration function, in registration order.
#include "runtime/libraries.h"

#include <string_view>

#include "display/display.h"
#include "display/display_library.h"
#include "display/display_window.h"
#include "display/layer.h"
#include "display/layer_hit.h"
#include "display/layer_redraw.h"
#include "display/layers_library.h"
#include "events/buttons.h"
#include "events/event_hooks.h"
#include "events/event_library.h"
#include "events/event_service.h"
#include "events/input_state.h"
#include "framework/constant_tables.h"
#include "base/error_codes.h"
#include "framework/registry.h"
#include "graphics/brush.h"
#include "graphics/color.h"
#include "graphics/brush_handlers.h"
#include "graphics/draw_library.h"
#include "graphics/graphics_library.h"
#include "libs/core/arexx/arexx_library.h"
#include "libs/core/dos/dos_library.h"
#include "libs/core/math/math_library.h"
#include "libs/core/math/random.h"
#include "libs/core/memblock/memblock_library.h"
#include "libs/core/string/string_library.h"
#include "libs/core/system/system_info.h"
#include "libs/core/system/system_library.h"
#include "runtime/launch_records.h"
#include "runtime/status.h"
#include "sound/sound_library.h"
#include "text/font_cache.h"
#include "text/line_input.h"
#include "text/text_library.h"

namespace rt {
namespace {

struct LibraryRow {
    const char* name;
    int32_t (*registerLibrary)(vm::VmState*);  // nullptr while the library does not exist yet
};

// The constants of a library that has no commands yet are still part of the
// language: scripts and GetConstant find them all the same.
int32_t registerConstantsOnly(vm::VmState* L, const char* library) {
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == library) return fw::registerConstants(L, {lib.rows, lib.count}, false);
    return ERR_NONE;
}

// The system library reads the script arguments and names of the launch
// records ("clargs" and "applet" in the registry) through a source function.
int32_t registerSystem(vm::VmState* L) {
    const auto* options = static_cast<const LaunchOptions*>(vm::vmGetRegistryPointer(L, "clargs"));
    const auto* applet = static_cast<const AppletRecord*>(vm::vmGetRegistryPointer(L, "applet"));
    if (options)
        core::setLaunchInfoSource([options, applet] {
            core::LaunchInfo info;
            for (const ScriptArgument& a : options->scriptArguments) info.arguments.push_back({a.name, a.value});
            info.fileArgument = options->scriptName;
            info.appletPath = options->appletPath;
            info.programPath = options->programPath;
            info.linked = applet && applet->appletBase != 0;
            return info;
        });
    return core::registerSystemLibrary(L);
}

// GetRandomColor draws from the player's one random generator.
int32_t registerGraphics(vm::VmState* L) {
    gfx::setRandomSource(core::randomUnit);
    return gfx::registerGraphicsLibrary(L);
}

// The sound library opens its output according to -nosound and the
// start-up master volume.
int32_t registerSound(vm::VmState* L) {
    const auto* options = static_cast<const LaunchOptions*>(vm::vmGetRegistryPointer(L, "clargs"));
    return audio::registerSoundLibrary(L, options && options->noSound, options ? options->masterVolume : 30);
}

// InKeyStr takes key presses from the event queue, after the waiting window
// messages; other entries are used up by the input. A quit request ends it.
bool nextLineInputKey(vm::VmState* L, int32_t& key, int32_t& error) {
    events::pumpPlatformInput();
    for (;;) {
        events::InputEvent e;
        while (events::eventQueue().takeFirst(e))
            if (e.kind == events::EV_KEY && e.arg1 == 1) return key = e.arg3, true;
        if (int32_t err = events::serviceWait(L, 20000)) return key = -1, error = err, true;
    }
}

// The text library reports "Opening font %s" through the status sink.
int32_t registerText(vm::VmState* L) {
    text::setFontStatusSink([](std::string_view line) { printStatus(line); });
    text::setLineInputKeySource(nextLineInputKey);
    return text::registerTextLibrary(L);
}

// Buttons hang on the BGPic a display shows (on the display itself while it
// shows a picture of its own) and go with that record; Execute, Run and
// ApplyPatch hand input to the event system.
int32_t registerEvents(vm::VmState* L) {
    events::eventHooks().shownBGPic = [](int32_t id, int32_t& bgpicId) -> const void* {
        disp::Display* d = disp::findDisplayById(id);
        if (!d) return nullptr;
        if (!d->bgpicRecord) return bgpicId = 0, d;
        bgpicId = static_cast<const gfx::BGPic*>(d->bgpicRecord)->header.id;
        return d->bgpicRecord;
    };
    gfx::addBGPicGoneListener([](const gfx::BGPic* bgpic) { events::dropButtonsOf(bgpic); });
    disp::displayHooks().displayGone = [](const disp::Display& d) { events::dropButtonsOf(&d); };
    disp::displayHooks().shownRecordReplaced = events::moveButtons;
    core::setDosInputResetHook(events::resetInputAfterProgram);
    core::setDosEventServiceHook(events::serviceDuringOperation);
    return events::registerEventLibrary(L);
}

// Layer buttons find their layers through the layer stacks (positions from
// 1, BGPic coordinates, which are the display's); a removed layer leaves its
// button inactive, so that a later layer at the same address is no match.
int32_t registerLayers(vm::VmState* L) {
    using disp::Layer;
    events::LayerButtonHooks& h = events::layerButtonHooks();
    h.layersEnabled = [](const void* bgpic) {
        for (fw::ObjectHeader* o = disp::displayList().head; o; o = o->next) {
            auto* d = reinterpret_cast<disp::Display*>(o);
            if (disp::layerHolder(*d) == bgpic) return d->layersEnabled;
        }
        return false;
    };
    h.layerAt = [](const void* bgpic, int32_t index) -> const void* {
        disp::LayerStack* s = disp::findStack(bgpic);
        return s && index >= 1 && index <= s->count() ? s->layers[index - 1].get() : nullptr;
    };
    h.indexOf = [](const void* bgpic, const void* layer) -> int32_t {
        disp::LayerStack* s = disp::findStack(bgpic);
        int32_t position = s && layer ? s->positionOf(static_cast<const Layer*>(layer)) : 0;
        return position ? position : -1;
    };
    h.visible = [](const void* layer) { return layer && !static_cast<const Layer*>(layer)->hidden; };
    h.hit = [](const void* layer, int32_t x, int32_t y, bool exact) {
        if (!layer) return false;
        auto* l = const_cast<Layer*>(static_cast<const Layer*>(layer));
        return exact ? disp::hitLayer(*l, x, y) : disp::hitLayerBox(*l, x, y);
    };
    h.describe = [](const void* layer, int32_t& x, int32_t& y, int32_t& width, int32_t& height, std::string& name) {
        if (!layer) return;
        const auto* l = static_cast<const Layer*>(layer);
        x = l->state.placed.x;
        y = l->state.placed.y;
        width = l->state.placed.width;
        height = l->state.placed.height;
        name = l->name;
    };
    disp::setLayerRemovedHook([](const void* holder, const Layer* layer) {
        if (events::ButtonList* list = events::buttonsOf(holder, false))
            for (auto& b : *list)
                if (b->type == events::kLayerButton && b->layer == layer) b->layer = nullptr;
    });
    return disp::registerLayersLibrary(L);
}

// The event system asks about displays through its hooks.
int32_t registerDisplay(vm::VmState* L) {
    events::EventHooks& hooks = events::eventHooks();
    hooks.currentDisplay = [] {
        disp::Display* d = disp::currentDisplay();
        return d ? d->header.id : 0;
    };
    hooks.displayOfWindow = [](platform::WindowId window) {
        disp::Display* d = disp::displayOfWindow(window);
        return d ? d->header.id : 0;
    };
    hooks.toDisplayCoordinates = [](int32_t id, int& x, int& y) {
        if (disp::Display* d = disp::findDisplayById(id)) disp::windowToDisplay(*d, x, y);
    };
    hooks.inOwnResize = [](int32_t id) {
        disp::Display* d = disp::findDisplayById(id);
        return d && d->ownResize;
    };
    hooks.windowResized = [](int32_t id, int32_t width, int32_t height) {
        if (disp::Display* d = disp::findDisplayById(id)) disp::followWindowSize(*d, width, height);
    };
    // A display shows a copy of the BGPic's current picture.
    disp::displayHooks().bgpicPicture = [](fw::ObjectRef ref, void*& record) -> const gfx::Bitmap* {
        gfx::BGPic* bgpic = gfx::findBGPic(ref);
        if (!bgpic || !bgpic->current.bitmap) return nullptr;
        record = bgpic;
        return bgpic->current.bitmap.get();
    };
    gfx::ObjectUseHooks use = gfx::objectUseHooks();
    use.displaySize = [](int32_t& width, int32_t& height) {
        disp::Display* d = disp::currentDisplay();
        if (!d) return false;
        width = d->bgpicWidth();
        height = d->bgpicHeight();
        return true;
    };
    gfx::setObjectUseHooks(use);
    return disp::registerDisplayLibrary(L);
}

const LibraryRow kLibraries[] = {
    {"string", core::registerStringLibrary},
    {"math", core::registerMathLibrary},
    {"graphics", registerGraphics},
    {"draw", gfx::registerDrawLibrary},
    {"moveobject", nullptr},
    {"dos", core::registerDosLibrary},
    {"event", registerEvents},
    {"system", registerSystem},
    {"layers", registerLayers},
    {"text", registerText},
    {"anim", nullptr},
    {"display", registerDisplay},
    {"sound", registerSound},
    {"brush", gfx::registerBrushLibrary},
    {"bgpic", gfx::registerBGPicLibrary},
    {"transitionfx", nullptr},
    {"sprite", nullptr},
    {"memblock", core::registerMemblockLibrary},
    {"vectorgraphics", nullptr},
    {"network", nullptr},
    {"video", nullptr},
    {"arexx", core::registerArexxLibrary},
};

}  // namespace

int32_t registerLibraries(vm::VmState* L) {
    for (const LibraryRow& row : kLibraries) {
        vm::vmSetTop(L, 0);
        vm::vmPushValue(L, vm::GLOBALS_INDEX);
        int32_t err = row.registerLibrary ? row.registerLibrary(L) : registerConstantsOnly(L, row.name);
        vm::vmSetTop(L, 0);
        if (err) return err;
    }
    return ERR_NONE;
}

}  // namespace rt

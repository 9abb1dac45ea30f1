// The graphics library's command table, registration and clip region list.
#include "graphics/graphics_library.h"

#include <span>
#include <string_view>

#include "base/error_codes.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "graphics/brush_handlers.h"
#include "graphics/draw_handlers.h"
#include "graphics/graphics_handlers.h"

namespace gfx {
namespace {

const fw::CommandRow kGraphicsCommands[] = {
    {"Red", cmdRed},
    {"Green", cmdGreen},
    {"Blue", cmdBlue},
    {"RGB", cmdRGB},
    {"ARGB", cmdARGB},
    {"GetPen", cmdGetPen},
    {"GetRealColor", cmdGetRealColor},
    {"MixRGB", cmdMixRGB},
    {"CreateClipRegion", cmdCreateClipRegion},
    {"SetClipRegion", cmdSetClipRegion},
    {"FreeClipRegion", cmdFreeClipRegion},
    {"GetRandomColor", cmdGetRandomColor},
    {"SetDrawTagsDefault", cmdSetDrawTagsDefault},
    {"IsPicture", cmdIsPicture},
};

// Picks this library's rows out of the built-in constant tables by name. If none matches, the span
// is empty and registration goes on without constants.
std::span<const fw::ConstantRow> graphicsConstants() {
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == "graphics") return {lib.rows, lib.count};
    return {};
}

LibraryHooks gHooks;

}  // namespace

fw::ObjectList& clipRegionList() {
    static fw::ObjectList list;
    return list;
}

ClipRegionRecord* findClipRegion(fw::ObjectRef ref) {
    // The cast relies on header being the first member of ClipRegionRecord.
    return reinterpret_cast<ClipRegionRecord*>(fw::findInList(clipRegionList(), ref));
}

void freeClipRegion(vm::VmState* L, ClipRegionRecord* record) {
    // Unlinking comes first, so the list never holds a deleted record. A null L skips only the
    // release of the object data.
    fw::unlinkObject(clipRegionList(), &record->header);
    if (L) fw::freeObjectData(L, record->header.objectData);
    delete record;  // the region leaves every output it was active on
}

// freeClipRegion unlinks the head each time, so reading the head again ends the loop without
// stepping through a deleted record.
void freeAllClipRegions(vm::VmState* L) {
    while (fw::ObjectHeader* head = clipRegionList().head) freeClipRegion(L, reinterpret_cast<ClipRegionRecord*>(head));
    releaseShapeScratch();
}

void setLibraryHooks(const LibraryHooks& hooks) { gHooks = hooks; }
const LibraryHooks& libraryHooks() { return gHooks; }

// The first error is returned at once and earlier registrations stay in place; the shutdown step
// is added only when all of them succeeded.
int32_t registerGraphicsLibrary(vm::VmState* L) {
    fw::registerCommands(L, nullptr, kGraphicsCommands);
    if (int32_t err = fw::addLibraryEntry(kGraphicsCommands, "graphics")) return err;
    if (int32_t err = fw::registerConstants(L, graphicsConstants(), false)) return err;
    if (int32_t err = fw::registerObjectList(&clipRegionList())) return err;
    // The step captures L, so the shutdown stages have to run before that VM is closed.
    fw::addShutdownStep(fw::ShutdownStage::Graphics, [L] { freeAllClipRegions(L); });
    return ERR_NONE;
}

}  // namespace gfx

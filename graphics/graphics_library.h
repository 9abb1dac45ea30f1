// The graphics library: registration, the clip region objects, and the hooks
// through which brush, BGPic and display code answer its commands.
#pragma once

#include <cstdint>

#include "framework/objects.h"
#include "graphics/bitmap.h"
#include "graphics/clip_region.h"
#include "vm/vm.h"

namespace gfx {

int32_t registerGraphicsLibrary(vm::VmState* L);

constexpr int32_t OT_CLIPREGION = 35;

struct ClipRegionRecord {
    fw::ObjectHeader header;  // first: the registry sees every record as a header
    ClipRegion region;
};
fw::ObjectList& clipRegionList();
ClipRegionRecord* findClipRegion(fw::ObjectRef ref);
void freeClipRegion(vm::VmState* L, ClipRegionRecord* record);
void freeAllClipRegions(vm::VmState* L);

// A brush as a clip shape: its size and its mask (null when it has none).
struct BrushShape {
    int32_t width = 0;
    int32_t height = 0;
    const Mask* mask = nullptr;
};

// Answers from code above this library; a null hook means "not there".
struct LibraryHooks {
    bool (*findBrush)(fw::ObjectRef ref, BrushShape& out) = nullptr;
    // The 256 colours that the picture loader kept for the current display's
    // BGPic, or null when it kept none.
    const uint32_t* (*displayPalette)() = nullptr;
    // The colour the platform reports for a pen of the display's screen.
    bool (*screenPen)(int32_t pen, uint32_t& color) = nullptr;
};
void setLibraryHooks(const LibraryHooks& hooks);
const LibraryHooks& libraryHooks();

}  // namespace gfx

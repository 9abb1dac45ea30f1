// Mouse pointer objects (type POINTER): a standard pointer or an image, and
// the pointer state of displays.
#pragma once

#include <cstdint>

#include "framework/objects.h"
#include "platform/window.h"

namespace gfx {
struct Brush;
}

namespace disp {

struct Display;

constexpr int32_t OT_POINTER = 36;
enum StandardPointer : int32_t { STDPTR_SYSTEM = 0, STDPTR_BUSY = 1, STDPTR_CUSTOM = 2 };

struct Pointer {
    fw::ObjectHeader header;  // first: the registry sees every record as a header
    int32_t kind = STDPTR_SYSTEM;
    platform::PointerImage image;  // STDPTR_CUSTOM
    int32_t users = 0;             // displays that show it
};

fw::ObjectList& pointerList();
Pointer* findPointer(fw::ObjectRef ref);
Pointer* createPointer(fw::ObjectIdArg id, int32_t kind, platform::PointerImage image);
// ERR_FREECURPOINTER while a display uses it.
int32_t freePointer(Pointer& pointer);
void freeAllPointers();

// Gives the display its pointer (none = the system pointer).
void setDisplayPointer(Display& d, Pointer* pointer);
void releasePointerUse(Pointer* pointer);
// Applies the display's pointer and hidden state to its window.
void applyPointer(Display& d);
void setPointerHidden(Display& d, bool hidden);

// The pointer image of a brush: its colours, opaque where its mask is set or
// as its alpha channel says (fully opaque without either). The hot spot
// must lie inside the brush (ERR_WRONGUSAGE otherwise).
int32_t pointerImageFromBrush(const gfx::Brush& brush, int32_t hotX, int32_t hotY, platform::PointerImage& out);

}  // namespace disp

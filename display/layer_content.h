// The type-specific style keys of layers that draw their own picture
// (drawing primitives, Print and TextOut): the parameters they keep, the
// keys GetLayerStyle returns for them and how SetLayerStyle draws them again.
#pragma once

#include <cstdint>

#include "display/layer.h"
#include "graphics/draw_shape.h"
#include "vm/vm.h"

namespace disp {

// One entry per content type. `push` adds the type's keys to the style table
// on top of the stack. `read` looks for the type's keys in the table at
// `table`; when one is there it draws the content again into `out` (with
// its new parameters in out.params, positions as when it was first drawn)
// and returns true. It raises the drawing commands' errors and changes
// nothing of the layer.
struct ContentKeys {
    void (*push)(vm::VmState* L, const Layer& layer) = nullptr;
    bool (*read)(vm::VmState* L, int table, const Layer& layer, gfx::ShapeImage& out) = nullptr;
    // Keys of the layer shadow that belong to the content instead
    // (a text's own shadow: shadowcolor, shadowdir, shadowsize).
    bool ownsShadowKeys = false;
};
void setContentKeys(int32_t type, const ContentKeys& keys);
const ContentKeys* contentKeysOf(const Layer& layer);

// How far the layer was moved since its picture was drawn.
inline int32_t movedX(const Layer& l) { return l.state.x - l.drawnX; }
inline int32_t movedY(const Layer& l) { return l.state.y - l.drawnY; }

// The layer keeps the image as its own picture and the image's parameters,
// staying as far from where the image was drawn as it was moved from its
// old picture. The caller places the layer again.
int32_t adoptContent(Layer& layer, gfx::ShapeImage& image);

// GetLayerStyle's and SetLayerStyle's part for content layers; the second
// returns true when the layer got a new picture.
void pushContentKeys(vm::VmState* L, const Layer& layer);
bool applyContentKeys(vm::VmState* L, int table, Layer& layer);

}  // namespace disp

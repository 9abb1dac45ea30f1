// The type-specific style keys of layers that draw their own picture
// (drawing primitives, Print, TextOut and text objects): the parameters they
// keep, the keys GetLayerStyle returns for them and how SetLayerStyle draws
// them again; and layers of objects that a higher library keeps.
#pragma once

#include <cstdint>
#include <memory>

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

// A new layer of `image.type` that owns the image as its picture and keeps
// its parameters, requested at the image's corner. ERR_MEM.
int32_t makeContentLayer(gfx::ShapeImage& image, std::unique_ptr<Layer>& out);

// InsertLayer of an object that a higher library keeps (text objects): the
// maker looks the object up from the argument at `idIndex` (raising that
// library's errors) and makes a layer showing it as it is drawn now, its
// corner at (x, y) (special coordinates allowed).
using ObjectLayerMaker = std::unique_ptr<Layer> (*)(vm::VmState* L, int idIndex, int32_t x, int32_t y);
void setObjectLayerMaker(int32_t type, ObjectLayerMaker maker);
ObjectLayerMaker objectLayerMaker(int32_t type);
// The object with script identifier `id` is gone: layers of `type` that
// show it keep their picture under identifier 0.
void forgetLayerSourceId(int32_t type, int32_t id);

// GetLayerStyle's and SetLayerStyle's part for content layers; the second
// returns true when the layer got a new picture.
void pushContentKeys(vm::VmState* L, const Layer& layer);
bool applyContentKeys(vm::VmState* L, int table, Layer& layer);

}  // namespace disp

// The gradient renderer (filled in with the drawing primitives).
#include "graphics/gradient.h"

#include "base/error_codes.h"

namespace gfx {

int32_t drawGradient(Bitmap&, int32_t, int32_t, int32_t, int32_t, const Gradient&) { return ERR_UNIMPLCMD; }

}  // namespace gfx

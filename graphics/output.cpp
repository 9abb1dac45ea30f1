// The current output device, drawing state and blit hooks.
#include "graphics/output.h"

#include <algorithm>

#include "base/error_codes.h"
#include "graphics/output_select.h"

namespace gfx {
namespace {

// Not owned: whoever destroys the device must also clear this pointer.
OutputDevice* gCurrent = nullptr;
BlitHooks gHooks;

}  // namespace

OutputDevice::~OutputDevice() {
    // Without this the region's activeOn list would keep a pointer to a destroyed output.
    if (clip) std::erase(clip->activeOn, this);
}

OutputDevice* currentOutput() { return gCurrent; }
void setCurrentOutput(OutputDevice* output) { gCurrent = output; }

OutputDevice& fallbackOutput() {
    static OutputDevice fallback{.kind = OUTPUT_DISPLAY};
    return fallback;
}

void activateClipRegion(OutputDevice& output, ClipRegion* region) {
    // Leaving the old region before joining the new one keeps the output listed once, even when
    // the same region is activated again.
    if (output.clip) std::erase(output.clip->activeOn, &output);
    output.clip = region;
    if (region) {
        region->activeOn.push_back(&output);
        output.textMarginLeft = region->x;
        // The margin is inclusive: x 540 and width 100 give 639.
        output.textMarginRight = region->x + region->width - 1;
    } else {
        output.textMarginLeft = 0;
        output.textMarginRight = output.width - 1;
    }
}

DrawState& drawState() {
    static DrawState state;
    return state;
}

void setBlitHooks(const BlitHooks& hooks) { gHooks = hooks; }
const BlitHooks& blitHooks() { return gHooks; }

int32_t displayOnlyRefusal() {
    const OutputDevice* out = currentOutput();
    if (!out) return ERR_NONE;
    switch (out->kind) {
    // A BGPic selected for normal or combo drawing also has kind OUTPUT_BRUSH, so the type of the
    // selected object decides which error fits.
    case OUTPUT_BRUSH: return selectedObjectType() == OUTPUT_BGPIC ? ERR_SELECTBG : ERR_SELECTBRUSH;
    case OUTPUT_ANIM: return ERR_SELECTANIM;
    case OUTPUT_BGPIC: return ERR_SELECTBG;
    case OUTPUT_MASK: return ERR_SELECTMASK;
    case OUTPUT_ALPHACHANNEL: return ERR_SELECTALPHACHANNEL;
    default: return ERR_NONE;
    }
}

}  // namespace gfx

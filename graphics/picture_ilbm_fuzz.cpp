// Fuzzes the IFF ILBM reader: any input is a picture or an error code, with the
// pixel cap lowered so that a lying header cannot pass for a big picture.
#include <cstddef>
#include <cstdint>

#include "graphics/picture.h"
#include "graphics/pixel_alloc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gfx::setPixelByteCap(64u << 20);
    for (bool loadAlpha : {false, true}) {
        gfx::Picture picture;
        gfx::decodeIlbm(data, size, loadAlpha, picture);
    }
    return 0;
}

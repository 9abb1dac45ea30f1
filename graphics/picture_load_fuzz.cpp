// Fuzzes the picture loader behind LoadBrush and LoadBGPic as it sees a
// file's bytes: format detection, then libpng or libjpeg-turbo (or our
// readers), with the pixel cap lowered.
#include <cstddef>
#include <cstdint>

#include "graphics/picture.h"
#include "graphics/pixel_alloc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gfx::setPixelByteCap(64u << 20);
    gfx::PictureInfo info;
    gfx::identifyPicture(data, size, info);
    gfx::Picture picture;
    gfx::decodePicture(data, size, true, picture);
    return 0;
}

// Plane-set allocation and the channel codec of the transforms and filters.
#include "graphics/transform_planes.h"

#include "graphics/pixel_alloc.h"

namespace gfx {

// Builds matching plane sets, owns counted scratch memory and derives channel shifts and masks
// from a format's layout; allocLike fills a local set first, so a refusal frees the partial planes
// and leaves `out` alone.
int32_t allocLike(const PlaneView& like, int32_t width, int32_t height, ResultPlanes& out) {
    ResultPlanes set;
    set.bitmap = AllocBitmap(width, height, like.bitmap->format);
    if (!set.bitmap) return ERR_MEM;
    if (like.mask && !(set.mask = AllocMask(width, height, true))) return ERR_MEM;
    if (like.alpha && !(set.alpha = AllocAlphaChannel(width, height, true))) return ERR_MEM;
    out = std::move(set);
    return ERR_NONE;
}

ScratchBytes::ScratchBytes(uint64_t bytes) : data_(allocPixels(bytes)), bytes_(bytes) {}
ScratchBytes::~ScratchBytes() { freePixels(data_, bytes_); }

ChannelCodec::ChannelCodec(PixelFormat format) {
    const FormatLayout& l = formatLayout(format);
    rs = l.redShift;
    gs = l.greenShift;
    bs = l.blueShift;
    rl = static_cast<uint8_t>(8 - l.redBits);
    gl = static_cast<uint8_t>(8 - l.greenBits);
    bl = static_cast<uint8_t>(8 - l.blueBits);
    // Each field's mask is 0xFF less its lost bits, moved into place: 5 bits lose 3, giving 0x1F.
    channelBits = ((0xFFu >> rl) << rs) | ((0xFFu >> gl) << gs) | ((0xFFu >> bl) << bs);
    swapped = l.swapped;
}

}  // namespace gfx

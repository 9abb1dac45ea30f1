// Allocation, release and locking of bitmaps, masks and alpha channels.
#include "graphics/bitmap.h"

#include <algorithm>
#include <cstring>

#include "graphics/pixel_alloc.h"

namespace gfx {
namespace {

// Creates, frees and locks the pixel planes. The Alloc functions check the sides, work out a
// padded row size, get the bytes from allocPixels and only then build the record that owns them;
// the destructors hand the same byte count back. Borrowed records share the types but leave their
// rows alone when destroyed. A lock copies a bitmap's layout into a PixelLock after the platform,
// if it has a say, agrees.
bool validSides(int32_t width, int32_t height) {
    return width >= 1 && height >= 1 && width <= kMaxPlaneSide && height <= kMaxPlaneSide;
}

// Allocates rows × bytesPerRow, all bytes set to fill.
uint8_t* allocPlane(int32_t bytesPerRow, int32_t height, uint8_t fill) {
    // The size is worked out in 64 bits and checked before anything is allocated. A fill of 0
    // writes nothing, so cleared planes rely on allocPixels handing out zeroed bytes.
    uint64_t bytes = 0;
    if (!checkedSize(static_cast<uint64_t>(bytesPerRow), static_cast<uint64_t>(height), 1, bytes)) return nullptr;
    uint8_t* rows = allocPixels(bytes);
    if (rows && fill) std::memset(rows, fill, static_cast<size_t>(bytes));
    return rows;
}

// Must give the same count that allocPlane requested, because the destructors pass it to
// freePixels.
uint64_t planeBytes(int32_t bytesPerRow, int32_t height) {
    return static_cast<uint64_t>(bytesPerRow) * static_cast<uint64_t>(height);
}

}  // namespace

Bitmap::~Bitmap() { freePixels(pixels, byteSize); }
Mask::~Mask() { if (!borrowed) freePixels(rows, planeBytes(bytesPerRow, height)); }
AlphaChannel::~AlphaChannel() { if (!borrowed) freePixels(rows, planeBytes(bytesPerRow, height)); }

std::unique_ptr<Bitmap> AllocBitmap(int32_t width, int32_t height, PixelFormat format) {
    if (!validSides(width, height) || !isValidFormat(format)) return nullptr;
    // Rounds up to a multiple of 4 pixels, not bytes: width 5 gives stride 8, which is 24 bytes
    // per row at 3 bytes per pixel.
    int32_t stride = (width + 3) & ~3;
    int32_t bpp = bytesPerPixel(format);
    uint64_t bytes = 0;
    if (!checkedSize(static_cast<uint64_t>(stride), static_cast<uint64_t>(height), static_cast<uint64_t>(bpp), bytes))
        return nullptr;
    uint8_t* pixels = allocPixels(bytes);
    if (!pixels) return nullptr;
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->stride = stride;
    bitmap->bytesPerPixel = bpp;
    bitmap->format = format;
    bitmap->pixels = pixels;
    bitmap->byteSize = bytes;
    return bitmap;
}

std::unique_ptr<Mask> AllocMask(int32_t width, int32_t height, bool cleared) {
    if (!validSides(width, height)) return nullptr;
    int32_t bpr = maskBytesPerRow(width);
    // A filled mask has its padding bits set as well, since whole bytes are written.
    uint8_t* rows = allocPlane(bpr, height, cleared ? 0 : 0xFF);
    if (!rows) return nullptr;
    auto mask = std::make_unique<Mask>();
    mask->width = width;
    mask->height = height;
    mask->bytesPerRow = bpr;
    mask->rows = rows;
    return mask;
}

std::unique_ptr<AlphaChannel> AllocAlphaChannel(int32_t width, int32_t height, bool cleared) {
    if (!validSides(width, height)) return nullptr;
    int32_t bpr = alphaBytesPerRow(width);
    uint8_t* rows = allocPlane(bpr, height, cleared ? 0 : 0xFF);
    if (!rows) return nullptr;
    auto alpha = std::make_unique<AlphaChannel>();
    alpha->width = width;
    alpha->height = height;
    alpha->bytesPerRow = bpr;
    alpha->rows = rows;
    return alpha;
}

// Takes the layout as given, without checking sides or row size. The rows must outlive the record,
// which never frees them.
std::unique_ptr<Mask> borrowMask(uint8_t* rows, int32_t width, int32_t height, int32_t bytesPerRow) {
    auto mask = std::make_unique<Mask>();
    mask->width = width;
    mask->height = height;
    mask->bytesPerRow = bytesPerRow;
    mask->rows = rows;
    mask->borrowed = true;
    return mask;
}

std::unique_ptr<AlphaChannel> borrowAlphaChannel(uint8_t* rows, int32_t width, int32_t height, int32_t bytesPerRow) {
    auto alpha = std::make_unique<AlphaChannel>();
    alpha->width = width;
    alpha->height = height;
    alpha->bytesPerRow = bytesPerRow;
    alpha->rows = rows;
    alpha->borrowed = true;
    return alpha;
}

// The copy owns its rows even when the source is borrowed. A borrowed row may have a different
// length, so only the shorter of the two is copied; bytes beyond it stay 0.
std::unique_ptr<Mask> copyMask(const Mask& mask) {
    auto copy = AllocMask(mask.width, mask.height, true);
    if (!copy) return nullptr;
    for (int32_t y = 0; y < mask.height; ++y) std::memcpy(copy->row(y), mask.row(y), static_cast<size_t>(std::min(mask.bytesPerRow, copy->bytesPerRow)));
    return copy;
}

bool LockBitmap(Bitmap& bitmap, PixelLock& lock) {
    // On refusal the lock is left untouched. The pixel pointer is read only after this call, so a
    // change the callback makes to it is picked up.
    if (bitmap.platformLock && !bitmap.platformLock(bitmap, true)) return false;
    lock.base = bitmap.pixels;
    lock.handle = &bitmap;
    lock.format = bitmap.format;
    lock.bytesPerPixel = bitmap.bytesPerPixel;
    lock.pixelsPerRow = bitmap.stride;
    lock.width = bitmap.width;
    lock.height = bitmap.height;
    return true;
}

void UnlockBitmap(PixelLock& lock) {
    // Clearing the handle afterwards makes a second unlock of the same PixelLock do nothing.
    if (lock.handle && lock.handle->platformLock) lock.handle->platformLock(*lock.handle, false);
    lock.handle = nullptr;
    lock.base = nullptr;
}

}  // namespace gfx

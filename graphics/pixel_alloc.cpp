// The checked plane allocator and its byte cap.
#include "graphics/pixel_alloc.h"

#include <atomic>
#include <cstdlib>

#include "base/memory_budget.h"

namespace gfx {
namespace {

// Planes are made by the script task and by decoder tasks alike.
std::atomic<uint64_t> gCap{kDefaultPixelByteCap};
std::atomic<uint64_t> gInUse{0};

}  // namespace

void setPixelByteCap(uint64_t bytes) { gCap.store(bytes); }
uint64_t pixelByteCap() { return gCap.load(); }
uint64_t pixelBytesInUse() { return gInUse.load(); }

bool checkedSize(uint64_t a, uint64_t b, uint64_t c, uint64_t& out) {
    uint64_t ab = 0;
    if (__builtin_mul_overflow(a, b, &ab)) return false;
    return !__builtin_mul_overflow(ab, c, &out);
}

uint8_t* allocPixels(uint64_t bytes) {
    if (bytes == 0) bytes = 1;
    uint64_t cap = gCap.load();
    uint64_t used = gInUse.load();
    do {
        if (bytes > cap || used > cap - bytes) return nullptr;
    } while (!gInUse.compare_exchange_weak(used, used + bytes));
    // Planes draw on the player-wide budget too.
    if (!base::reserveMemory(bytes)) {
        gInUse.fetch_sub(bytes);
        return nullptr;
    }
    void* block = std::calloc(1, static_cast<size_t>(bytes));
    if (!block) {
        base::releaseMemory(bytes);
        gInUse.fetch_sub(bytes);
        return nullptr;
    }
    return static_cast<uint8_t*>(block);
}

void freePixels(uint8_t* block, uint64_t bytes) {
    if (!block) return;
    if (bytes == 0) bytes = 1;
    std::free(block);
    base::releaseMemory(bytes);
    gInUse.fetch_sub(bytes);
}

}  // namespace gfx

// The one allocator for pixel, mask and alpha planes: 64-bit size checks and
// a cap on the bytes held by all planes together.
#pragma once

#include <cstdint>

namespace gfx {

// The cap on the bytes of all live planes. Scripts and picture files choose
// sizes, so a refusal here is the normal answer to a huge request, never a
// crash. Lowered by tests. Planes also draw on the player-wide memory
// budget (base/memory_budget.h): a block must fit both.
constexpr uint64_t kDefaultPixelByteCap = uint64_t{1} << 30;
void setPixelByteCap(uint64_t bytes);
uint64_t pixelByteCap();
uint64_t pixelBytesInUse();

// a × b × c in 64 bits; false when the product does not fit.
bool checkedSize(uint64_t a, uint64_t b, uint64_t c, uint64_t& out);

// Zero-filled block of `bytes`, or nullptr when it would pass the cap or the
// memory budget, or the system refuses. Give the same size back to freePixels.
uint8_t* allocPixels(uint64_t bytes);
void freePixels(uint8_t* block, uint64_t bytes);

}  // namespace gfx

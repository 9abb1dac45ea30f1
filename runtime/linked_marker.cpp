// The marker block itself, kept in the executable's data where the linker patches it.
#include "runtime/linked_marker.h"

namespace rt {
namespace {

// Volatile so that the compiler reads the (patched) bytes at run time
// instead of folding the initial value.
__attribute__((used)) volatile uint8_t gMarker[kMarkerSize] = {
    'L', 'U', 'M', 'I', 'V', 'I', 'S', 'T', 'A', '-', 'L', 'I', 'N', 'K', 'E', 'D',
    '-', 'A', 'P', 'P', 'L', 'E', 'T', '-', 'M', 'A', 'R', 'K', 'E', 'R', 0, 0,
    0xDE, 0xAD, 0xC0, 0xDE,
    0xC0, 0xDE, 0xCA, 0xFE, 0xC0, 0xCA, 0xC0, 0x1A,
};

}  // namespace

uint32_t linkedAppletOffset() {
    const size_t at = kMarkerTextSize;
    return (uint32_t(gMarker[at]) << 24) | (uint32_t(gMarker[at + 1]) << 16) | (uint32_t(gMarker[at + 2]) << 8) |
           uint32_t(gMarker[at + 3]);
}

}  // namespace rt

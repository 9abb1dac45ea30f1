// The player-wide memory budget: an atomic byte counter against a limit.
#include "base/memory_budget.h"

#include <atomic>
#include <cctype>
#include <strings.h>

namespace base {
namespace {

// Keeps a limit and a count of reserved bytes in two atomics that all threads share. A reservation
// checks the limit and raises the count in one compare-and-swap loop, and a release lowers it the
// same way. The remaining functions work out a limit from the physical memory or from text and
// leave setting it to the caller.
std::atomic<uint64_t> gBudget{kUnlimitedMemory};
std::atomic<uint64_t> gInUse{0};

}  // namespace

void setMemoryBudget(uint64_t bytes) { gBudget.store(bytes, std::memory_order_relaxed); }
uint64_t memoryBudget() { return gBudget.load(std::memory_order_relaxed); }
uint64_t memoryInUse() { return gInUse.load(std::memory_order_relaxed); }

bool reserveMemory(uint64_t bytes) {
    uint64_t budget = gBudget.load(std::memory_order_relaxed);
    uint64_t used = gInUse.load(std::memory_order_relaxed);
    do {
        // Subtracting from the budget avoids an overflowing sum: with 600 of 1000 in use, 401
        // fails because 600 > 599. A failed exchange reloads used, so the test runs again on the
        // fresh count.
        if (budget != kUnlimitedMemory && (bytes > budget || used > budget - bytes)) return false;
        // Unlimited still counts, saturating instead of wrapping.
        if (bytes > UINT64_MAX - used) return false;
    } while (!gInUse.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

void releaseMemory(uint64_t bytes) {
    uint64_t used = gInUse.load(std::memory_order_relaxed);
    // Never below zero, whatever a caller gives back.
    while (!gInUse.compare_exchange_weak(used, used > bytes ? used - bytes : 0, std::memory_order_relaxed)) {
    }
}

uint64_t defaultMemoryBudget(uint64_t physicalBytes) {
    constexpr uint64_t kFloor = 256ull << 20;
    if (physicalBytes == 0) return kUnlimitedMemory;
    uint64_t half = physicalBytes / 2;
    return half < kFloor ? kFloor : half;
}

bool parseMemoryBudget(const char* text, uint64_t& bytes) {
    if (!text) return false;
    if (strcasecmp(text, "unlimited") == 0) {
        bytes = kUnlimitedMemory;
        return true;
    }
    const char* p = text;
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    uint64_t value = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); ++p) {
        unsigned digit = static_cast<unsigned>(*p - '0');
        // Tests before multiplying, so value * 10 + digit cannot wrap.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    int shift = 0;
    switch (toupper(static_cast<unsigned char>(*p))) {
        case 'K': shift = 10; ++p; break;
        case 'M': shift = 20; ++p; break;
        case 'G': shift = 30; ++p; break;
        default: break;
    }
    if (*p != '\0') return false;
    // 17179869184G is refused here: 2^34 exceeds UINT64_MAX >> 30, which is 2^34 - 1.
    if (shift && value > (UINT64_MAX >> shift)) return false;
    value <<= shift;
    bytes = value == 0 ? kUnlimitedMemory : value;
    return true;
}

}  // namespace base

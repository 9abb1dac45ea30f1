// The player's random generator: xoshiro256** seeded through splitmix64.
#include "libs/core/math/random.h"

#include <chrono>
#include <random>

namespace core {
namespace {

struct Generator {
    // The state must not be all zero, since next() would then return 0 forever. These values keep
    // it usable before any seeding.
    uint64_t s[4] = {1, 2, 3, 4};
};

Generator& generator() {
    static Generator g;
    return g;
}

// Advances x through the reference, so repeated calls on one variable yield a sequence.
uint64_t splitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must lie in 1..63; a shift by 64 is undefined.
inline uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// The result is computed from s[1] before the state moves on. The order of the updates matters,
// because later lines use words already changed by earlier ones.
uint64_t next() {
    uint64_t* s = generator().s;
    uint64_t result = rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

}  // namespace

// seed is a local copy that splitMix advances, so the four words differ even for seed 0 and cannot
// all be zero.
void seedRandom(uint64_t seed) {
    for (uint64_t& word : generator().s) word = splitMix(seed);
}

void seedRandomFromTime() {
    uint64_t seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    seed ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) << 1;
    try {
        std::random_device device;
        // Each draw supplies 32 bits, so two of them fill the 64-bit seed.
        seed ^= (static_cast<uint64_t>(device()) << 32) ^ device();
    } catch (...) {
        // No entropy source: the clocks alone seed the generator.
    }
    seedRandom(seed);
}

// Dropping 11 bits leaves 53, which a double holds exactly. The largest result is (2^53 - 1) /
// 2^53, still below 1.
double randomUnit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

}  // namespace core

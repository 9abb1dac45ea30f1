// The player's random numbers (Rnd, RndF and every other command that draws
// at random): one process-wide generator, used from the script's task only.
#pragma once

#include <cstdint>

namespace core {

// Seeds from the clock and the system's entropy source; the math library
// does this when it is registered.
void seedRandomFromTime();
// A fixed seed gives a reproducible sequence (tests).
void seedRandom(uint64_t seed);
// Uniform in [0, 1), with 53 random bits.
double randomUnit();

}  // namespace core

// Number operations of the math library and the evaluator.
#include "libs/core/math/math_ops.h"

#include <cmath>

namespace core {

// The checks must come before the casts, since converting NaN or a value outside the 64-bit range
// to an integer is undefined in C++.
int32_t toInt32Bits(double d) {
    if (std::isnan(d)) return 0;
    // The limit lies just below 2^63, about 9.223e18. Larger values give all bits set, which reads
    // as -1 signed and 4294967295 unsigned.
    if (d >= 9.2e18) return static_cast<int32_t>(0xFFFFFFFFu);
    if (d <= -9.2e18) return INT32_MIN;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d))));
}

int32_t roundHalfEven(double x) {
    double r = std::round(x);  // halves away from zero, then back to the even one
    // Halving first turns the tie into a quarter, which rounds without ambiguity: 2.5 becomes
    // round(1.25) * 2 = 2, and 3.5 becomes round(1.75) * 2 = 4.
    if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
    return toInt32Bits(r);
}

// The span is added or subtracted once, so 725 in [0, 360) becomes 365 and stays outside. hi
// itself maps to lo.
double wrapValue(double x, double lo, double hi) {
    if (x < lo) return x + (hi - lo);
    if (x >= hi) return x - (hi - lo);
    return x;
}

// lo is tested first and so wins when the bounds are swapped: 5 with lo 10 and hi 0 gives 10. NaN
// passes through unchanged.
double limitValue(double x, double lo, double hi) {
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}

// A caller must reject the 0 before rotating, because reduceCount divides by the width.
int widthOfType(int32_t type) {
    switch (type) {
    case kTypeLong: return 32;
    case kTypeShort: return 16;
    case kTypeByte: return 8;
    default: return 0;
    }
}

namespace {

// Width 32 has its own case since shifting a 32-bit value by 32 is undefined.
uint32_t widthMask(int width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

// The count reduced to 0..width-1 (negative counts turn the other way).
unsigned reduceCount(int64_t n, int width) {
    // The C++ remainder takes the sign of n: -1 % 8 is -1, which becomes 7 below.
    int64_t r = n % width;
    return static_cast<unsigned>(r < 0 ? r + width : r);
}

}  // namespace

uint32_t rotateLeft(uint32_t x, int64_t n, int width) {
    uint32_t mask = widthMask(width);
    x &= mask;
    unsigned k = reduceCount(n, width);
    // Without this return a width of 32 would shift right by 32, which is undefined.
    if (k == 0) return x;
    return ((x << k) | (x >> (static_cast<unsigned>(width) - k))) & mask;
}

uint32_t rotateRight(uint32_t x, int64_t n, int width) {
    // Turning right by k is turning left by width - k: 1 to the right in 8 bits is 7 to the left.
    // The count is reduced first so that the subtraction cannot overflow for extreme n.
    return rotateLeft(x, static_cast<int64_t>(width) - reduceCount(n, width), width);
}

// Narrowing keeps the low bits and drops the rest: 0x17F as a signed byte is 0x7F, or 127, while
// 0xFF is -1. Widths other than 8 and 16 are read as 32 bits.
double castToWidth(uint32_t x, bool isSigned, int width) {
    switch (width) {
    case 8: return isSigned ? static_cast<double>(static_cast<int8_t>(x)) : static_cast<double>(x & 0xFFu);
    case 16: return isSigned ? static_cast<double>(static_cast<int16_t>(x)) : static_cast<double>(x & 0xFFFFu);
    default: return isSigned ? static_cast<double>(static_cast<int32_t>(x)) : static_cast<double>(x);
    }
}

}  // namespace core

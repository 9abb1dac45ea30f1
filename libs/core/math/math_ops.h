// Number operations of the math library and the evaluator: integer
// conversions, rounding, wrapping and the 32-bit bit operations.
#pragma once

#include <cstdint>

namespace core {

// Widths of Ror, Rol and Cast: the LONG, SHORT and BYTE type constants.
inline constexpr int32_t kTypeLong = 1;
inline constexpr int32_t kTypeShort = 6;
inline constexpr int32_t kTypeByte = 7;

// Truncation toward zero; non-negative values keep the low 32 bits of their
// 64-bit form (4294967295 becomes 0xFFFFFFFF), NaN is 0.
int32_t toInt32Bits(double d);
inline uint32_t toUint32Bits(double d) { return static_cast<uint32_t>(toInt32Bits(d)); }

// Halves go to the even neighbour; the result is a signed 32-bit integer.
int32_t roundHalfEven(double x);
// One step of wrapping into [lo, hi).
double wrapValue(double x, double lo, double hi);
// lo when x < lo, else hi when x > hi, else x.
double limitValue(double x, double lo, double hi);

// Bits of a width type, 0 for an unknown type.
int widthOfType(int32_t type);
// Rotation within the width (8, 16 or 32 bits) of the low bits of x.
uint32_t rotateLeft(uint32_t x, int64_t n, int width);
uint32_t rotateRight(uint32_t x, int64_t n, int width);
// x reduced to the width and read back signed or unsigned.
double castToWidth(uint32_t x, bool isSigned, int width);

}  // namespace core

// Math commands that check their arguments: division, rounding, random
// numbers and the 32-bit bit operations.
#include <cmath>

#include "framework/args.h"
#include "base/error_codes.h"
#include "libs/core/math/math_handlers.h"
#include "libs/core/math/math_ops.h"
#include "libs/core/math/random.h"

namespace core {
namespace {

// Returns 1, the number of results pushed, so a handler can end with it. The same return value
// carries an ERR_ code when a handler refuses its arguments.
int pushResult(VmState* L, double value) {
    vm::vmPushNumber(L, value);
    return 1;
}

// A bit number 0..31, or -1.
int32_t readBit(VmState* L, int index) {
    // The callers turn -1 into ERR_WRONGUSAGE before they shift, because shifting a 32-bit value
    // by 32 or more, or by a negative count, is undefined.
    int32_t bit = fw::checkInteger(L, index);
    return bit < 0 || bit > 31 ? -1 : bit;
}

// Reinterprets the signed integer modulo 2^32, so -1 becomes 4294967295 with all bits set.
uint32_t checkBits(VmState* L, int index) { return static_cast<uint32_t>(fw::checkInteger(L, index)); }

// The shift count, taken modulo 32.
unsigned checkShift(VmState* L, int index) { return static_cast<unsigned>(fw::checkInteger(L, index)) % 32; }

// One loop serves cmdMin and cmdMax. The comparison is strict, so the first of equal values stays,
// and a NaN after the first argument is passed over because comparing with it is false.
template <bool Less>
int minOrMax(VmState* L) {
    fw::checkArgCount(L, 2, -1);
    double best = fw::checkNumber(L, 1);
    for (int i = 2, n = vm::vmGetTop(L); i <= n; ++i) {
        double x = fw::checkNumber(L, i);
        if (Less ? x < best : x > best) best = x;
    }
    return pushResult(L, best);
}

}  // namespace

int cmdDiv(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    double a = fw::checkNumber(L, 1), b = fw::checkNumber(L, 2);
    // Negative zero equals 0 as well, so neither sign of zero reaches the division.
    if (b == 0) return ERR_ZERODIVISION;
    return pushResult(L, a / b);
}

int cmdMod(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    double a = fw::checkNumber(L, 1), b = fw::checkNumber(L, 2);
    if (b == 0) return ERR_ZERODIVISION;
    // The result takes the sign of the dividend: -7 and 3 give -1, not 2.
    return pushResult(L, std::fmod(a, b));
}

int cmdRt(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    double x = fw::checkNumber(L, 1), n = fw::checkNumber(L, 2);
    if (n == 0) return ERR_ZERODIVISION;
    if (n < 0) return ERR_WRONGUSAGE;
    // Computes the n-th root as a power, so 16 and 4 give 2. A negative x gives NaN unless 1/n is
    // a whole number.
    return pushResult(L, std::pow(x, 1.0 / n));
}

int cmdFrExp(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int exponent = 0;
    // frexp fills in exponent before the next line pushes it. The mantissa is the first result and
    // the exponent the second: 8 gives 0.5 and 4, since 0.5 * 2^4 = 8.
    vm::vmPushNumber(L, std::frexp(fw::checkNumber(L, 1), &exponent));
    vm::vmPushNumber(L, exponent);
    return 2;
}

int cmdLdExp(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    double m = fw::checkNumber(L, 1);
    // Cuts the exponent to a whole number, so 2.9 counts as 2. The clamp below is needed because
    // casting a double outside int's range is undefined; a NaN exponent becomes 0 and leaves m
    // unchanged.
    double e = std::trunc(fw::checkNumber(L, 2));
    // Beyond +-100000 every finite mantissa is already 0 or infinite.
    int exponent = std::isnan(e) ? 0 : static_cast<int>(std::fmax(-100000.0, std::fmin(100000.0, e)));
    return pushResult(L, std::ldexp(m, exponent));
}

int cmdMin(VmState* L) { return minOrMax<true>(L); }
int cmdMax(VmState* L) { return minOrMax<false>(L); }

int cmdInt(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    return pushResult(L, toInt32Bits(fw::checkNumber(L, 1)));
}

int cmdRound(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    return pushResult(L, roundHalfEven(fw::checkNumber(L, 1)));
}

int cmdLimit(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    return pushResult(L, limitValue(fw::checkNumber(L, 1), fw::checkNumber(L, 2), fw::checkNumber(L, 3)));
}

int cmdWrap(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    return pushResult(L, wrapValue(fw::checkNumber(L, 1), fw::checkNumber(L, 2), fw::checkNumber(L, 3)));
}

int cmdRnd(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    double n = fw::checkNumber(L, 1);
    // Zero is allowed and gives 0; only negative limits are refused.
    if (n < 0) return ERR_WRONGUSAGE;
    return pushResult(L, std::trunc(randomUnit() * n));
}

int cmdRndF(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    return pushResult(L, randomUnit());
}

int cmdShl(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    // The result stays unsigned: 1 shifted by 31 gives 2147483648, not a negative number. Counts
    // wrap, so 33 shifts by 1 and -1 by 31.
    return pushResult(L, static_cast<uint32_t>(checkBits(L, 1) << checkShift(L, 2)));
}

int cmdShr(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    // Zeros move in from the left because the value is unsigned: -1 shifted by 28 gives 15.
    return pushResult(L, checkBits(L, 1) >> checkShift(L, 2));
}

int cmdSar(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    // Read as signed, unlike in cmdShr, so the sign bit is repeated: -16 shifted by 2 gives -4,
    // where cmdShr gives 1073741820.
    int32_t x = fw::checkInteger(L, 1);
    return pushResult(L, x >> checkShift(L, 2));  // arithmetic on signed values
}

int cmdRol(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    uint32_t x = checkBits(L, 1);
    int32_t n = fw::checkInteger(L, 2);
    int width = widthOfType(fw::optInteger(L, 3, kTypeLong));
    // A width of 0 marks a type that cannot be rotated. Without the optional third argument the
    // type is kTypeLong.
    if (!width) return ERR_WRONGUSAGE;
    return pushResult(L, rotateLeft(x, n, width));
}

int cmdRor(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    uint32_t x = checkBits(L, 1);
    int32_t n = fw::checkInteger(L, 2);
    int width = widthOfType(fw::optInteger(L, 3, kTypeLong));
    if (!width) return ERR_WRONGUSAGE;
    return pushResult(L, rotateRight(x, n, width));
}

int cmdBitSet(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    uint32_t x = checkBits(L, 1);
    int32_t bit = readBit(L, 2);
    if (bit < 0) return ERR_WRONGUSAGE;
    // The constant is unsigned so that bit 31 is well defined too: setting it in 0 gives
    // 2147483648.
    return pushResult(L, x | (1u << bit));
}

int cmdBitClear(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    uint32_t x = checkBits(L, 1);
    int32_t bit = readBit(L, 2);
    if (bit < 0) return ERR_WRONGUSAGE;
    // The mask has all bits set but one: 15 without bit 1 is 13.
    return pushResult(L, x & ~(1u << bit));
}

int cmdBitXor(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    uint32_t x = checkBits(L, 1);
    int32_t bit = readBit(L, 2);
    if (bit < 0) return ERR_WRONGUSAGE;
    // Flips the bit, so doing it twice restores the value: 5 with bit 0 gives 4, and then 5 again.
    return pushResult(L, x ^ (1u << bit));
}

int cmdBitTest(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    uint32_t x = checkBits(L, 1);
    int32_t bit = readBit(L, 2);
    if (bit < 0) return ERR_WRONGUSAGE;
    // Moves the wanted bit to the lowest place and masks off the rest: for 5, bit 2 gives 1 and
    // bit 1 gives 0.
    return pushResult(L, (x >> bit) & 1u);
}

int cmdBitComplement(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    // The complement is pushed as an unsigned number: 0 gives 4294967295, not -1.
    return pushResult(L, static_cast<uint32_t>(~checkBits(L, 1)));
}

int cmdCast(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    uint32_t x = checkBits(L, 1);
    // Any non-zero number asks for the signed reading, not just 1.
    bool isSigned = fw::checkNumber(L, 2) != 0;
    int width = widthOfType(fw::checkInteger(L, 3));
    if (!width) return ERR_WRONGUSAGE;
    return pushResult(L, castToWidth(x, isSigned, width));
}

}  // namespace core

// Tests of the math library's number operations and random numbers.
#include "libs/core/math/math_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "libs/core/math/random.h"

namespace {

using core::kTypeByte;
using core::kTypeLong;
using core::kTypeShort;

// Covers truncation in both directions, the reuse of the low 32 bits, and the inputs that are
// caught before the integer cast.
TEST(MathOps, IntegerConversion) {
    EXPECT_EQ(core::toInt32Bits(3.99), 3);
    EXPECT_EQ(core::toInt32Bits(-3.99), -3);
    EXPECT_EQ(core::toInt32Bits(4294967295.0), -1);
    // 2^32 + 5 has only the 5 in its low 32 bits.
    EXPECT_EQ(core::toInt32Bits(4294967296.0 + 5), 5);
    EXPECT_EQ(core::toInt32Bits(std::nan("")), 0);
    EXPECT_EQ(core::toUint32Bits(-1), 0xFFFFFFFFu);
    // Beyond the 64-bit range the result no longer depends on the low bits; positive values give
    // all bits set.
    EXPECT_EQ(core::toUint32Bits(1e300), 0xFFFFFFFFu);
    EXPECT_EQ(core::toInt32Bits(-1e300), INT32_MIN);
}

// The neighbours 2.4999 and 2.5001 show that only exact halves take the even rule. For 1e10 the
// result is the low 32 bits: 10000000000 - 2 * 4294967296 = 1410065408.
TEST(MathOps, RoundsHalvesToEven) {
    struct Case {
        double x;
        int32_t rounded;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {2.5001, 3}, {-0.4, 0},
                 {1e10, static_cast<int32_t>(1410065408)}};
    for (const Case& c : cases) EXPECT_EQ(core::roundHalfEven(c.x), c.rounded) << c.x;
}

TEST(MathOps, WrapAndLimit) {
    EXPECT_EQ(core::wrapValue(370, 0, 360), 10);
    EXPECT_EQ(core::wrapValue(-10, 0, 360), 350);
    // Only one span of 360 is removed, so the result may still lie above the range.
    EXPECT_EQ(core::wrapValue(725, 0, 360), 365);
    EXPECT_EQ(core::wrapValue(360, 0, 360), 0);
    EXPECT_EQ(core::wrapValue(0, 0, 360), 0);
    // With the bounds swapped, the lower one is applied first and decides.
    EXPECT_EQ(core::limitValue(5, 10, 0), 10);
    EXPECT_EQ(core::limitValue(5, 0, 3), 3);
    EXPECT_EQ(core::limitValue(2, 0, 3), 2);
}

// Each row is turned both ways by the same count, so left and right are checked against each
// other's direction as well as against fixed values.
TEST(MathOps, Rotations) {
    struct Case {
        uint32_t x;
        int64_t n;
        int32_t type;
        uint32_t left, right;
    } cases[] = {
        {128, 1, kTypeByte, 1, 64},
        {1, 1, kTypeLong, 2, 0x80000000u},
        {0xFFFFFFFFu, 4, kTypeLong, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0x12345678u, 8, kTypeLong, 0x34567812u, 0x78123456u},
        {0x12345678u, 40, kTypeLong, 0x34567812u, 0x78123456u},  // modulo 32
        {0x8001u, 1, kTypeShort, 0x0003u, 0xC000u},
        {0xABCD8001u, 1, kTypeShort, 0x0003u, 0xC000u},           // only the low 16 bits
        {0x81u, 8, kTypeByte, 0x81u, 0x81u},
        {0x81u, 9, kTypeByte, 0x03u, 0xC0u},                      // counts beyond the width wrap
        {0x81u, -1, kTypeByte, 0xC0u, 0x03u},                     // negative counts turn back
        {5, 0, kTypeLong, 5, 5},
    };
    for (const Case& c : cases) {
        int width = core::widthOfType(c.type);
        EXPECT_EQ(core::rotateLeft(c.x, c.n, width), c.left) << c.x << " " << c.n;
        EXPECT_EQ(core::rotateRight(c.x, c.n, width), c.right) << c.x << " " << c.n;
    }
    // 2 is none of the three width types, hence the 0.
    EXPECT_EQ(core::widthOfType(2), 0);
}

TEST(MathOps, CastsToWidths) {
    EXPECT_EQ(core::castToWidth(255, true, 8), -1);
    EXPECT_EQ(core::castToWidth(0xFFFFFFFFu, false, 16), 65535);
    // 0x18000 loses its top bit and leaves 0x8000, the smallest signed 16-bit value.
    EXPECT_EQ(core::castToWidth(0x18000u, true, 16), -32768);
    EXPECT_EQ(core::castToWidth(0xFFFFFFFFu, true, 32), -1);
    EXPECT_EQ(core::castToWidth(0xFFFFFFFFu, false, 32), 4294967295.0);
    // The low byte is 0x7F with its sign bit clear, so even the signed reading is positive.
    EXPECT_EQ(core::castToWidth(0x17Fu, true, 8), 127);
}

// The generator is shared by the process, so each part seeds it before relying on a particular
// sequence.
TEST(Random, SeededSequencesRepeatAndStayInRange) {
    core::seedRandom(1234);
    std::vector<double> first;
    for (int i = 0; i < 100; ++i) first.push_back(core::randomUnit());
    core::seedRandom(1234);
    // Exact comparison of doubles is right here: equal generator states produce the same bits.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(core::randomUnit(), first[static_cast<size_t>(i)]);
    core::seedRandom(1235);
    EXPECT_NE(core::randomUnit(), first[0]);

    // Ten buckets of 100000 draws: each near 10000, none outside [0, 1).
    int buckets[10] = {};
    for (int i = 0; i < 100000; ++i) {
        // The assertions stop the test before a value outside [0, 1) could index past the ten
        // buckets.
        double u = core::randomUnit();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        ++buckets[static_cast<int>(u * 10)];
    }
    // The standard deviation of a bucket is about 95 (the root of 100000 * 0.1 * 0.9), so 600 is
    // more than six of them. The seed is fixed, so the outcome repeats from run to run.
    for (int b : buckets) EXPECT_NEAR(b, 10000, 600);
}

// Two seedings in quick succession must still start different sequences.
TEST(Random, TimeSeedsDiffer) {
    core::seedRandomFromTime();
    double a = core::randomUnit();
    core::seedRandomFromTime();
    EXPECT_NE(core::randomUnit(), a);
}

}  // namespace

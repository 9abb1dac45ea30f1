// Tests of the instruction word layout shared by the compiler and the VM.
#include "vm/opcodes.h"

#include <gtest/gtest.h>

using namespace vm;

// Packs operand values into instruction words and reads them back, with zero, negative and extreme
// values for the signed operands. The second test checks size decoding, operand formats and the
// mode and name tables.
TEST(Opcodes, FieldsRoundTrip) {
    Instruction i = encodeABC(OP_ADD, 249, 511, 250);
    EXPECT_EQ(getOpCode(i), OP_ADD);
    EXPECT_EQ(getArgA(i), 249u);
    EXPECT_EQ(getArgB(i), 511u);
    EXPECT_EQ(getArgC(i), 250u);
    struct { int32_t sbx; } sbxCases[] = {{0}, {-1}, {MAXARG_SBX}, {-MAXARG_SBX}};
    for (auto c : sbxCases) {
        Instruction j = encodeAsBx(OP_FORSTEP, 7, c.sbx);
        EXPECT_EQ(getArgSBx(j), c.sbx);
        EXPECT_EQ(getArgA(j), 7u);
    }
    for (int32_t sj : {0, -1, 8388607, -8388607, 12345}) {
        for (uint32_t flags : {JMP_PLAIN, JMP_SUBROUTINE}) {
            Instruction j = encodeJump(sj, flags);
            EXPECT_EQ(getOpCode(j), OP_JMP);
            EXPECT_EQ(getArgSJ(j), sj);
            EXPECT_EQ(getJumpFlags(j), flags);
        }
    }
}

TEST(Opcodes, TableSizeAndModes) {
    EXPECT_EQ(decodeTableSize(3), 3u);
    EXPECT_EQ(decodeTableSize(511), UINT64_MAX);
    EXPECT_EQ(decodeTableSize(8 * 63), 0u);
    // The expected sizes fit a three-bit value shifted left by the rest of the operand: 8 * 2 + 5
    // holds 5 and shift 2, so 5 << 2 = 20.
    EXPECT_EQ(decodeTableSize(8 * 2 + 5), 20u);
    EXPECT_EQ(getOpFormat(OP_JMP), FMT_SJ);
    EXPECT_EQ(getOpFormat(OP_FORSTEP), FMT_ASBX);
    EXPECT_TRUE(kOpModes[OP_EQ] & MODE_TEST);
    EXPECT_STREQ(kOpNames[OP_METHOD], "METHOD");
}

// Instruction set of the virtual machine: opcode numbers, operand modes, the
// 32-bit instruction word layout and the limits shared by the compiler and the VM.
#pragma once

#include <cstdint>

namespace vm {

using Instruction = uint32_t;

enum OpCode : uint8_t {
    OP_MOVE = 0,          // R(A) = R(B)
    OP_LOADCONST = 1,     // R(A) = K(Bx)
    OP_LOADINT = 2,       // R(A) = number B; if C != 0 skip next instruction
    OP_LOADNIL = 3,       // R(A) .. R(B) = nil
    OP_GETUPVALUE = 4,    // R(A) = upvalue B
    OP_GETGLOBAL = 5,     // R(A) = globals[K(Bx)]
    OP_GETINDEX = 6,      // R(A) = R(B)[RK(C)]
    OP_SETGLOBAL = 7,     // globals[K(Bx)] = R(A)
    OP_SETUPVALUE = 8,    // upvalue B = R(A)
    OP_SETINDEX = 9,      // R(A)[RK(B)] = RK(C)
    OP_NEWTABLE = 10,     // R(A) = new table (array size from B, log2 hash size C)
    OP_ADD = 11,
    OP_SUB = 12,
    OP_MUL = 13,
    OP_DIV = 14,
    OP_IDIV = 15,
    OP_MOD = 16,
    OP_SHL = 17,
    OP_SHR = 18,
    OP_BOR = 19,
    OP_BAND = 20,
    OP_BXOR = 21,
    OP_POW = 22,
    OP_NEG = 23,          // R(A) = -R(B)
    OP_NOT = 24,          // R(A) = 1 if R(B) is false else 0
    OP_BNOT = 25,         // R(A) = ~R(B)
    OP_CONCAT = 26,       // R(A) = R(B) .. ... .. R(C)
    OP_JMP = 27,          // jump by sJ; jump flags 2 = subroutine jump
    OP_EQ = 28,           // if (RK(B) == RK(C)) == A take next JMP else skip it
    OP_LT = 29,
    OP_LE = 30,
    OP_TEST = 31,         // see interpreter
    OP_CALL = 32,         // call R(A) with B-1 args, keep C-1 results
    OP_TAILCALL = 33,
    OP_RETURN = 34,       // return R(A) .. R(A+B-2); C = 1: return from subroutine
    OP_FORSTEP = 35,      // numeric loop step, jump by sBx while running
    OP_ITERCALL = 36,     // generic loop step
    OP_ITERPREP = 37,     // generic loop preparation, jump by sBx
    OP_SETARRAY = 38,     // store R(A+1) .. into table R(A)
    OP_SETARRAYOPEN = 39, // the same with the count from the stack top
    OP_CLOSEUPVALUES = 40,// close upvalues >= R(A)
    OP_CLOSURE = 41,      // R(A) = closure of nested prototype Bx
    OP_METHOD = 42,       // R(A+1) = R(B); R(A) = R(B)[RK(C)]
};

inline constexpr int NUM_OPCODES = 43;

// --- Field layout (bit 0 = least significant) -------------------------------
inline constexpr int SIZE_OP = 6;
inline constexpr int SIZE_A = 8;
inline constexpr int SIZE_B = 9;
inline constexpr int SIZE_C = 9;
inline constexpr int SIZE_BX = SIZE_B + SIZE_C;  // 18
inline constexpr int SIZE_SJ = 24;

inline constexpr int POS_OP = 0;
inline constexpr int POS_C = 6;
inline constexpr int POS_B = 15;
inline constexpr int POS_A = 24;
inline constexpr int POS_BX = 6;
inline constexpr int POS_SJ = 6;
inline constexpr int POS_JFLAGS = 30;

inline constexpr uint32_t MAXARG_A = (1u << SIZE_A) - 1;     // 255
inline constexpr uint32_t MAXARG_B = (1u << SIZE_B) - 1;     // 511
inline constexpr uint32_t MAXARG_C = (1u << SIZE_C) - 1;     // 511
inline constexpr uint32_t MAXARG_BX = (1u << SIZE_BX) - 1;   // 262143
inline constexpr int32_t MAXARG_SBX = 131071;                // sBx = Bx - MAXARG_SBX
inline constexpr uint32_t MAXARG_SJRAW = (1u << SIZE_SJ) - 1;
inline constexpr int32_t SJ_BIAS = 8388607;                  // sJ = raw - SJ_BIAS

// Jump flags of JMP (bits 30-31).
inline constexpr uint32_t JMP_PLAIN = 0;
inline constexpr uint32_t JMP_SUBROUTINE = 2;

// --- Limits -----------------------------------------------------------------
inline constexpr int MAX_REGISTERS = 250;   // registers per function (max stack size)
inline constexpr int RK_CONST_BASE = 250;   // RK(x) >= 250 denotes constant x - 250
inline constexpr int MAX_RK_CONST = (int)MAXARG_B - RK_CONST_BASE;  // 261
inline constexpr int SETARRAY_BATCH = 32;   // SETARRAY: count = (Bx % 32) + 1
inline constexpr int SUBROUTINE_STACK_SIZE = 4096;
inline constexpr int MAX_NEWTABLE_LOG2 = 24;

// --- Decoding -----------------------------------------------------------------
constexpr OpCode getOpCode(Instruction i) { return OpCode(i & 0x3Fu); }
constexpr uint32_t getArgA(Instruction i) { return i >> POS_A; }
constexpr uint32_t getArgB(Instruction i) { return (i >> POS_B) & MAXARG_B; }
constexpr uint32_t getArgC(Instruction i) { return (i >> POS_C) & MAXARG_C; }
constexpr uint32_t getArgBx(Instruction i) { return (i >> POS_BX) & MAXARG_BX; }
constexpr int32_t getArgSBx(Instruction i) { return int32_t(getArgBx(i)) - MAXARG_SBX; }
constexpr int32_t getArgSJ(Instruction i) { return int32_t((i >> POS_SJ) & MAXARG_SJRAW) - SJ_BIAS; }
constexpr uint32_t getJumpFlags(Instruction i) { return i >> POS_JFLAGS; }

constexpr bool isConstantRK(uint32_t x) { return x >= uint32_t(RK_CONST_BASE); }
constexpr uint32_t rkConstIndex(uint32_t x) { return x - RK_CONST_BASE; }
constexpr uint32_t rkConst(uint32_t k) { return k + RK_CONST_BASE; }  // encode K(k) as an RK operand

// --- Encoding (arguments are masked to their field widths) ---------------------
constexpr Instruction encodeABC(OpCode o, uint32_t a, uint32_t b, uint32_t c) {
    return (uint32_t(o) & 0x3Fu) | ((c & MAXARG_C) << POS_C) | ((b & MAXARG_B) << POS_B) |
           ((a & MAXARG_A) << POS_A);
}
constexpr Instruction encodeABx(OpCode o, uint32_t a, uint32_t bx) {
    return (uint32_t(o) & 0x3Fu) | ((bx & MAXARG_BX) << POS_BX) | ((a & MAXARG_A) << POS_A);
}
constexpr Instruction encodeAsBx(OpCode o, uint32_t a, int32_t sbx) {
    return encodeABx(o, a, uint32_t(sbx + MAXARG_SBX));
}
// JMP: offset sJ in bits 6-29, jump flags (JMP_PLAIN / JMP_SUBROUTINE) in bits 30-31.
constexpr Instruction encodeJump(int32_t sj, uint32_t flags = JMP_PLAIN) {
    return uint32_t(OP_JMP) | ((uint32_t(sj + SJ_BIAS) & MAXARG_SJRAW) << POS_SJ) |
           ((flags & 3u) << POS_JFLAGS);
}

// --- Operand modes (one byte per opcode) ----------------------------------------
// bits 0-1 format, bit 2 B is a register, bit 3 B is RK, bit 4 C is RK,
// bit 5 sets R(A), bit 6 Bx is a constant index, bit 7 test (next must be JMP).
enum OpFormat : uint8_t { FMT_ABC = 0, FMT_ABX = 1, FMT_ASBX = 2, FMT_SJ = 3 };
inline constexpr uint8_t MODE_B_REG = 1u << 2;
inline constexpr uint8_t MODE_B_RK = 1u << 3;
inline constexpr uint8_t MODE_C_RK = 1u << 4;
inline constexpr uint8_t MODE_SETS_A = 1u << 5;
inline constexpr uint8_t MODE_BX_CONST = 1u << 6;
inline constexpr uint8_t MODE_TEST = 1u << 7;

inline constexpr uint8_t kOpModes[NUM_OPCODES] = {
    0x24, 0x61, 0x20, 0x24, 0x20, 0x61, 0x34, 0x41, 0x00, 0x18,  // 0-9
    0x20, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38,  // 10-19
    0x38, 0x38, 0x38, 0x24, 0x24, 0x24, 0x34, 0x03, 0x98, 0x98,  // 20-29
    0x98, 0xA4, 0x00, 0x00, 0x00, 0x02, 0x80, 0x02, 0x01, 0x01,  // 30-39
    0x00, 0x21, 0x34,                                            // 40-42
};

constexpr OpFormat getOpFormat(OpCode o) { return OpFormat(kOpModes[o] & 3u); }

inline constexpr const char* kOpNames[NUM_OPCODES] = {
    "MOVE", "LOADCONST", "LOADINT", "LOADNIL", "GETUPVALUE", "GETGLOBAL", "GETINDEX",
    "SETGLOBAL", "SETUPVALUE", "SETINDEX", "NEWTABLE", "ADD", "SUB", "MUL", "DIV", "IDIV",
    "MOD", "SHL", "SHR", "BOR", "BAND", "BXOR", "POW", "NEG", "NOT", "BNOT", "CONCAT",
    "JMP", "EQ", "LT", "LE", "TEST", "CALL", "TAILCALL", "RETURN", "FORSTEP", "ITERCALL",
    "ITERPREP", "SETARRAY", "SETARRAYOPEN", "CLOSEUPVALUES", "CLOSURE", "METHOD",
};

// NEWTABLE's B operand encodes the array size as (B % 8) << (B / 8); sizes
// beyond 2^40 saturate (the VM refuses anything above 2^24 anyway).
constexpr uint64_t decodeTableSize(uint32_t b) {
    return (b >> 3) > 40 ? (b & 7u ? UINT64_MAX : 0) : uint64_t(b & 7u) << (b >> 3);
}

// Chunk header constants.
inline constexpr uint8_t CHUNK_SIGNATURE[4] = {0x1B, 'L', 'V', 'B'};
inline constexpr double CHUNK_TEST_NUMBER = 31415926.535897933;

}  // namespace vm

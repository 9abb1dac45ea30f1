// The code verifier: every structural property of a prototype that the
// interpreter relies on to stay inside its registers, constants and code.
#include "vm/chunk.h"

namespace vm {

namespace {

inline bool regOk(const VmPrototype* p, uint32_t r) { return r < p->maxStackSize; }

inline bool rkOk(const VmPrototype* p, uint32_t x) {
    if (isConstantRK(x)) return rkConstIndex(x) < static_cast<uint32_t>(p->sizeK);
    return regOk(p, x);
}

// Offsets count from the instruction after the jump, so -1 lands on the jump itself. At pc 4,
// offset -5 reaches 0 and passes, while -6 gives -1 and fails. The 64-bit sum cannot overflow,
// whatever the offset.
inline bool targetOk(const VmPrototype* p, int pc, int offset) {
    int64_t dest = int64_t(pc) + 1 + offset;
    return dest >= 0 && dest < p->sizeCode;
}

// True for an instruction that can take a value count left open by the call just before it; B = 0
// marks that form in calls and returns.
bool isOpenConsumer(Instruction i) {
    OpCode op = getOpCode(i);
    if (op == OP_SETARRAYOPEN) return true;
    return (op == OP_CALL || op == OP_TAILCALL || op == OP_RETURN) && getArgB(i) == 0;
}

}  // namespace

// One linear pass that stops at the first violation. Control flow is not followed, so unreachable
// instructions must be valid too. Nested prototypes are consulted only for their upvalue count;
// their own code is not checked here.
bool verifyPrototype(const VmPrototype* p) {
    const int size = p->sizeCode;
    const uint32_t M = p->maxStackSize;
    if (M > MAX_REGISTERS) return false;
    // Line info is either absent or has exactly one entry per instruction.
    if (p->sizeLineinfo != 0 && p->sizeLineinfo != size) return false;
    // A final OP_RETURN keeps straight-line execution from running past the end. The size test
    // comes first so that code[size - 1] exists.
    if (size < 1 || getOpCode(p->code[size - 1]) != OP_RETURN) return false;
    // The parameters and the vararg table live in registers.
    if (uint32_t(p->numparams) + (p->isVararg ? 1u : 0u) > M) return false;

    for (int pc = 0; pc < size; pc++) {
        const Instruction i = p->code[pc];
        const uint32_t raw = i & 0x3Fu;
        // Must precede the kOpModes lookup, which the opcode indexes.
        if (raw >= NUM_OPCODES) return false;
        const OpCode op = static_cast<OpCode>(raw);
        const uint8_t mode = kOpModes[op];
        const uint32_t a = getArgA(i), b = getArgB(i), c = getArgC(i), bx = getArgBx(i);
        // OP_JMP is exempt because its operand is a jump offset, not a register.
        if (op != OP_JMP && !regOk(p, a)) return false;
        switch (getOpFormat(op)) {
            case FMT_ABC:
                if ((mode & MODE_B_REG) && !regOk(p, b)) return false;
                if ((mode & MODE_B_RK) && !rkOk(p, b)) return false;
                if ((mode & MODE_C_RK) && !rkOk(p, c)) return false;
                break;
            case FMT_ABX:
                if ((mode & MODE_BX_CONST) && bx >= static_cast<uint32_t>(p->sizeK)) return false;
                break;
            default:
                break;
        }
        // A test is paired with the jump after it, and an instruction must also exist beyond that
        // jump: with size 5, a test at pc 2 passes and one at pc 3 fails.
        if (mode & MODE_TEST) {
            if (pc + 2 >= size) return false;
            if (getOpCode(p->code[pc + 1]) != OP_JMP) return false;
        }
        switch (op) {
            case OP_LOADINT:
                if (c != 0 && pc + 2 >= size) return false;
                break;
            case OP_GETUPVALUE:
            case OP_SETUPVALUE:
                if (b >= p->nups) return false;
                break;
            case OP_GETGLOBAL:
            case OP_SETGLOBAL:
                if (!isString(p->k[bx])) return false;
                break;
            case OP_CONCAT:
                if (!(b < c && c <= 249)) return false;
                break;
            case OP_JMP:
                if (!targetOk(p, pc, getArgSJ(i))) return false;
                break;
            case OP_CALL:
            case OP_TAILCALL:
                // B counts the callee plus its arguments: with M = 10 and A = 7, B = 3 uses
                // registers 7 to 9 and passes, B = 4 fails.
                if (b != 0 && a + b > M) return false;
                // C = 0 leaves the result count open, so the very next instruction has to consume
                // it.
                if (c == 0 && (pc + 1 >= size || !isOpenConsumer(p->code[pc + 1]))) return false;
                if (c >= 2 && a + c - 1 > M) return false;
                break;
            case OP_RETURN:
                // Also checked for C >= 2, which returns like C = 0.
                if (c != 1 && b >= 2 && a + b - 1 > M) return false;
                break;
            case OP_SETARRAY:
                // The remainder is the item's place in its batch: A = 2 with remainder 3 touches
                // register 6, so M must be at least 7.
                if (a + 1 + (bx % SETARRAY_BATCH) >= M) return false;
                break;
            case OP_CLOSURE: {
                if (bx >= static_cast<uint32_t>(p->sizeP)) return false;
                int nup = p->p[bx]->nups;
                if (pc + nup >= size) return false;
                // The instructions after the closure describe its captures, one per upvalue. The
                // main loop still visits them and checks their operands.
                for (int j = 1; j <= nup; j++) {
                    OpCode o = getOpCode(p->code[pc + j]);
                    if (o != OP_MOVE && o != OP_GETUPVALUE) return false;
                }
                break;
            }
            case OP_METHOD:
                if (a + 1 >= M) return false;
                break;
            case OP_FORSTEP:
                // index, limit and step
                if (a + 2 >= M) return false;
                if (!targetOk(p, pc, getArgSBx(i))) return false;
                break;
            case OP_ITERPREP:
                if (a + 1 >= M) return false;
                if (!targetOk(p, pc, getArgSBx(i))) return false;
                break;
            case OP_ITERCALL:
                // the call base R(A+C+3) and its two arguments
                if (a + c + 5 >= M) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace vm

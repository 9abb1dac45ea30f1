// Code emission for one function: jump lists, registers, constants and the
// discharge of expression descriptors into instructions.
#include "tools/lvc/emitter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tools/lvc/ast.h"

namespace lvc {

using namespace vm;

namespace {
// A pending test whose value copy is not decided yet is a TEST with A = NO_REG;
// it is always patched before the function ends.
bool isPendingTest(Instruction i) { return getOpCode(i) == OP_TEST && int(getArgA(i)) == NO_REG; }
// Tells whether an opcode's mode flags mark it as a test. jumpControlPc relies on this to find the
// instruction that decides a jump.
bool isTestMode(Instruction i) { return (kOpModes[getOpCode(i)] & MODE_TEST) != 0; }
}  // namespace

// Halves the size, rounding up, until it fits in three bits, and counts the halvings in the bits
// above. For n = 9, m becomes 5 with e = 1, so the result is 13, which decodes to 5 << 1 = 10
// slots. Sizes up to 7 are stored exactly.
int encodeTableSize(uint32_t n) {
    uint64_t m = n;
    int e = 0;
    while (m > 7) {
        m = (m + 1) / 2;
        ++e;
    }
    return int(m) | (e << 3);
}

// Counts up to the first power of two that holds n, so 5 items give 3 (8 nodes), while 0 and 1
// both give 0. Larger counts stop at MAX_NEWTABLE_LOG2, which makes the result a size hint rather
// than a guarantee.
int encodeHashSize(uint32_t n) {
    int c = 0;
    while (c < MAX_NEWTABLE_LOG2 && (uint64_t(1) << c) < n) ++c;
    return c;
}

// ---- instructions -----------------------------------------------------------

int FuncState::code(Instruction i) {
    // Must run before the push: the waiting jumps are patched to pc(), which is still the index
    // this instruction is about to take.
    dischargeJpc();
    f->code.push_back(i);
    // lineInfo runs parallel to code, one entry per instruction, so whatever removes an
    // instruction must pop both.
    f->lineInfo.push_back(line);
    return pc() - 1;
}

int FuncState::codeABC(OpCode o, int a, int b, int c) { return code(encodeABC(o, uint32_t(a), uint32_t(b), uint32_t(c))); }
int FuncState::codeABx(OpCode o, int a, int bx) {
    // The check comes before encoding because an index too large for Bx would not fit the field.
    if (bx < 0 || uint32_t(bx) > MAXARG_BX) error("too many constants or functions in one function");
    return code(encodeABx(o, uint32_t(a), uint32_t(bx)));
}
int FuncState::codeAsBx(OpCode o, int a, int sbx) { return code(encodeAsBx(o, uint32_t(a), sbx)); }

// The three setters clear one operand field and insert the new value, leaving the opcode and the
// other operands as they were.
void FuncState::setA(int p, int a) { at(p) = (at(p) & ~(MAXARG_A << POS_A)) | (uint32_t(a) & MAXARG_A) << POS_A; }
void FuncState::setB(int p, int b) { at(p) = (at(p) & ~(MAXARG_B << POS_B)) | (uint32_t(b) & MAXARG_B) << POS_B; }
void FuncState::setC(int p, int c) { at(p) = (at(p) & ~(MAXARG_C << POS_C)) | (uint32_t(c) & MAXARG_C) << POS_C; }

// ---- jumps ------------------------------------------------------------------

int FuncState::jump() {
    // Jumps waiting for this position are taken out of jpc first, or code() would aim them at the
    // new JMP. They join its list instead and later go straight to its final target, which avoids
    // a jump to a jump.
    int pending = jpc;
    jpc = NO_JUMP;
    int j = code(encodeJump(NO_JUMP));
    concat(j, pending);
    return j;
}

// The count is stored plus one, so MULTRET (-1) becomes 0 and two values become 3.
void FuncState::ret(int first, int nret) { codeABC(OP_RETURN, first, nret + 1, 0); }

// Emits the test and its JMP back to back. jumpControlPc depends on that adjacency, so nothing may
// be emitted between them. Returns the pc of the JMP, not of the test.
int FuncState::condJump(OpCode op, int a, int b, int c) {
    codeABC(op, a, b, c);
    return jump();
}

void FuncState::fixJump(int p, int dest) {
    // Offsets count from the instruction after the jump: a JMP at 10 with destination 15 stores 4.
    int offset = dest - (p + 1);
    if (offset < -SJ_BIAS || offset > int(MAXARG_SJRAW) - SJ_BIAS) error("control structure too long");
    Instruction& i = at(p);
    i = (i & ~(MAXARG_SJRAW << POS_SJ)) | ((uint32_t(offset + SJ_BIAS) & MAXARG_SJRAW) << POS_SJ);
}

int FuncState::getJump(int p) const {
    // An offset of -1 would be a jump to itself, which no list needs, so it can serve as the end
    // mark. Other offsets lead to the next JMP in the list.
    int offset = getArgSJ(f->code[size_t(p)]);
    return offset == NO_JUMP ? NO_JUMP : p + 1 + offset;
}

// Returns the test just before the jump if there is one, otherwise the jump itself, as for the
// plain JMP emitted for a constant condition.
int FuncState::jumpControlPc(int p) const {
    if (p >= 1 && isTestMode(f->code[size_t(p - 1)])) return p - 1;
    return p;
}

// True if some jump in the list comes from something other than a pending test, such as a
// comparison. Such a jump carries no value in a register, so exp2reg has to emit loads of 0 and 1
// for it. An empty list needs nothing.
bool FuncState::needValue(int list) const {
    for (; list != NO_JUMP; list = getJump(list))
        if (!isPendingTest(f->code[size_t(jumpControlPc(list))])) return true;
    return false;
}

// Settles where a pending test copies its value. Returns false and changes nothing when the jump
// is controlled by another instruction, which tells patchListAux to use the other target.
bool FuncState::patchTestReg(int node, int reg) {
    int cp = jumpControlPc(node);
    Instruction i = at(cp);
    if (!isPendingTest(i)) return false;
    int b = int(getArgB(i));
    // Without a destination the test copies its register onto itself.
    setA(cp, (reg != NO_REG && reg != b) ? reg : b);
    return true;
}

// Makes the pending tests in the list ordinary ones. After that needValue reports them as carrying
// no value.
void FuncState::removeValues(int list) {
    for (; list != NO_JUMP; list = getJump(list)) patchTestReg(list, NO_REG);
}

// Sends jumps whose test can deliver the value in reg to vtarget, and the rest to dtarget, where
// the value is loaded explicitly.
void FuncState::patchListAux(int list, int vtarget, int reg, int dtarget) {
    while (list != NO_JUMP) {
        // The link must be read first, because fixJump overwrites the same field with the real
        // target.
        int next = getJump(list);
        if (patchTestReg(list, reg))
            fixJump(list, vtarget);
        else
            fixJump(list, dtarget);
        list = next;
    }
}

void FuncState::dischargeJpc() {
    // No value is wanted at a plain jump target, so both targets are the current pc and the tests
    // get no destination register.
    patchListAux(jpc, pc(), NO_REG, pc());
    jpc = NO_JUMP;
}

void FuncState::patchList(int list, int target) {
    // Jumps to the current position go through jpc, so that a JMP emitted next can still absorb
    // them.
    if (target == pc())
        patchToHere(list);
    else
        patchListAux(list, target, NO_REG, target);
}

// Nothing is patched yet: the list waits in jpc until code() or jump() deals with it. An empty
// list is accepted and does nothing.
void FuncState::patchToHere(int list) { concat(jpc, list); }

// Appends l2 by walking to the end of l1 and linking its last jump to the head of l2. l1 is a
// reference because an empty list simply takes over l2. The lists must not share jumps, or the
// chain would loop.
void FuncState::concat(int& l1, int l2) {
    if (l2 == NO_JUMP) return;
    if (l1 == NO_JUMP) {
        l1 = l2;
        return;
    }
    int list = l1;
    int next;
    while ((next = getJump(list)) != NO_JUMP) list = next;
    fixJump(list, l2);
}

// ---- registers ----------------------------------------------------------------

void FuncState::checkStack(int n) {
    int newstack = freereg + n;
    // maxStack is a high-water mark that never shrinks. The limit is tested before the cast, since
    // maxStack is stored in eight bits.
    if (newstack > f->maxStack) {
        if (newstack > MAX_REGISTERS) error("function or expression needs too many registers (more than 250)");
        f->maxStack = uint8_t(newstack);
    }
}

void FuncState::reserveRegs(int n) {
    checkStack(n);
    freereg += n;
}

void FuncState::freeReg(int reg) {
    // Constant operands and registers of active locals are left alone; only temporaries are
    // released. Just the counter moves, so temporaries have to be released in stack order, the
    // highest first.
    if (reg < RK_CONST_BASE && reg >= nactvar) --freereg;
}

void FuncState::freeExp(const ExpDesc& e) {
    if (e.k == ExpKind::NonReloc) freeReg(e.info);
}

// The operands are the first and last register, both inclusive: from = 4 and n = 3 give 4 and 6.
void FuncState::loadNil(int from, int n) { codeABC(OP_LOADNIL, from, from + n - 1, 0); }

// ---- constants ------------------------------------------------------------------

int FuncState::addConstant(const Constant& k) {
    if (f->constants.size() > MAXARG_BX) error("too many constants in one function");
    f->constants.push_back(k);
    return int(f->constants.size() - 1);
}

int FuncState::stringK(const std::string& s) {
    // Equal strings share one constant within the function, so repeated names do not use up scarce
    // constant indexes.
    auto it = stringConsts_.find(s);
    if (it != stringConsts_.end()) return it->second;
    Constant k;
    k.kind = Constant::String;
    k.text = s;
    int index = addConstant(k);
    stringConsts_.emplace(s, index);
    return index;
}

int FuncState::numberK(double n) {
    uint64_t bits;
    // The key is the bit pattern, not the value. This keeps 0 and -0 as separate constants, and
    // lets a NaN find its earlier entry, which a comparison by value would never do.
    std::memcpy(&bits, &n, sizeof bits);
    auto it = numberConsts_.find(bits);
    if (it != numberConsts_.end()) return it->second;
    Constant k;
    k.kind = Constant::Number;
    k.number = n;
    int index = addConstant(k);
    numberConsts_.emplace(bits, index);
    return index;
}

int FuncState::nilK() {
    if (nilConst_ < 0) nilConst_ = addConstant(Constant{});
    return nilConst_;
}

// ---- expressions ----------------------------------------------------------------

int FuncState::constTruth(const ExpDesc& e) const {
    switch (e.k) {
        case ExpKind::Nil: case ExpKind::False: return 0;
        case ExpKind::True: return 1;
        case ExpKind::KNum: return e.nval != 0 ? 1 : 0;
        case ExpKind::K: {
            const Constant& k = f->constants[size_t(e.info)];
            if (k.kind == Constant::Nil) return 0;
            if (k.kind == Constant::Number) return k.number != 0 ? 1 : 0;
            return k.text.empty() ? 0 : 1;
        }
        default: return -1;
    }
}

void FuncState::setReturns(ExpDesc& e, int nresults) {
    // C holds the result count plus one, so MULTRET is written as 0. Descriptors that are not
    // calls are ignored.
    if (e.k == ExpKind::Call) setC(e.info, nresults + 1);
}

// Emits and patches nothing: the call leaves its first result in its own A register, so the
// descriptor just points there.
void FuncState::setOneRet(ExpDesc& e) {
    if (e.k == ExpKind::Call) {
        e.k = ExpKind::NonReloc;
        e.info = int(getArgA(at(e.info)));
    }
}

// Turns a variable or call into a register value or an instruction with an open target. The 0
// passed as A is a placeholder until discharge2reg sets it. Constants and comparisons pass through
// unchanged.
void FuncState::dischargeVars(ExpDesc& e) {
    switch (e.k) {
        case ExpKind::Local: e.k = ExpKind::NonReloc; break;
        case ExpKind::Upval:
            e.info = codeABC(OP_GETUPVALUE, 0, e.info, 0);
            e.k = ExpKind::Relocable;
            break;
        case ExpKind::Global:
            e.info = codeABx(OP_GETGLOBAL, 0, e.info);
            e.k = ExpKind::Relocable;
            break;
        case ExpKind::Indexed:
            // Key and table are released before GETINDEX is emitted so that its result can reuse
            // their registers. The key goes first because it was loaded after the table.
            freeReg(e.aux);
            freeReg(e.info);
            e.info = codeABC(OP_GETINDEX, 0, e.info, e.aux);
            e.k = ExpKind::Relocable;
            break;
        case ExpKind::Call: setOneRet(e); break;
        default: break;
    }
}

// Loads b into register a; a jmp of 1 makes the instruction skip the one after it, which lets two
// loads stand side by side.
int FuncState::codeLabel(int a, int b, int jmp) {
    getLabel();
    return codeABC(OP_LOADINT, a, b, jmp);
}

void FuncState::discharge2reg(ExpDesc& e, int reg) {
    dischargeVars(e);
    switch (e.k) {
        case ExpKind::Nil: loadNil(reg, 1); break;
        // Booleans have no representation of their own: true is loaded as 1 and false as 0.
        case ExpKind::False: case ExpKind::True: codeABC(OP_LOADINT, reg, e.k == ExpKind::True, 0); break;
        case ExpKind::K: codeABx(OP_LOADCONST, reg, e.info); break;
        case ExpKind::KNum: {
            double n = e.nval;
            // Whole numbers from 0 to MAXARG_B fit in the instruction. Negative zero passes the
            // comparisons, so signbit sends it to the constants, where its sign survives.
            if (n >= 0 && n <= double(MAXARG_B) && n == std::floor(n) && !std::signbit(n))
                codeABC(OP_LOADINT, reg, int(n), 0);
            else
                codeABx(OP_LOADCONST, reg, numberK(n));
            break;
        }
        // The instruction already exists; filling in its target avoids a separate MOVE.
        case ExpKind::Relocable: setA(e.info, reg); break;
        case ExpKind::NonReloc:
            if (reg != e.info) codeABC(OP_MOVE, reg, e.info, 0);
            break;
        default: return;  // Void or Jmp: nothing to load
    }
    e.info = reg;
    e.k = ExpKind::NonReloc;
}

void FuncState::discharge2anyReg(ExpDesc& e) {
    if (e.k != ExpKind::NonReloc) {
        reserveRegs(1);
        discharge2reg(e, freereg - 1);
    }
}

// Puts the final value in reg whichever path leads there. For a < b into register 3 with the JMP
// at 11, the loads of 0 and 1 land at 12 and 13, the JMP is aimed at 13, and falling through
// reaches 12, which skips to 14.
void FuncState::exp2reg(ExpDesc& e, int reg) {
    discharge2reg(e, reg);
    // A comparison's JMP is taken when it holds, so it belongs to the true list.
    if (e.k == ExpKind::Jmp) concat(e.t, e.info);
    if (e.hasJumps()) {
        int pf = NO_JUMP, pt = NO_JUMP;
        if (needValue(e.t) || needValue(e.f)) {
            // A value already in reg must jump over the two loads. A comparison needs no such
            // jump, since falling through means false and the first load is the right one.
            int fj = e.k == ExpKind::Jmp ? NO_JUMP : jump();
            pf = codeLabel(reg, 0, 1);
            pt = codeLabel(reg, 1, 0);
            patchToHere(fj);
        }
        int final = getLabel();
        patchListAux(e.f, final, reg, pf);
        patchListAux(e.t, final, reg, pt);
    }
    e.f = e.t = NO_JUMP;
    e.info = reg;
    e.k = ExpKind::NonReloc;
}

void FuncState::exp2nextReg(ExpDesc& e) {
    dischargeVars(e);
    // Releasing first lets a temporary on top of the stack get its own register back, so no MOVE
    // is emitted.
    freeExp(e);
    reserveRegs(1);
    exp2reg(e, freereg - 1);
}

int FuncState::exp2anyReg(ExpDesc& e) {
    dischargeVars(e);
    if (e.k == ExpKind::NonReloc) {
        if (!e.hasJumps()) return e.info;
        // Jump values may be written into a temporary, but not into a local's register, as that
        // would change the variable. A local therefore falls through to a fresh register.
        if (e.info >= nactvar) {
            exp2reg(e, e.info);
            return e.info;
        }
    }
    exp2nextReg(e);
    return e.info;
}

void FuncState::exp2val(ExpDesc& e) {
    // With pending jumps the value depends on the path taken, so only a register can hold it.
    if (e.hasJumps())
        exp2anyReg(e);
    else
        dischargeVars(e);
}

int FuncState::exp2RK(ExpDesc& e) {
    exp2val(e);
    switch (e.k) {
        case ExpKind::KNum: case ExpKind::True: case ExpKind::False: case ExpKind::Nil:
            // Small literals become constant operands only while the next index still fits an RK
            // operand. After that they are loaded into a register below.
            if (int(f->constants.size()) <= MAX_RK_CONST) {
                e.info = e.k == ExpKind::Nil ? nilK() : e.k == ExpKind::KNum ? numberK(e.nval)
                                                                           : numberK(e.k == ExpKind::True ? 1 : 0);
                if (e.info <= MAX_RK_CONST) {
                    e.k = ExpKind::K;
                    return int(rkConst(uint32_t(e.info)));
                }
                e.k = ExpKind::K;
            }
            break;
        case ExpKind::K:
            if (e.info <= MAX_RK_CONST) return int(rkConst(uint32_t(e.info)));
            break;
        default: break;
    }
    return exp2anyReg(e);
}

void FuncState::storeVar(const ExpDesc& var, ExpDesc& ex) {
    switch (var.k) {
        case ExpKind::Local:
            // The value is computed straight into the local's register, so x = a + b needs only
            // the ADD with its target set.
            freeExp(ex);
            exp2reg(ex, var.info);
            return;
        case ExpKind::Upval: {
            int e = exp2anyReg(ex);
            codeABC(OP_SETUPVALUE, e, var.info, 0);
            break;
        }
        case ExpKind::Global: {
            int e = exp2anyReg(ex);
            codeABx(OP_SETGLOBAL, e, var.info);
            break;
        }
        case ExpKind::Indexed: {
            // SETINDEX accepts a constant as the value, so a literal can be stored without a
            // register.
            int e = exp2RK(ex);
            codeABC(OP_SETINDEX, var.info, var.aux, e);
            break;
        }
        default: error("cannot assign to this expression");
    }
    // Only the value's register is released; those holding the table and key of an Indexed target
    // stay reserved.
    freeExp(ex);
}

void FuncState::self(ExpDesc& e, ExpDesc& key) {
    exp2anyReg(e);
    // The object's register is released first so that the pair starting at func can reuse it. Both
    // registers are reserved before the key is discharged, which puts a key that needs a register
    // above the pair.
    freeExp(e);
    int func = freereg;
    reserveRegs(2);
    codeABC(OP_METHOD, func, e.info, exp2RK(key));
    freeExp(key);
    e.info = func;
    e.k = ExpKind::NonReloc;
}

// The table must already be in a register, because dischargeVars and storeVar use info as a
// register number.
void FuncState::indexed(ExpDesc& t, ExpDesc& k) {
    t.aux = exp2RK(k);
    t.k = ExpKind::Indexed;
}

void FuncState::invertJump(ExpDesc& e) {
    int cp = jumpControlPc(e.info);
    // A of a comparison is the outcome on which its JMP is taken, so flipping it reverses the
    // branch without new code.
    setA(cp, getArgA(at(cp)) ? 0 : 1);
}

int FuncState::jumpOnCond(ExpDesc& e, int cond) {
    if (e.k == ExpKind::Relocable) {
        Instruction ie = at(e.info);
        // Only the last instruction can be withdrawn. The TEST takes over its slot, so jumps
        // already aimed at the NOT remain valid.
        if (getOpCode(ie) == OP_NOT && e.info == pc() - 1) {
            // Test the operand of a NOT directly, with the condition inverted.
            f->code.pop_back();
            f->lineInfo.pop_back();
            int b = int(getArgB(ie));
            // A is the operand itself rather than NO_REG: the tested value is not the value of the
            // NOT, so it must not be copied out as the result.
            return condJump(OP_TEST, b, b, !cond);
        }
    }
    discharge2anyReg(e);
    freeExp(e);
    // The test stays pending because it is not yet known whether the tested value is wanted, as in
    // x = a or b, or just the branch.
    return condJump(OP_TEST, NO_REG, e.info, cond);
}

// Arranges for the code that follows to run only when e is true: exits on false collect in e.f,
// and jumps for true land here.
void FuncState::goIfTrue(ExpDesc& e) {
    int p;
    dischargeVars(e);
    int truth = constTruth(e);
    if (truth == 1) {
        p = NO_JUMP;
    } else if (e.k == ExpKind::False || (e.k == ExpKind::KNum && e.nval == 0 && !std::signbit(e.nval))) {
        // Always false, and a value that LOADINT 0 reproduces if it is needed.
        p = jump();
    } else if (e.k == ExpKind::Jmp) {
        // The comparison jumps when it holds, but here the jump must be taken when it fails.
        invertJump(e);
        p = e.info;
    } else {
        // Other false constants, such as nil or an empty string, come here too. They are loaded
        // and tested so that their exact value can be the result.
        p = jumpOnCond(e, 0);
    }
    concat(e.f, p);
    patchToHere(e.t);
    e.t = NO_JUMP;
}

// The mirror of goIfTrue: exits on true collect in e.t. A comparison already jumps that way and
// needs no inversion.
void FuncState::goIfFalse(ExpDesc& e) {
    int p;
    dischargeVars(e);
    int truth = constTruth(e);
    if (truth == 0) {
        p = NO_JUMP;
    } else if (e.k == ExpKind::True || (e.k == ExpKind::KNum && e.nval == 1)) {
        // Always true, and a value that LOADINT 1 reproduces if it is needed.
        p = jump();
    } else if (e.k == ExpKind::Jmp) {
        p = e.info;
    } else {
        p = jumpOnCond(e, 1);
    }
    concat(e.t, p);
    patchToHere(e.f);
    e.f = NO_JUMP;
}

void FuncState::codeNot(ExpDesc& e) {
    dischargeVars(e);
    int truth = constTruth(e);
    if (truth >= 0) {
        // Constants are folded, so not 0 becomes True and no instruction is emitted.
        e.k = truth ? ExpKind::False : ExpKind::True;
    } else if (e.k == ExpKind::Jmp) {
        invertJump(e);
    } else {
        discharge2anyReg(e);
        freeExp(e);
        e.info = codeABC(OP_NOT, 0, e.info, 0);
        e.k = ExpKind::Relocable;
    }
    // Negation exchanges the exits. Their tests must then give up their values, because the
    // operand's value is not the value of the negated expression.
    std::swap(e.f, e.t);
    removeValues(e.f);
    removeValues(e.t);
}

void FuncState::codeArith(OpCode op, ExpDesc& e1, ExpDesc& e2) {
    int o2 = exp2RK(e2);
    int o1 = exp2RK(e1);
    // The higher register is released first. The left one can be higher when it is a number
    // literal that infix left alone and that is loaded only here.
    if (o1 > o2) {
        freeExp(e1);
        freeExp(e2);
    } else {
        freeExp(e2);
        freeExp(e1);
    }
    e1.info = codeABC(op, 0, o1, o2);
    e1.k = ExpKind::Relocable;
}

void FuncState::codeUnary(OpCode op, ExpDesc& e) {
    int r = exp2anyReg(e);
    freeExp(e);
    e.info = codeABC(op, 0, r, 0);
    e.k = ExpKind::Relocable;
}

void FuncState::codeComp(OpCode op, int cond, ExpDesc& e1, ExpDesc& e2) {
    int o1 = exp2RK(e1);
    int o2 = exp2RK(e2);
    freeExp(e2);
    freeExp(e1);
    // For LT and LE a cond of 0 is just the caller's mark for swapped operands. EQ keeps its 0,
    // which really means "jump when not equal".
    if (cond == 0 && op != OP_EQ) {
        std::swap(o1, o2);  // a > b is b < a
        cond = 1;
    }
    e1.info = condJump(op, cond, o1, o2);
    e1.k = ExpKind::Jmp;
}

void FuncState::prefix(int op, ExpDesc& e) {
    switch (op) {
        case 0:
            if (e.k == ExpKind::KNum && !e.hasJumps()) {
                // Folding -0 yields negative zero, which is why the loads and constants keep it
                // apart from 0.
                e.nval = -e.nval;
                return;
            }
            codeUnary(OP_NEG, e);
            return;
        case 1: codeNot(e); return;
        default: codeUnary(OP_BNOT, e); return;
    }
}

// Runs after the left operand is parsed and before any code for the right one. The logical
// operators must emit their jump here, and concatenation needs its operands in consecutive
// registers.
void FuncState::infix(int op, ExpDesc& v) {
    switch (BinOp(op)) {
        case BinOp::And: goIfTrue(v); break;
        case BinOp::Or: goIfFalse(v); break;
        case BinOp::Concat: exp2nextReg(v); break;
        default:
            // The left operand is fixed in a register or constant before the right one's code
            // follows. Plain number literals can wait until codeArith or codeComp.
            if (!(v.k == ExpKind::KNum && !v.hasJumps())) exp2RK(v);
            break;
    }
}

void FuncState::posfix(int op, ExpDesc& e1, ExpDesc& e2) {
    switch (BinOp(op)) {
        case BinOp::And:
            dischargeVars(e2);
            // goIfTrue has already emptied e1.t, so only the false exits remain to be merged. The
            // result is the right operand plus those exits.
            concat(e2.f, e1.f);
            e1 = e2;
            break;
        case BinOp::Or:
            dischargeVars(e2);
            concat(e2.t, e1.t);
            e1 = e2;
            break;
        case BinOp::Concat:
            exp2val(e2);
            if (e2.k == ExpKind::Relocable && getOpCode(at(e2.info)) == OP_CONCAT) {
                // Extend the following CONCAT down to this operand's register.
                freeExp(e1);
                // Concatenation groups to the right. With a, b and c in registers 4, 5 and 6, b ..
                // c is a CONCAT over 5 to 6; lowering B to 4 makes one instruction join all three.
                setB(e2.info, e1.info);
                e1.k = ExpKind::Relocable;
                e1.info = e2.info;
            } else {
                exp2nextReg(e2);
                codeArith(OP_CONCAT, e1, e2);
            }
            break;
        case BinOp::Add: codeArith(OP_ADD, e1, e2); break;
        case BinOp::Sub: codeArith(OP_SUB, e1, e2); break;
        case BinOp::Mul: codeArith(OP_MUL, e1, e2); break;
        case BinOp::Div: codeArith(OP_DIV, e1, e2); break;
        case BinOp::IDiv: codeArith(OP_IDIV, e1, e2); break;
        case BinOp::Mod: codeArith(OP_MOD, e1, e2); break;
        case BinOp::Pow: codeArith(OP_POW, e1, e2); break;
        case BinOp::Shl: codeArith(OP_SHL, e1, e2); break;
        case BinOp::Shr: codeArith(OP_SHR, e1, e2); break;
        case BinOp::BAnd: codeArith(OP_BAND, e1, e2); break;
        case BinOp::BOr: codeArith(OP_BOR, e1, e2); break;
        case BinOp::BXor: codeArith(OP_BXOR, e1, e2); break;
        case BinOp::Eq: codeComp(OP_EQ, 1, e1, e2); break;
        case BinOp::Ne: codeComp(OP_EQ, 0, e1, e2); break;
        case BinOp::Lt: codeComp(OP_LT, 1, e1, e2); break;
        case BinOp::Le: codeComp(OP_LE, 1, e1, e2); break;
        case BinOp::Gt: codeComp(OP_LT, 0, e1, e2); break;
        case BinOp::Ge: codeComp(OP_LE, 0, e1, e2); break;
    }
}

void FuncState::setList(int base, int nelems, int tostore) {
    // Positional items are stored from key 0; a batch starts at a multiple of 32.
    int start = tostore == MULTRET ? ((nelems - 1) / SETARRAY_BATCH) * SETARRAY_BATCH : nelems - tostore;
    // Leaves room for a full batch, so that the last key of the batch still fits in Bx.
    if (start > int(MAXARG_BX) - SETARRAY_BATCH + 1) error("too many positional items in a table constructor");
    // The open form carries the first key, the other the last. With 40 items of which 8 are to be
    // stored, start is 32 and SETARRAY gets 39.
    if (tostore == MULTRET)
        codeABx(OP_SETARRAYOPEN, base, start);
    else
        codeABx(OP_SETARRAY, base, start + tostore - 1);
    // Drops the stored items' registers but keeps base, which holds the table.
    freereg = base + 1;
}

}  // namespace lvc

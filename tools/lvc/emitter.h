// Per-function code emission: registers, constants, jump lists and the
// expression descriptors through which the code generator produces
// instructions without building them twice.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/lvc/diagnostics.h"
#include "tools/lvc/proto.h"
#include "vm/opcodes.h"

namespace lvc {

inline constexpr int NO_JUMP = -1;
inline constexpr int NO_REG = int(vm::MAXARG_A);  // never a valid register (>= 250)
inline constexpr int MULTRET = -1;
inline constexpr int kMaxLocals = 200;
inline constexpr int kMaxUpvalues = 255;

/*
** Expression descriptors and jump lists.
**
** The code generator never builds an expression tree's code eagerly. Each
** sub-expression yields an ExpDesc that says where its value is or how to get
** it (a constant, a local's register, a global's name, a table slot, an
** instruction whose target register A is still open, ...). The parent decides
** where the value must go and only then "discharges" the descriptor: into any
** register (NonReloc), into a given register (patching A of a Relocable
** instruction, so `local x = a + b` is one ADD), or into an RK operand without
** a register at all (constant indices up to MAX_RK_CONST, exp2RK). Each kind moves only
** towards NonReloc; nothing is emitted twice. Jumps to the next instruction
** wait in `jpc` and are patched when that instruction is emitted.
**
** Conditions travel as jump lists instead of booleans. `t` and `f` are lists
** of JMP instructions still to be patched, chained through their own sBx
** fields (NO_JUMP ends a list): the jumps taken when the expression is true,
** and when it is false. `a and b` appends a's false list to b's; `a or b`
** the true lists; `not` swaps them. Only when a value is needed (or a branch
** target is known) are the lists patched: to the code that loads true or
** false, or to the statement after an `if`. A Jmp descriptor is a comparison
** whose JMP at `info` is the last, not yet listed, jump.
*/

// Where the value of an expression is, or how to get it.
enum class ExpKind : uint8_t {
    Void,       // no value
    Nil, True, False,
    K,          // constant info
    KNum,       // number nval, not yet a constant
    Local,      // register info
    Upval,      // upvalue info
    Global,     // name constant info
    Indexed,    // table register info, key RK aux
    Jmp,        // comparison; info = pc of its JMP
    Relocable,  // instruction at pc info whose A is still free
    NonReloc,   // value in register info
    Call,       // open call at pc info
};

struct ExpDesc {
    ExpKind k = ExpKind::Void;
    int info = 0;
    int aux = 0;
    double nval = 0;
    int t = NO_JUMP;  // patch list of "exit when true"
    int f = NO_JUMP;  // patch list of "exit when false"

    static ExpDesc make(ExpKind k, int info = 0) {
        ExpDesc e;
        e.k = k;
        e.info = info;
        return e;
    }
    bool hasJumps() const { return t != f; }
    bool hasMultRet() const { return k == ExpKind::Call; }
};

struct BlockScope {
    BlockScope* previous = nullptr;
    int breakList = NO_JUMP;
    int nactvar = 0;      // active locals when the block began
    bool upval = false;   // some local of the block is captured by a closure
    bool isLoop = false;
};

struct UpvalueDesc {
    bool fromLocal;  // captures a register of the enclosing function (else its upvalue)
    int index;
};

class FuncState {
public:
    FuncState(Prototype* proto, FuncState* parent) : f(proto), prev(parent) {}

    Prototype* f;
    FuncState* prev;
    BlockScope* bl = nullptr;
    int jpc = NO_JUMP;      // jumps pending to the next instruction
    int freereg = 0;
    int nactvar = 0;
    std::vector<int> actvar;  // active locals: indexes into f->locals
    std::vector<UpvalueDesc> upvalues;
    int32_t line = 0;        // global line given to emitted instructions
    SourcePos pos;           // for messages

    int pc() const { return int(f->code.size()); }
    [[noreturn]] void error(const std::string& message) const { throw CompileError(pos, message); }

    // Instructions.
    int code(vm::Instruction i);
    int codeABC(vm::OpCode o, int a, int b, int c);
    int codeABx(vm::OpCode o, int a, int bx);
    int codeAsBx(vm::OpCode o, int a, int sbx);
    void fixLine(int32_t l) { f->lineInfo.back() = l; }
    void setA(int pc, int a);
    void setB(int pc, int b);
    void setC(int pc, int c);
    vm::Instruction& at(int pc) { return f->code[size_t(pc)]; }

    // Jumps.
    int jump();
    int getLabel() { return pc(); }
    void fixJump(int pc, int dest);
    void concat(int& l1, int l2);
    void patchList(int list, int target);
    void patchToHere(int list);
    void patchListAux(int list, int vtarget, int reg, int dtarget);
    void ret(int first, int nret);

    // Registers.
    void checkStack(int n);
    void reserveRegs(int n);
    void freeReg(int reg);
    void freeExp(const ExpDesc& e);
    void loadNil(int from, int n);

    // Constants.
    int stringK(const std::string& s);
    int numberK(double n);
    int nilK();

    // Expressions.
    void setReturns(ExpDesc& e, int nresults);
    void setMultRet(ExpDesc& e) { setReturns(e, MULTRET); }
    void setOneRet(ExpDesc& e);
    void dischargeVars(ExpDesc& e);
    void exp2nextReg(ExpDesc& e);
    int exp2anyReg(ExpDesc& e);
    void exp2val(ExpDesc& e);
    int exp2RK(ExpDesc& e);
    void exp2reg(ExpDesc& e, int reg);
    void storeVar(const ExpDesc& var, ExpDesc& ex);
    void self(ExpDesc& e, ExpDesc& key);
    void indexed(ExpDesc& t, ExpDesc& k);
    void goIfTrue(ExpDesc& e);
    void goIfFalse(ExpDesc& e);
    void prefix(int op, ExpDesc& e);   // op: 0 neg, 1 not, 2 bnot
    void infix(int op, ExpDesc& v);    // op: BinOp value
    void posfix(int op, ExpDesc& e1, ExpDesc& e2);
    void setList(int base, int nelems, int tostore);

    // Constant truth of an expression: 1 true, 0 false, -1 not known.
    int constTruth(const ExpDesc& e) const;

private:
    int getJump(int pc) const;
    int jumpControlPc(int pc) const;
    bool needValue(int list) const;
    bool patchTestReg(int node, int reg);
    void removeValues(int list);
    void dischargeJpc();
    void discharge2reg(ExpDesc& e, int reg);
    void discharge2anyReg(ExpDesc& e);
    int codeLabel(int a, int b, int jump);
    int condJump(vm::OpCode op, int a, int b, int c);
    int jumpOnCond(ExpDesc& e, int cond);
    void invertJump(ExpDesc& e);
    void codeNot(ExpDesc& e);
    void codeArith(vm::OpCode op, ExpDesc& e1, ExpDesc& e2);
    void codeUnary(vm::OpCode op, ExpDesc& e);
    void codeComp(vm::OpCode op, int cond, ExpDesc& e1, ExpDesc& e2);
    int addConstant(const Constant& k);

    std::unordered_map<std::string, int> stringConsts_;
    std::map<uint64_t, int> numberConsts_;
    int nilConst_ = -1;
};

// NEWTABLE's B operand: the smallest encoded size (B % 8) << (B / 8) that holds n.
int encodeTableSize(uint32_t n);
// NEWTABLE's C operand: log2 of the node count for n keyed items (at most 24).
int encodeHashSize(uint32_t n);

}  // namespace lvc

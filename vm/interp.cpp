// The interpreter loop: computed-goto dispatch over the 43 opcodes with inline
// fast paths; script-to-script calls and returns stay inside one run.
// Keep one indirect jump per instruction handler: merged dispatch jumps
// predict badly.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-crossjumping", "no-gcse")
#endif

#include <cmath>

#include "vm/meta.h"
#include "vm/table.h"

#if !defined(__GNUC__)
#error "the interpreter loop needs computed goto (GCC or Clang)"
#endif

// The double negation turns a pointer or flag word into exactly 0 or 1, because __builtin_expect
// compares its first argument with the expected value; a bare mask of 4 would never match 1.
#define LIKELY(x) __builtin_expect(!!(x), 1)
#define UNLIKELY(x) __builtin_expect(!!(x), 0)

namespace vm {

namespace {

// Line of instruction pc: 0 without line info, -1 before the first instruction.
inline int lineOf(const VmPrototype* p, int pc) {
    if (pc < 0) return -1;
    return p->sizeLineinfo ? p->lineinfo[pc] : 0;
}

// Whether instructions must go through the trace stub: a count hook, an end
// request, or a line hook whose gate is open (no gate means always open).
// While the gate is closed the line hook has nothing to do, so the plain table
// runs; backward jumps, script calls and command returns look again.
inline bool needsTrace(const VmState* L, const VmGlobal* g) {
    // With only the line hook set and no end request, the gate decides. Any other non-zero mask,
    // such as line plus count, reaches the last return and traces whatever the gate says; a zero
    // mask traces only for an end request.
    uint8_t m = L->hookmask & (VM_MASKLINE | VM_MASKCOUNT);
    int end = g->shared.endRequest;
    if (LIKELY(m == VM_MASKLINE && !end)) {
        const volatile int* gate = g->shared.lineHookGate;
        return !gate || *gate;
    }
    return m || end;
}

// What backward jumps and calls look at while the plain table runs: the line
// hook's gate, or a flag that is never set.
const volatile int kNeverSet = 0;
// Called only when needsTrace said no, so a line mask here means a gate exists and is closed.
// Returning an address keeps the check in the loop down to one load, with no test of the hook
// state.
inline const volatile int* pollFlag(const VmState* L, const VmGlobal* g) {
    const volatile int* gate = g->shared.lineHookGate;
    return (L->hookmask & VM_MASKLINE) && gate ? gate : &kNeverSet;
}

// A string key (boxed) looked up in a table and then through "__index"
// tables, a few levels deep; nullptr when it is not found that way (the
// generic lookup then decides, with the same result for the levels walked).
inline const VmValue* findThroughIndexTables(VmGlobal* g, VmTable* h, VmValue key) {
    // The bound also ends the walk when "__index" tables form a cycle.
    for (int level = 0; level < 4; level++) {
        const VmValue* v = tableGetStrInline(h, key);
        if (!isNil(*v)) return v;
        const VmValue* tm = fastTm(h->metatable, TM_INDEX, g->tmName[TM_INDEX]);
        // A missing "__index" and one that is not a table both end here: the first may simply mean
        // nil, the second needs a call, and neither belongs on a path that runs without a saved
        // pc.
        if (!tm || !isTable(*tm)) return nullptr;
        h = tableOf(*tm);
    }
    return nullptr;
}

// The host's handler takes precedence over the default policy. Either may return, so op_CALL and
// op_ITERCALL both go on afterwards as if the command had given no results.
void commandFailed(VmState* L, int code) {
    VmShared& sh = G(L)->shared;
    if (sh.commandFailed)
        sh.commandFailed(L, code);
    else
        defaultCommandFailed(L, code);
}

}  // namespace

/*
 * Register discipline: while a script frame runs, L->top equals the frame top
 * except between a CALL with open results and the instruction that consumes
 * them. pc is kept in a local and stored into ci->savedpc before anything that
 * may raise an error, call out or collect garbage (SAVEPC / PROTECT); after
 * such a call the frame pointer, base and dispatch table are reloaded because
 * the stack and the frame array may have moved.
 *
 * Two dispatch tables: `plain` runs instructions directly; `traced` sends every
 * instruction through the trace stub first, which handles the end request and
 * the line and count hooks. The traced table is in use while a count hook is
 * set, an end request is pending, or a line hook is set and its gate is open;
 * the choice is made again at backward jumps, script calls and after anything
 * that calls out (commands, metamethods, hooks).
 */
VmValue* execute(VmState* L) {
    // Indexed by opcode number, so the order must match the opcode values. Dispatch masks with 63,
    // hence 64 entries: 43 real ones and 21 that fall to op_NOP. op_CALL stands twice because
    // plain and tail calls share a handler, which tells them apart by opcode.
    static const void* const plain[64] = {
        &&op_MOVE, &&op_LOADCONST, &&op_LOADINT, &&op_LOADNIL, &&op_GETUPVALUE, &&op_GETGLOBAL,
        &&op_GETINDEX, &&op_SETGLOBAL, &&op_SETUPVALUE, &&op_SETINDEX, &&op_NEWTABLE, &&op_ADD,
        &&op_SUB, &&op_MUL, &&op_DIV, &&op_IDIV, &&op_MOD, &&op_SHL, &&op_SHR, &&op_BOR, &&op_BAND,
        &&op_BXOR, &&op_POW, &&op_NEG, &&op_NOT, &&op_BNOT, &&op_CONCAT, &&op_JMP, &&op_EQ, &&op_LT,
        &&op_LE, &&op_TEST, &&op_CALL, &&op_CALL, &&op_RETURN, &&op_FORSTEP, &&op_ITERCALL,
        &&op_ITERPREP, &&op_SETARRAY, &&op_SETARRAYOPEN, &&op_CLOSEUPVALUES, &&op_CLOSURE, &&op_METHOD,
        &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP,
        &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP, &&op_NOP,
        &&op_NOP, &&op_NOP, &&op_NOP,
    };
    // The stub finishes by jumping through `plain`, so each instruction is traced once and then
    // run; the NEXT at the end of its handler comes back here while `dispatch` still points at
    // this table.
    static const void* const traced[64] = {
#define T8 &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace, &&trace
        T8, T8, T8, T8, T8, T8, T8, T8
#undef T8
    };

    VmGlobal* const g = G(L);
    CallFrame* ci;
    const Instruction* pc;
    VmValue* base;
    const VmValue* k;
    ScriptClosure* cl;
    const void* const* dispatch;
    const volatile int* poll;
    Instruction i;

// While tracing, the stub looks at the gate itself, so `poll` is parked on the flag that is never
// set and jumps do not refresh for nothing.
#define REFRESH_DISPATCH()           \
    do {                             \
        if (needsTrace(L, g)) {      \
            dispatch = traced;       \
            poll = &kNeverSet;       \
        } else {                     \
            dispatch = plain;        \
            poll = pollFlag(L, g);   \
        }                            \
    } while (0)
// Changes only the table used by the next NEXT; the current instruction is finished first.
#define POLL()                                   \
    do {                                         \
        if (UNLIKELY(*poll)) REFRESH_DISPATCH(); \
    } while (0)
// pc has already moved past the current instruction, so the one being run is savedpc - 1.
#define SAVEPC() (ci->savedpc = pc)
// cl, k and pc are not reloaded: the same frame goes on, and closures and prototypes do not move
// with the stack.
#define RELOAD()          \
    do {                  \
        ci = L->ci;       \
        base = ci->base;  \
        REFRESH_DISPATCH(); \
    } while (0)
// x may itself change pc, as op_CLOSURE does, because the local pc is not read back afterwards.
// Pointers into the stack taken before x, such as ra, are stale after it.
#define PROTECT(x) \
    do {           \
        SAVEPC();  \
        x;         \
        RELOAD();  \
    } while (0)
#define NEXT()                             \
    do {                                   \
        i = *pc++;                         \
        goto* dispatch[getOpCode(i) & 63]; \
    } while (0)
#define A_ (getArgA(i))
#define RA (base + getArgA(i))
#define RB (base + getArgB(i))
// Gives a pointer to a constant or to a register. Handlers copy the value into a local before any
// PROTECT, since a register pointer would not survive a stack move.
#define RKB (isConstantRK(getArgB(i)) ? k + rkConstIndex(getArgB(i)) : base + getArgB(i))
#define RKC (isConstantRK(getArgC(i)) ? k + rkConstIndex(getArgC(i)) : base + getArgC(i))
#define DOJUMP(off) (pc += (off))
// Handlers place no exit after RAISE and would run on with the bad state, so they depend on
// vmRaiseError not returning.
#define RAISE(code) \
    do {            \
        SAVEPC();   \
        vmRaiseError(L, code); \
    } while (0)

    // Covers the function this run was entered with; functions called from inside the loop report
    // at the end of op_CALL. It comes before the frame is loaded because the hook may move the
    // stack.
    if (L->hookmask & VM_MASKCALL) callHook(L, VM_HOOKCALL, -1);

// Rebuilds every cached local from L->ci. It is reached on entry, after preCall has set up a
// script frame, and after a return that went through postCall; savedpc says where that frame goes
// on.
newframe:
    ci = L->ci;
    ci->state = FRAME_INLOOP | FRAME_SAVEDPC;
    pc = ci->savedpc;
    cl = frameClosure(ci);
    k = cl->proto->k;
    base = ci->base;
    REFRESH_DISPATCH();
    NEXT();

trace: {
    // Fast path: a line hook alone and execution moving on to the next
    // instruction; only the first instruction of a new line may call the hook.
    const VmPrototype* p = cl->proto;
    // Index of the instruction about to run: with pc at code + 3 the fetched instruction is number
    // 2.
    int npc = static_cast<int>(pc - p->code) - 1;
    // savedpc still holds the pc of the previous traced instruction, so equality with savedpc + 1
    // means no jump was taken. Jumps, a count hook, an end request and the first instruction after
    // installing a hook all take the slower path below.
    if (LIKELY((L->hookmask & (VM_MASKCOUNT | VM_MASKLINE)) == VM_MASKLINE && !g->shared.endRequest &&
               pc == ci->savedpc + 1 && L->hookinit)) {
        ci->savedpc = pc;
        if (LIKELY(!p->lineStart[npc])) goto* plain[getOpCode(i) & 63];
        // A closed gate leaves tracing altogether; from here `poll` watches the gate, so tracing
        // can start again at a backward jump or a script call.
        const volatile int* gate = g->shared.lineHookGate;
        if (gate && !*gate) {
            dispatch = plain;
            poll = gate;
            goto* plain[getOpCode(i) & 63];
        }
        callHook(L, VM_HOOKLINE, lineOf(p, npc));
        RELOAD();
        if (UNLIKELY(ci->state & FRAME_YIELD)) {
            // Steps back onto the instruction that was fetched but not run, so that resuming
            // fetches it again.
            ci->savedpc = pc - 1;
            return nullptr;
        }
        goto* plain[getOpCode(i) & 63];
    }
    // The pending instruction is left unrun. The null result tells this exit apart from op_RETURN,
    // which hands back the address of its first result.
    if (g->shared.endRequest) {
        ci->savedpc = pc - 1;
        return nullptr;
    }
    uint8_t mask = L->hookmask;
    // The counter is reloaded before the hook runs. With a count of 5, ten instructions give two
    // calls, at the fifth and the tenth.
    if ((mask & VM_MASKCOUNT) && --L->hookcount == 0) {
        L->hookcount = L->basehookcount;
        SAVEPC();
        callHook(L, VM_HOOKCOUNT, -1);
        RELOAD();
    } else if (mask & VM_MASKLINE) {
        // savedpc may date from before the hook was installed, so this first instruction only
        // records a position to compare with and reports no line.
        if (!L->hookinit) {
            L->hookinit = 1;
            ci->savedpc = pc;
        } else {
            // Entering a function has no previous instruction in it; making savedpc equal to pc
            // forces the backward test below to fire for its first line.
            if (npc == 0) ci->savedpc = pc;
            int oldpc = static_cast<int>(ci->savedpc - p->code) - 1;
            int newline = lineOf(p, npc);
            // A backward jump fires even within one line. If the comparison at index 3 loops back
            // to index 2, savedpc is code + 4 and pc is code + 3, so the line is reported again.
            bool fire = pc <= ci->savedpc || newline != lineOf(p, oldpc);
            // Updated even when nothing fires or the gate is closed, so the next instruction is
            // compared with this one.
            ci->savedpc = pc;
            const volatile int* gate = g->shared.lineHookGate;
            if (fire && (!gate || *gate)) {
                callHook(L, VM_HOOKLINE, newline);
                RELOAD();
            }
        }
    }
    if (UNLIKELY(ci->state & FRAME_YIELD)) {
        ci->savedpc = pc - 1;
        return nullptr;
    }
    goto* plain[getOpCode(i) & 63];
}

op_NOP:
    NEXT();

op_MOVE:
    *RA = *RB;
    NEXT();

op_LOADCONST:
    *RA = k[getArgBx(i)];
    NEXT();

op_LOADINT:
    *RA = numberValue(static_cast<double>(getArgB(i)));
    // A non-zero C skips the following instruction.
    if (getArgC(i)) pc++;
    NEXT();

op_LOADNIL: {
    VmValue* rb = RB;
    // B names the last register, not a count: A = 2, B = 4 clears three registers.
    for (VmValue* r = RA; r <= rb; r++) *r = NIL_VALUE;
    NEXT();
}

op_GETUPVALUE:
    *RA = *cl->upvalues()[getArgB(i)]->v;
    NEXT();

op_GETGLOBAL: {
    // The key is taken as a string without a test, so the constant named by Bx must be one.
    const VmString* key = stringOf(k[getArgBx(i)]);
    const VmValue* v = tableGetStrInline(tableOf(cl->globals), key);
    if (LIKELY(!isNil(*v))) {
        *RA = *v;
    } else {
        // The result waits in a local because *RA must be worked out from the base reloaded by
        // PROTECT; assigning directly could write to the old stack. The other slow paths do the
        // same.
        VmValue r;
        PROTECT(r = getTableGeneric(L, cl->globals, k[getArgBx(i)], 1, -1));
        *RA = r;
    }
    NEXT();
}

op_GETINDEX: {
    // Both operands are copied first, as the destination may be the same register and the generic
    // path may move the stack.
    VmValue t = *RB;
    VmValue key = *RKC;
    if (LIKELY(isTable(t))) {
        VmTable* h = tableOf(t);
        if (isNumber(key)) {
            const VmValue* v = tableGetNum(h, numberOf(key));
            // A nil element is not yet the answer, since "__index" may supply one; it falls
            // through to the generic lookup.
            if (!isNil(*v)) {
                *RA = *v;
                NEXT();
            }
        } else if (isString(key)) {
            const VmValue* v = findThroughIndexTables(g, h, key);
            if (v) {
                *RA = *v;
                NEXT();
            }
        }
    }
    VmValue r;
    PROTECT(r = getTableGeneric(L, t, key, 0, static_cast<int>(getArgB(i))));
    *RA = r;
    NEXT();
}

op_SETGLOBAL: {
    VmTable* h = tableOf(cl->globals);
    // Dropping const is sound only together with the test below: a value that is not nil cannot be
    // the shared nil object, so the write reaches a real slot. Overwriting an existing value also
    // needs no "__newindex" and no allocation.
    VmValue* v = const_cast<VmValue*>(tableGetStrInline(h, stringOf(k[getArgBx(i)])));
    if (LIKELY(!isNil(*v))) {
        *v = *RA;
    } else {
        PROTECT(setTableGeneric(L, cl->globals, k[getArgBx(i)], *RA, -1));
    }
    NEXT();
}

op_SETUPVALUE:
    *cl->upvalues()[getArgB(i)]->v = *RA;
    NEXT();

op_SETINDEX: {
    VmValue t = *RA;
    VmValue key = *RKB;
    VmValue val = *RKC;
    if (LIKELY(isTable(t))) {
        VmTable* h = tableOf(t);
        VmValue* slot = nullptr;
        if (isNumber(key))
            slot = arraySlot(h, numberOf(key));
        else if (isString(key))
            slot = const_cast<VmValue*>(tableGetStrInline(h, stringOf(key)));
        // Three conditions allow a direct store: the key has a slot, that slot is not the shared
        // nil, and either it already holds a value or the metatable's flag records that
        // "__newindex" is absent. The metatable is read without a null test, so tables must always
        // have one.
        if (slot && slot != &kNilObject &&
            (!isNil(*slot) || (h->metatable->flags & (1u << TM_NEWINDEX)))) {
            // Filling an empty slot may add a metamethod to a table that serves as a metatable, so
            // its cached "absent" bits are dropped.
            if (isNil(*slot)) h->flags = 0;
            *slot = val;
            NEXT();
        }
    }
    PROTECT(setTableGeneric(L, t, key, val, static_cast<int>(getArgA(i))));
    NEXT();
}

op_NEWTABLE: {
    // The decoded size stays 64 bits wide until it has been checked against 16777216, since
    // narrowing to int first could hide an oversized value.
    uint64_t size = decodeTableSize(getArgB(i));
    uint32_t c = getArgC(i);
    if (size > (1u << 24) || c > static_cast<uint32_t>(MAX_NEWTABLE_LOG2)) RAISE(ERR_TABLEOVERFLOW);
    // The table is stored in its register before checkGC, which could otherwise free it as
    // unreachable.
    PROTECT({
        VmTable* t = newTable(L, static_cast<int>(size), static_cast<int>(c));
        *(ci->base + getArgA(i)) = tableValue(t);
        checkGC(L);
    });
    NEXT();
}

// For operators that cannot fail on two numbers: expr is written in terms of x and y and runs
// without saving pc. Other operands go to arithGeneric.
#define ARITH_FAST(expr)                                                   \
    {                                                                      \
        VmValue b = *RKB, c = *RKC;                                        \
        if (LIKELY(isNumber(b) && isNumber(c))) {                          \
            double x = numberOf(b), y = numberOf(c);                       \
            *RA = numberValue(expr);                                       \
        } else {                                                           \
            VmValue r;                                                     \
            PROTECT(r = arithGeneric(L, b, c, getOpCode(i)));              \
            *RA = r;                                                       \
        }                                                                  \
        NEXT();                                                            \
    }
// For an operator whose number case also calls out, so both branches are protected.
#define ARITH_CHECKED()                                                    \
    {                                                                      \
        VmValue b = *RKB, c = *RKC;                                        \
        VmValue r;                                                         \
        if (LIKELY(isNumber(b) && isNumber(c))) {                          \
            PROTECT(r = numberValue(arithNumbers(L, getOpCode(i), numberOf(b), numberOf(c)))); \
        } else {                                                           \
            PROTECT(r = arithGeneric(L, b, c, getOpCode(i)));              \
        }                                                                  \
        *RA = r;                                                           \
        NEXT();                                                            \
    }

op_ADD:
    ARITH_FAST(x + y)
op_SUB:
    ARITH_FAST(x - y)
op_MUL:
    ARITH_FAST(x * y)
op_DIV: {
    VmValue b = *RKB, c = *RKC;
    // A zero divisor, including -0.0, goes to the generic path, where pc is saved in case an error
    // is raised.
    if (LIKELY(isNumber(b) && isNumber(c) && numberOf(c) != 0.0)) {
        *RA = numberValue(numberOf(b) / numberOf(c));
        NEXT();
    }
    VmValue r;
    PROTECT(r = arithGeneric(L, b, c, OP_DIV));
    *RA = r;
    NEXT();
}
// Operands are converted to 32 bits but computed in 64, so -2147483648 / -1 gives 2147483648
// instead of overflowing. The zero test looks at the converted divisor, because that is what the
// division uses. C++ truncation applies: -7 and 3 give -2, and -1 as the remainder.
#define ARITH_INT(op)                                                      \
    {                                                                      \
        VmValue b = *RKB, c = *RKC;                                        \
        if (LIKELY(isNumber(b) && isNumber(c))) {                          \
            int64_t x = toInt32(numberOf(b)), y = toInt32(numberOf(c));    \
            if (LIKELY(y != 0)) {                                          \
                *RA = numberValue(static_cast<double>(x op y));            \
                NEXT();                                                    \
            }                                                              \
        }                                                                  \
        VmValue r;                                                         \
        PROTECT(r = arithGeneric(L, b, c, getOpCode(i)));                  \
        *RA = r;                                                           \
        NEXT();                                                            \
    }
op_IDIV:
    ARITH_INT(/)
op_MOD:
    ARITH_INT(%)
op_POW:
    ARITH_CHECKED()
op_SHL:
    // The count is cut to its low five bits, so a shift by 33 acts as a shift by 1; C++ leaves
    // shifts of 32 or more undefined.
    ARITH_FAST(static_cast<double>(toBits32(x) << (toBits32(y) & 31)))
op_SHR:
    ARITH_FAST(static_cast<double>(toBits32(x) >> (toBits32(y) & 31)))
op_BOR:
    ARITH_FAST(static_cast<double>(toBits32(x) | toBits32(y)))
op_BAND:
    ARITH_FAST(static_cast<double>(toBits32(x) & toBits32(y)))
op_BXOR:
    ARITH_FAST(static_cast<double>(toBits32(x) ^ toBits32(y)))

op_NEG: {
    VmValue b = *RB;
    if (LIKELY(isNumber(b))) {
        *RA = numberValue(-numberOf(b));
    } else {
        VmValue r;
        PROTECT(r = unaryGeneric(L, b, OP_NEG));
        *RA = r;
    }
    NEXT();
}

// The result is the number 1 or 0, not a separate boolean type.
op_NOT:
    *RA = numberValue(isFalse(*RB) ? 1.0 : 0.0);
    NEXT();

op_BNOT: {
    VmValue b = *RB;
    if (LIKELY(isNumber(b))) {
        *RA = numberValue(static_cast<double>(~toBits32(numberOf(b))));
    } else {
        VmValue r;
        PROTECT(r = unaryGeneric(L, b, OP_BNOT));
        *RA = r;
    }
    NEXT();
}

op_CONCAT: {
    int b = static_cast<int>(getArgB(i)), c = static_cast<int>(getArgC(i));
    // Joins registers B to C, so B = 4, C = 5 passes a count of 2. The last operand is given as an
    // offset from L->stack, which stays valid if the stack moves. The result is left in register B
    // and copied to A from the reloaded base.
    PROTECT(concatValues(L, c - b + 1, (base + c) - L->stack));
    *RA = base[b];
    // Collecting waits until the new string is in its register and so reachable.
    PROTECT(checkGC(L));
    NEXT();
}

op_JMP:
    if (getJumpFlags(i) == JMP_SUBROUTINE) {
        if (UNLIKELY(g->gosubCount >= SUBROUTINE_STACK_SIZE)) RAISE(ERR_INTERNAL);
        // Records the instruction after the jump as the return position, with the prototype, so
        // that op_RETURN can tell whether the entry belongs to the function popping it.
        g->gosub[g->gosubCount++] = GosubEntry{cl->proto, static_cast<int32_t>(pc - cl->proto->code)};
    }
    if (getArgSJ(i) < 0) POLL();
    DOJUMP(getArgSJ(i));
    NEXT();

// The comparison is followed by a jump word that is never dispatched: it supplies the offset or is
// skipped. pc points at that word, so one is added: a word at index 4 holding -3 gives -2 and
// lands on 2, just as executing it would.
#define COND_JUMP(cond)                                \
    if (static_cast<uint32_t>(cond) == getArgA(i)) {   \
        int off = getArgSJ(*pc) + 1;                   \
        if (off < 0) POLL();                           \
        DOJUMP(off);                                   \
    } else {                                           \
        pc++;                                          \
    }                                                  \
    NEXT();

op_EQ: {
    VmValue b = *RKB, c = *RKC;
    int res;
    // Numbers are compared as doubles before any look at the bits, because NaN must differ from
    // itself and 0.0 must equal -0.0. For other values identical bits settle it without a
    // metamethod.
    if (LIKELY(isNumber(b) && isNumber(c)))
        res = numberOf(b) == numberOf(c);
    else if (b.bits == c.bits)
        res = 1;
    else
        PROTECT(res = equalValues(L, b, c));
    COND_JUMP(res)
}

op_LT: {
    VmValue b = *RKB, c = *RKC;
    int res;
    if (LIKELY(isNumber(b) && isNumber(c)))
        res = numberOf(b) < numberOf(c);
    else
        PROTECT(res = lessThan(L, b, c, true));
    COND_JUMP(res)
}

op_LE: {
    VmValue b = *RKB, c = *RKC;
    int res;
    if (LIKELY(isNumber(b) && isNumber(c)))
        res = numberOf(b) <= numberOf(c);
    else
        PROTECT(res = lessEqual(L, b, c));
    COND_JUMP(res)
}

op_TEST: {
    VmValue b = *RB;
    bool f = isFalse(b);
    uint32_t c = getArgC(i);
    // C = 1 jumps on a true value and C = 0 on a false one, copying the tested value to A on the
    // way, which suits "or" and "and". Otherwise the jump word is skipped and A stays as it was.
    if ((f && c == 1) || (!f && c == 0)) {
        pc++;
    } else {
        *RA = b;
        DOJUMP(getArgSJ(*pc) + 1);
    }
    NEXT();
}

op_CALL: {
    VmValue* ra = RA;
    uint32_t b = getArgB(i);
    // C holds the wanted count plus one, so C = 0 becomes -1, meaning keep all results. B likewise
    // counts the function slot: B = 3 is two arguments, and B = 0 takes whatever L->top already
    // marks.
    int nresults = static_cast<int>(getArgC(i)) - 1;
    if (b != 0)
        L->top = ra + b;
    else if (L->top < ra + 1)
        L->top = ra + 1;
    SAVEPC();
    // Script function, plain call, room on the stack and in the frame array,
    // no call hook: set the frame up here and go straight on.
    if (LIKELY(isFunction(*ra) && getOpCode(i) == OP_CALL)) {
        VmClosure* fc = closureOf(*ra);
        if (!fc->isNative) {
            VmPrototype* p = asScript(fc)->proto;
            if (LIKELY(!p->isVararg && L->ci < L->endCi && !(L->hookmask & VM_MASKCALL) &&
                       (char*)L->stackLast - (char*)L->top >
                           (ptrdiff_t)((p->maxStackSize + VM_MINSTACK) * sizeof(VmValue)))) {
                // FRAME_CALLING on the caller is what op_RETURN checks to decide whether to go on
                // in this loop or leave it.
                ci->state = FRAME_SAVEDPC | FRAME_CALLING | FRAME_INLOOP;
                ci = ++L->ci;
                base = ra + 1;
                L->base = ci->base = base;
                VmValue* top = L->top;
                VmValue* lastParam = base + p->numparams;
                // Surplus arguments are cut off here and overwritten by the nil fill, which also
                // supplies missing ones. With one parameter and three arguments, top becomes base
                // + 1.
                if (top > lastParam) top = lastParam;
                VmValue* frameTop = base + p->maxStackSize;
                ci->top = frameTop;
                ci->tailcalls = 0;
                ci->nresults = nresults;
                ci->state = FRAME_INLOOP | FRAME_SAVEDPC;
                ci->pcRef = nullptr;
                // Four at a time: the room checked above covers the overshoot,
                // and slots above the frame top are free.
                for (; top < frameTop; top += 4) top[0] = top[1] = top[2] = top[3] = NIL_VALUE;
                L->top = frameTop;
                cl = asScript(fc);
                k = p->k;
                pc = p->code;
                ci->savedpc = pc;
                // The call is a point where an opened gate is noticed, so tracing can begin with
                // the callee's first instruction.
                POLL();
                NEXT();
            }
        }
    }
    // Index of the instruction after the call; a command that asks for a jump gives its offset
    // relative to this.
    g->callPosition = static_cast<int>(pc - cl->proto->code);
    int nr = 0;
    VmValue* first = preCall(L, ra, nresults, &nr);
    // A null result from preCall means a script frame was pushed instead. For a native function,
    // nr from 0 to 999 is a plain result count, and anything else is a request or a failure code.
    if (first) {
        // A native function ran; its frame is still the current one.
        if (UNLIKELY(nr < 0 || nr >= 1000)) {
            // The native frame stays on top, so the script frame is the one below it. Its pc is
            // stored past the call, so resuming does not run the call again.
            if (nr == VM_YIELD) {
                (L->ci - 1)->savedpc = pc;
                (L->ci - 1)->state = FRAME_SAVEDPC;
                return nullptr;
            }
            if (nr == VM_JUMP_AFTER || nr == VM_JUMP_REPEAT) {
                // The native frame is removed first, because the jump continues in the script
                // frame beneath it.
                postCall(L, L->top);
                RELOAD();
                L->top = ci->top;
                const VmPrototype* p = cl->proto;
                int after = static_cast<int>(pc - p->code);
                int target = g->callPosition + g->jumpOffset;
                if (g->gosubCount >= SUBROUTINE_STACK_SIZE) RAISE(ERR_INTERNAL);
                if (target < 0 || target >= p->sizeCode) RAISE(ERR_INTERNAL);
                // The saved position is where the subroutine's return will land. For a call at
                // index 6, `after` is 7; the repeating form saves 5, the instruction just before
                // the call.
                g->gosub[g->gosubCount++] = GosubEntry{p, nr == VM_JUMP_AFTER ? after : after - 2};
                pc = p->code + target;
                NEXT();
            }
            commandFailed(L, nr);
            // When the policy lets the script go on, the failed command counts as having returned
            // nothing, and postCall starts from an empty result list.
            first = L->top;
        }
        postCall(L, first);
        RELOAD();
        // Open results keep L->top at their end for the instruction that consumes them; a fixed
        // count restores the frame top.
        if (nresults >= 0) L->top = ci->top;
        NEXT();
    }
    // A script frame is ready.
    CallFrame* caller = L->ci - 1;
    if (getOpCode(i) == OP_CALL) {
        caller->savedpc = pc;
        caller->state = FRAME_SAVEDPC | FRAME_CALLING | FRAME_INLOOP;
    } else {
        // A tail call reuses the caller's frame. Upvalues are closed before their registers are
        // overwritten, then the function and its registers slide down so that the function lands
        // in base[-1], and the extra frame is dropped. The base is read again from the frame
        // because preCall may have moved the stack.
        base = caller->base;
        ra = base + getArgA(i);
        if (L->openupval) closeUpvalues(L, base);
        int aux;
        for (aux = 0; ra + aux < L->top; aux++) base[aux - 1] = ra[aux];
        caller->top = L->top = base + aux;
        caller->savedpc = L->ci->savedpc;
        caller->tailcalls++;
        caller->state = FRAME_SAVEDPC;
        L->ci--;
        L->base = L->ci->base;
    }
    if (L->hookmask & VM_MASKCALL) callHook(L, VM_HOOKCALL, -1);
    goto newframe;
}

op_RETURN: {
    // C = 1 marks the return from a subroutine jump, which stays in the same frame; only other
    // values leave the function.
    if (getArgC(i) == 1) {
        const VmPrototype* p = cl->proto;
        if (g->gosubCount == 0) RAISE(ERR_RETWOGOSUB);
        GosubEntry e = g->gosub[--g->gosubCount];
        // An entry pushed by another function or out of range has no matching
        // subroutine jump here.
        if (e.proto != p || e.pc < 0 || e.pc >= p->sizeCode) RAISE(ERR_RETWOGOSUB);
        pc = p->code + e.pc;
        NEXT();
    }
    VmValue* ra = RA;
    uint32_t b = getArgB(i);
    // B is the result count plus one, so B = 2 returns one value; B = 0 returns everything up to
    // L->top.
    if (b != 0) L->top = ra + b - 1;
    if (L->top < ra) L->top = ra;
    // Testing the head of the list is enough, because open upvalues are kept with the highest
    // stack slot first.
    if (L->openupval && L->openupval->v >= base) closeUpvalues(L, base);
    ci->state = FRAME_SAVEDPC;
    ci->savedpc = pc;
    // The frame below is not a script call waiting in this loop, so the results go back to whoever
    // called execute.
    if (!((ci - 1)->state & FRAME_CALLING)) return ra;
    int wanted = ci->nresults;
    // postCall takes the cases the short copy cannot: an open result count, a return hook, and
    // padding that would run past the end of the stack.
    if (UNLIKELY(wanted < 0 || (L->hookmask & VM_MASKRET) || base - 1 + wanted > L->stackLast)) {
        postCall(L, ra);
        if (wanted >= 0) L->top = L->ci->top;
        goto newframe;
    }
    // Back to the calling script frame: copy the results, pad with nil.
    {
        // Results start in the slot that held the called function. It lies below the source
        // registers, so copying upwards cannot overwrite a value not yet read.
        VmValue* res = base - 1;
        VmValue* top = L->top;
        if (wanted == 1) {
            res[0] = ra < top ? ra[0] : NIL_VALUE;
        } else {
            int j = 0;
            for (; j < wanted && ra + j < top; j++) res[j] = ra[j];
            for (; j < wanted; j++) res[j] = NIL_VALUE;
        }
        ci = --L->ci;
        base = L->base = ci->base;
        L->top = ci->top;
        ci->state = FRAME_INLOOP | FRAME_SAVEDPC;
        pc = ci->savedpc;
        cl = frameClosure(ci);
        k = cl->proto->k;
        NEXT();
    }
}

op_FORSTEP: {
    VmValue* ra = RA;
    if (LIKELY(isNumber(ra[0]) && isNumber(ra[1]) && isNumber(ra[2]))) {
        double step = numberOf(ra[2]);
        // The step is added before the test, so the loop enters here with the start value less one
        // step: 0 with step 1 makes 1 the first index. When the test fails, the stored index is
        // left unchanged.
        double idx = numberOf(ra[0]) + step;
        double limit = numberOf(ra[1]);
        if (step > 0 ? idx <= limit : idx >= limit) {
            ra[0] = numberValue(idx);
            POLL();
            DOJUMP(getArgSBx(i));
        }
        NEXT();
    }
    // The index must already be a number, while limit and step may be converted. They are written
    // back as numbers, so later rounds take the fast path.
    if (!isNumber(ra[0])) RAISE(ERR_VALUEEXPECTED);
    double limit, step;
    if (!toArithNumber(ra[1], &limit) || !toArithNumber(ra[2], &step)) RAISE(ERR_VALUEEXPECTED);
    ra[1] = numberValue(limit);
    ra[2] = numberValue(step);
    double idx = numberOf(ra[0]) + step;
    if (step > 0 ? idx <= limit : idx >= limit) {
        ra[0] = numberValue(idx);
        DOJUMP(getArgSBx(i));
    }
    NEXT();
}

op_ITERPREP: {
    VmValue* ra = RA;
    // A table iterates itself through the VM's own step function, which no
    // script can replace or remove.
    if (isTable(*ra)) {
        // The table is copied up before its own slot is overwritten with the step function.
        ra[1] = ra[0];
        ra[0] = g->tableStep;
    }
    DOJUMP(getArgSBx(i));
    NEXT();
}

op_ITERCALL: {
    uint32_t a = getArgA(i), c = getArgC(i);
    // The call is built above the loop's result registers so that the iterator and its state
    // survive it. With A = 3 and C = 1 the copies start at register 7, and the two results go to
    // registers 5 and 6.
    VmValue* cb = base + a + c + 3;
    cb[0] = base[a];
    cb[1] = base[a + 1];
    cb[2] = base[a + 2];
    L->top = cb + 3;
    int failed = 0;
    PROTECT(failed = callValue(L, base + a + c + 3, static_cast<int>(c) + 1));
    // A command used as the iterator failed: the error policy decides; when
    // the script goes on, the iterator gave no results and the loop ends.
    if (UNLIKELY(failed)) PROTECT(commandFailed(L, failed));
    L->top = ci->top;
    cb = base + a + c + 3;
    // The first result lands in A + 2, which is also the control value passed to the next call. A
    // nil there ends the loop by skipping the jump word.
    for (uint32_t j = 0; j <= c; j++) base[a + 2 + j] = cb[j];
    if (isNil(base[a + 2]))
        pc++;
    else
        DOJUMP(getArgSJ(*pc) + 1);
    NEXT();
}

op_SETARRAY:
op_SETARRAYOPEN: {
    VmValue* ra = RA;
    if (!isTable(*ra)) {
        SAVEPC();
        return nullptr;
    }
    uint32_t bx = getArgBx(i);
    int n;
    if (getOpCode(i) == OP_SETARRAY) {
        // Bx is the index of the last value: the count comes from its remainder and the start from
        // rounding it down. Bx = 2 stores three values at indices 0 to 2. The mask below needs a
        // batch size that is a power of two.
        n = static_cast<int>(bx % SETARRAY_BATCH) + 1;
    } else {
        // The count runs from above the table to L->top, which an open call left behind; the frame
        // top is then restored.
        n = static_cast<int>(L->top - ra) - 1;
        L->top = ci->top;
    }
    int first = static_cast<int>(bx & ~uint32_t(SETARRAY_BATCH - 1));
    if (n > 0) {
        PROTECT({
            VmTable* h = tableOf(*(ci->base + getArgA(i)));
            for (int j = 0; j < n; j++) {
                // Read through ci->base on every round, and copied before tableSetInt, which may
                // have to grow the table.
                VmValue v = ci->base[getArgA(i) + 1 + j];
                *tableSetInt(L, h, first + j) = v;
            }
        });
    }
    NEXT();
}

op_CLOSEUPVALUES:
    // Detaches captured registers from A upwards, so that reusing them does not change what
    // closures see.
    closeUpvalues(L, RA);
    NEXT();

op_CLOSURE: {
    VmPrototype* p = cl->proto->p[getArgBx(i)];
    int nup = p->nups;
    // The closure is in its register before checkGC runs. pc moves past the capture words, which
    // are data here and must not be dispatched, and is saved again to match.
    PROTECT({
        ScriptClosure* ncl = newScriptClosure(L, p, cl->globals);
        for (int j = 0; j < nup; j++) {
            // Each word after the instruction describes one capture: either share an upvalue of
            // the enclosing function, or capture a register of this frame, where findUpvalue lets
            // closures over the same variable share it.
            Instruction u = pc[j];
            if (getOpCode(u) == OP_GETUPVALUE)
                ncl->upvalues()[j] = cl->upvalues()[getArgB(u)];
            else
                ncl->upvalues()[j] = findUpvalue(L, ci->base + getArgB(u));
        }
        ci->base[getArgA(i)] = functionValue(ncl);
        pc += nup;
        SAVEPC();
        checkGC(L);
    });
    NEXT();
}

op_METHOD: {
    VmValue t = *RB;
    VmValue key = *RKC;
    if (!isString(key)) {
        SAVEPC();
        return nullptr;
    }
    // The object goes in as the first argument before the method is looked up. Both operands were
    // copied beforehand, since either may live in A or A + 1.
    RA[1] = t;
    if (LIKELY(isTable(t))) {
        const VmValue* v = findThroughIndexTables(g, tableOf(t), key);
        if (v) {
            *RA = *v;
            NEXT();
        }
    }
    VmValue r;
    PROTECT(r = getTableGeneric(L, t, key, 1, static_cast<int>(getArgB(i))));
    *RA = r;
    NEXT();
}

#undef REFRESH_DISPATCH
#undef SAVEPC
#undef RELOAD
#undef PROTECT
#undef NEXT
#undef A_
#undef RA
#undef RB
#undef RKB
#undef RKC
#undef DOJUMP
#undef RAISE
#undef ARITH_FAST
#undef ARITH_CHECKED
#undef ARITH_INT
#undef POLL
#undef COND_JUMP
}

}  // namespace vm

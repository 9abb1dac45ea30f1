// Debug information: current lines, variable names for error messages, frame
// queries for the error context and the trace, and hook installation.
#include <cstdio>
#include <cstring>

#include "vm/state.h"

namespace vm {

// The saved pc points one past the instruction being run, so savedpc == code + 5 gives 4. Native
// frames and frames without a savedpc give -1, which must not be used as an index.
int currentPc(VmState*, CallFrame* ci) {
    if (!isScriptFrame(ci) || !ci->savedpc) return -1;
    const VmPrototype* p = frameClosure(ci)->proto;
    return static_cast<int>(ci->savedpc - p->code) - 1;
}

int currentLine(VmState* L, CallFrame* ci) {
    int pc = currentPc(L, ci);
    if (pc < 0) return -1;
    const VmPrototype* p = frameClosure(ci)->proto;
    // Zero means the prototype carries no line table, while -1 above means there is no current
    // instruction. A pc past the table takes its last line.
    if (p->sizeLineinfo == 0) return 0;
    if (pc >= p->sizeLineinfo) pc = p->sizeLineinfo - 1;
    return p->lineinfo[pc];
}

namespace {

// Position of the last instruction before lastpc that set register reg,
// following forward jumps that stay before lastpc; -1 when none.
int findSetter(const VmPrototype* p, int lastpc, int reg) {
    int last = -1;
    for (int pc = 0; pc < lastpc && pc < p->sizeCode; pc++) {
        Instruction i = p->code[pc];
        OpCode op = getOpCode(i);
        if (op >= NUM_OPCODES) continue;
        int a = static_cast<int>(getArgA(i));
        int b = static_cast<int>(getArgB(i));
        if ((kOpModes[op] & MODE_SETS_A) && a == reg) last = pc;
        switch (op) {
            // LOADNIL fills the whole range a to b, so a register in the middle of it counts as
            // set here.
            case OP_LOADNIL:
                if (a <= reg && reg <= b) last = pc;
                break;
            case OP_METHOD:
                if (reg == a + 1) last = pc;
                break;
            // A call may overwrite its own register and everything above it, so an earlier setter
            // no longer explains the value.
            case OP_CALL:
            case OP_TAILCALL:
            case OP_ITERCALL:
                if (reg >= a) last = pc;
                break;
            case OP_JMP:
            case OP_FORSTEP:
            case OP_ITERPREP: {
                int off = op == OP_JMP ? getArgSJ(i) : getArgSBx(i);
                int dest = pc + 1 + off;
                // The loop's own pc++ completes the jump: at pc 3 with off 4, dest is 8, pc
                // becomes 7 and then 8. Backward jumps and jumps past lastpc are not followed, and
                // the scan goes on with the next instruction.
                if (pc < dest && dest <= lastpc) pc += off;
                break;
            }
            case OP_CLOSURE:
                // The words after CLOSURE, one for each upvalue of the new function, are operands
                // rather than instructions, so the scan steps over them.
                if (getArgBx(i) < static_cast<uint32_t>(p->sizeP)) pc += p->p[getArgBx(i)]->nups;
                break;
            default:
                break;
        }
    }
    return last;
}

// Gives nullptr when rk is a register, when the index lies outside k, or when the constant is not
// a string.
const char* stringConstant(const VmPrototype* p, uint32_t rk) {
    if (!isConstantRK(rk)) return nullptr;
    uint32_t k = rkConstIndex(rk);
    if (k < static_cast<uint32_t>(p->sizeK) && isString(p->k[k])) return stringOf(p->k[k])->data();
    return nullptr;
}

void chunkId(char* out, const char* source, size_t bufflen) {
    if (*source == '=') {
        std::snprintf(out, bufflen, "%s", source + 1);
    } else if (*source == '@') {
        source++;
        size_t l = std::strlen(source);
        // The reserve covers the leading dots and the terminator. With bufflen 60, room is 52, and
        // a 70-character name becomes "..." plus its last 52 characters, since the end of a path
        // tells more than its start.
        size_t room = bufflen - sizeof(" `...' ");
        if (l > room)
            std::snprintf(out, bufflen, "...%s", source + (l - room));
        else
            std::snprintf(out, bufflen, "%s", source);
    } else {
        // Only the first line of the source text is quoted. The subtraction below is unsigned, so
        // bufflen must be larger than the decoration it reserves.
        size_t len = std::strcspn(source, "\n");
        size_t room = bufflen - sizeof(" [string \"...\"] ");
        if (len > room) len = room;
        // A character left at len means the text was cut, by a newline or by room, and the dots
        // show it.
        if (source[len] != '\0')
            std::snprintf(out, bufflen, "[string \"%.*s...\"]", static_cast<int>(len), source);
        else
            std::snprintf(out, bufflen, "[string \"%s\"]", source);
    }
}

// Searches the globals backwards, from value to name, by walking every node. A function stored
// under several names gets whichever is met first.
const char* globalNameOf(VmState* L, VmValue f) {
    if (!isTable(L->globals)) return nullptr;
    VmTable* g = tableOf(L->globals);
    for (int i = static_cast<int>(g->nodeCount()) - 1; i >= 0; i--) {
        TableNode* n = &g->nodes[i];
        if (rawEqual(f, n->value) && isString(n->key)) return stringOf(n->key)->data();
    }
    return nullptr;
}

const char* calledName(VmState* L, CallFrame* ci, const char** name) {
    // A frame entered through tail calls has lost its real caller, and a native caller has no
    // bytecode to inspect, so neither can supply a name.
    if ((isScriptFrame(ci) && ci->tailcalls > 0) || ci - 1 <= L->baseCi || !isScriptFrame(ci - 1))
        return nullptr;
    CallFrame* caller = ci - 1;
    int pc = currentPc(L, caller);
    const VmPrototype* p = frameClosure(caller)->proto;
    if (pc < 0 || pc >= p->sizeCode) return nullptr;
    Instruction i = p->code[pc];
    if (getOpCode(i) == OP_CALL || getOpCode(i) == OP_TAILCALL)
        return getObjectName(L, caller, static_cast<int>(getArgA(i)), name);
    return nullptr;
}

// The source pointer is borrowed from the prototype's string, while shortSrc is a copy that
// chunkId writes into ar.
void describeFunction(VmValue f, VmDebug* ar) {
    VmClosure* cl = closureOf(f);
    if (cl->isNative) {
        ar->source = "=[C]";
        ar->linedefined = -1;
        ar->what = "C";
    } else {
        const VmPrototype* p = asScript(cl)->proto;
        ar->source = p->source ? p->source->data() : "?";
        ar->linedefined = p->lineDefined;
        ar->what = p->lineDefined == 0 ? "main" : "Lumivista";
    }
    chunkId(ar->shortSrc, ar->source, VM_SHORTSRC);
}

}  // namespace

const char* getObjectName(VmState* L, CallFrame* ci, int reg, const char** name) {
    *name = nullptr;
    if (!isScriptFrame(ci)) return nullptr;
    const VmPrototype* p = frameClosure(ci)->proto;
    int pc = currentPc(L, ci);
    if (pc < 0) return nullptr;
    // Each pass asks for an active local first (registers count from 0, locals from 1), then looks
    // at the instruction that last filled the register.
    for (int depth = 0; depth < 256; depth++) {
        *name = getLocalName(p, reg + 1, pc);
        if (*name) return "local";
        int at = findSetter(p, pc, reg);
        if (at < 0) return nullptr;
        Instruction i = p->code[at];
        switch (getOpCode(i)) {
            case OP_GETGLOBAL: {
                uint32_t g = getArgBx(i);
                if (g < static_cast<uint32_t>(p->sizeK) && isString(p->k[g])) {
                    *name = stringOf(p->k[g])->data();
                    return "global";
                }
                return nullptr;
            }
            case OP_MOVE: {
                int a = static_cast<int>(getArgA(i)), b = static_cast<int>(getArgB(i));
                // A copy from a lower register is traced to its origin: MOVE 5 2 continues with
                // register 2. Since reg only gets smaller, the chain ends.
                if (b < a) {
                    reg = b;
                    continue;
                }
                return nullptr;
            }
            case OP_GETINDEX:
                *name = stringConstant(p, getArgC(i));
                return *name ? "field" : nullptr;
            case OP_METHOD:
                *name = stringConstant(p, getArgC(i));
                return *name ? "method" : nullptr;
            default:
                return nullptr;
        }
    }
    return nullptr;
}

// Each script frame also stands for the levels its tail calls replaced. With tailcalls 2 on the
// current frame, level 3 goes to 2, then 0, and lands on its caller. Level 1 ends at -2, which is
// a lost level.
int vmGetStack(VmState* L, int level, VmDebug* ar) {
    CallFrame* ci;
    for (ci = L->ci; level > 0 && ci > L->baseCi; ci--) {
        level--;
        if (isScriptFrame(ci)) level -= ci->tailcalls;
    }
    if (level > 0 || ci == L->baseCi) return 0;
    // Index 0 is free to mark a lost level because baseCi itself is never reported as a frame.
    ar->frameIndex = level < 0 ? 0 : static_cast<int>(ci - L->baseCi);
    return 1;
}

int vmGetInfo(VmState* L, const char* what, VmDebug* ar) {
    CallFrame* ci = nullptr;
    VmValue f;
    // With '>' the function is taken from the stack top instead of from a frame, and ci stays null
    // as the sign of that for the code below.
    if (*what == '>') {
        what++;
        if (L->top <= L->base || !isFunction(L->top[-1])) vmRaiseError(L, ERR_FUNCEXPECTED);
        f = L->top[-1];
    } else if (ar->frameIndex == 0) {
        // a level lost to tail calls
        for (; *what; what++) {
            if (*what == 'S') {
                ar->source = "=(tail call)";
                ar->what = "tail";
                ar->linedefined = -1;
                chunkId(ar->shortSrc, ar->source, VM_SHORTSRC);
            } else if (*what == 'l') {
                ar->currentline = -1;
            } else if (*what == 'u') {
                ar->nups = 0;
            } else if (*what == 'n') {
                ar->name = nullptr;
                ar->namewhat = "";
            } else {
                return 0;
            }
        }
        return 1;
    } else {
        ci = L->baseCi + ar->frameIndex;
        f = ci->base[-1];
    }
    int status = 1;
    for (; *what; what++) {
        switch (*what) {
            case 'S': describeFunction(f, ar); break;
            case 'l': ar->currentline = ci && isScriptFrame(ci) ? currentLine(L, ci) : -1; break;
            case 'u': ar->nups = closureOf(f)->nupvalues; break;
            case 'n': {
                ar->namewhat = ci ? calledName(L, ci, &ar->name) : nullptr;
                // The test on namewhat comes first because calledName can return without having
                // written name.
                if (!ar->namewhat || !ar->name) {
                    ar->name = globalNameOf(L, f);
                    ar->namewhat = ar->name ? "global" : "";
                }
                break;
            }
            default: status = 0;
        }
    }
    // Only the '>' form gets here without a frame, so this pops the function it was given.
    if (!ci) L->top--;
    return status;
}

// On success the local's value is pushed and its name returned; on nullptr the stack is unchanged.
const char* vmGetLocal(VmState* L, const VmDebug* ar, int n) {
    if (ar->frameIndex <= 0) return nullptr;
    CallFrame* ci = L->baseCi + ar->frameIndex;
    if (!isScriptFrame(ci)) return nullptr;
    const char* name = getLocalName(frameClosure(ci)->proto, n, currentPc(L, ci));
    if (name) {
        checkStack(L, 1);
        *L->top++ = ci->base[n - 1];
    }
    return name;
}

void vmSetHook(VmState* L, VmHook func, int mask, int count) {
    if (count <= 0) mask &= ~VM_MASKCOUNT;
    // Hook and mask are cleared together, so one is never set without the other. VM_MASKCOUNT
    // alone with count 0 loses its bit above and ends up here.
    if (!func || mask == 0) {
        mask = 0;
        func = nullptr;
    }
    L->hook = func;
    L->basehookcount = count;
    L->hookcount = count;
    L->hookmask = static_cast<uint8_t>(mask);
    L->hookinit = 0;
}

VmHook vmGetHook(VmState* L) { return L->hook; }
int vmGetHookMask(VmState* L) { return L->hookmask; }
int vmGetHookCount(VmState* L) { return L->basehookcount; }

}  // namespace vm

// Internal state of the VM: the global record, threads, call frames, the
// unwinding exception and the helpers shared by the VM's own files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/alloc.h"
#include "vm/object.h"
#include "vm/vm.h"

namespace vm {

// Metamethod events; the number indexes VmGlobal::tmName.
enum TmEvent : uint8_t {
    TM_INDEX, TM_NEWINDEX, TM_GC, TM_MODE, TM_EQ,
    TM_ADD, TM_SUB, TM_MUL, TM_DIV, TM_DIVINT, TM_MOD, TM_LSH, TM_RSH, TM_OR, TM_AND, TM_XOR, TM_POW,
    TM_UNM, TM_NOT, TM_LT, TM_LE, TM_CONCAT, TM_CALL,
    TM_N
};

// CallFrame::state flags.
inline constexpr uint8_t FRAME_NATIVE = 1;
inline constexpr uint8_t FRAME_INLOOP = 2;      // running inside an interpreter loop
inline constexpr uint8_t FRAME_CALLING = 4;     // calling a script function from that loop
inline constexpr uint8_t FRAME_SAVEDPC = 8;     // savedpc valid
inline constexpr uint8_t FRAME_YIELD = 16;      // yield requested

struct CallFrame {
    VmValue* base;                // first register / first argument (function at base - 1)
    VmValue* top;                 // highest slot the function may use
    const Instruction* savedpc;   // next instruction; also the line tracer's remembered position
    const Instruction** pcRef;    // the loop's pc local (FRAME_INLOOP)
    int32_t tailcalls;            // calls lost by tail calls that reused this frame
    int32_t nresults;             // results wanted by the caller
    uint8_t state;
};

inline constexpr int VM_MAXCALLS = 4096;       // frames
inline constexpr int VM_MAXCCALLS = 200;       // nested native calls
inline constexpr int VM_BASIC_STACK = 45;      // 40 usable + 5 spare
inline constexpr int VM_EXTRA_STACK = 5;
inline constexpr int VM_BASIC_CI = 8;

struct StringTable {
    VmString** hash;
    uint32_t nuse;
    uint32_t size;
};

struct GosubEntry {
    const VmPrototype* proto;
    int32_t pc;  // index of the instruction to continue at
};

struct VmGlobal {
    StringTable strt;
    GcObject* rootgc;       // all collectable objects except strings, userdata, open upvalues
    GcObject* rootudata;    // all userdata
    GcObject* tmudata;      // userdata awaiting their finaliser
    char* buffer;           // shared string-building buffer
    size_t buffsize;
    size_t gcThreshold;
    size_t nblocks;         // bytes allocated
    SmallHeap heap;         // blocks up to SMALL_MAX bytes (gc.cpp)
    NativeFunction panic;
    VmValue registry;
    VmValue defaultMeta;
    VmValue tableStep;      // the iterator that a generic loop over a table calls
    VmState* mainthread;
    TableNode dummynode;
    VmString* tmName[TM_N];
    int gcRunning;
    size_t memLimit;  // 0 = none
    size_t maxString; // longest string, VM_MAX_STRING unless a test lowered it
    // process-wide globals of the interpreter and error handling
    VmShared shared;
    GosubEntry gosub[SUBROUTINE_STACK_SIZE];
    int gosubCount;
    int callPosition;
    int jumpOffset;
};

struct VmState : GcObject {
    VmValue* top;
    VmValue* base;
    VmGlobal* g;
    CallFrame* ci;
    VmValue* stackLast;   // last usable slot
    VmValue* stack;
    int stackSize;
    CallFrame* endCi;
    CallFrame* baseCi;
    int sizeCi;
    uint16_t nCcalls;
    uint8_t hookmask;
    uint8_t allowhook;
    uint8_t hookinit;
    uint8_t status;       // 1 = suspended in a yield
    int basehookcount;
    int hookcount;
    VmHook hook;
    VmValue globals;
    VmUpvalue* openupval;
    GcObject* gclist;
    int recoverDepth;     // active protected calls on this thread
    int errfunc;
    int manyResults;      // result count left by vmReturnResults for VM_MANY_RESULTS
    VmDebug hookAr;       // reused by every hook call
};

// Unwinding inside the VM; caught by the protected-call boundaries only.
struct VmUnwind {
    int code;
};
// Thrown by vmFailCommand; the native call that runs the command catches it
// and treats the code as the command's result.
struct VmCommandFailure : VmUnwind {};

// --- memory (gc.cpp) -------------------------------------------------------------
// Moves a block to a new size (0 frees it), keeping nblocks and the memory
// limit; raises ERR_MEM. oldsize must be the size the block was made with.
// The general case; vmRealloc, vmAlloc and vmFree below inline the pooled ones.
void* vmReallocGeneral(VmState* L, void* block, size_t oldsize, size_t size);
inline void* vmAlloc(VmState* L, size_t size) {
    VmGlobal* g = L->g;
    if (SMALL_POOLED && isSmallSize(size) && (!g->memLimit || g->nblocks + size <= g->memLimit)) {
        if (void* b = smallAlloc(&g->heap, size)) {
            g->nblocks += size;
            return b;
        }
    }
    return vmReallocGeneral(L, nullptr, 0, size);
}
inline void vmFree(VmState* L, void* block, size_t size) {
    if (SMALL_POOLED && isSmallSize(size)) {
        if (!block) return;
        smallFree(&L->g->heap, block, size);
        L->g->nblocks -= size;
        return;
    }
    vmReallocGeneral(L, block, size, 0);
}
inline void* vmRealloc(VmState* L, void* block, size_t oldsize, size_t size) {
    if (!block) return size ? vmAlloc(L, size) : nullptr;
    if (size == 0) {
        vmFree(L, block, oldsize);
        return nullptr;
    }
    return vmReallocGeneral(L, block, oldsize, size);
}
template <class T>
T* vmNewArray(VmState* L, size_t n) { return static_cast<T*>(vmAlloc(L, n * sizeof(T))); }
template <class T>
void vmFreeArray(VmState* L, T* p, size_t n) { vmFree(L, p, n * sizeof(T)); }
void linkObject(VmState* L, GcObject* o, VmTag kind);
void collectGarbage(VmState* L);
inline void checkGC(VmState* L) {
    if (L->g->nblocks >= L->g->gcThreshold) collectGarbage(L);
}
void freeAllObjects(VmState* L);
void callAllFinalizers(VmState* L);

// --- strings (string.cpp) -----------------------------------------------------------
uint32_t stringHash(const char* s, size_t len);
VmString* newString(VmState* L, const char* s, size_t len);
VmString* newString(VmState* L, const char* s);
void resizeStringTable(VmState* L, uint32_t newsize);
void freeString(VmState* L, VmString* s);
// "%.14g" text of a number into out (NUMBER_TEXT_MAX bytes, not terminated);
// returns its length.
inline constexpr size_t NUMBER_TEXT_MAX = 32;
size_t formatNumber(double n, char* out);
// "%.14g" text of a number, interned.
VmString* numberToString(VmState* L, double n);
// The string-to-number rule; false when the text does not convert.
bool stringToNumber(const char* s, size_t len, double* out);
// Arithmetic operand rule: number as is, nil as 0, convertible string.
inline bool toArithNumber(VmValue v, double* out);
// In-place conversion of a number or nil slot into a string.
bool toStringInPlace(VmState* L, VmValue* slot);
char* openBuffer(VmState* L, size_t n);

// --- closures and upvalues (func.cpp) -------------------------------------------------
NativeClosure* newNativeClosure(VmState* L, NativeFunction f, int nups);
ScriptClosure* newScriptClosure(VmState* L, VmPrototype* p, VmValue globals);
VmPrototype* newPrototype(VmState* L);
void freePrototype(VmState* L, VmPrototype* p);
void freeClosure(VmState* L, VmClosure* c);
VmUpvalue* findUpvalue(VmState* L, VmValue* level);
void closeUpvalues(VmState* L, VmValue* level);
VmUserdata* newUserdata(VmState* L, size_t size);
// Name of local variable n (1-based) active at pc, or nullptr.
const char* getLocalName(const VmPrototype* p, int n, int pc);

// --- stack and calls (call.cpp) --------------------------------------------------------
void growStack(VmState* L, int n);
inline void checkStack(VmState* L, int n) {
    if ((char*)L->stackLast - (char*)L->top <= (ptrdiff_t)(n * sizeof(VmValue))) growStack(L, n);
}
inline void incrTop(VmState* L) {
    ++L->top;
    if (L->top >= L->stackLast) growStack(L, 1);
}
void reallocStack(VmState* L, int newsize);
void reallocCI(VmState* L, int newsize);
// Starts a call of the value at func with the arguments up to the top. Returns
// nullptr when a script frame is ready to run; otherwise the native call is
// done and *nativeResult holds its result (the count of results below the top,
// at most VM_MAX_RESULTS even when there are more; an error code, a jump
// marker or VM_YIELD).
VmValue* preCall(VmState* L, VmValue* func, int nresults, int* nativeResult);
// The native function behind a generic loop over a table: (table, key) gives
// the next key and value, or nil after the last field (the steps of vmNext).
int tableStep(VmState* L);
// Finishes the call of the current frame with results from firstResult to top.
void postCall(VmState* L, VmValue* firstResult);
// Calls the value at func from native code (recursing into the interpreter);
// returns the error code of a native callee, 0 otherwise.
int callValue(VmState* L, VmValue* func, int nresults);
VmValue* execute(VmState* L);
void callHook(VmState* L, int event, int line);
// Raises code with the error text set to the name of register reg of the
// running script frame ("??" when unknown or reg < 0) followed by suffix.
[[noreturn]] void raiseWithName(VmState* L, int code, int reg, const char* suffix);
void setErrorText(VmState* L, const char* text);
int currentLine(VmState* L, CallFrame* ci);
int currentPc(VmState* L, CallFrame* ci);
void defaultCommandFailed(VmState* L, int code);
// Name of the value in register reg of the script frame ci ("local", "global",
// "field", "method"); nullptr when unknown.
const char* getObjectName(VmState* L, CallFrame* ci, int reg, const char** name);

inline VmGlobal* G(VmState* L) { return L->g; }
inline bool isScriptFrame(const CallFrame* ci) { return !(ci->state & FRAME_NATIVE); }
inline ScriptClosure* frameClosure(const CallFrame* ci) {
    return asScript(closureOf(ci->base[-1]));
}

// --- truth ------------------------------------------------------------------------
// nil, false, the number 0 (either sign) and the empty string are false.
inline bool isFalse(VmValue v) {
    if (isNumber(v)) return (v.bits << 1) == 0;
    if (v.bits == vb::NIL || v.bits == vb::FALSE_) return true;
    return isString(v) && stringOf(v)->length == 0;
}

inline bool toArithNumber(VmValue v, double* out) {
    if (isNumber(v)) { *out = numberOf(v); return true; }
    if (isNil(v)) { *out = 0; return true; }
    if (isString(v)) {
        const VmString* s = stringOf(v);
        return stringToNumber(s->data(), s->length, out);
    }
    return false;
}

}  // namespace vm

// Creating and closing the VM, coroutine threads, collector settings and the
// registry helpers used by the runtime.
#include <cstdlib>
#include <cstring>
#include <new>

#include "vm/meta.h"
#include "vm/table.h"

namespace vm {

// Builds a VM in a single block, runs coroutines on it and takes it down again. vmNewState fills
// in plain defaults, then openState allocates the stack, the base tables and the interned names,
// and an exception there ends in closeState and a null result. vmResume and vmYield hand control
// back and forth through the thread's status, its frames and FRAME_YIELD. The collector settings
// and registry helpers work on the VmGlobal that the threads of one VM share.
int protectedRun(VmState* L, int (*body)(VmState*, void*), void* data);

namespace {

// The thread must stay the first member: closeState casts the main thread's pointer back to the
// block in order to free it.
struct StateBlock {
    VmState l;
    VmGlobal g;
};

// Indexed by TmEvent, so the order must match that enum; a swapped pair would attach an event to
// the wrong name.
const char* const kTmNames[TM_N] = {
    "__index", "__newindex", "__gc", "__mode", "__eq", "__add", "__sub", "__mul",
    "__div", "__divint", "__mod", "__lsh", "__rsh", "__or", "__and", "__xor",
    "__pow", "__unm", "__not", "__lt", "__le", "__concat", "__call",
};

void preinitState(VmState* L, VmGlobal* g) {
    L->g = g;
    L->kind = VT_THREAD;
    L->marks = 0;
    L->next = nullptr;
    L->top = L->base = L->stack = L->stackLast = nullptr;
    L->stackSize = 0;
    L->ci = L->baseCi = L->endCi = nullptr;
    L->sizeCi = 0;
    L->nCcalls = 0;
    L->hookmask = 0;
    L->allowhook = 1;
    L->hookinit = 0;
    L->status = 0;
    L->basehookcount = 0;
    L->hookcount = 0;
    L->hook = nullptr;
    L->globals = NIL_VALUE;
    L->openupval = nullptr;
    L->gclist = nullptr;
    L->recoverDepth = 0;
    L->errfunc = 0;
    L->manyResults = 0;
    new (&L->hookAr) VmDebug();
}

void stackInit(VmState* L1, VmState* L) {
    L1->stack = vmNewArray<VmValue>(L, VM_BASIC_STACK);
    L1->stackSize = VM_BASIC_STACK;
    for (int i = 0; i < VM_BASIC_STACK; i++) L1->stack[i] = NIL_VALUE;
    L1->stackLast = L1->stack + (VM_BASIC_STACK - VM_EXTRA_STACK) - 1;
    L1->baseCi = vmNewArray<CallFrame>(L, VM_BASIC_CI);
    L1->sizeCi = VM_BASIC_CI;
    L1->ci = L1->baseCi;
    L1->endCi = L1->baseCi + VM_BASIC_CI - 1;
    CallFrame* ci = L1->ci;
    std::memset(ci, 0, sizeof *ci);
    ci->state = FRAME_NATIVE;
    L1->top = L1->stack + 1;  // slot 0 holds nil
    L1->base = ci->base = L1->top;
    ci->top = L1->top + VM_MINSTACK;
}

int openState(VmState* L, void*) {
    VmGlobal* g = G(L);
    stackInit(L, L);
    VmTable* meta = newTable(L, 0, 0);  // its own metatable
    // Set before the next tables are made, because newTable gives them this table as metatable.
    g->defaultMeta = tableValue(meta);
    L->globals = tableValue(newTable(L, 0, 4));
    g->registry = tableValue(newTable(L, 4, 4));
    g->tableStep = functionValue(newNativeClosure(L, tableStep, 0));
    // Must precede the first newString, which masks the hash with size - 1 and reads that bucket.
    resizeStringTable(L, 32);
    for (int e = 0; e < TM_N; e++) {
        g->tmName[e] = newString(L, kTmNames[e]);
        g->tmName[e]->marks |= MARK_FIXED;
    }
    newString(L, "not enough memory")->marks |= MARK_FIXED;
    g->gcThreshold = 4 * g->nblocks;
    return 0;
}

void closeState(VmState* L) {
    VmGlobal* g = G(L);
    // Objects go first, since freeing strings still updates the string table; the heap goes after
    // the last vmFree and the block last, as it holds both L and g.
    freeAllObjects(L);
    vmFreeArray(L, g->strt.hash, g->strt.size);
    vmFree(L, g->buffer, g->buffsize);
    vmFreeArray(L, L->baseCi, L->sizeCi);
    vmFreeArray(L, L->stack, L->stackSize);
    smallRelease(&g->heap);
    StateBlock* b = reinterpret_cast<StateBlock*>(L);
    b->g.shared.~VmShared();
    std::free(b);
}

int finalizeAll(VmState* L, void*) {
    callAllFinalizers(L);
    return 0;
}

}  // namespace

VmState* vmNewState() {
    StateBlock* b = static_cast<StateBlock*>(std::calloc(1, sizeof(StateBlock)));
    if (!b) return nullptr;
    VmState* L = &b->l;
    VmGlobal* g = &b->g;
    new (&g->shared) VmShared();
    preinitState(L, g);
    g->mainthread = L;
    g->strt = StringTable{nullptr, 0, 0};
    g->rootgc = g->rootudata = g->tmudata = nullptr;
    g->buffer = nullptr;
    g->buffsize = 0;
    g->nblocks = sizeof(StateBlock);
    g->heap = SmallHeap{};
    g->gcThreshold = SIZE_MAX;  // no collection while opening
    g->panic = nullptr;
    g->registry = g->defaultMeta = g->tableStep = NIL_VALUE;
    g->dummynode = TableNode{NIL_VALUE, NIL_VALUE, nullptr};
    g->gcRunning = 0;
    g->memLimit = 0;
    g->maxString = VM_MAX_STRING;
    g->gosubCount = 0;
    g->callPosition = 0;
    g->jumpOffset = 0;
    // The stack does not exist yet, so run the opening under a plain guard.
    L->recoverDepth = 1;
    try {
        openState(L, nullptr);
    } catch (...) {
        L->recoverDepth = 0;
        closeState(L);
        return nullptr;
    }
    L->recoverDepth = 0;
    return L;
}

void vmClose(VmState* L) {
    L = G(L)->mainthread;
    closeUpvalues(L, L->stack);
    // An error in a finaliser ends the round with a nonzero code, so the frames, stack and native
    // call depth are reset and finalisation is started again until a round completes.
    do {
        L->ci = L->baseCi;
        L->base = L->top = L->ci->base;
        L->nCcalls = 0;
    } while (protectedRun(L, finalizeAll, nullptr) != 0);
    closeState(L);
}

VmShared& vmShared(VmState* L) { return G(L)->shared; }

NativeFunction vmAtPanic(VmState* L, NativeFunction panicf) {
    NativeFunction old = G(L)->panic;
    G(L)->panic = panicf;
    return old;
}

void vmSetMemoryLimit(VmState* L, size_t bytes) { G(L)->memLimit = bytes; }

size_t vmMaxStringLength(VmState* L) { return G(L)->maxString; }
void vmSetMaxStringLength(VmState* L, size_t bytes) { G(L)->maxString = bytes < VM_MAX_STRING ? bytes : VM_MAX_STRING; }

// --- threads ------------------------------------------------------------------

VmState* vmNewThread(VmState* L) {
    checkGC(L);
    VmState* L1 = static_cast<VmState*>(vmAlloc(L, sizeof(VmState)));
    preinitState(L1, G(L));
    linkObject(L, L1, VT_THREAD);
    try {
        stackInit(L1, L);
    } catch (...) {
        // the collector frees the half-built thread; leave it consistent
        if (!L1->stack) L1->stackSize = 0;
        throw;
    }
    L1->globals = L->globals;
    L1->hookmask = L->hookmask;
    L1->basehookcount = L->basehookcount;
    L1->hookcount = L->basehookcount;
    L1->hook = L->hook;
    *L->top = threadValue(L1);
    incrTop(L);
    return L1;
}

namespace {

// Three ways in: a thread at its base frame calls the function below the arguments, a yielded
// native call is finished with the arguments as its results, and a yielded script frame just goes
// on in execute.
int resumeBody(VmState* L, void* ud) {
    int nargs = *static_cast<int*>(ud);
    CallFrame* ci = L->ci;
    VmValue* first;
    if (ci == L->baseCi) {
        int nr = 0;
        first = preCall(L, L->top - (nargs + 1), VM_MULTRET, &nr);
        if (first) {  // a native function ran to completion
            if (nr == VM_YIELD) {
                L->status = 1;
                return 0;
            }
            postCall(L, first);
            return nr >= 1000 ? nr : 0;
        }
    } else if (ci->state & FRAME_NATIVE) {
        // finish the CALL that yielded; the resume arguments are its results
        int wanted = ci->nresults;
        postCall(L, L->top - nargs);
        // A caller wanting a fixed number of results gets its frame's full register range back;
        // with a negative count, top stays as the end of the results.
        if (wanted >= 0) L->top = L->ci->top;
        if (L->ci == L->baseCi) return 0;
    } else {
        ci->state &= static_cast<uint8_t>(~FRAME_YIELD);
    }
    first = execute(L);
    if (!first) {
        // A null result has two meanings; the flag tells a yield, which keeps the frames for the
        // next resume, from an early end.
        if (L->ci->state & FRAME_YIELD) {
            L->status = 1;
            return 0;
        }
        // The run ended early: the thread is finished with no results.
        closeUpvalues(L, L->stack);
        L->ci = L->baseCi;
        L->base = L->top = L->ci->base;
        return 0;
    }
    postCall(L, first);
    return 0;
}

}  // namespace

int vmResume(VmState* co, int nargs) {
    if (co->status != 1 && co->ci != co->baseCi) return ERR_WRONGUSAGE;
    // A thread not yet started needs the function and its arguments: nargs 2 takes three values. A
    // failed thread was reset to top equal to base, so it is refused here even with nargs 0.
    if (co->status != 1 && co->top - co->base < nargs + 1) return ERR_WRONGUSAGE;
    co->status = 0;
    uint16_t oldCcalls = co->nCcalls;
    // vmYield refuses while nCcalls is above 0, so the thread starts from 0 and gets its old count
    // back afterwards.
    co->nCcalls = 0;
    int status = protectedRun(co, resumeBody, &nargs);
    co->nCcalls = oldCcalls;
    if (status != 0) {
        // a failed thread is dead: drop its frames
        co->status = 0;
        closeUpvalues(co, co->stack);
        co->ci = co->baseCi;
        co->base = co->top = co->ci->base;
    }
    return status;
}

int vmYield(VmState* L, int nresults) {
    CallFrame* ci = L->ci;
    if (L->nCcalls > 0 || L == G(L)->mainthread) vmRaiseError(L, ERR_WRONGUSAGE);
    if (ci->state & FRAME_NATIVE) {
        // The caller has to be a script frame, as resumeBody completes the call and then continues
        // in execute.
        if (ci - 1 == L->baseCi || ((ci - 1)->state & FRAME_NATIVE)) vmRaiseError(L, ERR_WRONGUSAGE);
        if (L->top - nresults > L->base) {
            // Moves the yielded values down to the frame's base: with base 5, top 9 and nresults
            // 2, slots 7 and 8 go to 5 and 6 and top becomes 7. Ascending order is right for
            // overlapping ranges, since the target lies lower.
            for (int j = 0; j < nresults; j++) L->base[j] = L->top[-nresults + j];
            L->top = L->base + nresults;
        }
    }
    ci->state |= FRAME_YIELD;
    return VM_YIELD;
}

int vmThreadStatus(VmState* co) { return co->status; }

// --- collector ----------------------------------------------------------------

int vmGetGCThreshold(VmState* L) {
    size_t t = G(L)->gcThreshold >> 10;
    return t > INT32_MAX ? INT32_MAX : static_cast<int>(t);
}
int vmGetGCCount(VmState* L) { return static_cast<int>(G(L)->nblocks >> 10); }
size_t vmGetGCBytes(VmState* L) { return G(L)->nblocks; }

void vmSetGCThreshold(VmState* L, int kib) {
    VmGlobal* g = G(L);
    // Negative values and anything from 1 << 22 KiB (4 GiB) up switch automatic collection off.
    if (kib < 0 || kib >= (1 << 22))
        g->gcThreshold = SIZE_MAX;
    else
        g->gcThreshold = static_cast<size_t>(kib) << 10;
    // With kib 0 the threshold is 0 bytes, so this collects at once.
    checkGC(L);
}

// --- registry helpers ---------------------------------------------------------

void vmSetRegistryPointer(VmState* L, const char* key, void* p) {
    vmPushString(L, key);
    vmPushLightUserdata(L, p);
    vmRawSet(L, REGISTRY_INDEX);
}

void* vmGetRegistryPointer(VmState* L, const char* key) {
    vmPushString(L, key);
    vmRawGet(L, REGISTRY_INDEX);
    void* p = vmType(L, -1) == VT_LIGHTUSERDATA ? vmToUserdata(L, -1) : nullptr;
    vmSetTop(L, -2);
    return p;
}

void vmPushRegistryTable(VmState* L, const char* key) {
    vmPushString(L, key);
    vmRawGet(L, REGISTRY_INDEX);
    if (vmType(L, -1) == VT_TABLE) return;
    vmSetTop(L, -2);
    vmNewTable(L);
    vmPushString(L, key);
    // The copy is for vmRawSet to consume along with the key, so the new table itself stays on the
    // stack as the result.
    vmPushValue(L, -2);
    vmRawSet(L, REGISTRY_INDEX);
}

// --- interpreter control --------------------------------------------------------

int vmGetCallPosition(VmState* L) { return G(L)->callPosition; }
void vmSetJumpOffset(VmState* L, int offset) { G(L)->jumpOffset = offset; }
void vmRequestEnd(VmState* L, int on) { G(L)->shared.endRequest = on ? 1 : 0; }

}  // namespace vm

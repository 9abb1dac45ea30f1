// Stack and frame growth, starting and finishing calls, calls from native
// code, protected calls, raising errors and calling hooks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "vm/meta.h"
#include "vm/table.h"

// Manages stack and frame growth and carries calls from start to finish. callValue drives a call:
// preCall sets up the frame and runs a native function at once, or leaves a script frame for
// execute, and postCall then moves the results down and drops the frame. Errors travel as C++
// exceptions to protect, which restores the saved state; without a protected call vmThrow ends the
// process. Growing can move the stack and the frame array, so code that may trigger it holds
// offsets instead of pointers.
#define UNLIKELY_(x) __builtin_expect(!!(x), 0)

namespace vm {

// --- stack and frames -------------------------------------------------------------

void reallocStack(VmState* L, int newsize) {
    VmValue* oldstack = L->stack;
    int oldsize = L->stackSize;
    VmValue* ns = static_cast<VmValue*>(
        vmRealloc(L, L->stack, sizeof(VmValue) * oldsize, sizeof(VmValue) * newsize));
    // Fills the new part with nil so that no reader meets uninitialised values.
    for (int i = oldsize; i < newsize; i++) ns[i] = NIL_VALUE;
    L->stack = ns;
    L->stackSize = newsize;
    // The slots beyond stackLast remain a reserve that ordinary stack checks do not hand out.
    L->stackLast = ns + newsize - 1 - VM_EXTRA_STACK;
    if (ns == oldstack) return;
    L->top = ns + (L->top - oldstack);
    L->base = ns + (L->base - oldstack);
    // Open upvalues and all active frames point into the stack too, so each is rebased by its old
    // offset. Any new kind of pointer into the stack has to be added here.
    for (VmUpvalue* up = L->openupval; up; up = up->openNext) up->v = ns + (up->v - oldstack);
    for (CallFrame* ci = L->baseCi; ci <= L->ci; ci++) {
        ci->top = ns + (ci->top - oldstack);
        ci->base = ns + (ci->base - oldstack);
    }
}

void growStack(VmState* L, int n) {
    // Doubles for small requests, otherwise adds n: a stack of 40 becomes 80 for n = 10, and 140
    // plus the reserve for n = 100.
    if (n <= L->stackSize)
        reallocStack(L, 2 * L->stackSize);
    else
        reallocStack(L, L->stackSize + n + VM_EXTRA_STACK);
}

void reallocCI(VmState* L, int newsize) {
    ptrdiff_t idx = L->ci - L->baseCi;
    CallFrame* nci = static_cast<CallFrame*>(
        vmRealloc(L, L->baseCi, sizeof(CallFrame) * L->sizeCi, sizeof(CallFrame) * newsize));
    L->baseCi = nci;
    L->sizeCi = newsize;
    L->ci = nci + idx;
    // endCi is the last usable frame. nextFrame grows the array on reaching it, so its increment
    // stays in bounds.
    L->endCi = nci + newsize - 1;
}

static CallFrame* growCI(VmState* L) {
    // The doubling that first crosses VM_MAXCALLS raises the regular error below and leaves the
    // larger array as headroom. If that fills up as well, this check throws without recording
    // context. recover shrinks the array again.
    if (L->sizeCi > VM_MAXCALLS) vmThrow(L, ERR_STACK);
    reallocCI(L, 2 * L->sizeCi);
    if (L->sizeCi > VM_MAXCALLS) vmRaiseError(L, ERR_STACK);
    return ++L->ci;
}

static inline CallFrame* nextFrame(VmState* L) {
    if (UNLIKELY_(L->ci == L->endCi)) return growCI(L);
    return ++L->ci;
}

// --- hooks ----------------------------------------------------------------------------

void callHook(VmState* L, int event, int line) {
    VmHook hook = L->hook;
    // allowhook is 0 while a hook runs, so calls made by the hook do not trigger it again.
    if (!hook || !L->allowhook) return;
    // Offsets, not pointers: the hook may grow the stack.
    ptrdiff_t top = L->top - L->stack;
    ptrdiff_t ciTop = L->ci->top - L->stack;
    if (UNLIKELY_((char*)L->stackLast - (char*)L->top <= (ptrdiff_t)(VM_MINSTACK * sizeof(VmValue)) ||
                  L->ci->top < L->top + VM_MINSTACK)) {
        // Guarantees the hook VM_MINSTACK slots, both in the allocation and within the frame's
        // limit.
        checkStack(L, VM_MINSTACK);
        if (L->ci->top < L->top + VM_MINSTACK) L->ci->top = L->top + VM_MINSTACK;
    }
    // The record is reused; only the fields a hook reads first are reset.
    VmDebug& ar = L->hookAr;
    ar.event = event;
    ar.currentline = line;
    ar.name = nullptr;
    ar.namewhat = "";
    // A tail-called function no longer has a frame of its own, so its return is reported with
    // index 0.
    ar.frameIndex = (event == VM_HOOKTAILRET) ? 0 : static_cast<int>(L->ci - L->baseCi);
    L->allowhook = 0;
    hook(L, &ar);
    L->allowhook = 1;
    // Drops whatever the hook left on the stack. If the hook throws, these lines are skipped and
    // recover restores allowhook.
    L->ci->top = L->stack + ciTop;
    L->top = L->stack + top;
}

// --- errors -------------------------------------------------------------------------

void setErrorText(VmState* L, const char* text) {
    VmShared& sh = G(L)->shared;
    std::snprintf(sh.errorText, sizeof sh.errorText, "%s", text ? text : "");
}

void vmSetErrorText(VmState* L, const char* text) { setErrorText(L, text); }

void vmThrow(VmState* L, int code) {
    // Nothing up the call chain would catch an exception here, so the panic function gets a last
    // chance before the process exits.
    if (L->recoverDepth == 0) {
        NativeFunction panic = G(L)->panic;
        if (panic) panic(L);
        std::exit(20);
    }
    throw VmUnwind{code};
}

void vmFailCommand(VmState* L, int code) {
    if (L->recoverDepth == 0) vmThrow(L, code);
    // preCall catches this around the native function and treats the code as if the function had
    // returned it. A VmUnwind instead passes through to protect.
    throw VmCommandFailure{{code}};
}

void vmRaiseError(VmState* L, int code) {
    VmShared& sh = G(L)->shared;
    CallFrame* ci = L->ci;
    // Read before the throw, while the failing frame still exists; -1 means the error did not
    // arise in a script frame.
    sh.errorLine = (ci > L->baseCi && isScriptFrame(ci)) ? currentLine(L, ci) : -1;
    if (sh.recordErrorContext) sh.recordErrorContext(L);
    vmThrow(L, code);
}

void raiseWithName(VmState* L, int code, int reg, const char* suffix) {
    const char* name = nullptr;
    CallFrame* ci = L->ci;
    if (reg >= 0 && ci > L->baseCi && isScriptFrame(ci)) getObjectName(L, ci, reg, &name);
    char buf[600];
    std::snprintf(buf, sizeof buf, "%.500s%s", name ? name : "??", suffix);
    setErrorText(L, buf);
    vmRaiseError(L, code);
}

void defaultCommandFailed(VmState* L, int code) {
    VmShared& sh = G(L)->shared;
    sh.lastError = code;
    sh.errorLine = -1;
    // The failing frame is usually a native one, so the search goes outwards to the nearest script
    // frame for a line number.
    for (CallFrame* ci = L->ci; ci > L->baseCi; ci--) {
        if (isScriptFrame(ci)) {
            sh.errorLine = currentLine(L, ci);
            break;
        }
    }
    vmThrow(L, code);
}

// --- calls ------------------------------------------------------------------------------

namespace {

// Replaces a non-function at func by its "__call" handler, shifting the
// arguments up by one.
VmValue* tryFuncTm(VmState* L, VmValue* func) {
    VmValue tm = tmByValue(L, *func, TM_CALL);
    if (!isFunction(tm)) {
        int reg = static_cast<int>(func - L->ci->base);
        raiseWithName(L, ERR_FUNCDECLA, reg, "()");
    }
    ptrdiff_t funcr = func - L->stack;
    checkStack(L, 1);
    func = L->stack + funcr;
    // Shifts from the top down to free the function's slot. The called object becomes the first
    // argument: o(a, b) turns into tm(o, a, b).
    for (VmValue* p = L->top; p > func; p--) *p = p[-1];
    L->top++;
    *func = tm;
    return func;
}

// Fills missing fixed arguments with nil and packs the surplus into a table that follows them.
// With one fixed parameter and arguments 1, 2, 3, the table holds 2 at index 0, 3 at index 1 and n
// = 2.
void adjustVarargs(VmState* L, int nfixargs, VmValue* base) {
    int actual = static_cast<int>(L->top - base);
    if (actual < nfixargs) {
        checkStack(L, nfixargs - actual);
        for (; actual < nfixargs; ++actual) *L->top++ = NIL_VALUE;
    }
    actual -= nfixargs;
    VmTable* htab = newTable(L, actual, 1);
    for (int i = 0; i < actual; i++) *tableSetInt(L, htab, i) = L->top[-actual + i];
    *tableSet(L, htab, stringValue(newString(L, "n", 1))) = numberValue(actual);
    // The surplus values stay on the stack until the table holds them, and the table then takes
    // the first freed slot.
    L->top -= actual;
    *L->top = tableValue(htab);
    incrTop(L);
}

void traceNativeCall(VmState* L) {
    VmShared& sh = G(L)->shared;
    VmDebug ar;
    ar.frameIndex = static_cast<int>(L->ci - L->baseCi);
    vmGetInfo(L, "n", &ar);
    char buf[1200];
    int len = std::snprintf(buf, sizeof buf, "Now calling %s()", ar.name ? ar.name : "?");
    auto out = [&](const char* s, size_t n) {
        if (sh.debugWrite) sh.debugWrite(L, s, n);
        else std::fwrite(s, 1, n, stdout);
    };
    out(buf, static_cast<size_t>(len));
    int nargs = static_cast<int>(L->top - L->base);
    if (nargs > 0) out(" with arguments ", 16);
    for (int i = 0; i < nargs; i++) {
        VmValue v = L->base[i];
        int n = i + 1;
        switch (tagOf(v)) {
            case VT_NIL: len = std::snprintf(buf, sizeof buf, "#%d=(NIL) ", n); break;
            case VT_NUMBER: len = std::snprintf(buf, sizeof buf, "#%d=(NUMBER)%g ", n, numberOf(v)); break;
            case VT_STRING:
                len = std::snprintf(buf, sizeof buf, "#%d=(STRING)\"%.1000s\" ", n, stringOf(v)->data());
                break;
            case VT_TABLE: len = std::snprintf(buf, sizeof buf, "#%d=(TABLE)%p ", n, pointerOf(v)); break;
            case VT_FUNCTION: len = std::snprintf(buf, sizeof buf, "#%d=(FUNCPTR)%p ", n, pointerOf(v)); break;
            default: len = std::snprintf(buf, sizeof buf, "#%d=(INTERNAL)%d ", n, tagOf(v)); break;
        }
        // snprintf returns the length the full text would have had, so it is cut to what the
        // buffer really holds.
        out(buf, static_cast<size_t>(len < static_cast<int>(sizeof buf) ? len : sizeof buf - 1));
    }
    out("\n", 1);
}

// The first of a native's n results; one that claims more than it pushed gets nils.
inline VmValue* nativeResults(VmState* L, int n) {
    // A native claiming 3 results with one value in its frame gets two nils appended, so its
    // results start at base.
    if (L->top - n < L->base) {
        int have = static_cast<int>(L->top - L->base);
        checkStack(L, n - have);
        for (; have < n; have++) *L->top++ = NIL_VALUE;
    }
    return L->top - n;
}

}  // namespace

// Returns nullptr when a script frame is ready for execute. For a native function, which has
// already run, it returns the first result and stores the count or code in nativeResult.
VmValue* preCall(VmState* L, VmValue* func, int nresults, int* nativeResult) {
    if (!isFunction(*func)) func = tryFuncTm(L, func);
    ptrdiff_t funcr = func - L->stack;
    VmClosure* cl = closureOf(*func);
    if (!cl->isNative) {
        VmPrototype* p = asScript(cl)->proto;
        // Must run before the frame is entered, while L->top still marks the end of the arguments.
        if (p->isVararg) adjustVarargs(L, p->numparams, func + 1);
        checkStack(L, p->maxStackSize + VM_MINSTACK);
        CallFrame* ci = nextFrame(L);
        // Rebuilt from the offset because adjustVarargs and checkStack may have moved the stack.
        VmValue* base = L->stack + funcr + 1;
        L->base = ci->base = base;
        ci->top = base + p->maxStackSize;
        ci->savedpc = p->code;
        ci->tailcalls = 0;
        ci->nresults = nresults;
        ci->state = FRAME_SAVEDPC;
        ci->pcRef = nullptr;
        // Extra arguments are dropped; the registers above are nil.
        VmValue* top = L->top;
        VmValue* lastParam = base + p->numparams;
        // With 2 parameters, 5 registers and 3 arguments, top falls back to base + 2 and registers
        // 2 to 4 become nil.
        if (!p->isVararg && top > lastParam) top = lastParam;
        for (VmValue* end = ci->top; top < end; top++) *top = NIL_VALUE;
        L->top = ci->top;
        // Waits until the frame is complete, so the new argument table lies within the live stack.
        if (p->isVararg) checkGC(L);
        return nullptr;
    }
    checkStack(L, VM_MINSTACK);
    CallFrame* ci = nextFrame(L);
    L->base = ci->base = L->stack + funcr + 1;
    ci->top = L->top + VM_MINSTACK;
    ci->state = FRAME_NATIVE;
    ci->nresults = nresults;
    ci->tailcalls = 0;
    ci->savedpc = nullptr;
    VmShared& sh = G(L)->shared;
    if (L->hookmask & VM_MASKCALL) callHook(L, VM_HOOKCALL, -1);
    // Read again from the frame, as the hook may have moved the stack and left func dangling.
    NativeFunction f = asNative(closureOf(L->base[-1]))->f;
    if (sh.trace && !sh.endRequest) traceNativeCall(L);
    // A native call clears the previous error, except for the function that reports it, which
    // would otherwise erase what it is asked for.
    if (f != sh.getLastErrorHandler) sh.lastError = 0;
    int n;
    try {
        n = f(L);
    } catch (const VmCommandFailure& failure) {
        n = failure.code;
    } catch (const std::bad_alloc&) {  // C++ containers inside a command
        n = ERR_MEM;
    } catch (const std::length_error&) {
        n = ERR_MEM;
    }
    if (n >= 0 && n <= VM_MAX_RESULTS) {
        *nativeResult = n;
        return nativeResults(L, n);
    }
    if (n == VM_MANY_RESULTS) {
        // Counts above 999 would read as error codes: the callers see
        // VM_MAX_RESULTS, and the returned pointer marks where the results begin.
        n = L->manyResults;
        if (n < 0 || n > VM_MAX_NATIVE_STACK) n = VM_MAX_NATIVE_STACK;
        *nativeResult = VM_MAX_RESULTS;
        return nativeResults(L, n);
    }
    // These codes steer the interpreter and are no errors, so they bypass the error callback and
    // carry no results.
    if (n == VM_JUMP_AFTER || n == VM_JUMP_REPEAT || n == VM_YIELD) {
        *nativeResult = n;
        return L->top;
    }
    // An error code: the framework may run the script's error callback.
    if (sh.errorCallback) n = sh.errorCallback(L, n);
    *nativeResult = n == 0 ? 0 : n;
    return L->top;
}

void postCall(VmState* L, VmValue* firstResult) {
    if (L->hookmask & VM_MASKRET) {
        // The hooks may move the stack, so the result pointer is kept as an offset across them.
        ptrdiff_t fr = firstResult - L->stack;
        callHook(L, VM_HOOKRET, -1);
        if (isScriptFrame(L->ci)) {
            while (L->ci->tailcalls-- > 0) callHook(L, VM_HOOKTAILRET, -1);
        }
        firstResult = L->stack + fr;
    }
    CallFrame* ci = L->ci;
    // Results start in the slot the function occupied, so function and arguments disappear from
    // the caller's stack.
    VmValue* res = ci->base - 1;
    int wanted = ci->nresults;
    L->ci = ci - 1;
    L->base = L->ci->base;
    if (firstResult > L->top) firstResult = L->top;
    // A negative count keeps all results, and L->top tells the caller where they end.
    if (wanted < 0) {
        while (firstResult < L->top) *res++ = *firstResult++;
        L->top = res;
        return;
    }
    // With 3 wanted and 1 returned, one value is copied and two nils follow; surplus results are
    // dropped.
    int have = static_cast<int>(L->top - firstResult);
    int ncopy = have < wanted ? have : wanted;
    for (int i = 0; i < ncopy; i++) res[i] = firstResult[i];
    if (ncopy < wanted) {
        // Nil padding may reach beyond the callee's frame: make room first.
        if (res + wanted > L->stackLast) {
            ptrdiff_t r = res - L->stack;
            L->top = res + ncopy;
            growStack(L, static_cast<int>(res + wanted - L->stackLast) + 1);
            res = L->stack + r;
        }
        for (int i = ncopy; i < wanted; i++) res[i] = NIL_VALUE;
    }
    L->top = res + wanted;
}

int callValue(VmState* L, VmValue* func, int nresults) {
    if (++L->nCcalls >= VM_MAXCCALLS) {
        // Raises the regular error exactly at the limit. Calls made beyond it get an eighth more
        // depth, after which vmThrow gives up without recording context.
        if (L->nCcalls == VM_MAXCCALLS) vmRaiseError(L, ERR_STACK);
        if (L->nCcalls > VM_MAXCCALLS + VM_MAXCCALLS / 8) vmThrow(L, ERR_STACK);
    }
    // Kept as an index because nested calls may reallocate the frame array.
    ptrdiff_t callerIdx = L->ci - L->baseCi;
    int code = 0;
    int nr = 0;
    VmValue* first = preCall(L, func, nresults, &nr);
    if (!first) {
        first = execute(L);
        if (!first) {
            // The run ended early (end request or an impossible operand):
            // drop every frame it left and return no results.
            CallFrame* entry = L->baseCi + callerIdx + 1;
            // Upvalues still pointing into the abandoned frames must be closed before their slots
            // are reused.
            closeUpvalues(L, entry->base);
            L->ci = entry;
            L->base = entry->base;
            L->top = entry->base;
            first = L->top;
        }
    } else if (nr == VM_YIELD || nr == VM_JUMP_AFTER || nr == VM_JUMP_REPEAT) {
        first = L->top;
    } else if (nr >= 1000 || nr < 0) {
        code = nr;
        first = L->top;
    }
    postCall(L, first);
    L->nCcalls--;
    checkGC(L);
    return code;
}

// --- public call interface ----------------------------------------------------------

int vmCall(VmState* L, int nargs, int nresults) {
    VmValue* func = L->top - (nargs + 1);
    return callValue(L, func, nresults);
}

namespace {

// Positions are offsets, since both arrays may have moved by the time recover uses them.
struct SavedState {
    uint16_t nCcalls;
    ptrdiff_t ci;
    ptrdiff_t top;
    uint8_t allowhook;
    int errfunc;
};

int recover(VmState* L, const SavedState& s, int status) {
    // Comes first, while the slots of the abandoned calls still hold the values to be captured.
    closeUpvalues(L, L->stack + s.top);
    L->nCcalls = s.nCcalls;
    L->ci = L->baseCi + s.ci;
    L->base = L->ci->base;
    L->allowhook = s.allowhook;
    L->errfunc = s.errfunc;
    // Undoes the headroom growCI allowed on overflow, once the remaining frames fit the normal
    // limit again.
    if (L->sizeCi > VM_MAXCALLS && (L->ci - L->baseCi) < VM_MAXCALLS - 1) reallocCI(L, VM_MAXCALLS);
    // top otherwise stays where the error left it; s.top serves only for closing upvalues.
    if (L->top < L->base) L->top = L->base;
    return status;
}

template <class F>
int protect(VmState* L, ptrdiff_t topIdx, F&& body) {
    SavedState s{L->nCcalls, L->ci - L->baseCi, topIdx, L->allowhook, L->errfunc};
    // A nonzero depth is what makes vmThrow throw instead of ending the process.
    L->recoverDepth++;
    int status;
    try {
        status = body();
        L->recoverDepth--;
    } catch (const VmUnwind& e) {
        L->recoverDepth--;
        status = recover(L, s, e.code);
    } catch (const std::bad_alloc&) {
        L->recoverDepth--;
        status = recover(L, s, ERR_MEM);
    }
    return status;
}

}  // namespace

int vmPCall(VmState* L, int nargs, int nresults, int errfunc) {
    ptrdiff_t funcIdx = (L->top - (nargs + 1)) - L->stack;
    int savedErr = L->errfunc;
    int status = protect(L, funcIdx, [&] {
        L->errfunc = errfunc;
        // The pointer is computed from the offset only here, so it is valid for the current stack.
        return callValue(L, L->stack + funcIdx, nresults);
    });
    // After success nothing else resets errfunc; after an error recover has already restored the
    // same value.
    L->errfunc = savedErr;
    return status;
}

namespace {
struct NativeCallData {
    NativeFunction fn;
    void* ud;
};
}  // namespace

int vmProtectedNativeCall(VmState* L, NativeFunction fn, void* ud) {
    ptrdiff_t topIdx = L->top - L->stack;
    return protect(L, topIdx, [&] {
        // Wraps fn in a new closure so that it runs in a frame of its own. It receives ud as its
        // single argument, and its results are discarded.
        NativeClosure* c = newNativeClosure(L, fn, 0);
        checkStack(L, 2);
        L->top[0] = functionValue(c);
        L->top[1] = lightUserdataValue(ud);
        L->top += 2;
        return callValue(L, L->top - 2, 0);
    });
}

// Runs body in protected mode without a call (used by the loader).
int protectedRun(VmState* L, int (*body)(VmState*, void*), void* data) {
    // With the current top as the limit, an error closes only upvalues at or above it and leaves
    // the caller's own open.
    ptrdiff_t topIdx = L->top - L->stack;
    return protect(L, topIdx, [&] { return body(L, data); });
}

}  // namespace vm

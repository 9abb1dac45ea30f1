// Closures, prototypes, upvalue boxes and userdata: creation and release.
#include "vm/state.h"

namespace vm {

// The count is kept in one byte and freeClosure works out the block size from it, so nups must fit
// in that byte.
NativeClosure* newNativeClosure(VmState* L, NativeFunction f, int nups) {
    NativeClosure* c = static_cast<NativeClosure*>(vmAlloc(L, nativeClosureSize(nups)));
    c->isNative = 1;
    c->nupvalues = static_cast<uint8_t>(nups);
    c->gclist = nullptr;
    c->f = f;
    for (int i = 0; i < nups; i++) c->upvalues()[i] = NIL_VALUE;
    linkObject(L, c, VT_FUNCTION);
    return c;
}

ScriptClosure* newScriptClosure(VmState* L, VmPrototype* p, VmValue globals) {
    ScriptClosure* c = static_cast<ScriptClosure*>(vmAlloc(L, scriptClosureSize(p->nups)));
    c->isNative = 0;
    c->nupvalues = p->nups;
    c->gclist = nullptr;
    c->proto = p;
    c->globals = globals;
    // The boxes are filled in later by the caller. Null entries are fine for the collector until
    // then, because markObject ignores them.
    for (int i = 0; i < p->nups; i++) c->upvalues()[i] = nullptr;
    linkObject(L, c, VT_FUNCTION);
    return c;
}

void freeClosure(VmState* L, VmClosure* c) {
    size_t size = c->isNative ? nativeClosureSize(c->nupvalues) : scriptClosureSize(c->nupvalues);
    vmFree(L, c, size);
}

VmPrototype* newPrototype(VmState* L) {
    VmPrototype* p = static_cast<VmPrototype*>(vmAlloc(L, sizeof(VmPrototype)));
    p->k = nullptr;
    p->code = nullptr;
    p->p = nullptr;
    p->lineinfo = nullptr;
    p->locvars = nullptr;
    p->upvalueNames = nullptr;
    p->source = nullptr;
    p->lineStart = nullptr;
    p->sizeUpvalueNames = p->sizeK = p->sizeCode = p->sizeLineinfo = p->sizeP = p->sizeLocvars = 0;
    p->lineDefined = 0;
    p->gclist = nullptr;
    p->nups = p->numparams = p->isVararg = p->maxStackSize = 0;
    linkObject(L, p, VT_PROTO);
    return p;
}

void freePrototype(VmState* L, VmPrototype* p) {
    vmFreeArray(L, p->k, p->sizeK);
    vmFreeArray(L, p->code, p->sizeCode);
    // The lineStart array has no count of its own and must be allocated with sizeCode entries.
    vmFreeArray(L, p->lineStart, p->sizeCode);
    vmFreeArray(L, p->p, p->sizeP);
    vmFreeArray(L, p->lineinfo, p->sizeLineinfo);
    vmFreeArray(L, p->locvars, p->sizeLocvars);
    vmFreeArray(L, p->upvalueNames, p->sizeUpvalueNames);
    vmFree(L, p, sizeof(VmPrototype));
}

// The open list is sorted by falling stack address, so the search stops at the first box below
// level. With slots 9, 5 and 2 open, asking for 5 returns the existing box, which is how closures
// share a variable, and asking for 7 inserts between 9 and 5.
VmUpvalue* findUpvalue(VmState* L, VmValue* level) {
    VmUpvalue** pp = &L->openupval;
    VmUpvalue* p;
    while ((p = *pp) != nullptr && p->v >= level) {
        if (p->v == level) return p;
        pp = &p->openNext;
    }
    VmUpvalue* v = static_cast<VmUpvalue*>(vmAlloc(L, sizeof(VmUpvalue)));
    v->v = level;
    v->value = NIL_VALUE;
    v->openNext = *pp;
    *pp = v;
    linkObject(L, v, VT_UPVALUE);
    return v;
}

void closeUpvalues(VmState* L, VmValue* level) {
    VmUpvalue* p;
    while ((p = L->openupval) != nullptr && p->v >= level) {
        // The value must be copied before v is redirected to the box itself, because v still names
        // the stack slot.
        p->value = *p->v;
        p->v = &p->value;
        L->openupval = p->openNext;
        p->openNext = nullptr;
    }
}

VmUserdata* newUserdata(VmState* L, size_t size) {
    // Checked by subtraction, so adding the header to a huge size cannot wrap around.
    if (size > 0xFFFFFFFCu - VmUserdata::payloadOffset()) vmRaiseError(L, ERR_MEM);
    VmUserdata* u = static_cast<VmUserdata*>(vmAlloc(L, userdataSize(size)));
    u->kind = VT_USERDATA;
    u->marks = MARK_FINALIZE_PENDING;
    u->metatable = tableOf(G(L)->defaultMeta);
    u->length = static_cast<uint32_t>(size);
    u->gclist = nullptr;
    // Userdata go on their own list rather than through linkObject, so the collector can pick out
    // those with finalisers.
    u->next = G(L)->rootudata;
    G(L)->rootudata = u;
    return u;
}

// Counts only the variables live at pc, and needs locvars sorted by startpc. With a in [0,10), b
// in [2,5) and c in [6,10), pc 7 and n 2 give c, because b has already ended.
const char* getLocalName(const VmPrototype* p, int n, int pc) {
    for (int i = 0; i < p->sizeLocvars && p->locvars[i].startpc <= pc; i++) {
        if (pc < p->locvars[i].endpc) {
            if (--n == 0) return p->locvars[i].name ? p->locvars[i].name->data() : nullptr;
        }
    }
    return nullptr;
}

}  // namespace vm

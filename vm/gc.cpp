// Memory accounting and the stop-the-world mark-and-sweep collector with weak
// tables and "__gc" finalisers.
#include <cassert>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/memory_budget.h"
#include "vm/meta.h"
#include "vm/table.h"

namespace vm {

namespace {

// The size alone decides which allocator owns a block, so allocation and release must be given the
// same size.
inline bool pooled(size_t n) { return SMALL_POOLED && isSmallSize(n); }

// Pooled blocks are found by the size their owner passes, so a wrong size
// would corrupt memory; ASan knows every block's exact size and checks it.
inline void checkBlockSize([[maybe_unused]] void* block, [[maybe_unused]] size_t size) {
#if defined(LV_VM_ASAN) && defined(__GLIBC__)
    assert(malloc_usable_size(block) == size && "block freed or resized with a wrong old size");
#endif
}

void releaseBlock(SmallHeap* h, void* block, size_t size) {
    checkBlockSize(block, size);
    if (pooled(size))
        smallFree(h, block, size);
    else
        std::free(block);
}

// Moves a live block to the size; nullptr (block untouched) when out of memory.
void* resizeBlock(SmallHeap* h, void* block, size_t oldsize, size_t size) {
    checkBlockSize(block, oldsize);
    bool small = pooled(size), oldSmall = pooled(oldsize);
    // On failure realloc leaves the old block valid, which keeps the promise made above.
    if (!small && !oldSmall) return std::realloc(block, size);
    // Both sizes fall in the same pool class, so the block already has the room.
    if (small && oldSmall && smallClass(size) == smallClass(oldsize)) return block;
    void* p = small ? smallAlloc(h, size) : std::malloc(size);
    if (!p) return nullptr;
    // Only the smaller of the two sizes is copied, and the old block is released after that, once
    // nothing can fail any more.
    std::memcpy(p, block, oldsize < size ? oldsize : size);
    releaseBlock(h, block, oldsize);
    return p;
}

}  // namespace

// Allocates, resizes or, with size 0, frees. A failure is raised as ERR_MEM before nblocks
// changes, so the old block and the accounting stay as they were.
void* vmReallocGeneral(VmState* L, void* block, size_t oldsize, size_t size) {
    VmGlobal* g = G(L);
    // Blocks outside the pool draw on the player's budget by their size;
    // pooled ones through their heap's segments (alloc.cpp).
    size_t oldBig = block && !pooled(oldsize) ? oldsize : 0;
    if (size == 0) {
        if (!block) return nullptr;
        releaseBlock(&g->heap, block, oldsize);
        g->nblocks -= oldsize;
        if (oldBig) base::releaseMemory(oldBig);
        return nullptr;
    }
    // Out of memory is reported at the script line that asked for it.
    if (size > 0xFFFFFFFCu) vmRaiseError(L, ERR_MEM);
    // The old size is taken off first because the block is replaced, not added. With nblocks 1000
    // and a limit of 1100, growing 100 to 300 would reach 1200 and is refused.
    if (size > oldsize && g->memLimit && g->nblocks - oldsize + size > g->memLimit)
        vmRaiseError(L, ERR_MEM);
    // Only the growth is reserved: an unpooled block going from 1000 to 1500 bytes asks for 500. A
    // block moving out of the pool counts in full, since its oldBig is 0.
    size_t newBig = pooled(size) ? 0 : size;
    if (newBig > oldBig && !base::reserveMemory(newBig - oldBig)) vmRaiseError(L, ERR_MEM);
    void* p;
    if (!block)
        p = pooled(size) ? smallAlloc(&g->heap, size) : std::malloc(size);
    else
        p = resizeBlock(&g->heap, block, oldsize, size);
    if (!p) {
        // Gives back the reservation made above, as no memory came of it.
        if (newBig > oldBig) base::releaseMemory(newBig - oldBig);
        vmRaiseError(L, ERR_MEM);
    }
    // A shrinking block returns its share only after the resize has succeeded.
    if (newBig < oldBig) base::releaseMemory(oldBig - newBig);
    g->nblocks = g->nblocks - oldsize + size;
    return p;
}

// Puts the object at the head of rootgc, unmarked. It must be reachable from a root by the next
// collection, or sweepList will free it.
void linkObject(VmState* L, GcObject* o, VmTag kind) {
    o->kind = static_cast<uint8_t>(kind);
    o->marks = 0;
    o->next = G(L)->rootgc;
    G(L)->rootgc = o;
}

namespace {

/*
 * Marking uses an explicit gray list (the objects' gclist links) so that deep
 * structures cannot exhaust the native stack. A reached object gets
 * MARK_REACHED; tables, closures, prototypes, threads and userdata are queued
 * and traversed; strings and upvalue boxes are handled at once.
 */
struct MarkState {
    VmGlobal* g;
    GcObject* gray;
    VmTable* weak;  // weak tables found, linked through gclist
};

// Gives the address of the link that queues an object. Strings and upvalue boxes have none, and
// markObject returns before asking for theirs.
GcObject** gclistOf(GcObject* o) {
    switch (o->kind) {
        case VT_TABLE: return &static_cast<VmTable*>(o)->gclist;
        case VT_FUNCTION: return &static_cast<VmClosure*>(o)->gclist;
        case VT_PROTO: return &static_cast<VmPrototype*>(o)->gclist;
        case VT_THREAD: return &static_cast<VmState*>(o)->gclist;
        case VT_USERDATA: return &static_cast<VmUserdata*>(o)->gclist;
        default: return nullptr;
    }
}

void markObject(MarkState* st, GcObject* o);

void markValue(MarkState* st, VmValue v) {
    if (isCollectable(v)) markObject(st, gcOf(v));
}

// The mark is set before anything is followed, so cycles end here. Null is accepted, which lets
// callers pass optional fields directly.
void markObject(MarkState* st, GcObject* o) {
    if (!o || (o->marks & MARK_REACHED)) return;
    o->marks |= MARK_REACHED;
    if (o->kind == VT_STRING) return;
    if (o->kind == VT_UPVALUE) {
        // Reading through v covers both states of a box: the stack slot while open, its own value
        // once closed.
        markValue(st, *static_cast<VmUpvalue*>(o)->v);
        return;
    }
    GcObject** link = gclistOf(o);
    *link = st->gray;
    st->gray = o;
}

void traverseTable(MarkState* st, VmTable* h) {
    markObject(st, h->metatable);
    bool weakkey = false, weakvalue = false;
    const VmValue* mode = fastTm(h->metatable, TM_MODE, st->g->tmName[TM_MODE]);
    if (mode && isString(*mode)) {
        const VmString* s = stringOf(*mode);
        weakkey = std::memchr(s->data(), 'k', s->length) != nullptr;
        weakvalue = std::memchr(s->data(), 'v', s->length) != nullptr;
    }
    h->weakMode = static_cast<uint8_t>((weakkey ? 1 : 0) | (weakvalue ? 2 : 0));
    if (h->weakMode) {
        // The gray list has already let go of this table, so gclist can be reused to chain it for
        // clearWeakTables.
        h->gclist = st->weak;
        st->weak = h;
    }
    if (!weakvalue)
        for (int i = 0; i < h->arraySize; i++) markValue(st, h->array[i]);
    for (uint32_t i = 0; i < h->nodeCount(); i++) {
        TableNode* n = &h->nodes[i];
        // A node with a nil value counts as empty, so its key is not kept alive.
        if (isNil(n->value)) continue;
        if (!weakkey || isString(n->key)) markValue(st, n->key);
        if (!weakvalue || isString(n->value)) markValue(st, n->value);
    }
}

void traverseProto(MarkState* st, VmPrototype* f) {
    markObject(st, f->source);
    for (int i = 0; i < f->sizeK; i++) markValue(st, f->k[i]);
    for (int i = 0; i < f->sizeUpvalueNames; i++) markObject(st, f->upvalueNames[i]);
    for (int i = 0; i < f->sizeP; i++) markObject(st, f->p[i]);
    for (int i = 0; i < f->sizeLocvars; i++) markObject(st, f->locvars[i].name);
}

void traverseClosure(MarkState* st, VmClosure* c) {
    if (c->isNative) {
        NativeClosure* nc = asNative(c);
        for (int i = 0; i < c->nupvalues; i++) markValue(st, nc->upvalues()[i]);
    } else {
        ScriptClosure* sc = asScript(c);
        markObject(st, sc->proto);
        markValue(st, sc->globals);
        for (int i = 0; i < c->nupvalues; i++) markObject(st, sc->upvalues()[i]);
    }
}

// Halves a stack when less than a quarter is in use and it is larger than twice the basic size.
// With 400 slots, 90 in use qualify (360 < 400) and 100 do not.
void checkStackSizes(VmState* L, VmValue* max) {
    int used = static_cast<int>(L->ci - L->baseCi);
    if (4 * used < L->sizeCi && 2 * VM_BASIC_CI < L->sizeCi) reallocCI(L, L->sizeCi / 2);
    used = static_cast<int>(max - L->stack);
    if (4 * used < L->stackSize && 2 * VM_BASIC_STACK < L->stackSize) reallocStack(L, L->stackSize / 2);
}

void traverseThread(MarkState* st, VmState* L1) {
    markValue(st, L1->globals);
    // Finds the highest slot that any active frame may use, which can lie above the current top.
    VmValue* lim = L1->top;
    for (CallFrame* ci = L1->baseCi; ci <= L1->ci; ci++)
        if (lim < ci->top) lim = ci->top;
    VmValue* o = L1->stack;
    for (; o < L1->top; o++) markValue(st, *o);
    // Slots above top are not marked and may still hold old pointers. They are set to nil so that
    // none is left to an object this cycle frees.
    for (; o <= lim; o++) *o = NIL_VALUE;
    checkStackSizes(L1, lim);
}

void propagate(MarkState* st) {
    while (st->gray) {
        GcObject* o = st->gray;
        // The object is unlinked before it is traversed, because traversal may queue others or
        // reuse its gclist.
        st->gray = *gclistOf(o);
        switch (o->kind) {
            case VT_TABLE: traverseTable(st, static_cast<VmTable*>(o)); break;
            case VT_FUNCTION: traverseClosure(st, static_cast<VmClosure*>(o)); break;
            case VT_PROTO: traverseProto(st, static_cast<VmPrototype*>(o)); break;
            case VT_THREAD: traverseThread(st, static_cast<VmState*>(o)); break;
            case VT_USERDATA: markObject(st, static_cast<VmUserdata*>(o)->metatable); break;
            default: break;
        }
    }
}

bool isCleared(VmValue v) {
    if (!isCollectable(v) || isString(v)) return false;
    return !(gcOf(v)->marks & MARK_REACHED);
}

// Removes an entry by setting its value to nil; the key stays in the node. This has to run after
// the last propagate, when the marks are final.
void clearWeakTables(VmTable* h) {
    for (; h; h = static_cast<VmTable*>(h->gclist)) {
        if (h->weakMode & 2)
            for (int i = 0; i < h->arraySize; i++)
                if (isCleared(h->array[i])) h->array[i] = NIL_VALUE;
        for (uint32_t i = 0; i < h->nodeCount(); i++) {
            TableNode* n = &h->nodes[i];
            if (isNil(n->value)) continue;
            if (((h->weakMode & 1) && isCleared(n->key)) || ((h->weakMode & 2) && isCleared(n->value)))
                n->value = NIL_VALUE;
        }
    }
}

// Moves unreached userdata with a "__gc" handler to the finaliser list;
// returns their size.
size_t separateUserdata(VmState* L) {
    VmGlobal* g = G(L);
    size_t deadmem = 0;
    GcObject** p = &g->rootudata;
    GcObject* collected = nullptr;
    // Appending through a tail pointer keeps the userdata in rootudata order, newest first.
    GcObject** lastcollected = &collected;
    GcObject* curr;
    while ((curr = *p) != nullptr) {
        VmUserdata* u = static_cast<VmUserdata*>(curr);
        if ((curr->marks & MARK_REACHED) || !(curr->marks & MARK_FINALIZE_PENDING)) {
            p = &curr->next;
        } else if (!fastTm(u->metatable, TM_GC, g->tmName[TM_GC])) {
            // Without a handler there is nothing to run, so the flag is dropped and later cycles
            // pass over this userdata.
            curr->marks &= static_cast<uint8_t>(~MARK_FINALIZE_PENDING);
            p = &curr->next;
        } else {
            deadmem += u->length + 16;
            *p = curr->next;
            curr->next = nullptr;
            *lastcollected = curr;
            lastcollected = &curr->next;
        }
    }
    *lastcollected = g->tmudata;
    g->tmudata = collected;
    return deadmem;
}

void freeThread(VmState* L, VmState* L1);

void freeObject(VmState* L, GcObject* o) {
    switch (o->kind) {
        case VT_TABLE: freeTable(L, static_cast<VmTable*>(o)); break;
        case VT_FUNCTION: freeClosure(L, static_cast<VmClosure*>(o)); break;
        case VT_PROTO: freePrototype(L, static_cast<VmPrototype*>(o)); break;
        case VT_UPVALUE: vmFree(L, o, sizeof(VmUpvalue)); break;
        case VT_USERDATA:
            vmFree(L, o, userdataSize(static_cast<VmUserdata*>(o)->length));
            break;
        case VT_THREAD: freeThread(L, static_cast<VmState*>(o)); break;
        default: break;
    }
}

// A box is open while v points anywhere but at its own value field.
bool isOpenUpvalue(GcObject* o) {
    if (o->kind != VT_UPVALUE) return false;
    VmUpvalue* uv = static_cast<VmUpvalue*>(o);
    return uv->v != &uv->value;
}

// Walks the list through the address of each link, so removal needs no previous pointer. Survivors
// lose MARK_REACHED for the next cycle. Open upvalues are kept even when unmarked, because their
// thread's openupval list still points to them.
void sweepList(VmState* L, GcObject** p, bool all) {
    GcObject* curr;
    while ((curr = *p) != nullptr) {
        bool keep = !all && ((curr->marks & (MARK_REACHED | MARK_FIXED)) || isOpenUpvalue(curr));
        if (keep) {
            curr->marks &= static_cast<uint8_t>(~MARK_REACHED);
            p = &curr->next;
        } else {
            *p = curr->next;
            freeObject(L, curr);
        }
    }
}

void sweepStrings(VmState* L, bool all) {
    StringTable* tb = &G(L)->strt;
    for (uint32_t i = 0; i < tb->size; i++) {
        // Treating the bucket head as a next link lets the first string be removed like any other.
        GcObject** p = reinterpret_cast<GcObject**>(&tb->hash[i]);
        GcObject* curr;
        while ((curr = *p) != nullptr) {
            if (!all && (curr->marks & (MARK_REACHED | MARK_FIXED))) {
                curr->marks &= static_cast<uint8_t>(~MARK_REACHED);
                p = &curr->next;
            } else {
                *p = curr->next;
                freeString(L, static_cast<VmString*>(curr));
            }
        }
    }
}

void checkSizes(VmState* L) {
    VmGlobal* g = G(L);
    // The table is halved when under a quarter full but does not shrink from 64 or below: size 256
    // with 63 strings becomes 128.
    if (g->strt.nuse < g->strt.size / 4 && g->strt.size > 64) resizeStringTable(L, g->strt.size / 2);
    if (g->buffsize > 64) {
        size_t newsize = g->buffsize / 2;
        g->buffer = static_cast<char*>(vmRealloc(L, g->buffer, g->buffsize, newsize));
        g->buffsize = newsize;
    }
}

void callGcTm(VmState* L) {
    VmGlobal* g = G(L);
    uint8_t oldah = L->allowhook;
    // Hooks stay off while handlers run, and the old setting is restored on both the normal and
    // the error path.
    L->allowhook = 0;
    checkStack(L, 3);
    // This slot holds the current userdata during its handler. The other two reserved slots take
    // the function and its argument.
    L->top++;
    try {
        while (g->tmudata) {
            GcObject* o = g->tmudata;
            VmUserdata* u = static_cast<VmUserdata*>(o);
            // The userdata goes back to rootudata with its pending flag cleared before the call.
            // The handler therefore runs once even if it raises, and a later cycle frees the
            // object when it is unreached.
            g->tmudata = o->next;
            o->next = g->rootudata;
            g->rootudata = o;
            L->top[-1] = userdataValue(u);
            o->marks &= static_cast<uint8_t>(~(MARK_REACHED | MARK_FINALIZE_PENDING));
            const VmValue* tm = fastTm(u->metatable, TM_GC, g->tmName[TM_GC]);
            if (tm) {
                L->top[0] = *tm;
                L->top[1] = userdataValue(u);
                L->top += 2;
                callValue(L, L->top - 2, 0);
            }
        }
    } catch (...) {
        L->allowhook = oldah;
        throw;
    }
    L->top--;
    L->allowhook = oldah;
}

void freeThread(VmState* L, VmState* L1) {
    // Boxes still pointing into this stack must take over their values before the stack is freed.
    closeUpvalues(L1, L1->stack);
    vmFreeArray(L, L1->baseCi, L1->sizeCi);
    vmFreeArray(L, L1->stack, L1->stackSize);
    vmFree(L, L1, sizeof(VmState));
}

}  // namespace

void collectGarbage(VmState* L) {
    VmGlobal* g = G(L);
    // Keeps a collection from starting inside another one.
    if (g->gcRunning) return;
    g->gcRunning = 1;
    MarkState st{g, nullptr, nullptr};
    markValue(&st, g->defaultMeta);
    markValue(&st, g->registry);
    markValue(&st, g->tableStep);
    markObject(&st, g->mainthread);
    // The running thread is marked as well, since the main thread may hold no reference to it.
    markObject(&st, L);
    propagate(&st);
    size_t deadmem = separateUserdata(L);
    for (GcObject* o = g->tmudata; o; o = o->next) {
        // This list is not swept, so a userdata waiting since an earlier cycle may still carry its
        // mark, and markObject would then skip it and what it refers to.
        o->marks &= static_cast<uint8_t>(~MARK_REACHED);
        markObject(&st, o);
    }
    // Handlers may use anything their userdata refers to, so all of that is marked before weak
    // tables are cleared and the sweep begins.
    propagate(&st);
    clearWeakTables(st.weak);
    sweepStrings(L, false);
    sweepList(L, &g->rootgc, false);
    sweepList(L, &g->rootudata, false);
    // Threads are kept out of rootgc's sweep of the main thread itself.
    g->mainthread->marks &= static_cast<uint8_t>(~MARK_REACHED);
    L->marks &= static_cast<uint8_t>(~MARK_REACHED);
    checkSizes(L);
    size_t twice = 2 * g->nblocks;
    // The next collection is due at twice the memory still in use, less what the finalised
    // userdata should give back: 1000 bytes in use with 200 of those pending gives 1800.
    g->gcThreshold = twice > deadmem ? twice - deadmem : 0;
    g->gcRunning = 0;
    // Handlers run last, with gcRunning already reset, because they execute script code that may
    // allocate and collect again.
    if (g->tmudata) callGcTm(L);
}

void callAllFinalizers(VmState* L) {
    VmGlobal* g = G(L);
    // Every userdata not finalised yet that has a handler goes to the list.
    GcObject** p = &g->rootudata;
    GcObject* curr;
    GcObject* collected = nullptr;
    GcObject** last = &collected;
    while ((curr = *p) != nullptr) {
        VmUserdata* u = static_cast<VmUserdata*>(curr);
        // Unlike separateUserdata, this ignores MARK_REACHED, so userdata still in use are
        // finalised too.
        if ((curr->marks & MARK_FINALIZE_PENDING) && fastTm(u->metatable, TM_GC, g->tmName[TM_GC])) {
            *p = curr->next;
            curr->next = nullptr;
            *last = curr;
            last = &curr->next;
        } else {
            p = &curr->next;
        }
    }
    *last = g->tmudata;
    g->tmudata = collected;
    callGcTm(L);
}

// No handlers run from here: userdata still waiting in tmudata are simply freed, so
// callAllFinalizers has to come first if they are to run.
void freeAllObjects(VmState* L) {
    VmGlobal* g = G(L);
    sweepList(L, &g->rootgc, true);
    sweepList(L, &g->rootudata, true);
    sweepList(L, &g->tmudata, true);
    sweepStrings(L, true);
}

}  // namespace vm

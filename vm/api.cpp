// The stack interface of native functions and plugins.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vm/meta.h"
#include "vm/table.h"

namespace vm {

namespace {

// Gives native code its view of the VM: values are named by stack index, and index2addr turns an
// index into a slot for the accessors, setters and pushers. Operands mostly come from the top of
// the stack and results are left there, so a change to how many values a function pops or pushes
// breaks its callers. Most functions that create objects put them in a stack slot before checkGC
// runs, which keeps them reachable. The last function exports the interface as an array of untyped
// pointers in a fixed order.
const VmValue kNone = NIL_VALUE;

// Slot of an index, or nullptr for "no value".
VmValue* index2addr(VmState* L, int idx) {
    // Positive indices count up from base: 1 is L->base[0], and with three values on the stack
    // index 4 yields nullptr.
    if (idx > 0) {
        VmValue* o = L->base + (idx - 1);
        return o < L->top ? o : nullptr;
    }
    // Indices between 0 and REGISTRY_INDEX count down from top, so -1 is L->top[-1]. Zero and
    // anything reaching below base have no slot.
    if (idx > REGISTRY_INDEX) {
        if (idx == 0 || L->top + idx < L->base) return nullptr;
        return L->top + idx;
    }
    if (idx == REGISTRY_INDEX) return &G(L)->registry;
    if (idx == GLOBALS_INDEX) return &L->globals;
    // Indices below GLOBALS_INDEX name upvalues of the running native function: GLOBALS_INDEX - 1
    // gives n = 1, which is upvalues()[0].
    int n = GLOBALS_INDEX - idx;
    if (L->ci == L->baseCi || !(L->ci->state & FRAME_NATIVE)) return nullptr;
    // preCall places base directly above the called function, so the running closure sits at
    // base[-1].
    VmClosure* c = closureOf(L->base[-1]);
    if (!c->isNative || n > c->nupvalues) return nullptr;
    return &asNative(c)->upvalues()[n - 1];
}

// Reads a missing slot as nil. Callers that must tell "no value" from nil use index2addr instead.
inline VmValue valueAt(VmState* L, int idx) {
    VmValue* o = index2addr(L, idx);
    return o ? *o : kNone;
}

// The value is written before incrTop runs, so a slot must already exist at L->top.
inline void push(VmState* L, VmValue v) {
    *L->top = v;
    incrTop(L);
}

VmTable* tableAt(VmState* L, int idx) {
    VmValue* o = index2addr(L, idx);
    return o && isTable(*o) ? tableOf(*o) : nullptr;
}

}  // namespace

// --- basic stack manipulation --------------------------------------------------------

int vmGetTop(VmState* L) { return static_cast<int>(L->top - L->base); }

// A non-negative idx sets the height, filling new slots with nil; a negative one drops values from
// the top.
void vmSetTop(VmState* L, int idx) {
    if (idx >= 0) {
        // The request is relative to the current height: with 2 values and idx 5 it asks for 4
        // slots. It comes before nt is computed because growing may move the stack.
        checkStack(L, idx - static_cast<int>(L->top - L->base) + 1);
        VmValue* nt = L->base + idx;
        while (L->top < nt) *L->top++ = NIL_VALUE;
        // Takes effect when shrinking; when growing, the loop has already brought top to nt.
        L->top = nt;
        // Keeps the frame's limit from falling below top.
        if (L->ci->top < L->top) L->ci->top = L->top;
    } else {
        // -1 leaves the height alone, -2 drops one value, -3 drops two; the result is held at
        // base.
        L->top += idx + 1;
        if (L->top < L->base) L->top = L->base;
    }
}

void vmPushValue(VmState* L, int idx) { push(L, valueAt(L, idx)); }

// Closes the gap by moving the values above idx down one slot. Indices outside the frame's live
// slots, such as the registry or upvalues, change nothing.
void vmRemove(VmState* L, int idx) {
    VmValue* p = index2addr(L, idx);
    if (!p || p < L->base || p >= L->top) return;
    while (++p < L->top) p[-1] = *p;
    L->top--;
}

// Moves the top value to idx without changing the height: inserting at 1 turns a, b, c into c, a,
// b.
void vmInsert(VmState* L, int idx) {
    VmValue* p = index2addr(L, idx);
    if (!p || p < L->base || p >= L->top) return;
    VmValue v = L->top[-1];
    // Runs from the top downwards so that each value is copied before its slot is overwritten.
    for (VmValue* q = L->top - 1; q > p; q--) *q = q[-1];
    *p = v;
}

// Unlike vmRemove this accepts the registry, globals and upvalue indices. The top value is popped
// even when idx has no slot.
void vmReplace(VmState* L, int idx) {
    if (L->top <= L->base) return;
    VmValue* o = index2addr(L, idx);
    if (o) *o = L->top[-1];
    L->top--;
}

// Returns 0 without reserving anything when n is negative or the frame would exceed
// VM_MAX_NATIVE_STACK values.
int vmCheckStack(VmState* L, int n) {
    if (n < 0 || (L->top - L->base) + n > VM_MAX_NATIVE_STACK) return 0;
    checkStack(L, n);
    // Room in the allocation is not enough: the frame's own limit must cover the n slots too.
    if (L->ci->top < L->top + n) L->ci->top = L->top + n;
    return 1;
}

// --- access ---------------------------------------------------------------------------

int vmIsNativeFunction(VmState* L, int idx) {
    VmValue v = valueAt(L, idx);
    return isFunction(v) && closureOf(v)->isNative;
}

// Uses the same conversion as vmToNumber, so a value accepted here is converted there and does not
// get the 0 fallback.
int vmIsNumber(VmState* L, int idx) {
    VmValue* o = index2addr(L, idx);
    double d;
    return o && toArithNumber(*o, &d);
}

// Numbers count as strings because vmToString can convert them. Nil does not count, although
// vmToString converts it as well.
int vmIsString(VmState* L, int idx) {
    VmValue* o = index2addr(L, idx);
    return o && (isString(*o) || isNumber(*o));
}

int vmIsUserdata(VmState* L, int idx) {
    VmValue* o = index2addr(L, idx);
    return o && (isUserdata(*o) || isLightUserdata(*o));
}

// VT_NONE marks an index without a slot, which is distinct from a slot holding nil.
int vmType(VmState* L, int idx) {
    VmValue* o = index2addr(L, idx);
    return o ? tagOf(*o) : VT_NONE;
}

const char* vmTypeName(VmState*, int tag) {
    // Indexed by type tag, so the order must match the VT_ constants up to VT_THREAD. "userdata"
    // appears twice, at 2 and 7, because two tags share the name.
    static const char* const names[] = {"nil", "boolean", "userdata", "number", "string",
                                        "table", "function", "userdata", "thread"};
    if (tag == VT_NONE) return "no value";
    if (tag >= 0 && tag <= VT_THREAD) return names[tag];
    return "?";
}

// Values with different tags are unequal without further checks, so equalSameType receives only
// matching tags. A missing value equals nothing, not even another missing value.
int vmEqual(VmState* L, int idx1, int idx2) {
    VmValue* a = index2addr(L, idx1);
    VmValue* b = index2addr(L, idx2);
    if (!a || !b || tagOf(*a) != tagOf(*b)) return 0;
    return equalSameType(L, *a, *b);
}

int vmRawEqual(VmState* L, int idx1, int idx2) {
    VmValue* a = index2addr(L, idx1);
    VmValue* b = index2addr(L, idx2);
    return a && b && rawEqual(*a, *b);
}

int vmLessThan(VmState* L, int idx1, int idx2, int caseSensitive) {
    VmValue* a = index2addr(L, idx1);
    VmValue* b = index2addr(L, idx2);
    if (!a || !b) return 0;
    return lessThan(L, *a, *b, caseSensitive != 0);
}

// Returns 0 when there is no value or no conversion; vmIsNumber tells that case from a real 0.
double vmToNumber(VmState* L, int idx) {
    VmValue* o = index2addr(L, idx);
    double d;
    return o && toArithNumber(*o, &d) ? d : 0;
}

int vmToBoolean(VmState* L, int idx) {
    VmValue* o = index2addr(L, idx);
    // Nil, false and a missing value are false; everything else, the number 0 included, is true.
    return o && !isNil(*o) && o->bits != vb::FALSE_;
}

// Converts a number or nil in its own slot, so the stack value changes type. During a vmNext walk,
// convert a copy of the key, or the next step receives a string in place of the number.
const char* vmToString(VmState* L, int idx) {
    VmValue* o = index2addr(L, idx);
    if (!o) return nullptr;
    if (isString(*o)) return stringOf(*o)->data();
    if (!isNumber(*o) && !isNil(*o)) return nullptr;
    toStringInPlace(L, o);
    // Taken before checkGC, so the result does not rely on o still pointing at the slot
    // afterwards.
    VmValue s = *o;
    checkGC(L);  // the string stays reachable from its slot
    return stringOf(s)->data();
}

int vmStringLength(VmState* L, int idx) {
    // Goes through vmToString first, so a number yields the length of its text and its slot is
    // converted too.
    if (!vmToString(L, idx)) return 0;
    return static_cast<int>(stringOf(valueAt(L, idx))->length);
}

NativeFunction vmToNativeFunction(VmState* L, int idx) {
    VmValue v = valueAt(L, idx);
    return isFunction(v) && closureOf(v)->isNative ? asNative(closureOf(v))->f : nullptr;
}

void* vmToUserdata(VmState* L, int idx) {
    VmValue v = valueAt(L, idx);
    if (isUserdata(v)) return userdataOf(v)->payload();
    if (isLightUserdata(v)) return lightUserdataOf(v);
    return nullptr;
}

VmState* vmToThread(VmState* L, int idx) {
    VmValue v = valueAt(L, idx);
    return isThread(v) ? threadOf(v) : nullptr;
}

// Gives an address usable as an identity. Numbers, strings, booleans and nil yield nullptr.
const void* vmToPointer(VmState* L, int idx) {
    VmValue v = valueAt(L, idx);
    if (isTable(v) || isFunction(v) || isThread(v)) return pointerOf(v);
    if (isUserdata(v) || isLightUserdata(v)) return vmToUserdata(L, idx);
    return nullptr;
}

// --- push -------------------------------------------------------------------------------

void vmPushNil(VmState* L) { push(L, NIL_VALUE); }
void vmPushNumber(VmState* L, double n) { push(L, numberFromOutside(n)); }
void vmPushBoolean(VmState* L, int b) { push(L, booleanValue(b != 0)); }
void vmPushLightUserdata(VmState* L, void* p) { push(L, lightUserdataValue(p)); }

// The string is on the stack before checkGC runs, which keeps it reachable. The explicit length
// allows zero bytes inside s.
void vmPushBytes(VmState* L, const char* s, size_t len) {
    push(L, stringValue(newString(L, s, len)));
    checkGC(L);
}

// A null pointer pushes nil, so exactly one value is pushed in either case.
void vmPushString(VmState* L, const char* s) {
    if (!s)
        vmPushNil(L);
    else
        vmPushBytes(L, s, std::strlen(s));
}

// Each directive pushes two pieces, the text before it and the converted argument, and the
// remaining text goes last. "a%db" with 5 pushes "a", "5" and "b", so n is 2 and three pieces are
// joined.
const char* vmPushFormatted(VmState* L, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = 0;  // pieces pushed
    for (;;) {
        const char* e = std::strchr(fmt, '%');
        if (!e) break;
        // Two pieces for this round and one for the final tail.
        checkStack(L, 3);
        push(L, stringValue(newString(L, fmt, static_cast<size_t>(e - fmt))));
        char buf[64];
        switch (e[1]) {
            case 's': {
                const char* s = va_arg(ap, const char*);
                push(L, stringValue(newString(L, s ? s : "(null)")));
                break;
            }
            case 'c':
                buf[0] = static_cast<char>(va_arg(ap, int));
                push(L, stringValue(newString(L, buf, 1)));
                break;
            case 'd':
                push(L, stringValue(numberToString(L, va_arg(ap, int))));
                break;
            case 'f':
                push(L, stringValue(numberToString(L, va_arg(ap, double))));
                break;
            case '%':
                push(L, stringValue(newString(L, "%", 1)));
                break;
            default:
                // An unknown directive is copied as it stands. For a lone % at the end of fmt,
                // e[1] is the terminator, so just one character is pushed and skipped, which
                // leaves fmt on the terminator.
                buf[0] = '%';
                buf[1] = e[1];
                push(L, stringValue(newString(L, buf, e[1] ? 2 : 1)));
                break;
        }
        n += 2;
        fmt = e + (e[1] ? 2 : 1);
    }
    va_end(ap);
    push(L, stringValue(newString(L, fmt)));
    // The last operand is passed as an offset from L->stack. The joined string is expected in the
    // lowest of the n + 1 slots, so dropping n leaves it on top.
    concatValues(L, n + 1, (L->top - 1) - L->stack);
    L->top -= n;
    checkGC(L);
    return stringOf(L->top[-1])->data();
}

// Takes the n topmost values as upvalues and replaces them with the closure. The count is held to
// 0..255 and to the values actually present.
void vmPushNativeClosure(VmState* L, NativeFunction fn, int n) {
    if (n < 0) n = 0;
    if (n > 255) n = 255;
    if (n > L->top - L->base) n = static_cast<int>(L->top - L->base);
    NativeClosure* c = newNativeClosure(L, fn, n);
    L->top -= n;
    // With top already lowered, L->top[i] still holds the old values in push order, so the first
    // pushed becomes upvalue 1.
    for (int i = 0; i < n; i++) c->upvalues()[i] = L->top[i];
    push(L, functionValue(c));
    checkGC(L);
}

// --- get and set ---------------------------------------------------------------------------

void vmGetTable(VmState* L, int idx) {
    // The key on top is replaced by the result, so the height stays the same. The key remains on
    // the stack during the lookup.
    VmValue t = valueAt(L, idx);
    VmValue r = getTableGeneric(L, t, L->top[-1], 1, -1);
    L->top[-1] = r;
}

void vmRawGet(VmState* L, int idx) {
    VmTable* t = tableAt(L, idx);
    // The key is replaced by nil when idx is no table, so callers can count on one result.
    L->top[-1] = t ? *tableGet(t, L->top[-1]) : NIL_VALUE;
}

void vmRawGetIndex(VmState* L, int idx, int n) {
    VmTable* t = tableAt(L, idx);
    push(L, t ? *tableGetInt(t, n) : NIL_VALUE);
}

void vmNewTable(VmState* L) {
    push(L, tableValue(newTable(L, 0, 0)));
    checkGC(L);
}

// Script closures carry their own globals, while native ones share those of the thread. Anything
// but a function pushes nil.
void vmGetGlobalsTable(VmState* L, int idx) {
    VmValue f = valueAt(L, idx);
    if (!isFunction(f))
        push(L, NIL_VALUE);
    else if (closureOf(f)->isNative)
        push(L, L->globals);
    else
        push(L, asScript(closureOf(f))->globals);
}

void vmSetTable(VmState* L, int idx) {
    VmValue t = valueAt(L, idx);
    // Expects the key below the value. Both stay on the stack until the assignment is finished and
    // are popped afterwards.
    setTableGeneric(L, t, L->top[-2], L->top[-1], -1);
    L->top -= 2;
}

void vmRawSet(VmState* L, int idx) {
    VmTable* t = tableAt(L, idx);
    // Key and value are popped even when idx is no table, so the height drops by two either way.
    if (t) *tableSet(L, t, L->top[-2]) = L->top[-1];
    L->top -= 2;
}

void vmRawSetIndex(VmState* L, int idx, int n) {
    VmTable* t = tableAt(L, idx);
    if (t) *tableSetInt(L, t, n) = L->top[-1];
    L->top--;
}

// Pops the table on success and failure alike. The function is looked up before the pop, so a
// negative idx still counts the table: -2 is the value below it.
int vmSetGlobalsTable(VmState* L, int idx) {
    VmValue f = valueAt(L, idx);
    VmValue t = L->top[-1];
    L->top--;
    if (!isTable(t) || !isFunction(f) || closureOf(f)->isNative) return 0;
    asScript(closureOf(f))->globals = t;
    return 1;
}

void* vmNewUserdata(VmState* L, size_t size) {
    // The collection step comes before the allocation, so this function runs none between creating
    // the block and handing out its payload.
    checkGC(L);
    VmUserdata* u = newUserdata(L, size);
    push(L, userdataValue(u));
    return u->payload();
}

int vmSetMetatable(VmState* L, int idx) {
    VmValue* o = index2addr(L, idx);
    VmValue mt = L->top[-1];
    // Nil restores the shared default metatable; any other non-table gives nullptr, which makes
    // the call return 0.
    VmTable* m = isTable(mt) ? tableOf(mt) : (isNil(mt) ? tableOf(G(L)->defaultMeta) : nullptr);
    int ok = 0;
    if (o && m) {
        if (isTable(*o)) {
            tableOf(*o)->metatable = m;
            ok = 1;
        } else if (isUserdata(*o)) {
            userdataOf(*o)->metatable = m;
            ok = 1;
        }
    }
    L->top--;
    return ok;
}

int vmGetMetatable(VmState* L, int idx) {
    VmTable* mt = metatableOf(valueAt(L, idx));
    // A value that has just the default metatable is reported as having none. Nothing is pushed
    // then, so callers must check the result before popping.
    if (!mt || mt == tableOf(G(L)->defaultMeta)) return 0;
    push(L, tableValue(mt));
    return 1;
}

// --- misc ------------------------------------------------------------------------------------

int vmNext(VmState* L, int idx) {
    VmTable* t = tableAt(L, idx);
    if (!t) {
        L->top--;
        return 0;
    }
    checkStack(L, 1);
    // The key on top is replaced by the next key and its value goes into the slot above, which
    // incrTop makes visible. The height grows by one per step and drops by one at the end, when
    // the old key is popped.
    if (tableNext(L, t, L->top - 1)) {
        incrTop(L);
        return 1;
    }
    L->top--;
    return 0;
}

// Expects table and key as arguments. vmSetTop turns a missing key into nil, which starts the
// walk, and a single nil result ends it.
int tableStep(VmState* L) {
    vmSetTop(L, 2);
    if (vmNext(L, 1)) return 2;
    vmPushNil(L);
    return 1;
}

// preCall would not take a larger number for a result count, so the real count goes into
// L->manyResults and a marker is returned.
int vmReturnResults(VmState* L, int n) {
    if (n <= VM_MAX_RESULTS) return n;
    L->manyResults = n;
    return VM_MANY_RESULTS;
}

// Joins the n topmost values into one. With n of 1 the value stays as it is, and with 0 or less an
// empty string is pushed.
void vmConcat(VmState* L, int n) {
    if (n >= 2) {
        if (n > L->top - L->base) n = static_cast<int>(L->top - L->base);
        checkGC(L);
        concatValues(L, n, (L->top - 1) - L->stack);
        L->top -= n - 1;
    } else if (n <= 0) {
        push(L, stringValue(newString(L, "", 0)));
        checkGC(L);
    }
}

int vmPushUpvalues(VmState* L) {
    if (L->ci == L->baseCi || !(L->ci->state & FRAME_NATIVE)) return 0;
    VmClosure* c = closureOf(L->base[-1]);
    if (!c->isNative) return 0;
    int n = c->nupvalues;
    // Reserves room for all upvalues at once because the loop writes past top without further
    // checks.
    checkStack(L, n);
    for (int i = 0; i < n; i++) *L->top++ = asNative(c)->upvalues()[i];
    return n;
}

namespace {
// The slot of upvalue n of the function at funcindex and its name.
const char* upvalueSlot(VmState* L, int funcindex, int n, VmValue** slot) {
    VmValue f = valueAt(L, funcindex);
    if (!isFunction(f)) return nullptr;
    VmClosure* c = closureOf(f);
    if (c->isNative) {
        if (n < 1 || n > c->nupvalues) return nullptr;
        *slot = &asNative(c)->upvalues()[n - 1];
        // Native upvalues have no names; the empty string still means "found", while nullptr means
        // there is no such upvalue.
        return "";
    }
    ScriptClosure* sc = asScript(c);
    const VmPrototype* p = sc->proto;
    // n must also lie within the name list, so a script upvalue without an entry there cannot be
    // reached.
    if (n < 1 || n > p->sizeUpvalueNames || n > c->nupvalues || !sc->upvalues()[n - 1]) return nullptr;
    *slot = sc->upvalues()[n - 1]->v;
    return p->upvalueNames[n - 1] ? p->upvalueNames[n - 1]->data() : "";
}
}  // namespace

const char* vmGetUpvalue(VmState* L, int funcindex, int n) {
    VmValue* slot = nullptr;
    const char* name = upvalueSlot(L, funcindex, n, &slot);
    // slot is set only when a name comes back; on failure nothing is pushed.
    if (name) push(L, *slot);
    return name;
}

const char* vmSetUpvalue(VmState* L, int funcindex, int n) {
    VmValue* slot = nullptr;
    const char* name = upvalueSlot(L, funcindex, n, &slot);
    // The new value is popped only on success, so after a nullptr result the caller still has it
    // on the stack.
    if (name) {
        *slot = L->top[-1];
        L->top--;
    }
    return name;
}

// --- plugin table ----------------------------------------------------------------------------

void vmFillPluginInterface(void* table[VM_PLUGIN_TABLE_SIZE]) {
    // Plugins find functions by position, so the order is a binary contract: vmGetTop is 0 and
    // vmRaiseError is 44. Inserting or swapping entries would redirect calls of existing plugins.
    void* const entries[] = {
        reinterpret_cast<void*>(&vmGetTop), reinterpret_cast<void*>(&vmSetTop),
        reinterpret_cast<void*>(&vmPushValue), reinterpret_cast<void*>(&vmRemove),
        reinterpret_cast<void*>(&vmInsert), reinterpret_cast<void*>(&vmReplace),
        reinterpret_cast<void*>(&vmIsNativeFunction), reinterpret_cast<void*>(&vmIsNumber),
        reinterpret_cast<void*>(&vmIsString), reinterpret_cast<void*>(&vmIsUserdata),
        reinterpret_cast<void*>(&vmType), reinterpret_cast<void*>(&vmEqual),
        reinterpret_cast<void*>(&vmRawEqual), reinterpret_cast<void*>(&vmLessThan),
        reinterpret_cast<void*>(&vmToNumber), reinterpret_cast<void*>(&vmToString),
        reinterpret_cast<void*>(&vmStringLength), reinterpret_cast<void*>(&vmToNativeFunction),
        reinterpret_cast<void*>(&vmToUserdata), reinterpret_cast<void*>(&vmToPointer),
        reinterpret_cast<void*>(&vmPushNil), reinterpret_cast<void*>(&vmPushNumber),
        reinterpret_cast<void*>(&vmPushBytes), reinterpret_cast<void*>(&vmPushString),
        reinterpret_cast<void*>(&vmPushLightUserdata), reinterpret_cast<void*>(&vmPushNativeClosure),
        reinterpret_cast<void*>(&vmGetTable), reinterpret_cast<void*>(&vmRawGet),
        reinterpret_cast<void*>(&vmRawGetIndex), reinterpret_cast<void*>(&vmNewTable),
        reinterpret_cast<void*>(&vmGetGlobalsTable), reinterpret_cast<void*>(&vmSetTable),
        reinterpret_cast<void*>(&vmRawSet), reinterpret_cast<void*>(&vmRawSetIndex),
        reinterpret_cast<void*>(&vmSetGlobalsTable), reinterpret_cast<void*>(&vmPCall),
        reinterpret_cast<void*>(&vmNext), reinterpret_cast<void*>(&vmConcat),
        reinterpret_cast<void*>(&vmPushUpvalues), reinterpret_cast<void*>(&vmGetUpvalue),
        reinterpret_cast<void*>(&vmSetUpvalue), reinterpret_cast<void*>(&vmNewUserdata),
        reinterpret_cast<void*>(&vmSetMetatable), reinterpret_cast<void*>(&vmGetMetatable),
        reinterpret_cast<void*>(&vmRaiseError),
    };
    static_assert(sizeof entries / sizeof entries[0] == 45);
    for (int i = 0; i < 45; i++) table[i] = entries[i];
    // Lies apart from the list. Slots 45 to 66 are not written here, so they keep what the caller
    // put there.
    table[67] = reinterpret_cast<void*>(&vmCheckStack);
}

}  // namespace vm

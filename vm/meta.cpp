// Metamethod dispatch and the coercing slow paths behind the interpreter's
// arithmetic, comparison, concatenation and table-access instructions.
#include "vm/meta.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vm {

namespace {

// Evaluates table access, arithmetic, comparison and concatenation on operands of mixed types: raw
// values and coercions are tried first, then a handler found through a metatable. Handlers run
// through callTmRes, which hands back one value, or callTm3, which hands back none. Both push at
// L->top and may move the stack, so a stack pointer held across them must be rebuilt from
// L->stack. Errors leave through vmRaiseError and do not come back. Chains of "__index" or
// "__newindex" links are cut off after this many steps, which also ends cycles.
constexpr int MAX_TAG_LOOP = 100;

[[noreturn]] void raiseMissingField(VmState* L, VmValue key) {
    char buf[1100];
    if (isString(key)) {
        // The precision caps a long key: 1000 bytes, two quotes and the terminator fit in buf.
        std::snprintf(buf, sizeof buf, "\"%.1000s\"", stringOf(key)->data());
    } else if (isNumber(key)) {
        std::snprintf(buf, sizeof buf, "%g", numberOf(key));
    } else {
        std::snprintf(buf, sizeof buf, "(%s)", vmTypeName(L, tagOf(key)));
    }
    setErrorText(L, buf);
    vmRaiseError(L, ERR_FIELDINIT);
}

[[noreturn]] void raiseLimit(VmState* L, const char* tag) {
    setErrorText(L, tag);
    vmRaiseError(L, ERR_INTERNAL1);
}

// Only nil and the number 0 count as false, so a handler that returns an empty string has answered
// true.
bool isTrueResult(VmValue r) { return !(isNil(r) || (isNumber(r) && numberOf(r) == 0)); }

// Latin-1 upper-case folding: a-z and 0xE0-0xFE except 0xF7 map 32 lower.
inline unsigned char foldUpper(unsigned char c) {
    // For example 0xE9 becomes 0xC9. 0xF7 is the division sign, and 0xFF has no capital in
    // Latin-1, so both stay as they are.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<unsigned char>(c - 32);
    return c;
}

// Bytes are ordered as unsigned values, so accented Latin-1 letters sort after 'z'. Lengths are
// explicit, so zero bytes inside a string take part in the comparison.
int compareStrings(const VmString* a, const VmString* b, bool caseSensitive) {
    const unsigned char* l = reinterpret_cast<const unsigned char*>(a->data());
    const unsigned char* r = reinterpret_cast<const unsigned char*>(b->data());
    size_t n = a->length < b->length ? a->length : b->length;
    if (caseSensitive) {
        int c = std::memcmp(l, r, n);
        if (c) return c;
    } else {
        for (size_t i = 0; i < n; i++) {
            unsigned char x = foldUpper(l[i]), y = foldUpper(r[i]);
            if (x != y) return x < y ? -1 : 1;
        }
    }
    // When the common prefix is equal the shorter string is smaller: "ab" comes before "abc".
    return a->length < b->length ? -1 : (a->length > b->length ? 1 : 0);
}

// -1 when there is no pair of equal handlers, else the truth of the result.
int callOrderTm(VmState* L, VmValue a, VmValue b, TmEvent e) {
    VmValue tm1 = tmByValue(L, a, e);
    if (isNil(tm1)) return -1;
    VmValue tm2 = tmByValue(L, b, e);
    // Both operands must supply the same handler value; two separate closures of one function do
    // not match.
    if (!rawEqual(tm1, tm2)) return -1;
    return isTrueResult(callTmRes(L, tm1, a, b)) ? 1 : 0;
}

[[noreturn]] void raiseMixed(VmState* L, VmValue a, VmValue b) {
    bool numstr = (isNumber(a) && isString(b)) || (isString(a) && isNumber(b));
    vmRaiseError(L, numstr ? ERR_NUMSTRCMP : ERR_WRONGOP);
}

bool concatConvertible(VmValue v) { return isString(v) || isNumber(v) || isNil(v); }

// Converts the stack slot itself, so later reads of the slot see a string. For types that need a
// handler it returns false and leaves the slot alone.
bool concatOperand(VmState* L, VmValue* slot) {
    if (isString(*slot)) return true;
    if (isNumber(*slot) || isNil(*slot)) return toStringInPlace(L, slot);
    return false;
}

}  // namespace

VmValue tmByValue(VmState* L, VmValue v, TmEvent e) {
    VmTable* mt = metatableOf(v);
    if (!mt) return NIL_VALUE;
    // A missing event reads as nil through the returned pointer. Unlike fastTm, this lookup
    // neither reads nor fills the absence cache.
    return *tableGetStrInline(mt, G(L)->tmName[e]);
}

VmValue callTmRes(VmState* L, VmValue f, VmValue a, VmValue b) {
    // Space is reserved before L->top is read, because growing the stack can move it.
    checkStack(L, 3);
    VmValue* top = L->top;
    top[0] = f;
    top[1] = a;
    top[2] = b;
    L->top = top + 3;
    // The single result replaces the function and its arguments, so popping it brings L->top back
    // to its level at entry. L->top is read again afterwards since the call may have moved the
    // stack.
    callValue(L, L->top - 3, 1);
    L->top--;
    return *L->top;
}

void callTm3(VmState* L, VmValue f, VmValue a, VmValue b, VmValue c) {
    checkStack(L, 4);
    VmValue* top = L->top;
    top[0] = f;
    top[1] = a;
    top[2] = b;
    top[3] = c;
    L->top = top + 4;
    callValue(L, L->top - 4, 0);
}

// Each step either finds a value, calls a function handler, or makes the non-function handler the
// next object to index.
VmValue getTableGeneric(VmState* L, VmValue t, VmValue key, int mode, int reg) {
    for (int loop = 0; loop < MAX_TAG_LOOP; loop++) {
        VmValue h;
        if (isTable(t)) {
            VmTable* tt = tableOf(t);
            const VmValue* v = tableGet(tt, key);
            if (!isNil(*v)) return *v;
            const VmValue* tm = fastTm(tt->metatable, TM_INDEX, G(L)->tmName[TM_INDEX]);
            if (!tm) {
                // Reached only when the current table has neither the key nor an "__index"
                // handler, so mode 0 raises at the end of a chain, not at its first miss.
                if (mode == 0) raiseMissingField(L, key);
                return NIL_VALUE;
            }
            h = *tm;
        } else {
            h = tmByValue(L, t, TM_INDEX);
            // The register names only the original operand. Objects reached through a handler have
            // none, hence -1 after the first step.
            if (isNil(h)) raiseWithName(L, ERR_TABLEDECLA, loop == 0 ? reg : -1, "{}");
        }
        // The handler receives the object it was found on, which after some steps is no longer the
        // one the script indexed.
        if (isFunction(h)) return callTmRes(L, h, t, key);
        t = h;
        reg = -1;
    }
    raiseLimit(L, "#1");
}

void setTableGeneric(VmState* L, VmValue t, VmValue key, VmValue val, int reg) {
    for (int loop = 0; loop < MAX_TAG_LOOP; loop++) {
        VmValue h;
        if (isTable(t)) {
            VmTable* tt = tableOf(t);
            VmValue* slot = tableSet(L, tt, key);
            // A slot that already holds a value is overwritten directly; "__newindex" is consulted
            // only while the slot is nil.
            if (!isNil(*slot)) {
                *slot = val;
                return;
            }
            const VmValue* tm = fastTm(tt->metatable, TM_NEWINDEX, G(L)->tmName[TM_NEWINDEX]);
            if (!tm) {
                *slot = val;
                return;
            }
            h = *tm;
        } else {
            h = tmByValue(L, t, TM_NEWINDEX);
            if (isNil(h)) raiseWithName(L, ERR_TABLEDECLA, loop == 0 ? reg : -1, "{}");
        }
        if (isFunction(h)) {
            // The handler replaces the store: nothing is written to the table here after it
            // returns.
            callTm3(L, h, t, key, val);
            return;
        }
        t = h;
        reg = -1;
    }
    raiseLimit(L, "#2");
}

double arithNumbers(VmState* L, int op, double x, double y) {
    switch (op) {
        case OP_ADD: return x + y;
        case OP_SUB: return x - y;
        case OP_MUL: return x * y;
        case OP_DIV:
            // The comparison also matches negative zero.
            if (y == 0.0) vmRaiseError(L, ERR_ZERODIVISION);
            return x / y;
        case OP_IDIV: {
            // The 32-bit operands are held in 64 bits so that -2^31 / -1 gives 2^31 without
            // overflow. Division truncates toward zero: -7 and 2 give -3.
            int64_t a = toInt32(x), b = toInt32(y);
            // Tested after truncation, so a divisor of 0.5 becomes 0 and raises as well.
            if (b == 0) vmRaiseError(L, ERR_ZERODIVISION);
            return static_cast<double>(a / b);
        }
        case OP_MOD: {
            // The remainder takes the sign of the dividend: -7 and 3 give -1.
            int64_t a = toInt32(x), b = toInt32(y);
            if (b == 0) vmRaiseError(L, ERR_ZERODIVISION);
            return static_cast<double>(a % b);
        }
        // Masking keeps the count in 0-31, as a shift by 32 or more is undefined in C++; a count
        // of 33 shifts by 1. The result is unsigned, so 1 shifted by 31 gives 2147483648.
        case OP_SHL: return static_cast<double>(toBits32(x) << (toBits32(y) & 31));
        // Zeros are shifted in even for negative input: -1 shifted by 28 gives 15.
        case OP_SHR: return static_cast<double>(toBits32(x) >> (toBits32(y) & 31));
        case OP_BOR: return static_cast<double>(toBits32(x) | toBits32(y));
        case OP_BAND: return static_cast<double>(toBits32(x) & toBits32(y));
        case OP_BXOR: return static_cast<double>(toBits32(x) ^ toBits32(y));
        case OP_POW: return numberOf(numberFromOutside(std::pow(x, y)));
        default: return 0;
    }
}

VmValue arithGeneric(VmState* L, VmValue b, VmValue c, int op) {
    double x, y;
    if (toArithNumber(b, &x) && toArithNumber(c, &y)) return numberValue(arithNumbers(L, op, x, y));
    // Relies on the arithmetic events following the order of opcodes 11 to 22: OP_ADD maps to
    // event 5 and OP_POW to 16. Reordering either enum breaks this.
    TmEvent e = static_cast<TmEvent>(op - 6);
    VmValue tm = tmByValue(L, b, e);
    // The right operand is asked only when the left has no handler. A left handler that is not a
    // function raises below, without trying the right one.
    if (isNil(tm)) tm = tmByValue(L, c, e);
    if (!isFunction(tm)) vmRaiseError(L, ERR_WRONGOP);
    return callTmRes(L, tm, b, c);
}

VmValue unaryGeneric(VmState* L, VmValue b, int op) {
    double x;
    if (toArithNumber(b, &x)) {
        if (op == OP_NEG) return numberValue(-x);
        // The complement is unsigned, so ~0 gives 4294967295.
        return numberValue(static_cast<double>(~toBits32(x)));
    }
    VmValue tm = tmByValue(L, b, op == OP_NEG ? TM_UNM : TM_NOT);
    if (!isFunction(tm)) vmRaiseError(L, ERR_WRONGOP);
    return callTmRes(L, tm, b, b);
}

bool equalSameType(VmState* L, VmValue a, VmValue b) {
    // Numbers are compared as doubles before the bit test: NaN differs from itself, and 0 equals
    // -0 although their bits differ.
    if (isNumber(a)) return numberOf(a) == numberOf(b);
    if (a.bits == b.bits) return true;
    // Strings with different value bits are unequal here without a look at their text, which
    // relies on equal texts sharing one object.
    if (!isTable(a) && !isUserdata(a)) return false;
    VmTable* mt1 = metatableOf(a);
    VmTable* mt2 = metatableOf(b);
    VmString* name = G(L)->tmName[TM_EQ];
    const VmValue* tm = fastTm(mt1, TM_EQ, name);
    if (!tm) return false;
    // Operands with one metatable share the handler, so the second lookup is needed only when they
    // differ.
    if (mt1 != mt2) {
        const VmValue* tm2 = fastTm(mt2, TM_EQ, name);
        if (!tm2 || !rawEqual(*tm, *tm2)) return false;
    }
    return isTrueResult(callTmRes(L, *tm, a, b));
}

bool equalValues(VmState* L, VmValue a, VmValue b) {
    // Nil equals nil, 0 and the empty string. Against other types it is unequal and raises
    // nothing, unlike the mixed types below.
    if (isNil(a) || isNil(b)) {
        VmValue o = isNil(a) ? b : a;
        if (isNil(o)) return true;
        if (isNumber(o)) return numberOf(o) == 0;
        if (isString(o)) return stringOf(o)->length == 0;
        return false;
    }
    if (tagOf(a) != tagOf(b)) raiseMixed(L, a, b);
    return equalSameType(L, a, b);
}

bool lessThan(VmState* L, VmValue a, VmValue b, bool caseSensitive) {
    if (isNumber(a) && isNumber(b)) return numberOf(a) < numberOf(b);
    if (isNil(a) || isNil(b)) {
        // Nil counts as 0 against a number, on either side.
        if (isNil(a) && isNumber(b)) return 0 < numberOf(b);
        if (isNumber(a) && isNil(b)) return numberOf(a) < 0;
        VmValue o = isNil(a) ? b : a;
        // Nil against nil or a string is not less in either direction, whatever the text.
        if (isNil(o) || isString(o)) return false;
        vmRaiseError(L, ERR_WRONGOP);
    }
    if (isString(a) && isString(b)) return compareStrings(stringOf(a), stringOf(b), caseSensitive) < 0;
    if (tagOf(a) != tagOf(b)) raiseMixed(L, a, b);
    int res = callOrderTm(L, a, b, TM_LT);
    if (res < 0) vmRaiseError(L, ERR_WRONGOP);
    return res != 0;
}

bool lessEqual(VmState* L, VmValue a, VmValue b) {
    if (isNumber(a) && isNumber(b)) return numberOf(a) <= numberOf(b);
    if (isNil(a) || isNil(b)) {
        if (isNil(a) && isNumber(b)) return 0 <= numberOf(b);
        if (isNumber(a) && isNil(b)) return numberOf(a) <= 0;
        // Nil <= nil holds, but nil against a string is false both ways, even for the empty string
        // that equalValues treats as equal to nil.
        if (isNil(a) && isNil(b)) return true;
        VmValue o = isNil(a) ? b : a;
        if (isString(o)) return false;
        vmRaiseError(L, ERR_WRONGOP);
    }
    if (isString(a) && isString(b)) return compareStrings(stringOf(a), stringOf(b), true) <= 0;
    if (tagOf(a) != tagOf(b)) raiseMixed(L, a, b);
    int res = callOrderTm(L, a, b, TM_LE);
    if (res >= 0) return res != 0;
    // Without a shared "__le", a <= b is computed as not (b < a), hence the swapped operands and
    // the inverted result.
    res = callOrderTm(L, b, a, TM_LT);
    if (res < 0) vmRaiseError(L, ERR_WRONGOP);
    return res == 0;
}

// Works from the right end, merging the last n values into one per pass. The body runs before
// total is tested, so total must be at least 2.
void concatValues(VmState* L, int total, ptrdiff_t last) {
    do {
        VmValue* top = L->stack + last + 1;
        int n = 2;
        // The left operand is converted in place first, so a "__concat"
        // handler called for the right one sees it as a string.
        if (!concatOperand(L, top - 2) || !concatConvertible(top[-1])) {
            VmValue a = top[-2], b = top[-1];
            VmValue tm = tmByValue(L, a, TM_CONCAT);
            if (isNil(tm)) tm = tmByValue(L, b, TM_CONCAT);
            if (!isFunction(tm)) vmRaiseError(L, ERR_CONCAT);
            VmValue r = callTmRes(L, tm, a, b);
            top = L->stack + last + 1;  // the stack may have moved
            // The result takes the left operand's slot, and n stays 2, so this pass consumes one
            // value.
            top[-2] = r;
        } else if (!isNil(top[-1]) && !(isString(top[-1]) && stringOf(top[-1])->length == 0)) {
            // Numbers are formatted straight into the buffer: the texts of
            // the operands are never interned.
            while (n < total && concatConvertible(top[-n - 1])) n++;
            // Each number is charged its maximum text size to avoid formatting it twice; the
            // 64-bit sum keeps added 32-bit lengths from wrapping.
            uint64_t bound = 0;
            for (int i = n; i > 0; i--) {
                VmValue v = top[-i];
                bound += isString(v) ? stringOf(v)->length : isNumber(v) ? NUMBER_TEXT_MAX : 0;
            }
            if (bound > G(L)->maxString) {
                // Only the exact length decides whether the result is too long.
                uint64_t exact = 0;
                char text[NUMBER_TEXT_MAX];
                for (int i = n; i > 0; i--) {
                    VmValue v = top[-i];
                    exact += isString(v) ? stringOf(v)->length : isNumber(v) ? formatNumber(numberOf(v), text) : 0;
                }
                if (exact > G(L)->maxString) vmRaiseError(L, ERR_MEM);
                // The extra room lets formatNumber have a full-sized area even for the last
                // operand.
                bound = exact + NUMBER_TEXT_MAX;
            }
            char* buffer = openBuffer(L, static_cast<size_t>(bound));
            size_t pos = 0;
            for (int i = n; i > 0; i--) {
                VmValue v = top[-i];
                if (isString(v)) {
                    std::memcpy(buffer + pos, stringOf(v)->data(), stringOf(v)->length);
                    pos += stringOf(v)->length;
                } else if (isNumber(v)) {
                    pos += formatNumber(numberOf(v), buffer + pos);
                }
            }
            // The leftmost merged slot becomes the rightmost operand of the next pass.
            top[-n] = stringValue(newString(L, buffer, pos));
        }
        // If the right operand was nil or empty, neither branch ran: the left one, already a
        // string, stands as the result with n at 2. Merging three values gives n = 3 and lowers
        // total by 2.
        total -= n - 1;
        last -= n - 1;
    } while (total > 1);
}

}  // namespace vm

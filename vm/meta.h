// Metatable dispatch and the slow paths of the interpreter: generic index
// read/write, arithmetic with coercion, comparison, equality and concatenation.
#pragma once

#include "vm/state.h"
#include "vm/table.h"

namespace vm {

// Fast lookup of an event in a metatable; events 0-4 use the absence cache.
inline const VmValue* fastTm(VmTable* mt, TmEvent e, VmString* name) {
    if (e <= TM_EQ && (mt->flags & (1u << e))) return nullptr;
    const VmValue* v = tableGetStrInline(mt, name);
    if (isNil(*v)) {
        if (e <= TM_EQ) mt->flags |= static_cast<uint8_t>(1u << e);
        return nullptr;
    }
    return v;
}

// The metatable of a table or userdata; nullptr for other types.
inline VmTable* metatableOf(VmValue v) {
    if (isTable(v)) return tableOf(v)->metatable;
    if (isUserdata(v)) return userdataOf(v)->metatable;
    return nullptr;
}

// Handler of an event for any value (nil when none).
VmValue tmByValue(VmState* L, VmValue v, TmEvent e);

// Generic index read with "__index" (at most 100 steps). mode 0: a missing
// field raises ERR_FIELDINIT (GETINDEX); mode 1: it reads as nil. reg is the
// register of t in the running script frame, or -1, for error names.
VmValue getTableGeneric(VmState* L, VmValue t, VmValue key, int mode, int reg);
// Generic store with "__newindex" (at most 100 steps).
void setTableGeneric(VmState* L, VmValue t, VmValue key, VmValue val, int reg);

// Arithmetic of opcodes ADD..POW on two values, with coercion and metamethods.
VmValue arithGeneric(VmState* L, VmValue b, VmValue c, int op);
// The number result of an arithmetic opcode on two doubles.
double arithNumbers(VmState* L, int op, double x, double y);
VmValue unaryGeneric(VmState* L, VmValue b, int op);  // OP_NEG or OP_BNOT

// Truncation to 32 bits; out-of-range values and NaN give -2^31.
inline int32_t toInt32(double d) {
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
    return INT32_MIN;
}
// The low 32 bits of the integer part (two's complement for negatives).
inline uint32_t toBits32(double d) {
    if (d >= 0) {
        if (d < 9223372036854775808.0) return static_cast<uint32_t>(static_cast<int64_t>(d));
        return 0;  // the hardware's 64-bit conversion gives 2^63 here
    }
    return static_cast<uint32_t>(toInt32(d));
}

// Equality of EQ (nil coercion, mixed-type errors, "__eq").
bool equalValues(VmState* L, VmValue a, VmValue b);
// Equality of two values of the same tag (vmEqual).
bool equalSameType(VmState* L, VmValue a, VmValue b);
bool lessThan(VmState* L, VmValue a, VmValue b, bool caseSensitive);
bool lessEqual(VmState* L, VmValue a, VmValue b);

// Concatenates total values ending at stack slot index last (relative to
// L->stack); the result lands in the first of them.
void concatValues(VmState* L, int total, ptrdiff_t last);

// Calls f(a, b) with one result / f(a, b, c) with none.
VmValue callTmRes(VmState* L, VmValue f, VmValue a, VmValue b);
void callTm3(VmState* L, VmValue f, VmValue a, VmValue b, VmValue c);

}  // namespace vm

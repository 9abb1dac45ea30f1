// Tables: raw lookup and store, insertion with Brent's variation, rehash and
// traversal, plus the inline fast paths the interpreter uses.
#pragma once

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "vm/state.h"

namespace vm {

inline constexpr int MAX_TABLE_LOG2 = 24;  // largest hash part: 2^24 nodes
inline constexpr int MAX_ARRAY_BITS = 24;  // array indices are 1 .. 2^24

VmTable* newTable(VmState* L, int narray, int log2nodes);
void freeTable(VmState* L, VmTable* t);

// Raw lookup: the value slot, or a shared read-only nil when absent.
const VmValue* tableGet(VmTable* t, VmValue key);
const VmValue* tableGetStr(VmTable* t, const VmString* key);
const VmValue* tableGetInt(VmTable* t, int key);
// Raw store: the slot to write for key (created when absent). Clears the
// table's metamethod-absence flags. Raises ERR_TABLEINDEX for a NaN key.
VmValue* tableSet(VmState* L, VmTable* t, VmValue key);
// Integer-key store without flag clearing (array-building instructions).
// Out of line on purpose: inlined into the interpreter loop it made the
// loop's string-key paths measurably costlier.
VmValue* tableSetInt(VmState* L, VmTable* t, int key);
// One traversal step from *key; false at the end. ERR_INVNEXTKEY for a key
// that is not in the table.
bool tableNext(VmState* L, VmTable* t, VmValue* keyAndValue);
// floor(log2(x)) with floor(log2(0)) = -1.
int floorLog2(uint32_t x);

extern const VmValue kNilObject;

// Truncating conversion to a 32-bit integer: INT32_MIN for NaN and for values
// out of range (what the hardware conversion yields).
inline int32_t truncInt32(double d) {
#if defined(__SSE2__) || defined(_M_X64)
    return _mm_cvttsd_si32(_mm_set_sd(d));
#else
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
    return INT32_MIN;
#endif
}

// Main position helpers shared with the fast paths.
inline TableNode* nodeAt(VmTable* t, uint32_t i) { return &t->nodes[i]; }
inline TableNode* mainPositionStr(VmTable* t, const VmString* s) {
    return &t->nodes[s->hash & (t->nodeCount() - 1)];
}
// h mod ((N - 1) OR 1); with one or two nodes that is always node 0.
inline uint32_t modOdd(uint32_t h, const VmTable* t) {
    uint32_t m = (t->nodeCount() - 1) | 1;
    return m == 1 ? 0 : h % m;
}
inline TableNode* mainPositionNum(VmTable* t, double n) {
    double d = n + 1.0;  // -0 and +0 agree
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    uint32_t sum = static_cast<uint32_t>(bits) + static_cast<uint32_t>(bits >> 32);
    return &t->nodes[modOdd(sum, t)];
}

// Walks the chain from the main position of string s, whose boxed value is k.
inline const VmValue* tableGetStrChain(VmTable* t, const VmString* s, VmValue k) {
    TableNode* n = mainPositionStr(t, s);
    do {
        if (n->key.bits == k.bits) return &n->value;
        n = n->next;
    } while (n);
    return &kNilObject;
}
// Fast path for a string key: walks the chain from the main position.
inline const VmValue* tableGetStrInline(VmTable* t, const VmString* key) {
    return tableGetStrChain(t, key, stringValue(key));
}
// The same for a key already boxed as a value (isString(key) must hold).
inline const VmValue* tableGetStrInline(VmTable* t, VmValue key) {
    return tableGetStrChain(t, stringOf(key), key);
}

// Fast path for a number key that falls in the array part; nullptr otherwise.
inline VmValue* arraySlot(VmTable* t, double d) {
    int32_t k = truncInt32(d);
    uint32_t i = static_cast<uint32_t>(k) - 1u;  // keys below 1 wrap to huge
    if (i < static_cast<uint32_t>(t->arraySize) && static_cast<double>(k) == d) return &t->array[i];
    return nullptr;
}

// The chain walk for a number key outside the array part: the value slot, or
// &kNilObject when absent.
inline const VmValue* tableGetNumChain(VmTable* t, double d) {
    TableNode* n = mainPositionNum(t, d);
    do {
        if (isNumber(n->key) && numberOf(n->key) == d) return &n->value;
        n = n->next;
    } while (n);
    return &kNilObject;
}

// Raw lookup of a number key (the array part, else the chain from the main
// position). For the interpreter's fast paths on keys outside the array part,
// such as key 0.
inline const VmValue* tableGetNum(VmTable* t, double d) {
    if (VmValue* slot = arraySlot(t, d)) return slot;
    return tableGetNumChain(t, d);
}

}  // namespace vm

// Tables: raw lookup and store, insertion with Brent's variation, rehash and
// traversal, plus the inline fast paths the interpreter uses.
#pragma once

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
VmValue* tableSetIntHash(VmState* L, VmTable* t, int key);  // key outside the array part
inline VmValue* tableSetInt(VmState* L, VmTable* t, int key) {
    uint32_t i = static_cast<uint32_t>(key) - 1u;
    if (i < static_cast<uint32_t>(t->arraySize)) return &t->array[i];
    return tableSetIntHash(L, t, key);
}
// One traversal step from *key; false at the end. ERR_INVNEXTKEY for a key
// that is not in the table.
bool tableNext(VmState* L, VmTable* t, VmValue* keyAndValue);
// floor(log2(x)) with floor(log2(0)) = -1.
int floorLog2(uint32_t x);

extern const VmValue kNilObject;

// Main position helpers shared with the fast paths.
inline TableNode* nodeAt(VmTable* t, uint32_t i) { return &t->nodes[i]; }
inline TableNode* mainPositionStr(VmTable* t, const VmString* s) {
    return &t->nodes[s->hash & (t->nodeCount() - 1)];
}

// Fast path for a string key: walks the chain from the main position.
inline const VmValue* tableGetStrInline(VmTable* t, const VmString* key) {
    VmValue k = stringValue(key);
    TableNode* n = mainPositionStr(t, key);
    do {
        if (n->key.bits == k.bits) return &n->value;
        n = n->next;
    } while (n);
    return &kNilObject;
}

// Fast path for a number key that falls in the array part; nullptr otherwise.
inline VmValue* arraySlot(VmTable* t, double d) {
    if (d >= 1.0 && d <= static_cast<double>(t->arraySize)) {
        int32_t k = static_cast<int32_t>(d);
        if (static_cast<double>(k) == d) return &t->array[k - 1];
    }
    return nullptr;
}

}  // namespace vm

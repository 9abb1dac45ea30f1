// Tables: array part plus a chained scatter hash part with Brent's variation;
// the insertion, rehash and traversal orders are observable by scripts.
#include "vm/table.h"

#include <cmath>
#include <cstring>

namespace vm {

// Stores key and value pairs, small positive whole numbers preferably in a plain array and the
// rest in chained nodes. Lookups return a pointer to the value slot, and the address of this nil
// object stands for an absent key, so callers compare addresses to tell absence from a stored nil.
// tableSet and tableSetInt look first and go to newKey only for an absent key; newKey takes a free
// node or, when none is left, has rehash count the keys and resize rebuild both parts. A returned
// slot may therefore move at the next insertion.
const VmValue kNilObject = NIL_VALUE;

namespace {

const int8_t kLog2Table[256] = {
    -1, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
};

// Array index of a key (1 .. 2^24) or -1.
inline int arrayIndex(VmValue key) {
    if (!isNumber(key)) return -1;
    double d = numberOf(key);
    int32_t k = truncInt32(d);
    if (static_cast<double>(k) == d && k >= 1 && static_cast<uint32_t>(k - 1) < (1u << MAX_ARRAY_BITS))
        return k;
    return -1;
}

TableNode* mainPosition(VmTable* t, VmValue key) {
    if (isNumber(key)) return mainPositionNum(t, numberOf(key));
    if (isString(key)) return mainPositionStr(t, stringOf(key));
    // Nil hashes as 0 because tableSet stores a nil key under 0.
    if (isNil(key)) return mainPositionNum(t, 0.0);
    if (isBoolean(key)) return &t->nodes[(key.bits & 1) & (t->nodeCount() - 1)];
    uintptr_t p = isLightUserdata(key) ? reinterpret_cast<uintptr_t>(lightUserdataOf(key))
                                       : reinterpret_cast<uintptr_t>(pointerOf(key));
    return &t->nodes[modOdd(static_cast<uint32_t>(p), t)];
}

const VmValue* getAny(VmTable* t, VmValue key) {
    TableNode* n = mainPosition(t, key);
    do {
        if (rawEqual(n->key, key)) return &n->value;
        n = n->next;
    } while (n);
    return &kNilObject;
}

// Declared early because the calls form a ring: newKey calls rehash, rehash calls resize, and
// resize calls newKey.
VmValue* newKey(VmState* L, VmTable* t, VmValue key);

void setArrayVector(VmState* L, VmTable* t, int size) {
    t->array = static_cast<VmValue*>(
        vmRealloc(L, t->array, sizeof(VmValue) * t->arraySize, sizeof(VmValue) * size));
    for (int i = t->arraySize; i < size; i++) t->array[i] = NIL_VALUE;
    t->arraySize = size;
}

// Allocates a fresh node vector of 2^lsize nodes (the shared node for 0).
TableNode* allocNodes(VmState* L, int lsize) {
    if (lsize > MAX_TABLE_LOG2) vmRaiseError(L, ERR_TABLEOVERFLOW);
    if (lsize == 0) return &G(L)->dummynode;
    size_t size = size_t(1) << lsize;
    TableNode* nodes = vmNewArray<TableNode>(L, size);
    for (size_t i = 0; i < size; i++) {
        nodes[i].key = NIL_VALUE;
        nodes[i].value = NIL_VALUE;
        nodes[i].next = nullptr;
    }
    return nodes;
}

void installNodes(VmTable* t, TableNode* nodes, int lsize) {
    t->nodes = nodes;
    t->log2Size = static_cast<uint8_t>(lsize);
    t->freeCursor = &nodes[(1u << lsize) - 1];
}

// Picks a power of two for the array that leaves at least half of its slots in use, growing over a
// slice only if it has keys. nums[0] counts key 1 and nums[i] the keys from 2^(i-1) + 1 to 2^i.
// For keys 1, 2, 3 and 100, three keys are enough for 4 slots but not for 8, so the array gets 4
// slots and one key is left for the nodes.
void computeSizes(const int nums[], int* narray, int* nhash, int ntotal) {
    int a = nums[0];
    int na = a;
    int n = (na == 0) ? -1 : 0;
    for (int i = 1; i <= MAX_ARRAY_BITS && a < *narray && *narray >= (1 << (i - 1)); i++) {
        if (nums[i] > 0) {
            a += nums[i];
            if (a >= (1 << (i - 1))) {
                n = i;
                na = a;
            }
        }
    }
    *nhash = ntotal - na;
    *narray = (n == -1) ? 0 : (1 << n);
}

void countUse(const VmTable* t, int nums[], int* narray, int* ntotal) {
    int total = 0;
    int i = 0;
    int lg = 0;
    for (; lg <= MAX_ARRAY_BITS; lg++) {
        int ttlg = 1 << lg;
        if (ttlg > t->arraySize) {
            ttlg = t->arraySize;
            if (i >= ttlg) break;
        }
        int used = 0;
        for (; i < ttlg; i++) used += !isNil(t->array[i]);
        nums[lg] = used;
        total += used;
    }
    for (; lg <= MAX_ARRAY_BITS; lg++) nums[lg] = 0;
    *narray = total;
    // Nodes with a nil value are not counted, so removed keys vanish in the rebuild. The pending
    // key counts, as newKey gave it the value false.
    for (int j = static_cast<int>(t->nodeCount()) - 1; j >= 0; j--) {
        const TableNode* n = &t->nodes[j];
        if (!isNil(n->value)) {
            int k = arrayIndex(n->key);
            if (k >= 0) {
                nums[floorLog2(static_cast<uint32_t>(k - 1)) + 1]++;
                (*narray)++;
            }
            total++;
        }
    }
    *ntotal = total;
}

void resize(VmState* L, VmTable* t, int nasize, int nhsize) {
    int oldasize = t->arraySize;
    int oldhsize = t->log2Size;
    // Allocate first so that a refused allocation leaves the table intact.
    TableNode* fresh = allocNodes(L, nhsize);
    TableNode* nold;
    TableNode temp;
    if (oldhsize) {
        nold = t->nodes;
    } else {
        // A table without nodes points at the shared node, which newKey has just filled with the
        // pending key. It is copied out and cleared here, as other empty tables use the same node.
        temp = t->nodes[0];
        nold = &temp;
        G(L)->dummynode.key = NIL_VALUE;
        G(L)->dummynode.value = NIL_VALUE;
    }
    if (nasize > oldasize) {
        try {
            setArrayVector(L, t, nasize);
        } catch (...) {
            if (nhsize) vmFreeArray(L, fresh, size_t(1) << nhsize);
            if (!oldhsize) G(L)->dummynode = temp;
            throw;
        }
    }
    installNodes(t, fresh, nhsize);
    // The new nodes are in place by now, so values past the new end can move into them before the
    // realloc drops their slots. Going from 8 to 4 moves the live keys 5 to 8.
    if (nasize < oldasize) {
        t->arraySize = nasize;
        for (int i = nasize; i < oldasize; i++)
            if (!isNil(t->array[i])) *newKey(L, t, numberValue(i + 1)) = t->array[i];
        t->array = static_cast<VmValue*>(
            vmRealloc(L, t->array, sizeof(VmValue) * oldasize, sizeof(VmValue) * nasize));
    }
    // Re-insert the old nodes, last to first. Their keys are distinct, never
    // nil or NaN, and absent from the new table, and the new node array has
    // more nodes than the keys it receives: the generic store's lookup would
    // find nothing but an array slot, and no insertion can rehash.
    bool stored = false;
    for (int i = (1 << oldhsize) - 1; i >= 0; i--) {
        TableNode* old = nold + i;
        if (isNil(old->value)) continue;
        stored = true;
        int k = arrayIndex(old->key);
        if (k >= 1 && k <= t->arraySize)
            t->array[k - 1] = old->value;
        else
            *newKey(L, t, old->key) = old->value;
    }
    if (stored) t->flags = 0;  // as the generic store does
    if (oldhsize) vmFreeArray(L, nold, size_t(1) << oldhsize);
}

void rehash(VmState* L, VmTable* t, TableNode* pending) {
    int nums[MAX_ARRAY_BITS + 1];
    int nasize, ntotal, nhsize;
    countUse(t, nums, &nasize, &ntotal);
    computeSizes(nums, &nasize, &nhsize, ntotal);
    // Gives more nodes than keys: 4 keys give 2 + 1 = 3, so 8 nodes, and 0 keys give -1 + 1 = 0,
    // the shared node.
    int lsize = floorLog2(static_cast<uint32_t>(nhsize)) + 1;
    if (lsize > MAX_TABLE_LOG2) {
        // Leave the table as it was: the pending key becomes a free node again.
        pending->value = NIL_VALUE;
        // The shared node must not keep a key, since it also serves the other tables without
        // nodes.
        if (t->log2Size == 0) pending->key = NIL_VALUE;
        vmRaiseError(L, ERR_TABLEOVERFLOW);
    }
    try {
        resize(L, t, nasize, lsize);
    } catch (...) {
        pending->value = NIL_VALUE;
        if (t->log2Size == 0) pending->key = NIL_VALUE;
        throw;
    }
}

// The key must be absent, not nil and not NaN. If its main position is taken by a key that belongs
// elsewhere, that key moves to the free node; if the occupant is at home, the new key takes the
// free node instead and is linked in behind it.
VmValue* newKey(VmState* L, VmTable* t, VmValue key) {
    TableNode* mp = mainPosition(t, key);
    if (!isNil(mp->value)) {
        TableNode* othern = mainPosition(t, mp->key);
        TableNode* n = t->freeCursor;
        if (othern != mp) {
            while (othern->next != mp) othern = othern->next;
            othern->next = n;
            *n = *mp;
            mp->next = nullptr;
            mp->value = NIL_VALUE;
        } else {
            n->next = mp->next;
            mp->next = n;
            mp = n;
        }
    }
    mp->key = key;
    for (;;) {
        // Tests the key, not the value, so a node whose field was cleared does not count as free
        // here.
        if (isNil(t->freeCursor->key)) return &mp->value;
        if (t->freeCursor == t->nodes) break;
        t->freeCursor--;
    }
    // No free node left: keep the key alive through the rehash, then find it.
    mp->value = booleanValue(false);
    rehash(L, t, mp);
    // mp points into the old nodes, and the rebuild may have put the key in the array, hence a new
    // lookup.
    VmValue* v = const_cast<VmValue*>(tableGet(t, key));
    *v = NIL_VALUE;
    return v;
}

}  // namespace

// Shifts x down to one byte for the table: 300 >> 8 is 1, whose entry 0 plus 8 gives 8. Zero gives
// -1, which rehash and countUse rely on.
int floorLog2(uint32_t x) {
    if (x >= 0x1000000) return kLog2Table[x >> 24] + 24;
    if (x >= 0x10000) return kLog2Table[x >> 16] + 16;
    if (x >= 0x100) return kLog2Table[x >> 8] + 8;
    return kLog2Table[x];
}

VmTable* newTable(VmState* L, int narray, int log2nodes) {
    if (log2nodes > MAX_TABLE_LOG2) vmRaiseError(L, ERR_TABLEOVERFLOW);
    VmTable* t = static_cast<VmTable*>(vmAlloc(L, sizeof(VmTable)));
    t->flags = 0xFF;
    t->log2Size = 0;
    t->weakMode = 0;
    t->metatable = isTable(G(L)->defaultMeta) ? tableOf(G(L)->defaultMeta) : t;
    t->array = nullptr;
    t->arraySize = 0;
    t->gclist = nullptr;
    installNodes(t, &G(L)->dummynode, 0);
    linkObject(L, t, VT_TABLE);  // reachable by the collector's sweep from here on
    if (narray > 0) setArrayVector(L, t, narray);
    if (log2nodes > 0) installNodes(t, allocNodes(L, log2nodes), log2nodes);
    return t;
}

void freeTable(VmState* L, VmTable* t) {
    // With log2Size 0 the nodes are the shared one, which does not belong to the table.
    if (t->log2Size) vmFreeArray(L, t->nodes, t->nodeCount());
    vmFreeArray(L, t->array, t->arraySize);
    vmFree(L, t, sizeof(VmTable));
}

const VmValue* tableGetInt(VmTable* t, int key) {
    // Key 0 wraps to the largest unsigned value and negative keys also end up large, so one
    // comparison rejects both.
    uint32_t i = static_cast<uint32_t>(key) - 1u;
    if (i < static_cast<uint32_t>(t->arraySize)) return &t->array[i];
    return tableGetNumChain(t, static_cast<double>(key));
}

const VmValue* tableGetStr(VmTable* t, const VmString* key) { return tableGetStrInline(t, key); }

const VmValue* tableGet(VmTable* t, VmValue key) {
    if (isString(key)) return tableGetStrInline(t, key);
    if (isNumber(key)) {
        double d = numberOf(key);
        int32_t k = truncInt32(d);
        if (static_cast<double>(k) == d) return tableGetInt(t, k);
        return getAny(t, key);
    }
    if (isNil(key)) return tableGetNumChain(t, 0.0);
    return getAny(t, key);
}

VmValue* tableSet(VmState* L, VmTable* t, VmValue key) {
    const VmValue* p = tableGet(t, key);
    t->flags = 0;
    if (p != &kNilObject) return const_cast<VmValue*>(p);
    if (isNil(key)) {
        key = numberValue(0.0);
    } else if (isNumber(key) && std::isnan(numberOf(key))) {
        vmRaiseError(L, ERR_TABLEINDEX);
    }
    return newKey(L, t, key);
}

VmValue* tableSetInt(VmState* L, VmTable* t, int key) {
    uint32_t i = static_cast<uint32_t>(key) - 1u;
    if (i < static_cast<uint32_t>(t->arraySize)) return &t->array[i];
    const VmValue* p = tableGetNumChain(t, static_cast<double>(key));
    if (p != &kNilObject) return const_cast<VmValue*>(p);
    return newKey(L, t, numberValue(static_cast<double>(key)));
}

// kv[0] holds the last key on entry, and nil starts the traversal. Positions run through the array
// first and then the nodes: with 4 array slots, node 2 is position 6. Setting a field to nil
// leaves its key in the node, so the walk can go on from it.
bool tableNext(VmState* L, VmTable* t, VmValue* kv) {
    VmValue key = kv[0];
    int i;  // 0-based position of the key; -1 for the start
    if (isNil(key)) {
        i = -1;
    } else {
        int k = arrayIndex(key);
        if (k >= 1 && k <= t->arraySize) {
            i = k - 1;
        } else {
            const VmValue* v = tableGet(t, key);
            if (v == &kNilObject) vmRaiseError(L, ERR_INVNEXTKEY);
            // Steps back from the value to the node around it; array slots were handled above, so
            // v lies in a node.
            const TableNode* n = reinterpret_cast<const TableNode*>(
                reinterpret_cast<const char*>(v) - offsetof(TableNode, value));
            i = static_cast<int>(n - t->nodes) + t->arraySize;
        }
    }
    for (i++; i < t->arraySize; i++) {
        if (!isNil(t->array[i])) {
            kv[0] = numberValue(i + 1);
            kv[1] = t->array[i];
            return true;
        }
    }
    for (i -= t->arraySize; i < static_cast<int>(t->nodeCount()); i++) {
        if (!isNil(t->nodes[i].value)) {
            kv[0] = t->nodes[i].key;
            kv[1] = t->nodes[i].value;
            return true;
        }
    }
    return false;
}

}  // namespace vm

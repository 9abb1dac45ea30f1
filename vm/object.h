// Collectable objects of the VM: strings, tables, userdata, closures,
// prototypes and upvalue boxes, with their common header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/opcodes.h"
#include "vm/value.h"

namespace vm {

struct VmState;
using NativeFunction = int (*)(VmState*);

// Mark bits of GcObject::marks.
inline constexpr uint8_t MARK_REACHED = 1u << 0;
inline constexpr uint8_t MARK_FINALIZE_PENDING = 1u << 1;  // userdata whose "__gc" has not run
inline constexpr uint8_t MARK_FIXED = 1u << 4;             // never collected

/*
 * The header's declared (trivial) constructor makes it non-POD for layout, so
 * under the Itanium C++ ABI the derived objects place their first small fields
 * in the header's 6 bytes of tail padding (VmTable: 64 bytes instead of 72).
 */
struct GcObject {
    GcObject() = default;
    GcObject* next;  // all-objects list (strings: bucket chain)
    uint8_t kind;    // VmTag
    uint8_t marks;
};

struct VmString : GcObject {
    uint8_t reserved;
    uint32_t hash;
    uint32_t length;
    // followed by length bytes and a terminating 0
    const char* data() const { return reinterpret_cast<const char*>(this + 1); }
    char* data() { return reinterpret_cast<char*>(this + 1); }
};

struct TableNode {
    VmValue key;
    VmValue value;
    TableNode* next;
};

/*
 * Tables: an array part holding keys 1..arraySize and a hash part of 2^log2Size
 * chained nodes (a chained scatter table with Brent's variation). A node is
 * free when its value is nil; freeCursor only moves down, and every node above
 * it has a key. A table with log2Size 0 shares the global empty node.
 * metatable is never null (the default metatable stands for "none").
 */
struct VmTable : GcObject {
    uint8_t flags;      // bit e set = metamethod event e known to be absent
    uint8_t log2Size;
    uint8_t weakMode;   // during a collection: 1 weak keys, 2 weak values
    VmTable* metatable;
    VmValue* array;
    TableNode* nodes;
    TableNode* freeCursor;
    GcObject* gclist;
    int32_t arraySize;
    uint32_t nodeCount() const { return 1u << log2Size; }
};

struct VmUserdata : GcObject {
    VmTable* metatable;
    uint32_t length;
    GcObject* gclist;
    // payload follows, aligned like a double
    void* payload() { return reinterpret_cast<char*>(this) + payloadOffset(); }
    static constexpr size_t payloadOffset() { return (sizeof(GcObject) + 8 + 4 + 8 + 15) & ~size_t(15); }
};

struct VmUpvalue : GcObject {
    VmValue* v;          // stack slot while open, &value once closed
    VmValue value;
    VmUpvalue* openNext; // open list of the thread, highest slot first
};

struct LocalVar {
    VmString* name;
    int32_t startpc;
    int32_t endpc;
};

struct VmPrototype : GcObject {
    VmValue* k;
    Instruction* code;
    VmPrototype** p;
    int32_t* lineinfo;
    LocalVar* locvars;
    VmString** upvalueNames;
    VmString* source;
    uint8_t* lineStart;  // per instruction: 1 when its line differs from the previous one
    int32_t sizeUpvalueNames, sizeK, sizeCode, sizeLineinfo, sizeP, sizeLocvars;
    int32_t lineDefined;
    GcObject* gclist;
    uint8_t nups, numparams, isVararg, maxStackSize;
};

struct VmClosure : GcObject {
    uint8_t isNative;
    uint8_t nupvalues;
    GcObject* gclist;
};

struct NativeClosure : VmClosure {
    NativeFunction f;
    // followed by nupvalues VmValues
    VmValue* upvalues() { return reinterpret_cast<VmValue*>(this + 1); }
};

struct ScriptClosure : VmClosure {
    VmPrototype* proto;
    VmValue globals;
    // followed by nupvalues VmUpvalue pointers
    VmUpvalue** upvalues() { return reinterpret_cast<VmUpvalue**>(this + 1); }
};

inline NativeClosure* asNative(VmClosure* c) { return static_cast<NativeClosure*>(c); }
inline ScriptClosure* asScript(VmClosure* c) { return static_cast<ScriptClosure*>(c); }

inline size_t nativeClosureSize(int n) { return sizeof(NativeClosure) + sizeof(VmValue) * n; }
inline size_t scriptClosureSize(int n) { return sizeof(ScriptClosure) + sizeof(VmUpvalue*) * n; }
// The hot objects' sizes; a change here changes the memory every script uses.
#if defined(__x86_64__) || defined(__aarch64__)
static_assert(sizeof(VmString) == 24);
static_assert(sizeof(VmTable) == 64);
static_assert(sizeof(VmUpvalue) == 40);
static_assert(sizeof(ScriptClosure) == 40 && sizeof(NativeClosure) == 32);
#endif
static_assert(sizeof(VmUserdata) <= VmUserdata::payloadOffset());

inline size_t stringSize(size_t len) { return sizeof(VmString) + len + 1; }
inline size_t userdataSize(size_t len) { return VmUserdata::payloadOffset() + len; }

}  // namespace vm

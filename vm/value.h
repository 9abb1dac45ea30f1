// The VM's tagged value: an 8-byte NaN-boxed word holding a double or a tagged
// 48-bit payload (pointer, boolean, nil).
#pragma once

#include <cstdint>
#include <cstring>

namespace vm {

// Script-visible type tags; the numbers are part of the plugin interface and
// of GetType.
enum VmTag : int32_t {
    VT_NONE = -1,
    VT_NIL = 0,
    VT_BOOLEAN = 1,
    VT_LIGHTUSERDATA = 2,
    VT_NUMBER = 3,
    VT_STRING = 4,
    VT_TABLE = 5,
    VT_FUNCTION = 6,
    VT_USERDATA = 7,
    VT_THREAD = 8,
    VT_PROTO = 9,
    VT_UPVALUE = 10,
};

struct GcObject;
struct VmString;
struct VmTable;
struct VmClosure;
struct VmUserdata;
struct VmState;

/*
 * Encoding. Every bit pattern below 0xFFF9'0000'0000'0000 is a double (this
 * includes both canonical NaNs, 0x7FF8.. and 0xFFF8.., which is what the
 * hardware produces). The seven prefixes above hold the other types with a
 * 48-bit payload:
 *   0xFFF9  nil (payload 0) or boolean (bit 32 set, bit 0 = value)
 *   0xFFFA  light userdata (48-bit address)
 *   0xFFFB  string   0xFFFC table   0xFFFD function
 *   0xFFFE  userdata 0xFFFF thread
 * Doubles arriving from outside (chunks, conversions, vmPushNumber) go through
 * numberFromOutside(), which folds NaNs with a payload into the canonical NaN so
 * that no double can alias a tagged value. Arithmetic on canonical values only
 * yields canonical NaNs, so the interpreter needs no such check.
 */
struct VmValue {
    uint64_t bits;
    friend bool operator==(VmValue a, VmValue b) { return a.bits == b.bits; }
};

namespace vb {
inline constexpr uint64_t TAG_SHIFT = 48;
inline constexpr uint64_t PAYLOAD_MASK = 0x0000FFFFFFFFFFFFull;
inline constexpr uint64_t FIRST_TAGGED = 0xFFF9000000000000ull;
inline constexpr uint64_t P_NILBOOL = 0xFFF9;
inline constexpr uint64_t P_LIGHT = 0xFFFA;
inline constexpr uint64_t P_STRING = 0xFFFB;
inline constexpr uint64_t P_TABLE = 0xFFFC;
inline constexpr uint64_t P_FUNCTION = 0xFFFD;
inline constexpr uint64_t P_USERDATA = 0xFFFE;
inline constexpr uint64_t P_THREAD = 0xFFFF;
inline constexpr uint64_t NIL = P_NILBOOL << TAG_SHIFT;
inline constexpr uint64_t FALSE_ = NIL | (1ull << 32);
inline constexpr uint64_t TRUE_ = FALSE_ | 1;
inline constexpr uint64_t CANONICAL_NAN = 0x7FF8000000000000ull;
}  // namespace vb

inline constexpr VmValue NIL_VALUE{vb::NIL};

inline bool isNumber(VmValue v) { return v.bits < vb::FIRST_TAGGED; }
inline bool isNil(VmValue v) { return v.bits == vb::NIL; }
inline bool isBoolean(VmValue v) { return (v.bits >> 32) == (vb::FALSE_ >> 32); }
inline uint64_t prefixOf(VmValue v) { return v.bits >> vb::TAG_SHIFT; }
inline bool isString(VmValue v) { return prefixOf(v) == vb::P_STRING; }
inline bool isTable(VmValue v) { return prefixOf(v) == vb::P_TABLE; }
inline bool isFunction(VmValue v) { return prefixOf(v) == vb::P_FUNCTION; }
inline bool isUserdata(VmValue v) { return prefixOf(v) == vb::P_USERDATA; }
inline bool isThread(VmValue v) { return prefixOf(v) == vb::P_THREAD; }
inline bool isLightUserdata(VmValue v) { return prefixOf(v) == vb::P_LIGHT; }
// Strings, tables, functions, userdata and threads.
inline bool isCollectable(VmValue v) { return v.bits >= (vb::P_STRING << vb::TAG_SHIFT); }

inline VmTag tagOf(VmValue v) {
    if (isNumber(v)) return VT_NUMBER;
    static constexpr VmTag byPrefix[7] = {VT_NIL, VT_LIGHTUSERDATA, VT_STRING, VT_TABLE,
                                          VT_FUNCTION, VT_USERDATA, VT_THREAD};
    uint64_t p = prefixOf(v) - vb::P_NILBOOL;
    if (p == 0) return isNil(v) ? VT_NIL : VT_BOOLEAN;
    return byPrefix[p];
}

inline double numberOf(VmValue v) {
    double d;
    std::memcpy(&d, &v.bits, 8);
    return d;
}
inline VmValue numberValue(double d) {
    VmValue v;
    std::memcpy(&v.bits, &d, 8);
    return v;
}
inline VmValue numberFromOutside(double d) {
    VmValue v = numberValue(d);
    if (v.bits >= vb::FIRST_TAGGED) v.bits = vb::CANONICAL_NAN;
    return v;
}
inline VmValue booleanValue(bool b) { return VmValue{b ? vb::TRUE_ : vb::FALSE_}; }
inline bool booleanOf(VmValue v) { return (v.bits & 1) != 0; }

inline void* pointerOf(VmValue v) { return reinterpret_cast<void*>(v.bits & vb::PAYLOAD_MASK); }
inline VmValue taggedPointer(uint64_t prefix, const void* p) {
    return VmValue{(prefix << vb::TAG_SHIFT) | (reinterpret_cast<uint64_t>(p) & vb::PAYLOAD_MASK)};
}

// Light userdata keep 48 bits of their address. On x86-64 the address is
// sign-extended back (canonical addresses and small negative integers cast to
// pointers survive); elsewhere user-space addresses are below 2^48.
inline VmValue lightUserdataValue(const void* p) { return taggedPointer(vb::P_LIGHT, p); }
inline void* lightUserdataOf(VmValue v) {
#if defined(__x86_64__)
    return reinterpret_cast<void*>(static_cast<int64_t>(v.bits << 16) >> 16);
#else
    return pointerOf(v);
#endif
}

inline GcObject* gcOf(VmValue v) { return static_cast<GcObject*>(pointerOf(v)); }
inline VmString* stringOf(VmValue v) { return static_cast<VmString*>(pointerOf(v)); }
inline VmTable* tableOf(VmValue v) { return static_cast<VmTable*>(pointerOf(v)); }
inline VmClosure* closureOf(VmValue v) { return static_cast<VmClosure*>(pointerOf(v)); }
inline VmUserdata* userdataOf(VmValue v) { return static_cast<VmUserdata*>(pointerOf(v)); }
inline VmState* threadOf(VmValue v) { return static_cast<VmState*>(pointerOf(v)); }

inline VmValue stringValue(const VmString* s) { return taggedPointer(vb::P_STRING, s); }
inline VmValue tableValue(const VmTable* t) { return taggedPointer(vb::P_TABLE, t); }
inline VmValue functionValue(const VmClosure* c) { return taggedPointer(vb::P_FUNCTION, c); }
inline VmValue userdataValue(const VmUserdata* u) { return taggedPointer(vb::P_USERDATA, u); }
inline VmValue threadValue(const VmState* s) { return taggedPointer(vb::P_THREAD, s); }

// Raw equality: same type and same payload; numbers compare with == (NaN is
// unequal to itself, -0 equals +0).
inline bool rawEqual(VmValue a, VmValue b) {
    if (isNumber(a)) return isNumber(b) && numberOf(a) == numberOf(b);
    return a.bits == b.bits;
}

}  // namespace vm

// Interned strings, the shared string buffer and the conversions between
// numbers and strings.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vm/state.h"

namespace vm {

// Keeps one VmString per text, so equal strings share an object, and converts between numbers and
// text. newString hashes the text, searches the bucket and links a new object only when no match
// exists, growing the table as it fills. The chains run through the strings' own next fields, and
// the table size must be a power of two for the masks to pick a bucket. The number formatter and
// parser work on plain characters; numberToString and toStringInPlace turn their results into
// interned strings.
uint32_t stringHash(const char* s, size_t len) {
    uint32_t h = static_cast<uint32_t>(len);
    // Up to 31 characters all count; longer texts are sampled from the end, a length of 100 taking
    // every fourth character, or 25 in all.
    size_t step = (len >> 5) + 1;
    for (size_t l1 = len; l1 >= step; l1 -= step)
        h = h ^ ((h << 5) + (h >> 2) + static_cast<unsigned char>(s[l1 - 1]));
    return h;
}

void resizeStringTable(VmState* L, uint32_t newsize) {
    StringTable* tb = &G(L)->strt;
    // Allocated before the old chains are touched, so a refused allocation leaves the table
    // usable. The strings are relinked, not copied.
    VmString** newhash = vmNewArray<VmString*>(L, newsize);
    for (uint32_t i = 0; i < newsize; i++) newhash[i] = nullptr;
    for (uint32_t i = 0; i < tb->size; i++) {
        GcObject* p = tb->hash[i];
        while (p) {
            GcObject* next = p->next;
            uint32_t h1 = static_cast<VmString*>(p)->hash & (newsize - 1);
            p->next = newhash[h1];
            newhash[h1] = static_cast<VmString*>(p);
            p = next;
        }
    }
    vmFreeArray(L, tb->hash, tb->size);
    tb->size = newsize;
    tb->hash = newhash;
}

VmString* newString(VmState* L, const char* str, size_t len) {
    if (len > G(L)->maxString) vmRaiseError(L, ERR_MEM);
    uint32_t h = stringHash(str, len);
    StringTable* tb = &G(L)->strt;
    for (GcObject* o = tb->hash[h & (tb->size - 1)]; o; o = o->next) {
        VmString* ts = static_cast<VmString*>(o);
        if (ts->hash == h && ts->length == len && (len == 0 || std::memcmp(str, ts->data(), len) == 0))
            return ts;
    }
    VmString* ts = static_cast<VmString*>(vmAlloc(L, stringSize(len)));
    ts->kind = VT_STRING;
    ts->marks = 0;
    ts->reserved = 0;
    ts->hash = h;
    ts->length = static_cast<uint32_t>(len);
    if (len) std::memcpy(ts->data(), str, len);
    ts->data()[len] = '\0';
    uint32_t b = h & (tb->size - 1);
    ts->next = tb->hash[b];
    tb->hash[b] = ts;
    tb->nuse++;
    // The 33rd string in a table of 32 doubles it to 64. Resizing only relinks, so ts stays valid.
    if (tb->nuse > tb->size && tb->size < (1u << 30) - 1) resizeStringTable(L, tb->size * 2);
    return ts;
}

VmString* newString(VmState* L, const char* s) { return newString(L, s, std::strlen(s)); }

// Does not unlink: the caller must already have taken the string out of its bucket chain.
void freeString(VmState* L, VmString* s) {
    G(L)->strt.nuse--;
    vmFree(L, s, stringSize(s->length));
}

char* openBuffer(VmState* L, size_t n) {
    VmGlobal* g = G(L);
    if (n > g->buffsize) {
        if (n < 32) n = 32;
        // buffsize changes only after this returns, so a raised error leaves size and buffer
        // matching.
        g->buffer = static_cast<char*>(vmRealloc(L, g->buffer, g->buffsize, n));
        g->buffsize = n;
    }
    return g->buffer;
}

// The range test comes before the integer cast, which keeps the cast defined, and NaN fails it.
// 1e14 itself takes the second path and prints as 1e+14.
size_t formatNumber(double n, char* out) {
    // Integers below 1e14 print the same through "%.14g"; -0 keeps its sign.
    if (n > -1e14 && n < 1e14 && n == static_cast<double>(static_cast<int64_t>(n)) &&
        !(n == 0 && std::signbit(n)))
        return static_cast<size_t>(std::to_chars(out, out + NUMBER_TEXT_MAX, static_cast<int64_t>(n)).ptr - out);
    // For finite values to_chars with a precision is printf's "%.14g".
    if (std::isfinite(n))
        return static_cast<size_t>(
            std::to_chars(out, out + NUMBER_TEXT_MAX, n, std::chars_format::general, 14).ptr - out);
    return static_cast<size_t>(std::snprintf(out, NUMBER_TEXT_MAX, "%.14g", n));
}

VmString* numberToString(VmState* L, double n) {
    char buf[NUMBER_TEXT_MAX];
    return newString(L, buf, formatNumber(n, buf));
}

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The C library's unsigned base-16 conversion on a 32-bit unsigned long:
// leading blanks, an optional sign and an optional "0x"; overflow gives the
// maximum; a minus sign negates. *end is where parsing stopped (the start
// when there were no digits).
uint32_t parseHex32(const char* s, const char* limit, const char** end) {
    const char* p = s;
    while (p < limit && isSpace(*p)) p++;
    bool neg = false;
    if (p < limit && (*p == '+' || *p == '-')) neg = (*p++ == '-');
    // The prefix is skipped only with a digit behind it; otherwise the 0 is read as the number and
    // parsing stops at the x.
    if (limit - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexDigit(p[2]) >= 0) p += 2;
    uint64_t v = 0;
    bool any = false, overflow = false;
    while (p < limit && hexDigit(*p) >= 0) {
        v = v * 16 + static_cast<unsigned>(hexDigit(*p++));
        // Dropping the high bits keeps the next multiplication within 64 bits, while the flag
        // remembers the overflow.
        if (v > 0xFFFFFFFFull) overflow = true, v &= 0xFFFFFFFFull;
        any = true;
    }
    if (!any) {
        *end = s;
        return 0;
    }
    *end = p;
    if (overflow) return 0xFFFFFFFFu;
    uint32_t r = static_cast<uint32_t>(v);
    // Negation wraps modulo 2^32, so "-1" gives 4294967295.
    return neg ? static_cast<uint32_t>(0u - r) : r;
}

}  // namespace

bool stringToNumber(const char* s, size_t len, double* out) {
    const char* limit = s + len;
    const char* end;
    double result;
    if (len >= 3 && s[0] == '0' && s[1] == 'x') {
        result = static_cast<double>(parseHex32(s + 2, limit, &end));
    } else if (len >= 1 && s[0] == '$') {
        result = static_cast<double>(parseHex32(s + 1, limit, &end));
    } else {
        char* e;
        result = std::strtod(s, &e);  // VmString texts are 0-terminated
        end = e;
        if (end > limit) return false;
        result = numberOf(numberFromOutside(result));
    }
    if (end == s) return false;
    while (end < limit && isSpace(*end)) end++;
    // Only blanks may follow the number: "12 " converts, "12a" does not.
    if (end != limit) return false;
    *out = result;
    return true;
}

// Booleans, tables and other kinds give false and leave the slot unchanged.
bool toStringInPlace(VmState* L, VmValue* slot) {
    if (isString(*slot)) return true;
    if (isNumber(*slot)) {
        *slot = stringValue(numberToString(L, numberOf(*slot)));
        return true;
    }
    if (isNil(*slot)) {
        *slot = stringValue(newString(L, "", 0));
        return true;
    }
    return false;
}

}  // namespace vm

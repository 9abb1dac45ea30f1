// The chunk writer: the exact inverse of the loader, always little-endian.
#include <bit>
#include <cstring>
#include <utility>

#include "vm/chunk.h"

namespace vm {

namespace {

struct DumpState {
    VmState* L;
    VmWriter writer;
    void* data;
};

// All output passes through here, in the order of the calls, so that order is the file format.
void dumpBlock(DumpState* D, const void* p, size_t n) { D->writer(D->L, p, n, D->data); }

// Scalars are copied to bytes and reversed on big-endian hosts, so a uint32_t 1 is written as 01
// 00 00 00 everywhere.
template <class T>
void dumpScalar(DumpState* D, T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        for (size_t i = 0; i < sizeof(T) / 2; i++) std::swap(b[i], b[sizeof(T) - 1 - i]);
    dumpBlock(D, b, sizeof(T));
}

void dumpByte(DumpState* D, int v) {
    unsigned char b = static_cast<unsigned char>(v);
    dumpBlock(D, &b, 1);
}

// The length is stored plus one, which keeps zero free for a null string. An empty string is
// written as 1 followed by its terminator, and "abc" as 4 followed by four bytes.
void dumpString(DumpState* D, const VmString* s) {
    if (!s) {
        dumpScalar<uint32_t>(D, 0);
        return;
    }
    dumpScalar<uint32_t>(D, s->length + 1);
    dumpBlock(D, s->data(), s->length + 1);
}

// Every array is preceded by its count, and the field order must match what the loader reads. A
// source shared with the parent is written as null to avoid repeating it in each nested function.
void dumpFunction(DumpState* D, const VmPrototype* f, const VmString* parentSource) {
    dumpString(D, f->source == parentSource ? nullptr : f->source);
    dumpScalar<int32_t>(D, f->lineDefined);
    dumpByte(D, f->nups);
    dumpByte(D, f->numparams);
    dumpByte(D, f->isVararg);
    dumpByte(D, f->maxStackSize);
    dumpScalar<int32_t>(D, f->sizeLineinfo);
    for (int i = 0; i < f->sizeLineinfo; i++) dumpScalar<int32_t>(D, f->lineinfo[i]);
    dumpScalar<int32_t>(D, f->sizeLocvars);
    for (int i = 0; i < f->sizeLocvars; i++) {
        dumpString(D, f->locvars[i].name);
        dumpScalar<int32_t>(D, f->locvars[i].startpc);
        dumpScalar<int32_t>(D, f->locvars[i].endpc);
    }
    dumpScalar<int32_t>(D, f->sizeUpvalueNames);
    for (int i = 0; i < f->sizeUpvalueNames; i++) dumpString(D, f->upvalueNames[i]);
    dumpScalar<int32_t>(D, f->sizeK);
    for (int i = 0; i < f->sizeK; i++) {
        VmValue v = f->k[i];
        if (isNumber(v)) {
            dumpByte(D, VT_NUMBER);
            dumpScalar<double>(D, numberOf(v));
        } else if (isString(v)) {
            dumpByte(D, VT_STRING);
            dumpString(D, stringOf(v));
        } else {
            dumpByte(D, VT_NIL);
        }
    }
    dumpScalar<int32_t>(D, f->sizeP);
    // Passing this function's source lets each child compare against its direct parent.
    for (int i = 0; i < f->sizeP; i++) dumpFunction(D, f->p[i], f->source);
    dumpScalar<int32_t>(D, f->sizeCode);
    for (int i = 0; i < f->sizeCode; i++) dumpScalar<uint32_t>(D, f->code[i]);
}

}  // namespace

// Needs a script function on top of the stack and leaves it there. Anything else returns the error
// before a single byte is written.
int vmDump(VmState* L, VmWriter writer, void* data) {
    if (L->top <= L->base || !isFunction(L->top[-1]) || closureOf(L->top[-1])->isNative)
        return ERR_NOLVFUNC;
    const VmPrototype* f = asScript(closureOf(L->top[-1]))->proto;
    DumpState D{L, writer, data};
    dumpBlock(&D, CHUNK_SIGNATURE, 4);
    dumpByte(&D, 1);
    static const unsigned char sizes[8] = {4, 4, 4, SIZE_OP, SIZE_A, SIZE_B, SIZE_C, 8};
    dumpBlock(&D, sizes, 8);
    dumpScalar<double>(&D, CHUNK_TEST_NUMBER);
    // The outermost function has no parent, so its source is written out here.
    dumpFunction(&D, f, nullptr);
    return 0;
}

}  // namespace vm

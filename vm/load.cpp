// The chunk loader: reads a prototype tree in either byte order, checking
// every field, and verifies the code of each prototype.
#include <cstring>
#include <utility>
#include <vector>

#include "vm/chunk.h"
#include "vm/table.h"

namespace vm {

namespace {

// Reading position and settings shared by all the load functions. loadBody fills the first three
// fields by position, so their order matters.
struct LoadState {
    VmState* L;
    VmReader reader;
    void* data;
    const char* p = nullptr;  // current block
    size_t n = 0;             // bytes left in it
    // Stays set once the reader has reported its end, so the reader is not called again.
    bool eof = false;
    bool swap = false;
    int depth = 0;
};

// Asks the reader for the next block once the current one is used up. A null pointer or a size of
// 0 both mean the end of input.
bool refill(LoadState* S) {
    if (S->eof) return false;
    size_t size = 0;
    const char* buf = S->reader(S->L, S->data, &size);
    if (!buf || size == 0) {
        S->eof = true;
        return false;
    }
    S->p = buf;
    S->n = size;
    return true;
}

[[noreturn]] void raise(LoadState* S, int code) { vmRaiseError(S->L, code); }

// Returns 0 to 255, or -1 at the end. The cast to unsigned char keeps a byte of 255 from looking
// like that -1.
int readByte(LoadState* S) {
    if (S->n == 0 && !refill(S)) return -1;
    S->n--;
    return static_cast<unsigned char>(*S->p++);
}

// A value may span several blocks, so it is copied piece by piece, each piece limited by what the
// current block still holds.
void readBlock(LoadState* S, void* out, size_t len) {
    char* o = static_cast<char*>(out);
    while (len > 0) {
        if (S->n == 0 && !refill(S)) raise(S, ERR_UNEXPECTEDEOF);
        size_t m = len < S->n ? len : S->n;
        std::memcpy(o, S->p, m);
        S->p += m;
        S->n -= m;
        o += m;
        len -= m;
    }
}

uint8_t loadByte(LoadState* S) {
    int c = readByte(S);
    if (c < 0) raise(S, ERR_UNEXPECTEDEOF);
    return static_cast<uint8_t>(c);
}

// Reverses the bytes when the chunk's order differs: 01 02 03 04 becomes 04 03 02 01. Going
// through memcpy avoids aliasing trouble for doubles.
template <class T>
T fixOrder(LoadState* S, T v) {
    if (S->swap) {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        for (size_t i = 0; i < sizeof(T) / 2; i++) std::swap(b[i], b[sizeof(T) - 1 - i]);
        std::memcpy(&v, b, sizeof(T));
    }
    return v;
}

template <class T>
T loadScalar(LoadState* S) {
    T v;
    readBlock(S, &v, sizeof(T));
    return fixOrder(S, v);
}

int32_t loadInt(LoadState* S) { return loadScalar<int32_t>(S); }

// Counts are later cast to size_t, where a negative one would become enormous, so it is refused
// here.
int32_t loadCount(LoadState* S) {
    int32_t n = loadInt(S);
    if (n < 0) raise(S, ERR_BADINTEGER);
    return n;
}

// Reads n elements into a vector that grows with the data actually present,
// so that a huge count in a short chunk fails on its end, not on memory.
template <class T, class F>
std::vector<T> loadVector(int32_t n, F&& loadOne) {
    std::vector<T> v;
    // The reservation is capped at 4096 elements; a larger vector grows as elements are actually
    // read.
    v.reserve(static_cast<size_t>(n < 4096 ? n : 4096));
    for (int32_t i = 0; i < n; i++) v.push_back(loadOne());
    return v;
}

// Copies raw bytes, so T must be trivially copyable. An empty vector gives a null array, to go
// with a stored size of 0.
template <class T>
T* toVmArray(VmState* L, const std::vector<T>& v) {
    if (v.empty()) return nullptr;
    T* a = vmNewArray<T>(L, v.size());
    std::memcpy(static_cast<void*>(a), v.data(), v.size() * sizeof(T));
    return a;
}

// The stored size includes a final byte that is dropped: "abc" has size 4. Size 0 means no string
// at all and returns null, while size 1 is the empty string.
VmString* loadString(LoadState* S) {
    uint32_t size = loadScalar<uint32_t>(S);
    if (size == 0) return nullptr;
    // Grow the scratch buffer as the bytes arrive.
    std::vector<char> buf;
    size_t got = 0;
    while (got < size) {
        size_t step = size - got;
        if (step > 65536) step = 65536;
        buf.resize(got + step);
        readBlock(S, buf.data() + got, step);
        got += step;
    }
    return newString(S->L, buf.data(), size - 1);
}

// The reads follow the chunk's layout, which has no field markers, so changing their order would
// misread everything after it. Nested functions are loaded by recursion, and depth counts the
// levels currently open.
VmPrototype* loadFunction(LoadState* S, VmString* parentSource) {
    if (++S->depth > MAX_PROTO_NESTING) raise(S, ERR_BADBYTECODE);
    VmState* L = S->L;
    VmPrototype* f = newPrototype(L);
    f->source = loadString(S);
    // Has to be settled before the nested functions are read, since they inherit it in turn.
    if (!f->source) f->source = parentSource;
    f->lineDefined = loadCount(S);
    f->nups = loadByte(S);
    f->numparams = loadByte(S);
    f->isVararg = loadByte(S);
    f->maxStackSize = loadByte(S);

    int32_t n = loadCount(S);
    auto lines = loadVector<int32_t>(n, [&] { return loadInt(S); });
    f->lineinfo = toVmArray(L, lines);
    f->sizeLineinfo = n;

    n = loadCount(S);
    std::vector<LocalVar> locals;
    for (int32_t i = 0; i < n; i++) {
        LocalVar lv;
        lv.name = loadString(S);
        lv.startpc = loadCount(S);
        lv.endpc = loadCount(S);
        locals.push_back(lv);
        // keep the names reachable from the prototype as they are read
    }
    f->locvars = toVmArray(L, locals);
    f->sizeLocvars = n;

    n = loadCount(S);
    // Upvalue names may be left out entirely, but if present there must be one for each upvalue.
    if (n != 0 && n != f->nups) raise(S, ERR_BADUPVALUES);
    auto upnames = loadVector<VmString*>(n, [&] { return loadString(S); });
    f->upvalueNames = toVmArray(L, upnames);
    f->sizeUpvalueNames = n;

    n = loadCount(S);
    auto consts = loadVector<VmValue>(n, [&]() -> VmValue {
        int t = loadByte(S);
        switch (t) {
            case VT_NUMBER: return numberFromOutside(loadScalar<double>(S));
            case VT_STRING: {
                VmString* s = loadString(S);
                // A string constant of size 0 has no string object and becomes nil.
                return s ? stringValue(s) : NIL_VALUE;
            }
            case VT_NIL: return NIL_VALUE;
            default: raise(S, ERR_BADCONSTANT);
        }
    });
    f->k = toVmArray(L, consts);
    f->sizeK = n;

    n = loadCount(S);
    std::vector<VmPrototype*> nested;
    nested.reserve(static_cast<size_t>(n < 256 ? n : 256));
    for (int32_t i = 0; i < n; i++) nested.push_back(loadFunction(S, f->source));
    f->p = toVmArray(L, nested);
    f->sizeP = n;

    n = loadCount(S);
    auto code = loadVector<Instruction>(n, [&] { return loadScalar<uint32_t>(S); });
    f->code = toVmArray(L, code);
    f->sizeCode = n;

    // Runs after the constants, nested prototypes and code are attached, so the verifier sees the
    // complete function.
    if (!verifyPrototype(f)) raise(S, ERR_BADBYTECODE);
    // Per instruction: does a new line start here (for the line hook).
    f->lineStart = vmNewArray<uint8_t>(L, static_cast<size_t>(f->sizeCode));
    for (int i = 0; i < f->sizeCode; i++)
        f->lineStart[i] = i == 0 || (f->sizeLineinfo && f->lineinfo[i] != f->lineinfo[i - 1]);
    S->depth--;
    return f;
}

// The strings and prototypes built during a load are not reachable from the
// stack until the end; no collection runs inside the loader.
struct LoadJob {
    VmReader reader;
    void* data;
    const char* name;
};

// Checks the header, loads the tree and leaves the main closure on the stack. Failures leave
// through raise and become the status that vmLoad returns.
int loadBody(VmState* L, void* ud) {
    LoadJob* job = static_cast<LoadJob*>(ud);
    LoadState S{L, job->reader, job->data};
    for (int i = 0; i < 4; i++)
        if (readByte(&S) != CHUNK_SIGNATURE[i]) raise(&S, ERR_BADSIGNATURE);
    int order = readByte(&S);
    if (order < 0) raise(&S, ERR_UNEXPECTEDEOF);
    // Must be set before the first number is read; the header bytes around it are single and need
    // no swapping.
    S.swap = order != 1;
    static const int sizes[8] = {4, 4, 4, SIZE_OP, SIZE_A, SIZE_B, SIZE_C, 8};
    for (int expected : sizes) {
        int c = readByte(&S);
        if (c < 0) raise(&S, ERR_UNEXPECTEDEOF);
        if (c != expected) raise(&S, ERR_VMMISMATCH);
    }
    double test = loadScalar<double>(&S);
    // The range test comes first because casting an out-of-range double to int32_t is undefined;
    // written as a negation, it also rejects NaN. Only the integer part is compared.
    if (!(test > -2147483649.0 && test < 2147483648.0) || static_cast<int32_t>(test) != 31415926)
        raise(&S, ERR_UNKNUMFMT);
    VmPrototype* main = loadFunction(&S, nullptr);
    // A main function with upvalues (a dumped closure) gets fresh nil boxes.
    ScriptClosure* cl = newScriptClosure(L, main, L->globals);
    for (int i = 0; i < main->nups; i++) {
        VmUpvalue* uv = static_cast<VmUpvalue*>(vmAlloc(L, sizeof(VmUpvalue)));
        uv->value = NIL_VALUE;
        // Points the upvalue at its own storage, so it does not depend on any stack slot.
        uv->v = &uv->value;
        uv->openNext = nullptr;
        linkObject(L, uv, VT_UPVALUE);
        cl->upvalues()[i] = uv;
    }
    *L->top = functionValue(cl);
    incrTop(L);
    return 0;
}

struct BufferReader {
    const char* p;
    size_t n;
};

// Hands out the whole buffer on the first call and null afterwards, because n is then 0.
const char* readBuffer(VmState*, void* data, size_t* size) {
    BufferReader* r = static_cast<BufferReader*>(data);
    if (r->n == 0) return nullptr;
    *size = r->n;
    r->n = 0;
    return r->p;
}

}  // namespace

// Collection is checked before and after the protected run, not within it. By the second check the
// new closure is on the stack and so reachable.
int vmLoad(VmState* L, VmReader reader, void* data, const char* chunkname) {
    checkGC(L);
    LoadJob job{reader, data, chunkname ? chunkname : "?"};
    int status = protectedRun(L, loadBody, &job);
    if (status == 0) checkGC(L);
    return status;
}

int vmLoadBuffer(VmState* L, const char* buffer, size_t size, const char* chunkname) {
    BufferReader r{buffer, size};
    return vmLoad(L, readBuffer, &r, chunkname);
}

}  // namespace vm

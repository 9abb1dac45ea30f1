// Test-side assembler: describes prototypes in C++ and writes them through the
// chunk format (either byte order), plus a fixture that loads and runs them.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "vm/opcodes.h"
#include "vm/vm.h"

namespace vmtest {

using namespace vm;

// Tests fill a Proto through chainable emitters, ChunkWriter turns it and its nested prototypes
// into bytes in the chosen byte order, and VmTest loads those bytes into its own VM and calls
// them. Nothing is validated on the way, so a test can also describe a malformed chunk. The field
// order in ChunkWriter's function() has to match what the loader reads. Tests can inspect results
// on the stack or by global name.
struct Proto {
    // When unset it is written as length 0, unlike an empty string, whose length is 1.
    std::optional<std::string> source;
    int32_t lineDefined = 0;
    uint8_t nups = 0, numparams = 0, isVararg = 0, maxStack = 20;
    std::vector<int32_t> lines;
    struct Local {
        std::string name;
        int32_t start, end;
    };
    std::vector<Local> locals;
    std::vector<std::string> upnames;
    struct Const {
        int type;  // 0 nil, 3 number, 4 string, others for error tests
        double n = 0;
        std::string s;
    };
    std::vector<Const> k;
    std::vector<Proto> protos;
    std::vector<Instruction> code;

    // Constant index of a number / string (reused when already present).
    uint32_t num(double d) {
        // Comparing the bits, not the values, gives 0.0 and -0.0 separate constants and lets a NaN
        // find itself again.
        for (size_t i = 0; i < k.size(); i++)
            if (k[i].type == 3 && std::memcmp(&k[i].n, &d, 8) == 0) return uint32_t(i);
        k.push_back({3, d, {}});
        return uint32_t(k.size() - 1);
    }
    uint32_t str(const std::string& s) {
        // Numbers and strings share one pool, so the type is compared too: after num(1), str("x")
        // gives index 1, and so does a second str("x").
        for (size_t i = 0; i < k.size(); i++)
            if (k[i].type == 4 && k[i].s == s) return uint32_t(i);
        k.push_back({4, 0, s});
        return uint32_t(k.size() - 1);
    }
    // RK operand of a constant.
    uint32_t kn(double d) { return rkConst(num(d)); }
    uint32_t ks(const std::string& s) { return rkConst(str(s)); }

    Proto& abc(OpCode o, uint32_t a, uint32_t b, uint32_t c) {
        code.push_back(encodeABC(o, a, b, c));
        return *this;
    }
    Proto& abx(OpCode o, uint32_t a, uint32_t bx) {
        code.push_back(encodeABx(o, a, bx));
        return *this;
    }
    Proto& asbx(OpCode o, uint32_t a, int32_t sbx) {
        code.push_back(encodeAsBx(o, a, sbx));
        return *this;
    }
    Proto& jmp(int32_t sj, uint32_t flags = JMP_PLAIN) {
        code.push_back(encodeJump(sj, flags));
        return *this;
    }
    // The index that the next emitted instruction will get, useful for working out jump distances.
    int pc() const { return int(code.size()); }
    // Common sequences.
    Proto& getGlobal(uint32_t a, const std::string& name) { return abx(OP_GETGLOBAL, a, str(name)); }
    Proto& setGlobal(uint32_t a, const std::string& name) { return abx(OP_SETGLOBAL, a, str(name)); }
    // The Bx field takes the plain pool index here, not the RK form that kn() and ks() return.
    Proto& loadK(uint32_t a, double d) { return abx(OP_LOADCONST, a, num(d)); }
    Proto& loadS(uint32_t a, const std::string& s) { return abx(OP_LOADCONST, a, str(s)); }
    Proto& ret0() { return abc(OP_RETURN, 0, 1, 0); }
};

class ChunkWriter {
public:
    explicit ChunkWriter(bool bigEndian) : big_(bigEndian) {}
    std::string write(const Proto& main) {
        // Starting from an empty buffer lets one writer produce several chunks.
        out_.clear();
        out_.append("\x1bLVB", 4);
        // The order flag is 1 for little-endian. It and the bytes after it are single bytes, so
        // they read the same in either order; the test number is the first value whose bytes may
        // be swapped.
        byte(big_ ? 0 : 1);
        for (int v : {4, 4, 4, 6, 8, 9, 9, 8}) byte(v);
        scalar(CHUNK_TEST_NUMBER);
        function(main);
        return out_;
    }

private:
    bool big_;
    std::string out_;
    void byte(int v) { out_.push_back(char(v)); }
    template <class T>
    void scalar(T v) {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        // Bytes are reversed only when the wanted order is not the host's. A 32-bit 1 thus becomes
        // 01 00 00 00, or 00 00 00 01 with big_ set, on either kind of host.
        bool swap = big_ != (std::endian::native == std::endian::big);
        if (swap)
            for (size_t i = 0; i < sizeof(T) / 2; i++) std::swap(b[i], b[sizeof(T) - 1 - i]);
        out_.append(reinterpret_cast<char*>(b), sizeof(T));
    }
    void string(const std::optional<std::string>& s) {
        if (!s) {
            scalar<uint32_t>(0);
            return;
        }
        // The length counts the terminating zero: "ab" is written as 3, then a, b and 0.
        scalar<uint32_t>(uint32_t(s->size() + 1));
        out_.append(*s);
        out_.push_back('\0');
    }
    void function(const Proto& f) {
        string(f.source);
        scalar<int32_t>(f.lineDefined);
        byte(f.nups);
        byte(f.numparams);
        byte(f.isVararg);
        byte(f.maxStack);
        // Each list is preceded by its count, even when it is empty.
        scalar<int32_t>(int32_t(f.lines.size()));
        for (int32_t l : f.lines) scalar<int32_t>(l);
        scalar<int32_t>(int32_t(f.locals.size()));
        for (const auto& l : f.locals) {
            string(l.name);
            scalar<int32_t>(l.start);
            scalar<int32_t>(l.end);
        }
        scalar<int32_t>(int32_t(f.upnames.size()));
        for (const auto& u : f.upnames) string(u);
        scalar<int32_t>(int32_t(f.k.size()));
        for (const auto& c : f.k) {
            // A type other than 3 or 4 is written as the bare type byte with no value, which suits
            // nil and lets error tests use unknown types.
            byte(c.type);
            if (c.type == 3) scalar<double>(c.n);
            if (c.type == 4) string(c.s);
        }
        scalar<int32_t>(int32_t(f.protos.size()));
        // Nested prototypes are written whole, in the middle of their parent and before its code.
        for (const auto& p : f.protos) function(p);
        scalar<int32_t>(int32_t(f.code.size()));
        for (Instruction i : f.code) scalar<uint32_t>(i);
    }
};

inline std::string chunkOf(const Proto& p, bool bigEndian = false) { return ChunkWriter(bigEndian).write(p); }

// A fresh VM per test with helpers to load, run and inspect.
class VmTest : public ::testing::Test {
protected:
    VmState* L = nullptr;
    void SetUp() override { L = vmNewState(); }
    void TearDown() override {
        // A test that closes the VM itself has to set L to null, or it would be closed twice.
        if (L) vmClose(L);
    }
    int load(const Proto& p, bool big = false) {
        std::string c = chunkOf(p, big);
        return vmLoadBuffer(L, c.data(), c.size(), "test");
    }
    // Loads and runs the main function with nresults results kept on the stack.
    int run(const Proto& p, int nresults = 0) {
        int st = load(p);
        // A load error is returned as it is, so a nonzero status can come from loading or from
        // running.
        if (st) return st;
        return vmPCall(L, 0, nresults, 0);
    }
    double globalNumber(const char* name) {
        vmPushString(L, name);
        // The lookup replaces the pushed name with the value, and setting the top to -2 drops
        // that, so the stack ends as it began.
        vmRawGet(L, GLOBALS_INDEX);
        double d = vmToNumber(L, -1);
        vmSetTop(L, -2);
        return d;
    }
    std::string globalString(const char* name) {
        vmPushString(L, name);
        vmRawGet(L, GLOBALS_INDEX);
        // Testing the type first makes a number give the marker text instead of its converted
        // form.
        const char* s = vmType(L, -1) == VT_STRING ? vmToString(L, -1) : nullptr;
        std::string r = s ? s : "<not a string>";
        vmSetTop(L, -2);
        return r;
    }
    int globalType(const char* name) {
        vmPushString(L, name);
        vmRawGet(L, GLOBALS_INDEX);
        int t = vmType(L, -1);
        vmSetTop(L, -2);
        return t;
    }
    void setGlobalFunction(const char* name, NativeFunction f) {
        // The name goes on the stack before the function, since the set takes the key from below
        // the value.
        vmPushString(L, name);
        vmPushNativeClosure(L, f, 0);
        vmRawSet(L, GLOBALS_INDEX);
    }
    std::string errorText() { return vmShared(L).errorText; }
};

}  // namespace vmtest

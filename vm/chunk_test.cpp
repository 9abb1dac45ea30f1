// Tests of the chunk loader (both byte orders, every failure), the code
// verifier's rejections and the writer's round trip.
#include <functional>
#include <string>

#include "tests/support/test_chunk.h"

namespace vmtest {
namespace {

using Chunks = VmTest;

// Shared valid chunk: a number and a string constant, a named local, line data and a nested
// function, so loading and dumping it covers several field kinds. Running it sets the globals "f",
// "n" and "s", which later tests read back.
Proto sample() {
    Proto p;
    p.source = "@main.lvs";
    p.lines = {};
    p.locals.push_back({"x", 0, 3});
    p.loadK(0, 2.5).loadS(1, "hello").abx(OP_CLOSURE, 2, 0).setGlobal(2, "f");
    p.setGlobal(0, "n").setGlobal(1, "s").ret0();
    for (size_t i = 0; i < p.code.size(); i++) p.lines.push_back(int32_t(10 + i));
    Proto inner;  // absent source: inherits "@main.lvs"
    inner.lineDefined = 5;
    inner.numparams = 1;
    inner.abc(OP_ADD, 0, 0, inner.kn(1)).abc(OP_RETURN, 0, 2, 0).ret0();
    p.protos.push_back(inner);
    return p;
}

// Collects the dump of the function on top of the stack. The writer callback may run many times,
// so it appends each piece to the string passed as d and returns 0 to go on. The function stays on
// the stack, which lets the caller run it afterwards.
std::string dumpTop(VmState* L) {
    std::string out;
    EXPECT_EQ(vmDump(L, [](VmState*, const void* p, size_t n, void* d) {
        static_cast<std::string*>(d)->append(static_cast<const char*>(p), n);
        return 0;
    }, &out), 0);
    return out;
}

TEST_F(Chunks, BothByteOrdersLoadTheSamePrototypes) {
    Proto p = sample();
    std::string le = chunkOf(p, false), be = chunkOf(p, true);
    // The number format sample fills bytes 13 to 20 of the header, and the big-endian chunk holds
    // the same eight bytes reversed.
    EXPECT_EQ(le.substr(13, 8), std::string("\xB6\x09\x93\x68\xE7\xF5\x7D\x41", 8));
    EXPECT_EQ(be.substr(13, 8), std::string("\x41\x7D\xF5\xE7\x68\x93\x09\xB6", 8));
    ASSERT_EQ(vmLoadBuffer(L, le.data(), le.size(), "le"), 0);
    std::string fromLe = dumpTop(L);
    ASSERT_EQ(vmLoadBuffer(L, be.data(), be.size(), "be"), 0);
    std::string fromBe = dumpTop(L);
    // A dump does not keep the byte order its chunk was loaded in: both match, and the next check
    // shows them to be little-endian.
    EXPECT_EQ(fromLe, fromBe);
    EXPECT_EQ(fromLe, le);  // the writer is the exact inverse for this chunk
    // Runs the big-endian copy, which was loaded last and is on top, so the globals prove that its
    // constants were converted correctly.
    ASSERT_EQ(vmPCall(L, 0, 0, 0), 0);
    EXPECT_EQ(globalNumber("n"), 2.5);
    EXPECT_EQ(globalString("s"), "hello");
}

TEST_F(Chunks, NestedFunctionInheritsSource) {
    ASSERT_EQ(run(sample()), 0);
    vmPushString(L, "f");
    vmRawGet(L, GLOBALS_INDEX);
    VmDebug ar;
    ASSERT_EQ(vmGetInfo(L, ">S", &ar), 1);
    EXPECT_STREQ(ar.source, "@main.lvs");
    EXPECT_EQ(ar.linedefined, 5);
    EXPECT_STREQ(ar.what, "Lumivista");
    EXPECT_STREQ(ar.shortSrc, "main.lvs");
}

TEST_F(Chunks, TrailingBytesAreIgnored) {
    // The explicit length 4 is needed because the literal starts with a zero byte; without it the
    // appended string would be empty.
    std::string c = chunkOf(sample()) + std::string("\0EOF", 4);
    EXPECT_EQ(vmLoadBuffer(L, c.data(), c.size(), "t"), 0);
}

TEST_F(Chunks, LoaderFailures) {
    std::string good = chunkOf(sample());
    // The header rows replace bytes by the same number of bytes, so later fields keep their
    // offsets and only the named field is wrong. A chunk cut to 9 bytes still has its whole
    // signature, so it fails on its end, while an empty one fails on the signature.
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"text script", "print(1)", ERR_BADSIGNATURE},
        {"bad signature", "\x1bLVX" + good.substr(4), ERR_BADSIGNATURE},
        {"int size", good.substr(0, 5) + "\x08" + good.substr(6), ERR_VMMISMATCH},
        {"C width", good.substr(0, 11) + "\x08" + good.substr(12), ERR_VMMISMATCH},
        {"number format", good.substr(0, 13) + std::string(8, '\0') + good.substr(21), ERR_UNKNUMFMT},
        {"empty", "", ERR_BADSIGNATURE},
        {"cut header", good.substr(0, 9), ERR_UNEXPECTEDEOF},
        {"cut in code", good.substr(0, good.size() - 2), ERR_UNEXPECTEDEOF},
    };
    for (const auto& c : cases) {
        int top = vmGetTop(L);
        EXPECT_EQ(vmLoadBuffer(L, c.bytes.data(), c.bytes.size(), "x"), c.code) << c.what;
        // A failed load must leave the stack height as it was, with no partial function or message
        // left behind.
        EXPECT_EQ(vmGetTop(L), top) << c.what;
    }
}

TEST_F(Chunks, FunctionFieldFailures) {
    // Each row damages one field of a small valid function and names the code the loader must
    // return for it.
    struct Case {
        const char* what;
        std::function<void(Proto&)> change;
        int code;
    } cases[] = {
        {"constant type 1", [](Proto& p) { p.k.push_back({1, 0, {}}); }, ERR_BADCONSTANT},
        {"3 names for 2 upvalues", [](Proto& p) { p.nups = 2; p.upnames = {"a", "b", "c"}; }, ERR_BADUPVALUES},
        {"negative line defined", [](Proto& p) { p.lineDefined = -1; }, ERR_BADINTEGER},
        {"negative local pc", [](Proto& p) { p.locals.push_back({"x", -1, 2}); }, ERR_BADINTEGER},
        {"last not RETURN", [](Proto& p) { p.code.push_back(encodeABC(OP_MOVE, 0, 1, 0)); }, ERR_BADBYTECODE},
        {"max stack 251", [](Proto& p) { p.maxStack = 251; }, ERR_BADBYTECODE},
        {"line count mismatch", [](Proto& p) { p.lines = {1}; }, ERR_BADBYTECODE},
    };
    for (const auto& c : cases) {
        // Built anew for each row so that changes do not add up.
        Proto p;
        p.loadK(0, 1).ret0();
        c.change(p);
        EXPECT_EQ(load(p), c.code) << c.what;
        // Checks must see converted values in either order: a four-byte count of 1 read without
        // conversion would be 16777216.
        EXPECT_EQ(load(p, true), c.code) << c.what << " (big-endian)";
    }
    // A huge count in a short chunk fails on its end, without allocating it.
    std::string c = chunkOf(Proto{});
    // Keeps the 21 header bytes (13 plus the 8-byte sample), adds 12 bytes of function fields and
    // then a little-endian count of 2147483647. The chunk ends there, after 37 bytes. Explicit
    // lengths keep the zero bytes.
    std::string bad = c.substr(0, 21) + std::string("\0\0\0\0", 4) + std::string("\0\0\0\0", 4) +
                      std::string("\0\0\0\x14", 4) + std::string("\xff\xff\xff\x7f", 4);
    EXPECT_EQ(vmLoadBuffer(L, bad.data(), bad.size(), "x"), ERR_UNEXPECTEDEOF);
}

// One verifier rule per row: the instruction sequence must be rejected.
TEST_F(Chunks, VerifierRejections) {
    // The rows rely on a default max stack of 20, so 19 is the last valid register. METHOD with A
    // = 19 also needs register 20 and fails. Jumps count from the next instruction: jmp(5) at 0
    // aims at 6, but the code has only two instructions.
    struct Case {
        const char* what;
        std::function<void(Proto&)> build;
    } cases[] = {
        {"opcode 43", [](Proto& p) { p.code.push_back(43); }},
        {"A beyond max stack", [](Proto& p) { p.abc(OP_MOVE, 20, 0, 0); }},
        {"B register beyond", [](Proto& p) { p.abc(OP_MOVE, 0, 20, 0); }},
        {"RK constant missing", [](Proto& p) { p.abc(OP_ADD, 0, 0, 250 + 5); }},
        {"RK between M and 249", [](Proto& p) { p.abc(OP_ADD, 0, 0, 100); }},
        {"Bx constant missing", [](Proto& p) { p.abx(OP_LOADCONST, 0, 3); }},
        {"global key not a string", [](Proto& p) { p.abx(OP_GETGLOBAL, 0, p.num(1)); }},
        {"test without JMP", [](Proto& p) { p.abc(OP_EQ, 1, 0, 0).abc(OP_MOVE, 0, 0, 0); }},
        {"test at the end", [](Proto& p) { p.abc(OP_EQ, 1, 0, 0); }},
        {"upvalue index", [](Proto& p) { p.abc(OP_GETUPVALUE, 0, 0, 0); }},
        {"concat B >= C", [](Proto& p) { p.abc(OP_CONCAT, 0, 3, 3); }},
        {"jump before code", [](Proto& p) { p.jmp(-5); }},
        {"jump past code", [](Proto& p) { p.jmp(5); }},
        {"forstep target", [](Proto& p) { p.asbx(OP_FORSTEP, 0, 100); }},
        {"call args beyond", [](Proto& p) { p.abc(OP_CALL, 15, 10, 1); }},
        {"call results beyond", [](Proto& p) { p.abc(OP_CALL, 15, 1, 10); }},
        {"open call not consumed", [](Proto& p) { p.abc(OP_CALL, 0, 1, 0).abc(OP_MOVE, 0, 0, 0); }},
        {"return beyond", [](Proto& p) { p.abc(OP_RETURN, 15, 10, 0); }},
        {"setarray beyond", [](Proto& p) { p.abx(OP_SETARRAY, 10, 31); }},
        {"closure index", [](Proto& p) { p.abx(OP_CLOSURE, 0, 0); }},
        {"method A+1", [](Proto& p) { p.abc(OP_METHOD, 19, 0, 0); }},
        {"loadint skip at end", [](Proto& p) { p.abc(OP_LOADINT, 0, 0, 1); }},
        // Checks beyond the documented list (each one would let a chunk touch
        // slots outside its frame):
        {"return B with C = 2", [](Proto& p) { p.abc(OP_RETURN, 15, 10, 2); }},
        {"forstep A+2", [](Proto& p) { p.asbx(OP_FORSTEP, 19, 0); }},
        {"iterprep A+1", [](Proto& p) { p.asbx(OP_ITERPREP, 19, 0); }},
        {"itercall A+C+5", [](Proto& p) { p.abc(OP_ITERCALL, 10, 0, 20).jmp(0); }},
        {"params beyond max stack", [](Proto& p) { p.numparams = 21; }},
    };
    for (const auto& c : cases) {
        Proto p;
        c.build(p);
        // Ends every row with a RETURN, so that none is rejected merely for lacking one. In "test
        // at the end" this RETURN stands where the JMP should be.
        p.ret0();
        // The code does not tell which rule fired, so a new row should break just one; a row that
        // breaks two proves neither.
        EXPECT_EQ(load(p), ERR_BADBYTECODE) << c.what;
    }
    Proto closure;  // the instruction after CLOSURE must describe the upvalue
    Proto inner;
    inner.nups = 1;
    inner.ret0();
    closure.protos.push_back(inner);
    // The inner function has one upvalue, so the verifier reads the one instruction after CLOSURE
    // as its description. This ADD uses valid registers and is refused only because of its
    // position.
    closure.abx(OP_CLOSURE, 0, 0).abc(OP_ADD, 0, 0, 0).ret0();
    EXPECT_EQ(load(closure), ERR_BADBYTECODE);
}

TEST_F(Chunks, DumpOfNativeFunctionFails) {
    vmPushNativeClosure(L, [](VmState*) { return 0; }, 0);
    std::string out;
    // A native function has no prototype to write. The dump must fail before the first callback,
    // which the empty output confirms.
    EXPECT_EQ(vmDump(L, [](VmState*, const void* p, size_t n, void* d) {
        static_cast<std::string*>(d)->append(static_cast<const char*>(p), n);
        return 0;
    }, &out), ERR_NOLVFUNC);
    EXPECT_TRUE(out.empty());
}

// Feeds the loader single bytes, so every multi-byte field is split across blocks and has to be
// put together from several reader calls.
TEST_F(Chunks, LoaderReadsFromReaderBlocks) {
    std::string c = chunkOf(sample());
    struct Feed {
        const std::string* data;
        size_t pos;
    } feed{&c, 0};
    int st = vmLoad(L, [](VmState*, void* d, size_t* size) -> const char* {
        Feed* f = static_cast<Feed*>(d);
        // A null return marks the end of the input.
        if (f->pos >= f->data->size()) return nullptr;
        *size = 1;  // one byte at a time
        // Returns the current byte and then advances. The pointer leads into c, which outlives the
        // load, so no copy is needed.
        return f->data->data() + f->pos++;
    }, &feed, nullptr);
    EXPECT_EQ(st, 0);
}

}  // namespace
}  // namespace vmtest

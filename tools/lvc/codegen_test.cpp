// Tests of code generation: the instructions chosen for each construct, the
// limits, debug information and labels.
#include <set>

#include <gtest/gtest.h>

#include "tools/lvc/emitter.h"
#include "tools/lvc/test_util.h"

namespace lvc {
namespace {

using namespace vm;
using test::compileError;
using test::compileOk;
using test::countOp;

// A program in which every language construct appears; the generated code
// must use all 43 opcodes and pass the verifier.
const char* kAllConstructs = R"(
local a, b = 1, 300
local big, neg, txt = 123456, -2.5, "t"
local t = {1, 2, 3, x = 1, y = 2, ["k"] = 3}
local long = {1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35}
local open = {1, f()}
g = a + b - a * b / a // b % b ^ 2 << 1 >> 1 | 3 & 4 ~ 5
g = -a, not a, ~a, a .. b .. txt
t.x = t.y; t[a] = b
local c = a < b or a <= b and a == b or a ~= b
if a > b then f() elseif a >= b then f() else f() end
while a do a = nil end
repeat local r = 1 until r
for i = 1, 10, 2 do f(i) end
for k, v in t do f(k, v) end
local function up() return a end
function t:m(x) return self, x end
t:m(1)
do local cap = 1; h = function() return cap end end
local function tail(...) return f(arg.n) end
local function upvalue2() return function() a = 2; return a end end
::lbl::
gosub sub
goto out
::sub::
returnsub
::out::
)";

TEST(Codegen, EveryOpcodeIsProducedAndVerified) {
    CompileOutput out = compileOk(kAllConstructs);
    ASSERT_TRUE(out.main);
    std::string why;
    EXPECT_TRUE(verifyTree(*out.main, why)) << why;
    for (int op = 0; op < NUM_OPCODES; ++op)
        EXPECT_GT(countOp(*out.main, OpCode(op)), 0) << "opcode never produced: " << kOpNames[op];
}

TEST(Codegen, SmallIntegersUseLoadIntOthersConstants) {
    CompileOutput out = compileOk("local a, b, c, d, e = 0, 511, 512, -1, 1.5");
    const Prototype& p = *out.main;
    EXPECT_EQ(countOp(p, OP_LOADINT), 2);
    EXPECT_EQ(countOp(p, OP_LOADCONST), 3);
    ASSERT_EQ(p.constants.size(), 3u);
    EXPECT_EQ(p.constants[0].number, 512);
    EXPECT_EQ(p.constants[1].number, -1);
}

TEST(Codegen, BooleansAreNumbersAndFalseConstantsAreKnown) {
    // 0 and "" are false: a condition on them is always false, "not" folds to 1.
    CompileOutput out = compileOk("if 0 then f() end\nif \"\" then f() end\nx = not 0, not \"\", true, false");
    const Prototype& p = *out.main;
    EXPECT_EQ(countOp(p, OP_TEST), 0);
    EXPECT_EQ(countOp(p, OP_NOT), 0);
    int ones = 0;
    for (uint32_t w : p.code)
        if (getOpCode(w) == OP_LOADINT && getArgB(w) == 1) ++ones;
    EXPECT_EQ(ones, 3);  // not 0, not "", true
}

TEST(Codegen, TableConstructorsStoreFromKeyZeroInBatchesOf32) {
    std::string src = "local t = {";
    for (int i = 0; i < 70; ++i) src += std::to_string(i) + ",";
    src += "}";
    CompileOutput out = compileOk(src);
    std::vector<uint32_t> batches;
    uint32_t newTableB = 0;
    for (uint32_t w : out.main->code) {
        if (getOpCode(w) == OP_SETARRAY) batches.push_back(getArgBx(w));
        if (getOpCode(w) == OP_NEWTABLE) newTableB = getArgB(w);
    }
    // Keys 0..31, 32..63, 64..69: Bx = first key of the batch + count - 1.
    EXPECT_EQ(batches, (std::vector<uint32_t>{31, 63, 69}));
    EXPECT_EQ(decodeTableSize(newTableB), 128u);  // keys 1..69; key 0 is hashed
}

TEST(Codegen, OpenConstructorEndsWithSetArrayOpen) {
    CompileOutput out = compileOk("local t = {1, 2, f()}");
    const auto& code = out.main->code;
    int open = -1;
    for (size_t i = 0; i < code.size(); ++i)
        if (getOpCode(code[i]) == OP_SETARRAYOPEN) open = int(i);
    ASSERT_GE(open, 1);
    EXPECT_EQ(getOpCode(code[size_t(open - 1)]), OP_CALL);
    EXPECT_EQ(getArgC(code[size_t(open - 1)]), 0u);  // all results
    EXPECT_EQ(getArgBx(code[size_t(open)]), 0u);     // from key 0
}

TEST(Codegen, TableSizeEncoding) {
    for (uint32_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 100u, 1000u, 65537u, 1u << 24}) {
        int b = encodeTableSize(n);
        uint64_t size = decodeTableSize(uint32_t(b));
        EXPECT_GE(size, n) << n;
        EXPECT_LE(size, n < 8 ? n : 2 * n) << n;
    }
    EXPECT_EQ(encodeHashSize(0), 0);
    EXPECT_EQ(encodeHashSize(1), 0);
    EXPECT_EQ(encodeHashSize(3), 2);
    EXPECT_EQ(encodeHashSize(1u << 30), 24);
}

TEST(Codegen, ConstructorHintsLeaveRoomForKeyZero) {
    // Positional items only: key 0 always goes to the hash part; the array part
    // holds keys 1..n-1 in a power-of-two size, as the rehashes of the stores
    // alone would leave it. Keyed items keep the hint they always had, which
    // fixes the order a traversal lists them in.
    struct Case {
        const char* src;
        uint64_t array;
        uint32_t log2;
    } cases[] = {
        {"local t = {}", 0, 0},
        {"local t = {1}", 0, 1},
        {"local t = {1, 2}", 1, 1},
        {"local t = {1, 2, 3}", 2, 1},
        {"local t = {1, 2, 3, 4, 5, 6}", 8, 1},
        {"local t = {x = 1}", 0, 0},
        {"local t = {x = 1, y = 2}", 0, 1},
        {"local t = {x = 1, y = 2, z = 3}", 0, 2},
        {"local t = {1, 2, x = 1}", 2, 0},
        {"local t = {x = 1, 1, 2, f()}", 2, 0},
        {"local t = {1, 2, f()}", 2, 1},  // an open item counts as one value
        {"local t = {f()}", 0, 1},
        {"local t = {f(), f()}", 1, 1},
    };
    for (const Case& c : cases) {
        CompileOutput out = compileOk(c.src);
        bool seen = false;
        for (uint32_t w : out.main->code)
            if (getOpCode(w) == OP_NEWTABLE) {
                EXPECT_EQ(decodeTableSize(getArgB(w)), c.array) << c.src;
                EXPECT_EQ(getArgC(w), c.log2) << c.src;
                seen = true;
            }
        EXPECT_TRUE(seen) << c.src;
    }
}

TEST(Codegen, TailCallsAndMethods) {
    CompileOutput out = compileOk("function f(o) return o:m(1) end");
    const Prototype& f = *out.main->protos.at(0);
    EXPECT_EQ(countOp(f, OP_METHOD), 1);
    ASSERT_EQ(countOp(f, OP_TAILCALL), 1);
    for (size_t i = 0; i < f.code.size(); ++i)
        if (getOpCode(f.code[i]) == OP_TAILCALL) {
            EXPECT_EQ(getOpCode(f.code[i + 1]), OP_RETURN);
            EXPECT_EQ(getArgB(f.code[i + 1]), 0u);
        }
}

TEST(Codegen, RegisterAndLocalLimits) {
    std::string locals200 = "local ";
    for (int i = 0; i < 200; ++i) locals200 += (i ? ",v" : "v") + std::to_string(i);
    compileOk(locals200);
    EXPECT_NE(compileError(locals200 + ", w").find("too many local variables"), std::string::npos);

    // Each argument of a call occupies a register.
    std::string args = "f(";
    for (int i = 0; i < 260; ++i) args += (i ? ",a" : "a");
    args += ")";
    EXPECT_NE(compileError(args).find("too many registers"), std::string::npos);

    std::string ok = "f(";
    for (int i = 0; i < 248; ++i) ok += (i ? ",a" : "a");
    ok += ")";
    CompileOutput out = compileOk(ok);
    EXPECT_LE(out.main->maxStack, 250);
}

TEST(Codegen, ManyConstantsGoThroughRegisters) {
    // Beyond 261 constants an operand can no longer name the constant directly.
    std::string src;
    for (int i = 0; i < 300; ++i) src += "x" + std::to_string(i) + " = " + std::to_string(1000 + i) + ".5\n";
    src += "y = x1 + 99999.5\n";
    CompileOutput out = compileOk(src);
    std::string why;
    EXPECT_TRUE(verifyTree(*out.main, why)) << why;
}

TEST(Codegen, LineInfoFollowsStatementsAndCallParens) {
    CompileOutput out = compileOk("x = 1\n\nf(\n  2)\n");
    const Prototype& p = *out.main;
    ASSERT_EQ(p.lineInfo.size(), p.code.size());
    for (size_t i = 0; i < p.code.size(); ++i) {
        if (getOpCode(p.code[i]) == OP_SETGLOBAL && i < 3) {
            EXPECT_EQ(p.lineInfo[i], 1);
        }
        if (getOpCode(p.code[i]) == OP_CALL) {
            EXPECT_EQ(p.lineInfo[i], 3);
        }
    }
}

TEST(Codegen, IncludedFilesGetTheirOwnGlobalLines) {
    CompileOptions options;
    options.readFile = [](const std::string& path, std::string& text) {
        if (path != "inc.lvs") return false;
        text = "function g()\n  return h()\nend\n";
        return true;
    };
    CompileOutput out = compileOk("x = 1\ninclude \"inc.lvs\"\ny = 2\n", options);
    // t.lvs has 4 lines (1..4), inc.lvs 4 more (5..8): h() is on global line 6.
    const Prototype& g = *out.main->protos.at(0);
    EXPECT_EQ(g.lineDefined, 5);
    EXPECT_EQ(g.lineInfo.at(0), 6);
    ASSERT_EQ(out.applet.lineMap.size(), 4u);
    EXPECT_EQ(out.applet.lineMap[1].file, "inc.lvs");
    EXPECT_EQ(out.applet.lineMap[1].firstLine, 5u);
    EXPECT_EQ(out.applet.lineMap[1].lastLine, 8u);
    EXPECT_EQ(out.applet.lineMap[1].chunk, "t.lvs");
    EXPECT_EQ(out.applet.lineMap[3].chunk, "");
    // A second include of the same file is ignored.
    CompileOutput twice = compileOk("include \"inc.lvs\"\ninclude \"inc.lvs\"\n", options);
    EXPECT_EQ(twice.main->protos.size(), 1u);
}

TEST(Codegen, DebugNamesOfLocalsAndUpvalues) {
    CompileOutput out = compileOk("local Count = 0\nfunction Inc() Count = Count + 1 end\n");
    ASSERT_EQ(out.main->locals.size(), 1u);
    EXPECT_EQ(out.main->locals[0].name, "count");
    const Prototype& inc = *out.main->protos.at(0);
    EXPECT_EQ(inc.upvalueNames, std::vector<std::string>{"count"});
    EXPECT_EQ(countOp(inc, OP_SETUPVALUE), 1);
    // Global names and field names written as names are lower-cased; texts keep case.
    CompileOutput names = compileOk("DebugPrint(T.Width, T[\"Width\"])");
    std::set<std::string> texts;
    for (const Constant& k : names.main->constants) texts.insert(k.text);
    EXPECT_TRUE(texts.count("debugprint") && texts.count("width") && texts.count("Width"));
}

TEST(Codegen, LoopsCloseCapturedLocalsEachRound) {
    CompileOutput out = compileOk("for i = 1, 3 do fs[i] = function() return i end end");
    EXPECT_EQ(countOp(*out.main, OP_CLOSEUPVALUES, false), 1);
    CompileOutput plain = compileOk("for i = 1, 3 do f(i) end");
    EXPECT_EQ(countOp(*plain.main, OP_CLOSEUPVALUES, false), 0);
    // break out of a loop whose local is captured closes it too.
    CompileOutput brk = compileOk("while 1 do local x = 1; h = function() return x end; if x then break end end");
    EXPECT_EQ(countOp(*brk.main, OP_CLOSEUPVALUES, false), 2);
}

TEST(Codegen, LabelsRecordTheirInstructionAndJumpsReachThem) {
    CompileOutput out = compileOk("f()\n::Start::\ng()\ngosub Sub\ngoto start\n::sub::\nreturnsub\n");
    const auto& labels = out.applet.labels;
    ASSERT_EQ(labels.size(), 2u);
    const auto& code = out.main->code;
    for (const auto& [name, pc] : labels) {
        EXPECT_TRUE(name == "start" || name == "sub");
        ASSERT_LT(pc, code.size());
    }
    uint32_t startPc = labels[0].first == "start" ? labels[0].second : labels[1].second;
    uint32_t subPc = labels[0].first == "sub" ? labels[0].second : labels[1].second;
    int gosubs = 0, gotos = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        if (getOpCode(code[i]) != OP_JMP) continue;
        uint32_t target = uint32_t(int(i) + 1 + getArgSJ(code[i]));
        if (getJumpFlags(code[i]) == JMP_SUBROUTINE) {
            EXPECT_EQ(target, subPc);
            ++gosubs;
        } else if (target == startPc) {
            ++gotos;
        }
    }
    EXPECT_EQ(gosubs, 1);
    EXPECT_EQ(gotos, 1);
    EXPECT_EQ(getArgC(code[subPc]), 1u);  // returnsub: RETURN with C = 1
    EXPECT_EQ(getOpCode(code[subPc]), OP_RETURN);
}

TEST(Codegen, GotoOutOfCapturedScopeClosesUpvalues) {
    CompileOutput out = compileOk("::top::\nwhile 1 do local x = 1; h = function() return x end; goto top end\n");
    const auto& code = out.main->code;
    bool closedBeforeJump = false;
    for (size_t i = 0; i + 1 < code.size(); ++i)
        if (getOpCode(code[i]) == OP_CLOSEUPVALUES && getArgA(code[i]) == 0 && getOpCode(code[i + 1]) == OP_JMP)
            closedBeforeJump = true;
    EXPECT_TRUE(closedBeforeJump);
    // A label at the very end may be reached over later locals.
    compileOk("goto done\nlocal x = 1\nf(x)\n::done::\n");
}

TEST(Codegen, MultipleAssignmentEvaluatesBeforeStoring) {
    // a[i], i = i + 1, 5 must index a with the old i: the compiler copies i first.
    CompileOutput out = compileOk("local a, i = {}, 1\na[i], i = i + 1, 5\n");
    EXPECT_GE(countOp(*out.main, OP_MOVE), 1);
    std::string why;
    EXPECT_TRUE(verifyTree(*out.main, why)) << why;
}

}  // namespace
}  // namespace lvc

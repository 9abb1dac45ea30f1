// Compiled scripts run on the VM: the results of every construct, and the
// round trip compile -> vmLoad -> vmDump giving the same bytes.
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "tools/lvc/test_util.h"
#include "vm/vm.h"

namespace lvc {
namespace {

using namespace vm;

// Each script goes through compile, load, dump and run in a fresh VM, and the tests compare what
// it printed, the bytes dumped and the two status codes with a table. run() drives the whole path
// and hands everything back in a RunResult, so the tests never touch the VM themselves. The
// script's print is replaced by printValues, which appends to this one global string. run()
// empties it just before the call and copies it just after, so runs must not overlap. One case
// table serves three of the tests, while run-time errors have their own.
std::string gOutput;

// print(...): the values separated by blanks, then a line feed.
int printValues(VmState* L) {
    // The arguments sit at stack indexes 1 to n. With no arguments the loop is skipped and only
    // the line feed is written.
    int n = vmGetTop(L);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) gOutput += ' ';
        int type = vmType(L, i);
        if (type == 0) {
            gOutput += "nil";
        } else if (type == 3) {
            char buf[64];
            // Fourteen significant digits keep 32-bit results whole: 4294967295 prints as such,
            // where plain %g would give 4.29497e+09. Fractions stay short, so 7 / 2 prints 3.5.
            std::snprintf(buf, sizeof buf, "%.14g", vmToNumber(L, i));
            gOutput += buf;
        } else if (type == 4) {
            // The length is passed explicitly, so a text holding a zero byte is appended whole
            // instead of being cut there.
            gOutput.append(vmToString(L, i), size_t(vmStringLength(L, i)));
        } else {
            // Tables, functions and other values show only their type name, which keeps addresses
            // out of the expected texts.
            gOutput += vmTypeName(L, type);
        }
    }
    gOutput += '\n';
    return 0;
}

// Both statuses start at -1, which differs from the 0 the tests expect. A script that fails to
// compile, or that is refused on loading, therefore cannot pass for one that ran.
struct RunResult {
    int loadStatus = -1;
    int runStatus = -1;
    std::string output;
    std::string dumped;
};

// Appends each piece handed over by vmDump to the string behind data, so the result is complete
// however many pieces the dump is split into.
int collect(VmState*, const void* p, size_t size, void* data) {
    static_cast<std::string*>(data)->append(static_cast<const char*>(p), size);
    return 0;
}

RunResult run(const std::string& source, bool bigEndian = false) {
    RunResult r;
    CompileOptions options;
    options.bigEndian = bigEndian;
    CompileOutput out = test::compileOk(source, options);
    if (!out.main) return r;
    const std::string& chunk = out.applet.chunk;
    VmState* L = vmNewState();
    // Name and closure are pushed in this order because the table store takes the key first and
    // the value second. It happens before the call, so the script finds print among its globals.
    vmPushString(L, "print");
    vmPushNativeClosure(L, printValues, 0);
    vmSetTable(L, GLOBALS_INDEX);
    r.loadStatus = vmLoadBuffer(L, chunk.data(), chunk.size(), "?");
    if (r.loadStatus == 0) {
        // The dump is taken between loading and running, so it shows the chunk as the loader left
        // it, before the script has executed anything.
        vmDump(L, collect, &r.dumped);
        gOutput.clear();
        r.runStatus = vmPCall(L, 0, 0, 0);
        // The output is copied even when the run failed. What was printed before the error then
        // appears in the failure message of the test.
        r.output = gOutput;
    }
    vmClose(L);
    return r;
}

// The expected text must match to the byte, including the line feed that ends each print call.
struct Case {
    const char* name;
    const char* source;
    const char* expected;
};

// Several rows fix rules that differ from common scripting languages. Integer division truncates
// toward zero, so -7 // 2 is -3 and -7 % 2 is -1. Shifts use the count modulo 32, so 1 << 33 is 2.
// Zero and the empty text count as false, and comparisons yield 1 or 0. In the varargs row, va(1,
// 2, 3, 4) puts 2, 3, 4 into arg from index 0, so arg.n is 3 and arg[2] is 4.
const Case kCases[] = {
    {"arithmetic", "print(1 + 2 * 3, 7 / 2, 2 ^ 10, -3 - -1, 10 - 4 - 3)", "7 3.5 1024 -2 3\n"},
    {"integer division and remainder", "print(7 // 2, -7 // 2, -7 % 2, 7 % 3)", "3 -3 -1 1\n"},
    {"bitwise", "print(1 << 31, ~0, -1 & 255, 1 << 33, $F0 | $0F, 6 ~ 3, 256 >> 4)",
     "2147483648 4294967295 255 2 255 5 16\n"},
    {"nil in arithmetic and strings", "print(nil + 1, \"10\" + 1, \"$ff\" + 0, \"a\" .. nil .. 1.5)", "1 11 255 a1.5\n"},
    {"truth", "print(not 0, not \"\", not nil, not \"0\", not 5, true, false)", "1 1 1 0 0 1 0\n"},
    {"and or values", "local z = 0\nprint(1 and 2, nil and 2, 0 or 3, 4 or 5, z or \"x\", \"\" or 7)", "2 nil 3 4 x 7\n"},
    {"comparisons",
     "local a, b = 1, 2\nprint(a < b, a > b, a <= 1, b >= 3, a == 1, a ~= 1, nil == 0, nil == \"\", \"b\" < \"a\")",
     "1 0 1 0 1 0 1 1 0\n"},
    {"comparison results in branches",
     "local x = 5\nif x > 3 and x < 10 then print(\"in\") else print(\"out\") end\n"
     "if not (x == 5) then print(\"no\") elseif x ~= 4 then print(\"elseif\") end",
     "in\nelseif\n"},
    {"concat chains", "local n = 3\nprint(\"a\" .. \"b\" .. n .. \"c\", 1 .. 2)", "ab3c 12\n"},
    {"tables are 0-based", "local t = {10, 20, 30, X = 1, [\"Y\"] = 2}\nprint(t[0], t[2], t.x, t[\"Y\"])",
     "10 30 1 2\n"},
    {"long constructors", "local t = {0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34}\nprint(t[0], t[31], t[32], t[34])",
     "0 31 32 34\n"},
    {"open constructor", "local function three() return 1, 2, 3 end\nlocal t = {0, three()}\nprint(t[0], t[1], t[3])", "0 1 3\n"},
    {"names are case-insensitive", "Value = 3\nprint(VALUE, value)\nlocal T = {Field = 1}\nprint(t.FIELD)", "3 3\n1\n"},
    {"multiple assignment", "local a, b, c = 1, 2\nprint(a, b, c)\na, b = b, a\nprint(a, b)\n"
     "local t = {}\nlocal i = 1\ni, t[i] = i + 1, 20\nprint(i, t[1])",
     "1 2 nil\n2 1\n2 20\n"},
    {"multiple results", "local function mr() return 1, 2, 3 end\nlocal a, b, c, d = mr()\nprint(a, b, c, d)\nprint(mr())\nprint((mr()))",
     "1 2 3 nil\n1 2 3\n1\n"},
    {"varargs", "local function va(a, ...) return a, arg.n, arg[0], arg[2] end\nprint(va(1, 2, 3, 4))\n"
     "local function vn(...) return arg.n end\nprint(vn(), vn(nil, nil))",
     "1 3 2 4\n0 2\n"},
    {"closures per loop round",
     "local fs = {}\nfor i = 0, 2 do fs[i] = function() return i end end\nprint(fs[0](), fs[1](), fs[2]())",
     "0 1 2\n"},
    {"shared upvalues", "local function counter()\n local n = 0\n return function() n = n + 1 return n end, function() return n end\nend\n"
     "local inc, get = counter()\ninc() inc()\nprint(get())",
     "2\n"},
    {"upvalues of upvalues", "local a = 1\nlocal function f() return function() a = a + 1 return a end end\nprint(f()(), a)", "2 2\n"},
    {"numeric for", "for i = 1, 3 do print(i) end\nfor i = 3, 1, -1 do print(i) end\nfor i = 1, 0 do print(\"never\") end\nfor i = 0, 1, 0.5 do print(i) end",
     "1\n2\n3\n3\n2\n1\n0\n0.5\n1\n"},
    {"generic for with an iterator",
     "local function range(n) return function(s, i) if i < n then return i + 1 end end, nil, 0 end\n"
     "for i in range(3) do print(i) end",
     "1\n2\n3\n"},
    {"generic for over a table", "local t = {5}\nfor k, v in t do print(k, v) end", "0 5\n"},
    {"while and break", "local i = 0\nwhile 1 do i = i + 1 if i == 3 then break end end\nprint(i)", "3\n"},
    {"repeat sees its locals", "local n = 0\nrepeat local m = n + 1; n = m until m >= 3\nprint(n)", "3\n"},
    {"repeat with captured local",
     "local fs, n = {}, 0\nrepeat local m = n; fs[n] = function() return m end; n = n + 1 until m >= 2\nprint(fs[0](), fs[2]())",
     "0 2\n"},
    {"methods", "local o = {v = 4}\nfunction o:get(d) return self.v + d end\nprint(o:get(1), o.get(o, 2))", "5 6\n"},
    {"recursion", "local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end\nprint(fact(10))",
     "3628800\n"},
    {"deep tail calls", "local function loop(n) if n == 0 then return \"done\" end return loop(n - 1) end\nprint(loop(100000))",
     "done\n"},
    {"nested functions in tables", "local t = {f = function(x) return x * 2 end}\nprint(t.f(21))", "42\n"},
    {"constants", "const A = 2, B = #A * 3, S = \"v\" .. #B\nprint(#A, #B, #S, #CENTER, #NOCOLOR)",
     "2 6 v6 -100000 4294967295\n"},
    {"escapes", "print(\"a\\tb\", \"\\65\\x42\", 'q\"', [[raw\\n]])", "a\tb AB q\" raw\\n\n"},
    {"goto and gosub",
     "local n = 0\n::again::\nn = n + 1\ngosub show\nif n < 3 then goto again end\ngoto finish\n"
     "::show::\nprint(\"n\", n)\nreturnsub\n::finish::\nprint(\"end\")",
     "n 1\nn 2\nn 3\nend\n"},
    {"goto out of loops", "::top::\nfor i = 1, 10 do if i == 2 then print(i) goto done end end\n::done::\nprint(\"after\")",
     "2\nafter\n"},
    {"do blocks shadow", "local x = 1\ndo local x = 2 print(x) end\nprint(x)", "2\n1\n"},
    {"many registers", "local t = {}\nfor i = 0, 199 do t[i] = i end\nprint(t[199])", "199\n"},
};

// The statuses are checked apart from the output, so a failure tells whether loading, running or
// the printed result went wrong.
TEST(Execution, EveryConstructRunsWithTheExpectedResults) {
    for (const Case& c : kCases) {
        RunResult r = run(c.source);
        EXPECT_EQ(r.loadStatus, 0) << c.name;
        EXPECT_EQ(r.runStatus, 0) << c.name << "\n" << r.output;
        EXPECT_EQ(r.output, c.expected) << c.name;
    }
}

// Uses the same expected texts as the default byte order, so byte order may change the chunk but
// not what a script prints.
TEST(Execution, BigEndianChunksRunAlike) {
    for (const Case& c : kCases) {
        RunResult r = run(c.source, true);
        EXPECT_EQ(r.loadStatus, 0) << c.name;
        EXPECT_EQ(r.output, c.expected) << c.name;
    }
}

TEST(Execution, LoadThenDumpGivesTheSameBytes) {
    for (const Case& c : kCases) {
        // run() keeps its own chunk to itself, so the source is compiled a second time for
        // comparison. The test thus also needs the compiler to give identical bytes for identical
        // source.
        CompileOutput out = test::compileOk(c.source);
        RunResult r = run(c.source);
        EXPECT_EQ(r.dumped, out.applet.chunk) << c.name;
    }
}

// Each script must load with status 0 and fail only when run. That includes 7 // 0, which is left
// to the VM here, whereas a division by zero inside a const definition is a compile error.
// Likewise 1 < "1" fails, although arithmetic accepts the text "10" as a number.
TEST(Execution, RunTimeErrorsCarryTheirCodes) {
    struct ErrorCase {
        const char* source;
        int code;
    } cases[] = {
        {"local t = {}\nprint(t.missing)", ERR_FIELDINIT},
        {"print(7 // 0)", ERR_ZERODIVISION},
        {"nosuchfunction()", ERR_FUNCDECLA},
        {"returnsub", ERR_RETWOGOSUB},
        {"print(1 < \"1\")", ERR_NUMSTRCMP},
    };
    for (const ErrorCase& c : cases) {
        RunResult r = run(c.source);
        EXPECT_EQ(r.loadStatus, 0) << c.source;
        EXPECT_EQ(r.runStatus, c.code) << c.source;
    }
}

}  // namespace
}  // namespace lvc

// Tests of the instruction set: arithmetic, coercion, comparison, truth,
// concatenation, table access, jumps, subroutines and loops.
#include <cmath>
#include <functional>

#include "tests/support/test_chunk.h"

namespace vmtest {
namespace {

using Interp = VmTest;

// R0 = RK(B) op RK(C), stored in global "r".
Proto binary(OpCode op, uint32_t b, uint32_t c, Proto p = {}) {
    // Appends to a copy of p, so a caller first puts operand loads and constants into its own
    // Proto and passes that in. b and c may each be a register number or a constant reference from
    // kn or ks; register 0 is overwritten by the result.
    p.abc(op, 0, b, c).setGlobal(0, "r").ret0();
    return p;
}

// The rows fix the edge rules. Integer division truncates toward zero (-7 by 2 is -3) and the
// remainder takes the dividend's sign. Bit results read as unsigned 32-bit, so 1 shifted by 31 is
// positive, and a shift by 33 acts as a shift by 1. 2^32 + 3 wraps to 3, while 1e12 and -1e12 both
// turn into the bit pattern of -2147483648. The smallest integer divided by -1 gives 2147483648
// instead of overflowing.
TEST_F(Interp, ArithmeticOnNumbers) {
    struct Case {
        OpCode op;
        double x, y, want;
    } cases[] = {
        {OP_ADD, 2, 3, 5},         {OP_SUB, 2, 3, -1},       {OP_MUL, 2.5, 4, 10},
        {OP_DIV, 7, 2, 3.5},       {OP_IDIV, 7, 2, 3},       {OP_IDIV, -7, 2, -3},
        {OP_MOD, -7, 2, -1},       {OP_MOD, 7, -2, 1},       {OP_SHL, 1, 31, 2147483648.0},
        {OP_SHL, 1, 33, 2},        {OP_BAND, -1, 255, 255},  {OP_BOR, 1, 6, 7},
        {OP_BXOR, 5, 1, 4},        {OP_SHR, -1, 28, 15},     {OP_POW, 2, 10, 1024},
        {OP_IDIV, -2147483648.0, -1, 2147483648.0},         {OP_MOD, -2147483648.0, -1, 0},
        {OP_IDIV, 1e12, 1, -2147483648.0},                  {OP_SHL, 4294967296.0 + 3, 0, 3},
        {OP_BOR, -1e12, 0, 2147483648.0},
    };
    for (const auto& c : cases) {
        Proto p;
        uint32_t b = p.kn(c.x), cc = p.kn(c.y);
        // ASSERT ends the test here, because r holds this case's result only after a run with
        // status 0.
        ASSERT_EQ(run(binary(c.op, b, cc, p)), 0) << kOpNames[c.op];
        EXPECT_EQ(globalNumber("r"), c.want) << kOpNames[c.op] << " " << c.x << " " << c.y;
    }
}

// Operands that are not numbers are converted first: nil counts as 0, a numeric string as its
// value, and a leading $ marks hexadecimal. A table has no conversion and stops the run.
TEST_F(Interp, ArithmeticCoercionAndErrors) {
    {
        Proto p;
        // LOADNIL clears the registers from A through B, so 1, 1 sets just register 1.
        p.abc(OP_LOADNIL, 1, 1, 0);
        uint32_t one = p.kn(1);
        ASSERT_EQ(run(binary(OP_ADD, 1, one, p)), 0);  // nil + 1
        EXPECT_EQ(globalNumber("r"), 1);
    }
    {
        Proto p;
        uint32_t b = p.ks("10"), c = p.kn(1);
        ASSERT_EQ(run(binary(OP_ADD, b, c, p)), 0);
        EXPECT_EQ(globalNumber("r"), 11);
    }
    {
        Proto p;
        uint32_t b = p.ks("$ff"), c = p.kn(0);
        ASSERT_EQ(run(binary(OP_ADD, b, c, p)), 0);
        EXPECT_EQ(globalNumber("r"), 255);
    }
    {
        Proto p;
        p.abc(OP_NEWTABLE, 1, 0, 0);
        uint32_t one = p.kn(1);
        EXPECT_EQ(run(binary(OP_ADD, 1, one, p)), ERR_WRONGOP);
    }
    // The divisor is tested in the form the operation uses: 0.5 is a valid divisor for OP_DIV but
    // truncates to 0 for OP_IDIV, which then raises the error. Negative zero counts as zero too.
    struct Zero {
        OpCode op;
        double y;
    } zeros[] = {{OP_DIV, 0}, {OP_DIV, -0.0}, {OP_IDIV, 0.5}, {OP_MOD, 0}};
    for (auto z : zeros) {
        Proto p;
        uint32_t b = p.kn(7), c = p.kn(z.y);
        EXPECT_EQ(run(binary(z.op, b, c, p)), ERR_ZERODIVISION) << kOpNames[z.op];
    }
}

// NOT gives the number 1 or 0. Nil, 0 and the empty string are false, but the string "0" is true,
// so strings are judged by being empty and not by their numeric value. BNOT treats nil as 0 and
// gives an unsigned result.
TEST_F(Interp, UnaryOperators) {
    struct Case {
        OpCode op;
        int kind;  // 0 number, 1 nil, 2 string, 3 empty string
        double x;
        double want;
    } cases[] = {
        {OP_NEG, 0, 3, -3}, {OP_BNOT, 0, 0, 4294967295.0}, {OP_NOT, 0, 0, 1}, {OP_NOT, 3, 0, 1},
        {OP_NOT, 1, 0, 1},  {OP_NOT, 2, 0, 0},             {OP_NOT, 0, 5, 0}, {OP_BNOT, 1, 0, 4294967295.0},
    };
    for (const auto& c : cases) {
        Proto p;
        // The operand goes to register 1 in each kind, which lets one instruction sequence serve
        // all the rows; x matters just for kind 0.
        if (c.kind == 0) p.loadK(1, c.x);
        if (c.kind == 1) p.abc(OP_LOADNIL, 1, 1, 0);
        if (c.kind == 2) p.loadS(1, "0");
        if (c.kind == 3) p.loadS(1, "");
        p.abc(c.op, 0, 1, 0).setGlobal(0, "r").ret0();
        ASSERT_EQ(run(p), 0);
        EXPECT_EQ(globalNumber("r"), c.want) << kOpNames[c.op] << " kind " << c.kind;
    }
    Proto p;
    p.abc(OP_LOADNIL, 1, 1, 0).abc(OP_NEG, 0, 1, 0).setGlobal(0, "r").ret0();
    ASSERT_EQ(run(p), 0);
    // An equality check could not tell the two zeros apart, since -0.0 == 0.0, so the sign bit is
    // read directly.
    EXPECT_TRUE(std::signbit(globalNumber("r")));  // -nil is -0
}

// if RK(B) op RK(C) == A then r = 1 else r = 0
Proto compare(OpCode op, int a, std::function<void(Proto&, uint32_t&, uint32_t&)> operands) {
    Proto p;
    uint32_t b, c;
    // The callback runs before the comparison is emitted: it may append instructions that load
    // registers, and it has to set both b and c.
    operands(p, b, c);
    // When the comparison matches a, the jump of 2 runs and lands on the load of 1. Otherwise that
    // jump is skipped, 0 is loaded and the jump of 1 passes over the load of 1.
    p.abc(op, uint32_t(a), b, c).jmp(2).loadK(0, 0).jmp(1).loadK(0, 1).setGlobal(0, "r").ret0();
    return p;
}

// Nil equals both 0 and the empty string, yet a number against a string, or a table against a
// number, is an error and not simply unequal. Two tables are equal by identity, so two empty ones
// differ.
TEST_F(Interp, EqualityRules) {
    struct Case {
        const char* what;
        std::function<void(Proto&, uint32_t&, uint32_t&)> ops;
        int status;
        double equal;
    } cases[] = {
        {"nil == 0", [](Proto& p, uint32_t& b, uint32_t& c) { p.abc(OP_LOADNIL, 1, 1, 0); b = 1; c = p.kn(0); }, 0, 1},
        {"nil == ''", [](Proto& p, uint32_t& b, uint32_t& c) { p.abc(OP_LOADNIL, 1, 1, 0); b = 1; c = p.ks(""); }, 0, 1},
        {"nil == 1", [](Proto& p, uint32_t& b, uint32_t& c) { p.abc(OP_LOADNIL, 1, 1, 0); b = 1; c = p.kn(1); }, 0, 0},
        {"1 == '1'", [](Proto& p, uint32_t& b, uint32_t& c) { b = p.kn(1); c = p.ks("1"); }, ERR_NUMSTRCMP, 0},
        {"{} == 1", [](Proto& p, uint32_t& b, uint32_t& c) { p.abc(OP_NEWTABLE, 1, 0, 0); b = 1; c = p.kn(1); }, ERR_WRONGOP, 0},
        {"'a' == 'a'", [](Proto& p, uint32_t& b, uint32_t& c) { p.loadS(1, "a"); b = 1; c = p.ks("a"); }, 0, 1},
        {"{} == {}", [](Proto& p, uint32_t& b, uint32_t& c) { p.abc(OP_NEWTABLE, 1, 0, 0).abc(OP_NEWTABLE, 2, 0, 0); b = 1; c = 2; }, 0, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run(compare(OP_EQ, 1, c.ops)), c.status) << c.what;
        // After an error the sequence stops before setGlobal, so the equal column has no meaning
        // in those rows.
        if (c.status == 0) {
            EXPECT_EQ(globalNumber("r"), c.equal) << c.what;
        }
    }
}

// Strings compare by character code, which puts 'B' before 'a', and a prefix comes before the
// longer string. Nil orders as 0 against numbers, but nil < 'x' is false although nil equals the
// empty string. Tables cannot be ordered, even when both operands are the same register.
TEST_F(Interp, OrderingRules) {
    struct Case {
        const char* what;
        OpCode op;
        std::function<void(Proto&, uint32_t&, uint32_t&)> ops;
        int status;
        double result;
    } cases[] = {
        {"'b' < 'a'", OP_LT, [](Proto& p, uint32_t& b, uint32_t& c) { b = p.ks("b"); c = p.ks("a"); }, 0, 0},
        {"'B' < 'a'", OP_LT, [](Proto& p, uint32_t& b, uint32_t& c) { b = p.ks("B"); c = p.ks("a"); }, 0, 1},
        {"'ab' < 'abc'", OP_LT, [](Proto& p, uint32_t& b, uint32_t& c) { b = p.ks("ab"); c = p.ks("abc"); }, 0, 1},
        {"nil < 5", OP_LT, [](Proto& p, uint32_t& b, uint32_t& c) { p.abc(OP_LOADNIL, 1, 1, 0); b = 1; c = p.kn(5); }, 0, 1},
        {"nil <= 0", OP_LE, [](Proto& p, uint32_t& b, uint32_t& c) { p.abc(OP_LOADNIL, 1, 1, 0); b = 1; c = p.kn(0); }, 0, 1},
        {"nil < nil", OP_LT, [](Proto& p, uint32_t& b, uint32_t& c) { p.abc(OP_LOADNIL, 1, 2, 0); b = 1; c = 2; }, 0, 0},
        {"nil <= nil", OP_LE, [](Proto& p, uint32_t& b, uint32_t& c) { p.abc(OP_LOADNIL, 1, 2, 0); b = 1; c = 2; }, 0, 1},
        {"nil < 'x'", OP_LT, [](Proto& p, uint32_t& b, uint32_t& c) { p.abc(OP_LOADNIL, 1, 1, 0); b = 1; c = p.ks("x"); }, 0, 0},
        {"1 < '2'", OP_LT, [](Proto& p, uint32_t& b, uint32_t& c) { b = p.kn(1); c = p.ks("2"); }, ERR_NUMSTRCMP, 0},
        {"{} < {}", OP_LT, [](Proto& p, uint32_t& b, uint32_t& c) { p.abc(OP_NEWTABLE, 1, 0, 0); b = 1; c = 1; }, ERR_WRONGOP, 0},
        {"nil < {}", OP_LT, [](Proto& p, uint32_t& b, uint32_t& c) { p.abc(OP_LOADNIL, 1, 1, 0).abc(OP_NEWTABLE, 2, 0, 0); b = 1; c = 2; }, ERR_WRONGOP, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run(compare(c.op, 1, c.ops)), c.status) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(globalNumber("r"), c.result) << c.what;
        }
    }
}

TEST_F(Interp, TestTakesFalseBranchOnZero) {
    // r = 0 and 'no' or 'yes' style: TEST skips when R(B) is false and C = 1.
    for (double v : {0.0, 5.0}) {
        Proto p;
        // For 0 the jump of 2 is skipped and "false" is loaded; for 5 the jump is taken and lands
        // on the load of "true".
        p.loadK(1, v).abc(OP_TEST, 2, 1, 1).jmp(2).loadS(0, "false").jmp(1).loadS(0, "true");
        p.setGlobal(0, "r").setGlobal(2, "copy").ret0();
        ASSERT_EQ(run(p), 0);
        EXPECT_EQ(globalString("r"), v == 0 ? "false" : "true");
    }
}

TEST_F(Interp, ConcatConvertsNumbersAndNil) {
    Proto p;
    p.loadS(1, "a").loadK(2, 1.5).abc(OP_LOADNIL, 3, 3, 0).loadK(4, 12).loadS(5, "");
    // Joins registers 1 through 5 in order: "a", "1.5", nothing for nil, "12" and the empty
    // string.
    p.abc(OP_CONCAT, 0, 1, 5).setGlobal(0, "r").ret0();
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(globalString("r"), "a1.512");
    // Numbers print as "%.14g" does, at the ends of the integer shortcut too.
    Proto nums;
    // The pieces expected are -0, 1e+15, 0.33333333333333, 99999999999999, 1e+14, -2.5e-300 and
    // inf. The fourth is the largest integer of 14 digits; one more switches to exponent form.
    const double values[] = {-0.0, 1e15, 1.0 / 3, 99999999999999, 1e14, -2.5e-300, HUGE_VAL};
    for (int j = 0; j < 7; j++) nums.loadK(uint32_t(j + 1), values[j]);
    nums.abc(OP_CONCAT, 0, 1, 7).setGlobal(0, "r").ret0();
    ASSERT_EQ(run(nums), 0);
    EXPECT_EQ(globalString("r"), "-01e+150.33333333333333999999999999991e+14-2.5e-300inf");
    Proto bad;
    bad.loadS(1, "a").abc(OP_NEWTABLE, 2, 0, 0).abc(OP_CONCAT, 0, 1, 2).ret0();
    EXPECT_EQ(run(bad), ERR_CONCAT);
}

TEST_F(Interp, ConstructorIsZeroBased) {
    Proto p;
    // The operand 2 of SETARRAY covers three values: registers 1 to 3 go to keys 0 to 2.
    p.abc(OP_NEWTABLE, 0, 3, 0).loadK(1, 10).loadK(2, 20).loadK(3, 30).abx(OP_SETARRAY, 0, 2);
    p.setGlobal(0, "t").ret0();
    ASSERT_EQ(run(p), 0);
    vmPushString(L, "t");
    vmRawGet(L, GLOBALS_INDEX);
    for (int i = 0; i < 3; i++) {
        vmRawGetIndex(L, -1, i);
        EXPECT_EQ(vmToNumber(L, -1), 10.0 * (i + 1));
        // Drops the value just read, so the table is back at index -1 for the next round.
        vmSetTop(L, -2);
    }
}

// Reading an absent key of a table is an error, whereas an absent global is just nil. The error
// text quotes a string key but shows a number bare, and for a value that is no table it gives the
// variable's name followed by {}.
TEST_F(Interp, MissingFieldAndTableErrors) {
    {
        Proto p;
        p.abc(OP_NEWTABLE, 1, 0, 0).abc(OP_GETINDEX, 0, 1, p.ks("missing")).ret0();
        EXPECT_EQ(run(p), ERR_FIELDINIT);
        EXPECT_EQ(errorText(), "\"missing\"");
    }
    {
        Proto p;
        p.abc(OP_NEWTABLE, 1, 0, 0).abc(OP_GETINDEX, 0, 1, p.kn(3)).ret0();
        EXPECT_EQ(run(p), ERR_FIELDINIT);
        EXPECT_EQ(errorText(), "3");
    }
    {
        Proto p;  // an undefined global reads as nil
        p.getGlobal(0, "undefined").setGlobal(0, "r").ret0();
        EXPECT_EQ(run(p), 0);
    }
    {
        Proto p;  // indexing a number held in a global
        // The value goes through a global because the message names the variable that register 1
        // was read from.
        p.loadK(0, 1).setGlobal(0, "num").getGlobal(1, "num").abc(OP_GETINDEX, 0, 1, p.ks("x")).ret0();
        EXPECT_EQ(run(p), ERR_TABLEDECLA);
        EXPECT_EQ(errorText(), "num{}");
    }
    {
        Proto p;  // storing into nil held in a local
        // Debug record for the local in register 0, live from instruction 0 to 10, which spans the
        // whole code. The expected text takes its name from here.
        p.locals.push_back({"box", 0, 10});
        p.abc(OP_LOADNIL, 0, 0, 0).abc(OP_SETINDEX, 0, p.ks("x"), p.kn(1)).ret0();
        EXPECT_EQ(run(p), ERR_TABLEDECLA);
        EXPECT_EQ(errorText(), "box{}");
    }
}

TEST_F(Interp, CallOfNilGlobalNamesIt) {
    Proto p;
    p.getGlobal(0, "foo").abc(OP_CALL, 0, 1, 1).ret0();
    EXPECT_EQ(run(p), ERR_FUNCDECLA);
    EXPECT_EQ(errorText(), "foo()");
}

// Order of the letters proves the path: the subroutine adds "a" first, then control returns to 3
// and adds "b". Jump offsets count from the following instruction, so 2 + 1 + 5 = 8.
TEST_F(Interp, SubroutineJumps) {
    Proto p;
    p.loadS(0, "").setGlobal(0, "r");                                             // 0-1
    p.jmp(5, JMP_SUBROUTINE);                                                     // 2: gosub 8
    p.getGlobal(0, "r").loadS(1, "b").abc(OP_CONCAT, 0, 0, 1).setGlobal(0, "r");  // 3-6
    // Without this jump, control would fall into the subroutine body and append a second "a".
    p.jmp(5);                                                                     // 7: to 13
    p.getGlobal(0, "r").loadS(1, "a").abc(OP_CONCAT, 0, 0, 1).setGlobal(0, "r");  // 8-11
    p.abc(OP_RETURN, 0, 0, 1);                                                    // 12: return from sub
    p.ret0();                                                                     // 13
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(globalString("r"), "ab");

    Proto q;  // a second return finds the stack empty
    // The jump targets the next instruction and also records it as the return point. The RETURN at
    // 1 therefore comes back to itself once, and its second run has no entry left.
    q.jmp(0, JMP_SUBROUTINE).abc(OP_RETURN, 0, 0, 1).ret0();
    EXPECT_EQ(run(q), ERR_RETWOGOSUB);
}

// The loop is entered at FORSTEP, so the index is stepped before the first count. From 1 to 3 the
// body runs for 2 and 3, giving n = 2, and the index keeps its last accepted value, 3, not 4.
TEST_F(Interp, ForStepLoops) {
    struct Case {
        double start, limit, step, iterations, last;
    } cases[] = {
        {1, 3, 1, 2, 3},
        {5, 5, 0, 1000, 5},  // step 0 loops while index >= limit (stopped by the counter)
        {3, 1, -1, 2, 1},
        {1, 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        Proto p;
        p.loadK(0, c.start).loadK(1, c.limit).loadK(2, c.step).loadK(3, 0);  // 0-3
        p.jmp(4);                                                           // 4: to 9
        p.abc(OP_ADD, 3, 3, p.kn(1));                                       // 5: count
        // Caps the count at 1000 so that the step 0 row ends; the other rows finish through
        // FORSTEP itself.
        p.abc(OP_LT, 1, 3, p.kn(1000)).jmp(1).jmp(1);                       // 6-8: count < 1000 ? 9 : 10
        p.asbx(OP_FORSTEP, 0, -5);                                          // 9: to 5
        p.setGlobal(3, "n").setGlobal(0, "i").ret0();                       // 10-12
        ASSERT_EQ(run(p), 0);
        EXPECT_EQ(globalNumber("n"), c.iterations) << c.start << " " << c.limit << " " << c.step;
        EXPECT_EQ(globalNumber("i"), c.last);
    }
    Proto bad;
    // A string that is not a number cannot serve as the index, and the loop reports that before it
    // jumps.
    bad.loadS(0, "x").loadK(1, 1).loadK(2, 1).asbx(OP_FORSTEP, 0, -1).ret0();
    EXPECT_EQ(run(bad), ERR_VALUEEXPECTED);
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// Chunks that pass the verifier but misuse run-time state: each must end with
// a clean status and leave the VM usable.
TEST_F(Interp, HostileButVerifiedCode) {
    {
        // f leaves a subroutine entry behind; main's subroutine return must not
        // continue inside f's code.
        Proto f;
        // The jump goes to the next instruction, ret0, which ends f while its one subroutine entry
        // is still outstanding.
        f.jmp(0, JMP_SUBROUTINE).ret0();
        Proto p;
        p.protos.push_back(f);
        p.abx(OP_CLOSURE, 0, 0).abc(OP_CALL, 0, 1, 1).abc(OP_RETURN, 0, 0, 1).ret0();
        EXPECT_EQ(run(p), ERR_RETWOGOSUB);
    }
    {
        Proto p;  // array size (7 << 63) and a hash part of 2^25
        // 511 is 63 * 8 + 7: the low three bits hold the 7 and the rest the shift of 63.
        p.abc(OP_NEWTABLE, 0, 511, 0).ret0();
        EXPECT_EQ(run(p), ERR_TABLEOVERFLOW);
        Proto q;
        q.abc(OP_NEWTABLE, 0, 0, 25).ret0();
        EXPECT_EQ(run(q), ERR_TABLEOVERFLOW);
    }
    {
        Proto p;  // open consumers without an open call before them
        p.abc(OP_NEWTABLE, 5, 0, 0).abx(OP_SETARRAYOPEN, 5, 0);
        // A zero B operand makes CALL and RETURN take values up to the current open top, which no
        // earlier instruction has set here.
        p.getGlobal(0, "f").abc(OP_CALL, 0, 0, 1).abc(OP_RETURN, 19, 0, 0);
        setGlobalFunction("f", [](VmState* L) {
            vmPushNumber(L, vmGetTop(L));
            return 1;
        });
        // Just the status is checked, as the number of values passed on is not part of the rule.
        EXPECT_EQ(run(p, VM_MULTRET), 0);
        // Clears the results, because a later block compares the stack height with exactly 50.
        vmSetTop(L, 0);
    }
    {
        Proto p;  // a native that claims more results than it pushed
        setGlobalFunction("f", [](VmState*) { return 50; });
        p.getGlobal(0, "f").abc(OP_CALL, 0, 1, 0).abc(OP_RETURN, 0, 0, 0);
        EXPECT_EQ(run(p, VM_MULTRET), 0);
        EXPECT_EQ(vmGetTop(L), 50);
        vmSetTop(L, 0);
    }
    {
        // ITERCALL asking for 200 results from an iterator returning none:
        // the nil padding lands beyond the frame but inside the stack.
        Proto p;
        p.maxStack = 250;
        setGlobalFunction("f", [](VmState*) { return 0; });
        // The jump has offset 0, so whether ITERCALL takes it or skips it, ret0 comes next.
        p.getGlobal(0, "f").abc(OP_ITERCALL, 0, 0, 200).jmp(0).ret0();
        EXPECT_EQ(run(p), 0);
    }
    Proto ok;
    ok.loadK(0, 1).setGlobal(0, "fine").ret0();
    // Runs on the same VM after all the failures above, which shows that they left it usable.
    EXPECT_EQ(run(ok), 0);
}

}  // namespace
}  // namespace vmtest

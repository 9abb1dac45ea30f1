// Tests of the expression evaluator: priorities, tokens, bit and integer
// arithmetic, variables and every error.
#include "libs/core/string/eval.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error_codes.h"

namespace {

using core::EvalVariable;

// Runs expression texts through evaluateExpression and compares the returned code and value with
// tables. eval() hands both back as an Outcome, so a test can look at the code, the value or both.
// Variables come in as a list that is empty by default, which makes a bare name an error unless
// the test supplies it. The nesting test builds texts of 100000 repeated units to show that
// recursion stops at a limit while flat chains do not use it up.
struct Outcome {
    int32_t error;
    double value;
};

Outcome eval(std::string_view text, const std::vector<EvalVariable>& variables = {}) {
    // No case expects this start value, so a success that left the result unwritten shows up as a
    // wrong value instead of passing as 0.
    double value = -12345;
    int32_t error = core::evaluateExpression(text, variables, value);
    return {error, value};
}

TEST(Eval, Values) {
    // Worked rows: "-2 ^ 2" is -(2 ^ 2) = -4 because ^ binds tighter than unary minus, "2 ^ 3 ^ 2"
    // is 2 ^ 9 = 512, and "6 ~ 3 & 1" takes 3 & 1 = 1 first, then 6 xor 1 = 7. "or" and "and" give
    // back an operand, not 0 or 1: "4 or 5" is 4 and "3 and 7" is 7.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"42", 42}, {"  1.5\t", 1.5}, {"$FF", 255}, {"0x10", 16}, {"0X1f", 31}, {"(3)", 3},
        // Priorities and associativity.
        {"1 + 2 * 3", 7}, {"(1 + 2) * 3", 9}, {"10 - 4 - 3", 3}, {"2 ^ 3 ^ 2", 512}, {"-2 ^ 2", -4},
        {"2 ^ -1", 0.5}, {"2 * -3", -6}, {"- -3", 3}, {"100 / 8 / 5", 2.5}, {"1 + 2 = 3", 1},
        {"1 < 2 and 2 < 3", 1}, {"1 | 2 & 3", 3}, {"6 ~ 3 & 1", 7}, {"1 + 1 << 2", 8},
        // Logic.
        {"0 or 5", 5}, {"4 or 5", 4}, {"3 and 0", 0}, {"3 and 7", 7}, {"not 0", 1}, {"not 7", 0},
        {"NOT 0", 1}, {"1 AND 2", 2}, {"0 Or 0", 0},
        // Comparisons.
        {"2 = 2", 1}, {"2 <> 2", 0}, {"1 < 2", 1}, {"2 <= 2", 1}, {"3 > 2", 1}, {"2 >= 3", 0},
        // Integer arithmetic on signed 32 bits.
        {"7 \\ 2", 3}, {"-7 \\ 2", -3}, {"7 % 3", 1}, {"-7 % 3", -1}, {"7.9 \\ 2.9", 3.5 - 0.5},
        {"$80000000 \\ -1", 2147483648.0}, {"$80000000 % -1", 0},
        // Bit operations on unsigned 32 bits.
        {"1 << 4", 16}, {"1 << 31", 2147483648.0}, {"1 << 32", 1}, {"256 >> 4", 16}, {"-1 >> 28", 15},
        {"~0", 4294967295.0}, {"~ -1", 0}, {"-1 & 255", 255}, {"5 | 2", 7}, {"5 ~ 1", 4}, {"4294967295 | 0", 4294967295.0},
        {"7 / 2", 3.5}, {"2 ^ 0.5 * 2 ^ 0.5", 2.0000000000000004},
    };
    for (const Case& c : cases) {
        Outcome o = eval(c.text);
        EXPECT_EQ(o.error, ERR_NONE) << c.text;
        // The comparison allows a few units in the last place, which products of roots such as 2 ^
        // 0.5 need.
        EXPECT_DOUBLE_EQ(o.value, c.value) << c.text;
    }
}

TEST(Eval, Errors) {
    // "1 + 2)" is a complete expression with text left over, so it gives a syntax error, while
    // "((1)" lacks a closing parenthesis. In "1 == 1" the second "=" stands where an operand must
    // start.
    struct Case {
        const char* text;
        int32_t error;
    } cases[] = {
        {"", ERR_VALUEEXPECTED},
        {"   ", ERR_VALUEEXPECTED},
        {"1 +", ERR_VALUEEXPECTED},
        {"* 2", ERR_VALUEEXPECTED},
        {"1<<4", ERR_VALUEEXPECTED},  // "<<" before a digit is two "<"
        {"1 == 1", ERR_VALUEEXPECTED},
        {"x + 1", ERR_VALUEEXPECTED},  // unknown name
        {"(1 + 2", ERR_UNMPARENTHESES},
        {"((1)", ERR_UNMPARENTHESES},
        {"1 + 2)", ERR_SYNTAXERROR},
        {"1 2", ERR_SYNTAXERROR},
        {"1.5.5", ERR_SYNTAXERROR},
        {"$", ERR_SYNTAXERROR},
        {"0x", ERR_SYNTAXERROR},
        {"$G", ERR_SYNTAXERROR},
        {"1 .. 2", ERR_WRONGOPCST},
        {"1 = 2 .. 3", ERR_WRONGOPCST},
        {"1 / 0", ERR_ZERODIVISION},
        {"1 \\ 0.5", ERR_ZERODIVISION},  // 0.5 truncates to 0
        {"1 % 0", ERR_ZERODIVISION},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.text).error, c.error) << c.text;
}

TEST(Eval, Variables) {
    // Lookup ignores case: "SPEED + speed" finds "Speed" twice and gives 20. "-x ^ 2" is -(3 ^ 2)
    // = -9.
    std::vector<EvalVariable> vars = {{"x", 3}, {"Speed", 10}, {"x$", 100}, {"n!", 7}, {"_a1", -1}};
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"x * 2", 6}, {"SPEED + speed", 20}, {"x$ + 1", 101}, {"n! - x", 4}, {"_A1", -1}, {"-x ^ 2", -9},
        {"(x)", 3},
    };
    for (const Case& c : cases) {
        Outcome o = eval(c.text, vars);
        EXPECT_EQ(o.error, ERR_NONE) << c.text;
        EXPECT_DOUBLE_EQ(o.value, c.value) << c.text;
    }
    // A name counts only when no letter or digit follows it.
    EXPECT_EQ(eval("xy", vars).error, ERR_VALUEEXPECTED);
    // Taking x as a prefix would leave "2" over and give ERR_SYNTAXERROR instead.
    EXPECT_EQ(eval("x2", vars).error, ERR_VALUEEXPECTED);
    // Keywords come before variables; "andy" is neither.
    EXPECT_EQ(eval("andy", vars).error, ERR_VALUEEXPECTED);
    EXPECT_EQ(eval("andy", {{"andy", 5}}).value, 5);
}

TEST(Eval, NamesOfVariables) {
    for (const char* good : {"a", "_", "A_b9$!", "x$"}) EXPECT_TRUE(core::isValidEvalName(good)) << good;
    // The byte 0xE9 is refused because only ASCII letters count as letters.
    for (const char* bad : {"", "1a", "$x", "a b", "a-b", "\xe9"}) EXPECT_FALSE(core::isValidEvalName(bad)) << bad;
    // This pair pins the limit kMaxEvalNameLength from both sides.
    EXPECT_TRUE(core::isValidEvalName(std::string(64, 'a')));
    EXPECT_FALSE(core::isValidEvalName(std::string(65, 'a')));
}

TEST(Eval, DeepNestingIsAnErrorNotACrash) {
    for (const char* unit : {"(", "-", "not ", "~"}) {
        std::string deep;
        for (int i = 0; i < 100000; ++i) deep += unit;
        deep += "1";
        EXPECT_EQ(eval(deep).error, ERR_COMPLEXEXPR) << unit;
    }
    std::string powers = "2";
    // A right associative operator nests on its right side, so a long chain of powers hits the
    // depth limit without any parentheses.
    for (int i = 0; i < 100000; ++i) powers += "^1";
    EXPECT_EQ(eval(powers).error, ERR_COMPLEXEXPR);
    // Long flat chains need no depth.
    std::string sum = "0";
    for (int i = 0; i < 100000; ++i) sum += "+1";
    Outcome o = eval(sum);
    EXPECT_EQ(o.error, ERR_NONE);
    EXPECT_EQ(o.value, 100000);
    // Moderate nesting is fine.
    std::string nested = std::string(150, '(') + "7" + std::string(150, ')');
    // 150 levels stay below kMaxEvalDepth, which is 200.
    EXPECT_EQ(eval(nested).value, 7);
}

}  // namespace

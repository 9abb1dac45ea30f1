// Eval: a small numeric expression evaluator over text, with named
// variables. Operators from lowest to highest priority: or; and; = <> < <= >
// >=; | ; ~ ; & ; << >> ; + - ; * / \ % ; unary - not ~ ; ^ (right
// associative). Bitwise operators work on unsigned 32 bits, \ and % on
// signed 32 bits. ".." is recognised and refused.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace core {

inline constexpr int kMaxEvalDepth = 200;
inline constexpr size_t kMaxEvalNameLength = 64;

struct EvalVariable {
    std::string name;
    double value = 0;
};

// 1..64 characters: a letter or "_", then letters, digits, "_", "$" or "!".
bool isValidEvalName(std::string_view name);

// Evaluates the whole text. Returns 0 with the value in result, or
// ERR_VALUEEXPECTED (an operand is missing), ERR_UNMPARENTHESES,
// ERR_WRONGOPCST (".."), ERR_ZERODIVISION, ERR_SYNTAXERROR (text left over or
// a number prefix without digits) or ERR_COMPLEXEXPR (nested deeper than
// kMaxEvalDepth).
int32_t evaluateExpression(std::string_view text, std::span<const EvalVariable> variables, double& result);

}  // namespace core

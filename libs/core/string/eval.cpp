// Eval: tokens and precedence climbing over the expression text.
#include "libs/core/string/eval.h"

#include <cmath>
#include <vector>

#include "base/error_codes.h"
#include "libs/core/math/math_ops.h"
#include "libs/core/string/string_number.h"
#include "libs/core/string/string_ops.h"

namespace core {
namespace {

bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

enum class Op { None, Or, And, Eq, Ne, Lt, Le, Gt, Ge, Concat, BitOr, BitXor, BitAnd, Shl, Shr, Add, Sub, Mul, Div,
                IntDiv, Mod, Pow };

// An operator is taken if its left value exceeds the current limit, and right becomes the limit
// for its second operand. Equal values group to the left; a right below the left groups to the
// right.
struct Priority {
    int left, right;
};

Priority priorityOf(Op op) {
    switch (op) {
    case Op::Or: return {1, 1};
    case Op::And: return {2, 2};
    case Op::Eq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge: return {3, 3};
    case Op::Concat: return {5, 4};
    case Op::BitOr: return {6, 6};
    case Op::BitXor: return {7, 7};
    case Op::BitAnd: return {8, 8};
    case Op::Shl: case Op::Shr: return {9, 9};
    case Op::Add: case Op::Sub: return {10, 10};
    case Op::Mul: case Op::Div: case Op::IntDiv: case Op::Mod: return {11, 11};
    case Op::Pow: return {14, 13};
    case Op::None: break;
    }
    return {0, 0};
}

// Lies between multiplication and power, so -2^2 is -(2^2) = -4, while -2*3 negates the 2 first.
constexpr int kUnaryPriority = 12;

enum class Tok { End, Number, Word, Char };
enum class Word { Shl, Shr, Concat, Ne, Le, Ge, And, Or, Not };

// Variables are replaced by their value while reading, so the parser sees them as plain numbers.
struct Token {
    Tok kind = Tok::End;
    double value = 0;  // numbers and variables
    Word word = Word::And;
    char c = 0;
};

// A recursive parser that computes while it reads, with a single token of lookahead in token_.
// Each parsing method expects its first token already loaded and leaves the token after its part
// loaded. text_ and variables_ are views, so the caller's data must outlive the object.
class Evaluator {
public:
    Evaluator(std::string_view text, std::span<const EvalVariable> variables) : text_(text), variables_(variables) {
        for (const EvalVariable& v : variables) names_.push_back(lowerText(v.name));
    }

    // Anything left after a complete expression is an error: "1 2" stops at the 2. Empty text
    // fails in operand with ERR_VALUEEXPECTED. On failure result may already hold a partial value.
    int32_t run(double& result) {
        if (int32_t err = advance()) return err;
        if (int32_t err = expression(0, result)) return err;
        return token_.kind == Tok::End ? ERR_NONE : ERR_SYNTAXERROR;
    }

private:
    // A word counts only when no letter or digit follows it.
    bool wordAt(std::string_view word) const {
        if (text_.size() - pos_ < word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (foldLower(static_cast<unsigned char>(text_[pos_ + i])) != static_cast<unsigned char>(word[i]))
                return false;
        size_t after = pos_ + word.size();
        return after >= text_.size() || !(isLetter(text_[after]) || isDigit(text_[after]));
    }

    const EvalVariable* variableAt() const {
        // The longest name wins: "x$" is not the variable "x" followed by "$".
        const EvalVariable* best = nullptr;
        for (size_t i = 0; i < variables_.size(); ++i) {
            // Names no longer than the best match are skipped, so of two equal names the earlier
            // one is kept.
            if (best && names_[i].size() <= best->name.size()) continue;
            if (wordAt(names_[i])) best = &variables_[i];
        }
        return best;
    }

    // The order of the attempts decides the meaning: numbers, then words, then variables, then a
    // single character. A variable called "and" is therefore not reached, and an unknown character
    // becomes a Char token that the parser rejects later.
    int32_t advance() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
        token_ = Token{};
        if (pos_ >= text_.size()) return ERR_NONE;
        unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (isDigit(c) || c == '$') {
            size_t used = 0;
            // The parser reports how many characters it used, and the position moves on by exactly
            // that.
            if (int32_t err = parseNumberPrefix(text_.substr(pos_), token_.value, used)) return err;
            token_.kind = Tok::Number;
            pos_ += used;
            return ERR_NONE;
        }
        static const struct {
            const char* text;
            Word word;
        } kWords[] = {{"<<", Word::Shl}, {">>", Word::Shr}, {"..", Word::Concat}, {"<>", Word::Ne}, {"<=", Word::Le},
                      {">=", Word::Ge},  {"and", Word::And}, {"or", Word::Or},    {"not", Word::Not}};
        for (const auto& w : kWords) {
            std::string_view word(w.text);
            if (wordAt(word)) {
                token_.kind = Tok::Word;
                token_.word = w.word;
                pos_ += word.size();
                return ERR_NONE;
            }
        }
        if (const EvalVariable* v = variableAt()) {
            token_.kind = Tok::Number;
            token_.value = v->value;
            pos_ += v->name.size();
            return ERR_NONE;
        }
        token_.kind = Tok::Char;
        token_.c = static_cast<char>(c);
        ++pos_;
        return ERR_NONE;
    }

    // Op::None ends the loop in expression. "not" and ")" give None because neither can join two
    // operands.
    Op binaryOp() const {
        if (token_.kind == Tok::Word) {
            switch (token_.word) {
            case Word::Shl: return Op::Shl;
            case Word::Shr: return Op::Shr;
            case Word::Concat: return Op::Concat;
            case Word::Ne: return Op::Ne;
            case Word::Le: return Op::Le;
            case Word::Ge: return Op::Ge;
            case Word::And: return Op::And;
            case Word::Or: return Op::Or;
            case Word::Not: return Op::None;
            }
        }
        if (token_.kind != Tok::Char) return Op::None;
        switch (token_.c) {
        case '=': return Op::Eq;
        case '<': return Op::Lt;
        case '>': return Op::Gt;
        case '|': return Op::BitOr;
        case '~': return Op::BitXor;
        case '&': return Op::BitAnd;
        case '+': return Op::Add;
        case '-': return Op::Sub;
        case '*': return Op::Mul;
        case '/': return Op::Div;
        case '\\': return Op::IntDiv;
        case '%': return Op::Mod;
        case '^': return Op::Pow;
        default: return Op::None;
        }
    }

    // Comparisons give 1 or 0, and the bit operators give unsigned 32-bit results, so -1 | 0 is
    // 4294967295.
    static int32_t apply(Op op, double a, double b, double& out) {
        switch (op) {
        // Both logical operators return an operand rather than 1: 5 or 7 is 5, and 5 and 7 is 7.
        // Both sides have been evaluated by now, so an error on the right is reported even when
        // the left already decides.
        case Op::Or: out = a != 0 ? a : b; break;
        case Op::And: out = (a == 0 || b == 0) ? 0 : b; break;
        case Op::Eq: out = a == b; break;
        case Op::Ne: out = a != b; break;
        case Op::Lt: out = a < b; break;
        case Op::Le: out = a <= b; break;
        case Op::Gt: out = a > b; break;
        case Op::Ge: out = a >= b; break;
        case Op::BitOr: out = toUint32Bits(a) | toUint32Bits(b); break;
        case Op::BitXor: out = toUint32Bits(a) ^ toUint32Bits(b); break;
        case Op::BitAnd: out = toUint32Bits(a) & toUint32Bits(b); break;
        // The count is taken modulo 32, so 33 shifts by 1; a shift by 32 or more would be
        // undefined.
        case Op::Shl: out = static_cast<uint32_t>(toUint32Bits(a) << (toUint32Bits(b) % 32)); break;
        case Op::Shr: out = toUint32Bits(a) >> (toUint32Bits(b) % 32); break;
        case Op::Add: out = a + b; break;
        case Op::Sub: out = a - b; break;
        case Op::Mul: out = a * b; break;
        case Op::Div:
            if (b == 0) return ERR_ZERODIVISION;
            out = a / b;
            break;
        case Op::IntDiv:
        case Op::Mod: {
            // 64 bits: the quotient of INT32_MIN and -1 does not fit 32.
            int64_t x = toInt32Bits(a), y = toInt32Bits(b);
            if (y == 0) return ERR_ZERODIVISION;
            out = static_cast<double>(op == Op::IntDiv ? x / y : x % y);
            break;
        }
        case Op::Pow: out = std::pow(a, b); break;
        case Op::Concat: return ERR_WRONGOPCST;
        case Op::None: break;
        }
        return ERR_NONE;
    }

    int32_t operand(double& out) {
        if (token_.kind == Tok::Number) {
            out = token_.value;
            return advance();
        }
        if (token_.kind == Tok::Char && token_.c == '(') {
            if (int32_t err = advance()) return err;
            // Parentheses restart with limit 0, so the weakest operator is accepted inside them
            // whatever surrounds them.
            if (int32_t err = expression(0, out)) return err;
            if (token_.kind != Tok::Char || token_.c != ')') return ERR_UNMPARENTHESES;
            return advance();
        }
        return ERR_VALUEEXPECTED;
    }

    // Only the position tells a sign from a subtraction: this runs where an operand is due. The
    // operand is parsed through expression, so repeated prefixes such as "- -3" work and count
    // toward the depth.
    int32_t unary(double& out) {
        bool negate = token_.kind == Tok::Char && token_.c == '-';
        bool complement = token_.kind == Tok::Char && token_.c == '~';
        bool isNot = token_.kind == Tok::Word && token_.word == Word::Not;
        if (!negate && !complement && !isNot) return operand(out);
        if (int32_t err = advance()) return err;
        double v = 0;
        if (int32_t err = expression(kUnaryPriority, v)) return err;
        if (negate) out = -v;
        else if (complement) out = static_cast<uint32_t>(~toUint32Bits(v));
        else out = v == 0 ? 1 : 0;
        return ERR_NONE;
    }

    // An operand followed by operators that bind tighter than limit.
    int32_t expression(int limit, double& out) {
        // Limits the recursion, because long runs of parentheses or prefix operators would
        // otherwise exhaust the stack. It returns before the increment, so depth_ stays balanced.
        if (depth_ >= kMaxEvalDepth) return ERR_COMPLEXEXPR;
        ++depth_;
        int32_t err = unary(out);
        // In 10-4-3 the second operand is parsed with limit 10 and stops at the next minus, giving
        // (10-4)-3 = 3. In 2^3^2 the limit is 13, and the second power with 14 is taken inside,
        // giving 2^9 = 512.
        for (Op op = binaryOp(); !err && op != Op::None && priorityOf(op).left > limit; op = binaryOp()) {
            // Joining strings has no numeric meaning, so it is refused before its right operand is
            // read.
            if (op == Op::Concat) {
                err = ERR_WRONGOPCST;
                break;
            }
            double right = 0;
            if ((err = advance()) || (err = expression(priorityOf(op).right, right))) break;
            err = apply(op, out, right, out);
        }
        --depth_;
        return err;
    }

    std::string_view text_;
    std::span<const EvalVariable> variables_;
    std::vector<std::string> names_;  // lower-cased
    size_t pos_ = 0;
    Token token_;
    int depth_ = 0;
};

}  // namespace

// The first character may not be a digit or "$", since advance would read either as the start of a
// number.
bool isValidEvalName(std::string_view name) {
    if (name.empty() || name.size() > kMaxEvalNameLength) return false;
    if (!isLetter(name[0]) && name[0] != '_') return false;
    for (char c : name.substr(1))
        if (!isLetter(c) && !isDigit(c) && c != '_' && c != '$' && c != '!') return false;
    return true;
}

// Builds a new evaluator for each call, so no state carries over between expressions.
int32_t evaluateExpression(std::string_view text, std::span<const EvalVariable> variables, double& result) {
    return Evaluator(text, variables).run(result);
}

}  // namespace core

// The syntax tree that the parser builds and the code generator walks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/lvc/diagnostics.h"

namespace lvc {

struct Expr;
struct Stat;
struct FunctionBody;
using ExprPtr = std::unique_ptr<Expr>;
using StatPtr = std::unique_ptr<Stat>;

enum class ExprKind : uint8_t {
    Nil, True, False, Number, String,
    Constant,  // #NAME, text = folded name
    Name,      // variable, text = folded name
    Index,     // a[b]
    Call,      // a(args)
    Method,    // a:text(args)
    Function,  // function ... end
    Table,     // { items }
    Binary, Unary,
    Paren,     // (a): one value
};

enum class BinOp : uint8_t {
    Add, Sub, Mul, Div, IDiv, Mod, Pow, Concat, Shl, Shr, BAnd, BOr, BXor,
    Eq, Ne, Lt, Le, Gt, Ge, And, Or,
};
enum class UnOp : uint8_t { Neg, Not, BNot };

struct TableItem {
    enum Kind : uint8_t { Positional, Keyed } kind = Positional;
    ExprPtr key;  // Keyed only (a name key is a String expression)
    ExprPtr value;
};

struct Expr {
    ExprKind kind = ExprKind::Nil;
    SourcePos pos;
    uint32_t depth = 1;       // height of this subtree, bounded by the parser
    double number = 0;        // Number
    std::string text;         // String, Constant, Name, Method name
    BinOp binOp = BinOp::Add;
    UnOp unOp = UnOp::Neg;
    ExprPtr a, b;             // operands; Index: object, key; Call/Method: callee/object
    std::vector<ExprPtr> args;
    std::vector<TableItem> items;
    std::unique_ptr<FunctionBody> body;
    SourcePos callPos;        // Call/Method: position of the argument list
};

struct Block {
    std::vector<StatPtr> stats;
    SourcePos endPos;
};

struct FunctionBody {
    std::vector<std::string> params;  // folded names; "self" first for methods
    bool vararg = false;
    Block block;
    SourcePos pos;                    // the 'function' keyword
};

enum class StatKind : uint8_t {
    Local, Assign, Call, Do, While, Repeat, If, NumFor, GenFor,
    Function,       // function a.b:c() ... end: target = the lvalue, func = the body
    LocalFunction,  // local function name
    Return, Break, Goto, Gosub, ReturnSub, Label,
};

struct Stat {
    StatKind kind = StatKind::Do;
    SourcePos pos;
    std::vector<std::string> names;   // Local, GenFor, NumFor (1), LocalFunction (1), Goto/Gosub/Label (1)
    std::vector<ExprPtr> targets;     // Assign
    std::vector<ExprPtr> exprs;       // values, call expression, loop expressions
    std::vector<ExprPtr> conds;       // If: one per branch with a condition
    std::vector<Block> blocks;        // If: one per condition, plus the else block
    Block body;                       // Do, While, Repeat, NumFor, GenFor
    ExprPtr cond;                     // While, Repeat
    ExprPtr target;                   // Function
    std::unique_ptr<FunctionBody> func;
    bool lastInMain = false;          // Label: only void statements follow it in the main block
};

// A constant definition: const NAME = value.
struct ConstDef {
    std::string name;  // folded
    ExprPtr value;
    SourcePos pos;
};

// An applet directive: applet WHAT args...
struct Directive {
    std::string what;  // folded: brush, display, link, info, options, ...
    std::vector<ExprPtr> args;
    SourcePos pos;
};

struct Program {
    Block main;
    std::vector<ConstDef> constants;
    std::vector<Directive> directives;
};

}  // namespace lvc

// Compile-time values: the script's constants (#NAME), the built-in ones, and
// the option tables of applet directives.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/lvc/ast.h"

namespace lvc {

struct ConstValue {
    enum Kind : uint8_t { Nil, Number, String, Table } kind = Nil;
    double number = 0;
    std::string text;
    std::vector<ConstValue> items;                  // Table: positional items (keys 0, 1, ...)
    std::vector<std::string> fieldNames;  // Table: keyed items (names folded) ...
    std::vector<ConstValue> fieldValues;  // ... and their values
    SourcePos pos;

    const ConstValue* field(const std::string& name) const;
};

// Resolves #NAME references: the player's built-in constants first, then the
// script's own definitions (evaluated on first use, in any order).
class ConstantTable {
public:
    // Takes the definitions of a program; reports duplicates and attempts to
    // redefine a built-in constant.
    explicit ConstantTable(const std::vector<ConstDef>& defs);

    // The value of #name (name folded); throws CompileError when unknown.
    const ConstValue& lookup(const std::string& name, SourcePos pos);

    // Evaluates an expression at compile time. Tables are allowed when
    // allowTables is set (directive options); otherwise the result is a number
    // or a text.
    ConstValue evaluate(const Expr& e, bool allowTables);

    // The script's own constants in definition order, evaluated (for the applet).
    std::vector<std::pair<std::string, ConstValue>> userConstants();

private:
    struct Entry {
        const ConstDef* def = nullptr;
        int state = 0;  // 0 not evaluated, 1 evaluating, 2 done
        ConstValue value;
    };
    std::map<std::string, Entry> user_;
    std::vector<std::string> order_;
    std::map<std::string, ConstValue> builtinCache_;
    int depth_ = 0;
};

// The VM's integer conversions, shared with the tests.
int32_t toInt32(double v);           // IDIV/MOD operands
uint32_t toBits32(double v);         // shift and bitwise operands
// A number as concatenation shows it ("%.14g").
std::string numberToText(double v);

}  // namespace lvc

// Evaluation of constant expressions with the VM's arithmetic rules.
#include "tools/lvc/consteval.h"

#include <cmath>
#include <cstdio>

#include "framework/constant_tables.h"

namespace lvc {

// Evaluates expression trees at compile time and resolves the constants they name. The
// ConstantTable constructor registers the script's definitions without evaluating them; lookup
// evaluates a definition on first use by calling evaluate, which calls lookup again for each
// constant it meets. The entry's state breaks cycles in that recursion, and depth_ limits how deep
// it goes. Errors leave as CompileError with a source position.
const ConstValue* ConstValue::field(const std::string& name) const {
    // The scan stops at the first match, so when a name is given twice the earlier value counts.
    for (size_t i = 0; i < fieldNames.size(); ++i)
        if (fieldNames[i] == name) return &fieldValues[i];
    return nullptr;
}

int32_t toInt32(double v) {
    // Written as a negated range test so that NaN fails it too; a cast of such values would be
    // undefined. 3.9 gives 3, -3.9 gives -3, and 2147483648 gives INT32_MIN.
    if (!(v >= -2147483648.0 && v < 2147483648.0)) return INT32_MIN;
    return int32_t(v);
}

uint32_t toBits32(double v) {
    // Non-negative values wrap through 64 bits: 4294967297 gives 1. Negative ones and NaN take the
    // signed path, so -1 gives 0xFFFFFFFF and anything below the int32 range gives 0x80000000.
    if (v >= 0) {
        if (!(v < 18446744073709551616.0)) return 0;  // beyond 64 bits: the low 32 bits of 2^64 and up are 0
        return uint32_t(uint64_t(v));
    }
    return uint32_t(toInt32(v));
}

std::string numberToText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", v);
    return buf;
}

ConstantTable::ConstantTable(const std::vector<ConstDef>& defs) {
    for (const ConstDef& def : defs) {
        // lookup tries the built-in constants first, so a script definition of the same name could
        // never be reached.
        if (fw::findBuiltinConstant(def.name))
            throw CompileError(def.pos, "#" + def.name + " is a built-in constant and cannot be redefined");
        Entry entry;
        // Only a pointer is kept: the definitions passed in must outlive the table.
        entry.def = &def;
        // On a duplicate, emplace leaves the first entry in place, and its position goes into the
        // message.
        auto [it, inserted] = user_.emplace(def.name, std::move(entry));
        if (!inserted) {
            const SourcePos& p = it->second.def->pos;
            throw CompileError(def.pos, "constant #" + def.name + " is already defined (line " +
                                            std::to_string(p.line) + ")");
        }
        // The map sorts by name, so the definition order is kept separately for userConstants.
        order_.push_back(def.name);
    }
}

const ConstValue& ConstantTable::lookup(const std::string& name, SourcePos pos) {
    auto cached = builtinCache_.find(name);
    // Returned references stay valid while more constants are cached, because map nodes do not
    // move.
    if (cached != builtinCache_.end()) return cached->second;
    if (auto builtin = fw::findBuiltinConstant(name)) {
        ConstValue v;
        if (builtin->isText) {
            v.kind = ConstValue::String;
            v.text = std::string(builtin->text);
        } else {
            v.kind = ConstValue::Number;
            v.number = builtin->number;
        }
        return builtinCache_.emplace(name, std::move(v)).first->second;
    }
    auto it = user_.find(name);
    if (it == user_.end()) throw CompileError(pos, "unknown constant #" + name);
    Entry& entry = it->second;
    // State 1 here means the name was reached again during its own evaluation, as with A = #B + 1
    // and B = #A.
    if (entry.state == 1) throw CompileError(pos, "constant #" + name + " is defined in terms of itself");
    if (entry.state == 0) {
        entry.state = 1;
        entry.value = evaluate(*entry.def->value, false);
        // Tables are already refused by evaluate, so this catches a constant defined as nil.
        if (entry.value.kind != ConstValue::Number && entry.value.kind != ConstValue::String)
            throw CompileError(entry.def->pos, "constant #" + name + " must be a number or a text");
        entry.state = 2;
    }
    return entry.value;
}

std::vector<std::pair<std::string, ConstValue>> ConstantTable::userConstants() {
    std::vector<std::pair<std::string, ConstValue>> out;
    for (const std::string& name : order_) out.emplace_back(name, lookup(name, user_.at(name).def->pos));
    return out;
}

namespace {

double numberOperand(const ConstValue& v, const Expr& e) {
    if (v.kind == ConstValue::Number) return v.number;
    // Nil counts as 0 in arithmetic: nil + 2 is 2.
    if (v.kind == ConstValue::Nil) return 0;
    throw CompileError(e.pos, "arithmetic on a text or table in a constant expression");
}

}  // namespace

ConstValue ConstantTable::evaluate(const Expr& e, bool allowTables) {
    // The counter is a member, so levels entered through lookup count as well, and a long chain of
    // constants can reach the limit without any deeply nested expression.
    struct DepthGuard {
        int& d;
        DepthGuard(int& depth, const Expr& e) : d(depth) {
            if (++d > 200) throw CompileError(e.pos, "constant expression nested too deeply");
        }
        ~DepthGuard() { --d; }
    } guard(depth_, e);
    ConstValue v;
    v.pos = e.pos;
    switch (e.kind) {
        case ExprKind::Nil: return v;
        case ExprKind::True: case ExprKind::False:
            v.kind = ConstValue::Number;
            v.number = e.kind == ExprKind::True ? 1 : 0;
            return v;
        case ExprKind::Number:
            v.kind = ConstValue::Number;
            v.number = e.number;
            return v;
        case ExprKind::String:
            v.kind = ConstValue::String;
            v.text = e.text;
            return v;
        case ExprKind::Constant: {
            ConstValue c = lookup(e.text, e.pos);
            // Changes the copy only: errors then point at the place of use, while the stored
            // constant keeps its own position.
            c.pos = e.pos;
            return c;
        }
        case ExprKind::Paren: return evaluate(*e.a, allowTables);
        case ExprKind::Table: {
            // Leaving the switch by break leads to the throw at the end, here and in the operator
            // cases.
            if (!allowTables) break;
            v.kind = ConstValue::Table;
            for (const TableItem& item : e.items) {
                ConstValue value = evaluate(*item.value, true);
                if (item.kind == TableItem::Positional) {
                    v.items.push_back(std::move(value));
                } else {
                    // Tables are off for keys, and a number as key is refused just below.
                    ConstValue key = evaluate(*item.key, false);
                    if (key.kind != ConstValue::String)
                        throw CompileError(item.key->pos, "option names must be names or texts");
                    v.fieldNames.push_back(key.text);
                    v.fieldValues.push_back(std::move(value));
                }
            }
            return v;
        }
        case ExprKind::Unary: {
            ConstValue a = evaluate(*e.a, false);
            v.kind = ConstValue::Number;
            if (e.unOp == UnOp::Neg) {
                v.number = -numberOperand(a, *e.a);
            } else if (e.unOp == UnOp::BNot) {
                // The complement stays unsigned: ~0 is 4294967295, not -1.
                v.number = double(~toBits32(numberOperand(a, *e.a)));
            } else {
                break;
            }
            return v;
        }
        case ExprKind::Binary: {
            // Relies on the order of BinOp: an operator that can be folded has to stand before Eq.
            if (e.binOp >= BinOp::Eq) break;  // comparisons, and, or
            ConstValue a = evaluate(*e.a, false);
            ConstValue b = evaluate(*e.b, false);
            if (e.binOp == BinOp::Concat) {
                // Numbers are formatted, so 1 .. "a" is "1a"; nil has an empty text and adds
                // nothing.
                auto text = [&](const ConstValue& x) {
                    return x.kind == ConstValue::Number ? numberToText(x.number) : x.text;
                };
                v.kind = ConstValue::String;
                v.text = text(a) + text(b);
                return v;
            }
            double x = numberOperand(a, *e.a), y = numberOperand(b, *e.b);
            v.kind = ConstValue::Number;
            switch (e.binOp) {
                case BinOp::Add: v.number = x + y; break;
                case BinOp::Sub: v.number = x - y; break;
                case BinOp::Mul: v.number = x * y; break;
                case BinOp::Pow: v.number = std::pow(x, y); break;
                case BinOp::Div:
                    if (y == 0) throw CompileError(e.pos, "division by zero in a constant expression");
                    v.number = x / y;
                    break;
                case BinOp::IDiv: case BinOp::Mod: {
                    // The 64-bit type lets INT32_MIN / -1 give 2147483648 without overflow.
                    // Division truncates toward zero: -7 and 2 give -3, remainder -1.
                    int64_t p = toInt32(x), q = toInt32(y);
                    // Tested after the conversion, since a divisor such as 0.5 becomes 0 only
                    // there.
                    if (q == 0) throw CompileError(e.pos, "division by zero in a constant expression");
                    v.number = double(e.binOp == BinOp::IDiv ? p / q : p % q);
                    break;
                }
                // The count wraps at 32, which keeps the shift defined: shifting 1 left by 33
                // gives 2. Right shifts fill with zeros, so -8 shifted by 1 gives 2147483644.
                case BinOp::Shl: v.number = double(uint32_t(toBits32(x) << (toBits32(y) % 32))); break;
                case BinOp::Shr: v.number = double(toBits32(x) >> (toBits32(y) % 32)); break;
                case BinOp::BAnd: v.number = double(toBits32(x) & toBits32(y)); break;
                case BinOp::BOr: v.number = double(toBits32(x) | toBits32(y)); break;
                case BinOp::BXor: v.number = double(toBits32(x) ^ toBits32(y)); break;
                default: break;
            }
            return v;
        }
        default: break;
    }
    throw CompileError(e.pos, "this expression is not a compile-time constant");
}

}  // namespace lvc

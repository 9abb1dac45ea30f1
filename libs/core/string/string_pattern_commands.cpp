// String commands: PatternFindStr, PatternReplaceStr and Eval.
#include <string>
#include <vector>

#include "framework/args.h"
#include "base/error_codes.h"
#include "framework/registry.h"
#include "framework/value_text.h"
#include "libs/core/string/eval.h"
#include "libs/core/string/pattern.h"
#include "libs/core/string/string_handlers.h"
#include "libs/core/string/string_ops.h"

namespace core {
namespace {

// Connects the pattern matcher and the expression evaluator to the VM stack. PatternFindStr
// returns a closure that keeps subject, pattern and next position as upvalues, so each call
// resumes where the last one ended. PatternReplaceStr walks the subject in one go and may call a
// script function for each match. Captures reach scripts through pushMatchValues, and Eval gathers
// its variables from a table before it evaluates. The string views own nothing and depend on the
// values staying on the stack or in the upvalues.
std::string_view textAt(VmState* L, int index) {
    return {vm::vmToString(L, index), static_cast<size_t>(vm::vmStringLength(L, index))};
}

// Pushes what a match yields (its captures or the whole match); returns
// their count or an error code.
int pushMatchValues(VmState* L, const PatternMatcher& m, size_t start, size_t end) {
    int n = m.valueCount();
    // Room is reserved before the first push, for up to n values.
    if (!vm::vmCheckStack(L, n + 1)) return ERR_STACK;
    for (int i = 0; i < n; ++i) {
        CaptureValue v;
        if (int32_t err = m.value(i, start, end, v)) return err;
        if (v.isPosition) vm::vmPushNumber(L, v.position);
        else pushText(L, v.text);
    }
    return n;
}

// The iterator of PatternFindStr; upvalues: subject, pattern, next position.
// It raises its errors: the generic loop would drop a returned code.
int patternIterator(VmState* L) {
    std::string_view subject = textAt(L, vm::vmUpvalueIndex(1));
    std::string_view pattern = textAt(L, vm::vmUpvalueIndex(2));
    double next = vm::vmToNumber(L, vm::vmUpvalueIndex(3));
    // A position equal to the size is still tried, because an empty match can occur at the very
    // end.
    if (next > static_cast<double>(subject.size())) return 0;
    PatternMatcher m(subject, pattern);
    size_t from = static_cast<size_t>(next), start = 0, end = 0;
    // An anchored pattern can match only at the start, so every later call ends the iteration.
    int32_t found = (m.anchored() && from > 0) ? 0 : m.find(from, start, end);
    // The matcher answers 0 for no match and 1 for a match; anything larger is an error code.
    if (found > 1) fw::raiseError(L, found);
    // An empty match moves on by one byte; no match ends the iteration.
    double after = found == 0 ? static_cast<double>(subject.size()) + 1 : static_cast<double>(end + (end == start));
    // The position is stored before the captures are pushed. Without a match it is size + 1, such
    // as 4 for a 3-byte subject, so a further call stops at the first check.
    vm::vmPushNumber(L, after);
    vm::vmReplace(L, vm::vmUpvalueIndex(3));
    if (found == 0) return 0;
    int n = pushMatchValues(L, m, start, end);
    // Up to kMaxPatternCaptures the result is a count, above that an error code. This holds only
    // while the error codes stay above that constant.
    if (n > kMaxPatternCaptures) fw::raiseError(L, n);
    return n;
}

// Appends the result of the replacement function (stack index fn) for one
// match: a text or number replaces it, Nil or false keeps it.
int32_t appendCallResult(VmState* L, int fn, const PatternMatcher& m, std::string_view subject, size_t start,
                         size_t end, std::string& out) {
    int top = vm::vmGetTop(L);
    // The function goes below its arguments, and the n captures pushed next become the call's
    // argument count.
    vm::vmPushValue(L, fn);
    int n = pushMatchValues(L, m, start, end);
    if (n > kMaxPatternCaptures) return n;  // an error code
    fw::setRuntimeOption(L, fw::RTO_CALLBACKNESTING, 1);
    int32_t err = vm::vmPCall(L, n, 1, 0);
    // Reset before err is examined, so the option is also off after a failed callback.
    fw::setRuntimeOption(L, fw::RTO_CALLBACKNESTING, 0);
    if (err) return err;
    switch (vm::vmType(L, -1)) {
    case vm::VT_STRING: out.append(textAt(L, -1)); break;
    case vm::VT_NUMBER: out.append(fw::numberToText(vm::vmToNumber(L, -1))); break;
    case vm::VT_NIL: out.append(subject.substr(start, end - start)); break;
    case vm::VT_BOOLEAN:
        // Only false keeps the match; True is refused as wrong usage.
        if (vm::vmToBoolean(L, -1)) return ERR_WRONGUSAGE;
        out.append(subject.substr(start, end - start));
        break;
    default: return ERR_WRONGUSAGE;
    }
    // out already has its own copy of the bytes, so the callback's result can be dropped. The
    // error returns above leave the stack as it is.
    vm::vmSetTop(L, top);
    return ERR_NONE;
}

// Reads the "variables" list of Eval's options: entries at 0, 1, 2, ... up
// to the first Nil, each a table with "name" and "value".
int32_t readEvalVariables(VmState* L, int options, std::vector<EvalVariable>& variables) {
    vm::vmPushString(L, "variables");
    vm::vmGetTable(L, options);
    // An absolute index, which stays right while entries are pushed above the list.
    int list = vm::vmGetTop(L);
    if (vm::vmType(L, list) == vm::VT_NIL) return ERR_NONE;
    if (vm::vmType(L, list) != vm::VT_TABLE) return ERR_WRONGUSAGE;
    for (int i = 0;; ++i) {
        vm::vmRawGetIndex(L, list, i);
        int entry = vm::vmGetTop(L);
        if (vm::vmType(L, entry) == vm::VT_NIL) break;
        EvalVariable v;
        // The order matters: the name is validated only after the entry proved to be a table and
        // its name was read.
        if (vm::vmType(L, entry) != vm::VT_TABLE || !fw::getStringField(L, entry, "name", false, v.name) ||
            !isValidEvalName(v.name))
            return ERR_WRONGUSAGE;
        fw::getNumberField(L, entry, "value", v.value);
        variables.push_back(std::move(v));
        // Drops the entry, so the stack does not grow with the length of the list.
        vm::vmSetTop(L, list);
    }
    vm::vmSetTop(L, list - 1);
    return ERR_NONE;
}

}  // namespace

int cmdPatternFindStr(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    fw::checkString(L, 1);
    fw::checkString(L, 2);
    // The push order fixes the upvalue numbers 1 to 3 that patternIterator reads. The pattern is
    // not examined here, so an error in it appears when the iterator is called.
    vm::vmPushValue(L, 1);
    vm::vmPushValue(L, 2);
    vm::vmPushNumber(L, 0);
    vm::vmPushNativeClosure(L, patternIterator, 3);
    return 1;
}

int cmdPatternReplaceStr(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    std::string_view subject = fw::checkStringView(L, 1);
    std::string_view pattern = fw::checkStringView(L, 2);
    int replacementType = vm::vmType(L, 3);
    if (replacementType != vm::VT_STRING && replacementType != vm::VT_NUMBER && replacementType != vm::VT_FUNCTION)
        return ERR_WRONGUSAGE;
    std::string_view replacement = replacementType == vm::VT_FUNCTION ? std::string_view() : fw::checkStringView(L, 3);
    // The default cannot cut anything off: a subject of n bytes has at most n + 1 matches, one per
    // position including the end.
    double max = fw::optNumber(L, 4, static_cast<double>(subject.size()) + 1);

    PatternMatcher m(subject, pattern);
    std::string out;
    size_t pos = 0;
    double count = 0;
    // A non-empty match is jumped over; otherwise one byte is copied and the next position tried,
    // so the loop always advances. A pattern matching the empty text everywhere, with "-" as
    // replacement, turns "ab" into "-a-b-" with a count of 3.
    while (count < max) {
        size_t end = 0;
        int32_t matched = m.matchAt(pos, end);
        if (matched > 1) return matched;
        if (matched) {
            ++count;
            int32_t err = replacementType == vm::VT_FUNCTION ? appendCallResult(L, 3, m, subject, pos, end, out)
                                                             : m.appendReplacement(replacement, pos, end, out);
            if (err) return err;
            // Tested at each match, so long replacements stop growing out before the rest of the
            // subject is processed.
            if (out.size() > textLimit(L)) return ERR_MEM;
        }
        if (matched && end > pos) pos = end;
        else if (pos < subject.size()) out += subject[pos++];
        else break;
        // One attempt at position 0 is all an anchored pattern gets; the append after the loop
        // supplies the rest of the subject.
        if (m.anchored()) break;
    }
    out.append(subject.substr(pos));
    pushText(L, out);
    vm::vmPushNumber(L, count);
    return 2;
}

int cmdEval(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    std::string_view text = fw::checkStringView(L, 1);
    std::vector<EvalVariable> variables;
    // A missing or Nil second argument means no variables; anything else must be a table.
    if (fw::hasArg(L, 2) && vm::vmType(L, 2) != vm::VT_NIL) {
        fw::checkTable(L, 2);
        if (int32_t err = readEvalVariables(L, 2, variables)) return err;
    }
    double result = 0;
    if (int32_t err = evaluateExpression(text, variables, result)) return err;
    vm::vmPushNumber(L, result);
    return 1;
}

}  // namespace core

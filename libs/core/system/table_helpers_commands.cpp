// System commands on tables: ListItems, InsertItem, RemoveItem, Concat,
// CopyTable, Sort and IIf.
#include <string>

#include "framework/args.h"
#include "base/error_codes.h"
#include "framework/value_text.h"
#include "libs/core/system/system_handlers.h"
#include "libs/core/system/table_helpers.h"

namespace core {
namespace {

// Deeper nesting than this is refused instead of exhausting the C stack.
constexpr int kMaxCopyDepth = 200;

// Copies one entry and leaves the stack as it was; the entry at from keeps its value. The table
// index must be absolute, because the read pushes a value before the write uses the index again.
void moveEntry(VmState* L, int table, int64_t from, int64_t to) {
    vm::vmRawGetIndex(L, table, static_cast<int>(from));
    vm::vmRawSetIndex(L, table, static_cast<int>(to));
}

// Copies the table at `source` into a new table pushed on the stack. Tables
// met again (shared or cyclic) map to the same copy, so cycles end.
class TableCopier {
public:
    explicit TableCopier(VmState* L) : L_(L) {}

    // Pushes the copy and fills it, calling itself for nested tables. On success exactly one
    // value, the copy, is added to the stack; on an error the partial work stays there and the
    // caller has to give up.
    int32_t copy(int source, int depth) {
        // The outermost table has depth 0, so depth 200 is still copied and 201 is refused. Stack
        // room is requested at each level because the values of the outer levels stay on the stack
        // during the recursion.
        if (depth > kMaxCopyDepth || !vm::vmCheckStack(L_, 6)) return ERR_STACK;
        // The nested call passes -1, which would mean another value after the next push. With a
        // top of 7, -1 becomes 7 and stays correct.
        source = absolute(source);
        vm::vmNewTable(L_);
        int target = vm::vmGetTop(L_);
        // Remember the copy in the map table at mapIndex_ under the source.
        vm::vmPushValue(L_, source);
        vm::vmPushValue(L_, target);
        // The copy must be in the map before its entries are visited. For a table t with t.self =
        // t, the lookup below then finds the copy, and the copy's self points to the copy.
        vm::vmRawSet(L_, mapIndex_);
        vm::vmPushNil(L_);
        while (vm::vmNext(L_, source)) {
            // key, value
            if (vm::vmType(L_, -1) == vm::VT_TABLE) {
                vm::vmPushValue(L_, -1);
                vm::vmRawGet(L_, mapIndex_);
                // Nil means this table has not been met yet. The Nil is dropped and the recursion
                // pushes a new copy in its place, so both paths reach the removal below with key,
                // source value, copy on the stack.
                if (vm::vmType(L_, -1) == vm::VT_NIL) {
                    vm::vmSetTop(L_, vm::vmGetTop(L_) - 1);
                    if (int32_t err = copy(-1, depth + 1)) return err;
                }
                vm::vmRemove(L_, -2);  // the source value
            }
            // The key is duplicated because the store consumes one and vmNext needs the other to
            // continue. The stack goes from key, value over key, value, key to key, key, value.
            vm::vmPushValue(L_, -2);
            vm::vmInsert(L_, -2);
            vm::vmRawSet(L_, target);  // target[key] = value; key stays
        }
        return ERR_NONE;
    }

    // Must be called before copy, with an absolute index, since the map is used at changing stack
    // heights.
    void setMap(int index) { mapIndex_ = index; }

private:
    int absolute(int index) { return index > 0 ? index : vm::vmGetTop(L_) + index + 1; }

    VmState* L_;
    int mapIndex_ = 0;
};

}  // namespace

int cmdListItems(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    fw::checkTable(L, 1);
    vm::vmPushNumber(L, static_cast<double>(tableLength(L, 1)));
    return 1;
}

int cmdInsertItem(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    fw::checkTable(L, 1);
    int64_t pos = fw::optInteger(L, 3, -1);
    int64_t n = tableLength(L, 1);
    if (pos < 0 || pos > n) pos = n;
    // Runs from the end down so that no entry is overwritten before it has moved. With n = 3 and
    // pos = 1, entry 2 goes to 3 and entry 1 to 2, which frees key 1. When appending, the loop
    // does not run.
    for (int64_t i = n; i > pos; --i) moveEntry(L, 1, i - 1, i);
    vm::vmPushValue(L, 2);
    vm::vmRawSetIndex(L, 1, static_cast<int>(pos));
    return 0;
}

int cmdRemoveItem(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    fw::checkTable(L, 1);
    int64_t pos = fw::optInteger(L, 2, -1);
    int64_t n = tableLength(L, 1);
    // An empty table yields no result at all, not a Nil.
    if (n == 0) return 0;
    if (pos < 0 || pos > n - 1) pos = n - 1;
    vm::vmRawGetIndex(L, 1, static_cast<int>(pos));
    int removed = vm::vmGetTop(L);
    // Closes the gap from the front. With n = 4 and pos = 1, entry 2 goes to 1 and entry 3 to 2;
    // key 3 still holds its old value until the Nil below clears it and so shortens the list.
    for (int64_t i = pos; i < n - 1; ++i) moveEntry(L, 1, i + 1, i);
    vm::vmPushNil(L);
    vm::vmRawSetIndex(L, 1, static_cast<int>(n - 1));
    vm::vmPushValue(L, removed);
    return 1;
}

int cmdConcat(VmState* L) {
    fw::checkArgCount(L, 1, 4);
    fw::checkTable(L, 1);
    std::string separator(fw::hasArg(L, 2) ? fw::checkStringView(L, 2) : std::string_view());
    int64_t first = fw::optInteger(L, 3, 0);
    int64_t last = fw::optInteger(L, 4, 0);
    // 0 stands for the last entry, even when passed explicitly. An empty table gives -1, so the
    // loop is skipped and the result is "".
    if (last == 0) last = tableLength(L, 1) - 1;
    std::string out;
    for (int64_t i = first; i <= last; ++i) {
        vm::vmRawGetIndex(L, 1, static_cast<int>(i));
        int type = vm::vmType(L, -1);
        // Appended by length, so text with embedded zero bytes stays whole. Types other than text
        // and number, including the Nil found when last lies past the end, stop with an error.
        if (type == vm::VT_STRING) out.append(vm::vmToString(L, -1), vm::vmStringLength(L, -1));
        else if (type == vm::VT_NUMBER) out += fw::numberToText(vm::vmToNumber(L, -1));
        else return ERR_STRINGEXPECTED;
        vm::vmSetTop(L, vm::vmGetTop(L) - 1);
        if (i < last) out += separator;
    }
    vm::vmPushBytes(L, out.data(), out.size());
    return 1;
}

int cmdCopyTable(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    fw::checkTable(L, 1);
    // The map stays on the stack below the copy, which keeps it alive while copying; only the copy
    // on top is returned.
    vm::vmNewTable(L);  // source table -> its copy
    TableCopier copier(L);
    copier.setMap(vm::vmGetTop(L));
    if (int32_t err = copier.copy(1, 0)) return err;
    return 1;
}

int cmdSort(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    fw::checkTable(L, 1);
    int compare = 0;
    if (fw::hasArg(L, 2) && vm::vmType(L, 2) != vm::VT_NIL) {
        fw::checkFunction(L, 2);
        compare = 2;
    }
    // The sort's code is returned directly: ERR_NONE is 0, which also means no results.
    return sortTable(L, 1, compare, tableLength(L, 1));
}

// Picks the second or third argument by the truth of the first; a text is true unless empty, so
// "0" is true. Tables, functions and other types are refused, whereas the sort takes such a result
// from an order function as true.
int cmdIIf(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    bool pick = false;
    switch (vm::vmType(L, 1)) {
    case vm::VT_NIL: pick = false; break;
    case vm::VT_BOOLEAN: pick = vm::vmToBoolean(L, 1) != 0; break;
    case vm::VT_NUMBER: pick = vm::vmToNumber(L, 1) != 0; break;
    case vm::VT_STRING: pick = vm::vmStringLength(L, 1) != 0; break;
    default: return ERR_WRONGDTYPE;
    }
    vm::vmPushValue(L, pick ? 2 : 3);
    return 1;
}

}  // namespace core

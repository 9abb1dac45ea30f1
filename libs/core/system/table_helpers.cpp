// The table length rule and the sort of Sort.
#include "libs/core/system/table_helpers.h"

#include "base/error_codes.h"
#include "framework/registry.h"

namespace core {
namespace {

// Thrown inside the sort only, caught in sortTable.
struct SortFailure {
    int32_t code;
};

// A value is true unless it is Nil, false, the number 0 or the empty text.
bool scriptTruth(vm::VmState* L, int index) {
    switch (vm::vmType(L, index)) {
    case vm::VT_NIL: return false;
    case vm::VT_BOOLEAN: return vm::vmToBoolean(L, index) != 0;
    case vm::VT_NUMBER: return vm::vmToNumber(L, index) != 0;
    case vm::VT_STRING: return vm::vmStringLength(L, index) != 0;
    default: return true;
    }
}

class Sorter {
public:
    Sorter(vm::VmState* L, int table, int compare) : L_(L), table_(table), compare_(compare) {}

    // Quicksort of a[l..u] (Lua's auxsort, bounds checked against a broken
    // order function). The stack is balanced on return.
    void sort(int64_t l, int64_t u) {
        while (l < u) {
            get(l);
            get(u);
            if (less(-1, -2)) set2(l, u);
            else pop(2);
            if (u - l == 1) break;
            int64_t i = l + (u - l) / 2;
            get(i);
            get(l);
            if (less(-2, -1)) {
                set2(i, l);
            } else {
                pop(1);
                get(u);
                if (less(-1, -2)) set2(i, u);
                else pop(2);
            }
            if (u - l == 2) break;
            get(i);  // the pivot P
            vm::vmPushValue(L_, -1);
            get(u - 1);
            set2(i, u - 1);
            // a[l] <= P == a[u-1] <= a[u]; partition l+1..u-2.
            int64_t j = u - 1;
            i = l;
            for (;;) {
                for (get(++i); less(-1, -2); get(++i)) {
                    if (i >= u) throw SortFailure{ERR_SORTFUNC};
                    pop(1);
                }
                for (get(--j); less(-3, -1); get(--j)) {
                    if (j <= l) throw SortFailure{ERR_SORTFUNC};
                    pop(1);
                }
                if (j < i) {
                    pop(3);
                    break;
                }
                set2(i, j);
            }
            get(u - 1);
            get(i);
            set2(u - 1, i);
            // Recurse into the smaller part, loop on the larger one.
            if (i - l < u - i) {
                sort(l, i - 1);
                l = i + 1;
            } else {
                sort(i + 1, u);
                u = i - 1;
            }
        }
    }

private:
    void get(int64_t i) { vm::vmRawGetIndex(L_, table_, static_cast<int>(i)); }
    void pop(int n) { vm::vmSetTop(L_, vm::vmGetTop(L_) - n); }
    // a[i] = top, a[j] = the value below it; pops both.
    void set2(int64_t i, int64_t j) {
        vm::vmRawSetIndex(L_, table_, static_cast<int>(i));
        vm::vmRawSetIndex(L_, table_, static_cast<int>(j));
    }

    bool less(int a, int b) {
        if (!compare_) {
            // A number and a text cannot be ordered; say so as a code
            // instead of raising from the middle of the sort.
            int ta = vm::vmType(L_, a), tb = vm::vmType(L_, b);
            if ((ta == vm::VT_NUMBER && tb == vm::VT_STRING) || (ta == vm::VT_STRING && tb == vm::VT_NUMBER))
                throw SortFailure{ERR_NUMSTRCMP};
            return vm::vmLessThan(L_, a, b, 0) != 0;
        }
        int top = vm::vmGetTop(L_);
        vm::vmPushValue(L_, compare_);
        vm::vmPushValue(L_, a - 1);  // indices shift by the pushed function
        vm::vmPushValue(L_, b - 2);
        fw::setRuntimeOption(L_, fw::RTO_CALLBACKNESTING, 1);
        int err = vm::vmPCall(L_, 2, 1, 0);
        fw::setRuntimeOption(L_, fw::RTO_CALLBACKNESTING, 0);
        if (err) throw SortFailure{err};
        bool result = scriptTruth(L_, -1);
        vm::vmSetTop(L_, top);
        return result;
    }

    vm::VmState* L_;
    int table_;
    int compare_;
};

}  // namespace

int64_t tableLength(vm::VmState* L, int table) {
    int64_t n = 0;
    for (;; ++n) {
        vm::vmRawGetIndex(L, table, static_cast<int>(n));
        bool present = vm::vmType(L, -1) != vm::VT_NIL;
        vm::vmSetTop(L, vm::vmGetTop(L) - 1);
        if (!present || n == INT32_MAX) return n;
    }
}

int32_t sortTable(vm::VmState* L, int table, int compare, int64_t n) {
    if (!vm::vmCheckStack(L, 40)) return ERR_STACK;
    int top = vm::vmGetTop(L);
    try {
        Sorter(L, table, compare).sort(0, n - 1);
    } catch (const SortFailure& failure) {
        vm::vmSetTop(L, top);
        return failure.code;
    }
    return ERR_NONE;
}

}  // namespace core

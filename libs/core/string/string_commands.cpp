// String commands: extraction, search and assembly.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/args.h"
#include "base/error_codes.h"
#include "libs/core/string/string_handlers.h"
#include "libs/core/string/string_ops.h"

namespace core {
namespace {

// The optional case flag and start position of FindStr, CountStr and
// ReplaceStr at `index` and `index + 1`.
struct SearchOptions {
    bool caseSensitive = true;
    int32_t start = 0;
};

// Any number but 0 asks for a case-sensitive search, which is also the default. A negative start
// is passed through here; each caller has to refuse it before searching. ReplaceStr passes index 4
// instead of 3 because its replacement text comes first.
SearchOptions readSearchOptions(VmState* L, int index) {
    SearchOptions o;
    o.caseSensitive = fw::optNumber(L, index, 1) != 0;
    o.start = fw::optInteger(L, index + 1, 0);
    return o;
}

}  // namespace

// Counts bytes, not characters. Like the other handlers here it returns the number of values it
// pushed, or an ERR_ code in place of a result.
int cmdStrLen(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    vm::vmPushNumber(L, static_cast<double>(fw::checkStringView(L, 1).size()));
    return 1;
}

int cmdAsc(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string_view s = fw::checkStringView(L, 1);
    // Without the cast a byte such as 0xE9 would come out as -23 where char is signed, instead of
    // 233. An empty string gives 0, the same as a leading zero byte.
    vm::vmPushNumber(L, s.empty() ? 0 : static_cast<unsigned char>(s[0]));
    return 1;
}

int cmdChr(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    double code = std::trunc(fw::checkNumber(L, 1));
    // The fraction is cut off first, so 255.9 counts as 255. The negated form also refuses NaN,
    // which fails every comparison, and the check must precede the cast, which is undefined for
    // values that do not fit.
    if (!(code >= 0 && code <= 255)) return ERR_WRONGUSAGE;
    char c = static_cast<char>(static_cast<unsigned char>(code));
    // Code 0 gives an empty string and not a string of one zero byte, which matches Asc returning
    // 0 for empty text.
    pushText(L, code == 0 ? std::string_view() : std::string_view(&c, 1));
    return 1;
}

int cmdLowerStr(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    pushText(L, lowerText(fw::checkStringView(L, 1)));
    return 1;
}

int cmdUpperStr(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    pushText(L, upperText(fw::checkStringView(L, 1)));
    return 1;
}

int cmdLeftStr(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    pushText(L, leftText(fw::checkStringView(L, 1), fw::checkInteger(L, 2)));
    return 1;
}

int cmdRightStr(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    pushText(L, rightText(fw::checkStringView(L, 1), fw::checkInteger(L, 2)));
    return 1;
}

int cmdMidStr(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    std::string_view s = fw::checkStringView(L, 1);
    int32_t pos = fw::checkInteger(L, 2);
    pushText(L, midText(s, pos, fw::checkInteger(L, 3)));
    return 1;
}

int cmdUnleftStr(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    std::string_view s = fw::checkStringView(L, 1);
    int32_t n = fw::checkInteger(L, 2);
    // Zero is allowed; only negative counts are refused. LeftStr, RightStr and MidStr have no such
    // check and hand their numbers on as they are.
    if (n < 0) return ERR_WRONGUSAGE;
    pushText(L, unleftText(s, n));
    return 1;
}

int cmdUnrightStr(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    std::string_view s = fw::checkStringView(L, 1);
    int32_t n = fw::checkInteger(L, 2);
    if (n < 0) return ERR_WRONGUSAGE;
    pushText(L, unrightText(s, n));
    return 1;
}

int cmdUnmidStr(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    std::string_view s = fw::checkStringView(L, 1);
    int32_t pos = fw::checkInteger(L, 2);
    int32_t n = fw::checkInteger(L, 3);
    if (pos < 0 || n < 0) return ERR_WRONGUSAGE;
    pushText(L, unmidText(s, pos, n));
    return 1;
}

int cmdAddStr(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    std::string_view a = fw::checkStringView(L, 1), b = fw::checkStringView(L, 2);
    // Comparing with the room left avoids a sum that could overflow, and happens before anything
    // is allocated. With a limit of 10 and 7 bytes in a, 3 more fit and 4 give ERR_MEM. It
    // presumes that a itself is within the limit, as the subtraction is unsigned.
    if (b.size() > textLimit(L) - a.size()) return ERR_MEM;
    std::string out(a);
    out.append(b);
    pushText(L, out);
    return 1;
}

int cmdInsertStr(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    std::string_view s = fw::checkStringView(L, 1);
    std::string_view ins = fw::checkStringView(L, 2);
    int32_t pos = fw::checkInteger(L, 3);
    bool overwrite = fw::optNumber(L, 4, 0) != 0;
    if (pos < 0) return ERR_WRONGUSAGE;
    // Overwriting keeps the bytes of s that ins covers out of the result.
    size_t at = std::min<size_t>(static_cast<size_t>(pos), s.size());
    // For 5 bytes in s, pos 3 and 4 bytes to insert, overwriting covers the last 2 and keeps 3, so
    // the result has 7 bytes; inserting keeps all 5 and gives 9. The clamped position stops
    // s.size() - at from wrapping when pos lies behind the end.
    size_t kept = overwrite ? s.size() - std::min(s.size() - at, ins.size()) : s.size();
    if (ins.size() > textLimit(L) - kept) return ERR_MEM;
    pushText(L, insertText(s, ins, pos, overwrite));
    return 1;
}

int cmdRepeatStr(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    std::string_view s = fw::checkStringView(L, 1);
    int32_t n = fw::checkInteger(L, 2);
    if (n < 1) return ERR_WRONGUSAGE;
    // Dividing the limit avoids an overflow in size times count: with a limit of 10 and 3 bytes in
    // s, 10 / 3 allows 3 copies and refuses 4. The test for empty text comes first because it
    // would divide by zero.
    if (!s.empty() && static_cast<size_t>(n) > textLimit(L) / s.size()) return ERR_MEM;
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) out.append(s);
    pushText(L, out);
    return 1;
}

int cmdTrimStr(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    std::string_view s = fw::checkStringView(L, 1);
    std::string_view c = fw::checkStringView(L, 2);
    bool fromRight = fw::checkNumber(L, 3) != 0;
    // The trim character must be exactly one byte, which also makes c[0] below valid.
    if (c.size() != 1) return ERR_WRONGUSAGE;
    pushText(L, trimText(s, c[0], fromRight));
    return 1;
}

int cmdFindStr(VmState* L) {
    fw::checkArgCount(L, 2, 4);
    std::string_view s = fw::checkStringView(L, 1);
    std::string_view sub = fw::checkStringView(L, 2);
    SearchOptions o = readSearchOptions(L, 3);
    if (o.start < 0) return ERR_WRONGUSAGE;
    size_t at = findText(s, sub, o.caseSensitive, o.start);
    // Positions are 0-based, so 0 is a real match at the start and -1 has to stand for "not
    // found".
    vm::vmPushNumber(L, at == std::string_view::npos ? -1.0 : static_cast<double>(at));
    return 1;
}

int cmdCountStr(VmState* L) {
    fw::checkArgCount(L, 2, 4);
    std::string_view s = fw::checkStringView(L, 1);
    std::string_view sub = fw::checkStringView(L, 2);
    SearchOptions o = readSearchOptions(L, 3);
    if (o.start < 0) return ERR_WRONGUSAGE;
    vm::vmPushNumber(L, static_cast<double>(countText(s, sub, o.caseSensitive, o.start)));
    return 1;
}

int cmdReplaceStr(VmState* L) {
    fw::checkArgCount(L, 3, 5);
    std::string_view s = fw::checkStringView(L, 1);
    std::string_view search = fw::checkStringView(L, 2);
    std::string_view replace = fw::checkStringView(L, 3);
    SearchOptions o = readSearchOptions(L, 4);
    if (o.start < 0) return ERR_WRONGUSAGE;
    std::string out;
    // The length of the result depends on how many matches there are, so the limit goes into
    // replaceText instead of being checked beforehand as in AddStr. On failure nothing of out is
    // pushed.
    if (!replaceText(s, search, replace, o.caseSensitive, o.start, textLimit(L), out)) return ERR_MEM;
    pushText(L, out);
    return 1;
}

int cmdSplitStr(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    std::string_view s = fw::checkStringView(L, 1);
    std::string_view separator = fw::checkStringView(L, 2);
    if (separator.size() != 1) return ERR_WRONGUSAGE;
    if (s.size() >= INT32_MAX) return ERR_MEM;  // table keys are 32-bit
    // Text of n bytes has at most n + 1 parts, when every byte is a separator, so the highest key
    // is n and fits the 32-bit bound above. The parts are views, not copies.
    std::vector<std::string_view> parts = splitText(s, separator[0]);
    vm::vmNewTable(L);
    for (size_t i = 0; i < parts.size(); ++i) {
        pushText(L, parts[i]);
        // The table sits just below the pushed part, at -2. Keys start at 0, so a script loops to
        // the returned count minus 1.
        vm::vmRawSetIndex(L, -2, static_cast<int>(i));
    }
    vm::vmPushNumber(L, static_cast<double>(parts.size()));
    return 2;
}

int cmdStrToArray(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string_view s = fw::checkStringView(L, 1);
    if (s.size() >= INT32_MAX) return ERR_MEM;
    vm::vmNewTable(L);
    for (size_t i = 0; i < s.size(); ++i) {
        vm::vmPushNumber(L, static_cast<unsigned char>(s[i]));
        vm::vmRawSetIndex(L, -2, static_cast<int>(i));
    }
    // A closing 0 follows the bytes at key s.size(): "AB" gives 65, 66, 0 and empty text just 0.
    // This extra key is why the size must stay below INT32_MAX. Zero bytes in the text are stored
    // as 0 too, so the first 0 need not be the end.
    vm::vmPushNumber(L, 0);
    vm::vmRawSetIndex(L, -2, static_cast<int>(s.size()));
    return 1;
}

}  // namespace core

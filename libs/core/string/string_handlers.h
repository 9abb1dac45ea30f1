// Handlers of the string library, grouped by the file that implements them.
#pragma once

#include <string_view>

#include "vm/vm.h"

namespace core {

using vm::VmState;

// An empty view may have no data pointer; the VM gets a valid one.
inline void pushText(VmState* L, std::string_view s) { vm::vmPushBytes(L, s.empty() ? "" : s.data(), s.size()); }
// The longest text a command may build; a longer result is ERR_MEM, checked
// before the bytes are gathered.
inline size_t textLimit(VmState* L) { return vm::vmMaxStringLength(L); }

// Extraction, search and assembly (string_commands.cpp).
int cmdStrLen(VmState* L);
int cmdAsc(VmState* L);
int cmdChr(VmState* L);
int cmdLowerStr(VmState* L);
int cmdUpperStr(VmState* L);
int cmdLeftStr(VmState* L);
int cmdRightStr(VmState* L);
int cmdMidStr(VmState* L);
int cmdUnleftStr(VmState* L);
int cmdUnrightStr(VmState* L);
int cmdUnmidStr(VmState* L);
int cmdAddStr(VmState* L);
int cmdInsertStr(VmState* L);
int cmdRepeatStr(VmState* L);
int cmdTrimStr(VmState* L);
int cmdFindStr(VmState* L);
int cmdCountStr(VmState* L);
int cmdReplaceStr(VmState* L);
int cmdSplitStr(VmState* L);
int cmdStrToArray(VmState* L);

// Conversions, padding, checksums and FormatStr (string_convert_commands.cpp).
int cmdVal(VmState* L);
int cmdToNumber(VmState* L);
int cmdToString(VmState* L);
int cmdStrStr(VmState* L);
int cmdHexStr(VmState* L);
int cmdBinStr(VmState* L);
int cmdPadNum(VmState* L);
int cmdCRC32Str(VmState* L);
int cmdMD5Str(VmState* L);
int cmdFormatStr(VmState* L);

// Patterns and the expression evaluator (string_pattern_commands.cpp).
int cmdPatternFindStr(VmState* L);
int cmdPatternReplaceStr(VmState* L);
int cmdEval(VmState* L);

}  // namespace core

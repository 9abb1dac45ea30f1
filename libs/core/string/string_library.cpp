// The string library's command table and registration.
#include "libs/core/string/string_library.h"

#include "base/error_codes.h"
#include "framework/registry.h"
#include "libs/core/string/string_handlers.h"

namespace core {
namespace {

// Binds the command names that scripts use to their handlers and passes that single table to the
// framework twice, first to register the commands in the VM state and then to add the library's
// entry as "string". A handler that is missing from the table is not registered here, even though
// the handler header declares it.
const fw::CommandRow kStringCommands[] = {
    {"LowerStr", cmdLowerStr},
    {"UpperStr", cmdUpperStr},
    {"Val", cmdVal},
    {"StrStr", cmdStrStr},
    {"UnrightStr", cmdUnrightStr},
    {"UnleftStr", cmdUnleftStr},
    {"Chr", cmdChr},
    {"MidStr", cmdMidStr},
    {"RightStr", cmdRightStr},
    {"LeftStr", cmdLeftStr},
    {"FindStr", cmdFindStr},
    {"AddStr", cmdAddStr},
    {"HexStr", cmdHexStr},
    {"Asc", cmdAsc},
    {"StrLen", cmdStrLen},
    {"ReplaceStr", cmdReplaceStr},
    {"BinStr", cmdBinStr},
    {"SplitStr", cmdSplitStr},
    {"PadNum", cmdPadNum},
    {"StrToArray", cmdStrToArray},
    {"TrimStr", cmdTrimStr},
    {"ToString", cmdToString},
    {"ToNumber", cmdToNumber},
    {"UnmidStr", cmdUnmidStr},
    {"CountStr", cmdCountStr},
    {"InsertStr", cmdInsertStr},
    {"RepeatStr", cmdRepeatStr},
    {"MD5Str", cmdMD5Str},
    {"CRC32Str", cmdCRC32Str},
    {"FormatStr", cmdFormatStr},
    {"PatternFindStr", cmdPatternFindStr},
    {"PatternReplaceStr", cmdPatternReplaceStr},
    {"Eval", cmdEval},
};

}  // namespace

// The fixture in string_limits_test.cpp pushes the globals table just before this call and expects
// ERR_NONE back.
int32_t registerStringLibrary(vm::VmState* L) {
    fw::registerCommands(L, nullptr, kStringCommands);
    return fw::addLibraryEntry(kStringCommands, "string");
}

}  // namespace core

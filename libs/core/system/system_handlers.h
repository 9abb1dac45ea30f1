// Handlers of the system library, grouped by the file that implements them.
#pragma once

#include "vm/vm.h"

namespace core {

using vm::VmState;

// VM-level commands (vm_commands.cpp).
int cmdGetType(VmState* L);
int cmdSetMetaTable(VmState* L);
int cmdGetMetaTable(VmState* L);
int cmdRawEqual(VmState* L);
int cmdRawGet(VmState* L);
int cmdRawSet(VmState* L);
int cmdNextItem(VmState* L);
int cmdPairs(VmState* L);
int cmdIPairs(VmState* L);
int cmdForEach(VmState* L);
int cmdForEachI(VmState* L);
int cmdUnpack(VmState* L);
int cmdGCInfo(VmState* L);
int cmdCollectGarbage(VmState* L);

// Debugging and error policy (debug_commands.cpp).
int cmdDebugPrint(VmState* L);
int cmdDebugOutput(VmState* L);
int cmdAssert(VmState* L);
int cmdEnd(VmState* L);
int cmdError(VmState* L);
int cmdGetErrorName(VmState* L);
// Doubles as the VM's getLastErrorHandler, which registerSystemLibrary installs, so a change to
// its signature or its results reaches that hook as well as the script command.
int cmdGetLastError(VmState* L);
int cmdExitOnError(VmState* L);
int cmdRaiseOnError(VmState* L);
int cmdGetConstant(VmState* L);

// Generic object commands (object_commands.cpp).
int cmdGetObjects(VmState* L);
int cmdHaveObject(VmState* L);
int cmdGetObjectType(VmState* L);
int cmdSetObjectData(VmState* L);
int cmdGetObjectData(VmState* L);
int cmdClearObjectData(VmState* L);
int cmdCopyObjectData(VmState* L);

// Timers and waiting (timer_commands.cpp).
int cmdStartTimer(VmState* L);
int cmdStopTimer(VmState* L);
int cmdGetTimer(VmState* L);
int cmdPauseTimer(VmState* L);
int cmdResumeTimer(VmState* L);
int cmdResetTimer(VmState* L);
int cmdWaitTimer(VmState* L);
int cmdWait(VmState* L);

// Date and time (date_commands.cpp).
int cmdGetDate(VmState* L);
int cmdGetTime(VmState* L);
int cmdGetWeekday(VmState* L);
int cmdGetDateNum(VmState* L);
int cmdCompareDates(VmState* L);

// Table helpers (table_helpers_commands.cpp).
int cmdListItems(VmState* L);
// Positions count from 0, like the length rule of tableLength. A position that is missing,
// negative or past the end appends.
int cmdInsertItem(VmState* L);
int cmdRemoveItem(VmState* L);
int cmdConcat(VmState* L);
// The copy is deep for table values only: tables used as keys are shared with the source, and
// metatables are not carried over.
int cmdCopyTable(VmState* L);
// Sorts in place and leaves no result; an error raised by the script's order function comes back
// as the error of this command.
int cmdSort(VmState* L);
int cmdIIf(VmState* L);

// The player, its run and the machine (system_info_commands.cpp).
int cmdGetVersion(VmState* L);
int cmdGetCommandLine(VmState* L);
// The number of results varies: two for an applet linked to the player, three for a separate
// applet file.
int cmdGetProgramInfo(VmState* L);
int cmdGetSystemInfo(VmState* L);
int cmdGetPlugins(VmState* L);
int cmdGetMemoryInfo(VmState* L);
int cmdGetSystemLanguage(VmState* L);
int cmdGetSystemCountry(VmState* L);
int cmdGetFileArgument(VmState* L);
int cmdDebugPrompt(VmState* L);
int cmdOpenURL(VmState* L);
int cmdGetIconProperties(VmState* L);
int cmdSetIconProperties(VmState* L);
int cmdSetWBIcon(VmState* L);

// Message catalogues (system_catalog_commands.cpp).
int cmdOpenCatalog(VmState* L);
int cmdCloseCatalog(VmState* L);
int cmdGetCatalogString(VmState* L);
// Not a script command, which is why it takes no VM state and returns nothing. The system
// library's shutdown step calls it after the timers are freed.
void closeScriptCatalog();

// Clipboard (system_clipboard_commands.cpp).
int cmdSetClipboard(VmState* L);
int cmdGetClipboard(VmState* L);
int cmdPeekClipboard(VmState* L);
int cmdClearClipboard(VmState* L);

// Requesters (requester_commands.cpp).
int cmdSystemRequest(VmState* L);
int cmdStringRequest(VmState* L);
int cmdFileRequest(VmState* L);
int cmdPathRequest(VmState* L);
int cmdListRequest(VmState* L);
int cmdColorRequest(VmState* L);
int cmdFontRequest(VmState* L);

}  // namespace core

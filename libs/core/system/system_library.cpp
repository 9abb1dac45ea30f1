// The system library's command table and registration.
#include "libs/core/system/system_library.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "framework/catalog.h"
#include "base/error_codes.h"
#include "base/error_table.h"
#include "framework/objects.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "libs/core/system/system_handlers.h"
#include "libs/core/system/system_info.h"
#include "libs/core/system/timer.h"

namespace core {
namespace {

// The system library's commands in their documented order; aliases share
// their command's handler.
const fw::CommandRow kSystemCommands[] = {
    {"Wait", cmdWait},
    {"OpenCatalog", cmdOpenCatalog},
    {"CloseCatalog", cmdCloseCatalog},
    {"GetCatalogString", cmdGetCatalogString},
    {"GetDate", cmdGetDate},
    {"GetTime", cmdGetTime},
    {"GetWeekday", cmdGetWeekday},
    {"GetDateNum", cmdGetDateNum},
    {"GetTimer", cmdGetTimer},
    {"PauseTimer", cmdPauseTimer},
    {"ResumeTimer", cmdResumeTimer},
    {"StartTimer", cmdStartTimer},
    {"StopTimer", cmdStopTimer},
    {"SystemRequest", cmdSystemRequest},
    {"GetMemoryInfo", cmdGetMemoryInfo},
    {"End", cmdEnd},
    {"GetErrorName", cmdGetErrorName},
    {"Sort", cmdSort},
    {"DebugStr", cmdDebugPrint},
    {"DebugVal", cmdDebugPrint},
    {"DebugPrint", cmdDebugPrint},
    {"ExitOnError", cmdExitOnError},
    {"GetLastError", cmdGetLastError},
    {"DebugOutput", cmdDebugOutput},
    {"GetType", cmdGetType},
    {"IIf", cmdIIf},
    {"InsertItem", cmdInsertItem},
    {"RemoveItem", cmdRemoveItem},
    {"ListItems", cmdListItems},
    {"StringRequest", cmdStringRequest},
    {"Unpack", cmdUnpack},
    {"SetMetaTable", cmdSetMetaTable},
    {"GetMetaTable", cmdGetMetaTable},
    {"RawEqual", cmdRawEqual},
    {"RawGet", cmdRawGet},
    {"RawSet", cmdRawSet},
    {"GCInfo", cmdGCInfo},
    {"CollectGarbage", cmdCollectGarbage},
    {"Error", cmdError},
    {"WaitTimer", cmdWaitTimer},
    {"FileRequest", cmdFileRequest},
    {"PathRequest", cmdPathRequest},
    {"IPairs", cmdIPairs},
    {"Pairs", cmdPairs},
    {"NextItem", cmdNextItem},
    {"GetVersion", cmdGetVersion},
    {"GetCommandLine", cmdGetCommandLine},
    {"GetProgramInfo", cmdGetProgramInfo},
    {"ResetTimer", cmdResetTimer},
    {"GetConstant", cmdGetConstant},
    {"SetClipboard", cmdSetClipboard},
    {"GetClipboard", cmdGetClipboard},
    {"PeekClipboard", cmdPeekClipboard},
    {"ClearClipboard", cmdClearClipboard},
    {"CompareDates", cmdCompareDates},
    {"OpenURL", cmdOpenURL},
    {"CopyTable", cmdCopyTable},
    {"FontRequest", cmdFontRequest},
    {"ListRequest", cmdListRequest},
    {"ColorRequest", cmdColorRequest},
    {"GetSystemLanguage", cmdGetSystemLanguage},
    {"GetSystemCountry", cmdGetSystemCountry},
    {"DebugPrompt", cmdDebugPrompt},
    {"GetFileArgument", cmdGetFileArgument},
    {"Assert", cmdAssert},
    {"ForEach", cmdForEach},
    {"ForEachI", cmdForEachI},
    {"Concat", cmdConcat},
    {"GetObjectType", cmdGetObjectType},
    {"GetObjectData", cmdGetObjectData},
    {"SetObjectData", cmdSetObjectData},
    {"ClearObjectData", cmdClearObjectData},
    {"CopyObjectData", cmdCopyObjectData},
    {"GetObjects", cmdGetObjects},
    {"RaiseOnError", cmdRaiseOnError},
    {"HaveObject", cmdHaveObject},
    {"GetPlugins", cmdGetPlugins},
    {"GetIconProperties", cmdGetIconProperties},
    {"SetIconProperties", cmdSetIconProperties},
    {"SetWBIcon", cmdSetWBIcon},
    {"GetSystemInfo", cmdGetSystemInfo},
};

// The error codes are constants of the system library too.
std::vector<fw::ConstantRow> errorConstants() {
    // Turns the error table into constant rows. The names are not copied: each row points at the
    // text in the error table. Codes become doubles, the number type of the constant rows.
    std::vector<fw::ConstantRow> rows;
    for (const base::ErrorInfo* e = base::errorTableBegin(); e != base::errorTableEnd(); ++e)
        rows.push_back({e->name, static_cast<double>(e->code), nullptr});
    return rows;
}

// Finds the rows listed under "system" among the built-in constants and returns a view of them
// without copying. If no such library is listed, the span is empty and registerConstants simply
// gets no rows.
std::span<const fw::ConstantRow> systemConstants() {
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == "system") return {lib.rows, lib.count};
    return {};
}

}  // namespace

// Registers commands, constants, the last-error hook and the timer list, in that order, and adds
// the shutdown step last. The first error is returned at once: later steps do not run, nothing
// done before is undone here, and no shutdown step exists for that attempt.
int32_t registerSystemLibrary(vm::VmState* L) {
    fw::registerCommands(L, nullptr, kSystemCommands);
    // The same table serves twice: above for the commands themselves and here for the library's
    // entry under "system". A command added to kSystemCommands therefore appears in both.
    if (int32_t err = fw::addLibraryEntry(kSystemCommands, "system")) return err;
    if (int32_t err = fw::registerConstants(L, systemConstants(), false)) return err;
    // Built on the first registration that gets this far and kept until the process ends, so the
    // rows outlive this call and a further registration reuses them.
    static const std::vector<fw::ConstantRow> errors = errorConstants();
    if (int32_t err = fw::registerConstants(L, errors, false)) return err;
    // Gives the VM a direct pointer to the GetLastError handler, so it can be reached without
    // looking up the command by name.
    vm::vmShared(L).getLastErrorHandler = cmdGetLastError;
    // The list is a static inside timerList, so the address handed over stays valid as timers come
    // and go.
    if (int32_t err = fw::registerObjectList(&timerList())) return err;
    // The step holds the bare VM pointer, so it must run while the VM still exists: freeAllTimers
    // passes it on to release the script data attached to each timer.
    fw::addShutdownStep(fw::ShutdownStage::System, [L] {
        freeAllTimers(L);
        closeScriptCatalog();
        // Replaces the runtime's source function and destroys whatever it had captured. From here
        // on launchInfo returns an empty record instead of calling into a runtime that is going
        // away.
        setLaunchInfoSource(nullptr);
    });
    return ERR_NONE;
}

}  // namespace core

// The system library's command table and registration.
#include "libs/core/system_library.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "framework/error_codes.h"
#include "framework/error_table.h"
#include "framework/registry.h"
#include "libs/core/system_handlers.h"

namespace core {
namespace {

// Binds script-visible command names to their handlers and publishes them together with the
// library's constants. registerSystemLibrary drives it all: commands first, then the library
// entry, the built-in constants, the error codes and finally the last-error hook. The first step
// that reports an error ends the registration with that code. Several names may share a handler,
// as DebugStr, DebugVal and DebugPrint do.
const fw::CommandRow kSystemCommands[] = {
    {"End", cmdEnd},
    {"GetErrorName", cmdGetErrorName},
    {"DebugStr", cmdDebugPrint},
    {"DebugVal", cmdDebugPrint},
    {"DebugPrint", cmdDebugPrint},
    {"ExitOnError", cmdExitOnError},
    {"GetLastError", cmdGetLastError},
    {"DebugOutput", cmdDebugOutput},
    {"GetType", cmdGetType},
    {"Unpack", cmdUnpack},
    {"SetMetaTable", cmdSetMetaTable},
    {"GetMetaTable", cmdGetMetaTable},
    {"RawEqual", cmdRawEqual},
    {"RawGet", cmdRawGet},
    {"RawSet", cmdRawSet},
    {"GCInfo", cmdGCInfo},
    {"CollectGarbage", cmdCollectGarbage},
    {"Error", cmdError},
    {"IPairs", cmdIPairs},
    {"Pairs", cmdPairs},
    {"NextItem", cmdNextItem},
    {"GetConstant", cmdGetConstant},
    {"Assert", cmdAssert},
    {"ForEach", cmdForEach},
    {"ForEachI", cmdForEachI},
    {"GetObjectType", cmdGetObjectType},
    {"GetObjectData", cmdGetObjectData},
    {"SetObjectData", cmdSetObjectData},
    {"ClearObjectData", cmdClearObjectData},
    {"CopyObjectData", cmdCopyObjectData},
    {"GetObjects", cmdGetObjects},
    {"RaiseOnError", cmdRaiseOnError},
    {"HaveObject", cmdHaveObject},
};

// The error codes are constants of the system library too.
std::vector<fw::ConstantRow> errorConstants() {
    std::vector<fw::ConstantRow> rows;
    // Each code is widened to double, the number type of a constant row.
    for (const fw::ErrorInfo* e = fw::errorTableBegin(); e != fw::errorTableEnd(); ++e)
        rows.push_back({e->name, static_cast<double>(e->code), nullptr});
    return rows;
}

std::span<const fw::ConstantRow> systemConstants() {
    // Matches on the text of the library name, not on its pointer.
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == "system") return {lib.rows, lib.count};
    // An empty span makes the caller register no rows here instead of failing.
    return {};
}

}  // namespace

int32_t registerSystemLibrary(vm::VmState* L) {
    fw::registerCommands(L, nullptr, kSystemCommands);
    if (int32_t err = fw::addLibraryEntry(kSystemCommands, "system")) return err;
    if (int32_t err = fw::registerConstants(L, systemConstants(), false)) return err;
    // Static, so the rows are built on the first call only and stay valid after this function
    // returns.
    static const std::vector<fw::ConstantRow> errors = errorConstants();
    if (int32_t err = fw::registerConstants(L, errors, false)) return err;
    // Set only once all steps above have succeeded; it is the same handler the table lists as
    // GetLastError.
    vm::vmShared(L).getLastErrorHandler = cmdGetLastError;
    return ERR_NONE;
}

}  // namespace core

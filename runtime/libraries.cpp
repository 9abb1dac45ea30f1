// The library table: name and registration function, in registration order.
#include "runtime/libraries.h"

#include <string_view>

#include "framework/constant_tables.h"
#include "framework/error_codes.h"
#include "framework/registry.h"
#include "libs/core/math_library.h"
#include "libs/core/string_library.h"
#include "libs/core/system_library.h"

namespace rt {
namespace {

struct LibraryRow {
    const char* name;
    int32_t (*registerLibrary)(vm::VmState*);  // nullptr while the library does not exist yet
};

// The constants of a library that has no commands yet are still part of the
// language: scripts and GetConstant find them all the same.
int32_t registerConstantsOnly(vm::VmState* L, const char* library) {
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == library) return fw::registerConstants(L, {lib.rows, lib.count}, false);
    return ERR_NONE;
}

const LibraryRow kLibraries[] = {
    {"string", core::registerStringLibrary}, {"math", core::registerMathLibrary},        {"graphics", nullptr},
    {"draw", nullptr},        {"moveobject", nullptr},  {"dos", nullptr},
    {"event", nullptr},       {"system", core::registerSystemLibrary},
    {"layers", nullptr},      {"text", nullptr},        {"anim", nullptr},
    {"display", nullptr},     {"sound", nullptr},       {"brush", nullptr},
    {"bgpic", nullptr},       {"transitionfx", nullptr}, {"sprite", nullptr},
    {"memblock", nullptr},    {"vectorgraphics", nullptr}, {"network", nullptr},
    {"video", nullptr},       {"arexx", nullptr},
};

}  // namespace

int32_t registerLibraries(vm::VmState* L) {
    for (const LibraryRow& row : kLibraries) {
        vm::vmSetTop(L, 0);
        vm::vmPushValue(L, vm::GLOBALS_INDEX);
        int32_t err = row.registerLibrary ? row.registerLibrary(L) : registerConstantsOnly(L, row.name);
        vm::vmSetTop(L, 0);
        if (err) return err;
    }
    return ERR_NONE;
}

}  // namespace rt

// The memblock library's command table and registration.
#include "libs/core/memblock/memblock_library.h"

#include "base/error_codes.h"
#include "framework/objects.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "libs/core/memblock/memblock.h"

namespace core {
namespace {

// The same table serves the VM registration and the library list.
const fw::CommandRow kMemblockCommands[] = {
    {"AllocMem", cmdAllocMem}, {"FreeMem", cmdFreeMem}, {"Poke", cmdPoke},
    {"Peek", cmdPeek},         {"FillMem", cmdFillMem}, {"CopyMem", cmdCopyMem},
    {"ReadMem", cmdReadMem},   {"WriteMem", cmdWriteMem}, {"DumpMem", cmdDumpMem},
};

}  // namespace

// The commands are registered before the fallible steps, and an error leaves them in place. The
// shutdown step is added last, so it exists only after full success.
int32_t registerMemblockLibrary(vm::VmState* L) {
    fw::registerCommands(L, nullptr, kMemblockCommands);
    if (int32_t err = fw::addLibraryEntry(kMemblockCommands, "memblock")) return err;
    if (int32_t err = fw::registerObjectList(&memBlockList())) return err;
    // The step keeps the pointer L, so the VM state must still exist when it runs, because freeing
    // a block releases its object data through it.
    fw::addShutdownStep(fw::ShutdownStage::Memblock, [L] { freeAllMemBlocks(L); });
    return ERR_NONE;
}

}  // namespace core

// The arexx library's command table and registration.
#include "libs/core/arexx/arexx_library.h"

#include "base/error_codes.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "platform/os/ports.h"

namespace core {
namespace {

// Ties the script-visible names to their command functions and registers them as the "arexx"
// library.
const fw::CommandRow kArexxCommands[] = {
    {"SendRexxCommand", cmdSendRexxCommand},
    {"RunRexxScript", cmdRunRexxScript},
    {"CreateRexxPort", cmdCreatePublicPort},
};

}  // namespace

int32_t registerArexxLibrary(vm::VmState* L) {
    fw::registerCommands(L, nullptr, kArexxCommands);
    if (int32_t err = fw::addLibraryEntry(kArexxCommands, "arexx")) return err;
    // Reached only once the library entry was added; the step closes the public port in the Arexx
    // stage of shutdown.
    fw::addShutdownStep(fw::ShutdownStage::Arexx, [] { platform::closePublicPort(); });
    return ERR_NONE;
}

}  // namespace core

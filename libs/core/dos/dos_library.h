// The dos library: files, directories, virtual files, the player's table,
// function and compressed-file formats.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace core {

// Registers the commands, the constants and the FILE and DIRECTORY object
// lists, installs the resolver of ":::chunkS" names, and hooks the closing of
// every open file into the shutdown.
int32_t registerDosLibrary(vm::VmState* L);

// Execute and Run clear the current display's keyboard and mouse-button
// states afterwards; the event system installs the function that does it.
void setDosInputResetHook(void (*hook)(vm::VmState* L));

// ApplyPatch lets the event system run after every byte; the hook returns 0,
// or the error code with which a request to end the program stops the command.
void setDosEventServiceHook(int32_t (*hook)(vm::VmState* L));

}  // namespace core

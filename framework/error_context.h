// Where errors arise: the current line, command and chunk; what happens when
// a command fails (exit on error, the script's error callback); and where a
// report places an error in the applet's source files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/error_report.h"
#include "vm/vm.h"

namespace fw {

using vm::VmState;

// Maps global bytecode lines firstLine..lastLine of one chunk to a source
// file: global line L is line L - firstLine + baseLine + 1 of `file`.
struct SourceFileEntry {
    uint32_t firstLine = 0;
    uint32_t lastLine = 0;
    uint32_t baseLine = 0;
    std::string file;
    std::string chunkName;
};

// Installs the framework's error handling into a new VM: the context
// recording, commandFailed, the error callback, the debug device, and the
// shared error text.
void installErrorHandling(VmState* L);
void resetErrorContext();

void setSourceFiles(std::vector<SourceFileEntry> entries);

const std::string& currentCommand();
void setCurrentCommand(const std::string& name);  // "----" for none
const std::string& currentChunk();
int currentLine(VmState* L);
void setCurrentLine(VmState* L, int line);

void recordErrorContext(VmState* L);
// The interpreter's reaction to a command that returned an error code.
void commandFailed(VmState* L, int code);

// File (display name) and line of the current error for reports.
ReportPosition errorPosition(VmState* L);

// Installs or removes (nil at index) the RaiseOnError callback.
void setErrorCallback(VmState* L, int functionIndex);
bool hasErrorCallback();

// Shows the error requester: the message, with file, line and function
// unless plain.
void showErrorRequester(VmState* L, const std::string& text, bool plain);

}  // namespace fw

// Error context, exit on error and the error callback.
#include "framework/error_context.h"

#include "framework/debug_device.h"
#include "base/error_codes.h"
#include "framework/registry.h"
#include "platform/platform.h"

namespace fw {
namespace {

// Tracks the command, chunk and line an error belongs to and decides what a failed command leads
// to. installErrorHandling hooks the functions into the VM's shared state; from then on
// commandFailed either lets the script go on or records the context and throws, and
// runErrorCallback passes the error to the script's own function. errorPosition turns the recorded
// line into a file and line for reports. Command, chunk and callback flags are process-wide, while
// the line lives in the VM.
constexpr const char* kNoCommand = "----";
constexpr const char* kNoChunk = "?";
constexpr const char* kCallbackKey = "errorcallback";
constexpr size_t kMaxCommandName = 255;
constexpr size_t kMaxChunkName = 1023;

struct ErrorContext {
    std::string command = kNoCommand;
    std::string chunk = kNoChunk;
    bool callbackInstalled = false;
    bool callbackRunning = false;
    std::vector<SourceFileEntry> sourceFiles;
};

ErrorContext& context() {
    static ErrorContext c;
    return c;
}

void writeDebug(VmState*, const char* text, size_t length) { writeDebugText(std::string_view(text, length)); }

// Returns the code unchanged when no callback is installed or one is already running, otherwise
// the result of the protected call.
int runErrorCallback(VmState* L, int code) {
    ErrorContext& c = context();
    if (!c.callbackInstalled || c.callbackRunning || runtimeOption(RTO_CALLBACKNESTING) != 0) return code;
    // recordErrorContext fills in the line only while it is -1, so a stale line has to be cleared
    // first.
    setCurrentLine(L, -1);
    recordErrorContext(L);
    // Built before the call, because commands run by the callback may overwrite the shared error
    // argument.
    std::string message = formatError(code);
    ReportPosition position = errorPosition(L);
    int top = vm::vmGetTop(L);
    vm::vmPushRegistryTable(L, kCallbackKey);
    // The function sits at index 0 of the table, where setErrorCallback puts it. Removing the
    // table beneath leaves the function directly below its four arguments.
    vm::vmRawGetIndex(L, -1, 0);
    vm::vmRemove(L, -2);
    vm::vmPushNumber(L, code);
    vm::vmPushBytes(L, message.data(), message.size());
    vm::vmPushBytes(L, c.command.data(), c.command.size());
    vm::vmPushNumber(L, position.line);
    c.callbackRunning = true;
    // While this is set, a failing command in the callback neither starts another callback nor
    // requests the end of the program.
    setRuntimeOption(L, RTO_CALLBACKNESTING, 1);
    int result = vm::vmPCall(L, 4, 0, 0);
    setRuntimeOption(L, RTO_CALLBACKNESTING, 0);
    c.callbackRunning = false;
    vm::vmSetTop(L, top);
    // Back to "no command", as recordErrorContext would otherwise keep this name for the next
    // error.
    c.command = kNoCommand;
    setCurrentLine(L, -1);
    return result;
}

}  // namespace

void installErrorHandling(VmState* L) {
    vm::VmShared& shared = vm::vmShared(L);
    shared.recordErrorContext = recordErrorContext;
    shared.commandFailed = commandFailed;
    shared.errorCallback = runErrorCallback;
    shared.debugWrite = writeDebug;
    bindErrorTextBuffer(shared.errorText, sizeof shared.errorText);
}

void resetErrorContext() {
    ErrorContext& c = context();
    c.command = kNoCommand;
    c.chunk = kNoChunk;
    c.callbackInstalled = false;
    c.callbackRunning = false;
    c.sourceFiles.clear();
    // Detaches the error text from the VM's buffer, so that later setErrorText calls no longer
    // write into that VM.
    bindErrorTextBuffer(nullptr, 0);
}

void setSourceFiles(std::vector<SourceFileEntry> entries) { context().sourceFiles = std::move(entries); }

const std::string& currentCommand() { return context().command; }
void setCurrentCommand(const std::string& name) { context().command = name.substr(0, kMaxCommandName); }
const std::string& currentChunk() { return context().chunk; }
int currentLine(VmState* L) { return vm::vmShared(L).errorLine; }
void setCurrentLine(VmState* L, int line) { vm::vmShared(L).errorLine = line; }

// Walks the call stack from the innermost level outwards; chunk, command and line each come from
// the first level that can supply them, which may be different levels. A command or line that is
// already set is kept.
void recordErrorContext(VmState* L) {
    ErrorContext& c = context();
    bool chunkFound = false;
    vm::VmDebug ar;
    for (int level = 0; vm::vmGetStack(L, level, &ar); ++level) {
        vm::vmGetInfo(L, "Snl", &ar);
        const char* source = ar.source ? ar.source : "";
        // Levels with such a source name no chunk. If no level does, the chunk of an earlier
        // recording remains.
        if (!chunkFound && source[0] != '?' && source[0] != '=' && source[0] != 0) {
            c.chunk = std::string(source).substr(0, kMaxChunkName);
            chunkFound = true;
        }
        if (c.command == kNoCommand) {
            std::string_view what = ar.what ? ar.what : "";
            if (what == "main") c.command = "<<unnamed>>";
            else if (ar.name && what == "C") c.command = documentedCommandName(ar.name);
            else if (what == "Lumivista" || what == "tail") c.command = ar.name ? ar.name : "anonymous";
        }
        // The line of the innermost script level: level 1 under a command's
        // own frame, level 0 when the command's frame is already gone (a
        // failed iterator of a generic for).
        if (currentLine(L) == -1 && ar.currentline >= 0) setCurrentLine(L, ar.currentline);
    }
}

void commandFailed(VmState* L, int code) {
    vm::VmShared& shared = vm::vmShared(L);
    shared.lastError = code;
    bool nested = runtimeOption(RTO_CALLBACKNESTING) != 0;
    if (runtimeOption(RTO_EXITONERROR) == 0) {
        // Inside a callback the context still describes the error being handled, so it is left
        // alone.
        if (!nested) {
            context().command = kNoCommand;
            setCurrentLine(L, -1);
        }
        return;
    }
    setCurrentLine(L, -1);
    recordErrorContext(L);
    // In a callback the throw alone is enough: it ends the protected call in runErrorCallback, not
    // the program.
    if (!nested) vm::vmRequestEnd(L, 1);
    vm::vmThrow(L, code);
}

ReportPosition errorPosition(VmState* L) {
    ReportPosition position;
    position.command = context().command;
    if (runtimeOption(RTO_REPORTPOSITION) == 0) {
        // known stays false here, so composeReportText shows the message alone.
        position.line = 0;
        return position;
    }
    position.known = true;
    int line = currentLine(L);
    int top = vm::vmGetTop(L);
    vm::vmPushString(L, "script");
    vm::vmRawGet(L, vm::REGISTRY_INDEX);
    // The string is copied before vmSetTop drops the value from the stack.
    std::string script = vm::vmType(L, -1) == vm::VT_STRING ? vm::vmToString(L, -1) : ":none:";
    vm::vmSetTop(L, top);
    if (script != ":none:") {
        position.file = script;
        position.line = line;
        return position;
    }
    const std::string& chunk = context().chunk;
    // A chunk name starting with "?" stands for no name and matches the entries whose chunkName is
    // empty.
    std::string wanted = (!chunk.empty() && chunk[0] == '?') ? "" : chunk;
    position.file = "---";
    position.line = -1;
    for (const SourceFileEntry& e : context().sourceFiles) {
        // The sign is tested before the casts, since -1 as uint32_t would become 4294967295.
        if (e.chunkName != wanted || line < 0 || static_cast<uint32_t>(line) < e.firstLine ||
            static_cast<uint32_t>(line) > e.lastLine)
            continue;
        position.file = e.file;
        position.line = static_cast<int>(static_cast<int64_t>(line) - e.firstLine + e.baseLine + 1);
        break;
    }
    return position;
}

void setErrorCallback(VmState* L, int functionIndex) {
    int top = vm::vmGetTop(L);
    // A relative index would shift with the pushes below, so it is made absolute: with three
    // values on the stack, -1 becomes 3. REGISTRY_INDEX and anything below it stay as they are.
    if (functionIndex < 0 && functionIndex > vm::REGISTRY_INDEX) functionIndex = top + functionIndex + 1;
    vm::vmPushRegistryTable(L, kCallbackKey);
    vm::vmPushValue(L, functionIndex);
    vm::vmRawSetIndex(L, -2, 0);
    vm::vmSetTop(L, top);
    // The slot is overwritten in any case, but only a function counts as an installed callback;
    // nil therefore removes it.
    context().callbackInstalled = vm::vmType(L, functionIndex) == vm::VT_FUNCTION;
}

bool hasErrorCallback() { return context().callbackInstalled; }

void showErrorRequester(VmState* L, const std::string& text, bool plain) {
    ReportPosition position = plain ? ReportPosition{} : errorPosition(L);
    platform::showMessageBox("LumivistaPlayer", composeReportText(text, position));
}

}  // namespace fw

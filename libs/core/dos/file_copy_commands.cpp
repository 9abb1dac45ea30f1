// CopyFile and DeleteFile: arguments and the script callback.
#include <string>

#include "framework/args.h"
#include "base/error_codes.h"
#include "framework/registry.h"
#include "libs/core/dos/dos_handlers.h"
#include "libs/core/dos/dos_state.h"
#include "libs/core/dos/file_copy.h"
#include "io/virtual_names.h"

namespace core {

namespace {

// Calls the script function at stack index `function` with one table
// describing the event; userdata (when userdataIndex > 0) is added to it.
FileOpCallback scriptCallback(VmState* L, int function, int userdataIndex, bool forCopy) {
    // The lambda keeps stack indices, not values, so it may run only while the command's arguments
    // are still in their places on the stack.
    return [=](const FileOpEvent& e, double& answer) -> int32_t {
        int top = vm::vmGetTop(L);
        vm::vmPushValue(L, function);
        vm::vmNewTable(L);
        fw::setIntField(L, "action", e.action);
        if (forCopy) {
            // The unprotect question is about the target alone, and copyFile leaves source empty
            // for it.
            if (e.action != kCopyUnprotect) fw::setStringField(L, "source", e.source);
            fw::setStringField(L, "destination", e.destination);
            if (e.action == kCopyStatus) {
                fw::setNumberField(L, "copied", static_cast<double>(e.copied));
                fw::setNumberField(L, "filesize", static_cast<double>(e.fileSize));
            }
        } else {
            fw::setStringField(L, "file", e.file);
        }
        if (userdataIndex > 0) {
            vm::vmPushString(L, "userdata");
            vm::vmPushValue(L, userdataIndex);
            // Key and value lie on top of the table, which puts the table at -3.
            vm::vmSetTable(L, -3);
        }
        fw::setRuntimeOption(L, fw::RTO_CALLBACKNESTING, 1);
        int err = vm::vmPCall(L, 1, 1, 0);
        // vmPCall returns an error instead of leaving this function, so the option is reset after
        // a failed call too.
        fw::setRuntimeOption(L, fw::RTO_CALLBACKNESTING, 0);
        if (err) {
            vm::vmSetTop(L, top);
            return err;
        }
        // Anything but a number counts as 0. A script function that returns nothing thus skips an
        // overwrite and lets a running copy go on. The value is read before vmSetTop drops it.
        answer = vm::vmType(L, -1) == vm::VT_NUMBER ? vm::vmToNumber(L, -1) : 0;
        vm::vmSetTop(L, top);
        // End during the callback stops the operation like an abort.
        if (vm::vmShared(L).endRequest) return kAskAbort;
        return 0;
    };
}

// The callback argument at index (Nil: none) and the userdata after it.
FileOpCallback readCallback(VmState* L, int index, bool forCopy) {
    if (!fw::hasArg(L, index) || vm::vmType(L, index) == vm::VT_NIL) return {};
    fw::checkFunction(L, index);
    // Index 0 stands for "no userdata", which works because stack positions count from 1.
    return scriptCallback(L, index, fw::hasArg(L, index + 1) ? index + 1 : 0, forCopy);
}

int finish(int32_t result, const std::string& errorArgument) {
    // An abort is not an error for the script, so it ends like a success. Some failures, such as a
    // read error in mid-copy, carry no name and return the bare code.
    if (result == 0 || result == kAborted) return 0;
    if (!errorArgument.empty()) return failWithText(result, errorArgument);
    return result;
}

}  // namespace

int cmdCopyFile(VmState* L) {
    fw::checkArgCount(L, 2, 7);
    std::string source = checkText(L, 1);
    std::string destination = checkText(L, 2);
    CopyRequest r;
    r.newName = optText(L, 3);
    // Argument 5 is the callback's userdata, which readCallback picks up itself; the patterns
    // therefore start at 6.
    r.callback = readCallback(L, 4, true);
    r.patterns = optText(L, 6);
    r.matchDirs = fw::optNumber(L, 7, 1) != 0;
    // One empty name passes this check. An empty destination stays empty below and becomes "." in
    // copyInto.
    if (source.empty() && destination.empty()) return ERR_WRONGUSAGE;
    source = io::resolveLinkedName(source);
    // A virtual name is no system path and must reach copyFiles unconverted.
    r.source = io::isChunkName(source) ? source : systemPath(source);
    r.destination = destination.empty() ? destination : systemPath(destination);
    std::string errorArgument;
    return finish(copyFiles(r, errorArgument), errorArgument);
}

int cmdDeleteFile(VmState* L) {
    fw::checkArgCount(L, 1, 5);
    std::string path = checkText(L, 1);
    DeleteRequest r;
    r.callback = readCallback(L, 2, false);
    r.patterns = optText(L, 4);
    r.matchDirs = fw::optNumber(L, 5, 1) != 0;
    // This must precede path.back() below, which is undefined for an empty string.
    if (path.empty() || io::isChunkName(path)) return ERR_WRONGUSAGE;
    r.path = systemPath(path);
    // "./" normalises to "." but still asks to keep the directory.
    char last = path.back();
    // deleteFiles reads a trailing slash as "keep the directory", so one lost in systemPath is put
    // back. The last test avoids doubling it.
    if ((last == '/' || last == '\\') && r.path.back() != '/') r.path += '/';
    std::string errorArgument;
    return finish(deleteFiles(r, errorArgument), errorArgument);
}

}  // namespace core

// The player's own formats through file handles: tables, functions, compressed
// files, and patches.
#include <cstring>
#include <string>

#include "framework/args.h"
#include "base/error_codes.h"
#include "framework/registry.h"
#include "io/compression.h"
#include "libs/core/dos/dos_handlers.h"
#include "libs/core/dos/dos_library.h"
#include "libs/core/dos/dos_state.h"
#include "libs/core/dos/function_stream.h"
#include "libs/core/dos/patch.h"
#include "libs/core/dos/table_stream.h"
#include "io/virtual_names.h"

namespace core {

namespace {

// The result of a write through a handle: the data must have reached the file.
int32_t finishWrite(FileRecord& file, int32_t err) {
    // An earlier error is passed on unchanged and skips the flush. Otherwise a failed flush
    // becomes ERR_WRITE, since bytes still buffered can fail after the write itself seemed to
    // succeed.
    if (err) return err;
    return io::flushStream(file.stream.get()) ? 0 : ERR_WRITE;
}

// Error arguments of the container operations name the file concerned.
int containerResult(int32_t err, const std::string& source, const std::string& destination) {
    // Read failures carry the source's name and write failures the destination's; other codes pass
    // through without a text.
    if (err == ERR_READFILE) return failWithText(err, io::displayNameOf(source));
    if (err == ERR_WRITEFILE) return failWithText(err, io::displayNameOf(destination));
    return err;
}

}  // namespace

int cmdWriteTable(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    fw::checkTable(L, 2);
    bool text = fw::optNumber(L, 3, 0) != 0;
    FileRecord& file = checkFile(L, 1, Need::Write);
    return finishWrite(file, writeTableStream(L, 2, file.stream.get(), text));
}

int cmdReadTable(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    FileRecord& file = checkFile(L, 1, Need::Read);
    // In unbuffered mode this refreshes the stream, so it has to come ahead of the first read.
    beforeRead(file);
    if ((err = readTableStream(L, file.stream.get()))) return err;
    return 1;
}

// What goes out is a 4-byte magic, which tells cmdReadFunction whether text or binary follows, and
// then the data from writeFunctionRecord.
int cmdWriteFunction(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    fw::checkFunction(L, 2);
    bool text = fw::optNumber(L, 3, 0) != 0;
    FileRecord& file = checkFile(L, 1, Need::Write);
    // Native functions are refused before the magic is written, so this error adds nothing to the
    // file.
    if (vm::vmIsNativeFunction(L, 2)) return ERR_NOLVFUNC;
    io::Stream* s = file.stream.get();
    if (io::writeStream(s, text ? kFunctionMagicText : kFunctionMagicBinary, 4) != 4) return ERR_WRITE;
    // Drops the optional text flag, already read above, so that the function is the top value when
    // writeFunctionRecord runs.
    vm::vmSetTop(L, 2);
    return finishWrite(file, writeFunctionRecord(L, s, text));
}

int cmdReadFunction(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    FileRecord& file = checkFile(L, 1, Need::Read);
    beforeRead(file);
    io::Stream* s = file.stream.get();
    // Nothing left to read is ERR_READRANGE; one to three bytes left, or an unfamiliar magic, give
    // ERR_READFUNC below.
    if (io::streamPosition(s) >= io::streamLength(s)) return ERR_READRANGE;
    char magic[4];
    if (io::readStream(s, magic, 4) != 4) return ERR_READFUNC;
    bool text;
    if (memcmp(magic, kFunctionMagicBinary, 4) == 0) text = false;
    else if (memcmp(magic, kFunctionMagicText, 4) == 0) text = true;
    else return ERR_READFUNC;
    if ((err = readFunctionRecord(L, s, text))) return err;
    return 1;
}

int cmdCompressFile(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    // The resolved name is also the one from which containerResult takes its error text.
    std::string source = io::resolveLinkedName(checkText(L, 1));
    std::string destination = checkText(L, 2);
    return containerResult(io::compressContainer(source, destination, io::kPackMagic), source, destination);
}

int cmdDecompressFile(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    std::string source = io::resolveLinkedName(checkText(L, 1));
    std::string destination = checkText(L, 2);
    // Inflating stops before it would fill the destination's volume.
    uint64_t room = io::roomForFile(destination);
    return containerResult(io::decompressContainer(source, 0, io::kPackMagic, destination, nullptr, room), source,
                           destination);
}

// The handles are checked and refreshed first. Then applyPatch does the work with two callables:
// progress, which stays empty when argument 4 is absent or nil, and service, which forwards to the
// event hook if one is installed.
int cmdApplyPatch(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    bool haveCallback = fw::hasArg(L, 4) && vm::vmType(L, 4) != vm::VT_NIL;
    if (haveCallback) fw::checkFunction(L, 4);
    FileRecord& source = checkFile(L, 1, Need::Read);
    FileRecord& patch = checkFile(L, 2, Need::Read);
    FileRecord& destination = checkFile(L, 3, Need::Write);
    // One handle has one position: sharing it between the roles would mix reads and writes.
    if (&source == &destination || &patch == &destination || &source == &patch) return ERR_WRONGUSAGE;
    beforeRead(source);
    beforeRead(patch);
    PatchProgress progress;
    if (haveCallback) {
        progress = [L](int percent) -> int32_t {
            // The callback gets one table, such as {progress = 50}, and its results are dropped.
            // Going back to the saved top also removes whatever a failed call left on the stack,
            // so repeated reports do not make it grow.
            int top = vm::vmGetTop(L);
            vm::vmPushValue(L, 4);
            vm::vmNewTable(L);
            fw::setIntField(L, "progress", percent);
            fw::setRuntimeOption(L, fw::RTO_CALLBACKNESTING, 1);
            int err = vm::vmPCall(L, 1, 0, 0);
            fw::setRuntimeOption(L, fw::RTO_CALLBACKNESTING, 0);
            vm::vmSetTop(L, top);
            return err;
        };
    }
    PatchService service = [L]() -> int32_t {
        if (EventServiceHook hook = eventServiceHook()) return hook(L);
        return 0;
    };
    int32_t err = applyPatch(source.stream.get(), patch.stream.get(), destination.stream.get(), progress, service);
    return finishWrite(destination, err);
}

}  // namespace core

// The dos library's records, lookups and shared state.
#include "libs/core/dos/dos_state.h"

#include "framework/args.h"
#include "base/error_codes.h"
#include "framework/error_report.h"
#include "libs/core/dos/dos_library.h"
#include "io/virtual_names.h"
#include "platform/platform.h"

namespace core {

namespace {

// Keeps what the dos commands share: the lists of open files and directories, the memory strings,
// the unbuffered mode and two hooks. The check functions turn a script argument into a record or a
// string and raise an error when no record fits, while findFile returns null and a code. Records
// stay in their list until closeFile or closeDirectory unlinks and deletes them; releaseDosState
// does this for whatever is left.
InputResetHook gInputReset = nullptr;
EventServiceHook gEventService = nullptr;

// A reference by handle has no number to report, so it gets ERR_FINDARRAY; one by id stores the id
// as error number and returns the caller's code.
int32_t notFound(fw::ObjectRef ref, int32_t code) {
    if (ref.handle) return ERR_FINDARRAY;
    fw::setErrorNumber(ref.id);
    return code;
}

}  // namespace

DosState& dosState() {
    static DosState state;
    return state;
}

void setDosInputResetHook(void (*hook)(VmState* L)) { gInputReset = hook; }
void setDosEventServiceHook(int32_t (*hook)(VmState* L)) { gEventService = hook; }
InputResetHook inputResetHook() { return gInputReset; }
EventServiceHook eventServiceHook() { return gEventService; }

int32_t failWithText(int32_t code, const std::string& text) {
    fw::setErrorText(text);
    return code;
}

FileRecord& checkFile(VmState* L, int index, Need need) {
    int32_t err = ERR_NONE;
    FileRecord* file = findFile(fw::readObjectRef(L, index), need, err);
    // raiseError has to leave the function, since the record is dereferenced right after it.
    if (!file) fw::raiseError(L, err);
    return *file;
}

FileRecord* findFile(fw::ObjectRef ref, Need need, int32_t& err) {
    auto* file = static_cast<FileRecord*>(fw::findInList(dosState().files, ref));
    if (!file) {
        err = notFound(ref, ERR_FINDFILE);
        return nullptr;
    }
    if (need == Need::Read && file->access == FileAccess::Write) {
        err = ERR_WRITEONLY;
        return nullptr;
    }
    if (need == Need::Write && file->access == FileAccess::Read) {
        err = ERR_READONLY;
        return nullptr;
    }
    return file;
}

DirectoryRecord& checkDirectory(VmState* L, int index) {
    fw::ObjectRef ref = fw::readObjectRef(L, index);
    auto* dir = static_cast<DirectoryRecord*>(fw::findInList(dosState().directories, ref));
    if (!dir) fw::raiseError(L, notFound(ref, ERR_FINDDIR));
    return *dir;
}

// The flush comes first, while the stream still exists, and its failure does not stop the closing:
// the record is gone even when the result is false. A null L skips freeing the object data.
bool closeFile(VmState* L, FileRecord* file) {
    bool written = file->access == FileAccess::Read || io::flushStream(file->stream.get());
    fw::unlinkObject(dosState().files, file);
    if (L) fw::freeObjectData(L, file->objectData);
    delete file;
    return written;
}

void closeDirectory(VmState* L, DirectoryRecord* dir) {
    fw::unlinkObject(dosState().directories, dir);
    if (L) fw::freeObjectData(L, dir->objectData);
    delete dir;
}

std::string checkText(VmState* L, int index) {
    // The length is taken along so that zero bytes inside a script string survive.
    size_t length = 0;
    const char* text = fw::checkString(L, index, &length);
    return std::string(text, length);
}

std::string optText(VmState* L, int index) { return fw::hasArg(L, index) ? checkText(L, index) : std::string(); }

std::string systemPath(const std::string& name) { return io::normalizePath(name); }

// On success isVirtual tells which field of out to read: path for a real object, virtualSize for a
// chunk name.
bool lockName(const std::string& name, NameInfo& out) {
    if (name.empty()) return false;
    if (!io::isChunkName(name)) {
        out.isVirtual = false;
        return platform::pathInfo(systemPath(name), out.path);
    }
    io::ChunkName chunk;
    if (!io::parseChunkName(name, chunk)) return false;
    if (chunk.isString) {
        const char* data = nullptr;
        size_t size = 0;
        // A string chunk is accepted only while its reference still leads to the same address and
        // to at least chunk.size bytes.
        if (!io::resolveMemoryString(chunk.reference, data, size) || reinterpret_cast<uintptr_t>(data) != chunk.address ||
            chunk.size > size)
            return false;
    } else {
        platform::PathInfo container;
        if (!platform::pathInfo(systemPath(chunk.container), container) || container.isDirectory) return false;
    }
    out.isVirtual = true;
    out.virtualSize = chunk.size;
    return true;
}

// The stream "ab\r\nc" gives "ab", then "c", then false. Carriage returns are dropped wherever
// they stand, not just before the newline.
bool readStreamLine(io::Stream* s, std::string& line, bool& readError) {
    line.clear();
    readError = false;
    if (io::streamPosition(s) >= io::streamLength(s)) return false;
    while (true) {
        int c = io::readStreamByte(s);
        if (c < 0) {
            // A failed byte before the end of the stream is a read error. The call still returns
            // true with the bytes so far, so callers must look at readError.
            readError = io::streamPosition(s) < io::streamLength(s);
            return true;
        }
        if (c == '\n') return true;
        if (c != '\r') line += static_cast<char>(c);
    }
}

bool afterWrite(FileRecord& file) { return !dosState().unbuffered || io::flushStream(file.stream.get()); }

void beforeRead(FileRecord& file) {
    if (dosState().unbuffered) io::refreshStream(file.stream.get());
}

void releaseDosState(VmState* L) {
    DosState& state = dosState();
    // closeFile unlinks the head, which is what moves this loop on.
    while (state.files.head) {
        if (!closeFile(L, static_cast<FileRecord*>(state.files.head)))
            platform::writeDiagnostic("A file closed at the end lost output that could not be written.\n");
    }
    while (state.directories.head) closeDirectory(L, static_cast<DirectoryRecord*>(state.directories.head));
    // The strings die with the VM; their names must not resolve any more.
    {
        std::lock_guard<std::mutex> guard(state.stringsLock);
        state.strings.clear();
    }
    for (const std::string& path : state.programCopies) platform::removePath(path);
    state.programCopies.clear();
    state.unbuffered = false;
}

}  // namespace core

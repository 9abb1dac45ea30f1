// Whole files by name: line iteration, file to string and back, checksums.
#include <string>

#include "framework/args.h"
#include "base/error_codes.h"
#include "libs/core/dos/dos_handlers.h"
#include "libs/core/dos/dos_state.h"
#include "libs/core/dos/file_digest.h"
#include "io/virtual_names.h"

namespace core {

namespace {

// Opens a name for reading (mapped through the linked files); ERR_READFILE
// with its display name when it cannot be opened.
int32_t openForReading(const std::string& given, io::StreamPtr& out) {
    std::string name = io::resolveLinkedName(given);
    out.reset(io::openStream(name, io::StreamMode::Read));
    return out ? 0 : failWithText(ERR_READFILE, io::displayNameOf(name));
}

// The state of a FileLines iterator, a userdata whose "__gc" closes the
// stream when the script drops the iterator before the end.
struct LineReader {
    io::Stream* stream;
};

int closeLineReader(VmState* L) {
    auto* reader = static_cast<LineReader*>(vm::vmToUserdata(L, 1));
    if (reader && reader->stream) {
        io::closeStream(reader->stream);
        reader->stream = nullptr;
    }
    return 0;
}

int nextLine(VmState* L) {
    auto* reader = static_cast<LineReader*>(vm::vmToUserdata(L, vm::vmUpvalueIndex(1)));
    if (!reader || !reader->stream) {
        vm::vmPushNil(L);
        return 1;
    }
    std::string line;
    bool readError = false;
    bool got = readStreamLine(reader->stream, line, readError);
    if (!got || readError) {
        io::closeStream(reader->stream);
        reader->stream = nullptr;
        if (readError) return ERR_READ;
        vm::vmPushNil(L);
        return 1;
    }
    vm::vmPushBytes(L, line.data(), line.size());
    return 1;
}

}  // namespace

int cmdFileLines(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string name = checkText(L, 1);
    // The userdata exists before the stream, so nothing leaks if the VM runs out of memory.
    auto* reader = static_cast<LineReader*>(vm::vmNewUserdata(L, sizeof(LineReader)));
    reader->stream = nullptr;
    vm::vmNewTable(L);
    vm::vmPushString(L, "__gc");
    vm::vmPushNativeClosure(L, closeLineReader, 0);
    vm::vmRawSet(L, -3);
    vm::vmSetMetatable(L, -2);
    io::StreamPtr s;
    if (int32_t err = openForReading(name, s)) return err;
    reader->stream = s.release();
    vm::vmPushNativeClosure(L, nextLine, 1);
    return 1;
}

int cmdFileToString(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    io::StreamPtr s;
    if (int32_t err = openForReading(checkText(L, 1), s)) return err;
    int64_t length = io::streamLength(s.get());
    if (length < 0) return ERR_READ;
    if (static_cast<uint64_t>(length) > vm::vmMaxStringLength(L)) return ERR_MEM;  // no text can hold it
    std::string data(static_cast<size_t>(length), '\0');
    if (length > 0 && io::readStream(s.get(), data.data(), length) != length) return ERR_READ;
    vm::vmPushBytes(L, data.data(), data.size());
    return 1;
}

int cmdStringToFile(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    size_t length = 0;
    const char* data = fw::checkString(L, 1, &length);
    std::string name = checkText(L, 2);
    io::StreamPtr s(io::openStream(name, io::StreamMode::Write));
    if (!s) return failWithText(ERR_WRITEFILE, io::displayNameOf(name));
    bool written = (length == 0 || io::writeStream(s.get(), data, static_cast<int64_t>(length)) ==
                                       static_cast<int64_t>(length)) &&
                   io::flushStream(s.get());
    bool clipboard = io::streamIsClipboard(s.get());
    s.reset();
    if (written) return 0;
    // A file that did not receive all of its data must not look saved.
    if (!clipboard) platform::removePath(systemPath(name));
    return ERR_WRITE;
}

int cmdCRC32(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    io::StreamPtr s;
    if (int32_t err = openForReading(checkText(L, 1), s)) return err;
    uint32_t crc = 0;
    if (!streamCrc32(s.get(), crc)) return ERR_READ;
    vm::vmPushNumber(L, crc);
    return 1;
}

int cmdMD5(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    io::StreamPtr s;
    if (int32_t err = openForReading(checkText(L, 1), s)) return err;
    std::string digest;
    if (!streamMd5(s.get(), digest)) return ERR_READ;
    vm::vmPushBytes(L, digest.data(), digest.size());
    return 1;
}

}  // namespace core

// File handles: opening, closing, the byte, line and big-endian readers and
// writers, positions and the I/O mode.
#include <cmath>
#include <string>

#include "framework/args.h"
#include "framework/error_codes.h"
#include "framework/registry.h"
#include "libs/core/dos_handlers.h"
#include "libs/core/dos_state.h"
#include "libs/core/virtual_names.h"
#include "platform/platform.h"

namespace core {

namespace {

// Every read through a handle first checks that count bytes are there.
void checkRange(VmState* L, FileRecord& file, int64_t count) {
    int64_t position = streamPosition(file.stream.get());
    int64_t length = streamLength(file.stream.get());
    // Comparing with length - position avoids position + count, which could overflow: at position
    // 10 of 100 a count of INT64_MAX is compared with 90. Testing position > length first keeps
    // that difference from being negative. The callers rely on raiseError not coming back.
    if (count < 0 || position > length || count > length - position) fw::raiseError(L, ERR_READRANGE);
    beforeRead(file);
}

// Reads exactly count bytes after checkRange; a shortfall is a system error.
void readExactly(VmState* L, FileRecord& file, void* out, int64_t count) {
    checkRange(L, file, count);
    if (readStream(file.stream.get(), out, count) != count) fw::raiseError(L, ERR_READ);
}

// afterWrite runs only when the write itself succeeded, and a failure of either gives ERR_WRITE.
// The handlers return this directly: 0 means success with no results pushed.
int finishWrite(FileRecord& file, bool written) {
    if (!written || !afterWrite(file)) return ERR_WRITE;
    return 0;
}

int writeBytes(FileRecord& file, const void* data, int64_t count) {
    // An empty write counts as done without calling the stream, but still passes through
    // finishWrite.
    return finishWrite(file, count == 0 || writeStream(file.stream.get(), data, count) == count);
}

}  // namespace

// Opens a file under the caller's id, or under a handle of its own when the id is nil. Mode and
// name are checked before an older file with the same id is closed, so a wrong argument leaves
// that one open. If opening the new file fails, however, the old one is already closed.
int cmdOpenFile(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    std::string name = checkText(L, 2);
    int32_t mode = fw::optInteger(L, 3, kModeRead);
    StreamMode streamMode;
    FileAccess access;
    switch (mode) {
        case kModeRead: streamMode = StreamMode::Read; access = FileAccess::Read; break;
        case kModeWrite: streamMode = StreamMode::Write; access = FileAccess::Write; break;
        case kModeReadWrite: streamMode = StreamMode::ReadWrite; access = FileAccess::ReadWrite; break;
        default: return ERR_WRONGUSAGE;
    }
    if (name.empty()) return ERR_WRONGUSAGE;
    if (!id.isNil) {
        if (fw::ObjectHeader* old = fw::findById(dosState().files, id.id)) {
            // Pending output of the old handle that cannot be written is reported, not dropped.
            if (!closeFile(L, static_cast<FileRecord*>(old))) return ERR_WRITE;
        }
    }
    // Only plain reading follows linked names; both writing modes use the name as given. The name
    // shown in messages is derived after this step, from the resolved name.
    if (access == FileAccess::Read) name = resolveLinkedName(name);
    std::string shown = displayNameOf(name);
    if (!fw::runtimeOption(fw::RTO_QUIET)) platform::writeStatus("Opening file " + shown + "\n");
    StreamPtr stream(openStream(name, streamMode));
    // Read-write mode counts as writing here, so its failure reports ERR_WRITEFILE.
    if (!stream) fw::raiseErrorText(L, access == FileAccess::Read ? ERR_READFILE : ERR_WRITEFILE, shown);
    // The record is created only once the stream is open, so a failed open leaves no half-made
    // entry in the list.
    auto* file = new FileRecord;
    file->mode = mode;
    file->access = access;
    file->stream = std::move(stream);
    fw::linkNewObject(dosState().files, file, fw::OT_FILE, id);
    // A caller who chose the id already knows it and gets no result; with a nil id the handle is
    // the only way to reach the file.
    if (!id.isNil) return 0;
    vm::vmPushLightUserdata(L, fw::objectHandle(file));
    return 1;
}

int cmdCloseFile(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    // Closing can fail when pending output cannot be written, which is reported as ERR_WRITE, just
    // as when cmdOpenFile replaces a file.
    return closeFile(L, &checkFile(L, 1)) ? 0 : ERR_WRITE;
}

int cmdFlushFile(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    FileRecord& file = checkFile(L, 1);
    return flushStream(file.stream.get()) ? 0 : ERR_WRITE;
}

int cmdReadChr(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    FileRecord& file = checkReadableFile(L, 1);
    uint8_t byte;
    readExactly(L, file, &byte, 1);
    vm::vmPushNumber(L, byte);
    return 1;
}

int cmdReadLine(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    FileRecord& file = checkReadableFile(L, 1);
    // The length of a line is not known beforehand, so checkRange cannot be used and beforeRead,
    // which it would have called, is called here.
    beforeRead(file);
    std::string line;
    bool readError = false;
    if (!readStreamLine(file.stream.get(), line, readError)) return ERR_READRANGE;
    if (readError) return ERR_READ;
    vm::vmPushBytes(L, line.data(), line.size());
    return 1;
}

int cmdReadString(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    FileRecord& file = checkReadableFile(L, 1);
    double n = fw::checkNumber(L, 2);
    // Written as a negation so that NaN is refused too.
    if (!(n >= 0)) return ERR_WRONGUSAGE;
    // The range check comes before the buffer, so the size is bounded by the file.
    int64_t count = n >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(n);
    checkRange(L, file, count);
    std::string bytes(static_cast<size_t>(count), '\0');
    // A count of 0 skips the read and gives an empty string, even at the end of the file.
    if (count > 0 && readStream(file.stream.get(), bytes.data(), count) != count) return ERR_READ;
    vm::vmPushBytes(L, bytes.data(), bytes.size());
    return 1;
}

// The value is unsigned: the bytes ff ff give 65535, not -1. The range check comes first, so a
// file that is too short gives ERR_READRANGE and ERR_READ is left for failed reads.
int cmdReadShort(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    FileRecord& file = checkReadableFile(L, 1);
    checkRange(L, file, 2);
    uint16_t value;
    if (!readU16(file.stream.get(), value)) return ERR_READ;
    vm::vmPushNumber(L, value);
    return 1;
}

// Unlike cmdReadShort this one is signed: four bytes ff give -1.
int cmdReadInt(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    FileRecord& file = checkReadableFile(L, 1);
    checkRange(L, file, 4);
    int32_t value;
    if (!readI32(file.stream.get(), value)) return ERR_READ;
    vm::vmPushNumber(L, value);
    return 1;
}

// Despite the name this reads a full double, eight bytes, matching cmdWriteFloat.
int cmdReadFloat(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    FileRecord& file = checkReadableFile(L, 1);
    checkRange(L, file, 8);
    double value;
    if (!readDouble(file.stream.get(), value)) return ERR_READ;
    vm::vmPushNumber(L, value);
    return 1;
}

int cmdWriteChr(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    FileRecord& file = checkWritableFile(L, 1);
    // Keeps the low eight bits: 256 writes 0 and -1 writes 255.
    auto value = static_cast<uint8_t>(fw::checkInteger(L, 2));
    return finishWrite(file, writeU8(file.stream.get(), value));
}

int cmdWriteShort(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    FileRecord& file = checkWritableFile(L, 1);
    // Keeps the low 16 bits, so -1 is written as ff ff and cmdReadShort returns it as 65535.
    auto value = static_cast<uint16_t>(fw::checkInteger(L, 2));
    return finishWrite(file, writeU16(file.stream.get(), value));
}

int cmdWriteInt(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    FileRecord& file = checkWritableFile(L, 1);
    int32_t value = fw::checkInteger(L, 2);
    return finishWrite(file, writeI32(file.stream.get(), value));
}

int cmdWriteFloat(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    FileRecord& file = checkWritableFile(L, 1);
    double value = fw::checkNumber(L, 2);
    return finishWrite(file, writeDouble(file.stream.get(), value));
}

int cmdWriteString(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    FileRecord& file = checkWritableFile(L, 1);
    size_t length = 0;
    const char* text = fw::checkString(L, 2, &length);
    double n = fw::optNumber(L, 3, 0);
    if (n < 0) return ERR_WRONGUSAGE;
    if (n > static_cast<double>(length)) return ERR_STRTOOSHORT;
    // No count, or one below 1, means the whole string. For "hello", 3 writes "hel", 0 writes all
    // five bytes, and 9 has already ended in ERR_STRTOOSHORT.
    size_t count = n >= 1 ? static_cast<size_t>(n) : length;
    return writeBytes(file, text, static_cast<int64_t>(count));
}

int cmdWriteLine(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    FileRecord& file = checkWritableFile(L, 1);
    std::string line = checkText(L, 2);
    // The line feed is joined to the text first, so both go out in one write.
    line += '\n';
    return writeBytes(file, line.data(), static_cast<int64_t>(line.size()));
}

// Accepts -1 for the end of the file or a position from 0 to the length inclusive: in a file of
// 100 bytes 100 is valid and 101 gives ERR_SEEK. A fraction is cut off, so 2.9 moves to 2.
// Comparing as doubles before the cast keeps huge values and NaN out of the conversion.
int cmdSeek(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    FileRecord& file = checkFile(L, 1);
    double pos = fw::checkNumber(L, 2);
    Stream* s = file.stream.get();
    int64_t length = streamLength(s);
    bool moved;
    if (pos == -1) moved = seekStream(s, 0, SeekOrigin::End);
    else if (pos >= 0 && pos <= static_cast<double>(length))
        moved = seekStream(s, static_cast<int64_t>(pos), SeekOrigin::Begin);
    else
        moved = false;
    return moved ? 0 : ERR_SEEK;
}

int cmdFilePos(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    vm::vmPushNumber(L, static_cast<double>(streamPosition(checkFile(L, 1).stream.get())));
    return 1;
}

int cmdFileLength(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    vm::vmPushNumber(L, static_cast<double>(streamLength(checkFile(L, 1).stream.get())));
    return 1;
}

int cmdEof(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    Stream* s = checkFile(L, 1).stream.get();
    // An empty file is at its end at once, as position 0 already equals its length.
    vm::vmPushNumber(L, streamPosition(s) >= streamLength(s) ? 1 : 0);
    return 1;
}

// Going back to buffered mode only changes the flag. Switching to unbuffered also brings each open
// file up to date, and the new mode stays set even if that fails with ERR_WRITE.
int cmdSetIOMode(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t mode = fw::checkInteger(L, 1);
    if (mode != 0 && mode != 1) return ERR_WRONGUSAGE;
    DosState& state = dosState();
    state.unbuffered = mode == 1;
    if (!state.unbuffered) return 0;
    // From now on writes go straight to the files: what is pending goes first.
    bool written = true;
    for (fw::ObjectHeader* o = state.files.head; o; o = o->next) {
        FileRecord* file = static_cast<FileRecord*>(o);
        // The flush stands left of && so that it runs for each file, even after an earlier one has
        // failed.
        written = flushStream(file->stream.get()) && written;
        // Read-ahead is dropped after the flush, so later reads do not use bytes buffered under
        // the old mode.
        discardReadAhead(file->stream.get());
    }
    return written ? 0 : ERR_WRITE;
}

}  // namespace core

// File handles: opening, closing, the byte, line and big-endian readers and
// writers, positions and the I/O mode.
#include <cmath>
#include <string>

#include "framework/args.h"
#include "base/error_codes.h"
#include "framework/registry.h"
#include "libs/core/dos/dos_handlers.h"
#include "libs/core/dos/dos_state.h"
#include "io/virtual_names.h"
#include "platform/platform.h"

namespace core {

namespace {

// Every read through a handle first checks that count bytes are there.
int32_t checkRange(FileRecord& file, int64_t count) {
    beforeRead(file);
    int64_t position = io::streamPosition(file.stream.get());
    int64_t length = io::streamLength(file.stream.get());
    // Comparing with the remaining length avoids the sum position + count, which would overflow
    // when ReadString passes INT64_MAX. At position 6 of 10, a count of 4 passes and 5 is
    // ERR_READRANGE.
    if (count < 0 || position > length || count > length - position) return ERR_READRANGE;
    return 0;
}

int finishWrite(FileRecord& file, bool written) {
    // afterWrite runs only if the write itself succeeded; either failure gives the script the same
    // code.
    if (!written || !afterWrite(file)) return ERR_WRITE;
    return 0;
}

int writeBytes(FileRecord& file, const void* data, int64_t count) {
    // An empty write skips the stream call and counts as written, but still goes through
    // finishWrite.
    return finishWrite(file, count == 0 || io::writeStream(file.stream.get(), data, count) == count);
}

// Reads a big-endian value of T through the handle at index and pushes it.
template <typename T, bool (*reader)(io::Stream*, T&)>
int readValue(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    FileRecord& file = checkFile(L, 1, Need::Read);
    // Demands the full width first, such as 8 bytes for a double. A value cut off by the end of
    // the file is therefore ERR_READRANGE, and ERR_READ is left for a reader that fails with
    // enough bytes present.
    if ((err = checkRange(file, sizeof(T)))) return err;
    T value;
    if (!reader(file.stream.get(), value)) return ERR_READ;
    vm::vmPushNumber(L, static_cast<double>(value));
    return 1;
}

// Writers of big-endian values: the handle, then the value.
template <typename T, bool (*writer)(io::Stream*, T)>
int writeValue(VmState* L, T value) {
    // The caller has already converted the value, so a bad second argument is raised before the
    // handle is looked up.
    FileRecord& file = checkFile(L, 1, Need::Write);
    return finishWrite(file, writer(file.stream.get(), value));
}

// FilePos, FileLength and Eof: one number about the handle's stream.
template <double (*query)(io::Stream*)>
int fileQuery(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    FileRecord& file = checkFile(L, 1, Need::Any);
    // The position and length should reflect the file as it is now in unbuffered mode; a
    // write-only handle has nothing read ahead.
    if (file.access != FileAccess::Write) beforeRead(file);
    vm::vmPushNumber(L, query(file.stream.get()));
    return 1;
}

double positionOf(io::Stream* s) { return static_cast<double>(io::streamPosition(s)); }
double lengthOf(io::Stream* s) { return static_cast<double>(io::streamLength(s)); }
// An empty stream is at its end from the start, and a position beyond the length also counts as
// the end.
double atEnd(io::Stream* s) { return io::streamPosition(s) >= io::streamLength(s) ? 1 : 0; }

}  // namespace

int cmdOpenFile(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    std::string name = checkText(L, 2);
    int32_t mode = fw::optInteger(L, 3, kModeRead);
    io::StreamMode openMode;
    FileAccess access;
    switch (mode) {
        case kModeRead: openMode = io::StreamMode::Read; access = FileAccess::Read; break;
        case kModeWrite: openMode = io::StreamMode::Write; access = FileAccess::Write; break;
        case kModeReadWrite: openMode = io::StreamMode::ReadWrite; access = FileAccess::ReadWrite; break;
        default: return ERR_WRONGUSAGE;
    }
    if (name.empty()) return ERR_WRONGUSAGE;
    if (!id.isNil) {
        // An id in use is taken over. The old handle closes before the new stream opens, so
        // reopening the same file finds its output written; if the open then fails, the id no
        // longer has a file.
        if (fw::ObjectHeader* old = fw::findById(dosState().files, id.id)) {
            // Pending output of the old handle that cannot be written is reported, not dropped.
            if (!closeFile(L, static_cast<FileRecord*>(old))) return ERR_WRITE;
        }
    }
    // Linked files can only be read, so the writing modes keep the name as given and go to the
    // real path.
    if (access == FileAccess::Read) name = io::resolveLinkedName(name);
    std::string shown = io::displayNameOf(name);
    if (!fw::runtimeOption(fw::RTO_QUIET)) platform::writeStatus("Opening file " + shown + "\n");
    io::StreamPtr stream(io::openStream(name, openMode));
    if (!stream) return failWithText(access == FileAccess::Read ? ERR_READFILE : ERR_WRITEFILE, shown);
    // The record is created only once the stream is open, so none of the error returns above has
    // to free it.
    auto* file = new FileRecord;
    file->mode = mode;
    file->access = access;
    file->stream = std::move(stream);
    fw::linkNewObject(dosState().files, file, fw::OT_FILE, id);
    // A script that chose an id goes on using it; with nil, the handle pushed here is its means of
    // naming the file.
    if (!id.isNil) return 0;
    vm::vmPushLightUserdata(L, fw::objectHandle(file));
    return 1;
}

int cmdCloseFile(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    FileRecord& file = checkFile(L, 1, Need::Any);
    // closeFile frees the record, so the reference must not be used after this call.
    return closeFile(L, &file) ? 0 : ERR_WRITE;
}

int cmdFlushFile(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    FileRecord& file = checkFile(L, 1, Need::Any);
    return io::flushStream(file.stream.get()) ? 0 : ERR_WRITE;
}

int cmdReadChr(VmState* L) { return readValue<uint8_t, io::readU8>(L); }
int cmdReadShort(VmState* L) { return readValue<uint16_t, io::readU16>(L); }
// Signed, unlike the two readers above: four FF bytes give -1, while ReadShort turns two of them
// into 65535.
int cmdReadInt(VmState* L) { return readValue<int32_t, io::readI32>(L); }
int cmdReadFloat(VmState* L) { return readValue<double, io::readDouble>(L); }

int cmdReadLine(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    FileRecord& file = checkFile(L, 1, Need::Read);
    beforeRead(file);
    std::string line;
    bool readError = false;
    // An empty line is a success and yields an empty string; the end of the file before any byte
    // is ERR_READRANGE.
    if (!readStreamLine(file.stream.get(), line, readError)) return ERR_READRANGE;
    if (readError) return ERR_READ;
    vm::vmPushBytes(L, line.data(), line.size());
    return 1;
}

int cmdReadString(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t err = 0;
    FileRecord& file = checkFile(L, 1, Need::Read);
    double n = fw::checkNumber(L, 2);
    // Written as a negation so that NaN is refused together with negative counts.
    if (!(n >= 0)) return ERR_WRONGUSAGE;
    // The range check comes before the buffer, so the size is bounded by the file.
    int64_t count = n >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(n);
    if ((err = checkRange(file, count))) return err;
    std::string bytes(static_cast<size_t>(count), '\0');
    // The range check has passed, so a short read here is a failure of the read itself, and the
    // partial data is dropped.
    if (count > 0 && io::readStream(file.stream.get(), bytes.data(), count) != count) return ERR_READ;
    vm::vmPushBytes(L, bytes.data(), bytes.size());
    return 1;
}

int cmdWriteChr(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    // The cast keeps the low 8 bits: 321 is written as 65.
    return writeValue<uint8_t, io::writeU8>(L, static_cast<uint8_t>(fw::checkInteger(L, 2)));
}

int cmdWriteShort(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    // Only the low 16 bits are kept, so -1 is written as FF FF and ReadShort returns it as 65535.
    return writeValue<uint16_t, io::writeU16>(L, static_cast<uint16_t>(fw::checkInteger(L, 2)));
}

int cmdWriteInt(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    return writeValue<int32_t, io::writeI32>(L, fw::checkInteger(L, 2));
}

int cmdWriteFloat(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    return writeValue<double, io::writeDouble>(L, fw::checkNumber(L, 2));
}

int cmdWriteString(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    size_t length = 0;
    const char* text = fw::checkString(L, 2, &length);
    double n = fw::optNumber(L, 3, 0);
    FileRecord& file = checkFile(L, 1, Need::Write);
    if (n < 0) return ERR_WRONGUSAGE;
    if (n > static_cast<double>(length)) return ERR_STRTOOSHORT;
    // Zero, the default, stands for the whole text. For "hello", 3 writes "hel", 0 writes all five
    // bytes and 6 has already failed with ERR_STRTOOSHORT.
    size_t count = n >= 1 ? static_cast<size_t>(n) : length;
    return writeBytes(file, text, static_cast<int64_t>(count));
}

int cmdWriteLine(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    std::string line = checkText(L, 2);
    // The line feed joins the text first, so both go out in one write and, in unbuffered mode,
    // reach the file together.
    line += '\n';
    FileRecord& file = checkFile(L, 1, Need::Write);
    return writeBytes(file, line.data(), static_cast<int64_t>(line.size()));
}

int cmdSeek(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    double pos = fw::checkNumber(L, 2);
    FileRecord& file = checkFile(L, 1, Need::Any);
    io::Stream* s = file.stream.get();
    int64_t length = io::streamLength(s);
    bool moved;
    // -1 is the one negative value accepted and means the end. With a length of 10, positions 0 to
    // 10 are valid, while 11, -2 and NaN end in ERR_SEEK.
    if (pos == -1) moved = io::seekStream(s, 0, io::SeekOrigin::End);
    else if (pos >= 0 && pos <= static_cast<double>(length))
        moved = io::seekStream(s, static_cast<int64_t>(pos), io::SeekOrigin::Begin);
    else
        moved = false;
    return moved ? 0 : ERR_SEEK;
}

int cmdFilePos(VmState* L) { return fileQuery<positionOf>(L); }
int cmdFileLength(VmState* L) { return fileQuery<lengthOf>(L); }
int cmdEof(VmState* L) { return fileQuery<atEnd>(L); }

int cmdSetIOMode(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t mode = fw::checkInteger(L, 1);
    if (mode != 0 && mode != 1) return ERR_WRONGUSAGE;
    DosState& state = dosState();
    // The mode is switched before the flushing below and stays on even if that reports ERR_WRITE.
    state.unbuffered = mode == 1;
    if (!state.unbuffered) return 0;
    // From now on writes go straight to the files: what is pending goes first.
    bool written = true;
    for (fw::ObjectHeader* o = state.files.head; o; o = o->next) {
        FileRecord* file = static_cast<FileRecord*>(o);
        // The flush stands left of the && so that it runs for every open file, even after an
        // earlier one has failed.
        written = io::flushStream(file->stream.get()) && written;
        io::refreshStream(file->stream.get());
    }
    return written ? 0 : ERR_WRITE;
}

}  // namespace core

// The buffered stream: one 8 KiB buffer that holds either bytes read ahead or
// bytes waiting to be written, over files addressed by explicit offsets.
#include "io/stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <type_traits>

#include "platform/clipboard.h"
#include "platform/os/files.h"

namespace io {

namespace {
constexpr int kBufferSize = 8192;
// Read-ahead can be dropped at any time, because the file still has those bytes. Writing is left
// through flushPending alone, since the buffer then holds the one copy of the data.
enum class BufferState { Empty, Reading, Writing };
}  // namespace

// Invariants: the buffer holds window bytes [bufferStart, bufferStart +
// bufferFill): read ahead when Reading, not yet written when Writing. base +
// position is the file offset of the position. length is known for every
// stream but the clipboard; writes past it move it.
struct Stream {
    platform::FileHandle file = platform::kNoFile;
    // Together with memory this marks a VM string stream. A stream from openMemoryStream has
    // memory but not this flag, and closeStream relies on the difference.
    bool isWindow = false;
    bool isClipboard = false;
    // Stays 0 for plain files; for a window into a container it is the window's offset there.
    int64_t base = 0;
    int64_t length = -1;
    int64_t position = 0;
    // Borrowed, not freed here. When it is set, reads copy straight from it and use neither file
    // nor buffer.
    const uint8_t* memory = nullptr;
    StreamMode mode = StreamMode::Read;
    BufferState state = BufferState::Empty;
    int64_t bufferStart = 0;
    int bufferFill = 0;
    // Sticky: nothing clears it, so a write that failed early is still reported by a flush much
    // later.
    bool writeFailed = false;
    int stringReference = 0;  // of a ":::chunkS" stream, else 0
    std::string clipboard;
    uint8_t buffer[kBufferSize];
};

namespace {

// Open ":::chunkS" streams per reference (streams may live on other tasks).
struct StringStreamCounts {
    std::mutex lock;
    std::map<int, int> counts;
};
// A local static is built on first use, and the language makes that safe across threads.
StringStreamCounts& stringStreams() {
    static StringStreamCounts counts;
    return counts;
}

void countStringStream(int reference, int delta) {
    StringStreamCounts& c = stringStreams();
    std::lock_guard<std::mutex> guard(c.lock);
    // Indexing creates a missing entry with count 0. It is erased when the count returns to 0, so
    // the map holds just the references that have open streams, and n must not be used after the
    // erase.
    int& n = c.counts[reference];
    n += delta;
    if (n <= 0) c.counts.erase(reference);
}

// Returns nullptr when memory runs out instead of throwing, so a caller that has already opened a
// file must close it itself. The buffer is left uninitialised; bufferFill tells how much of it
// counts.
Stream* newStream(StreamMode mode) {
    Stream* s = new (std::nothrow) Stream;
    if (s) s->mode = mode;
    return s;
}

// Writes at bufferStart rather than at position, because a seek may have moved the position since
// the bytes were buffered. A short write counts as failure, and the buffer is emptied even then,
// so the data is not tried a second time. With nothing waiting, the result tells whether earlier
// writes succeeded.
bool flushPending(Stream* s) {
    if (s->state != BufferState::Writing) return !s->writeFailed;
    int64_t n = platform::writeFileAt(s->file, s->buffer, s->bufferFill, s->base + s->bufferStart);
    if (n != s->bufferFill) s->writeFailed = true;
    s->state = BufferState::Empty;
    s->bufferFill = 0;
    return !s->writeFailed;
}

Stream* openChunk(const std::string& name, StreamMode mode) {
    ChunkName chunk;
    if (mode != StreamMode::Read || !parseChunkName(name, chunk)) return nullptr;
    if (chunk.isString) {
        const char* data = nullptr;
        size_t size = 0;
        // The address in the name only has to agree with what the VM holds;
        // the bytes read are always the resolver's.
        if (!resolveMemoryString(chunk.reference, data, size) || !data ||
            reinterpret_cast<uintptr_t>(data) != chunk.address || chunk.size > size)
            return nullptr;
        Stream* s = newStream(mode);
        if (!s) return nullptr;
        s->isWindow = true;
        s->memory = reinterpret_cast<const uint8_t*>(data);
        s->length = static_cast<int64_t>(chunk.size);
        s->stringReference = chunk.reference;
        // Counted after the last step that can fail, so that each increment is matched by the
        // decrement in closeStream.
        countStringStream(chunk.reference, 1);
        return s;
    }
    platform::FileHandle file = platform::openFile(normalizePath(chunk.container), platform::FileAccess::Read);
    if (file == platform::kNoFile) return nullptr;
    Stream* s = newStream(mode);
    if (!s) {
        platform::closeFile(file);
        return nullptr;
    }
    s->file = file;
    s->isWindow = true;
    s->base = static_cast<int64_t>(chunk.offset);
    s->length = static_cast<int64_t>(chunk.size);
    return s;
}

}  // namespace

Stream* openStream(const std::string& name, StreamMode mode) {
    if (name.empty()) return nullptr;
    // Virtual names are sorted out before normalizePath, which is applied to real paths alone:
    // here to a plain name, in openChunk to the container.
    if (isChunkName(name)) return openChunk(name, mode);
    if (name == kClipboardName) {
        if (mode != StreamMode::Write) return nullptr;
        Stream* s = newStream(mode);
        if (s) s->isClipboard = true;
        return s;
    }
    platform::FileAccess access = mode == StreamMode::Read    ? platform::FileAccess::Read
                                  : mode == StreamMode::Write ? platform::FileAccess::Write
                                                              : platform::FileAccess::ReadWrite;
    platform::FileHandle file = platform::openFile(normalizePath(name), access);
    if (file == platform::kNoFile) return nullptr;
    // A file opened for Write has just been truncated, so its length is known without asking.
    int64_t size = mode == StreamMode::Write ? 0 : platform::fileSize(file);
    // A failed size query and a failed allocation share one exit, so the file is closed in both
    // cases.
    Stream* s = size < 0 ? nullptr : newStream(mode);
    if (!s) {
        platform::closeFile(file);
        return nullptr;
    }
    s->file = file;
    s->length = size;
    return s;
}

Stream* openMemoryStream(const void* data, size_t size) {
    // Null with size 0 is accepted. memory then stays null, but readStream stops at position >=
    // length before it would look at memory or file.
    if ((!data && size > 0) || size > static_cast<uint64_t>(INT64_MAX)) return nullptr;
    Stream* s = newStream(StreamMode::Read);
    if (!s) return nullptr;
    s->memory = static_cast<const uint8_t*>(data);
    s->length = static_cast<int64_t>(size);
    return s;
}

void closeStream(Stream* s) {
    if (!s) return;
    if (s->isClipboard) platform::setClipboardText(s->clipboard);
    // The flush needs the handle, so it comes before the close. Its result is dropped here.
    flushPending(s);
    platform::closeFile(s->file);
    // openChunk refuses a null string, so memory is set for each counted stream, even one of size
    // 0.
    if (s->memory && s->isWindow) countStringStream(s->stringReference, -1);
    delete s;
}

bool flushStream(Stream* s) { return s && flushPending(s); }

void refreshStream(Stream* s) {
    // Pending output is left alone; it still has to reach the file.
    if (s->state == BufferState::Reading) s->state = BufferState::Empty;
    // Windows and memory streams keep the length they were opened with, whatever happens to the
    // file.
    if (s->isWindow || s->memory || s->file == platform::kNoFile) return;
    int64_t size = platform::fileSize(s->file);
    // Pending output beyond the file's end still counts.
    if (size > s->length) s->length = size;
}

int openStringStreams(int reference) {
    StringStreamCounts& c = stringStreams();
    std::lock_guard<std::mutex> guard(c.lock);
    // A lookup with find leaves no entry behind for a reference that was never opened.
    auto it = c.counts.find(reference);
    return it == c.counts.end() ? 0 : it->second;
}

// The fast path serves a byte that is already buffered. Otherwise the one-byte readStream call
// fills the buffer, so up to 8191 following calls stay on the fast path. The byte is widened as
// unsigned, so 0xFF comes back as 255 and cannot be taken for the -1 of the end.
int readStreamByte(Stream* s) {
    if (s->state == BufferState::Reading && s->position >= s->bufferStart &&
        s->position < s->bufferStart + s->bufferFill && s->position < s->length)
        return s->buffer[s->position++ - s->bufferStart];
    uint8_t byte;
    return readStream(s, &byte, 1) == 1 ? byte : -1;
}

int64_t readStream(Stream* s, void* buf, int64_t count) {
    // The position may lie beyond the end after a seek, so this check also keeps the subtraction
    // below from going negative.
    if (s->mode == StreamMode::Write || count <= 0 || s->position >= s->length) return 0;
    count = std::min(count, s->length - s->position);
    auto* out = static_cast<uint8_t*>(buf);
    if (s->memory) {
        memcpy(out, s->memory + s->position, static_cast<size_t>(count));
        s->position += count;
        return count;
    }
    // The reads below go to the file, so buffered writes must get there first or old bytes would
    // come back.
    if (s->state == BufferState::Writing && !flushPending(s)) return 0;
    int64_t done = 0;
    // Each round takes what the buffer has, reads a large rest directly, or refills the buffer and
    // goes round again. With 192 bytes buffered and 9000 wanted, 192 are copied and the other 8808
    // are read straight into out.
    while (done < count) {
        if (s->state == BufferState::Reading && s->position >= s->bufferStart &&
            s->position < s->bufferStart + s->bufferFill) {
            int64_t from = s->position - s->bufferStart;
            int64_t n = std::min(count - done, s->bufferFill - from);
            memcpy(out + done, s->buffer + from, static_cast<size_t>(n));
            done += n;
            s->position += n;
            continue;
        }
        int64_t want = count - done;
        if (want >= kBufferSize) {
            // Large reads skip the buffer.
            int64_t n = platform::readFileAt(s->file, out + done, want, s->base + s->position);
            if (n <= 0) break;
            done += n;
            s->position += n;
            continue;
        }
        // Read-ahead is capped at the end of the window, so the buffer holds no container bytes
        // from behind it.
        int64_t ahead = std::min<int64_t>(kBufferSize, s->length - s->position);
        int64_t n = platform::readFileAt(s->file, s->buffer, ahead, s->base + s->position);
        if (n <= 0) {
            s->state = BufferState::Empty;
            break;
        }
        s->state = BufferState::Reading;
        s->bufferStart = s->position;
        s->bufferFill = static_cast<int>(n);
    }
    return done;
}

int64_t writeStream(Stream* s, const void* buf, int64_t count) {
    // Windows and memory streams are opened in Read mode, so they stop here. The last test keeps
    // position + count from overflowing.
    if (s->mode == StreamMode::Read || count <= 0 || count > INT64_MAX - s->position) return 0;
    const auto* in = static_cast<const uint8_t*>(buf);
    if (s->isClipboard) {
        // The text grows only by what is written: no gaps after a seek.
        if (s->position > static_cast<int64_t>(s->clipboard.size())) return 0;
        // resize can throw when memory runs out. That becomes 0 bytes accepted, with the position
        // unmoved.
        try {
            size_t end = static_cast<size_t>(s->position + count);
            if (s->clipboard.size() < end) s->clipboard.resize(end);
            memcpy(s->clipboard.data() + s->position, in, static_cast<size_t>(count));
        } catch (const std::exception&) {
            return 0;
        }
        s->position += count;
        return count;
    }
    // The write may change bytes that were read ahead, so they are given up rather than patched.
    if (s->state == BufferState::Reading) s->state = BufferState::Empty;
    int64_t n;
    // Data joins the buffer when it continues exactly where the waiting bytes end and still fits.
    // With 8000 bytes waiting, 192 more are appended, while 193 cause a flush first.
    if (s->state == BufferState::Writing && s->position == s->bufferStart + s->bufferFill &&
        s->bufferFill + count <= kBufferSize) {
        memcpy(s->buffer + s->bufferFill, in, static_cast<size_t>(count));
        s->bufferFill += static_cast<int>(count);
        n = count;
    } else {
        // Because writeFailed is sticky, this also refuses new data after any earlier failed
        // write.
        if (!flushPending(s)) return 0;
        if (count >= kBufferSize) {
            // A negative error result counts as 0 bytes, so the position cannot move backwards.
            n = std::max<int64_t>(platform::writeFileAt(s->file, in, count, s->base + s->position), 0);
            if (n < count) s->writeFailed = true;
        } else {
            memcpy(s->buffer, in, static_cast<size_t>(count));
            s->state = BufferState::Writing;
            s->bufferStart = s->position;
            s->bufferFill = static_cast<int>(count);
            n = count;
        }
    }
    s->position += n;
    s->length = std::max(s->length, s->position);
    return n;
}

// Moves just the position and leaves the buffer as it is: seeking back into read-ahead needs no
// new read, and pending output keeps its own offset. Going beyond the end is allowed; reads there
// give nothing.
bool seekStream(Stream* s, int64_t offset, SeekOrigin origin) {
    int64_t from = 0;
    switch (origin) {
        case SeekOrigin::Begin: from = 0; break;
        case SeekOrigin::Current: from = s->position; break;
        case SeekOrigin::End:
            if (s->isClipboard) {
                fputs("Error: cannot use SEEK_END with clipboard!\n", stdout);
                fflush(stdout);
                return false;
            }
            if (s->length < 0) return false;
            from = s->length;
            break;
    }
    // from is not negative here, so the sum can overflow for positive offsets alone. That is
    // tested before the addition.
    if ((offset > 0 && from > INT64_MAX - offset) || from + offset < 0) return false;
    s->position = from + offset;
    return true;
}

int64_t streamPosition(Stream* s) { return s->position; }
int64_t streamLength(Stream* s) { return s->length; }
StreamMode streamMode(const Stream* s) { return s->mode; }
bool streamIsWindow(const Stream* s) { return s->isWindow; }
bool streamIsClipboard(const Stream* s) { return s->isClipboard; }

namespace {

// Shifting the bytes together gives the same value on any host: 0x12, 0x34 becomes 0x1234. out is
// set after the full read succeeded, but a short read has still moved the position past the bytes
// it got.
template <typename T>
bool readBigEndian(Stream* s, T& out) {
    uint8_t bytes[sizeof(T)];
    if (readStream(s, bytes, sizeof(T)) != static_cast<int64_t>(sizeof(T))) return false;
    uint64_t v = 0;
    for (uint8_t b : bytes) v = (v << 8) | b;
    if constexpr (sizeof(T) == 8) {
        // An 8-byte value may be a double, so its bits are copied; a cast would convert the number
        // instead.
        memcpy(&out, &v, 8);
    } else {
        out = static_cast<T>(v);
    }
    return true;
}

template <typename T>
bool writeBigEndian(Stream* s, T value) {
    uint64_t v = 0;
    if constexpr (sizeof(T) == 8) {
        memcpy(&v, &value, 8);
    } else {
        // Through the unsigned type of the same width, an int16_t of -2 becomes 0xFFFE and is
        // stored as FF FE.
        v = static_cast<std::make_unsigned_t<T>>(value);
    }
    uint8_t bytes[sizeof(T)];
    // Fills from the last byte to the first, taking the lowest 8 bits each time. i has to be
    // signed, because the loop ends at -1.
    for (int i = sizeof(T) - 1; i >= 0; --i, v >>= 8) bytes[i] = static_cast<uint8_t>(v);
    return writeStream(s, bytes, sizeof(T)) == static_cast<int64_t>(sizeof(T));
}

}  // namespace

bool readU8(Stream* s, uint8_t& out) { return readBigEndian(s, out); }
bool readI16(Stream* s, int16_t& out) { return readBigEndian(s, out); }
bool readU16(Stream* s, uint16_t& out) { return readBigEndian(s, out); }
bool readI32(Stream* s, int32_t& out) { return readBigEndian(s, out); }
bool readU32(Stream* s, uint32_t& out) { return readBigEndian(s, out); }
bool readDouble(Stream* s, double& out) { return readBigEndian(s, out); }
bool writeU8(Stream* s, uint8_t v) { return writeBigEndian(s, v); }
bool writeI16(Stream* s, int16_t v) { return writeBigEndian(s, v); }
bool writeU16(Stream* s, uint16_t v) { return writeBigEndian(s, v); }
bool writeI32(Stream* s, int32_t v) { return writeBigEndian(s, v); }
bool writeU32(Stream* s, uint32_t v) { return writeBigEndian(s, v); }
bool writeDouble(Stream* s, double v) { return writeBigEndian(s, v); }

}  // namespace io

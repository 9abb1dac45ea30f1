// Compressing and inflating the player's compressed-file container with zlib.
#include "io/compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "base/error_codes.h"
#include "io/stream.h"
#include "platform/os/files.h"
#include "platform/os/filesystem.h"
#include "platform/platform.h"

namespace io {

namespace {

// Converts between plain data and a container made of a 4-byte magic, 4 reserved bytes and a zlib
// stream. Both directions open the source, refuse a destination that is the same file, and only
// then open the Destination. The inflate and deflate loops pump fixed-size pieces from the source
// stream into it. A run counts as complete only after keep() succeeds; on an earlier exit the
// Destination's destructor deletes the partial file. roomForFile estimates how much output a
// volume can take.
constexpr int kPiece = 16384;

// The plain file behind a stream name, or "" when it has none.
std::string backingFile(const std::string& name) {
    // A chunk name resolves to its container file. String chunks and names that do not parse give
    // "", which makes the callers skip the same-file check.
    if (!isChunkName(name)) return normalizePath(name);
    ChunkName chunk;
    if (parseChunkName(name, chunk) && !chunk.isString) return normalizePath(chunk.container);
    return {};
}

// The destination of a compression run; removed unless the run ends with keep().
class Destination {
public:
    explicit Destination(const std::string& path) : path_(path), stream_(openStream(path, StreamMode::Write)) {}
    ~Destination() {
        if (!stream_) return;
        // Must be asked while the stream is still open; the stream is then closed before its file
        // is deleted. The clipboard has no file to remove.
        bool remove = !kept_ && !streamIsClipboard(stream_.get());
        stream_.reset();
        if (remove) platform::deleteFile(normalizePath(path_));
    }
    Stream* get() const { return stream_.get(); }
    void limit(uint64_t maxBytes) { limit_ = maxBytes; }
    bool write(const void* data, int64_t count) {
        // written_ never exceeds limit_, so the subtraction cannot wrap, whereas adding count to
        // written_ could. With a limit of 10 and 8 written, a block of 3 is refused whole.
        if (static_cast<uint64_t>(count) > limit_ - written_) return false;
        written_ += static_cast<uint64_t>(count);
        return writeStream(stream_.get(), data, count) == count;
    }
    // Flushes and marks the file complete; false when the data did not arrive.
    bool keep() {
        kept_ = flushStream(stream_.get());
        return kept_;
    }
    uint64_t written() const { return written_; }

private:
    std::string path_;
    StreamPtr stream_;
    bool kept_ = false;
    uint64_t written_ = 0;
    uint64_t limit_ = kNoOutputLimit;
};

int32_t inflateInto(Stream* src, Destination& dst) {
    z_stream z;
    // Zeroed allocator fields make zlib use its own malloc and free, and inflateInit also reads
    // next_in and avail_in.
    memset(&z, 0, sizeof z);
    int ret = inflateInit(&z);
    if (ret != Z_OK) return zlibErrorCode(ret);
    unsigned char in[kPiece];
    unsigned char out[kPiece];
    int32_t err = 0;
    do {
        int64_t n = readStream(src, in, kPiece);
        if (n <= 0) {
            // Running out of input before Z_STREAM_END is an error either way: stopping short of
            // the source's end is a failed read, reaching it means the compressed data is cut off.
            err = streamPosition(src) < streamLength(src) ? ERR_READ : ERR_ZLIBDATA;
            break;
        }
        z.next_in = in;
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = out;
            z.avail_out = kPiece;
            ret = inflate(&z, Z_NO_FLUSH);
            if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
            // Z_BUF_ERROR is not fatal: it appears when the previous call filled `out` exactly and
            // no input is left. No output follows, the inner loop ends and the next piece is read.
            if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
                err = zlibErrorCode(ret);
                break;
            }
            int64_t have = kPiece - static_cast<int64_t>(z.avail_out);
            if (have > 0 && !dst.write(out, have)) {
                err = ERR_WRITE;
                break;
            }
        } while (z.avail_out == 0 && ret != Z_STREAM_END);
    } while (err == 0 && ret != Z_STREAM_END);
    inflateEnd(&z);
    return err;
}

int32_t deflateInto(Stream* src, Destination& dst) {
    z_stream z;
    memset(&z, 0, sizeof z);
    int ret = deflateInit(&z, Z_DEFAULT_COMPRESSION);
    if (ret != Z_OK) return zlibErrorCode(ret);
    unsigned char in[kPiece];
    unsigned char out[kPiece];
    int32_t err = 0;
    int flush = Z_NO_FLUSH;
    do {
        int64_t n = readStream(src, in, kPiece);
        // The position, not a short count, marks the end. A 40000-byte source arrives as 16384,
        // 16384 and 7232 bytes, and the third read switches to Z_FINISH. An empty source finishes
        // at once and still yields a valid zlib stream.
        bool atEnd = streamPosition(src) >= streamLength(src);
        if (n < kPiece && !atEnd) {
            err = ERR_READ;
            break;
        }
        flush = atEnd ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = in;
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = out;
            z.avail_out = kPiece;
            // Repeated while `out` comes back full, as more may be pending. Space left over means
            // the input is used up and, under Z_FINISH, that the stream's trailer has been
            // written.
            ret = deflate(&z, flush);
            if (ret == Z_STREAM_ERROR) {
                err = ERR_ZLIBSTREAM;
                break;
            }
            int64_t have = kPiece - static_cast<int64_t>(z.avail_out);
            if (have > 0 && !dst.write(out, have)) {
                err = ERR_WRITE;
                break;
            }
        } while (z.avail_out == 0);
    } while (err == 0 && flush != Z_FINISH);
    deflateEnd(&z);
    return err;
}

}  // namespace

// Z_STREAM_END counts as success. A stream asking for a preset dictionary is reported as bad data,
// since none is ever supplied.
int32_t zlibErrorCode(int zlibResult) {
    switch (zlibResult) {
        case Z_OK:
        case Z_STREAM_END: return 0;
        case Z_VERSION_ERROR: return ERR_ZLIBVERSION;
        case Z_BUF_ERROR: return ERR_UNKNOWN;
        case Z_MEM_ERROR: return ERR_MEM;
        case Z_NEED_DICT:
        case Z_DATA_ERROR: return ERR_ZLIBDATA;
        case Z_STREAM_ERROR: return ERR_ZLIBSTREAM;
        case Z_ERRNO: return ERR_ZLIBIO;
        default: return ERR_UNKNOWN;
    }
}

int32_t decompressContainer(const std::string& srcPath, uint64_t offset, const char magic[4],
                            const std::string& dstPath, uint64_t* outSize, uint64_t maxOutput) {
    // Cleared first, so every failure below reports a size of 0.
    if (outSize) *outSize = 0;
    StreamPtr src(openStream(srcPath, StreamMode::Read));
    if (!src) return ERR_READFILE;
    char head[4];
    // A larger offset would turn negative in the cast to the signed seek position.
    if (offset > static_cast<uint64_t>(INT64_MAX) ||
        !seekStream(src.get(), static_cast<int64_t>(offset), SeekOrigin::Begin) ||
        readStream(src.get(), head, 4) != 4 || memcmp(head, magic, 4) != 0)
        return ERR_PAKFORMAT;
    // The reserved bytes are skipped without a check. The magic has already matched, so a file
    // ending here is damaged data rather than a wrong format.
    char reserved[4];
    if (readStream(src.get(), reserved, 4) != 4) return ERR_ZLIBDATA;
    // Writing over the source would destroy it, and removing a failed
    // destination would then delete it.
    std::string source = backingFile(srcPath);
    if (!source.empty() && platform::sameFile(source, normalizePath(dstPath))) return ERR_WRITEFILE;
    Destination dst(dstPath);
    if (!dst.get()) return ERR_WRITEFILE;
    // Has to come before the first write; until then the limit is kNoOutputLimit.
    dst.limit(maxOutput);
    int32_t err = inflateInto(src.get(), dst);
    if (err == 0 && !dst.keep()) err = ERR_WRITE;
    if (err == 0 && outSize) *outSize = dst.written();
    return err;
}

uint64_t roomForFile(const std::string& path) {
    std::string full = platform::absolutePath(normalizePath(path));
    size_t slash = full.find_last_of('/');
    // The volume is looked up by the parent directory, as the file may not exist yet: /data/a.bin
    // gives /data, and /a.bin gives the root.
    std::string directory = slash == std::string::npos || slash == 0 ? "/" : full.substr(0, slash);
    platform::VolumeSpace space;
    if (!platform::volumeSpace(directory, space) || space.blockSize == 0) return kNoOutputLimit;
    uint64_t freeBlocks = space.totalBlocks - space.usedBlocks;
    // Dividing first detects a product that would overflow 64 bits.
    if (freeBlocks > kNoOutputLimit / space.blockSize) return kNoOutputLimit;
    uint64_t room = freeBlocks * space.blockSize;
    platform::PathInfo existing;
    // Replacing a file frees its blocks, so its size counts as room: 600 free blocks of 4096 bytes
    // and an old file of 1000 give 2458600. The min keeps the sum from wrapping.
    if (platform::pathInfo(full, existing) && !existing.isDirectory && existing.size > 0)
        room += std::min<uint64_t>(static_cast<uint64_t>(existing.size), kNoOutputLimit - room);
    return room;
}

int32_t compressContainer(const std::string& srcPath, const std::string& dstPath, const char magic[4],
                          uint64_t* outSize) {
    if (outSize) *outSize = 0;
    StreamPtr src(openStream(srcPath, StreamMode::Read));
    if (!src) return ERR_READFILE;
    std::string source = backingFile(srcPath);
    if (!source.empty() && platform::sameFile(source, normalizePath(dstPath))) return ERR_WRITEFILE;
    Destination dst(dstPath);
    if (!dst.get()) return ERR_WRITEFILE;
    static constexpr char kReserved[4] = {0, 0, 0, 0};
    int32_t err = 0;
    // The header goes through the same counter, so the reported size is the compressed length plus
    // 8.
    if (!dst.write(magic, 4) || !dst.write(kReserved, 4)) err = ERR_WRITE;
    if (err == 0) err = deflateInto(src.get(), dst);
    // Flushing comes last, and a failure there also leaves the file unkept, so it is removed on
    // return.
    if (err == 0 && !dst.keep()) err = ERR_WRITE;
    if (err == 0 && outSize) *outSize = dst.written();
    return err;
}

}  // namespace io

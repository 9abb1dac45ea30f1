// MD5 and CRC-32 of whole streams.
#include "libs/core/dos/file_digest.h"

#include <zlib.h>

#include "libs/core/common/md5.h"
#include "io/stream.h"

namespace core {

namespace {
// Both digests run the same loop: read a piece of kPiece bytes, feed it to the running checksum,
// and stop at the first read that brings less than a full piece. Such a short read may mean the
// end or an error, so each function then compares position with length and returns false if bytes
// remain, leaving its output unset.
constexpr int64_t kPiece = 16384;
}

bool streamMd5(io::Stream* s, std::string& hexOut) {
    Md5 md5;
    unsigned char piece[kPiece];
    while (true) {
        int64_t n = io::readStream(s, piece, kPiece);
        if (n > 0) md5.update(piece, static_cast<size_t>(n));
        if (n < kPiece) break;
    }
    if (io::streamPosition(s) < io::streamLength(s)) return false;
    static const char kHex[] = "0123456789abcdef";
    hexOut.clear();
    for (uint8_t byte : md5.finish()) {
        // High half first: 0x3A becomes "3a".
        hexOut += kHex[byte >> 4];
        hexOut += kHex[byte & 15];
    }
    return true;
}

bool streamCrc32(io::Stream* s, uint32_t& out) {
    uLong crc = crc32(0L, Z_NULL, 0);
    unsigned char piece[kPiece];
    while (true) {
        int64_t n = io::readStream(s, piece, kPiece);
        if (n > 0) crc = crc32(crc, piece, static_cast<uInt>(n));
        if (n < kPiece) break;
    }
    if (io::streamPosition(s) < io::streamLength(s)) return false;
    out = static_cast<uint32_t>(crc);
    return true;
}

}  // namespace core

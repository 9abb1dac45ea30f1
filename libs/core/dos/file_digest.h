// Checksums of whole files: MD5 and zlib's CRC-32.
#pragma once

#include <cstdint>
#include <string>

namespace io {
struct Stream;
}

namespace core {

// Digests of the stream's bytes from its position to its end (MD5 as 32
// lower-case hexadecimal digits). False when the stream ends before its
// length (a read error).
bool streamMd5(io::Stream* s, std::string& hexOut);
bool streamCrc32(io::Stream* s, uint32_t& out);

}  // namespace core

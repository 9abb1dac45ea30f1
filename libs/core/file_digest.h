// Checksums of whole files: MD5 and zlib's CRC-32.
#pragma once

#include <cstdint>
#include <string>

namespace core {

struct Stream;

// Digests of the stream's bytes from its position to its end (MD5 as 32
// lower-case hexadecimal digits). False when the stream ends before its
// length (a read error).
bool streamMd5(Stream* s, std::string& hexOut);
bool streamCrc32(Stream* s, uint32_t& out);

}  // namespace core

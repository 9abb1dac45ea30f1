// The player's compressed-file container: 4 magic bytes, 4 reserved zero
// bytes, then one zlib stream holding the whole original file.
#pragma once

#include <cstdint>
#include <string>

namespace io {

// "LVPK" marks files written by CompressFile; "LVZ" and a 0 byte marks a
// compressed applet.
inline constexpr char kPackMagic[4] = {'L', 'V', 'P', 'K'};
inline constexpr char kCompressedAppletMagic[4] = {'L', 'V', 'Z', '\0'};

// Inflates the container found at byte offset of srcPath (a plain path or a
// virtual name) into dstPath, in fixed-size pieces so that memory stays
// bounded whatever the data inflates to. Returns 0 or:
//   ERR_READFILE   the source cannot be opened;
//   ERR_PAKFORMAT  the 4 bytes at offset are not magic (or missing);
//   ERR_WRITEFILE  the destination cannot be created, or is the source itself;
//   ERR_ZLIBDATA   corrupt data, a preset dictionary, or data that ends
//                  before the stream does;
//   ERR_ZLIBSTREAM, ERR_ZLIBVERSION, ERR_ZLIBIO, ERR_MEM, ERR_UNKNOWN  other zlib results;
//   ERR_READ / ERR_WRITE  the system failed to read the source / write the destination.
// Failures of the header checks (source, magic, the 4 reserved bytes, the
// destination being the source) come before the destination is opened and
// leave it untouched; on any later failure the destination is removed, so a
// destination file is never left looking complete.
// outSize, when given, receives the number of bytes written. Output beyond
// maxOutput bytes is ERR_WRITE (as a full disk would be), so that a small
// hostile input cannot fill the disk.
inline constexpr uint64_t kNoOutputLimit = UINT64_MAX;
int32_t decompressContainer(const std::string& srcPath, uint64_t offset, const char magic[4],
                            const std::string& dstPath, uint64_t* outSize = nullptr,
                            uint64_t maxOutput = kNoOutputLimit);

// The room a file written at path may take: the free space of its volume plus
// what the file itself holds now (it is replaced). kNoOutputLimit when unknown.
uint64_t roomForFile(const std::string& path);

// Deflates srcPath at zlib's default level into dstPath as magic, 4 zero bytes
// and one zlib stream. Errors as above (ERR_READ for a source that ends before
// its length); a failed destination is removed. outSize receives the bytes written.
int32_t compressContainer(const std::string& srcPath, const std::string& dstPath, const char magic[4],
                          uint64_t* outSize = nullptr);

// The error code of a zlib result (0 for Z_OK and Z_STREAM_END).
int32_t zlibErrorCode(int zlibResult);

}  // namespace io

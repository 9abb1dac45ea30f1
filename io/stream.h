// The buffered stream under every loader and file command: plain files,
// windows into bigger files, strings held in memory and the clipboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "io/virtual_names.h"

namespace io {

enum class StreamMode { Read = 0, Write = 1, ReadWrite = 2 };
enum class SeekOrigin { Current, Begin, End };

// The stream record; opaque to its users. Positions and lengths seen through
// the functions below are always relative to the stream's window.
struct Stream;

// Opens a plain path (normalised first) or a virtual name:
//   ":::chunk..." names open read-only windows (any other mode fails);
//   ":::chunkS..." names open the VM string only when the installed resolver
//     maps the reference to exactly the address the name carries and the size
//     fits that string — an address from a name is never dereferenced itself;
//   ":::clipboard" opens for writing only; the text goes to the clipboard on close.
// Write creates or truncates; ReadWrite opens or creates without truncating.
// Returns nullptr on any failure; the caller reports its own error code.
Stream* openStream(const std::string& name, StreamMode mode);

// A read-only stream over size bytes that the caller keeps alive.
Stream* openMemoryStream(const void* data, size_t size);

// Writes pending data, closes the file and frees the record. nullptr is allowed.
// Writers that must know whether their data arrived call flushStream first.
void closeStream(Stream* s);
struct StreamCloser {
    void operator()(Stream* s) const { closeStream(s); }
};
using StreamPtr = std::unique_ptr<Stream, StreamCloser>;

// Writes buffered data to the file. False when the system refused some of it.
bool flushStream(Stream* s);

// Forgets bytes read ahead and takes note of a plain file's current size,
// so that the next read asks the system again (unbuffered file handles then
// see what other handles wrote).
void refreshStream(Stream* s);

// How many open streams read the VM string behind this ":::chunkS"
// reference; the string must stay alive while this is not 0.
int openStringStreams(int reference);

// The next byte 0..255, or -1 at the end of the window (or on a read error).
int readStreamByte(Stream* s);
// Reads up to count bytes; fewer only at the end of the window or on an error.
int64_t readStream(Stream* s, void* buf, int64_t count);
// Writes count bytes at the position; returns how many were accepted
// (0 for read-only streams).
int64_t writeStream(Stream* s, const void* buf, int64_t count);

// Moves the position. Negative results fail and leave the position. From the
// end is refused on the clipboard stream (with a printed message).
bool seekStream(Stream* s, int64_t offset, SeekOrigin origin);
int64_t streamPosition(Stream* s);
// The window or file length. Files opened for writing report their current
// size; -1 when it cannot be known (the clipboard).
int64_t streamLength(Stream* s);

StreamMode streamMode(const Stream* s);
bool streamIsWindow(const Stream* s);     // a ":::chunk" or ":::chunkS" name
bool streamIsClipboard(const Stream* s);

// Big-endian values. Readers return false and leave out unchanged when the
// window ends first; writers return false when not every byte was written.
bool readU8(Stream* s, uint8_t& out);
bool readI16(Stream* s, int16_t& out);
bool readU16(Stream* s, uint16_t& out);
bool readI32(Stream* s, int32_t& out);
bool readU32(Stream* s, uint32_t& out);
bool readDouble(Stream* s, double& out);
bool writeU8(Stream* s, uint8_t v);
bool writeI16(Stream* s, int16_t v);
bool writeU16(Stream* s, uint16_t v);
bool writeI32(Stream* s, int32_t v);
bool writeU32(Stream* s, uint32_t v);
bool writeDouble(Stream* s, double v);

}  // namespace io

// Plain file access by explicit offsets, used by the buffered stream layer.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class FileAccess { Read, Write, ReadWrite };

// An open file of the operating system; kNoFile when none.
using FileHandle = int;
constexpr FileHandle kNoFile = -1;

// Opens a path. Write creates or truncates; ReadWrite opens an existing file
// or creates a new one without truncating. Directories are refused.
FileHandle openFile(const std::string& path, FileAccess access);
void closeFile(FileHandle file);

// Reads up to count bytes at offset; fewer only at the end of the file.
// Returns the number of bytes read, or -1 on an error.
int64_t readFileAt(FileHandle file, void* buffer, int64_t count, int64_t offset);
// Writes all count bytes at offset. Returns the number written (count unless
// an error stopped it), or -1 when nothing could be written.
int64_t writeFileAt(FileHandle file, const void* buffer, int64_t count, int64_t offset);

// Current size of an open file, or -1 when the system cannot tell.
int64_t fileSize(FileHandle file);

// True when both paths name the same existing file (links included).
bool sameFile(const std::string& a, const std::string& b);

}  // namespace platform

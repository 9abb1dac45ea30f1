// Memory blocks: raw byte buffers of type MEMORY with bounds-checked access.
// Every offset and length a script passes is checked against the block
// before any byte is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/objects.h"

namespace core {

struct MemBlockRecord {
    fw::ObjectHeader header;  // first member: the record is found through its header
    std::vector<uint8_t> bytes;
};

inline MemBlockRecord* asMemBlock(fw::ObjectHeader* header) { return reinterpret_cast<MemBlockRecord*>(header); }

fw::ObjectList& memBlockList();
void freeMemBlock(vm::VmState* L, MemBlockRecord* block);
void freeAllMemBlocks(vm::VmState* L);

// Whether [offset, offset + count) lies inside a block of `size` bytes
// (count >= 0; no overflow for any values).
bool rangeInside(int64_t offset, int64_t count, size_t size);

// Big-endian integers of 1, 2 or 4 bytes.
uint32_t readBigEndian(const uint8_t* p, int width);
void writeBigEndian(uint8_t* p, int width, uint32_t value);

// Peek's text without a length: printable characters (Latin-1), blanks,
// line feeds, tabs and carriage returns from offset up to the first other
// byte or the end of the block.
std::string readPrintable(const std::vector<uint8_t>& bytes, size_t offset);

// DumpMem's lines for bytes [offset, offset + length): "%.8x: ", the bytes
// as "%.2x ", three blanks per missing byte, the characters, a line feed.
std::string dumpLines(const std::vector<uint8_t>& bytes, size_t offset, size_t length);

// How ReadMem and WriteMem reach the files of the dos library, which owns
// the FILE objects. The dos library installs these at registration.
struct FileBlockIo {
    // ERR_NONE, or the error of looking the file up (ERR_FINDFILE with its
    // id as error number, ERR_FINDARRAY) or of its mode (ERR_WRITEONLY when
    // reading a write-only file, ERR_READONLY when writing a read-only one).
    int32_t (*check)(vm::VmState* L, fw::ObjectRef file, bool writing) = nullptr;
    // Moves up to count bytes at the file position, advancing it; *done
    // receives the bytes moved. Returns ERR_NONE or an error code.
    int32_t (*read)(vm::VmState* L, fw::ObjectRef file, uint8_t* to, size_t count, size_t* done) = nullptr;
    int32_t (*write)(vm::VmState* L, fw::ObjectRef file, const uint8_t* from, size_t count, size_t* done) = nullptr;
};
void setFileBlockIo(const FileBlockIo& io);
const FileBlockIo& fileBlockIo();

}  // namespace core

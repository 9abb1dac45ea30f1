// Memory block records, range checks and the dump format.
#include "libs/core/memblock/memblock.h"

#include <cstdio>

namespace core {
namespace {

// Codes 0x7F to 0x9F are control characters in Latin-1 and are left out along with those below
// 0x20.
bool isPrintable(uint8_t c) { return (c >= 0x20 && c < 0x7F) || c >= 0xA0; }

FileBlockIo& currentFileIo() {
    static FileBlockIo io;
    return io;
}

}  // namespace

// The one list that owns the live blocks. It is created on first use, and its address stays valid
// for the object registry.
fw::ObjectList& memBlockList() {
    static fw::ObjectList list;
    return list;
}

// Unlinking comes first, so the list does not keep a pointer to the deleted record. With a null L
// the object data is not released through the VM.
void freeMemBlock(vm::VmState* L, MemBlockRecord* block) {
    fw::unlinkObject(memBlockList(), &block->header);
    if (L) fw::freeObjectData(L, block->header.objectData);
    delete block;
}

void freeAllMemBlocks(vm::VmState* L) {
    while (fw::ObjectHeader* head = memBlockList().head) freeMemBlock(L, asMemBlock(head));
}

// Two non-negative 64-bit signed values cannot overflow an unsigned sum. For 16 bytes, offset 10
// with count 6 ends at 16 and fits, and a count of 0 at offset 16 is accepted too.
bool rangeInside(int64_t offset, int64_t count, size_t size) {
    if (offset < 0 || count < 0) return false;
    uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(count);
    return end <= size;
}

// The first byte ends up highest: 01 02 gives 0x0102, or 258.
uint32_t readBigEndian(const uint8_t* p, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | p[i];
    return value;
}

// Fills from the last byte backwards, and bits beyond the width are dropped: 258 written as one
// byte stores 2.
void writeBigEndian(uint8_t* p, int width, uint32_t value) {
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

std::string readPrintable(const std::vector<uint8_t>& bytes, size_t offset) {
    std::string text;
    for (size_t i = offset; i < bytes.size(); ++i) {
        uint8_t c = bytes[i];
        if (!isPrintable(c) && c != '\n' && c != '\t' && c != '\r') break;
        text += static_cast<char>(c);
    }
    return text;
}

// The range is not checked here; the caller must have made sure that offset + length lies inside
// bytes.
std::string dumpLines(const std::vector<uint8_t>& bytes, size_t offset, size_t length) {
    std::string out;
    char buf[16];
    for (size_t line = 0; line < length; line += 16) {
        // The last line may be short: a length of 20 gives lines of 16 and 4 bytes. The hex
        // columns are padded to 16 so that the characters line up.
        size_t n = length - line < 16 ? length - line : 16;
        const uint8_t* p = bytes.data() + offset + line;
        snprintf(buf, sizeof buf, "%.8zx: ", offset + line);
        out += buf;
        for (size_t i = 0; i < 16; ++i) {
            if (i < n) {
                snprintf(buf, sizeof buf, "%.2x ", p[i]);
                out += buf;
            } else {
                out += "   ";
            }
        }
        for (size_t i = 0; i < n; ++i) out += isPrintable(p[i]) ? static_cast<char>(p[i]) : '.';
        out += '\n';
    }
    return out;
}

// Stores a copy of the function pointers, so the caller's struct need not outlive the call.
void setFileBlockIo(const FileBlockIo& io) { currentFileIo() = io; }
const FileBlockIo& fileBlockIo() { return currentFileIo(); }

}  // namespace core

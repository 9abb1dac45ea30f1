// The memblock library's commands. Failures are returned as codes (with
// their error argument set) so that the script's error policy applies.
#include <cstring>
#include <new>
#include <string>

#include "framework/args.h"
#include "framework/debug_device.h"
#include "base/error_codes.h"
#include "framework/error_report.h"
#include "libs/core/memblock/memblock.h"
#include "libs/core/memblock/memblock_library.h"

namespace core {

using vm::VmState;
namespace {

// The integer types share their values with the width constants in math_ops.h.
enum MemType : int32_t { MEM_LONG = 1, MEM_STRING = 3, MEM_SHORT = 6, MEM_BYTE = 7 };
// A block larger than this is refused with ERR_MEM rather than attempted.
constexpr double kMaxBlockBytes = 2147483647.0;

// The width in bytes of an integer type, or 0.
int integerWidth(int32_t type) {
    switch (type) {
    case MEM_LONG: return 4;
    case MEM_SHORT: return 2;
    case MEM_BYTE: return 1;
    default: return 0;
    }
}

// The block named by the argument, or nullptr with the not-found code in err.
MemBlockRecord* findBlock(VmState* L, int index, int32_t& err) {
    // A script names a block either by handle or by id. The id is recorded as the error number
    // because only that form has a number to report. err is written only on failure.
    fw::ObjectRef ref = fw::readObjectRef(L, index);
    if (fw::ObjectHeader* header = fw::findInList(memBlockList(), ref)) return asMemBlock(header);
    if (ref.handle) {
        err = ERR_FINDARRAY;
    } else {
        fw::setErrorNumber(ref.id);
        err = ERR_FINDMEMBLK;
    }
    return nullptr;
}

// A fraction is cut toward zero, and a missing argument yields the default unconverted.
int64_t optLong(VmState* L, int index, int64_t defaultValue) {
    return fw::hasArg(L, index) ? static_cast<int64_t>(fw::checkNumber(L, index)) : defaultValue;
}

// Moves count bytes between a file of the dos library and a block.
int transfer(VmState* L, bool writing) {
    // Checks run from the block to the count, the offset, the file and finally the range, so the
    // first failing one determines the code the script sees.
    fw::checkArgCount(L, 3, 4);
    fw::ObjectRef file = fw::readObjectRef(L, 1);
    int32_t err = 0;
    MemBlockRecord* block = findBlock(L, 2, err);
    if (!block) return err;
    int64_t count = static_cast<int64_t>(fw::checkNumber(L, 3));
    int64_t offset = optLong(L, 4, 0);
    // Nothing to move counts as success, and the file is not even looked up. A missing block has
    // already been reported above.
    if (count <= 0) return 0;
    if (offset < 0) return ERR_WRONGUSAGE;
    const FileBlockIo& io = fileBlockIo();
    // The callbacks stay null until the dos library installs them.
    if (!io.check) {
        // Without the dos library there are no files to find.
        if (file.handle) return ERR_FINDARRAY;
        fw::setErrorNumber(file.id);
        return ERR_FINDFILE;
    }
    if (int32_t e = io.check(L, file, writing)) return e;
    // Must precede the pointer arithmetic and the transfer, since the callbacks receive only a
    // pointer and a count and cannot check the block's size.
    if (!rangeInside(offset, count, block->bytes.size())) return ERR_MEMRANGE;
    size_t done = 0;
    uint8_t* p = block->bytes.data() + offset;
    int32_t e = writing ? io.write(L, file, p, static_cast<size_t>(count), &done)
                        : io.read(L, file, p, static_cast<size_t>(count), &done);
    if (e) return e;
    // A short transfer is an error even if the callback reported none. The bytes already moved
    // stay where they are.
    if (done < static_cast<size_t>(count)) return writing ? ERR_WRITE : ERR_READ;
    return 0;
}

}  // namespace

// The new block is completely allocated before an old one with the same id is freed, so a failed
// allocation leaves the old block usable.
int cmdAllocMem(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    double size = fw::checkNumber(L, 2);
    // Written as a negation so that NaN is refused as well; it would pass a test for size <= 0.
    if (!(size > 0)) return ERR_WRONGUSAGE;
    if (size > kMaxBlockBytes) return ERR_MEM;
    auto block = new (std::nothrow) MemBlockRecord;
    if (!block) return ERR_MEM;
    try {
        // Zeroed rather than left as it was, so no old heap contents leak.
        block->bytes.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        // The record is not yet linked, so nothing else would free it.
        delete block;
        return ERR_MEM;
    }
    if (!id.isNil)
        if (fw::ObjectHeader* old = fw::findById(memBlockList(), id.id)) freeMemBlock(L, asMemBlock(old));
    fw::linkNewObject(memBlockList(), &block->header, fw::OT_MEMORY, id);
    // A block with an id is found by that id and returns nothing; only one created with a nil id
    // hands its handle to the script.
    if (!id.isNil) return 0;
    vm::vmPushLightUserdata(L, fw::objectHandle(&block->header));
    return 1;
}

int cmdFreeMem(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    MemBlockRecord* block = findBlock(L, 1, err);
    if (!block) return err;
    freeMemBlock(L, block);
    return 0;
}

// The type is the fourth argument but is read before the value, because it decides whether
// argument 3 is taken as a string or an integer.
int cmdPoke(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    int32_t err = 0;
    MemBlockRecord* block = findBlock(L, 1, err);
    if (!block) return err;
    int64_t offset = static_cast<int64_t>(fw::checkNumber(L, 2));
    int32_t type = fw::optInteger(L, 4, MEM_LONG);
    if (type == MEM_STRING) {
        size_t length = 0;
        const char* text = fw::checkString(L, 3, &length);
        // The text and its terminating 0 byte must fit.
        if (!rangeInside(offset, static_cast<int64_t>(length) + 1, block->bytes.size())) return ERR_MEMRANGE;
        memcpy(block->bytes.data() + offset, text, length);
        // Stores the terminator explicitly, since memcpy copied only the length bytes. The range
        // check above reserved its place: "abc" needs 4 bytes.
        block->bytes[offset + length] = 0;
        return 0;
    }
    int width = integerWidth(type);
    if (!width) return ERR_WRONGUSAGE;
    // Only the low bytes that fit the width are stored, so 258 written as MEM_BYTE leaves 2.
    uint32_t value = static_cast<uint32_t>(fw::checkInteger(L, 3));
    if (!rangeInside(offset, width, block->bytes.size())) return ERR_MEMRANGE;
    writeBigEndian(block->bytes.data() + offset, width, value);
    return 0;
}

// A string read has two forms: without a length it stops at the first unprintable byte, with one
// it returns exactly that many bytes, zeros included.
int cmdPeek(VmState* L) {
    fw::checkArgCount(L, 2, 4);
    int32_t err = 0;
    MemBlockRecord* block = findBlock(L, 1, err);
    if (!block) return err;
    int64_t offset = static_cast<int64_t>(fw::checkNumber(L, 2));
    int32_t type = fw::optInteger(L, 3, MEM_LONG);
    int64_t length = optLong(L, 4, 0);
    const std::vector<uint8_t>& bytes = block->bytes;
    if (type == MEM_STRING) {
        if (length < 0) return ERR_WRONGUSAGE;
        if (length == 0) {
            // At least one byte must exist at the offset, so reading right at the end of the block
            // is an error rather than an empty string.
            if (!rangeInside(offset, 1, bytes.size())) return ERR_MEMRANGE;
            std::string text = readPrintable(bytes, static_cast<size_t>(offset));
            vm::vmPushBytes(L, text.data(), text.size());
            return 1;
        }
        if (!rangeInside(offset, length, bytes.size())) return ERR_MEMRANGE;
        vm::vmPushBytes(L, reinterpret_cast<const char*>(bytes.data() + offset), static_cast<size_t>(length));
        return 1;
    }
    int width = integerWidth(type);
    if (!width) return ERR_WRONGUSAGE;
    if (!rangeInside(offset, width, bytes.size())) return ERR_MEMRANGE;
    // The value is unsigned: four bytes FF read as MEM_LONG give 4294967295, not -1.
    vm::vmPushNumber(L, readBigEndian(bytes.data() + offset, width));
    return 1;
}

// count is in bytes, not in values: a count of 8 with MEM_SHORT writes four values.
int cmdFillMem(VmState* L) {
    fw::checkArgCount(L, 3, 5);
    int32_t err = 0;
    MemBlockRecord* block = findBlock(L, 1, err);
    if (!block) return err;
    uint32_t value = static_cast<uint32_t>(fw::checkInteger(L, 2));
    int64_t count = static_cast<int64_t>(fw::checkNumber(L, 3));
    int64_t offset = optLong(L, 4, 0);
    int32_t type = fw::optInteger(L, 5, MEM_BYTE);
    // Comes before the range and type checks, so a count of 0 succeeds whatever the offset and
    // type.
    if (count <= 0) return 0;
    if (!rangeInside(offset, count, block->bytes.size())) return ERR_MEMRANGE;
    int width = integerWidth(type);
    // The width is tested first because the remainders divide by it. Requiring whole multiples
    // keeps the loop from writing past the checked range with its last value.
    if (!width || offset % width != 0 || count % width != 0) return ERR_WRONGUSAGE;
    uint8_t* p = block->bytes.data() + offset;
    for (int64_t i = 0; i < count; i += width) writeBigEndian(p + i, width, value);
    return 0;
}

int cmdCopyMem(VmState* L) {
    fw::checkArgCount(L, 3, 5);
    int32_t err = 0;
    MemBlockRecord* source = findBlock(L, 1, err);
    if (!source) return err;
    MemBlockRecord* destination = findBlock(L, 2, err);
    if (!destination) return err;
    int64_t count = static_cast<int64_t>(fw::checkNumber(L, 3));
    int64_t sourceOffset = optLong(L, 4, 0);
    int64_t destinationOffset = optLong(L, 5, 0);
    if (count <= 0) return 0;
    if (sourceOffset < 0 || destinationOffset < 0) return ERR_MEMRANGE;
    // memcpy requires areas that do not overlap, so copying within one block is refused outright,
    // even for separate ranges. A count of 0 has already returned success.
    if (source == destination) return ERR_WRONGUSAGE;
    if (!rangeInside(sourceOffset, count, source->bytes.size()) ||
        !rangeInside(destinationOffset, count, destination->bytes.size()))
        return ERR_MEMRANGE;
    memcpy(destination->bytes.data() + destinationOffset, source->bytes.data() + sourceOffset,
           static_cast<size_t>(count));
    return 0;
}

int cmdReadMem(VmState* L) { return transfer(L, false); }
int cmdWriteMem(VmState* L) { return transfer(L, true); }

// Here the length precedes the offset in the argument list. Any length of 0 or less means up to
// the end of the block.
int cmdDumpMem(VmState* L) {
    fw::checkArgCount(L, 1, 3);
    int32_t err = 0;
    MemBlockRecord* block = findBlock(L, 1, err);
    if (!block) return err;
    int64_t length = optLong(L, 2, 0);
    int64_t offset = optLong(L, 3, 0);
    if (offset < 0) return ERR_WRONGUSAGE;
    int64_t size = static_cast<int64_t>(block->bytes.size());
    // No length: everything from the offset to the end of the block.
    if (length <= 0) length = size - offset;
    // An offset beyond the end makes the derived length negative: 16 - 20 = -4 is refused here,
    // before the casts to size_t. An offset exactly at the end prints nothing.
    if (length < 0 || !rangeInside(offset, length, block->bytes.size())) return ERR_MEMRANGE;
    fw::writeDebugText(dumpLines(block->bytes, static_cast<size_t>(offset), static_cast<size_t>(length)));
    return 0;
}

}  // namespace core

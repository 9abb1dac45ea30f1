// Writing and reading table streams.
#include "libs/core/dos/table_stream.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "libs/core/dos/function_stream.h"
#include "io/stream.h"

namespace core {

namespace {

// Saves a tree of VM tables as typed bytes and rebuilds it. writeTableStream walks the tree twice
// with TableWriter, once to check and once to write, and both walks run the same code so that they
// agree on what is accepted. table() and pair() call each other for nested tables, and readPairs
// recurses in the same shape. Intermediate values live on the VM stack; the two public functions
// reset its top, which lets the inner ones return an error from any depth.
enum : uint8_t { kEnd = 0, kNumber = 2, kString = 3, kTable = 4, kFunction = 5 };

// One pass over a table tree: the first checks everything, the second writes.
class TableWriter {
public:
    TableWriter(vm::VmState* L, io::Stream* s, bool text, bool writing) : L_(L), s_(s), text_(text), writing_(writing) {}

    // The table at the absolute index `table`: its pairs and the end byte.
    int32_t table(int table, int depth) {
        // Depth starts at 1 for the outermost table, so 200 levels pass and the 201st is refused.
        if (depth > kMaxTableDepth) return ERR_STACK;
        const void* self = vm::vmToPointer(L_, table);
        // Only the tables now open are compared. A table reached twice side by side is fine and is
        // written out twice; one found inside itself would never end.
        for (const void* p : path_)
            if (p == self) return ERR_WRONGUSAGE;
        if (!vm::vmCheckStack(L_, 4)) return ERR_STACK;
        path_.push_back(self);
        // A nil key starts the traversal; each vmNext takes the previous key and leaves the next
        // key and value.
        vm::vmPushNil(L_);
        while (vm::vmNext(L_, table)) {
            if (int32_t err = pair(depth)) return err;
            vm::vmSetTop(L_, vm::vmGetTop(L_) - 1);  // keep the key for the next step
        }
        // Error returns skip this pop, which does no harm because a writer object serves a single
        // walk and is then dropped.
        path_.pop_back();
        return put(kEnd) ? 0 : ERR_WRITE;
    }

private:
    // Key at -2, value at -1.
    int32_t pair(int depth) {
        int keyType = vm::vmType(L_, -2);
        // The key is judged before the value, so an unsupported key is an error even where the
        // value would have been left out.
        if (keyType != vm::VT_NUMBER && keyType != vm::VT_STRING) return ERR_WRONGUSAGE;
        int valueType = vm::vmType(L_, -1);
        bool stored = valueType == vm::VT_NUMBER || valueType == vm::VT_STRING || valueType == vm::VT_TABLE ||
                      valueType == vm::VT_FUNCTION || valueType == vm::VT_LIGHTUSERDATA ||
                      valueType == vm::VT_USERDATA;
        // This must be decided before the key is written, or the stream would hold a key without a
        // value.
        if (!stored) return 0;
        if (valueType == vm::VT_FUNCTION && vm::vmIsNativeFunction(L_, -1)) return ERR_NOLVFUNC;
        bool ok = true;
        if (keyType == vm::VT_NUMBER) ok = put(kNumber) && putDouble(vm::vmToNumber(L_, -2));
        else ok = putString(-2);
        switch (valueType) {
            case vm::VT_NUMBER: ok = ok && put(kNumber) && putDouble(vm::vmToNumber(L_, -1)); break;
            // Userdata cannot be saved, but its key is kept with the number 0.
            case vm::VT_LIGHTUSERDATA:
            case vm::VT_USERDATA: ok = ok && put(kNumber) && putDouble(0); break;
            case vm::VT_STRING: ok = ok && putString(-1); break;
            case vm::VT_TABLE:
                if (!ok || !put(kTable)) return ERR_WRITE;
                // The value is on top of the stack, so the top is its absolute index. A relative
                // -1 would stop pointing at it once table() pushes its own key.
                return table(vm::vmGetTop(L_), depth + 1);
            case vm::VT_FUNCTION:
                if (!ok || !put(kFunction)) return ERR_WRITE;
                // The function is on top, where writeFunctionRecord expects it. The checking walk
                // skips the dump, having already refused native functions above.
                return writing_ ? writeFunctionRecord(L_, s_, text_) : 0;
        }
        return ok ? 0 : ERR_WRITE;
    }

    // In the checking walk each put succeeds without touching the stream.
    bool put(uint8_t byte) { return !writing_ || io::writeU8(s_, byte); }
    bool putDouble(double v) { return !writing_ || io::writeDouble(s_, v); }
    // A string key or value: type byte, u32 length, bytes.
    bool putString(int index) {
        if (!writing_) return true;
        // The key may not be converted in place (that would break the traversal): it is a string already.
        size_t length = static_cast<size_t>(vm::vmStringLength(L_, index));
        const char* bytes = vm::vmToString(L_, index);
        // A length that does not fit the u32 field ends up as ERR_WRITE in pair().
        if (length > UINT32_MAX) return false;
        return io::writeU8(s_, kString) && io::writeU32(s_, static_cast<uint32_t>(length)) &&
               (length == 0 || io::writeStream(s_, bytes, static_cast<int64_t>(length)) == static_cast<int64_t>(length));
    }

    vm::VmState* L_;
    io::Stream* s_;
    bool text_;
    bool writing_;
    std::vector<const void*> path_;  // the tables being written, outermost first
};

// The n bytes at the position, checked against what the stream holds first.
bool readBytes(io::Stream* s, uint32_t n, std::string& out) {
    // Comparing with the bytes left before resizing keeps a false length in damaged data from
    // asking for a huge buffer.
    int64_t left = io::streamLength(s) - io::streamPosition(s);
    if (left < 0 || n > static_cast<uint64_t>(left)) return false;
    out.resize(n);
    return n == 0 || io::readStream(s, out.data(), n) == static_cast<int64_t>(n);
}

// Reads the pairs of one table up to its end byte and pushes the table.
int32_t readPairs(vm::VmState* L, io::Stream* s, int depth) {
    if (depth > kMaxTableDepth) return ERR_STACK;
    if (!vm::vmCheckStack(L, 4)) return ERR_STACK;
    vm::vmNewTable(L);
    // The absolute index stays valid while keys, values and nested tables are pushed above it.
    int table = vm::vmGetTop(L);
    std::string bytes;
    while (true) {
        uint8_t type;
        // Running out of data here is an error, since a table ends only with its end byte.
        if (!io::readU8(s, type)) return ERR_READRANGE;
        if (type == kEnd) return 0;
        if (type == kNumber) {
            double key;
            if (!io::readDouble(s, key)) return ERR_READRANGE;
            // NaN compares unequal even to itself, so it cannot serve as a key.
            if (std::isnan(key)) return ERR_READTABLE;
            vm::vmPushNumber(L, key);
        } else if (type == kString) {
            uint32_t length;
            if (!io::readU32(s, length)) return ERR_READRANGE;
            // The limit holds for keys, not for string values: 256 bytes pass, 257 are refused
            // before they are read.
            if (length > kMaxKeyLength) return ERR_WRONGUSAGE;
            if (!readBytes(s, length, bytes)) return ERR_READRANGE;
            vm::vmPushBytes(L, bytes.data(), bytes.size());
        } else {
            return ERR_READTABLE;
        }
        if (!io::readU8(s, type)) return ERR_READRANGE;
        switch (type) {
            case kNumber: {
                double value;
                if (!io::readDouble(s, value)) return ERR_READRANGE;
                vm::vmPushNumber(L, value);
                break;
            }
            case kString: {
                uint32_t length;
                if (!io::readU32(s, length) || !readBytes(s, length, bytes)) return ERR_READRANGE;
                vm::vmPushBytes(L, bytes.data(), bytes.size());
                break;
            }
            case kTable:
                // On success the nested call leaves exactly its table on the stack, in the place
                // of the value. On failure half-built tables stay there until readTableStream
                // trims the stack.
                if (int32_t err = readPairs(L, s, depth + 1)) return err;
                break;
            case kFunction:
                if (int32_t err = readFunctionRecord(L, s, false)) return err;
                break;
            default: return ERR_READTABLE;
        }
        // Stores the key and value pushed above; when a key occurs twice, the later value replaces
        // the earlier.
        vm::vmSetTable(L, table);
    }
}

}  // namespace

int32_t writeTableStream(vm::VmState* L, int table, io::Stream* s, bool textFunctions) {
    int top = vm::vmGetTop(L);
    // A relative index would shift as the walk pushes, so it is made absolute: with top 5, -1
    // becomes 5. Values at or below REGISTRY_INDEX are special indexes and stay as they are.
    if (table < 0 && table > vm::REGISTRY_INDEX) table = top + table + 1;
    // The checking walk comes before the magic is written, so refused data leaves the stream
    // unchanged.
    int32_t err = TableWriter(L, s, textFunctions, false).table(table, 1);
    vm::vmSetTop(L, top);
    if (err) return err;
    if (io::writeStream(s, kTableMagic, 4) != 4) return ERR_WRITE;
    err = TableWriter(L, s, textFunctions, true).table(table, 1);
    vm::vmSetTop(L, top);
    return err;
}

int32_t readTableStream(vm::VmState* L, io::Stream* s) {
    int top = vm::vmGetTop(L);
    // A stream with nothing left gives ERR_READRANGE, while one to three bytes fail the magic test
    // below with ERR_READTABLE.
    if (io::streamPosition(s) >= io::streamLength(s)) return ERR_READRANGE;
    char magic[4];
    if (io::readStream(s, magic, 4) != 4 || memcmp(magic, kTableMagic, 4) != 0) return ERR_READTABLE;
    int32_t err = readPairs(L, s, 1);
    if (err) {
        vm::vmSetTop(L, top);
        return err;
    }
    // Leaves just the new table above what the caller had on the stack.
    vm::vmSetTop(L, top + 1);
    return 0;
}

}  // namespace core

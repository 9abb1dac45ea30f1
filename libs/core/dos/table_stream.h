// The table stream: "LVT0", then key/value pairs in traversal order, then a
// 0 byte. Keys are type 2 (8-byte double) or 3 (u32 length and bytes);
// values are 2 (double; userdata of both kinds as 0), 3 (string), 4 (a
// nested table: its pairs and a 0 byte) or 5 (a function record). Pairs
// whose values are booleans, threads or nil are left out.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace io {
struct Stream;
}

namespace core {

inline constexpr char kTableMagic[4] = {'L', 'V', 'T', '0'};
// Tables nest at most this deep, both ways: deeper data (or a table that
// contains itself) would exhaust the native stack.
inline constexpr int kMaxTableDepth = 200;
// String keys longer than this are refused by the reader.
inline constexpr uint32_t kMaxKeyLength = 256;

// Writes the table at stack index `table` at the stream's position; function
// values as text records when textFunctions. Everything is checked before
// the first byte goes out, so a usage error writes nothing. Returns 0 or:
// ERR_WRONGUSAGE (a key that is not a number or string, or a table that
// contains itself), ERR_STACK (nesting deeper than kMaxTableDepth),
// ERR_NOLVFUNC (a native function value), ERR_WRITE.
int32_t writeTableStream(vm::VmState* L, int table, io::Stream* s, bool textFunctions);

// Reads a table stream at the stream's position and pushes the new table
// (function records are read binary). Returns 0 or: ERR_READRANGE (at the end,
// or the stream ends inside the data), ERR_READTABLE (no magic, an unknown
// type byte or a NaN key), ERR_WRONGUSAGE (a string key longer than 256
// bytes), ERR_STACK (nesting deeper than kMaxTableDepth), or the error of a
// function record. On failure nothing is pushed.
int32_t readTableStream(vm::VmState* L, io::Stream* s);

}  // namespace core

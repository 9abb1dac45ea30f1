// Function records: a script function as its bytecode chunk, stored either
// binary (u32 length, then the chunk) or as text (8 lower-case hexadecimal
// digits of the length, then the chunk in Base64 with a line feed after
// every 72 characters; the length counts the line feeds).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vm/vm.h"

namespace io {
struct Stream;
}

namespace core {

// Magic of a function file.
inline constexpr char kFunctionMagicBinary[4] = {'L', 'V', 'F', '0'};
inline constexpr char kFunctionMagicText[4] = {'L', 'V', 'F', '1'};

// Writes the record of the function on top of the stack (it stays there).
// Returns 0, ERR_NOLVFUNC for a native function, or ERR_WRITE.
int32_t writeFunctionRecord(vm::VmState* L, io::Stream* s, bool text);

// Reads one record at the stream's position and pushes the loaded function.
// Returns 0 or: ERR_READRANGE (the record ends early), ERR_READFUNC (a text
// length that is not hexadecimal), ERR_BADBASE64, or the loader's code.
int32_t readFunctionRecord(vm::VmState* L, io::Stream* s, bool text);

// Standard Base64 with "=" padding and a line feed after every 72 characters.
std::string encodeBase64Lines(std::string_view data);
// Decodes Base64, skipping every byte up to 32 (blanks, line feeds). False
// for any other byte outside the alphabet, an incomplete group, or data
// after the padding.
bool decodeBase64(std::string_view text, std::string& out);

}  // namespace core

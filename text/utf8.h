// Character decoding of text arguments: UTF-8 with the Latin-1 fallback.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace text {

enum Encoding : int32_t { ENCODING_ISO8859_1 = 0, ENCODING_UTF8 = 1 };

// Strict UTF-8: overlong forms, values above U+10FFFF, five- and six-byte
// forms, stray continuation bytes and truncated sequences make the
// whole string invalid (false; out is then unspecified).
bool decodeUtf8(std::string_view bytes, std::vector<uint32_t>& out);

// The characters of a text in an encoding. Invalid UTF-8 is read as
// ISO-8859-1, one byte per character.
void decodeText(std::string_view bytes, int32_t encoding, std::vector<uint32_t>& out);

// Appends the UTF-8 form of a code point (for echoes and tests).
void appendUtf8(std::string& out, uint32_t code);

}  // namespace text

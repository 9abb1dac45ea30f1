// Text operations of the string library on byte strings: Latin-1 case
// folding, extraction, search, replacement and splitting. Positions are
// 0-based byte offsets; nothing here knows the VM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Latin-1 folding: A-Z and 0xC0-0xDD (but 0xD7) move up by 0x20 when lowered;
// a-z and 0xE0-0xFE (but 0xF7) move down by 0x20 when raised.
unsigned char foldLower(unsigned char c);
unsigned char foldUpper(unsigned char c);
std::string lowerText(std::string_view s);
std::string upperText(std::string_view s);

// Extraction. Counts below 1 give ""; counts beyond the text are clipped.
std::string_view leftText(std::string_view s, int64_t n);
std::string_view rightText(std::string_view s, int64_t n);
// "" when n < 1, pos < 0 or pos >= size.
std::string_view midText(std::string_view s, int64_t pos, int64_t n);
// s without its last / first n bytes (n >= 0, clipped to the size).
std::string_view unleftText(std::string_view s, int64_t n);
std::string_view unrightText(std::string_view s, int64_t n);
// s without the bytes pos..pos+n-1 (pos, n >= 0).
std::string unmidText(std::string_view s, int64_t pos, int64_t n);
// ins inserted at pos (clipped to the size); with overwrite the inserted bytes
// replace as many bytes of s.
std::string insertText(std::string_view s, std::string_view ins, int64_t pos, bool overwrite);
// Leading (fromRight false) or trailing bytes equal to c removed.
std::string_view trimText(std::string_view s, char c, bool fromRight);

// Position of the first occurrence of sub at or after start, or npos; an
// empty s or sub never matches.
size_t findText(std::string_view s, std::string_view sub, bool caseSensitive, size_t start);
// Non-overlapping occurrences from start on; an empty sub counts 0.
size_t countText(std::string_view s, std::string_view sub, bool caseSensitive, size_t start);
// Every non-overlapping occurrence at or after start replaced; false when
// the result would grow beyond limit bytes.
bool replaceText(std::string_view s, std::string_view search, std::string_view replace, bool caseSensitive,
                 size_t start, size_t limit, std::string& out);
// Every separator ends a part; the text after the last one is the last part.
std::vector<std::string_view> splitText(std::string_view s, char separator);

}  // namespace core

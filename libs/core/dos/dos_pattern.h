// Wildcard patterns of MatchPattern, CopyFile and DeleteFile.
#pragma once

#include <string_view>

namespace core {

// Whether text matches the whole pattern, byte by byte and case-sensitively:
// "*" any run (also none), "?" any one byte, "#" one digit 0-9, "[set]" one
// byte of the set ("!" first negates; "a-c" is a range when the second byte
// is greater than the first, otherwise "-" is a member), anything else
// itself. A "[" without a closing "]" stands for itself.
bool matchPattern(std::string_view text, std::string_view pattern);

// Whether text matches at least one pattern of a ";"-separated list. An
// empty list matches nothing.
bool matchPatternList(std::string_view text, std::string_view patterns);

}  // namespace core

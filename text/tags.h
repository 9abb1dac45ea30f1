// The formatting tags inside text: [b] [i] [u] [color=c] [shadow=c,size,dir]
// [edge=c,size] and their closing forms, "[[" and "]]" for literal brackets.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "text/text_attributes.h"

namespace text {

// Characters with the attributes each one is drawn with: attrs[attrOf[i]]
// belongs to chars[i]. A new entry is added at every tag that changes something.
struct StyledText {
    std::vector<uint32_t> chars;
    std::vector<uint32_t> attrOf;
    std::vector<TextAttributes> attrs;
};

// Looks a script constant up by name (the part after "#"); false when unknown.
using ConstantResolver = std::function<bool(std::string_view name, double& value)>;

// Applies the tags of text (characters already decoded) on top of base.
// With tagsOn false only "[[" and "]]" are read. Errors: ERR_UNKTEXTFMT,
// ERR_TEXTSYNTAX, ERR_TEXTARG, ERR_SQBRACKETCLOSE, ERR_VALUEEXPECTED,
// ERR_WRONGUSAGE (a shadow size outside 1..64 or an edge size outside 1..8).
int32_t parseTags(const std::vector<uint32_t>& text, const TextAttributes& base, bool tagsOn,
                  const ConstantResolver& constants, StyledText& out);

}  // namespace text

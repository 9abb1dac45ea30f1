// The formatting-tag parser.
#include "text/tags.h"

#include <string>

#include "base/error_codes.h"
#include "libs/core/string/string_number.h"

namespace text {
namespace {

// Splits decoded text into the characters to show and, for each one, the index of the attributes
// it is drawn with. parseTags walks the text once: plain characters and doubled brackets are
// emitted with the newest attribute entry, and a tag is read through TagReader, applied to a copy
// of the current attributes and appended as a new entry. Colours nest through a stack, while the
// other tags just switch style bits. The first error ends the parse and leaves the output partly
// filled.
bool isBlank(uint32_t c) { return c == ' ' || c == '\t'; }
bool isLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
uint32_t lower(uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// A cursor over the text that keeps references only, so text and resolver must outlive it.
// parseTags also moves pos itself.
class TagReader {
public:
    TagReader(const std::vector<uint32_t>& t, const ConstantResolver& constants) : t_(t), constants_(constants) {}

    size_t pos = 0;
    bool atEnd() const { return pos >= t_.size(); }
    // The 0 returned at the end matches none of the delimiters, so callers can compare without
    // testing for the end first.
    uint32_t peek() const { return atEnd() ? 0 : t_[pos]; }
    void skipBlanks() {
        while (!atEnd() && isBlank(t_[pos])) ++pos;
    }
    // Folds ASCII letters to lower case, so [B] equals [b]. The name is empty when no letter
    // follows, which parseTags refuses as an unknown tag.
    std::string readName() {
        std::string name;
        while (!atEnd() && isLetter(t_[pos])) name += static_cast<char>(lower(t_[pos++]));
        return name;
    }
    // One value: "#CONSTANT" or a number in the player's syntax.
    int32_t readValue(double& value) {
        skipBlanks();
        std::string token;
        while (!atEnd() && t_[pos] != ',' && t_[pos] != ']' && !isBlank(t_[pos]) && t_[pos] < 128)
            token += static_cast<char>(t_[pos++]);
        if (!atEnd() && t_[pos] >= 128) return ERR_VALUEEXPECTED;
        // Skips to the delimiter for the caller. In "1 2" the value is 1, and the 2 is later
        // refused because a closing bracket was expected.
        skipBlanks();
        if (token.empty()) return ERR_VALUEEXPECTED;
        if (token[0] == '#') {
            // An empty resolver is tested first, because calling an empty std::function throws.
            if (!constants_ || !constants_(std::string_view(token).substr(1), value)) return ERR_VALUEEXPECTED;
            return ERR_NONE;
        }
        size_t used = 0;
        // The whole token has to be a number; one that ends early, as in 12abc, is refused.
        if (core::parseNumberPrefix(token, value, used) != ERR_NONE || used != token.size()) return ERR_VALUEEXPECTED;
        return ERR_NONE;
    }
    // "=v1,v2,..." after the tag name, up to max values.
    int32_t readValues(double* values, int max, int& count) {
        count = 0;
        skipBlanks();
        // No values is not an error: a bare [shadow] keeps the colour, size and direction already
        // in force.
        if (peek() != '=') return ERR_NONE;
        ++pos;
        for (;;) {
            // Tested before storing, so the caller's array cannot overflow. [color=1,2] fails here
            // after its comma.
            if (count == max) return ERR_SQBRACKETCLOSE;
            if (int32_t err = readValue(values[count])) return err;
            ++count;
            if (peek() != ',') return ERR_NONE;
            ++pos;
        }
    }

private:
    const std::vector<uint32_t>& t_;
    const ConstantResolver& constants_;
};

// Goes through a signed 64-bit integer, so that -1 wraps to 0xFFFFFFFF; converting a negative
// double directly to unsigned is undefined.
uint32_t colorOf(double v) { return static_cast<uint32_t>(static_cast<int64_t>(v)); }

}  // namespace

int32_t parseTags(const std::vector<uint32_t>& text, const TextAttributes& base, bool tagsOn,
                  const ConstantResolver& constants, StyledText& out) {
    out.chars.clear();
    out.attrOf.clear();
    // Entry 0 is the base, used by characters ahead of the first tag.
    out.attrs.assign(1, base);
    out.chars.reserve(text.size());
    out.attrOf.reserve(text.size());
    std::vector<uint32_t> colorStack;
    TextAttributes current = base;
    TagReader r(text, constants);
    auto emit = [&](uint32_t c) {
        out.chars.push_back(c);
        out.attrOf.push_back(static_cast<uint32_t>(out.attrs.size() - 1));
    };
    while (!r.atEnd()) {
        uint32_t c = text[r.pos];
        // Pairs are tested before tags, so "[[b]" shows "[b" and then fails on the single closing
        // bracket.
        bool doubled = r.pos + 1 < text.size() && text[r.pos + 1] == c;
        if ((c == '[' || c == ']') && doubled) {
            emit(c);
            r.pos += 2;
            continue;
        }
        if (!tagsOn || (c != '[' && c != ']')) {
            emit(c);
            ++r.pos;
            continue;
        }
        if (c == ']') return ERR_TEXTSYNTAX;
        ++r.pos;
        r.skipBlanks();
        bool closing = r.peek() == '/';
        if (closing) {
            ++r.pos;
            r.skipBlanks();
        }
        std::string name = r.readName();
        // [b=1] is refused here as unknown, while an unfinished "[b" passes and fails below for
        // its missing bracket.
        if (name.size() == 1 && !r.atEnd() && !isBlank(r.peek()) && r.peek() != ']') return ERR_UNKTEXTFMT;
        double values[3];
        int count = 0;
        TextAttributes next = current;
        if (name == "b" || name == "i" || name == "u") {
            uint32_t bit = name == "b" ? STYLE_BOLD : name == "i" ? STYLE_ITALIC : STYLE_UNDERLINED;
            // Styles are not counted: after [b][b] a single [/b] ends bold.
            next.style = closing ? next.style & ~bit : next.style | bit;
        } else if (name == "color") {
            if (closing) {
                if (colorStack.empty()) return ERR_TEXTSYNTAX;
                next.color = colorStack.back();
                colorStack.pop_back();
            } else {
                r.skipBlanks();
                if (r.peek() != '=') return ERR_TEXTARG;
                if (int32_t err = r.readValues(values, 1, count)) return err;
                // Saves the colour in force before this tag, which the matching [/color] brings
                // back.
                colorStack.push_back(current.color);
                next.color = colorOf(values[0]);
            }
        } else if (name == "shadow" || name == "edge") {
            bool shadow = name == "shadow";
            uint32_t bit = shadow ? STYLE_SHADOW : STYLE_EDGE;
            if (closing) {
                next.style &= ~bit;
            } else {
                if (int32_t err = r.readValues(values, shadow ? 3 : 2, count)) return err;
                next.style |= bit;
                if (count > 0) (shadow ? next.shadowColor : next.edgeColor) = colorOf(values[0]);
                if (count > 1) {
                    double size = values[1];
                    // The range is tested before truncating, so an edge of 8.5 is refused and 1.5
                    // becomes 1.
                    if (size < 1 || size > (shadow ? 64 : 8)) return ERR_WRONGUSAGE;
                    (shadow ? next.shadowSize : next.edgeSize) = static_cast<int32_t>(size);
                }
                if (count > 2) {
                    double dir = values[2];
                    // Unlike the size, a direction out of range is no error but falls back to
                    // southeast.
                    next.shadowDirection = dir >= 0 && dir <= 7 ? static_cast<int32_t>(dir) : SHDWSOUTHEAST;
                }
            }
        } else {
            return ERR_UNKTEXTFMT;
        }
        r.skipBlanks();
        if (r.peek() != ']') return r.peek() == '=' && closing ? ERR_TEXTSYNTAX : ERR_SQBRACKETCLOSE;
        ++r.pos;
        // STYLE_NORMAL may only stand alone: [b] on normal text removes it, and it returns once no
        // other style is left.
        next.style &= ~STYLE_NORMAL;
        if (next.style == 0) next.style = STYLE_NORMAL;
        current = next;
        out.attrs.push_back(current);
    }
    return ERR_NONE;
}

}  // namespace text

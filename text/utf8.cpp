// Character decoding of text arguments: UTF-8 with the Latin-1 fallback.
#include "text/utf8.h"

#include <string>

namespace text {

// Converts between text bytes and code points. decodeText tries decodeUtf8 when UTF-8 is asked for
// and otherwise, or when that fails, takes each byte as one character, so it has a result for any
// input. appendUtf8 goes the other way for a single code point.
bool decodeUtf8(std::string_view bytes, std::vector<uint32_t>& out) {
    out.clear();
    out.reserve(bytes.size());
    // Indexed by sequence length: the smallest code that needs that many bytes. C0 AF decodes to
    // 0x2F, below the 0x80 for two bytes, and is refused as overlong.
    static constexpr uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    size_t i = 0;
    while (i < bytes.size()) {
        uint8_t lead = static_cast<uint8_t>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        int n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        // 0x80..0xBF: continuation in lead position; 0xF8 and up: five bytes or more.
        if (n == 0 || lead >= 0xF8 || bytes.size() - i < static_cast<size_t>(n)) return false;
        // The shifted mask strips the length bits of the lead byte. For E2 82 AC it leaves 2, and
        // the loop makes 0x82 and then 0x20AC.
        uint32_t code = lead & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            uint8_t c = static_cast<uint8_t>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            code = code << 6 | (c & 0x3F);
        }
        if (code < kMinimum[n] || code > 0x10FFFF) return false;
        out.push_back(code);
        i += n;
    }
    return true;
}

void decodeText(std::string_view bytes, int32_t encoding, std::vector<uint32_t>& out) {
    if (encoding == ENCODING_UTF8 && decodeUtf8(bytes, out)) return;
    // A failed decodeUtf8 may have left the characters before the bad sequence in out.
    out.clear();
    out.reserve(bytes.size());
    // Without the cast to uint8_t, a signed char such as 0xE4 would be sign-extended.
    for (char c : bytes) out.push_back(static_cast<uint8_t>(c));
}

void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace text

// UTF-8 decoding and the Latin-1 fallback.
#include <gtest/gtest.h>

#include "text/utf8.h"

namespace text {
namespace {

TEST(Utf8, ValidAndInvalidForms) {
    struct Case {
        const char* bytes;
        bool valid;
        std::vector<uint32_t> chars;  // when valid
    } cases[] = {
        {"abc", true, {'a', 'b', 'c'}},
        {"\xC3\xA4", true, {0xE4}},
        {"\xE2\x82\xAC", true, {0x20AC}},
        {"\xF0\x9F\x98\x80", true, {0x1F600}},
        {"\xF4\x8F\xBF\xBF", true, {0x10FFFF}},
        {"\xF4\x90\x80\x80", false, {}},        // above U+10FFFF
        {"\xC0\xAF", false, {}},                // overlong "/"
        {"\xE0\x80\xAF", false, {}},            // overlong, three bytes
        {"\xF0\x80\x80\xAF", false, {}},        // overlong, four bytes
        {"\xF8\x88\x80\x80\x80", false, {}},    // five-byte form
        {"\xFC\x84\x80\x80\x80\x80", false, {}},
        {"\x80", false, {}},                    // continuation in lead position
        {"\xC3", false, {}},                    // ends inside a sequence
        {"\xC3(", false, {}},                   // non-continuation inside
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> out;
        EXPECT_EQ(decodeUtf8(c.bytes, out), c.valid) << c.bytes;
        if (c.valid) {
            EXPECT_EQ(out, c.chars);
        }
    }
}

TEST(Utf8, InvalidTextFallsBackToLatin1) {
    std::vector<uint32_t> out;
    decodeText("\xC0\xAF", ENCODING_UTF8, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{0xC0, 0xAF}));
    decodeText("\xC3\xA4", ENCODING_ISO8859_1, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{0xC3, 0xA4}));
    decodeText("\xC3\xA4", ENCODING_UTF8, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{0xE4}));
}

}  // namespace
}  // namespace text

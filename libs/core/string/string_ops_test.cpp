// Tests of the string library's text and number engines where scripts
// cannot reach every case: folding, search, number syntax and bases.
#include "libs/core/string/string_ops.h"

#include <gtest/gtest.h>

#include "base/error_codes.h"
#include "libs/core/common/md5.h"
#include "libs/core/string/string_number.h"

namespace {

// Calls the text, number and MD5 functions directly, without a VM, so that high bytes, start
// offsets and output arguments can be checked exactly. Most number checks are tables whose rows
// pair an input with its expected status and results, and the input is printed when a row fails.
// The digest is tested against known vectors first, and then for independence from the way the
// input is cut up.
TEST(StringOps, Latin1Folding) {
    EXPECT_EQ(core::lowerText("ABC xyz \xC0\xD7\xDD\xDE"), "abc xyz \xE0\xD7\xFD\xDE");
    EXPECT_EQ(core::upperText("abc XYZ \xE0\xF7\xFE\xFF"), "ABC XYZ \xC0\xF7\xDE\xFF");
}

TEST(StringOps, CaseInsensitiveSearch) {
    EXPECT_EQ(core::findText("Hello World", "WORLD", false, 0), 6u);
    EXPECT_EQ(core::findText("Hello World", "WORLD", true, 0), std::string_view::npos);
    // Each letter has the opposite case in the pattern, so this matches only if the bytes above
    // 0x7F are folded too.
    EXPECT_EQ(core::findText("\xC9t\xE9", "\xE9T\xC9", false, 0), 0u);
    // A start equal to the length leaves nothing to search, even though "c" is the last byte.
    EXPECT_EQ(core::findText("abc", "c", true, 3), std::string_view::npos);
    EXPECT_EQ(core::findText("abc", "abcd", true, 0), std::string_view::npos);
    EXPECT_EQ(core::countText("aAaA", "aa", false, 0), 2u);
    // From offset 1 only "aaa" remains, which has room for one pair without overlap.
    EXPECT_EQ(core::countText("aaaa", "aa", true, 1), 1u);
    EXPECT_EQ(core::countText("aaaa", "", true, 0), 0u);
    std::string out;
    // Starting at 1 passes over the first "Cat"; the match at 4 is replaced and the skipped text
    // is kept.
    EXPECT_TRUE(core::replaceText("Cat cAT dog", "cat", "x", false, 1, SIZE_MAX, out));
    EXPECT_EQ(out, "Cat x dog");
}

// In "-$10" the sign is read before the prefix, so 16 becomes -16 and all four bytes count as
// used. " 1" fails because this parser skips no blanks.
TEST(StringNumber, PlayerNumberSyntax) {
    struct Case {
        const char* text;
        int32_t error;
        double value;
        size_t used;
    } cases[] = {
        {"42abc", 0, 42, 2},  {"-7", 0, -7, 2},          {"$ff", 0, 255, 3},     {"0X1F", 0, 31, 4},
        {"%101", 0, 5, 4},    {".5", 0, 0.5, 2},         {"2.25.1", 0, 2.25, 4}, {"3.", 0, 3, 1},
        {"1e5", 0, 1, 1},     {"-$10", 0, -16, 4},       {"$", ERR_SYNTAXERROR, 0, 0},
        {"0x", ERR_SYNTAXERROR, 0, 0}, {"%2", ERR_SYNTAXERROR, 0, 0}, {".", ERR_VALUEEXPECTED, 0, 0},
        {"", ERR_VALUEEXPECTED, 0, 0}, {" 1", ERR_VALUEEXPECTED, 0, 0}, {"-", ERR_VALUEEXPECTED, 0, 0},
    };
    for (const Case& c : cases) {
        // No row expects -1 or 99, so a success that wrote no result would show.
        double value = -1;
        size_t used = 99;
        EXPECT_EQ(core::parseNumberPrefix(c.text, value, used), c.error) << c.text;
        if (c.error) continue;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

TEST(StringNumber, Decimals) {
    EXPECT_EQ(core::numberToDecimals(3.14159, 2), "3.14");
    EXPECT_EQ(core::numberToDecimals(3.14159, 0), "3");
    EXPECT_EQ(core::numberToDecimals(3.14159, -1), "3.");
    EXPECT_EQ(core::numberToDecimals(3.1, 5), "3.1");
    EXPECT_EQ(core::numberToDecimals(2, 2), "2");
    // The cut works on the formatted text "-0.5", so the sign survives.
    EXPECT_EQ(core::numberToDecimals(-0.5, 0), "-0");
    // The exponent of a large or small number stays.
    EXPECT_EQ(core::numberToDecimals(1.2345e20, 2), "1.23e+20");
    EXPECT_EQ(core::numberToDecimals(1.5e-7, 0), "1e-07");
}

TEST(StringNumber, UnsignedInBase) {
    struct Case {
        const char* text;
        int base;
        bool ok;
        double value;
    } cases[] = {
        {"ff", 16, true, 255},       {"0xff", 16, true, 255},      {" 101 ", 2, true, 5},
        {"z", 36, true, 35},         {"12", 2, false, 0},          {"7g", 16, false, 0},
        {"", 8, true, 0},            {"FFFFFFFFF", 16, true, 4294967295.0},
        {"-1", 16, true, 4294967295.0}, {"+17", 8, true, 15},    {"0x", 16, false, 0},
    };
    // "FFFFFFFFF" has nine digits, one more than 32 bits hold, and saturates at 4294967295; "-1"
    // reaches the same value by wrapping.
    for (const Case& c : cases) {
        double value = -1;
        EXPECT_EQ(core::parseUnsignedInBase(c.text, c.base, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// The 80-digit text is longer than MD5's 64-byte block, so it also covers input spread over
// several blocks.
TEST(Md5, Rfc1321Vectors) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) EXPECT_EQ(core::md5Hex(c.text), c.digest) << c.text;
}

TEST(Md5, PiecesGiveTheSameDigest) {
    std::string text(1000, '\0');
    // Since 31 is odd, the low byte of i * 31 takes all 256 values before the sequence repeats.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 31);
    std::string whole = core::md5Hex(text);
    // 63, 64 and 65 lie around the 64-byte block size, 1 and 7 fill a block in small steps, and
    // 333 spans several blocks at once.
    for (size_t piece : {1u, 7u, 63u, 64u, 65u, 333u}) {
        core::Md5 md5;
        // The last piece is shortened to what is left: 333 gives three full pieces and one of a
        // single byte.
        for (size_t at = 0; at < text.size(); at += piece) md5.update(text.data() + at, std::min(piece, text.size() - at));
        std::string hex;
        for (uint8_t b : md5.finish()) {
            char two[3];
            snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        EXPECT_EQ(hex, whole) << piece;
    }
}

}  // namespace

// The formatting-tag parser: literals, each tag, and every error.
#include <gtest/gtest.h>

#include "base/error_codes.h"
#include "text/tags.h"

namespace text {
namespace {

// Feeds tagged strings to parseTags and checks the error, the characters left over and the
// attributes each of them ends up with. The helpers turn literals into decoded characters and back
// and supply two constants. Attributes are looked up through attrOf, by the position of a
// character in the shown text and not in the source string. The last test covers applyFontStyle,
// which sets the same attributes from numeric arguments.
std::vector<uint32_t> chars(std::string_view s) { return {s.begin(), s.end()}; }

// Receives the name without its "#" and in its original case, as the parser folds only tag names.
bool constants(std::string_view name, double& v) {
    if (name == "RED") return v = 0xFF0000, true;
    if (name == "BLUE") return v = 0x0000FF, true;
    return false;
}

std::string plain(const StyledText& t) { return {t.chars.begin(), t.chars.end()}; }

// Some cases differ only in where parsing stops. [bx] is read as one unknown name, and in "$ff ,
// ]" the comma calls for a second value, so the error is the missing value and not the bracket.
TEST(Tags, ErrorsAndLiterals) {
    struct Case {
        const char* text;
        bool tagsOn;
        int32_t err;
        const char* shown;  // characters left, when no error
    } cases[] = {
        {"a[[b]]c", true, ERR_NONE, "a[b]c"},
        {"a[[b]]c", false, ERR_NONE, "a[b]c"},
        {"a]b", true, ERR_TEXTSYNTAX, ""},
        {"a]b", false, ERR_NONE, "a]b"},
        {"[b]x[/b]", true, ERR_NONE, "x"},
        {"[ / b ]x", true, ERR_NONE, "x"},
        {"[bold]x", true, ERR_UNKTEXTFMT, ""},
        {"[bx]", true, ERR_UNKTEXTFMT, ""},
        {"[x]", true, ERR_UNKTEXTFMT, ""},
        {"[b", true, ERR_SQBRACKETCLOSE, ""},
        {"[color=1", true, ERR_SQBRACKETCLOSE, ""},
        {"[color]x", true, ERR_TEXTARG, ""},
        {"[/color]", true, ERR_TEXTSYNTAX, ""},
        {"[color=\"1\"]", true, ERR_VALUEEXPECTED, ""},
        {"[color=#NOPE]", true, ERR_VALUEEXPECTED, ""},
        {"[color=12abc]", true, ERR_VALUEEXPECTED, ""},
        {"[shadow=0,65]", true, ERR_WRONGUSAGE, ""},
        {"[shadow=0,0]", true, ERR_WRONGUSAGE, ""},
        {"[edge=0,9]", true, ERR_WRONGUSAGE, ""},
        {"[edge=0,8]e", true, ERR_NONE, "e"},
        {"[ shadow = $ff , ]", true, ERR_VALUEEXPECTED, ""},
        {" [ color = $ff ]x", true, ERR_NONE, " x"},
        {"[color=1,2]", true, ERR_SQBRACKETCLOSE, ""},
    };
    TextAttributes base;
    for (const Case& c : cases) {
        StyledText out;
        EXPECT_EQ(parseTags(chars(c.text), base, c.tagsOn, constants, out), c.err) << c.text;
        // After an error the output may hold part of the text, so it is compared only on success.
        if (c.err == ERR_NONE) {
            EXPECT_EQ(plain(out), c.shown) << c.text;
        }
    }
}

TEST(Tags, ColourStackAndStyles) {
    StyledText t;
    TextAttributes base;
    base.color = 0x123456;
    ASSERT_EQ(parseTags(chars("[color=#RED]x[color=$00FF00]y[/color]z[/color]w"), base, true, constants, t), ERR_NONE);
    ASSERT_EQ(plain(t), "xyzw");
    // The opening tags save the base colour and then red, so the first [/color] returns to red and
    // the second to the base.
    uint32_t expected[] = {0xFF0000, 0x00FF00, 0xFF0000, 0x123456};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(t.attrs[t.attrOf[i]].color, expected[i]) << i;

    // The shown text is "bbiiuse": "bi" takes positions 1 and 2, so i is 3, u is 4, s is 5 and e
    // is 6.
    ASSERT_EQ(parseTags(chars("[B]b[i]bi[/b]i[/I][u]u[shadow=#BLUE,3,9]s[/shadow][edge=%11,2]e"), base, true,
                        constants, t),
              ERR_NONE);
    auto style = [&](size_t i) { return t.attrs[t.attrOf[i]].style; };
    EXPECT_EQ(style(0), uint32_t{STYLE_BOLD});
    EXPECT_EQ(style(1), uint32_t{STYLE_BOLD | STYLE_ITALIC});
    // Closing bold before italic is allowed, since styles need not nest.
    EXPECT_EQ(style(3), uint32_t{STYLE_ITALIC});
    EXPECT_EQ(style(4), uint32_t{STYLE_UNDERLINED});
    const TextAttributes& s = t.attrs[t.attrOf[5]];
    EXPECT_EQ(s.style, uint32_t{STYLE_UNDERLINED | STYLE_SHADOW});
    EXPECT_EQ(s.shadowColor, 0x0000FFu);
    EXPECT_EQ(s.shadowSize, 3);
    EXPECT_EQ(s.shadowDirection, SHDWSOUTHEAST);  // 9 is out of range
    const TextAttributes& e = t.attrs[t.attrOf[6]];
    // The underline is never closed and so is still set here, while [/shadow] has removed the
    // shadow bit.
    EXPECT_EQ(e.style, uint32_t{STYLE_UNDERLINED | STYLE_EDGE});
    // The colour was written as %11, binary for 3.
    EXPECT_EQ(e.edgeColor, 3u);
    EXPECT_EQ(e.edgeSize, 2);
}

TEST(FontStyle, SetFontStyleRules) {
    TextAttributes a;
    double v[3] = {0xFF, 100, 12};
    // Bold takes no values, so even one is too many.
    EXPECT_EQ(applyFontStyle(a, STYLE_BOLD, v, 1), ERR_TOOMANYARGS);
    EXPECT_EQ(applyFontStyle(a, STYLE_BOLD | STYLE_ITALIC, nullptr, 0), ERR_NONE);
    EXPECT_EQ(a.style, uint32_t{STYLE_BOLD | STYLE_ITALIC});
    EXPECT_EQ(applyFontStyle(a, STYLE_SHADOW, v, 3), ERR_NONE);
    // The size 100 is clamped to 64 and the direction 12 becomes southeast, whereas a tag with a
    // size out of range is an error.
    EXPECT_EQ(a.shadowSize, 64);
    EXPECT_EQ(a.shadowDirection, SHDWSOUTHEAST);
    // An edge has a colour and a size but no direction, so three values are refused.
    EXPECT_EQ(applyFontStyle(a, STYLE_EDGE, v, 3), ERR_TOOMANYARGS);
    v[1] = -5;
    EXPECT_EQ(applyFontStyle(a, STYLE_EDGE, v, 2), ERR_NONE);
    // The size -5 is raised to the minimum of 1.
    EXPECT_EQ(a.edgeSize, 1);
    EXPECT_EQ(applyFontStyle(a, STYLE_NORMAL | STYLE_BOLD, nullptr, 0), ERR_NONE);
    // STYLE_NORMAL wins over styles given along with it.
    EXPECT_EQ(a.style, uint32_t{STYLE_NORMAL});
}

}  // namespace
}  // namespace text

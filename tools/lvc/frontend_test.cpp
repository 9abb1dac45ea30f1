// Tests of the lexer and parser: tokens, case folding, and the diagnostics
// that bad sources get.
#include <gtest/gtest.h>

#include "tools/lvc/lexer.h"
#include "tools/lvc/parser.h"
#include "tools/lvc/test_util.h"

namespace lvc {
namespace {

// Source texts are fed to the lexer alone or to the whole compiler, and the resulting tokens or
// error messages are compared with tables. The lexer tests go through a helper that collects
// tokens until the end token, which it leaves out, so an empty source gives an empty list. The
// diagnostic tests compile a faulty source and look at the one message that comes back. Most of
// them search for a part of it, so a row may check the position, the wording or both.
std::vector<Token> lexAll(const std::string& text) {
    Lexer lexer(text, 0);
    std::vector<Token> out;
    for (;;) {
        Token t = lexer.next();
        if (t.kind == Tok::End) return out;
        out.push_back(t);
    }
}

// Exactly one token is required, which proves that the whole text was consumed and makes reading
// tokens[0] valid. "007" is plain decimal despite its zeros, and "$ff" is 15 * 16 + 15 = 255.
TEST(Lexer, NumbersInEveryNotation) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"42", 42}, {"3.5", 3.5}, {".5", 0.5}, {"3.", 3}, {"1e3", 1000}, {"2.5E-1", 0.25},
        {"0xFF", 255}, {"0Xff", 255}, {"$ff", 255}, {"$DEADBEEF", 3735928559.0}, {"007", 7},
    };
    for (const Case& c : cases) {
        auto tokens = lexAll(c.text);
        ASSERT_EQ(tokens.size(), 1u) << c.text;
        EXPECT_EQ(tokens[0].kind, Tok::Number) << c.text;
        EXPECT_DOUBLE_EQ(tokens[0].number, c.value) << c.text;
    }
}

// The raw literals pass their backslashes to the lexer untouched. Numeric escapes are decimal, so
// \65 and \066 are A and B, and \x43 is C. The row with \0 gives its length of 2, because a string
// built from a plain literal would end at the zero byte. In "[==[a]]b]==]" the inner brackets have
// no equals signs and so do not close the text.
TEST(Lexer, TextsAndEscapes) {
    struct Case {
        const char* text;
        std::string value;
    } cases[] = {
        {R"("a\tb\n")", "a\tb\n"},
        {R"('it''s')", "it"},  // two texts; only the first is checked
        {R"("\65\066\x43")", "ABC"},
        {R"("q\"q\\")", "q\"q\\"},
        {R"("\0z")", std::string("\0z", 2)},
        {"[[\nline1\nline2]]", "line1\nline2"},
        {"[==[a]]b]==]", "a]]b"},
        {"\"Keep Case\"", "Keep Case"},
    };
    for (const Case& c : cases) {
        auto tokens = lexAll(c.text);
        ASSERT_FALSE(tokens.empty()) << c.text;
        EXPECT_EQ(tokens[0].kind, Tok::String);
        EXPECT_EQ(tokens[0].text, c.value) << c.text;
    }
}

// Folding also covers letters above ASCII: byte C4 becomes E4. A constant loses its '#' and,
// unlike a name, may contain '$' and '!'. WHILE stays a keyword because no empty parentheses
// follow it.
TEST(Lexer, NamesKeywordsAndConstantsAreFolded) {
    auto tokens = lexAll("DebugPrint WHILE #Center #MY$NAME! \xC4rger");
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].kind, Tok::Name);
    EXPECT_EQ(tokens[0].text, "debugprint");
    EXPECT_EQ(tokens[1].kind, Tok::While);
    EXPECT_EQ(tokens[2].kind, Tok::Constant);
    EXPECT_EQ(tokens[2].text, "center");
    EXPECT_EQ(tokens[3].text, "my$name!");
    EXPECT_EQ(tokens[4].text, "\xE4rger");
}

TEST(Lexer, OperatorsAndComments) {
    auto tokens = lexAll("a // b -- comment\n--[[ block\n]] ~= != <> << >> .. ... :: ~");
    std::vector<Tok> kinds;
    for (auto& t : tokens) kinds.push_back(t.kind);
    std::vector<Tok> expected = {Tok::Name, Tok::DSlash, Tok::Name, Tok::Ne, Tok::Ne, Tok::Ne, Tok::Shl,
                                 Tok::Shr, Tok::Concat, Tok::Dots, Tok::DColon, Tok::Tilde};
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(tokens[3].pos.line, 3u);
}

// Every diagnostic names the file, line and column of the fault.
TEST(Diagnostics, BadSourcesGiveFileLineColumnAndMessage) {
    // The positions show which place each error points at. An unfinished text is reported at its
    // opening quote (column 5), but a bad escape at its backslash (column 6). A missing 'end' is
    // reported where the source stops, here 3:1 after the last line feed, and names the line of
    // the opening 'if'.
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"x = \"abc", "t.lvs:1:5: unfinished text"},
        {"x = 1\ny = [[abc", "t.lvs:2:5: unfinished long text"},
        {"x = 12abc", "t.lvs:1:5: malformed number"},
        {"x = \"\\q\"", "t.lvs:1:6: invalid escape"},
        {"x = \"\\300\"", "escape value above 255"},
        {"x = @", "t.lvs:1:5: unexpected character '@'"},
        {"x = #", "must be followed by a constant name"},
        {"if x then\n  y = 1\n", "t.lvs:3:1: 'end' expected (to close 'if' at line 1)"},
        {"f(1, 2", "')' expected"},
        {"x = = 2", "t.lvs:1:5: unexpected '='"},
        {"x", "t.lvs:1:2: syntax error: a statement must be a call or an assignment"},
        {"f() = 1", "cannot assign to this expression"},
        {"return 1\nx = 2", "t.lvs:2:1: 'return' must be the last statement of its block"},
        {"do return 1 x = 2 end", "'return' must be the last statement"},
        {"function f() ::l:: end", "labels are only allowed at the top level"},
        {"if x then include \"a\" end", "'include' is only allowed at the top level"},
        {"function f() const A = 1 end", "'const' definitions are only allowed"},
        {"x = ...", "'...' can only end a parameter list"},
        {"x = #NOSUCHCONSTANT", "t.lvs:1:5: unknown constant #nosuchconstant"},
        {"const CENTER = 1", "#center is a built-in constant"},
        {"const A = 1\nconst a = 2", "t.lvs:2:7: constant #a is already defined (line 1)"},
        {"const A = #B, B = #A\nx = #A", "defined in terms of itself"},
        {"const A = 1 / 0", "division by zero in a constant expression"},
        {"const A = {1}", "not a compile-time constant"},
        {"const A = nil", "must be a number or a text"},
        {"break", "'break' outside a loop"},
        {"goto nowhere", "no label 'nowhere'"},
        {"function f() goto a end ::a::", "'goto' is only allowed in the main block"},
        {"function f() returnsub end", "'returnsub' is only allowed in the main block"},
        {"::a::\n::A::", "t.lvs:2:1: label 'a' is already defined (line 1)"},
        {"goto a\nlocal x = 1\n::a::\nf(x)", "goto 'a' jumps into the scope of local 'x'"},
        {"::s:: returnsub\nlocal y = 1\ngosub s", "would let the subroutine overwrite local 'y'"},
        {"include \"missing.lvs\"", "cannot open include file \"missing.lvs\""},
        {"applet brush 1", "usage: applet brush"},
        {"applet brush 1, \"a.png\", {nosuch = 1}", "unknown option 'nosuch' for 'applet brush'"},
        {"applet brush 1, \"a.png\", {width = 70000}", "option 'width' is out of range"},
        {"applet frobnicate 1", "unknown applet directive 'frobnicate'"},
        {"applet display 1, {title = 5}", "option 'title' needs a text"},
        {"applet brush 1, \"a\"\napplet brush 1, \"b\"", "t.lvs:2:1: object 1 of this kind is already declared"},
        {"applet link \"nofile.txt\"", "cannot read the file \"nofile.txt\""},
        {"applet info {title = 1}", "option 'title' needs a text"},
    };
    for (const Case& c : cases) {
        // The expected part may occur anywhere in the message, and both source and message are
        // printed on a mismatch, since the rows have no names.
        std::string msg = test::compileError(c.source);
        EXPECT_NE(msg.find(c.expected), std::string::npos) << "source: " << c.source << "\ngot: " << msg;
    }
}

// Deep nesting and long chains end in an error, not in a stack overflow.
TEST(Diagnostics, NestingLimitsAreReported) {
    // The parentheses are balanced and the number is valid, so the depth is the only thing wrong
    // with this source.
    std::string deepParens = "x = " + std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_NE(test::compileError(deepParens).find("nesting too deep"), std::string::npos);
    std::string deepBlocks;
    for (int i = 0; i < 300; ++i) deepBlocks += "do ";
    for (int i = 0; i < 300; ++i) deepBlocks += "end ";
    EXPECT_NE(test::compileError(deepBlocks).find("nesting too deep"), std::string::npos);
    // This chain has no brackets and reads as 1 + 1 + 1 and so on, yet its length alone must be
    // refused, with a message of its own.
    std::string longChain = "x = 1";
    for (int i = 0; i < 1000; ++i) longChain += " + 1";
    EXPECT_NE(test::compileError(longChain).find("expression too complex"), std::string::npos);
    // Prefix operators nest without any bracket, so they need the depth limit just as parentheses
    // do.
    std::string unary = "x = ";
    for (int i = 0; i < 3000; ++i) unary += "not ";
    unary += "1";
    EXPECT_NE(test::compileError(unary).find("nesting too deep"), std::string::npos);
}

TEST(Diagnostics, IncludedFileErrorsNameThatFile) {
    CompileOptions options;
    // Supplies the included file from memory, so the test needs nothing on disk. Returning false
    // for other paths makes a wrongly built path fail as a missing file.
    options.readFile = [](const std::string& path, std::string& text) {
        if (path != "lib/util.lvs") return false;
        text = "x = 1\ny = )\n";
        return true;
    };
    std::string msg = test::compileError("include \"lib/util.lvs\"\n", options);
    // The full message is compared, so the path and position must be those of the included text.
    // The parenthesis is the fifth character of its second line, while the including source has
    // only one line of text.
    EXPECT_EQ(msg, "lib/util.lvs:2:5: unexpected ')'");
}

}  // namespace
}  // namespace lvc

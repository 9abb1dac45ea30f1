// Turns the text of one source file into tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/lvc/diagnostics.h"

namespace lvc {

enum class Tok : uint8_t {
    End, Name, Number, String, Constant,
    // keywords
    And, Applet, Break, Const, Do, Else, Elseif, KwEnd, False, For, Function, Gosub, Goto, If, In,
    Include, Local, Nil, Not, Or, Repeat, Return, ReturnSub, Then, True, Until, While,
    // symbols
    Plus, Minus, Star, Slash, DSlash, Percent, Caret, Concat, Dots, Dot, Comma, Semi, Colon, DColon,
    LParen, RParen, LBracket, RBracket, LBrace, RBrace, Assign, Eq, Ne, Lt, Le, Gt, Ge, Shl, Shr,
    Amp, Pipe, Tilde,
};

// Printable form of a token kind, for messages ("'end'", "<name>").
const char* tokenName(Tok t);

// Whether a folded name is one of the language's keywords.
bool isKeyword(std::string_view foldedName);

struct Token {
    Tok kind = Tok::End;
    std::string text;  // Name/Constant: folded name; String: the bytes
    double number = 0;
    SourcePos pos;
};

class Lexer {
public:
    // text must outlive the lexer; file is the SourceSet index used in positions.
    Lexer(std::string_view text, uint32_t file);

    // Reads the next token; throws CompileError on malformed input.
    Token next();

private:
    [[noreturn]] void fail(const std::string& message) const;
    [[noreturn]] void failAt(SourcePos pos, const std::string& message) const;
    int peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? (unsigned char)text_[pos_ + ahead] : -1; }
    void advance();
    void skipSpaceAndComments();
    bool emptyParensFollow();
    int longBracketLevel() const;  // at '[': level of a long bracket, or -1
    std::string readLongString(int level, SourcePos start);
    std::string readQuoted(int quote, SourcePos start);
    double readNumber();
    SourcePos here() const { return {file_, line_, column_}; }

    std::string_view text_;
    uint32_t file_;
    size_t pos_ = 0;
    uint32_t line_ = 1;
    uint32_t column_ = 1;
};

}  // namespace lvc

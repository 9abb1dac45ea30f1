// Lexer of the script language: names, keywords, numbers, texts, constants, symbols.
#include "tools/lvc/lexer.h"

#include <charconv>
#include <cstring>

#include "tools/lvc/source.h"

namespace lvc {
namespace {

// Source text is turned into tokens one at a time, each carrying the position of its first
// character. next() skips blanks and comments, picks the token's class from its first one or two
// characters, and hands numbers and texts to their own readers. All of them move through the text
// with advance(), which alone keeps line and column in step with the offset. Errors are thrown as
// CompileError, so the first one ends the reading. Names, keywords and constants are folded, which
// makes them case-insensitive, while texts keep their case.
struct Keyword {
    const char* text;
    Tok kind;
};
// The spellings must be in folded form, because they are compared with names that are already
// folded. The word "end" has the kind KwEnd, since End marks the end of the source.
constexpr Keyword kKeywords[] = {
    {"and", Tok::And}, {"applet", Tok::Applet}, {"break", Tok::Break}, {"const", Tok::Const},
    {"do", Tok::Do}, {"else", Tok::Else}, {"elseif", Tok::Elseif}, {"end", Tok::KwEnd},
    {"false", Tok::False}, {"for", Tok::For}, {"function", Tok::Function}, {"gosub", Tok::Gosub},
    {"goto", Tok::Goto}, {"if", Tok::If}, {"in", Tok::In}, {"include", Tok::Include},
    {"local", Tok::Local}, {"nil", Tok::Nil}, {"not", Tok::Not}, {"or", Tok::Or},
    {"repeat", Tok::Repeat}, {"return", Tok::Return}, {"returnsub", Tok::ReturnSub},
    {"then", Tok::Then}, {"true", Tok::True}, {"until", Tok::Until}, {"while", Tok::While},
};

// Expects a byte value from 0 to 255, or -1 at the end of the text, which fails every test. Bytes
// from C0 up count as letters, except D7 and F7, which are the multiplication and division signs
// in Latin-1.
bool isLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isHex(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only for characters that isHex accepts. Setting bit 0x20 turns a capital into a small
// letter, so 'F' (0x46) becomes 'f' (0x66) and gives 15.
int hexValue(int c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

constexpr size_t kMaxConstantName = 64;

}  // namespace

// Capitals never match, so the caller must fold the name first.
bool isKeyword(std::string_view foldedName) {
    for (const Keyword& k : kKeywords)
        if (foldedName == k.text) return true;
    return false;
}

const char* tokenName(Tok t) {
    switch (t) {
        case Tok::End: return "<end of file>";
        case Tok::Name: return "<name>";
        case Tok::Number: return "<number>";
        case Tok::String: return "<text>";
        case Tok::Constant: return "<constant>";
        case Tok::Plus: return "'+'";
        case Tok::Minus: return "'-'";
        case Tok::Star: return "'*'";
        case Tok::Slash: return "'/'";
        case Tok::DSlash: return "'//'";
        case Tok::Percent: return "'%'";
        case Tok::Caret: return "'^'";
        case Tok::Concat: return "'..'";
        case Tok::Dots: return "'...'";
        case Tok::Dot: return "'.'";
        case Tok::Comma: return "','";
        case Tok::Semi: return "';'";
        case Tok::Colon: return "':'";
        case Tok::DColon: return "'::'";
        case Tok::LParen: return "'('";
        case Tok::RParen: return "')'";
        case Tok::LBracket: return "'['";
        case Tok::RBracket: return "']'";
        case Tok::LBrace: return "'{'";
        case Tok::RBrace: return "'}'";
        case Tok::Assign: return "'='";
        case Tok::Eq: return "'=='";
        case Tok::Ne: return "'~='";
        case Tok::Lt: return "'<'";
        case Tok::Le: return "'<='";
        case Tok::Gt: return "'>'";
        case Tok::Ge: return "'>='";
        case Tok::Shl: return "'<<'";
        case Tok::Shr: return "'>>'";
        case Tok::Amp: return "'&'";
        case Tok::Pipe: return "'|'";
        case Tok::Tilde: return "'~'";
        default:
            for (const Keyword& k : kKeywords)
                if (k.kind == t) {
                    // The buffer is shared by all calls on a thread: the next keyword name
                    // overwrites the previous one, so a caller needing two must copy the first.
                    // Sixteen bytes suffice, as the longest keyword, "returnsub", takes 12 with
                    // quotes and the final zero.
                    static thread_local char buf[16];
                    std::snprintf(buf, sizeof buf, "'%s'", k.text);
                    return buf;
                }
            return "<token>";
    }
}

Lexer::Lexer(std::string_view text, uint32_t file) : text_(text), file_(file) {
    if (text_.size() >= 2 && text_[0] == '#' && text_[1] == '!')
        while (peek() != -1 && peek() != '\n') advance();
}

void Lexer::fail(const std::string& message) const { failAt(here(), message); }
// Throws, so control does not come back. Callers use it with a saved position when the fault began
// earlier than the current character.
void Lexer::failAt(SourcePos pos, const std::string& message) const { throw CompileError(pos, message); }

// Does nothing at the end of the text, so loops may call it there. Columns count bytes, so a tab
// counts as one, and only a line feed starts a new line.
void Lexer::advance() {
    if (pos_ >= text_.size()) return;
    if (text_[pos_] == '\n') {
        ++line_;
        column_ = 1;
    } else {
        ++column_;
    }
    ++pos_;
}

// Expects the current character to be '[' and does not move. It gives the number of equals signs
// between two brackets: "[[" is 0 and "[==[" is 2. A lone bracket, or "[=" without a second one,
// gives -1.
int Lexer::longBracketLevel() const {
    size_t i = 1;
    while (peek(i) == '=') ++i;
    return peek(i) == '[' ? int(i - 1) : -1;
}

void Lexer::skipSpaceAndComments() {
    for (;;) {
        int c = peek();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            advance();
        } else if (c == '-' && peek(1) == '-') {
            // Taken before the dashes are skipped, so an unfinished block comment is reported
            // where it starts.
            SourcePos start = here();
            advance();
            advance();
            // The bracket must follow the dashes directly. "-- [[" is therefore an ordinary
            // comment that ends with its line.
            int level = peek() == '[' ? longBracketLevel() : -1;
            if (level >= 0) {
                readLongString(level, start);
            } else {
                while (peek() != -1 && peek() != '\n') advance();
            }
        } else {
            return;
        }
    }
}

// Whether "(" and ")" come next (blanks and comments allowed). Position and
// line are left as they were.
bool Lexer::emptyParensFollow() {
    // Looking ahead uses the normal skipping code, which moves offset, line and column. All three
    // are saved and put back together, or later positions would be wrong.
    size_t pos = pos_;
    uint32_t line = line_, column = column_;
    skipSpaceAndComments();
    bool open = peek() == '(';
    if (open) {
        advance();
        skipSpaceAndComments();
    }
    bool found = open && peek() == ')';
    pos_ = pos;
    line_ = line;
    column_ = column;
    return found;
}

std::string Lexer::readLongString(int level, SourcePos start) {
    for (int i = 0; i < level + 2; ++i) advance();  // '[' '='* '['
    // A line break right after the opening bracket is dropped, so a text can begin on the next
    // line: "[[", a line feed and "line1" give "line1".
    if (peek() == '\r') advance();
    if (peek() == '\n') advance();
    std::string out;
    for (;;) {
        int c = peek();
        if (c == -1) failAt(start, "unfinished long text or comment");
        if (c == ']') {
            size_t i = 1;
            while (peek(i) == '=') ++i;
            // The closer needs as many equals signs as the opener. At level 2, "]==]" stops the
            // scan at i = 3, and 3 - 1 matches, so four characters are skipped. On a mismatch only
            // one bracket is taken as text, because the next one may begin the real closer, as in
            // "]]==]".
            if (peek(i) == ']' && int(i - 1) == level) {
                for (size_t k = 0; k <= i; ++k) advance();
                return out;
            }
        }
        // Carriage returns are left out, so a source gives the same text whether its lines end in
        // CR LF or LF.
        if (c != '\r') out.push_back(char(c));
        advance();
    }
}

std::string Lexer::readQuoted(int quote, SourcePos start) {
    advance();
    std::string out;
    for (;;) {
        int c = peek();
        // An unescaped line feed ends the text with an error at the opening quote, so a forgotten
        // quote does not swallow the lines below.
        if (c == -1 || c == '\n') failAt(start, "unfinished text");
        if (c == quote) {
            advance();
            return out;
        }
        if (c != '\\') {
            out.push_back(char(c));
            advance();
            continue;
        }
        // Remembers the backslash, so a bad escape is reported there and not at the start of the
        // text.
        SourcePos escPos = here();
        advance();
        c = peek();
        switch (c) {
            case 'n': out.push_back('\n'); advance(); break;
            case 'r': out.push_back('\r'); advance(); break;
            case 't': out.push_back('\t'); advance(); break;
            case 'a': out.push_back('\a'); advance(); break;
            case 'b': out.push_back('\b'); advance(); break;
            case 'f': out.push_back('\f'); advance(); break;
            case 'v': out.push_back('\v'); advance(); break;
            case '\\': case '"': case '\'': out.push_back(char(c)); advance(); break;
            case '\n': out.push_back('\n'); advance(); break;
            // A backslash before a line break puts one line feed into the text. CR LF is consumed
            // as a pair, or its second half would look like an unescaped line feed.
            case '\r':
                advance();
                if (peek() == '\n') advance();
                out.push_back('\n');
                break;
            case 'x': {
                advance();
                if (!isHex(peek()) || !isHex(peek(1))) failAt(escPos, "\\x needs two hexadecimal digits");
                // Both digits are known to be hexadecimal here: \x42 gives 4 * 16 + 2 = 66, the
                // letter B.
                int v = hexValue(peek()) * 16 + hexValue(peek(1));
                advance();
                advance();
                out.push_back(char(v));
                break;
            }
            default:
                if (isDigit(c)) {
                    int v = 0;
                    // Takes one to three decimal digits, so "\0651" is the letter A followed by
                    // the digit 1. Three digits can reach 999, hence the range check: \300 is
                    // refused.
                    for (int i = 0; i < 3 && isDigit(peek()); ++i) {
                        v = v * 10 + (peek() - '0');
                        advance();
                    }
                    if (v > 255) failAt(escPos, "escape value above 255");
                    out.push_back(char(v));
                } else {
                    // A backslash at the very end of the source also arrives here, since -1
                    // matches no case and is not a digit.
                    failAt(escPos, "invalid escape sequence");
                }
        }
    }
}

double Lexer::readNumber() {
    SourcePos start = here();
    double value = 0;
    bool hex = false;
    if (peek() == '$') {
        advance();
        hex = true;
    } else if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
        advance();
        advance();
        hex = true;
    }
    if (hex) {
        if (!isHex(peek())) failAt(start, "malformed number");
        // Each digit shifts the value by one hexadecimal place: $F0 goes from 15 to 15 * 16 + 0 =
        // 240.
        while (isHex(peek())) {
            value = value * 16 + hexValue(peek());
            advance();
        }
    } else {
        size_t begin = pos_;
        while (isDigit(peek())) advance();
        // The second dot is looked at so that ".." is never read as a decimal point.
        if (peek() == '.' && peek(1) != '.') {
            advance();
            while (isDigit(peek())) advance();
        }
        if (peek() == 'e' || peek() == 'E') {
            advance();
            if (peek() == '+' || peek() == '-') advance();
            if (!isDigit(peek())) failAt(start, "malformed number");
            while (isDigit(peek())) advance();
        }
        std::string_view digits = text_.substr(begin, pos_ - begin);
        if (digits.size() > 1 && digits.back() == '.') digits.remove_suffix(1);  // "3." is 3
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // A value out of range is let through here so that the next check can give it a message of
        // its own: "1e999" is well formed but does not fit a double.
        if (end != digits.data() + digits.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
            failAt(start, "malformed number");
        if (ec == std::errc::result_out_of_range) failAt(start, "number out of range");
    }
    // A number must not run into a letter, digit or dot, so "12abc" and "1.2.3" are refused as a
    // whole instead of being split. The same goes for "1..2": joining a number needs a blank
    // before the dots, as in "1 .. 2".
    if (isLetter(peek()) || isDigit(peek()) || peek() == '.') failAt(start, "malformed number");
    return value;
}

Token Lexer::next() {
    skipSpaceAndComments();
    Token t;
    // Set after the skipping, so it marks the token itself and not the blanks before it.
    t.pos = here();
    int c = peek();
    if (c == -1) {
        t.kind = Tok::End;
        return t;
    }
    if (isLetter(c)) {
        size_t begin = pos_;
        while (isLetter(peek()) || isDigit(peek())) advance();
        t.text = foldName(text_.substr(begin, pos_ - begin));
        t.kind = Tok::Name;
        // The text stays set even when the kind becomes a keyword. If the token is turned back
        // into a name below, as for "End()", it already carries the name "end".
        for (const Keyword& k : kKeywords)
            if (t.text == k.text) t.kind = k.kind;
        // A keyword followed by an empty argument list was never valid there:
        // it names the command of the same name ("End()"). "function ()"
        // begins a function and stays a keyword.
        if (t.kind != Tok::Name && t.kind != Tok::Function && emptyParensFollow()) t.kind = Tok::Name;
        return t;
    }
    // Tested before the symbols, so ".5" is a number while the dot in "t.x" stays a symbol. A '$'
    // without a hexadecimal digit after it matches nothing and ends as an unexpected character.
    if (isDigit(c) || (c == '.' && isDigit(peek(1))) || (c == '$' && isHex(peek(1)))) {
        t.kind = Tok::Number;
        t.number = readNumber();
        return t;
    }
    if (c == '"' || c == '\'') {
        t.kind = Tok::String;
        t.text = readQuoted(c, t.pos);
        return t;
    }
    if (c == '[') {
        int level = longBracketLevel();
        // A bracket that opens no long text, as in t[0], falls through to the symbols below.
        if (level >= 0) {
            t.kind = Tok::String;
            t.text = readLongString(level, t.pos);
            return t;
        }
    }
    if (c == '#') {
        advance();
        if (!isLetter(peek())) failAt(t.pos, "'#' must be followed by a constant name");
        size_t begin = pos_;
        while (isLetter(peek()) || isDigit(peek()) || peek() == '$' || peek() == '!') advance();
        // Measured in bytes and without the '#', so exactly 64 are still allowed.
        if (pos_ - begin > kMaxConstantName) failAt(t.pos, "constant name longer than 64 characters");
        t.kind = Tok::Constant;
        t.text = foldName(text_.substr(begin, pos_ - begin));
        return t;
    }
    // Consumes as many characters as the symbol is long. The length given must match the symbol,
    // or the rest would be read as another token.
    auto take = [&](Tok kind, int length) {
        for (int i = 0; i < length; ++i) advance();
        t.kind = kind;
        return t;
    };
    // Read before anything is consumed. Each case tries the longer symbols first, since "<<" would
    // otherwise come out as two separate '<' tokens.
    int d = peek(1);
    switch (c) {
        case '+': return take(Tok::Plus, 1);
        case '-': return take(Tok::Minus, 1);
        case '*': return take(Tok::Star, 1);
        case '/': return d == '/' ? take(Tok::DSlash, 2) : take(Tok::Slash, 1);
        case '%': return take(Tok::Percent, 1);
        case '^': return take(Tok::Caret, 1);
        case '.':
            if (d == '.') return peek(2) == '.' ? take(Tok::Dots, 3) : take(Tok::Concat, 2);
            return take(Tok::Dot, 1);
        case ',': return take(Tok::Comma, 1);
        case ';': return take(Tok::Semi, 1);
        case ':': return d == ':' ? take(Tok::DColon, 2) : take(Tok::Colon, 1);
        case '(': return take(Tok::LParen, 1);
        case ')': return take(Tok::RParen, 1);
        case '[': return take(Tok::LBracket, 1);
        case ']': return take(Tok::RBracket, 1);
        case '{': return take(Tok::LBrace, 1);
        case '}': return take(Tok::RBrace, 1);
        case '=': return d == '=' ? take(Tok::Eq, 2) : take(Tok::Assign, 1);
        case '~': return d == '=' ? take(Tok::Ne, 2) : take(Tok::Tilde, 1);
        case '!':
            if (d == '=') return take(Tok::Ne, 2);
            break;
        case '<':
            if (d == '=') return take(Tok::Le, 2);
            if (d == '<') return take(Tok::Shl, 2);
            if (d == '>') return take(Tok::Ne, 2);
            return take(Tok::Lt, 1);
        case '>':
            if (d == '=') return take(Tok::Ge, 2);
            if (d == '>') return take(Tok::Shr, 2);
            return take(Tok::Gt, 1);
        case '&': return take(Tok::Amp, 1);
        case '|': return take(Tok::Pipe, 1);
        default: break;
    }
    // Printable characters are quoted in the message and all others shown as a hexadecimal byte,
    // so control characters do not reach the output. The end of the text cannot arrive here, as it
    // returned its token above.
    if (c >= 0x20 && c < 0x7F) fail(std::string("unexpected character '") + char(c) + "'");
    char buf[40];
    std::snprintf(buf, sizeof buf, "unexpected character 0x%02X", c);
    fail(buf);
}

}  // namespace lvc

// Recursive-descent parser of the script language.
#include "tools/lvc/parser.h"

#include <algorithm>
#include <filesystem>

#include "tools/lvc/lexer.h"

namespace lvc {
namespace {

namespace fs = std::filesystem;

// Builds a Program from tokens, using recursive descent for statements and priority climbing for
// binary operators. parseFile installs a lexer for one file and calls statement until the End
// token, filling a main block, constants and directives that included files share. A parse method
// starts with its first token in tok_ and leaves the token after its construct there; ahead_ holds
// at most one further token. An include is parsed in place by a nested parseFile, which sets the
// outer token state aside and puts it back. The first error throws CompileError and ends the whole
// parse.
struct Priority {
    uint8_t left, right;
};
// Lies between multiplication (11) and the left side of power (14), so -x^2 parses as -(x^2) while
// -x*y parses as (-x)*y.
constexpr int kUnaryPriority = 12;

// Meant for a single run, because run moves the finished program out. The sources and options are
// held by reference and must outlive the parser.
class Parser {
public:
    Parser(SourceSet& sources, const ParseOptions& options) : sources_(sources), options_(options) {}

    Program run(uint32_t mainFile) {
        parseFile(mainFile);
        // Labels followed only by other labels at the end of the main block are
        // outside the scope of the block's locals.
        auto& stats = program_.main.stats;
        // Walks back from the end and stops at the first statement that is not a label: for call,
        // label, label it marks the last two. This has to wait until parseFile returns, since
        // included files append to the same block.
        for (auto it = stats.rbegin(); it != stats.rend() && (*it)->kind == StatKind::Label; ++it)
            (*it)->lastInMain = true;
        return std::move(program_);
    }

private:
    // ---- token stream -------------------------------------------------------
    void parseFile(uint32_t file) {
        // The main file counts as the first level, so it uses up one of the permitted depths.
        if (++includeDepth_ > kMaxIncludeDepth)
            fail(tok_.pos, "includes nested too deeply");
        Lexer lexer(sources_.file(file).text, file);
        // The saved token is the one after the include's file name, already read from the outer
        // file. Without putting it back, that token would be lost when the outer file resumes.
        Lexer* savedLexer = lex_;
        Token savedTok = std::move(tok_);
        Token savedAhead = std::move(ahead_);
        bool savedHasAhead = hasAhead_;
        lex_ = &lexer;
        // Cleared so that advance cannot hand a token of the outer file to the inner one.
        hasAhead_ = false;
        tok_ = lex_->next();
        while (tok_.kind != Tok::End) {
            // A stray 'end' or 'else' does not stop this loop. It reaches exprStat through the
            // default case and is rejected by primaryExpr.
            statement(program_.main, true);
        }
        // Taken while tok_ is still this file's End token. Nested files write it too, but the main
        // file finishes last, so its end position is the one that stays.
        program_.main.endPos = tok_.pos;
        lex_ = savedLexer;
        tok_ = std::move(savedTok);
        ahead_ = std::move(savedAhead);
        hasAhead_ = savedHasAhead;
        --includeDepth_;
    }

    // A token that was looked at early is delivered before the lexer is asked for more, which
    // keeps the tokens in source order.
    void advance() {
        if (hasAhead_) {
            tok_ = std::move(ahead_);
            hasAhead_ = false;
        } else {
            tok_ = lex_->next();
        }
    }
    // Repeated calls give the same token until advance takes it. The reference points at ahead_,
    // so it must not be used after the next advance.
    const Token& lookahead() {
        if (!hasAhead_) {
            ahead_ = lex_->next();
            hasAhead_ = true;
        }
        return ahead_;
    }
    bool accept(Tok k) {
        if (tok_.kind != k) return false;
        advance();
        return true;
    }
    [[noreturn]] void fail(SourcePos pos, const std::string& message) { throw CompileError(pos, message); }
    // The optional text continues the message: for Tok::Do and "after the loop condition" it reads
    // "'do' expected after the loop condition, got ...".
    void expect(Tok k, const char* what = nullptr) {
        if (tok_.kind != k)
            fail(tok_.pos, std::string(tokenName(k)) + " expected" + (what ? std::string(" ") + what : "") +
                               ", got " + tokenName(tok_.kind));
        advance();
    }
    // Expects the closing token of a construct opened at `open`.
    void expectMatch(Tok close, Tok open, SourcePos openPos) {
        if (tok_.kind == close) {
            advance();
            return;
        }
        std::string msg = std::string(tokenName(close)) + " expected";
        if (openPos.line != tok_.pos.line || openPos.file != tok_.pos.file)
            msg += std::string(" (to close ") + tokenName(open) + " at line " + std::to_string(openPos.line) + ")";
        fail(tok_.pos, msg + ", got " + tokenName(tok_.kind));
    }
    // The text is moved out before advance replaces tok_. Keyword tokens have kinds of their own,
    // so they are refused here, even as a field name after a dot.
    std::string expectName() {
        if (tok_.kind != Tok::Name) fail(tok_.pos, std::string("<name> expected, got ") + tokenName(tok_.kind));
        std::string name = std::move(tok_.text);
        advance();
        return name;
    }

    // Counts nested parse calls while the guard lives, which bounds the C++ recursion on deeply
    // nested input. One pair of parentheses costs more than one level: in "(1)" the outer subexpr,
    // the parenthesis and the inner subexpr take one each. The count runs on into included files,
    // because the guard of the include statement is still alive.
    struct LevelGuard {
        Parser& p;
        LevelGuard(Parser& parser, SourcePos pos) : p(parser) {
            if (++p.levels_ > kMaxSyntaxLevels) p.fail(pos, "nesting too deep (more than 200 levels)");
        }
        ~LevelGuard() { --p.levels_; }
    };

    // ---- expressions --------------------------------------------------------
    ExprPtr node(ExprKind kind, SourcePos pos) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->pos = pos;
        return e;
    }
    // Must run after the children are attached, since it takes one more than the deepest of them.
    // It catches trees that LevelGuard does not: 1+2+3+4 is built in a loop without deeper
    // recursion, yet each operator puts the earlier ones one step further down the left side.
    // Table items and function bodies are not looked at here.
    void setDepth(Expr& e) {
        uint32_t d = 0;
        if (e.a) d = std::max(d, e.a->depth);
        if (e.b) d = std::max(d, e.b->depth);
        for (auto& x : e.args) d = std::max(d, x->depth);
        e.depth = d + 1;
        if (e.depth > kMaxExprDepth) fail(e.pos, "expression too complex");
    }

    // These tokens end a block without being consumed. The caller then checks that the right one
    // came, so a 'while' closed by 'until' is reported by expectMatch.
    static bool blockFollow(Tok k) {
        return k == Tok::End || k == Tok::Else || k == Tok::Elseif || k == Tok::KwEnd || k == Tok::Until;
    }

    // The left priority is compared with the caller's limit and the right one becomes the limit
    // for the right operand. Equal values group to the left: in a-b-c the operand after the first
    // minus is parsed with limit 10, the second minus has 10, which is not greater, so the result
    // is (a-b)-c.
    static bool binaryOp(Tok k, BinOp& op, Priority& prio) {
        switch (k) {
            case Tok::Or: op = BinOp::Or; prio = {1, 1}; return true;
            case Tok::And: op = BinOp::And; prio = {2, 2}; return true;
            case Tok::Lt: op = BinOp::Lt; prio = {3, 3}; return true;
            case Tok::Gt: op = BinOp::Gt; prio = {3, 3}; return true;
            case Tok::Le: op = BinOp::Le; prio = {3, 3}; return true;
            case Tok::Ge: op = BinOp::Ge; prio = {3, 3}; return true;
            case Tok::Eq: op = BinOp::Eq; prio = {3, 3}; return true;
            case Tok::Ne: op = BinOp::Ne; prio = {3, 3}; return true;
            case Tok::Pipe: op = BinOp::BOr; prio = {4, 4}; return true;
            case Tok::Tilde: op = BinOp::BXor; prio = {5, 5}; return true;
            case Tok::Amp: op = BinOp::BAnd; prio = {6, 6}; return true;
            case Tok::Shl: op = BinOp::Shl; prio = {7, 7}; return true;
            case Tok::Shr: op = BinOp::Shr; prio = {7, 7}; return true;
            // The right side is lower than the left, which groups to the right: a..b..c parses its
            // right operand with limit 8, and 9 exceeds that, giving a..(b..c).
            case Tok::Concat: op = BinOp::Concat; prio = {9, 8}; return true;
            case Tok::Plus: op = BinOp::Add; prio = {10, 10}; return true;
            case Tok::Minus: op = BinOp::Sub; prio = {10, 10}; return true;
            case Tok::Star: op = BinOp::Mul; prio = {11, 11}; return true;
            case Tok::Slash: op = BinOp::Div; prio = {11, 11}; return true;
            case Tok::DSlash: op = BinOp::IDiv; prio = {11, 11}; return true;
            case Tok::Percent: op = BinOp::Mod; prio = {11, 11}; return true;
            // Groups to the right as well, so 2^3^2 is 2^(3^2), or 512. An exponent such as in
            // 2^-3 still parses, because subexpr accepts a prefix operator whatever its limit is.
            case Tok::Caret: op = BinOp::Pow; prio = {14, 13}; return true;
            default: return false;
        }
    }

    ExprPtr expr() { return subexpr(0); }

    // Reads one operand, then absorbs operators while their left priority exceeds limit. For 1+2*3
    // with limit 0, the plus is taken and its right side is parsed with limit 10; the star has 11,
    // so it is absorbed there and the result is 1+(2*3).
    ExprPtr subexpr(int limit) {
        LevelGuard guard(*this, tok_.pos);
        ExprPtr left;
        if (tok_.kind == Tok::Not || tok_.kind == Tok::Minus || tok_.kind == Tok::Tilde) {
            auto e = node(ExprKind::Unary, tok_.pos);
            e->unOp = tok_.kind == Tok::Not ? UnOp::Not : tok_.kind == Tok::Minus ? UnOp::Neg : UnOp::BNot;
            advance();
            // Comparisons bind more loosely than this limit, so "not a == b" becomes (not a) == b.
            e->a = subexpr(kUnaryPriority);
            setDepth(*e);
            left = std::move(e);
        } else {
            left = simpleExpr();
        }
        BinOp op;
        Priority prio;
        while (binaryOp(tok_.kind, op, prio) && prio.left > limit) {
            auto e = node(ExprKind::Binary, tok_.pos);
            e->binOp = op;
            advance();
            e->a = std::move(left);
            e->b = subexpr(prio.right);
            setDepth(*e);
            left = std::move(e);
        }
        return left;
    }

    // Literals, tables and function expressions return without looking for suffixes. Indexing or
    // calling one directly needs parentheses, which lead through suffixedExpr.
    ExprPtr simpleExpr() {
        SourcePos pos = tok_.pos;
        switch (tok_.kind) {
            case Tok::Number: {
                auto e = node(ExprKind::Number, pos);
                e->number = tok_.number;
                advance();
                return e;
            }
            case Tok::String: {
                auto e = node(ExprKind::String, pos);
                e->text = std::move(tok_.text);
                advance();
                return e;
            }
            case Tok::Constant: {
                auto e = node(ExprKind::Constant, pos);
                e->text = std::move(tok_.text);
                advance();
                return e;
            }
            case Tok::Nil: advance(); return node(ExprKind::Nil, pos);
            case Tok::True: advance(); return node(ExprKind::True, pos);
            case Tok::False: advance(); return node(ExprKind::False, pos);
            case Tok::LBrace: return constructor();
            case Tok::Function: {
                advance();
                auto e = node(ExprKind::Function, pos);
                // No setDepth follows, so the body adds nothing to the depth of the enclosing
                // expression; its nesting is limited by LevelGuard instead.
                e->body = functionBody(pos, false);
                return e;
            }
            case Tok::Dots: fail(pos, "'...' can only end a parameter list (the extra arguments are in 'arg')");
            default: return suffixedExpr();
        }
    }

    ExprPtr primaryExpr() {
        SourcePos pos = tok_.pos;
        if (tok_.kind == Tok::Name) {
            auto e = node(ExprKind::Name, pos);
            e->text = std::move(tok_.text);
            advance();
            return e;
        }
        if (tok_.kind == Tok::LParen) {
            LevelGuard guard(*this, pos);
            advance();
            // The parentheses stay in the tree as a node. exprStat relies on this to refuse (x) =
            // 1 as an assignment and (f()) as a statement.
            auto e = node(ExprKind::Paren, pos);
            e->a = expr();
            expectMatch(Tok::RParen, Tok::LParen, pos);
            setDepth(*e);
            return e;
        }
        fail(pos, std::string("unexpected ") + tokenName(tok_.kind));
    }

    // Wraps the expression so far in a new node for each suffix, left to right: a.b[1](x) becomes
    // a call whose callee is the index of a.b by 1. Tokens carry no line-end kind, so a '(' that
    // begins the next line continues the call.
    ExprPtr suffixedExpr() {
        ExprPtr e = primaryExpr();
        for (;;) {
            SourcePos pos = tok_.pos;
            switch (tok_.kind) {
                case Tok::Dot: {
                    advance();
                    // The field name becomes a String key, so a.b and a["b"] give the same tree
                    // shape.
                    auto key = node(ExprKind::String, tok_.pos);
                    key->text = expectName();
                    auto idx = node(ExprKind::Index, pos);
                    idx->a = std::move(e);
                    idx->b = std::move(key);
                    setDepth(*idx);
                    e = std::move(idx);
                    break;
                }
                case Tok::LBracket: {
                    advance();
                    auto idx = node(ExprKind::Index, pos);
                    idx->a = std::move(e);
                    idx->b = expr();
                    expectMatch(Tok::RBracket, Tok::LBracket, pos);
                    setDepth(*idx);
                    e = std::move(idx);
                    break;
                }
                case Tok::Colon: {
                    advance();
                    auto call = node(ExprKind::Method, pos);
                    call->text = expectName();
                    call->a = std::move(e);
                    call->callPos = tok_.pos;
                    callArgs(*call);
                    setDepth(*call);
                    e = std::move(call);
                    break;
                }
                case Tok::LParen: case Tok::String: case Tok::LBrace: {
                    // The node takes the start of the callee as its position, while callPos marks
                    // where the arguments open. e->pos must be read before e is moved on the next
                    // line.
                    auto call = node(ExprKind::Call, e->pos);
                    call->a = std::move(e);
                    call->callPos = pos;
                    callArgs(*call);
                    setDepth(*call);
                    e = std::move(call);
                    break;
                }
                default: return e;
            }
        }
    }

    // Accepts f"text", f{...} and f(...); the first two give a list of one argument. After a
    // method name there may be no argument at all, and then the expect below reports the missing
    // '('.
    void callArgs(Expr& call) {
        SourcePos pos = tok_.pos;
        if (tok_.kind == Tok::String) {
            auto s = node(ExprKind::String, pos);
            s->text = std::move(tok_.text);
            advance();
            call.args.push_back(std::move(s));
        } else if (tok_.kind == Tok::LBrace) {
            call.args.push_back(constructor());
        } else {
            expect(Tok::LParen, "for the arguments");
            if (tok_.kind != Tok::RParen) exprList(call.args);
            expectMatch(Tok::RParen, Tok::LParen, pos);
        }
    }

    // Needs at least one expression, so callers test for an empty list themselves. A trailing
    // comma is an error, because expr then finds no operand.
    void exprList(std::vector<ExprPtr>& out) {
        out.push_back(expr());
        while (accept(Tok::Comma)) out.push_back(expr());
    }

    ExprPtr constructor() {
        SourcePos pos = tok_.pos;
        LevelGuard guard(*this, pos);
        auto t = node(ExprKind::Table, pos);
        expect(Tok::LBrace);
        uint32_t depth = 0;
        while (tok_.kind != Tok::RBrace) {
            TableItem item;
            // A name can also begin a plain value, so one token of lookahead is needed to tell {x
            // = 1} from {x + 1}.
            if (tok_.kind == Tok::Name && lookahead().kind == Tok::Assign) {
                item.kind = TableItem::Keyed;
                item.key = node(ExprKind::String, tok_.pos);
                item.key->text = expectName();
                advance();  // '='
                item.value = expr();
            } else if (tok_.kind == Tok::LBracket) {
                SourcePos open = tok_.pos;
                advance();
                item.kind = TableItem::Keyed;
                item.key = expr();
                expectMatch(Tok::RBracket, Tok::LBracket, open);
                expect(Tok::Assign, "after the key");
                item.value = expr();
            } else {
                item.value = expr();
            }
            if (item.key) depth = std::max(depth, item.key->depth);
            depth = std::max(depth, item.value->depth);
            t->items.push_back(std::move(item));
            // Without a separator the loop ends and expectMatch demands the '}'. After a trailing
            // separator, as in {1, 2,}, the loop condition sees the '}' and stops normally.
            if (!accept(Tok::Comma) && !accept(Tok::Semi)) break;
        }
        expectMatch(Tok::RBrace, Tok::LBrace, pos);
        // Worked out here because setDepth does not visit table items. An empty table has depth 1,
        // so {{}} has depth 2.
        t->depth = depth + 1;
        if (t->depth > kMaxExprDepth) fail(pos, "expression too complex");
        return t;
    }

    // Starts at the '(' with the keyword and any name already consumed; pos is where the construct
    // began and is quoted if 'end' is missing. A method gets "self" ahead of its written
    // parameters, so function a:m(x) has the parameters self and x.
    std::unique_ptr<FunctionBody> functionBody(SourcePos pos, bool method) {
        LevelGuard guard(*this, pos);
        auto f = std::make_unique<FunctionBody>();
        f->pos = pos;
        if (method) f->params.push_back("self");
        SourcePos open = tok_.pos;
        expect(Tok::LParen, "to begin the parameter list");
        if (tok_.kind != Tok::RParen) {
            do {
                if (tok_.kind == Tok::Dots) {
                    advance();
                    f->vararg = true;
                    // Leaving the loop makes '...' the last parameter: in (a, ..., b) the comma
                    // after it fails the check for ')'.
                    break;
                }
                f->params.push_back(expectName());
            } while (accept(Tok::Comma));
        }
        expectMatch(Tok::RParen, Tok::LParen, open);
        f->block = block();
        expectMatch(Tok::KwEnd, Tok::Function, pos);
        return f;
    }

    // ---- statements ---------------------------------------------------------
    Block block() {
        Block b;
        while (!blockFollow(tok_.kind)) statement(b, false);
        // The closing token is still in tok_, left for the caller to match.
        b.endPos = tok_.pos;
        return b;
    }

    StatPtr stat(StatKind kind, SourcePos pos) {
        auto s = std::make_unique<Stat>();
        s->kind = kind;
        s->pos = pos;
        return s;
    }

    // Appends at most one statement to out directly. Constants and directives go to their own
    // lists in the program, and an include adds its statements through parseFile. topLevel is true
    // when called from parseFile and false from block, which keeps labels, includes, constants and
    // directives out of nested blocks.
    void statement(Block& out, bool topLevel) {
        SourcePos pos = tok_.pos;
        LevelGuard guard(*this, pos);
        switch (tok_.kind) {
            case Tok::Semi: advance(); return;
            case Tok::If: out.stats.push_back(ifStat()); return;
            case Tok::While: {
                advance();
                auto s = stat(StatKind::While, pos);
                s->cond = expr();
                expect(Tok::Do, "after the loop condition");
                s->body = block();
                expectMatch(Tok::KwEnd, Tok::While, pos);
                out.stats.push_back(std::move(s));
                return;
            }
            case Tok::Do: {
                advance();
                auto s = stat(StatKind::Do, pos);
                s->body = block();
                expectMatch(Tok::KwEnd, Tok::Do, pos);
                out.stats.push_back(std::move(s));
                return;
            }
            case Tok::For: out.stats.push_back(forStat()); return;
            case Tok::Repeat: {
                advance();
                auto s = stat(StatKind::Repeat, pos);
                s->body = block();
                expectMatch(Tok::Until, Tok::Repeat, pos);
                s->cond = expr();
                out.stats.push_back(std::move(s));
                return;
            }
            case Tok::Function: {
                advance();
                auto s = stat(StatKind::Function, pos);
                auto target = node(ExprKind::Name, tok_.pos);
                target->text = expectName();
                bool method = false;
                // Builds the target from the left: function a.b:c() indexes a by "b" and the
                // result by "c". A colon ends the path, so a further dot after it fails at the '('
                // that functionBody expects.
                while (tok_.kind == Tok::Dot || tok_.kind == Tok::Colon) {
                    method = tok_.kind == Tok::Colon;
                    SourcePos dot = tok_.pos;
                    advance();
                    auto key = node(ExprKind::String, tok_.pos);
                    key->text = expectName();
                    auto idx = node(ExprKind::Index, dot);
                    idx->a = std::move(target);
                    idx->b = std::move(key);
                    setDepth(*idx);
                    target = std::move(idx);
                    if (method) break;
                }
                s->target = std::move(target);
                s->func = functionBody(pos, method);
                out.stats.push_back(std::move(s));
                return;
            }
            case Tok::Local: {
                advance();
                if (accept(Tok::Function)) {
                    auto s = stat(StatKind::LocalFunction, pos);
                    s->names.push_back(expectName());
                    s->func = functionBody(pos, false);
                    out.stats.push_back(std::move(s));
                    return;
                }
                auto s = stat(StatKind::Local, pos);
                do s->names.push_back(expectName());
                while (accept(Tok::Comma));
                if (accept(Tok::Assign)) exprList(s->exprs);
                out.stats.push_back(std::move(s));
                return;
            }
            case Tok::Return: {
                advance();
                auto s = stat(StatKind::Return, pos);
                // Line ends do not stop the list, so an expression on the line after 'return' is
                // taken as its value.
                if (!blockFollow(tok_.kind) && tok_.kind != Tok::Semi) exprList(s->exprs);
                accept(Tok::Semi);
                if (!blockFollow(tok_.kind))
                    fail(tok_.pos, std::string("'return' must be the last statement of its block, found ") +
                                       tokenName(tok_.kind));
                out.stats.push_back(std::move(s));
                return;
            }
            case Tok::Break: advance(); out.stats.push_back(stat(StatKind::Break, pos)); return;
            case Tok::ReturnSub: advance(); out.stats.push_back(stat(StatKind::ReturnSub, pos)); return;
            // The label name is stored without being looked up, so a jump may come before its
            // label.
            case Tok::Goto: case Tok::Gosub: {
                auto s = stat(tok_.kind == Tok::Goto ? StatKind::Goto : StatKind::Gosub, pos);
                advance();
                s->names.push_back(expectName());
                out.stats.push_back(std::move(s));
                return;
            }
            case Tok::DColon: {
                advance();
                auto s = stat(StatKind::Label, pos);
                s->names.push_back(expectName());
                expect(Tok::DColon, "to end the label");
                if (!topLevel) fail(pos, "labels are only allowed at the top level of the main block");
                out.stats.push_back(std::move(s));
                return;
            }
            case Tok::Include: {
                advance();
                if (!topLevel) fail(pos, "'include' is only allowed at the top level of a file");
                if (tok_.kind != Tok::String) fail(tok_.pos, "file name (a quoted text) expected after 'include'");
                std::string name = std::move(tok_.text);
                SourcePos namePos = tok_.pos;
                // Must come before include, so that the token parseFile saves is the one following
                // the file name.
                advance();
                include(name, namePos);
                return;
            }
            case Tok::Const: {
                advance();
                if (!topLevel) fail(pos, "'const' definitions are only allowed at the top level of a file");
                // One 'const' can define several names, as in A = 1, B = A + 1. The values are
                // kept as expression trees and are not evaluated here.
                do {
                    ConstDef def;
                    def.pos = tok_.pos;
                    def.name = expectName();
                    expect(Tok::Assign, "after the constant name");
                    def.value = expr();
                    program_.constants.push_back(std::move(def));
                } while (accept(Tok::Comma));
                return;
            }
            case Tok::Applet: {
                advance();
                if (!topLevel) fail(pos, "'applet' directives are only allowed at the top level of a file");
                Directive d;
                d.pos = pos;
                d.what = expectName();
                // Arguments are optional, but without a ';' the next statement's first token would
                // be read as the start of one.
                if (!blockFollow(tok_.kind) && tok_.kind != Tok::Semi) exprList(d.args);
                program_.directives.push_back(std::move(d));
                return;
            }
            default: out.stats.push_back(exprStat()); return;
        }
    }

    // An 'else' adds a block without a condition, so blocks is then one longer than conds: if,
    // elseif and else give two conditions and three blocks.
    StatPtr ifStat() {
        SourcePos pos = tok_.pos;
        auto s = stat(StatKind::If, pos);
        advance();
        s->conds.push_back(expr());
        expect(Tok::Then, "after the condition");
        s->blocks.push_back(block());
        while (tok_.kind == Tok::Elseif) {
            advance();
            s->conds.push_back(expr());
            expect(Tok::Then, "after the condition");
            s->blocks.push_back(block());
        }
        if (accept(Tok::Else)) s->blocks.push_back(block());
        expectMatch(Tok::KwEnd, Tok::If, pos);
        return s;
    }

    // Both loop forms begin with a name, so it is read first and the token after it decides. A
    // numeric loop holds two or three expressions, depending on whether the second comma is
    // present.
    StatPtr forStat() {
        SourcePos pos = tok_.pos;
        advance();
        std::string first = expectName();
        StatPtr s;
        if (accept(Tok::Assign)) {
            s = stat(StatKind::NumFor, pos);
            s->names.push_back(std::move(first));
            s->exprs.push_back(expr());
            expect(Tok::Comma, "after the start value");
            s->exprs.push_back(expr());
            if (accept(Tok::Comma)) s->exprs.push_back(expr());
        } else {
            s = stat(StatKind::GenFor, pos);
            s->names.push_back(std::move(first));
            while (accept(Tok::Comma)) s->names.push_back(expectName());
            expect(Tok::In, "in 'for'");
            exprList(s->exprs);
        }
        expect(Tok::Do, "after the loop head");
        s->body = block();
        expectMatch(Tok::KwEnd, Tok::For, pos);
        return s;
    }

    // The first expression is parsed before it is known whether this is a call or an assignment; a
    // following '=' or ',' decides. Targets are checked once the whole list is read, so in a, f()
    // = 1, 2 the error points at f().
    StatPtr exprStat() {
        SourcePos pos = tok_.pos;
        ExprPtr e = suffixedExpr();
        if (tok_.kind == Tok::Assign || tok_.kind == Tok::Comma) {
            auto s = stat(StatKind::Assign, pos);
            s->targets.push_back(std::move(e));
            while (accept(Tok::Comma)) s->targets.push_back(suffixedExpr());
            for (auto& t : s->targets)
                if (t->kind != ExprKind::Name && t->kind != ExprKind::Index)
                    fail(t->pos, "cannot assign to this expression");
            expect(Tok::Assign, "in assignment");
            exprList(s->exprs);
            return s;
        }
        if (e->kind != ExprKind::Call && e->kind != ExprKind::Method)
            fail(tok_.pos, std::string("syntax error: a statement must be a call or an assignment, found ") + tokenName(tok_.kind));
        auto s = stat(StatKind::Call, pos);
        s->exprs.push_back(std::move(e));
        return s;
    }

    // ---- include ------------------------------------------------------------
    void include(const std::string& name, SourcePos pos) {
        // The including file is found through the position of the file name, so a relative name is
        // tried beside that file first and then in the include directories in their given order.
        // With "b" included from src/a and -I lib, src/b is tried before lib/b.
        const SourceFile& current = sources_.file(pos.file);
        std::vector<fs::path> candidates;
        fs::path given(name);
        if (given.is_absolute()) {
            candidates.push_back(given);
        } else {
            candidates.push_back(fs::path(current.path).parent_path() / given);
            for (const std::string& dir : options_.includeDirs) candidates.push_back(fs::path(dir) / given);
        }
        for (const fs::path& candidate : candidates) {
            // Normalizing lets "x/../b" and "b" count as the same file. It works on the text of
            // the path alone, so links on disk are not resolved.
            std::string path = candidate.lexically_normal().string();
            if (sources_.find(path) >= 0) return;  // each file is included once
            std::string text;
            // A reader supplied in the options replaces the normal file access. A candidate that
            // cannot be read is skipped in favour of the next.
            bool ok = options_.readFile ? options_.readFile(path, text) : readFile(path, text);
            if (!ok) continue;
            // Registered before it is parsed, so an included file that includes itself, directly
            // or through another, is found by the check above and skipped instead of recursing.
            uint32_t index = sources_.add(path, path, std::move(text));
            parseFile(index);
            return;
        }
        fail(pos, "cannot open include file \"" + name + "\"");
    }

    SourceSet& sources_;
    const ParseOptions& options_;
    Program program_;
    Lexer* lex_ = nullptr;
    Token tok_, ahead_;
    // Tells whether ahead_ holds a token still to be delivered; when false, its content is
    // meaningless.
    bool hasAhead_ = false;
    int levels_ = 0;
    int includeDepth_ = 0;
};

}  // namespace

// mainFile must already be in sources. Included files are added to the same set, so positions in
// the result refer to it. On an error the CompileError reaches the caller and no partial program
// is returned.
Program parseProgram(SourceSet& sources, uint32_t mainFile, const ParseOptions& options) {
    Parser parser(sources, options);
    return parser.run(mainFile);
}

}  // namespace lvc

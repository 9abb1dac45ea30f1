// Every command and constant of the player is reachable from the language,
// also where its name is a keyword ("End"); the keyword rule changes no
// program that compiled before.
#include <cstdlib>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "framework/registry.h"
#include "tests/support/temp_dir.h"
#include "tools/lvc/lexer.h"
#include "tools/lvc/test_util.h"

namespace lvc {
namespace {

using test::compileOk;

// Commands whose name is a keyword. They are called as NAME() only, so each
// must be a command without arguments; a new one that takes arguments needs
// a new rule in the language first.
const std::set<std::string> kKeywordCommands = {"end"};

struct Export {
    std::vector<std::string> commands;   // as the tables write them
    std::vector<std::string> constants;  // lower-cased
};

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The command and constant exports of the built player.
Export playerExport() {
    testsupport::TempDir dir;
    const char* bin = std::getenv("LV_BINARY_DIR");
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \"" + std::string(bin ? bin : ".") +
                          "/lumivista\" none.lva -quiet -exportcommands \"" + dir.file("commands") +
                          "\" -exportconstants \"" + dir.file("constants") + "\" > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    Export out;
    std::vector<std::string> lines = readLines(dir.file("commands"));
    // "::library", its command count, the names; "::end" closes the list.
    for (size_t i = 0; i + 1 < lines.size() && lines[i] != "::end";) {
        size_t count = std::strtoul(lines[i + 1].c_str(), nullptr, 10);
        if (lines[i].rfind("::", 0) != 0 || i + 2 + count > lines.size()) {
            ADD_FAILURE() << "malformed command export at line " << i + 1;
            break;
        }
        out.commands.insert(out.commands.end(), lines.begin() + long(i + 2), lines.begin() + long(i + 2 + count));
        i += 2 + count;
    }
    out.constants = readLines(dir.file("constants"));
    return out;
}

// The names of the globals that p (and its nested functions) read.
void globalsRead(const Prototype& p, std::set<std::string>& out) {
    for (uint32_t w : p.code)
        if (vm::getOpCode(w) == vm::OP_GETGLOBAL) out.insert(p.constants[vm::getArgBx(w)].text);
    for (const auto& c : p.protos) globalsRead(*c, out);
}

TEST(CommandNames, EveryCommandAndConstantIsReachable) {
    Export ex = playerExport();
    ASSERT_GT(ex.commands.size(), 100u);
    ASSERT_GT(ex.constants.size(), 500u);

    // Each command called as a statement, in an expression and inside a
    // block, the way a script author writes it.
    std::string source = "function all()\n";
    std::set<std::string> expected = {"x"};
    for (const std::string& name : ex.commands) {
        std::string folded = fw::normalizeName(name);
        expected.insert(folded);
        if (isKeyword(folded)) {
            EXPECT_TRUE(kKeywordCommands.count(folded))
                << "the command " << name << " is spelled like a keyword and cannot take arguments";
            source += name + "()\ndo local r = " + name + "() end\nif x then " + name + "() end\n";
        } else {
            source += name + "(1, 2)\ndo local r = " + name + "() end\nif x then " + name + "() end\n";
        }
    }
    source += "end\n";
    CompileOutput out = compileOk(source);
    ASSERT_TRUE(out.main);
    std::set<std::string> read;
    globalsRead(*out.main, read);
    EXPECT_EQ(read, expected);

    // Each constant as #NAME, compiled to the value the player registers.
    std::string constants = "local c = {\n";
    for (const std::string& name : ex.constants) {
        EXPECT_FALSE(name.empty());
        constants += "#" + name + ",\n";
    }
    constants += "}\n";
    compileOk(constants);
}

TEST(CommandNames, KeywordBeforeEmptyParensIsAName) {
    struct Case {
        const char* source;
        bool callsEnd;
    } cases[] = {
        {"End()", true},
        {"END ( )", true},
        {"end --[[ why ]] ()", true},
        {"function f() if done then End() end end", true},
        {"local t = {}\nfunction t.end() end\nt.end()", false},  // a field, not the global
        {"local f = function () end", false},                   // "function ()" stays a keyword
    };
    for (const Case& c : cases) {
        CompileOutput out = compileOk(c.source);
        ASSERT_TRUE(out.main) << c.source;
        std::set<std::string> read;
        globalsRead(*out.main, read);
        EXPECT_EQ(read.count("end"), c.callsEnd ? 1u : 0u) << c.source;
    }
}

// Programs that place a block's 'end' before a parenthesis compile exactly as
// with a separator between them.
TEST(CommandNames, EndBeforeParenthesisStillClosesTheBlock) {
    const char* pairs[][2] = {
        {"if x then f() end (g)()", "if x then f() end; (g)()"},
        {"do local a = 1 end(h)(2)", "do local a = 1 end; (h)(2)"},
        {"while x do f() end (g).y = 1", "while x do f() end; (g).y = 1"},
        {"local f = function() end (g)()", "local f = function() end; (g)()"},
    };
    for (auto& p : pairs) {
        CompileOutput a = compileOk(p[0]), b = compileOk(p[1]);
        ASSERT_TRUE(a.main && b.main);
        EXPECT_EQ(a.main->code, b.main->code) << p[0];
    }
}

}  // namespace
}  // namespace lvc

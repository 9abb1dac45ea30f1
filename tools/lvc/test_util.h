// Helpers shared by the compiler's tests: compiling snippets and finding opcodes.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "tools/lvc/chunk.h"
#include "tools/lvc/compiler.h"
#include "vm/opcodes.h"

namespace lvc::test {

// Compiles a snippet that must compile; fails the test otherwise.
inline CompileOutput compileOk(const std::string& text, CompileOptions options = {}) {
    CompileOutput out;
    Diagnostic diag;
    if (!options.readFile) options.readFile = [](const std::string&, std::string&) { return false; };
    bool ok = compileText(text, "t.lvs", options, out, diag);
    EXPECT_TRUE(ok) << diag.format() << "\n--- source:\n" << text;
    return out;
}

// Compiles a snippet that must fail; returns the formatted diagnostic.
inline std::string compileError(const std::string& text, CompileOptions options = {}) {
    CompileOutput out;
    Diagnostic diag;
    if (!options.readFile) options.readFile = [](const std::string&, std::string&) { return false; };
    bool ok = compileText(text, "t.lvs", options, out, diag);
    EXPECT_FALSE(ok) << "compiled although it should fail:\n" << text;
    return diag.format();
}

inline int countOp(const Prototype& p, vm::OpCode op, bool nested = true) {
    int n = 0;
    for (uint32_t w : p.code) n += vm::getOpCode(w) == op;
    if (nested)
        for (const auto& c : p.protos) n += countOp(*c, op, true);
    return n;
}

}  // namespace lvc::test

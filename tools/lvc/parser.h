// Parses a script and the files it includes into a Program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/lvc/ast.h"
#include "tools/lvc/source.h"

namespace lvc {

struct ParseOptions {
    std::vector<std::string> includeDirs;
    // Reads an include file; defaults to the file system. Returns false when
    // the file cannot be read.
    std::function<bool(const std::string& path, std::string& text)> readFile;
};

// Nesting limits: blocks, functions and parenthesised expressions together,
// and the height of one expression tree.
inline constexpr int kMaxSyntaxLevels = 200;
inline constexpr uint32_t kMaxExprDepth = 300;
inline constexpr int kMaxIncludeDepth = 32;

// Parses the file `mainFile` of `sources`; included files are added to
// `sources`. Throws CompileError at the first error.
Program parseProgram(SourceSet& sources, uint32_t mainFile, const ParseOptions& options);

}  // namespace lvc

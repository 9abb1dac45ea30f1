// Generates the prototypes of a parsed program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/lvc/ast.h"
#include "tools/lvc/consteval.h"
#include "tools/lvc/proto.h"
#include "tools/lvc/source.h"

namespace lvc {

// A label of the main block and the index of its first instruction.
struct LabelEntry {
    std::string name;  // folded
    uint32_t pc = 0;
};

struct CodegenResult {
    std::unique_ptr<Prototype> main;
    std::vector<LabelEntry> labels;
};

// Compiles the main block into the main prototype; sourceName becomes its
// source. Throws CompileError.
CodegenResult generateCode(const Program& program, const SourceSet& sources, ConstantTable& constants,
                           const std::string& sourceName);

}  // namespace lvc

// Source positions and the compile error that the front end and code generator report.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace lvc {

// A place in one source file; file indexes the compilation's SourceSet.
struct SourcePos {
    uint32_t file = 0;
    uint32_t line = 1;
    uint32_t column = 1;
};

// A compile error as shown to the author: "file:line:column: message".
struct Diagnostic {
    std::string file;
    uint32_t line = 0;
    uint32_t column = 0;
    std::string message;

    std::string format() const;
};

// Thrown inside the compiler only; compile() turns it into a Diagnostic at
// its single boundary, so nothing escapes the library as an exception.
class CompileError : public std::runtime_error {
public:
    CompileError(SourcePos pos, const std::string& message) : std::runtime_error(message), pos(pos) {}
    SourcePos pos;
};

}  // namespace lvc

// Turns the applet directives of a program into the container's records.
#pragma once

#include <functional>
#include <string>

#include "tools/lvc/applet.h"
#include "tools/lvc/ast.h"
#include "tools/lvc/consteval.h"
#include "tools/lvc/source.h"

namespace lvc {

// Reads a file to be linked into the applet (false when it cannot be read).
using FileReader = std::function<bool(const std::string& path, std::string& bytes)>;

// Fills the declaration, settings, information and linked-file parts of
// `content` from the directives. Throws CompileError on a bad directive.
void applyDirectives(const Program& program, const SourceSet& sources, ConstantTable& constants,
                     const FileReader& readFile, AppletContent& content);

}  // namespace lvc

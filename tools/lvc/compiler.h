// The compiler's front door: source text in, applet content and chunk out,
// with one diagnostic on failure. Nothing here throws.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/lvc/applet.h"
#include "tools/lvc/diagnostics.h"
#include "tools/lvc/directives.h"
#include "tools/lvc/proto.h"

namespace lvc {

struct CompileOptions {
    std::vector<std::string> includeDirs;
    bool bigEndian = false;  // byte order of the chunk
    // Reads include and linked files; defaults to the file system.
    FileReader readFile;
};

struct CompileOutput {
    std::unique_ptr<Prototype> main;
    AppletContent applet;  // complete, chunk included
};

// Compiles the file at path (its name in messages and the line map is the path as given).
bool compileFile(const std::string& path, const CompileOptions& options, CompileOutput& out, Diagnostic& diag);

// Compiles source text that is known under `name`.
bool compileText(const std::string& text, const std::string& name, const CompileOptions& options,
                 CompileOutput& out, Diagnostic& diag);

}  // namespace lvc

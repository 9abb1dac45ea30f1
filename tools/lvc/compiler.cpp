// Compilation pipeline: parse, resolve constants, generate, verify, assemble the applet.
#include "tools/lvc/compiler.h"

#include <new>

#include "tools/lvc/chunk.h"
#include "tools/lvc/codegen.h"
#include "tools/lvc/parser.h"

namespace lvc {
namespace {

// Runs the stages of a compilation in a fixed order over one source set and fills the output only
// as far as the stages succeed, so the output counts only when the result is true. compileFile
// reads the text and passes it to compileText, which registers it as the main source and calls
// run. Errors thrown by a stage end up in the catch blocks, which turn them into the one
// diagnostic the caller gets.
bool run(SourceSet& sources, uint32_t mainFile, const CompileOptions& options, CompileOutput& out,
         Diagnostic& diag) {
    // Returns false so that a failing step can fill diag and leave in one statement; a file index
    // outside the set is shown as "?".
    auto fail = [&](SourcePos pos, const std::string& message) {
        diag.file = pos.file < sources.size() ? sources.file(pos.file).name : "?";
        diag.line = pos.line;
        diag.column = pos.column;
        diag.message = message;
        return false;
    };
    try {
        ParseOptions parseOptions;
        parseOptions.includeDirs = options.includeDirs;
        if (options.readFile) parseOptions.readFile = options.readFile;
        Program program = parseProgram(sources, mainFile, parseOptions);
        ConstantTable constants(program.constants);
        const std::string& sourceName = sources.file(mainFile).name;
        CodegenResult code = generateCode(program, sources, constants, sourceName);
        std::string why;
        if (!verifyTree(*code.main, why)) return fail({mainFile, 1, 1}, "internal error: generated code fails verification: " + why);

        AppletContent& applet = out.applet;
        // The loops below append, so without this reset a reused output would keep the constants,
        // labels and line map of an earlier compile.
        applet = AppletContent();
        FileReader reader = options.readFile ? options.readFile : FileReader(readFile);
        applyDirectives(program, sources, constants, reader, applet);
        for (auto& [name, value] : constants.userConstants()) {
            UserConstantOut k;
            k.name = name;
            k.isText = value.kind == ConstValue::String;
            k.number = value.number;
            k.text = value.text;
            // Applets store these texts zero-terminated, so an embedded zero would cut the text
            // short.
            if (k.isText && k.text.find('\0') != std::string::npos)
                return fail(value.pos, "the text of constant #" + name + " contains a zero byte");
            applet.constants.push_back(std::move(k));
        }
        for (const LabelEntry& l : code.labels) applet.labels.emplace_back(l.name, l.pc);
        // Every file's lines, once for the main chunk and once for positions
        // outside any chunk (preload declarations are reported that way).
        for (const char* chunk : {"main", ""}) {
            for (size_t i = 0; i < sources.size(); ++i) {
                const SourceFile& f = sources.file(uint32_t(i));
                LineMapEntry e;
                e.firstLine = f.firstLine;
                e.lastLine = f.firstLine + f.lineCount - 1;
                e.baseLine = 0;
                e.file = f.name;
                e.chunk = *chunk ? sourceName : "";
                applet.lineMap.push_back(std::move(e));
            }
        }
        // Must come before the move below, which empties code.main.
        applet.chunk = writeChunk(*code.main, options.bigEndian);
        out.main = std::move(code.main);
        return true;
    } catch (const CompileError& e) {
        return fail(e.pos, e.what());
    } catch (const std::bad_alloc&) {
        return fail({mainFile, 1, 1}, "out of memory");
    }
}

}  // namespace

bool compileText(const std::string& text, const std::string& name, const CompileOptions& options,
                 CompileOutput& out, Diagnostic& diag) {
    SourceSet sources;
    uint32_t main = sources.add(name, name, text);
    return run(sources, main, options, out, diag);
}

bool compileFile(const std::string& path, const CompileOptions& options, CompileOutput& out, Diagnostic& diag) {
    std::string text;
    bool ok = options.readFile ? options.readFile(path, text) : readFile(path, text);
    if (!ok) {
        // Line and column 0 mean that no place in the text is involved.
        diag = {path, 0, 0, "cannot read the file"};
        return false;
    }
    return compileText(text, path, options, out, diag);
}

}  // namespace lvc

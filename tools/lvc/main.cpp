// lvc: the applet compiler's command line.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tools/lvc/applet.h"
#include "tools/lvc/compiler.h"
#include "tools/lvc/disasm.h"
#include "tools/lvc/source.h"

namespace {

// Reads the command line, then either lists an existing file for --dump or compiles one source and
// writes the result. The compiled bytes live in one string that the later steps replace in a fixed
// order: compression first, then linking into a copy of the player, then the write to disk. Exit
// status 2 means the command line was rejected, and 1 means that reading, compiling, packing,
// linking or writing failed.
const char* kUsage =
    "usage: lvc [options] -o OUTPUT SOURCE\n"
    "       lvc --dump FILE\n"
    "options:\n"
    "  -o FILE          output file\n"
    "  -I DIR           add an include directory\n"
    "  --compress       write a compressed applet\n"
    "  --link PLAYER    write a copy of the player executable with the applet linked to it\n"
    "  --chunk          write the bare bytecode chunk instead of an applet\n"
    "  --big-endian     write the chunk in big-endian byte order\n"
    "  --dump FILE      list an applet, a linked player or a chunk\n";

// The stream is closed before it is tested again because buffered bytes may reach the disk only at
// that point, so a full disk still comes back as false. A failed chmod also counts as a failed
// write.
bool writeFile(const std::string& path, const std::string& bytes, bool executable) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) return false;
    if (executable) return ::chmod(path.c_str(), 0755) == 0;
    return true;
}

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string output, source, dump, player;
    bool compress = false, chunkOnly = false;
    lvc::CompileOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Consumes the argument after the option by moving i forward, so the loop does not see it
        // again. With "-o out src", i goes from 1 to 2 here and the loop carries on at 3 with
        // "src".
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "-o") {
            if (!value(output)) return usage();
        } else if (arg == "-I") {
            std::string dir;
            if (!value(dir)) return usage();
            options.includeDirs.push_back(dir);
        } else if (arg == "--compress") {
            compress = true;
        } else if (arg == "--link") {
            if (!value(player)) return usage();
        } else if (arg == "--chunk") {
            chunkOnly = true;
        } else if (arg == "--big-endian") {
            options.bigEndian = true;
        } else if (arg == "--dump") {
            if (!value(dump)) return usage();
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "lvc: unknown option %s\n", arg.c_str());
            return usage();
        } else if (source.empty()) {
            source = arg;
        } else {
            return usage();
        }
    }

    // A dump request takes precedence: any source, output or compile option given beside it has no
    // effect.
    if (!dump.empty()) {
        std::string bytes, listing, error;
        if (!lvc::readFile(dump, bytes)) {
            std::fprintf(stderr, "lvc: cannot read %s\n", dump.c_str());
            return 1;
        }
        bool ok = lvc::dumpFile(bytes, listing, error);
        // The listing is printed before ok is tested, so whatever dumpFile put there still appears
        // ahead of the error message.
        std::fwrite(listing.data(), 1, listing.size(), stdout);
        if (!ok) {
            std::fprintf(stderr, "lvc: %s: %s\n", dump.c_str(), error.c_str());
            return 1;
        }
        return 0;
    }
    if (source.empty() || output.empty()) return usage();
    if (chunkOnly && (compress || !player.empty())) {
        std::fprintf(stderr, "lvc: --chunk cannot be combined with --compress or --link\n");
        return 2;
    }
    if (options.bigEndian && !chunkOnly) {
        std::fprintf(stderr, "lvc: --big-endian needs --chunk (applets carry little-endian chunks)\n");
        return 2;
    }

    lvc::CompileOutput result;
    lvc::Diagnostic diag;
    if (!lvc::compileFile(source, options, result, diag)) {
        std::fprintf(stderr, "%s\n", diag.format().c_str());
        return 1;
    }
    // The checks above rule out a bare chunk combined with compression or linking, so the two
    // steps below work on applet bytes.
    std::string bytes = chunkOnly ? result.applet.chunk : lvc::writeApplet(result.applet);
    if (compress) {
        std::string packed;
        if (!lvc::compressApplet(bytes, packed)) {
            std::fprintf(stderr, "lvc: compression failed\n");
            return 1;
        }
        bytes = std::move(packed);
    }
    // Linking follows compression so that the player carries the packed applet when both options
    // are given.
    if (!player.empty()) {
        std::string exe, linked, error;
        if (!lvc::readFile(player, exe)) {
            std::fprintf(stderr, "lvc: cannot read the player %s\n", player.c_str());
            return 1;
        }
        if (!lvc::linkApplet(exe, bytes, linked, error)) {
            std::fprintf(stderr, "lvc: %s: %s\n", player.c_str(), error.c_str());
            return 1;
        }
        bytes = std::move(linked);
    }
    if (!writeFile(output, bytes, !player.empty())) {
        std::fprintf(stderr, "lvc: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

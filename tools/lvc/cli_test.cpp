// Tests of the lvc command line: outputs, exit codes and messages.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "runtime/linked_marker.h"
#include "tests/support/temp_dir.h"
#include "tools/lvc/source.h"

namespace lvc {
namespace {

// Runs the built lvc program through the shell and checks its exit code, its messages and the
// bytes of the files it writes. Each test starts from a temporary directory with a small program
// that includes a library, so the successful runs also exercise the include path. Usage mistakes
// are expected to exit with 2, while sources or inputs that cannot be processed exit with 1.
struct CliResult {
    int exitCode = -1;
    std::string output;  // standard output and error together
};

// Falls back to the current directory when the variable is not set.
std::string lvcPath() {
    const char* dir = std::getenv("LV_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/lvc";
}

CliResult runLvc(const std::string& args) {
    CliResult r;
    // Error output is merged into the pipe so that tests can search the messages too.
    std::string cmd = lvcPath() + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    // exitCode keeps its -1 here, which no normal exit can produce.
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int status = pclose(p);
    // A process ended by a signal also yields -1, so a crash is not mistaken for an expected error
    // code.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

void writeText(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // lvc starts.
    std::ofstream(path, std::ios::binary) << text;
}

std::string readAll(const std::string& path) {
    std::string s;
    readFile(path, s);
    return s;
}

class Cli : public ::testing::Test {
protected:
    // Must be declared before src, whose initialiser uses it.
    testsupport::TempDir dir;
    std::string src = dir.file("prog.lvs");
    void SetUp() override { writeText(src, "include \"lib.lvs\"\nDebugPrint(Twice(21))\n");
                            writeText(dir.file("lib.lvs"), "function Twice(x) return x * 2 end\n"); }
};

TEST_F(Cli, CompilesToEveryOutputForm) {
    std::string out = dir.file("a.lva");
    CliResult r = runLvc("-o " + out + " " + src);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The explicit length is needed because the text contains a zero byte.
    EXPECT_EQ(readAll(out).substr(0, 4), std::string("LVA\0", 4));

    r = runLvc("--compress -o " + dir.file("z.lva") + " " + src);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readAll(dir.file("z.lva")).substr(0, 4), std::string("LVZ\0", 4));

    r = runLvc("--chunk --big-endian -o " + dir.file("c.lvb") + " " + src);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string chunk = readAll(dir.file("c.lvb"));
    // The fifth byte is the byte-order flag, 0 for big-endian.
    EXPECT_EQ(chunk.substr(0, 5), std::string("\x1BLVB\0", 5));

    for (const char* f : {"a.lva", "z.lva", "c.lvb"}) {
        r = runLvc("--dump " + dir.file(f));
        EXPECT_EQ(r.exitCode, 0) << f << r.output;
        EXPECT_NE(r.output.find("GETGLOBAL"), std::string::npos) << f;
        // The source calls Twice; the dump shows the folded name.
        EXPECT_NE(r.output.find("\"twice\""), std::string::npos) << f;
    }
}

TEST_F(Cli, LinksIntoACopyOfThePlayer) {
    // Builds the marker block by hand: padded text, four filler bytes, then the magic.
    std::string marker(rt::kMarkerText);
    marker.resize(rt::kMarkerTextSize, '\0');
    marker += std::string("\xDE\xAD\xC0\xDE", 4);
    marker.append(reinterpret_cast<const char*>(rt::kMarkerMagic), 8);
    std::string player = dir.file("player");
    writeText(player, std::string(100, 'p') + marker + "tail");
    std::string out = dir.file("linked");
    CliResult r = runLvc("--link " + player + " -o " + out + " " + src);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string linked = readAll(out);
    // The applet follows the player, whose length is 148: 100 bytes before the marker, 44 of
    // marker and 4 of tail.
    EXPECT_EQ(linked.substr(148, 4), "LVA" + std::string(1, '\0'));
    r = runLvc("--dump " + out);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("linked applet at offset 148"), std::string::npos);
    // The original player stays untouched.
    EXPECT_EQ(readAll(player).size(), 148u);
}

TEST_F(Cli, ErrorsAndUsage) {
    writeText(dir.file("bad.lvs"), "x = 1\nif x then\n");
    CliResult r = runLvc("-o " + dir.file("bad.lva") + " " + dir.file("bad.lvs"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find(dir.file("bad.lvs") + ":3:1: 'end' expected"), std::string::npos) << r.output;
    // A failed compile must not leave an output file.
    EXPECT_FALSE(std::ifstream(dir.file("bad.lva")).good());

    EXPECT_EQ(runLvc(src).exitCode, 2);                 // no -o
    EXPECT_EQ(runLvc("-o x --frobnicate " + src).exitCode, 2);
    EXPECT_EQ(runLvc("--big-endian -o x " + src).exitCode, 2);  // big-endian only for bare chunks
    r = runLvc("-o " + dir.file("x.lva") + " " + dir.file("missing.lvs"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("cannot read"), std::string::npos);
    r = runLvc("--dump " + src);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("not an applet"), std::string::npos);
}

}  // namespace
}  // namespace lvc

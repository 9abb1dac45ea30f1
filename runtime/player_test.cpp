// The player run as a user runs it: status lines, error reports, exit status,
// linked and compressed applets.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "io/compression.h"
#include "runtime/linked_marker.h"
#include "tests/support/applet_builder.h"
#include "tests/support/temp_dir.h"

namespace rt {
namespace {

using testsupport::AppletBuilder;
using testsupport::dummyChunk;

// The status is the exit code, or -1 when the shell could not be started or did not exit normally.
// The output holds both streams, merged in the order they were written.
struct RunResult {
    int status;
    std::string output;
};

// Without LV_BINARY_DIR the player is looked for in the current directory, so the tests then
// depend on where they are started.
std::string playerPath() {
    const char* dir = getenv("LV_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/lumivista";
}

// Runs a command line with SDL's headless drivers; collects standard output
// and standard error.
RunResult run(const std::string& arguments, const std::string& env = "", const std::string& program = "") {
    // The variable assignments stand before the program, so they hold for this one run and leave
    // the test process alone. The shell splits the arguments: a caller has to quote names with
    // spaces and values with a dollar sign itself.
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + env + " " +
                          (program.empty() ? playerPath() : program) + " " + arguments + " 2>&1";
    RunResult result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    // The pipe is read until fread returns 0, before pclose; a player with more output than the
    // pipe holds would otherwise block on its write.
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    // pclose waits for the shell and returns a wait status, not an exit code, so it has to be
    // taken apart by the macros below.
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// GoogleTest builds a new fixture for each test, so each gets its own directory and names such as
// "tmp" can recur without clashing.
class PlayerTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const AppletBuilder& builder) {
        std::string path = dir.file(name);
        builder.writeTo(path);
        return path;
    }
    testsupport::TempDir dir;
};

// A Linux user who starts the player bare or asks for help gets the usage
// text and status 2; --version answers with the version.
TEST_F(PlayerTest, UsageAndVersion) {
    struct Case {
        const char* arguments;
        int status;
        const char* start;
    } cases[] = {
        {"", 2, "LumivistaPlayer 5.3: plays Lumivista applets.\n\nusage: lumivista APPLET"},
        {"-h", 2, "LumivistaPlayer 5.3: plays Lumivista applets."},
        {"--help", 2, "LumivistaPlayer 5.3: plays Lumivista applets."},
        {"--version", 0, "LumivistaPlayer 5.3\n"},
    };
    // The empty argument string gives the player an argc of 1, which handledConventionalArguments
    // treats like a request for help.
    for (const Case& c : cases) {
        RunResult r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        // rfind with position 0 can match only at the very start, so the result is 0 exactly when
        // the output begins with the expected text.
        EXPECT_EQ(r.output.rfind(c.start, 0), 0u) << c.arguments << ": " << r.output;
    }
}

TEST_F(PlayerTest, StatusLinesOfAGoodApplet) {
    std::string path = write("good.lva", AppletBuilder().version(5, 3).bytecode(dummyChunk()));
    RunResult r = run(path);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("LumivistaPlayer 5.3"), std::string::npos);
    // The status line shows just the file part, although the player was given the full path.
    EXPECT_NE(r.output.find("Opening script good.lva...done\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Loading applet good.lva\n"), std::string::npos) << r.output;
    // Even the banner is missing here, because parseArguments sets the quiet flag before it prints
    // the banner.
    EXPECT_EQ(run(path + " -quiet").output, "");
    EXPECT_NE(run(path + " -scriptalias \"Space Game\"").output.find("Opening script Space Game..."),
              std::string::npos);
}

TEST_F(PlayerTest, ErrorReportsOnTheDebugDevice) {
    struct Case {
        const char* what;
        std::string arguments;
        std::string report;
    } cases[] = {
        {"missing file", dir.file("none.lva"), "Error: File " + dir.file("none.lva") + " does not exist!\n"},
        {"not an applet", write("text.lva", AppletBuilder(false).raw("hello world")),
         "Error: text.lva is no Lumivista applet!\n"},
        {"unknown record", write("r33.lva", AppletBuilder().version(5, 3).u8(33)),
         "Error: Unknown section in applet!\n"},
        {"cut short", write("cut.lva", AppletBuilder().version(5, 3)), "Error: Unexpected end of file!\n"},
        {"too new", write("new.lva", AppletBuilder().version(6, 0).bytecode(dummyChunk())),
         "Error: This applet requires at least Lumivista 6.0!\n"},
        {"compile", write("c.lva", AppletBuilder().version(5, 3).bytecode(dummyChunk())) + " -compile out",
         "Error: Compilation is not possible with LumivistaPlayer!\n"},
        // The debug device is not known yet when the command line itself is
        // wrong: these reports take the requester's headless form.
        {"bad arguments", "a.lva b.lva", "LumivistaPlayer: Wrong arguments specified!\n"},
        {"backfill", "a.lva -backfill gradient -startcolor '$FF0000'",
         "LumivistaPlayer: Wrong backfill configuration!\n"},
    };
    // With -quiet the report is the only output, which allows an exact comparison. This also holds
    // for the two command line errors: parseArguments returns before it reaches the banner.
    for (const Case& c : cases) {
        RunResult r = run(c.arguments + " -quiet -debugdevice @stdout");
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.output, c.report) << c.what;
    }
}

// With no debug device the report carries the program's name in place of "Error: ". A player that
// waited for an answer would hang this test, as run() has no time limit.
TEST_F(PlayerTest, ReportWithoutDebugDeviceDoesNotBlockHeadless) {
    RunResult r = run(dir.file("none.lva") + " -quiet");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("LumivistaPlayer: File"), std::string::npos) << r.output;
}

TEST_F(PlayerTest, BrokenCompressedAppletLeavesNoTemporaryFile) {
    // The length field and the number of filler bytes are both 4000 and have to be changed
    // together.
    std::string plain = write("plain.lva", AppletBuilder().version(5, 3).u8(0).u32(4000).raw(std::string(4000, 'x'))
                                                .bytecode(dummyChunk()));
    std::string packed = dir.file("packed.lva");
    const char magic[4] = {'L', 'V', 'Z', 0};
    ASSERT_EQ(io::compressContainer(plain, packed, magic), 0);
    std::filesystem::path tmp = dir.path() / "tmp";
    std::filesystem::create_directory(tmp);
    // The applets lie in the parent directory, so whatever turns up in this one was left there by
    // the player.
    std::string env = "TMPDIR=" + tmp.string();

    // The intact container runs first, which shows that it unpacks; the failure further down is
    // then due to the cut alone.
    EXPECT_EQ(run(packed + " -quiet", env).status, 0);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));

    std::filesystem::resize_file(packed, std::filesystem::file_size(packed) / 2);
    RunResult r = run(packed + " -quiet -debugdevice @stdout", env);
    EXPECT_EQ(r.status, 1);
    // Only the prefix is compared, so the test does not depend on which error the cut leads to.
    EXPECT_NE(r.output.find("Error: "), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// Starts the player on an applet without waiting; SDL's own signal handlers
// stay off, so what happens on a signal is the player's doing.
pid_t startPlayer(const std::string& applet, const std::string& tmpDir) {
    // The parent returns at once with the child's process ID, or -1 when fork fails; only the
    // child, which gets 0, goes on.
    pid_t child = fork();
    if (child != 0) return child;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    setenv("TMPDIR", tmpDir.c_str(), 1);
    std::string player = playerPath();
    // No shell stands between, so the process ID from fork is the player's own: signals reach it
    // directly and its descriptors appear under that ID. The cast gives the variadic list a
    // terminator of pointer type.
    execl(player.c_str(), player.c_str(), applet.c_str(), "-quiet", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, which would otherwise run or be flushed twice.
    _exit(127);
}

// Waits (up to 20 s) until the process holds the unpacked applet open: by
// then it has passed its start-up and runs the script.
bool holdsUnpackedCopy(pid_t pid) {
    std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    // 2000 rounds with a pause of 10 ms make up the 20 seconds.
    for (int i = 0; i < 2000; ++i) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(fdDir, ec)) {
            // A descriptor may be closed between the listing and this call; with the error code
            // the result is then an empty path instead of an exception.
            std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
            // For a file without a name Linux appends " (deleted)" to the link's target, so the
            // text is searched for and not compared as a whole.
            if (target.find("lumivista-") != std::string::npos) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the script's loop
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(PlayerTest, TerminationSignalsEndThroughTheShutdownAndLeaveNoTemporaryFile) {
    // Compressed applets whose scripts never end by themselves: one busy,
    // one asleep in its event loop.
    const char magic[4] = {'L', 'V', 'Z', 0};
    auto pack = [&](const std::string& name, const std::string& source) {
        std::string plain = write(name + ".lva", AppletBuilder().version(5, 3).bytecode(testsupport::compileChunk(source)));
        std::string packed = dir.file(name + "-packed.lva");
        EXPECT_EQ(io::compressContainer(plain, packed, magic), 0);
        return packed;
    };
    // This loop keeps running script lines and is ended from lineHook; the other one sleeps and
    // has to be woken by stopRequested.
    std::string busy = pack("busy", "while True do x = 1 end\n");
    std::string waiting = pack("waiting", "while True do WaitEvent() end\n");
    std::filesystem::path tmp = dir.path() / "tmp";
    std::filesystem::create_directory(tmp);
    struct Case {
        const std::string& applet;
        int signal;
        bool cleanEnd;  // exits normally with status 0
    } cases[] = {{busy, SIGTERM, true}, {busy, SIGHUP, true}, {busy, SIGINT, true}, {busy, SIGKILL, false},
                 {waiting, SIGTERM, true}, {waiting, SIGHUP, true}};
    // SIGKILL cannot be caught, so no shutdown runs in that case; the directory stays empty only
    // because the copy had lost its name before.
    for (const Case& c : cases) {
        pid_t child = startPlayer(c.applet, tmp.string());
        // This has to end the test: with -1 as the process ID, kill would signal each process the
        // user may signal.
        ASSERT_GT(child, 0);
        EXPECT_TRUE(holdsUnpackedCopy(child)) << strsignal(c.signal);
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << strsignal(c.signal) << ": the unpacked copy has a name";
        kill(child, c.signal);
        int status = 0;
        // Polls for about 5 seconds, 500 times 10 ms. waitpid returns 0 while the player runs;
        // once it has ended, the call collects it and fills in the status.
        for (int i = 0; i < 500 && waitpid(child, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // If the loop has already collected the child, this call returns -1, not 0, and the status
        // stays as it was.
        if (waitpid(child, &status, WNOHANG) == 0) {  // still running: a fault
            ADD_FAILURE() << strsignal(c.signal) << ": the player did not end";
            kill(child, SIGKILL);
            // Collects the killed child, so that no zombie is left and the next case can start.
            waitpid(child, &status, 0);
        }
        if (c.cleanEnd) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << strsignal(c.signal);
        }
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << strsignal(c.signal);
    }
}

TEST_F(PlayerTest, ExportsListCommandsAndConstantsAndRunNothing) {
    std::string commands = dir.file("commands.txt"), constants = dir.file("constants.txt");
    // The applet named here does not exist. runSequence returns after the exports and before
    // loadApplet, hence status 0.
    RunResult r = run("\"" + dir.file("none.lva") + "\" -quiet -exportcommands \"" + commands +
                      "\" -exportconstants \"" + constants + "\"");
    EXPECT_EQ(r.status, 0) << r.output;  // the applet is not even opened
    std::ifstream in(commands);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("::system\n"), std::string::npos);
    EXPECT_NE(text.find("\nDebugPrint\n"), std::string::npos);
    // "::end\n" is six characters long, so this checks that the list closes with it.
    EXPECT_EQ(text.substr(text.size() - 6), "::end\n");
    std::ifstream cin(constants);
    std::string names((std::istreambuf_iterator<char>(cin)), std::istreambuf_iterator<char>());
    EXPECT_NE(names.find("\ncenter\n"), std::string::npos);
    EXPECT_NE(names.find("err_mem\n"), std::string::npos);
}

// Copies the player, appends an applet and patches the marker's offset field.
std::string linkApplet(const std::string& target, const AppletBuilder& applet) {
    std::ifstream in(playerPath(), std::ios::binary);
    std::string exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string magic(reinterpret_cast<const char*>(kMarkerMagic), 8);
    // The search text is the whole 44-byte block: 30 characters, 31 - 1 taken from sizeof, padded
    // with 2 zeros to 32, then the unlinked offset and the magic. The name alone could also match
    // another copy of the string in the executable.
    size_t at = exe.find(std::string(kMarkerText) + std::string(kMarkerTextSize - sizeof(kMarkerText) + 1, '\0') +
                         "\xDE\xAD\xC0\xDE" + magic);
    if (at == std::string::npos) return {};
    // Taken before the applet is appended, so the old size is the position of the applet's first
    // byte.
    uint32_t offset = static_cast<uint32_t>(exe.size());
    // Shifts of 24, 16, 8 and 0 write the highest byte first, as linkedAppletOffset reads it:
    // 0x00123456 becomes 00 12 34 56.
    for (int i = 0; i < 4; ++i) exe[at + kMarkerTextSize + i] = static_cast<char>(offset >> (24 - 8 * i));
    exe += applet.str();
    std::ofstream out(target, std::ios::binary);
    out << exe;
    // The file must be closed before it is run: Linux refuses to execute a file that is open for
    // writing, and buffered bytes might still be missing.
    out.close();
    // A newly created stream file has no execute permission; "add" keeps the read and write bits.
    std::filesystem::permissions(target, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    return target;
}

TEST_F(PlayerTest, LinkedAppletRunsQuietlyAndWinsOverTheArgument) {
    std::string linked = linkApplet(dir.file("game"), AppletBuilder().version(5, 3).bytecode(dummyChunk()));
    ASSERT_FALSE(linked.empty()) << "marker block not found in the player";
    // No arguments would normally bring up the usage text, but a linked player skips that check.
    // It prints no status lines either, although -quiet is not given.
    RunResult r = run("", "", linked);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    r = run(dir.file("none.lva"), "", linked);  // the named file does not exist: the linked applet runs
    EXPECT_EQ(r.status, 0) << r.output;

    // Version 9.9 is above the player's 5.3, so the loader rejects the applet; the option still
    // reaches the linked player and directs the report to standard output.
    std::string broken = linkApplet(dir.file("broken"), AppletBuilder().version(9, 9).bytecode(dummyChunk()));
    r = run("-debugdevice @stdout", "", broken);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Error: This applet requires at least Lumivista 9.9!\n");
}

}  // namespace
}  // namespace rt

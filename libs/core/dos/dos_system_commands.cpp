// Environment variables and starting programs.
#include <string>

#include "framework/args.h"
#include "base/error_codes.h"
#include "libs/core/dos/dos_handlers.h"
#include "libs/core/dos/dos_state.h"
#include "io/virtual_names.h"
#include "platform/platform.h"
#include "platform/os/process.h"

namespace core {

namespace {

// Handles environment variables and starts programs through the platform's shell call. Both start
// commands share runProgram, which finds the program word in the command line; when that word
// resolves to a chunk name, the program is copied to a temporary file and the copy's quoted path
// takes the word's place. A copy is removed after a waited run, or noted in the shared dos state
// while its program may still be running.
constexpr int64_t kPiece = 16384;

// Where the program name stands in a command line: [begin, end) including
// its quotes. False for an unbalanced quote.
bool findProgram(const std::string& line, size_t& begin, size_t& end, std::string& program) {
    begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        // A blank line counts as success with an empty program, so the caller has to test for that
        // itself.
        begin = end = line.size();
        program.clear();
        return true;
    }
    if (line[begin] == '"') {
        size_t close = line.find('"', begin + 1);
        if (close == std::string::npos) return false;
        program = line.substr(begin + 1, close - begin - 1);
        // end lies one past the closing quote: "my app" -x gives begin 0, end 8 and the program
        // text my app without quotes.
        end = close + 1;
        return true;
    }
    end = line.find_first_of(" \t", begin);
    if (end == std::string::npos) end = line.size();
    program = line.substr(begin, end - begin);
    return true;
}

// Single quotes make the shell take every character literally. A quote inside the path has to
// close the string, stand escaped and open it again: it's becomes 'it'\''s'.
std::string quoteForShell(const std::string& path) {
    std::string out = "'";
    for (char c : path) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Copies a linked program out of the applet into a new temporary file that
// may be executed. Returns 0, ERR_READFILE or ERR_WRITEFILE.
int32_t copyProgram(const std::string& chunkName, std::string& copyOut) {
    io::StreamPtr in(io::openStream(chunkName, io::StreamMode::Read));
    if (!in) return failWithText(ERR_READFILE, io::displayNameOf(chunkName));
    std::string path = platform::createTempFile("lumivista-program-");
    io::StreamPtr out(path.empty() ? nullptr : io::openStream(path, io::StreamMode::Write));
    if (!out) {
        if (!path.empty()) platform::removePath(path);
        return failWithText(ERR_WRITEFILE, path);
    }
    char piece[kPiece];
    int32_t err = 0;
    while (err == 0) {
        int64_t n = io::readStream(in.get(), piece, kPiece);
        // A short read is normal only at the end of the stream; short of that it is a read
        // failure. 40000 bytes arrive as 16384, 16384 and 7232.
        if (n < kPiece && io::streamPosition(in.get()) < io::streamLength(in.get())) err = ERR_READFILE;
        else if (n > 0 && io::writeStream(out.get(), piece, n) != n) err = ERR_WRITEFILE;
        if (n < kPiece) break;
    }
    if (err == 0 && !io::flushStream(out.get())) err = ERR_WRITEFILE;
    // The copy must be closed before it is started, because Linux refuses to execute a file that
    // is still open for writing.
    out.reset();
    if (err == 0 && !platform::setPathMode(path, 0700)) err = ERR_WRITEFILE;
    if (err) {
        platform::removePath(path);
        return failWithText(err, err == ERR_READFILE ? io::displayNameOf(chunkName) : path);
    }
    copyOut = path;
    return 0;
}

int runProgram(VmState* L, bool wait) {
    fw::checkArgCount(L, 1, 2);
    std::string line = checkText(L, 1);
    bool resetInput = fw::optNumber(L, 2, 1) != 0;
    size_t begin, end;
    std::string program;
    if (!findProgram(line, begin, end, program) || program.empty()) return ERR_WRONGUSAGE;
    std::string linked = io::resolveLinkedName(program);
    std::string copy;
    if (io::isChunkName(linked)) {
        if (int32_t err = copyProgram(linked, copy)) return err;
        // Only the program word is replaced; the arguments around it reach the shell as the script
        // wrote them.
        line = line.substr(0, begin) + quoteForShell(copy) + line.substr(end);
    }
    bool started = platform::runShellCommand(line, wait);
    if (!copy.empty()) {
        // A program that was waited for is done with its copy; others keep it until the end.
        if (wait) platform::removePath(copy);
        else dosState().programCopies.push_back(copy);
    }
    // Tested after the copy has been dealt with, so a failed start does not leave an unrecorded
    // temporary file.
    if (!started) return ERR_ADDTASK;
    if (resetInput)
        if (InputResetHook hook = inputResetHook()) hook(L);
    return 0;
}

}  // namespace

int cmdGetEnv(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string value;
    bool set = platform::getEnvironment(checkText(L, 1), value);
    vm::vmPushBytes(L, value.data(), value.size());
    // The second result lets a script tell an unset variable from one that is set to an empty
    // text.
    vm::vmPushNumber(L, set ? 1 : 0);
    return 2;
}

int cmdSetEnv(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    std::string name = checkText(L, 1);
    std::string value = checkText(L, 2);
    return platform::setEnvironment(name, value) ? 0 : ERR_SETENV;
}

int cmdUnsetEnv(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    return platform::unsetEnvironment(checkText(L, 1)) ? 0 : ERR_UNSETENV;
}

int cmdExecute(VmState* L) { return runProgram(L, true); }
int cmdRun(VmState* L) { return runProgram(L, false); }

}  // namespace core

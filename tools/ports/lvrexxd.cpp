// lvrexxd: serves the script port "REXX" for the player's RunRexxScript and
// for commands sent to it. Every script (a file name, or program text that
// is first written to a temporary file) runs in a REXX interpreter (rexx or
// regina, or the program given with --interpreter); its standard output,
// without the last line feed, is the result text and its exit status the
// return code. An interpreter that cannot be started gives return code 20.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/ports.h"
#include "platform/os/system_info.h"

extern char** environ;

namespace {

volatile std::sig_atomic_t stopRequested = 0;
constexpr size_t kMaxOutput = 1 << 20;

int usage() {
    fprintf(stderr, "usage: lvrexxd [--interpreter PROGRAM] [--port NAME] [--count N]\n");
    return 2;
}

// Runs the interpreter on a script file and collects its standard output.
platform::PortReply runScript(const std::string& interpreter, const std::string& file) {
    platform::PortReply reply;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        reply.returnCode = 20;
        return reply;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::string program = interpreter, script = file;
    char* argv[] = {program.data(), script.data(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        reply.returnCode = 20;
        reply.secondary = 1;
        return reply;
    }
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0 && reply.result.size() < kMaxOutput) reply.result.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reply.returnCode = WIFEXITED(status) ? WEXITSTATUS(status) : 20;
    if (!reply.result.empty() && reply.result.back() == '\n') reply.result.pop_back();
    reply.hasResult = !reply.result.empty();
    return reply;
}

platform::PortReply runText(const std::string& interpreter, const std::string& text) {
    const char* dir = getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/lvrexxd-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    platform::PortReply reply;
    reply.returnCode = 20;
    if (fd < 0) return reply;
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && write(fd, "\n", 1) == 1;
    close(fd);
    if (written) reply = runScript(interpreter, name.data());
    unlink(name.data());
    return reply;
}

}  // namespace

int main(int argc, char** argv) {
    std::string interpreter, port = "REXX";
    long count = 0;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (i + 1 >= argc) return usage();
        if (option == "--interpreter") interpreter = argv[++i];
        else if (option == "--port") port = argv[++i];
        else if (option == "--count") count = strtol(argv[++i], nullptr, 10);
        else return usage();
    }
    if (!interpreter.empty()) {
        interpreter = platform::findProgram(interpreter);
    } else {
        interpreter = platform::findProgram("rexx");
        if (interpreter.empty()) interpreter = platform::findProgram("regina");
    }
    if (interpreter.empty()) {
        fprintf(stderr, "lvrexxd: no REXX interpreter found\n");
        return 1;
    }
    if (platform::openPublicPort(port) != platform::PortStatus::Ok) {
        fprintf(stderr, "lvrexxd: cannot open port %s\n", port.c_str());
        return 1;
    }
    signal(SIGINT, [](int) { stopRequested = 1; });
    signal(SIGTERM, [](int) { stopRequested = 1; });
    for (long served = 0; !stopRequested && (count <= 0 || served < count);) {
        platform::PortMessage message;
        if (!platform::fetchPortMessage(message, 200'000)) continue;
        platform::PortReply reply = message.kind == platform::PortKind::ScriptFile
                                        ? runScript(interpreter, message.text)
                                        : runText(interpreter, message.text);
        platform::replyPortMessage(message.id, reply);
        ++served;
    }
    platform::closePublicPort();
    return 0;
}

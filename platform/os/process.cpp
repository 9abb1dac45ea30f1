// POSIX implementation of starting programs.
#include "platform/os/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Waits for a child and returns its wait status; a child that the system
// already reaped (SIGCHLD ignored) counts as a clean end.
int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

bool runShellCommand(const std::string& commandLine, bool wait) {
    if (commandLine.find('\0') != std::string::npos) return false;
    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are allowed.
    const char* argv[] = {"sh", "-c", commandLine.c_str(), nullptr};
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (!wait) {
            // A grandchild runs the program, so that its end needs no reaping.
            pid_t grandchild = ::fork();
            if (grandchild != 0) ::_exit(grandchild < 0 ? 127 : 0);
        }
        ::execv("/bin/sh", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = reap(pid);
    // Without wait, the child only reports whether the grandchild was made.
    return wait || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace platform

// The process on POSIX: paths, output streams, stack and pending-message flag.
#include "platform/os/process_env.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace platform {

// Thin wrappers over POSIX calls for the process's paths, output, stack and pending flag. Path
// queries report failure as an empty string, except that absolutePath, built on currentDirectory,
// then returns its input. Output is flushed after each write so that it appears at once.
// runWithStack hands its function to a new thread only when the stack limit is too small.
std::string executablePath() {
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    // readlink adds no terminating zero, so the string is built from the returned length.
    if (n <= 0) return {};
    return std::string(buf.data(), static_cast<size_t>(n));
}

std::string currentDirectory() {
    std::vector<char> buf(PATH_MAX + 1);
    if (!getcwd(buf.data(), buf.size())) return {};
    return buf.data();
}

bool changeDirectory(const std::string& dir) { return !dir.empty() && chdir(dir.c_str()) == 0; }

std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string cwd = currentDirectory();
    if (cwd.empty()) return path;
    // In the root directory cwd is already "/", so "a" becomes "/a" and not "//a".
    if (cwd.back() != '/') cwd += '/';
    return cwd + path;
}

// A file that does not exist counts as deleted.
bool deleteFile(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

void writeStatus(std::string_view text) {
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

void writeDebug(std::string_view text) {
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

void writeDiagnostic(std::string_view text) {
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
}

namespace {

// Carries the function through the single pointer a thread receives. It lies on the caller's
// stack, which is valid because runWithStack joins the thread before returning.
struct StackCall {
    const std::function<void()>* fn;
};

void* stackTrampoline(void* arg) {
    (*static_cast<StackCall*>(arg)->fn)();
    return nullptr;
}

}  // namespace

bool runWithStack(std::size_t minStackBytes, const std::function<void()>& fn) {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= minStackBytes)) {
        fn();
        return true;
    }
    // The main stack is too small: run on a thread whose stack we size.
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    bool ok = pthread_attr_setstacksize(&attr, minStackBytes) == 0;
    pthread_t thread;
    StackCall call{&fn};
    ok = ok && pthread_create(&thread, &attr, stackTrampoline, &call) == 0;
    pthread_attr_destroy(&attr);
    // The join makes the call synchronous and keeps call and fn alive while the thread uses them.
    if (ok) pthread_join(thread, nullptr);
    return ok;
}

bool publicScreenExists(const std::string& name) {
    if (strcasecmp(name.c_str(), "Desktop") == 0) return true;
    const char* display = getenv("DISPLAY");
    return display && name == display;
}

volatile int& messagesPendingFlag() {
    static volatile int pending = 0;
    return pending;
}

}  // namespace platform

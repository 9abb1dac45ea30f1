// POSIX and SDL2 implementation of the start-up services.
#include "platform/platform.h"

#include <SDL.h>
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

int initPlatform() { return 0; }

void shutdownPlatform() {
    if (SDL_WasInit(0)) SDL_Quit();
}

std::string executablePath() {
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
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
    if (cwd.back() != '/') cwd += '/';
    return cwd + path;
}

std::string createTempFile(std::string_view prefix) {
    const char* dir = getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/" + std::string(prefix) + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return {};
    close(fd);
    return name.data();
}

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

void showMessageBox(const std::string& title, const std::string& text) {
    // Headless drivers cannot show a box; asking them would only fail.
    const char* driver = getenv("SDL_VIDEODRIVER");
    bool headless = (driver && (strcmp(driver, "dummy") == 0 || strcmp(driver, "offscreen") == 0)) ||
                    (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"));
    if (headless || SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) != 0)
        fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

namespace {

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
    if (ok) pthread_join(thread, nullptr);
    return ok;
}

}  // namespace platform

namespace platform {

bool publicScreenExists(const std::string& name) {
    if (strcasecmp(name.c_str(), "Desktop") == 0) return true;
    const char* display = getenv("DISPLAY");
    return display && name == display;
}

}  // namespace platform

namespace platform {

volatile int& messagesPendingFlag() {
    static volatile int pending = 0;
    return pending;
}

}  // namespace platform

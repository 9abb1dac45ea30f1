// Locale, memory, desktop and program launching on Linux.
#include "platform/os/system_info.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

// Answers questions about locale and memory from environment variables, /proc/meminfo and sysinfo,
// and finds and starts programs. Both locale functions cut their code out of the value localeName
// picks. findProgram yields a path that startDetached can run directly, as the latter does no PATH
// search itself.
extern char** environ;

namespace platform {
namespace {

// The first non-empty locale variable, e.g. "de_DE.UTF-8".
std::string localeName(bool forLanguage) {
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        if (!forLanguage && strcmp(name, "LANGUAGE") == 0) continue;  // a language list, no territory
        const char* value = getenv(name);
        if (value && *value) return value;
    }
    return {};
}

}  // namespace

std::string userLanguageCode() {
    std::string name = localeName(true);
    // Keeps what precedes the territory, encoding, modifier or next list entry: "pt_BR.UTF-8" and
    // "pt:en" both give "pt".
    name = name.substr(0, name.find_first_of(":_.@"));
    if (name == "C" || name == "POSIX") return {};
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return name;
}

std::string userCountryCode() {
    std::string name = localeName(false);
    size_t underscore = name.find('_');
    if (underscore == std::string::npos) return {};
    std::string country = name.substr(underscore + 1);
    // "de_AT.UTF-8" leaves "AT.UTF-8" after the underscore and "AT" after this cut.
    country = country.substr(0, country.find_first_of(".@"));
    for (char& c : country)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return country;
}

uint64_t availableMemoryBytes() {
    // MemAvailable includes caches the kernel can give back; the free memory used as a fallback
    // below does not, so it is usually lower.
    if (FILE* f = fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kib = 0;
        bool found = false;
        while (!found && fgets(line, sizeof line, f)) found = sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
        fclose(f);
        if (found) return static_cast<uint64_t>(kib) * 1024;
    }
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    // Widened before the multiplication, so that the product cannot overflow a 32-bit long.
    return static_cast<uint64_t>(info.freeram) * info.mem_unit;
}

uint64_t physicalMemoryBytes() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

std::string findProgram(const std::string& name) {
    // A name with a slash is a path already and is not looked up in PATH.
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // For "/a:/b" the parts start at 0 and 3; then start becomes 6, past the size of 5, and the
    // loop ends.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            struct stat st {};
            // Directories can also pass the X_OK test, so only regular files are accepted.
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

bool startDetached(const std::string& path, const std::initializer_list<std::string>& arguments) {
    std::vector<std::string> args{path};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // args must be complete by now: adding to it later could move the strings these pointers refer
    // to.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so success is 0.
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Reap it in the background so that no zombie stays behind.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace platform

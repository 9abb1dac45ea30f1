// The list of temporary files to delete at exit.
#include "runtime/temp_files.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/platform.h"

namespace rt {
namespace {

std::mutex gLock;
std::vector<std::string>& tempFiles() {
    static std::vector<std::string> files;
    return files;
}

}  // namespace

void deleteRunTempFiles() {
    std::lock_guard<std::mutex> guard(gLock);
    for (const std::string& path : tempFiles()) platform::deleteFile(path);
    tempFiles().clear();
}

std::string createRunTempFile() {
    std::string path = platform::createTempFile("lumivista-");
    if (path.empty()) return path;
    std::lock_guard<std::mutex> guard(gLock);
    static bool atExitInstalled = false;
    if (!atExitInstalled) {
        // A path that leaves through exit() still removes the files.
        atexit(deleteRunTempFiles);
        atExitInstalled = true;
    }
    tempFiles().push_back(path);
    return path;
}

}  // namespace rt

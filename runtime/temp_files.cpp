// Temporary files of the run: named ones deleted at exit, unnamed ones closed.
#include "runtime/temp_files.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/os/filesystem.h"
#include "platform/platform.h"

namespace rt {
namespace {

// Guards both lists below. It is not recursive, so no function may call another one here while
// holding it.
std::mutex gLock;
std::vector<std::string>& tempFiles() {
    static std::vector<std::string> files;
    return files;
}
std::vector<platform::UnlinkedTempFile>& scratchFiles() {
    static std::vector<platform::UnlinkedTempFile> files;
    return files;
}

}  // namespace

// Deletes the named files and closes the unnamed ones. Both lists end up empty, so a second call
// finds nothing to do and no descriptor is closed twice.
void deleteRunTempFiles() {
    std::lock_guard<std::mutex> guard(gLock);
    for (const std::string& path : tempFiles()) platform::deleteFile(path);
    tempFiles().clear();
    for (platform::UnlinkedTempFile& file : scratchFiles()) platform::closeUnlinkedTempFile(file);
    scratchFiles().clear();
}

std::string createRunTempFile() {
    std::string path = platform::createTempFile("lumivista-");
    // A failed creation is returned as an empty path and is not recorded.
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

std::string createRunScratchFile() {
    platform::UnlinkedTempFile file = platform::createUnlinkedTempFile("lumivista-");
    // Falls back to a named file before taking the lock, because createRunTempFile locks the same
    // mutex.
    if (file.fd < 0) return createRunTempFile();
    std::lock_guard<std::mutex> guard(gLock);
    // The open descriptor is kept in the list, as the returned path can reopen the file only while
    // it stays open.
    scratchFiles().push_back(file);
    return file.path;
}

}  // namespace rt

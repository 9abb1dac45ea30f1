// Directory listings, case-insensitive name order and path creation.
#include "libs/core/dos/directory_listing.h"

#include <memory>

#include "platform/os/filesystem.h"

namespace core {

namespace {

// Lists a directory, orders names without regard to case, and creates or takes back the
// directories of a path. listDirectory and makeDirectories both build their names with joinPath.
// makeDirectories walks a path from left to right, records what it creates, and on failure passes
// that record to removeMadeDirectories. The functions share no state.
inline unsigned char foldUpper(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<unsigned char>(c - 32);
    return c;
}

}  // namespace

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Appends to out without clearing it, so a reused listing keeps its earlier names. False means
// that the scan could not be opened, and out is then untouched.
bool listDirectory(const std::string& path, DirectoryListing& out) {
    std::unique_ptr<platform::DirectoryScan> scan = platform::DirectoryScan::open(path);
    if (!scan) return false;
    std::string name;
    while (scan->next(name)) {
        platform::PathInfo info;
        bool isDirectory = platform::pathInfo(joinPath(path, name), info) && info.isDirectory;
        (isDirectory ? out.directories : out.files).push_back(name);
    }
    return true;
}

// Names that differ only in case count as equal here: "ab" and "AB" give false both ways round.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = foldUpper(static_cast<unsigned char>(a[i]));
        unsigned char y = foldUpper(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

void removeMadeDirectories(const std::vector<std::string>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        platform::PathInfo info;
        if (platform::pathInfo(*it, info, false) && info.isDirectory) platform::removePath(*it);
    }
}

bool makeDirectories(const std::string& path, std::vector<std::string>* made) {
    if (path.empty()) return false;
    std::vector<std::string> own;
    auto fail = [&] {
        removeMadeDirectories(own);
        return false;
    };
    std::string sofar;
    size_t pos = 0;
    if (path[0] == '/') {
        sofar = "/";
        pos = 1;
    }
    bool any = false;
    // For "a//b/" the components are "a", "", "b" and "". The empty ones are skipped, and the last
    // step sets pos past the size, which ends the loop.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        std::string component = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (component.empty()) continue;
        sofar = joinPath(sofar, component);
        any = true;
        platform::PathInfo info;
        if (platform::pathInfo(sofar, info)) {
            if (!info.isDirectory) return fail();
            continue;
        }
        if (platform::makeDirectory(sofar)) own.push_back(sofar);
        // Another program may have made it in the meantime.
        else if (!(platform::pathInfo(sofar, info) && info.isDirectory)) return fail();
    }
    // A path of slashes alone, such as "/", has no component to create, so success depends on
    // whether it exists.
    if (!any && !platform::pathExists(path)) return false;
    if (made) made->insert(made->end(), own.begin(), own.end());
    return true;
}

}  // namespace core

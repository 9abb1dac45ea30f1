// Files and directories of the operating system beyond reading and writing:
// information, protection, comments, dates, scans, creation, renaming,
// deletion, volumes, full paths and environment variables.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace platform {

// What the system tells about a path. Paths are passed on as given.
struct PathInfo {
    bool isDirectory = false;
    bool isLink = false;     // only reported when links are not followed
    int64_t size = 0;        // bytes; 0 for directories
    uint32_t mode = 0;       // permission bits (the low 12 bits of st_mode)
    int64_t device = 0;      // with inode, identifies the object
    int64_t inode = 0;
    time_t modified = 0;     // modification time, seconds since the epoch
};

// False when the path cannot be reached ("cannot be locked"). With
// followLinks false a symbolic link describes itself.
bool pathInfo(const std::string& path, PathInfo& out, bool followLinks = true);
bool pathExists(const std::string& path);
// Whether the running user may read, write or execute the object.
bool mayRead(const std::string& path);
bool mayWrite(const std::string& path);
bool mayExecute(const std::string& path);

bool setPathMode(const std::string& path, uint32_t mode);
bool setModifiedTime(const std::string& path, time_t when);

// The comment of a file is kept in the extended attribute "user.comment".
// An object without one (or on a file system without extended attributes)
// has the empty comment.
std::string pathComment(const std::string& path);
// Setting the empty comment removes the attribute; false when the system refused.
bool setPathComment(const std::string& path, const std::string& comment);

// One directory scan in the system's order; "." and ".." are skipped.
class DirectoryScan {
public:
    ~DirectoryScan();
    // nullptr when the directory cannot be opened.
    static std::unique_ptr<DirectoryScan> open(const std::string& path);
    // The next entry's name; false after the last one.
    bool next(std::string& name);

private:
    DirectoryScan() = default;
    void* dir_ = nullptr;
};

// Creates one directory (its parent must exist).
bool makeDirectory(const std::string& path);
// Removes a file, a link or an empty directory.
bool removePath(const std::string& path);
// Renames without ever replacing an existing object.
bool renameNoReplace(const std::string& from, const std::string& to);

// Block counts of the volume that holds path.
struct VolumeSpace {
    uint64_t blockSize = 0;
    uint64_t totalBlocks = 0;
    uint64_t usedBlocks = 0;
};
bool volumeSpace(const std::string& path, VolumeSpace& out);

// The canonical absolute path of an existing object; empty when it has none.
std::string canonicalPath(const std::string& path);

// A file name in the temporary directory that no file has at the moment.
std::string unusedTempName(const std::string& prefix);

// A temporary file that vanishes with the process however it ends, even when
// killed: made, opened and unlinked at once. `path` reopens it (for reading
// and writing) while `fd` stays open; fd is -1 when none could be made.
struct UnlinkedTempFile {
    int fd = -1;
    std::string path;
};
UnlinkedTempFile createUnlinkedTempFile(std::string_view prefix);
void closeUnlinkedTempFile(UnlinkedTempFile& file);

// Environment variables.
bool getEnvironment(const std::string& name, std::string& value);
bool setEnvironment(const std::string& name, const std::string& value);
bool unsetEnvironment(const std::string& name);

}  // namespace platform

// POSIX implementation of file information, directory scans and the
// environment.
#include "platform/os/filesystem.h"
#include "platform/os/process_env.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {
// Answers questions about paths and changes what they name, with thin wrappers over POSIX and
// Linux calls. Paths and variable names go through usable() first, since the system calls take
// zero-terminated strings; failure comes back as false, nullptr or an empty value. The temporary
// file functions share makeTempFile, which leaves a closed, existing file behind; its callers then
// keep it, unlink it, or open it and unlink it.
constexpr const char* kCommentAttribute = "user.comment";

// The system sees a path only up to its first zero byte: such a path would
// name another object than the script meant.
bool usable(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }
}  // namespace

bool pathInfo(const std::string& path, PathInfo& out, bool followLinks) {
    if (!usable(path)) return false;
    struct stat st;
    // Through stat a link whose target is gone fails; lstat still succeeds and describes the link,
    // which is why isLink can be true only on that branch.
    int r = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (r != 0) return false;
    PathInfo info;
    info.isDirectory = S_ISDIR(st.st_mode);
    info.isLink = S_ISLNK(st.st_mode);
    info.size = info.isDirectory ? 0 : static_cast<int64_t>(st.st_size);
    // The mask drops the file type bits: 0100644 becomes 0644.
    info.mode = static_cast<uint32_t>(st.st_mode & 07777);
    info.device = static_cast<int64_t>(st.st_dev);
    info.inode = static_cast<int64_t>(st.st_ino);
    info.modified = st.st_mtime;
    // Assigned only here, so a failed call leaves the caller's values alone.
    out = info;
    return true;
}

// Follows links, so a link without a target counts as missing.
bool pathExists(const std::string& path) {
    PathInfo info;
    return pathInfo(path, info);
}

// access judges by the real user and group of the process, not the effective ones.
bool mayRead(const std::string& path) { return usable(path) && ::access(path.c_str(), R_OK) == 0; }
bool mayWrite(const std::string& path) { return usable(path) && ::access(path.c_str(), W_OK) == 0; }
bool mayExecute(const std::string& path) { return usable(path) && ::access(path.c_str(), X_OK) == 0; }

bool setPathMode(const std::string& path, uint32_t mode) {
    return usable(path) && ::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) == 0;
}

bool setModifiedTime(const std::string& path, time_t when) {
    if (!usable(path)) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays
    times[1].tv_sec = when;
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::string pathComment(const std::string& path) {
    if (!usable(path)) return {};
    // A size of 0 only asks for the length of the value; the second call fetches it.
    ssize_t n = ::getxattr(path.c_str(), kCommentAttribute, nullptr, 0);
    if (n <= 0) return {};
    std::string text(static_cast<size_t>(n), '\0');
    n = ::getxattr(path.c_str(), kCommentAttribute, text.data(), text.size());
    // If the attribute grew between the two calls, the buffer is too small and the call fails,
    // which gives the empty comment.
    if (n < 0) return {};
    // The attribute may also have shrunk since it was measured; this cuts off the unused zero
    // bytes.
    text.resize(static_cast<size_t>(n));
    return text;
}

bool setPathComment(const std::string& path, const std::string& comment) {
    if (!usable(path)) return false;
    if (comment.empty()) {
        if (::removexattr(path.c_str(), kCommentAttribute) == 0) return true;
        // Nothing to remove, or a file system that keeps no comments at all.
        return errno == ENODATA || errno == ENOTSUP;
    }
    // Flags of 0 create the attribute or replace an existing one.
    return ::setxattr(path.c_str(), kCommentAttribute, comment.data(), comment.size(), 0) == 0;
}

DirectoryScan::~DirectoryScan() {
    if (dir_) ::closedir(static_cast<DIR*>(dir_));
}

std::unique_ptr<DirectoryScan> DirectoryScan::open(const std::string& path) {
    if (!usable(path)) return nullptr;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return nullptr;
    // The constructor is private, which rules out make_unique here.
    std::unique_ptr<DirectoryScan> scan(new DirectoryScan);
    scan->dir_ = dir;
    return scan;
}

bool DirectoryScan::next(std::string& name) {
    if (!dir_) return false;
    while (struct dirent* e = ::readdir(static_cast<DIR*>(dir_))) {
        // Whole names are compared, so other names that start with a dot are still reported.
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        // Copied because the entry belongs to the directory stream and a later readdir may
        // overwrite it.
        name = e->d_name;
        return true;
    }
    return false;
}

// The process's umask takes bits away from 0777.
bool makeDirectory(const std::string& path) { return usable(path) && ::mkdir(path.c_str(), 0777) == 0; }

bool removePath(const std::string& path) {
    if (!usable(path)) return false;
    struct stat st;
    // lstat keeps a link to a directory from being taken for one: the link itself is unlinked and
    // its target stays.
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) == 0 : ::unlink(path.c_str()) == 0;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    if (!usable(from) || !usable(to)) return false;
    // The kernel checks the target and renames in one step, so nothing can appear at the new name
    // in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only these two errors mean that the flag or the call is not supported; others, such as
    // EEXIST for a taken name, are final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: check, then rename.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool volumeSpace(const std::string& path, VolumeSpace& out) {
    struct statvfs vs;
    if (!usable(path) || ::statvfs(path.c_str(), &vs) != 0) return false;
    // statvfs counts f_blocks in units of f_frsize; f_bsize stands in when that is 0.
    out.blockSize = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
    out.totalBlocks = vs.f_blocks;
    // With 1000 blocks and 250 free, 750 are used. The comparison keeps the unsigned subtraction
    // from wrapping.
    out.usedBlocks = vs.f_blocks >= vs.f_bfree ? vs.f_blocks - vs.f_bfree : 0;
    return true;
}

std::string canonicalPath(const std::string& path) {
    if (!usable(path)) return {};
    // Given a null buffer, realpath allocates the result, which has to be freed here.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string out(resolved);
    free(resolved);
    return out;
}

namespace {

// mkstemp in TMPDIR (else /tmp): the one place temporary names are made.
std::string makeTempFile(std::string_view prefix) {
    const char* dir = getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/" + std::string(prefix) + "XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, zero-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return {};
    ::close(fd);
    return name.data();
}

}  // namespace

std::string createTempFile(std::string_view prefix) { return makeTempFile(prefix); }

std::string unusedTempName(const std::string& prefix) {
    // The file goes again so that the name is unused.
    std::string name = makeTempFile(prefix);
    if (!name.empty()) ::unlink(name.c_str());
    return name;
}

UnlinkedTempFile createUnlinkedTempFile(std::string_view prefix) {
    UnlinkedTempFile file;
    std::string name = makeTempFile(prefix);
    if (name.empty()) return file;
    // makeTempFile has closed its descriptor, so the file is opened again by name. The unlink that
    // follows runs even if this fails, so that no file stays behind.
    int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    ::unlink(name.c_str());
    if (fd < 0) return file;
    // The descriptor's entry in /proc names the file without a directory entry.
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    // Without a usable /proc entry the path could not reopen the file, so the descriptor is given
    // up and the result keeps fd -1.
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
        ::close(fd);
        return file;
    }
    file.fd = fd;
    file.path = path;
    return file;
}

void closeUnlinkedTempFile(UnlinkedTempFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    // Back to fd -1 and no path, so a second call closes nothing.
    file = UnlinkedTempFile{};
}

bool getEnvironment(const std::string& name, std::string& value) {
    const char* v = usable(name) ? getenv(name.c_str()) : nullptr;
    if (!v) return false;
    // A variable that is set but empty gives true and an empty value; an unset one leaves value
    // untouched.
    value = v;
    return true;
}

bool setEnvironment(const std::string& name, const std::string& value) {
    // A zero byte would cut the value short, so it is refused; the final 1 overwrites an existing
    // variable.
    return usable(name) && value.find('\0') == std::string::npos && ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool unsetEnvironment(const std::string& name) { return usable(name) && ::unsetenv(name.c_str()) == 0; }

}  // namespace platform

// POSIX implementation of the offset-based file access.
#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// Reads and writes files at explicit offsets over POSIX descriptors. openFile hands the caller a
// descriptor to give back through closeFile, or kNoFile, which the other handle functions check
// for before any system call. Transfers use pread and pwrite, so the descriptor's own position is
// neither used nor moved, and callers keep track of offsets themselves.
FileHandle openFile(const std::string& path, FileAccess access) {
    // A name with a zero byte would open another file than the one named.
    if (path.empty() || path.find('\0') != std::string::npos) return kNoFile;
    int flags = O_CLOEXEC;
    switch (access) {
        case FileAccess::Read: flags |= O_RDONLY; break;
        case FileAccess::Write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        case FileAccess::ReadWrite: flags |= O_RDWR | O_CREAT; break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kNoFile;
    struct stat st;
    // open accepts a directory for reading, so only the type from fstat can refuse it.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return kNoFile;
    }
    return fd;
}

void closeFile(FileHandle file) {
    if (file != kNoFile) ::close(file);
}

int64_t readFileAt(FileHandle file, void* buffer, int64_t count, int64_t offset) {
    if (file == kNoFile || count < 0 || offset < 0) return -1;
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // A call may deliver less than asked: with count 100 at offset 50, a first result of 60
        // makes the next round ask for 40 bytes at 110.
        ssize_t n = ::pread(file, out + done, static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes that already arrived win over the error; -1 means that none did.
            return done > 0 ? done : -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

int64_t writeFileAt(FileHandle file, const void* buffer, int64_t count, int64_t offset) {
    if (file == kNoFile || count < 0 || offset < 0) return -1;
    const auto* in = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(file, in + done, static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? done : -1;
        }
        // Without this exit a write that makes no progress would loop forever.
        if (n == 0) break;
        done += n;
    }
    return done;
}

int64_t fileSize(FileHandle file) {
    struct stat st;
    if (file == kNoFile || fstat(file, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (a.empty() || b.empty() || stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    // Inode numbers are unique only within one device, so both must match.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace platform

// Copying and deleting files and whole directories, with the questions
// that CopyFile and DeleteFile put to a script callback.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace core {

// Actions of the callback tables.
inline constexpr int kCopyStatus = 0;
inline constexpr int kCopyOverwrite = 1;
inline constexpr int kCopyUnprotect = 2;
inline constexpr int kDeleteStatus = 0;
inline constexpr int kDeleteUnprotect = 1;

struct FileOpEvent {
    int action = 0;
    std::string source;       // copy: full path of the source file
    std::string destination;  // copy: target path
    std::string file;         // delete: full path
    uint64_t copied = 0;      // copy status: bytes so far
    uint64_t fileSize = 0;    // copy status: total bytes
};

// A callback result: kAskAbort when the script asked to end the program
// during the call (the operation then ends as if the callback had aborted),
// an error code that ended the callback, or 0 with its answer.
inline constexpr int32_t kAskAbort = -1;
using FileOpCallback = std::function<int32_t(const FileOpEvent& event, double& answer)>;

// Result of a copy or delete: 0, an error code, or kAborted (a callback
// stopped the operation; not an error for the script).
inline constexpr int32_t kAborted = -1;

struct CopyRequest {
    std::string source;       // a system path or a virtual name
    std::string destination;  // the directory to copy into (created when missing)
    std::string newName;      // for a file source; empty keeps its own name
    std::string patterns;     // ";"-separated; empty means none
    bool matchDirs = true;    // subdirectories must match the patterns too
    FileOpCallback callback;  // may be empty
};
// errorArgument receives the name that a failure's message shows.
int32_t copyFiles(const CopyRequest& request, std::string& errorArgument);

struct DeleteRequest {
    std::string path;  // a system path
    std::string patterns;
    bool matchDirs = true;
    FileOpCallback callback;
};
int32_t deleteFiles(const DeleteRequest& request, std::string& errorArgument);

}  // namespace core

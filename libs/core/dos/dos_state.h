// The dos library's records and shared state, and the argument helpers its
// handlers have in common.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/objects.h"
#include "io/stream.h"
#include "platform/os/filesystem.h"
#include "vm/vm.h"

namespace core {

using vm::VmState;

// Script values of the open modes.
inline constexpr int32_t kModeReadWrite = 1004;
inline constexpr int32_t kModeRead = 1005;
inline constexpr int32_t kModeWrite = 1006;

enum class FileAccess { Read = 0, Write = 1, ReadWrite = 2 };

// An open file handle (object type FILE). Position and length are the
// stream's own.
struct FileRecord : fw::ObjectHeader {
    int32_t mode = kModeRead;
    FileAccess access = FileAccess::Read;
    io::StreamPtr stream;
};

// An open directory scan (object type DIRECTORY).
struct DirectoryRecord : fw::ObjectHeader {
    std::string path;
    std::unique_ptr<platform::DirectoryScan> scan;
    bool ended = false;
};

// A string that a ":::chunkS" name reads; the VM keeps it alive in a
// registry table under its reference.
struct VirtualString {
    const char* data = nullptr;
    size_t size = 0;
};

struct DosState {
    fw::ObjectList files;
    fw::ObjectList directories;
    bool unbuffered = false;                 // SetIOMode(IO_UNBUFFERED)
    int nextStringReference = 1;             // references are never reused
    std::mutex stringsLock;                  // the resolver may run on other tasks
    std::map<int, VirtualString> strings;
    std::vector<std::string> programCopies;  // temporary copies of linked programs
};
DosState& dosState();

// Command failures are returned, not raised, so that a script running with
// ExitOnError off sees them in GetLastError and goes on.

// Sets the error argument text and returns the code.
int32_t failWithText(int32_t code, const std::string& text);

// Handle lookups raise like the argument readers: a miss is ERR_FINDFILE /
// ERR_FINDDIR (the number as error argument) or ERR_FINDARRAY for a handle;
// a handle without the needed access is ERR_WRITEONLY / ERR_READONLY.
enum class Need { Any, Read, Write };
FileRecord& checkFile(VmState* L, int index, Need need);
DirectoryRecord& checkDirectory(VmState* L, int index);
// The same lookup for code that runs outside a command (stream callbacks):
// nullptr with err set instead of raising.
FileRecord* findFile(fw::ObjectRef ref, Need need, int32_t& err);

// Unlinks and frees a record. closeFile returns false when pending output
// could not be written.
bool closeFile(VmState* L, FileRecord* file);
void closeDirectory(VmState* L, DirectoryRecord* dir);

// A string argument as a std::string (names may hold any byte).
std::string checkText(VmState* L, int index);
std::string optText(VmState* L, int index);  // "" when absent

// The name the system knows for a plain path (backslashes become "/" and
// "./" components go).
std::string systemPath(const std::string& name);

// Whether the name can be locked: an existing plain path, or a virtual name
// whose data is reachable. Virtual names report their window size.
struct NameInfo {
    bool isVirtual = false;
    platform::PathInfo path;  // plain paths
    uint64_t virtualSize = 0;
};
bool lockName(const std::string& name, NameInfo& out);

// Reads the bytes up to the next line feed (not kept); carriage returns are
// dropped. False at the end of the stream before any byte; readError is set
// when the system failed before the end.
bool readStreamLine(io::Stream* s, std::string& line, bool& readError);

// After a write through a file handle: in unbuffered mode the data goes to
// the file at once; false when it did not arrive.
bool afterWrite(FileRecord& file);
// Before a read: in unbuffered mode nothing read ahead is used.
void beforeRead(FileRecord& file);

// The two hooks that other subsystems install.
using InputResetHook = void (*)(VmState* L);
using EventServiceHook = int32_t (*)(VmState* L);
InputResetHook inputResetHook();
EventServiceHook eventServiceHook();

// The resolver of ":::chunkS" names (dos_virtual_commands.cpp).
bool resolveVirtualString(int reference, const char*& data, size_t& size);

// Closes everything the library holds (shutdown and tests).
void releaseDosState(VmState* L);

}  // namespace core

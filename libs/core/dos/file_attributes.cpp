// Mapping between FILEATTR_ flags and permission bits; file information tables.
#include "libs/core/dos/file_attributes.h"

#include <sys/stat.h>

#include "framework/args.h"
#include "libs/core/dos/file_time.h"

namespace core {

namespace {

// Translates between the script's attribute flags and permission bits, and fills file information
// tables from the result. Both directions walk the same table for group and other bits, which
// keeps them exact inverses there, while the owner's bits are spelled out in each function.
// Virtual files bypass the translation and get constant flags and time.
struct FlagBit {
    uint32_t flag;
    uint32_t mode;
};
// Group and other bits; the owner's are handled apart because of "delete".
constexpr FlagBit kGroupOther[] = {
    {512, S_IRGRP}, {1024, S_IWGRP}, {2048, S_IXGRP}, {4096, S_IROTH}, {8192, S_IWOTH}, {16384, S_IXOTH},
};

}  // namespace

uint32_t flagsFromMode(uint32_t mode) {
    uint32_t flags = 0;
    if (mode & S_IRUSR) flags |= kAttrReadUser;
    // One permission bit yields two flags here, so mode 0644 reads as 1 + 2 + 4 + 512 + 4096 =
    // 4615.
    if (mode & S_IWUSR) flags |= kAttrWriteUser | kAttrDeleteUser;
    if (mode & S_IXUSR) flags |= kAttrExecuteUser;
    for (const FlagBit& b : kGroupOther)
        if (mode & b.mode) flags |= b.flag;
    return flags;
}

uint32_t modeFromFlags(uint32_t flags, uint32_t currentMode) {
    // This flag wins over all others: the function returns before looking at them.
    if (flags & kAttrNormal) return currentMode | S_IRUSR | S_IWUSR;
    // Clears just the nine rwx bits, so the file type and set-id bits survive. A delete flag
    // without the write flag adds nothing below.
    uint32_t mode = currentMode & ~static_cast<uint32_t>(0777);
    if (flags & kAttrReadUser) mode |= S_IRUSR;
    if (flags & kAttrWriteUser) mode |= S_IWUSR;
    if (flags & kAttrExecuteUser) mode |= S_IXUSR;
    for (const FlagBit& b : kGroupOther)
        if (flags & b.flag) mode |= b.mode;
    return mode;
}

void setFileInfoFields(vm::VmState* L, const std::string& path, const platform::PathInfo& info) {
    fw::setIntField(L, "type", info.isDirectory ? 1 : 0);
    // Directories get no such field, so a script must check the type before using it.
    if (!info.isDirectory) fw::setNumberField(L, "size", static_cast<double>(info.size));
    fw::setIntField(L, "flags", flagsFromMode(info.mode));
    fw::setStringField(L, "time", formatFileTime(info.modified));
    fw::setStringField(L, "comment", platform::pathComment(path));
}

void setVirtualFileInfoFields(vm::VmState* L, uint64_t size) {
    fw::setIntField(L, "type", 0);
    fw::setNumberField(L, "size", static_cast<double>(size));
    fw::setIntField(L, "flags", kVirtualFileFlags);
    fw::setStringField(L, "time", kVirtualFileTime);
    fw::setStringField(L, "comment", "");
}

}  // namespace core

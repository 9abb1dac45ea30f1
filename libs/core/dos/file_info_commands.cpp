// File information, attributes and volumes.
#include <string>

#include "framework/args.h"
#include "base/error_codes.h"
#include "libs/core/dos/dos_handlers.h"
#include "libs/core/dos/dos_state.h"
#include "libs/core/dos/file_attributes.h"
#include "libs/core/dos/file_time.h"
#include "io/virtual_names.h"
#include "platform/platform.h"

namespace core {

namespace {

// Locks a name mapped through the linked files; ERR_LOCK2 with its display name.
int32_t lockLinked(const std::string& given, NameInfo& info, std::string* resolvedOut = nullptr) {
    std::string name = io::resolveLinkedName(given);
    // The error text shows the name after link resolution, which can differ from the one the
    // script gave.
    if (!lockName(name, info)) return failWithText(ERR_LOCK2, io::displayNameOf(name));
    if (resolvedOut) *resolvedOut = name;
    return 0;
}

std::string fullPathOf(const std::string& path) {
    // An empty canonical path means it could not be resolved; the absolute path then stands in, so
    // the caller still gets a name to report.
    std::string full = platform::canonicalPath(path);
    return full.empty() ? platform::absolutePath(path) : full;
}

}  // namespace

// Success returns 1 with the new table on top of the stack; a name that cannot be locked returns
// its error code before the table is made.
int cmdGetFileAttributes(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string given = checkText(L, 1);
    std::string name;
    NameInfo info;
    if (int32_t err = lockLinked(given, info, &name)) return err;
    vm::vmNewTable(L);
    if (info.isVirtual) {
        setVirtualFileInfoFields(L, info.virtualSize);
        // A virtual file reports the name as given, since it has no system path to expand.
        fw::setStringField(L, "path", given);
        fw::setIntField(L, "virtual", 1);
        return 1;
    }
    std::string path = systemPath(name);
    setFileInfoFields(L, path, info.path);
    fw::setStringField(L, "path", fullPathOf(path));
    fw::setIntField(L, "virtual", 0);
    return 1;
}

int cmdSetFileAttributes(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    std::string name = checkText(L, 1);
    fw::checkTable(L, 2);
    // Chunk names are turned away before a system path is made from them.
    if (io::isChunkName(name)) return ERR_WRONGUSAGE;
    std::string path = systemPath(name);
    platform::PathInfo info;
    if (!platform::pathInfo(path, info)) return failWithText(ERR_LOCK2, name);
    int32_t flags = 0;
    // Each field is optional, and an absent one leaves that property alone. Fields are applied in
    // the order flags, comment, time, and an error return keeps what was applied before it. The
    // new mode is worked out from the present one in info.mode.
    if (fw::getIntField(L, 2, "flags", flags) &&
        !platform::setPathMode(path, modeFromFlags(static_cast<uint32_t>(flags), info.mode)))
        return ERR_SETFILEATTR;
    std::string timeText;
    time_t when = 0;
    bool setTime = fw::getStringField(L, 2, "time", false, timeText);
    if (setTime && !parseFileTime(timeText, when)) return ERR_INVALIDDATE;
    std::string comment;
    if (fw::getStringField(L, 2, "comment", false, comment) && !platform::setPathComment(path, comment))
        return ERR_SETFILECOMMENT;
    if (setTime && !platform::setModifiedTime(path, when)) return ERR_SETFILEDATE;
    return 0;
}

// A missing file is an answer here, not an error: the result is the number 0. The empty name is
// tested first, so lockName is not called for it.
int cmdExists(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string name = io::resolveLinkedName(checkText(L, 1));
    NameInfo info;
    vm::vmPushNumber(L, !name.empty() && lockName(name, info) ? 1 : 0);
    return 1;
}

int cmdFileSize(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    NameInfo info;
    if (int32_t err = lockLinked(checkText(L, 1), info)) return err;
    // The size goes out as a double, which holds whole numbers exactly up to 2^53.
    vm::vmPushNumber(L, static_cast<double>(info.isVirtual ? info.virtualSize : info.path.size));
    return 1;
}

int cmdIsDirectory(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    NameInfo info;
    if (int32_t err = lockLinked(checkText(L, 1), info)) return err;
    // A virtual file counts as no directory, and info.path is not consulted for it.
    vm::vmPushNumber(L, !info.isVirtual && info.path.isDirectory ? 1 : 0);
    return 1;
}

int cmdGetVolumeInfo(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    std::string volume = checkText(L, 1);
    int32_t what = fw::checkInteger(L, 2);
    if (volume.empty()) return ERR_WRONGUSAGE;
    platform::VolumeSpace space;
    if (!platform::volumeSpace(systemPath(volume), space)) return ERR_LOCK;
    // A selector of 1 asks for free space; other values give used space. With 1000 blocks of 4096
    // bytes and 400 used, 1 gives 600 * 4096 = 2457600 bytes.
    uint64_t blocks = what == 1 ? space.totalBlocks - space.usedBlocks : space.usedBlocks;
    // Both factors become doubles before the multiplication, so a large volume cannot overflow a
    // 64-bit integer product.
    vm::vmPushNumber(L, static_cast<double>(blocks) * static_cast<double>(space.blockSize));
    return 1;
}

int cmdGetVolumeName(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string path = checkText(L, 1);
    if (path.empty()) return ERR_WRONGUSAGE;
    std::string full = platform::canonicalPath(systemPath(path));
    // Unlike fullPathOf, there is no fall back to the absolute path: a path that cannot be
    // resolved is an error.
    if (full.empty()) return ERR_LOCK;
    vm::vmPushBytes(L, full.data(), full.size());
    return 1;
}

}  // namespace core

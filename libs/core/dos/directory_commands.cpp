// Directories: scans by handle, whole listings, creation and the current directory.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/args.h"
#include "base/error_codes.h"
#include "libs/core/dos/directory_listing.h"
#include "libs/core/dos/dos_handlers.h"
#include "libs/core/dos/dos_state.h"
#include "libs/core/dos/file_attributes.h"
#include "platform/platform.h"

namespace core {

namespace {

// Implements the directory commands in two styles: a scan that is opened, stepped and closed
// through a DirectoryRecord, and a listing that fills two script tables at once. Open records live
// in the shared directories list of dosState(), where later calls find them by id or handle.
// Script paths go through systemPath before use, while error texts carry the path as the script
// gave it.
void storeNames(VmState* L, int table, const std::vector<std::string>& names) {
    int i = 0;
    for (const std::string& name : names) {
        vm::vmPushBytes(L, name.data(), name.size());
        // Indices start at 0: three names fill 0 to 2 and the empty end mark lands at 3.
        vm::vmRawSetIndex(L, table, i++);
    }
    // The end mark.
    vm::vmPushString(L, "");
    vm::vmRawSetIndex(L, table, i);
}

}  // namespace

int cmdOpenDirectory(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    std::string path = checkText(L, 2);
    // An id already in use gives up its old directory first, even if opening the new one then
    // fails.
    if (!id.isNil)
        if (fw::ObjectHeader* old = fw::findById(dosState().directories, id.id))
            closeDirectory(L, static_cast<DirectoryRecord*>(old));
    std::string where = systemPath(path);
    std::unique_ptr<platform::DirectoryScan> scan = platform::DirectoryScan::open(where);
    if (!scan) return failWithText(ERR_LOCK2, path);
    auto* dir = new DirectoryRecord;
    dir->path = where;
    dir->scan = std::move(scan);
    fw::linkNewObject(dosState().directories, dir, fw::OT_DIRECTORY, id);
    // A caller that chose an id gets no result; with nil the new object's handle is returned
    // instead.
    if (!id.isNil) return 0;
    vm::vmPushLightUserdata(L, fw::objectHandle(dir));
    return 1;
}

int cmdNextDirectoryEntry(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    DirectoryRecord& dir = checkDirectory(L, 1);
    std::string name;
    // ended stays set after the last entry, so further calls return no result and never touch the
    // released scan.
    while (!dir.ended) {
        if (!dir.scan->next(name)) {
            dir.ended = true;
            dir.scan.reset();
            break;
        }
        std::string path = joinPath(dir.path, name);
        platform::PathInfo info;
        // An entry that vanished since the scan saw it, or a dangling link, is described without following it.
        if (!platform::pathInfo(path, info) && !platform::pathInfo(path, info, false)) continue;
        vm::vmNewTable(L);
        setFileInfoFields(L, path, info);
        fw::setStringField(L, "name", name);
        return 1;
    }
    return 0;
}

int cmdCloseDirectory(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    DirectoryRecord& dir = checkDirectory(L, 1);
    closeDirectory(L, &dir);
    return 0;
}

int cmdReadDirectory(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    std::string path = checkText(L, 1);
    fw::checkTable(L, 2);
    fw::checkTable(L, 3);
    // Sorting is on unless the fourth argument is 0.
    bool sort = fw::optNumber(L, 4, 1) != 0;
    DirectoryListing listing;
    // The listing is complete before either table is written, so a failure leaves both as they
    // were.
    if (!listDirectory(systemPath(path), listing)) return failWithText(ERR_LOCK2, path);
    if (sort) {
        // A stable sort keeps names that compare equal without case in the order they were listed.
        std::stable_sort(listing.files.begin(), listing.files.end(), lessIgnoringCase);
        std::stable_sort(listing.directories.begin(), listing.directories.end(), lessIgnoringCase);
    }
    storeNames(L, 2, listing.files);
    storeNames(L, 3, listing.directories);
    // The counts leave out the end marks stored in the tables.
    vm::vmPushNumber(L, static_cast<double>(listing.files.size()));
    vm::vmPushNumber(L, static_cast<double>(listing.directories.size()));
    return 2;
}

int cmdMakeDirectory(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string path = checkText(L, 1);
    // An empty path is refused here, before systemPath could turn it into something else.
    if (path.empty()) return ERR_WRONGUSAGE;
    if (!makeDirectories(systemPath(path))) return failWithText(ERR_CREATEDIR, path);
    return 0;
}

int cmdChangeDirectory(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string path = checkText(L, 1);
    if (!platform::changeDirectory(systemPath(path))) return failWithText(ERR_LOCK2, path);
    return 0;
}

int cmdGetCurrentDirectory(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    std::string cwd = platform::currentDirectory();
    vm::vmPushBytes(L, cwd.data(), cwd.size());
    return 1;
}

}  // namespace core

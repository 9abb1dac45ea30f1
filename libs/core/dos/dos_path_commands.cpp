// Names and paths: renaming, joining and splitting, temporary names, patterns.
#include <string>

#include "framework/args.h"
#include "base/error_codes.h"
#include "libs/core/dos/dos_handlers.h"
#include "libs/core/dos/dos_path.h"
#include "libs/core/dos/dos_pattern.h"
#include "libs/core/dos/dos_state.h"
#include "io/virtual_names.h"

namespace core {

namespace {

// Handles renaming, joining, splitting, temporary names and pattern matching for scripts. The
// handlers check their arguments first, then either push one result and return 1 or return an
// error code, and leave the string work to the path and pattern helpers. cmdRename pushes nothing
// and returns 0 when it succeeds.
void pushText(VmState* L, const std::string& text) { vm::vmPushBytes(L, text.data(), text.size()); }

}  // namespace

int cmdRename(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    std::string from = checkText(L, 1);
    std::string to = checkText(L, 2);
    if (from.empty() || to.empty() || io::isChunkName(from) || io::isChunkName(to)) return ERR_WRONGUSAGE;
    // Only the file part of the second name counts: renaming "a/old" to "b/new" gives "a/new". A
    // name that ends in a separator leaves nothing and is refused.
    std::string newName = filePartOf(to);
    if (newName.empty()) return ERR_WRONGUSAGE;
    std::string source = systemPath(from);
    // The new name goes into the directory of the old one.
    size_t slash = source.find_last_of('/');
    std::string target = slash == std::string::npos ? newName : source.substr(0, slash + 1) + newName;
    // Handled apart because renameNoReplace would find the target already there, namely the source
    // itself.
    if (source == target) return platform::pathExists(source) ? 0 : ERR_RENAME;
    // An existing object of the new name is never replaced.
    return platform::renameNoReplace(source, target) ? 0 : ERR_RENAME;
}

int cmdFullPath(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    pushText(L, joinFullPath(checkText(L, 1), checkText(L, 2)));
    return 1;
}

int cmdPathPart(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string path = checkText(L, 1);
    if (io::isChunkName(path)) return ERR_WRONGUSAGE;
    pushText(L, pathPartOf(path));
    return 1;
}

int cmdFilePart(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string path = checkText(L, 1);
    // A chunk name is not a path to be cut at separators, so its display name is given.
    pushText(L, io::isChunkName(path) ? io::displayNameOf(path) : filePartOf(path));
    return 1;
}

int cmdGetTempFileName(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    pushText(L, platform::unusedTempName("lumivista-"));
    return 1;
}

int cmdMatchPattern(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    std::string text = checkText(L, 1);
    std::string patterns = checkText(L, 2);
    vm::vmPushNumber(L, matchPatternList(text, patterns) ? 1 : 0);
    return 1;
}

}  // namespace core

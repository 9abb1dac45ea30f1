// Copying and deleting trees of files.
#include "libs/core/dos/file_copy.h"

#include <memory>
#include <set>
#include <utility>

#include "base/error_codes.h"
#include "libs/core/dos/directory_listing.h"
#include "libs/core/dos/dos_pattern.h"
#include "libs/core/dos/file_attributes.h"
#include "io/stream.h"
#include "io/virtual_names.h"
#include "platform/os/files.h"
#include "platform/os/filesystem.h"
#include "platform/platform.h"

namespace core {

namespace {

// Size in bytes of one pass of pump's loop. A callback hears of progress, and can stop the copy,
// once per piece, so this value also sets how finely both work.
constexpr int64_t kPiece = 16384;

std::string fullPath(const std::string& path) {
    // An empty canonical path makes this fall back to the absolute one, so callers have a name to
    // show or compare in either case.
    std::string full = platform::canonicalPath(path);
    return full.empty() ? platform::absolutePath(path) : full;
}

// The last component of a system path.
std::string lastComponent(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The plain file whose bytes a name reads.
std::string backingFile(const std::string& name) {
    if (!io::isChunkName(name)) return name;
    io::ChunkName chunk;
    // An empty result stands for a source with no file behind it: a chunk marked isString, or a
    // name that does not parse.
    return io::parseChunkName(name, chunk) && !chunk.isString ? io::normalizePath(chunk.container) : std::string();
}

bool allowsOverwrite(const platform::PathInfo& info) {
    uint32_t flags = flagsFromMode(info.mode);
    // Both bits must be set. A target that has only one of them counts as protected.
    return (flags & (kAttrWriteUser | kAttrDeleteUser)) == (kAttrWriteUser | kAttrDeleteUser);
}

// Gives a copy the comment, protection and date of its original.
void copyAttributes(const std::string& from, const platform::PathInfo& info, const std::string& to) {
    // The comment goes first because the mode set next may take away the write permission that
    // storing a comment can need.
    std::string comment = platform::pathComment(from);
    if (!comment.empty()) platform::setPathComment(to, comment);
    platform::setPathMode(to, info.mode);
    platform::setModifiedTime(to, info.modified);
}

using DirectoryId = std::pair<int64_t, int64_t>;

// Carries one copy operation. copyDirectory walks the tree and hands plain files to copyFile,
// which settles the questions about the target and lets pump move the bytes. Result 0 means go on,
// and skipped files return it too; any other value passes up through all levels and ends the run.
// The object holds references only, so the request, the error text and the list of made
// directories must outlive it.
class Copier {
public:
    Copier(const CopyRequest& request, std::string& errorArgument, std::vector<std::string>& made)
        : r_(request), errorArgument_(errorArgument), made_(made) {}

    // Sets the name for the message and returns the code, so that a failure is one return
    // statement. pump's own read and write errors do not come through here and leave errorArgument
    // as it was.
    int32_t fail(int32_t code, const std::string& argument) {
        errorArgument_ = argument;
        return code;
    }

    int32_t ask(FileOpEvent& event, double& answer) {
        // Clearing the answer first makes a callback that sets nothing count as 0: "skip" for a
        // question, "go on" for a status. The callers test r_.callback beforehand, since calling
        // an empty std::function throws.
        answer = 0;
        return r_.callback(event, answer);
    }

    // Copies one file into destDir under name. source is a system path or a virtual name.
    int32_t copyFile(const std::string& source, const std::string& shownSource, const std::string& destDir,
                     const std::string& name) {
        // The pattern is tested against the name alone, not the path. A file that does not match
        // returns 0, so the walk simply goes on.
        if (!r_.patterns.empty() && !matchPatternList(name, r_.patterns)) return 0;
        std::string target = joinPath(destDir, name);
        platform::PathInfo existing;
        if (platform::pathInfo(target, existing)) {
            if (r_.callback) {
                FileOpEvent e;
                e.action = kCopyOverwrite;
                e.source = shownSource;
                e.destination = target;
                double answer;
                // A nonzero result outranks the answer. kAskAbort has the same value as kAborted,
                // so returning it unchanged already reads as an abort.
                if (int32_t err = ask(e, answer)) return err;
                if (answer == -1) return kAborted;
                // Only -1 and 0 are special here; any other answer, such as 1 or 2, means
                // overwrite.
                if (answer == 0) return 0;
            }
            // A second, separate question: consent to overwrite does not cover a protected target.
            // Without a callback there is nobody to ask, so the file is skipped and the call still
            // succeeds.
            if (!allowsOverwrite(existing)) {
                if (!r_.callback) return 0;
                FileOpEvent e;
                e.action = kCopyUnprotect;
                e.destination = target;
                double answer;
                if (int32_t err = ask(e, answer)) return err;
                if (answer == -1) return kAborted;
                if (answer == 0) return 0;
                platform::setPathMode(target, modeFromFlags(kAttrNormal, existing.mode));
            }
            // Writing the target would first destroy the source.
            if (platform::sameFile(backingFile(source), target)) return fail(ERR_WRITEFILE, target);
        }
        // The source is opened before the target, so an unreadable source leaves an existing
        // target untouched.
        io::StreamPtr in(io::openStream(source, io::StreamMode::Read));
        if (!in) return fail(ERR_READFILE, io::displayNameOf(source));
        auto total = static_cast<uint64_t>(io::streamLength(in.get()));
        io::StreamPtr out(io::openStream(target, io::StreamMode::Write));
        if (!out) return fail(ERR_WRITEFILE, target);
        int32_t result = pump(in.get(), out.get(), shownSource, target, total);
        // The target is closed before it is removed or given its attributes. A write still pending
        // at that point could change the date that copyAttributes sets.
        out.reset();
        if (result != 0) {
            // A partial target must not look like a copy.
            platform::removePath(target);
            return result;
        }
        platform::PathInfo info;
        // A virtual name has no path information of its own, so its copy keeps the mode and date
        // it got when it was written.
        if (!io::isChunkName(source) && platform::pathInfo(source, info)) copyAttributes(source, info, target);
        return 0;
    }

    int32_t pump(io::Stream* in, io::Stream* out, const std::string& shownSource, const std::string& target,
                 uint64_t total) {
        auto piece = std::make_unique<char[]>(kPiece);
        uint64_t copied = 0;
        while (true) {
            int64_t n = io::readStream(in, piece.get(), kPiece);
            // A short piece is normal only at the end of the stream; with bytes still left it is a
            // read error. A file of 40000 bytes arrives as 16384, 16384 and 7232.
            if (n < kPiece && io::streamPosition(in) < io::streamLength(in)) return ERR_READ;
            if (n > 0 && io::writeStream(out, piece.get(), n) != n) return ERR_WRITE;
            // An empty last read reports nothing. A file of 32768 bytes gives two status events
            // and then a read of 0, and an empty file gives none at all.
            if (n > 0) {
                copied += static_cast<uint64_t>(n);
                if (r_.callback) {
                    FileOpEvent e;
                    e.action = kCopyStatus;
                    e.source = shownSource;
                    e.destination = target;
                    e.copied = copied;
                    e.fileSize = total;
                    double answer;
                    if (int32_t err = ask(e, answer)) return err;
                    // For a status event 1 means stop, unlike the two questions in copyFile, where
                    // -1 aborts and 1 consents.
                    if (answer == 1) return kAborted;
                }
            }
            if (n < kPiece) break;
        }
        // Writes may be held back until the flush, so a failure to store them can first show here.
        return io::flushStream(out) ? 0 : ERR_WRITE;
    }

    // Copies the entries of source into destDir (which exists).
    int32_t copyDirectory(const std::string& source, const platform::PathInfo& sourceInfo, const std::string& destDir) {
        // Device and inode identify the directory itself, whatever path or link led to it.
        DirectoryId id{sourceInfo.device, sourceInfo.inode};
        // A link back to a directory being copied would never end.
        if (!ancestors_.insert(id).second) return 0;
        std::unique_ptr<platform::DirectoryScan> scan = platform::DirectoryScan::open(source);
        if (!scan) return fail(ERR_LOCK2, source);
        std::string name;
        int32_t result = 0;
        while (result == 0 && scan->next(name)) {
            std::string path = joinPath(source, name);
            platform::PathInfo info;
            if (!platform::pathInfo(path, info)) continue;  // vanished, or a dangling link
            if (!info.isDirectory) {
                result = copyFile(path, path, destDir, name);
                continue;
            }
            // The pattern decides whether a subdirectory is entered at all. With "*.txt" the
            // directory "x.txt" is copied and "sub" is passed over; with matchDirs off both are
            // entered, and only their files are filtered.
            if (r_.matchDirs && !r_.patterns.empty() && !matchPatternList(name, r_.patterns)) continue;
            std::string sub = joinPath(destDir, name);
            if (!makeDirectories(sub, &made_)) return fail(ERR_CREATEDIR, sub);
            result = copyDirectory(path, info, sub);
        }
        // The set holds only the directories on the current path. Erasing on the way out lets two
        // sibling links to one directory both be copied in full.
        ancestors_.erase(id);
        // Attributes come after the contents: adding entries would change the date again, and a
        // read-only mode would keep entries from being added.
        if (result == 0) copyAttributes(source, sourceInfo, destDir);
        return result;
    }

private:
    const CopyRequest& r_;
    std::string& errorArgument_;
    std::vector<std::string>& made_;  // directories this copy created
    std::set<DirectoryId> ancestors_;
};

// Carries one delete operation. deleteContents empties a directory depth first and passes each
// entry to deleteOne, which applies the patterns, asks the callback and removes the entry. As in
// Copier, 0 means go on, skipped entries included, and any other value ends the run.
class Deleter {
public:
    Deleter(const DeleteRequest& request, std::string& errorArgument) : r_(request), errorArgument_(errorArgument) {}

    int32_t ask(FileOpEvent& event, double& answer) {
        answer = 0;
        return r_.callback(event, answer);
    }

    // Deletes one file or (empty) directory, with the callback's consent.
    int32_t deleteOne(const std::string& path, const std::string& name, const platform::PathInfo& info) {
        if (!r_.patterns.empty() && !matchPatternList(name, r_.patterns)) return 0;
        // The delete flag of a link is not consulted, so a link is removed without the unprotect
        // question.
        if (!(flagsFromMode(info.mode) & kAttrDeleteUser) && !info.isLink) {
            if (!r_.callback) return 0;
            FileOpEvent e;
            e.action = kDeleteUnprotect;
            e.file = path;
            double answer;
            if (int32_t err = ask(e, answer)) return err;
            if (answer == -1) return kAborted;
            if (answer == 0) return 0;
            platform::setPathMode(path, modeFromFlags(kAttrNormal, info.mode));
        }
        // The status event comes before the removal. Answering 1 therefore stops with this entry
        // still in place, though a protected one has already had its mode changed above.
        if (r_.callback) {
            FileOpEvent e;
            e.action = kDeleteStatus;
            e.file = path;
            double answer;
            if (int32_t err = ask(e, answer)) return err;
            if (answer == 1) return kAborted;
        }
        if (!platform::removePath(path)) {
            errorArgument_ = path;
            return ERR_DELETEFILE;
        }
        return 0;
    }

    // Deletes the contents of a directory; links are removed, never followed.
    int32_t deleteContents(const std::string& dir) {
        std::unique_ptr<platform::DirectoryScan> scan = platform::DirectoryScan::open(dir);
        if (!scan) {
            errorArgument_ = dir;
            return ERR_LOCK2;
        }
        std::string name;
        while (scan->next(name)) {
            std::string path = joinPath(dir, name);
            platform::PathInfo info;
            // The false keeps pathInfo from following links, so a link to a directory is not taken
            // for a directory and is removed as a single entry.
            if (!platform::pathInfo(path, info, false)) continue;
            int32_t result;
            if (!info.isDirectory) {
                result = deleteOne(path, name, info);
            } else {
                bool enter = r_.patterns.empty() || !r_.matchDirs || matchPatternList(name, r_.patterns);
                result = enter ? deleteContents(path) : 0;
                // The directory's own name must match the patterns too, even with matchDirs off.
                // With "*.txt" the files in "sub" are deleted but "sub" stays.
                if (result == 0) result = deleteOne(path, name, info);
            }
            if (result != 0) return result;
        }
        return 0;
    }

private:
    const DeleteRequest& r_;
    std::string& errorArgument_;
};

}  // namespace

namespace {

// Checks the request, makes the destination and runs a Copier. New directories are noted in made
// even when a later check fails, so that copyFiles can take them back.
int32_t copyInto(const CopyRequest& request, std::string& errorArgument, std::vector<std::string>& made) {
    CopyRequest r = request;
    if (!r.patterns.empty())
        while (r.source.size() > 1 && (r.source.back() == '/' || r.source.back() == '\\')) r.source.pop_back();
    std::string destination = r.destination.empty() ? std::string(".") : r.destination;
    platform::PathInfo destInfo;
    // An existing plain file is no destination either; it falls through to makeDirectories, whose
    // failure gives ERR_CREATEDIR.
    if (!(platform::pathInfo(destination, destInfo) && destInfo.isDirectory) && !makeDirectories(destination, &made)) {
        errorArgument = r.destination;
        return ERR_CREATEDIR;
    }
    bool isVirtual = io::isChunkName(r.source);
    platform::PathInfo sourceInfo;
    if (isVirtual) {
        // A virtual source is a file that can be opened.
        io::StreamPtr probe(io::openStream(r.source, io::StreamMode::Read));
        if (!probe) {
            errorArgument = io::displayNameOf(r.source);
            return ERR_LOCK2;
        }
    } else if (!platform::pathInfo(r.source, sourceInfo)) {
        errorArgument = r.source;
        return ERR_LOCK2;
    }
    // A virtual source never fills sourceInfo, so these checks depend on its isDirectory being
    // false by default.
    if (sourceInfo.isDirectory && !r.newName.empty()) return ERR_WRONGUSAGE;
    if (!sourceInfo.isDirectory && !r.patterns.empty()) return ERR_NODIRPATTERN;
    // Destination and source both pass through fullPath, so that the comparison below sees one
    // spelling of each.
    destination = fullPath(destination);
    Copier run(r, errorArgument, made);
    int32_t result;
    if (!sourceInfo.isDirectory) {
        std::string name = r.newName.empty() ? (isVirtual ? io::displayNameOf(r.source) : lastComponent(r.source))
                                             : r.newName;
        std::string shown = isVirtual ? r.source : fullPath(r.source);
        result = run.copyFile(r.source, shown, destination, name);
    } else {
        std::string source = fullPath(r.source);
        // A destination inside the source would be copied into itself without end.
        if (destination == source || destination.compare(0, source.size() + 1, source + "/") == 0) {
            return ERR_WRONGUSAGE;
        }
        result = run.copyDirectory(source, sourceInfo, destination);
    }
    return result;
}

}  // namespace

int32_t copyFiles(const CopyRequest& request, std::string& errorArgument) {
    std::vector<std::string> made;
    int32_t result = copyInto(request, errorArgument, made);
    // A failed copy takes back the directories it made and left empty; an
    // aborted one keeps what the script let it do.
    if (result != 0 && result != kAborted) removeMadeDirectories(made);
    return result;
}

int32_t deleteFiles(const DeleteRequest& request, std::string& errorArgument) {
    DeleteRequest r = request;
    // With patterns the named directory is only a place to search, so it stays even when it ends
    // up empty.
    bool keepDirectory = !r.patterns.empty();
    // "d/" means the contents of d, "d" the directory as well. The size test leaves a lone "/"
    // intact.
    while (r.path.size() > 1 && (r.path.back() == '/' || r.path.back() == '\\')) {
        r.path.pop_back();
        keepDirectory = true;
    }
    platform::PathInfo info;
    if (!platform::pathInfo(r.path, info, false)) return 0;  // nothing there: nothing to do
    Deleter run(r, errorArgument);
    std::string full = fullPath(r.path);
    if (!info.isDirectory) {
        if (!r.patterns.empty()) return ERR_NODIRPATTERN;
        return run.deleteOne(full, lastComponent(full), info);
    }
    int32_t result = run.deleteContents(full);
    if (result != 0 || keepDirectory) return result;
    // A directory that still holds skipped entries simply stays: that failure is not reported.
    platform::PathInfo now;
    // Looked up again because a callback may have removed the directory or changed its mode in the
    // meantime.
    if (!platform::pathInfo(full, now, false)) return 0;
    std::string ignored;
    result = run.deleteOne(full, lastComponent(full), now);
    // Only the failed removal is dropped; an abort or a callback's error still gets through.
    // errorArgument may be filled by then, but finish does not read it for a result of 0.
    return result == ERR_DELETEFILE ? 0 : result;
}

}  // namespace core

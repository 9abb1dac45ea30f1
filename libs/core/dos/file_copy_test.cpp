// Copying and deleting trees: targets, patterns, the callback questions and
// their answers, and the cases that must not run away or destroy data.
#include "libs/core/dos/file_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "libs/core/dos/directory_listing.h"
#include "libs/core/dos/file_attributes.h"
#include "platform/os/filesystem.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using core::CopyRequest;
using core::DeleteRequest;
using core::FileOpEvent;

// Makes missing parent directories, so tests can name deep paths directly. A failed ASSERT leaves
// only this helper; the calling test runs on.
void writeFile(const std::string& path, const std::string& data) {
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

std::string readFile(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    // The marker sets a missing file apart from an empty one, which reads as "".
    if (!f) return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

// Records every question and answers from a script of answers (default 1).
struct Asker {
    std::vector<FileOpEvent> events;
    std::vector<double> answers;
    int32_t error = 0;
    core::FileOpCallback callback() {
        return [this](const FileOpEvent& e, double& answer) -> int32_t {
            // The event is recorded before the error is returned, so a failing callback leaves a
            // trace as well.
            events.push_back(e);
            if (error) return error;
            // The default of 1 means yes to a question but stop to a status event. Scripts of
            // answers that should let an operation finish therefore need an explicit 0 for each
            // status.
            answer = events.size() <= answers.size() ? answers[events.size() - 1] : 1;
            return 0;
        };
    }
};

// Builds a request without a callback; tests that want one set it afterwards.
CopyRequest copyOf(const std::string& source, const std::string& destination, const std::string& newName = "",
                   const std::string& patterns = "", bool matchDirs = true) {
    CopyRequest r;
    r.source = source;
    r.destination = destination;
    r.newName = newName;
    r.patterns = patterns;
    r.matchDirs = matchDirs;
    return r;
}

DeleteRequest deleteOf(const std::string& path, const std::string& patterns = "", bool matchDirs = true) {
    DeleteRequest r;
    r.path = path;
    r.patterns = patterns;
    r.matchDirs = matchDirs;
    return r;
}

// Gives each test its own temporary directory. errorArgument is shared by all calls within a test,
// so it should be checked right after the call it belongs to.
class FileCopyTest : public testing::Test {
protected:
    std::string at(const std::string& name) { return dir.file(name); }
    int32_t copy(CopyRequest r) { return core::copyFiles(r, errorArgument); }
    int32_t remove(DeleteRequest r) { return core::deleteFiles(r, errorArgument); }

    testsupport::TempDir dir;
    std::string errorArgument;
};

TEST_F(FileCopyTest, FileGoesIntoANewDirectoryWithItsAttributes) {
    writeFile(at("src/a.txt"), "hello");
    // An unusual mode and an old date show that both come from the source and not from the
    // creation of the copy.
    ASSERT_EQ(chmod(at("src/a.txt").c_str(), 0640), 0);
    ASSERT_TRUE(platform::setModifiedTime(at("src/a.txt"), 1000000000));
    // Neither "new" nor "deeper" exists yet, so the copy has to make both levels.
    ASSERT_EQ(copy(copyOf(at("src/a.txt"), at("new/deeper"))), 0);
    EXPECT_EQ(readFile(at("new/deeper/a.txt")), "hello");
    platform::PathInfo info;
    ASSERT_TRUE(platform::pathInfo(at("new/deeper/a.txt"), info));
    EXPECT_EQ(info.mode, 0640u);
    EXPECT_EQ(info.modified, 1000000000);
    // newName replaces the last component only; the destination remains a directory, which by now
    // exists.
    CopyRequest renamed = copyOf(at("src/a.txt"), at("new"), "b.txt");
    ASSERT_EQ(copy(renamed), 0);
    EXPECT_EQ(readFile(at("new/b.txt")), "hello");
}

TEST_F(FileCopyTest, CopiesCarryTheComment) {
    writeFile(at("src/a.txt"), "x");
    // Comments need support from the file system, so the test is skipped where the first one
    // cannot be stored.
    if (!platform::setPathComment(at("src/a.txt"), "a note"))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    EXPECT_EQ(platform::pathComment(at("src/a.txt")), "a note");
    ASSERT_EQ(copy(copyOf(at("src"), at("dst"))), 0);
    EXPECT_EQ(platform::pathComment(at("dst/a.txt")), "a note");
    // Setting an empty comment clears it, and reading it back gives the same empty string as a
    // file that never had one.
    EXPECT_TRUE(platform::setPathComment(at("dst/a.txt"), ""));
    EXPECT_EQ(platform::pathComment(at("dst/a.txt")), "");
}

TEST_F(FileCopyTest, ArgumentErrors) {
    writeFile(at("src/a.txt"), "x");
    // A new name makes sense for a single file only, and patterns, below, only for a directory.
    CopyRequest newNameForDirectory = copyOf(at("src"), at("dst"), "other");
    EXPECT_EQ(copy(newNameForDirectory), ERR_WRONGUSAGE);
    CopyRequest patternsForFile = copyOf(at("src/a.txt"), at("dst"), "", "*.txt");
    EXPECT_EQ(copy(patternsForFile), ERR_NODIRPATTERN);
    EXPECT_EQ(copy(copyOf(at("missing"), at("dst"))), ERR_LOCK2);
    // The failure must name the source as it was given, for the message shown to the script.
    EXPECT_EQ(errorArgument, at("missing"));
    writeFile(at("plain"), "file, not a directory");
    // "plain" is a file, so no directory can be made beneath it.
    EXPECT_EQ(copy(copyOf(at("src/a.txt"), at("plain/sub"))), ERR_CREATEDIR);
}

TEST_F(FileCopyTest, FailedCallsTakeBackTheDirectoriesTheyMade) {
    // A path longer than the system takes: refused part-way down, after
    // dozens of levels were made.
    std::string tooDeep;
    // Each round adds a slash and 50 letters, giving 5100 characters in all.
    for (int i = 0; i < 100; ++i) tooDeep += "/" + std::string(50, 'd');
    writeFile(at("src/a.txt"), "a");
    writeFile(at("kept/plain"), "file, not a directory");
    struct Case {
        const char* what;
        // Checking the topmost new directory is enough: if it is gone, everything below it is gone
        // too.
        std::string top;  // the first directory the call makes
        std::function<bool()> call;
    } cases[] = {
        {"MakeDirectory too deep", at("deep"), [&] { return core::makeDirectories(at("deep") + tooDeep); }},
        {"MakeDirectory through a file", at("kept/new"),
         [&] { return core::makeDirectories(at("kept/new/x/../../plain/y")); }},
        {"CopyFile into a too deep directory", at("deepcopy"),
         [&] { return copy(copyOf(at("src/a.txt"), at("deepcopy") + tooDeep)) == 0; }},
        {"CopyFile of a missing source", at("fresh"),
         [&] { return copy(copyOf(at("missing"), at("fresh/deeper"))) == 0; }},
    };
    for (const Case& c : cases) {
        // Each call must fail first; otherwise the check that nothing is left would prove nothing.
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_FALSE(fs::exists(c.top)) << c.what;
    }
    // Only directories made by the failed call are taken back. "kept" was there before, so it and
    // its file must survive the case that went through it.
    EXPECT_TRUE(fs::exists(at("kept/plain")));
}

TEST_F(FileCopyTest, DirectoryTreeWithPatterns) {
    writeFile(at("src/a.txt"), "a");
    writeFile(at("src/b.bin"), "b");
    writeFile(at("src/sub/c.txt"), "c");
    // A directory whose name looks like a text file shows that patterns are applied to directories
    // as well.
    writeFile(at("src/x.txt/d.txt"), "d");
    CopyRequest all = copyOf(at("src"), at("all"));
    ASSERT_EQ(copy(all), 0);
    for (const char* f : {"a.txt", "b.bin", "sub/c.txt", "x.txt/d.txt"})
        EXPECT_EQ(readFile(at("all/") + f), readFile(at("src/") + f)) << f;

    // The trailing slash on the source is deliberate: copyInto strips it when patterns are given.
    CopyRequest filtered = copyOf(at("src/"), at("txt"), "", "*.txt");
    ASSERT_EQ(copy(filtered), 0);
    EXPECT_EQ(readFile(at("txt/a.txt")), "a");
    EXPECT_FALSE(fs::exists(at("txt/b.bin")));
    EXPECT_FALSE(fs::exists(at("txt/sub")));  // the directory name does not match
    EXPECT_EQ(readFile(at("txt/x.txt/d.txt")), "d");

    filtered.destination = at("everydir");
    // With matchDirs off the walk enters "sub", but its files and those at the top are still held
    // to "*.txt".
    filtered.matchDirs = false;
    ASSERT_EQ(copy(filtered), 0);
    EXPECT_EQ(readFile(at("everydir/sub/c.txt")), "c");
    EXPECT_FALSE(fs::exists(at("everydir/b.bin")));
}

TEST_F(FileCopyTest, StatusCallbackAbortLeavesNoPartialTarget) {
    // 40000 bytes take three pieces, so an abort after the second leaves a target that is truly
    // partial: 32768 bytes written, 7232 to go.
    writeFile(at("big"), std::string(40000, 'z'));
    Asker asker;
    asker.answers = {0, 1};  // go on after the first piece, stop after the second
    CopyRequest r = copyOf(at("big"), at("dst"));
    r.callback = asker.callback();
    EXPECT_EQ(copy(r), core::kAborted);
    // The partial file is removed, while the directory "dst" stays because an aborted copy keeps
    // the directories it made.
    EXPECT_FALSE(fs::exists(at("dst/big")));
    ASSERT_EQ(asker.events.size(), 2u);
    EXPECT_EQ(asker.events[0].action, core::kCopyStatus);
    EXPECT_EQ(asker.events[0].copied, 16384u);
    EXPECT_EQ(asker.events[1].copied, 32768u);
    // fileSize is the length of the whole source, not of the part copied so far.
    EXPECT_EQ(asker.events[1].fileSize, 40000u);
    EXPECT_EQ(asker.events[1].destination, at("dst/big"));

    Asker failing;
    // An error from the callback must come back as it is, not as kAborted, and must clean up the
    // partial file in the same way.
    failing.error = ERR_USERABORT;
    r.callback = failing.callback();
    EXPECT_EQ(copy(r), ERR_USERABORT);
    EXPECT_FALSE(fs::exists(at("dst/big")));
}

// Each row sets up an old target, runs one copy and checks the result, the content left behind and
// the exact order of questions. The overwrite question comes first, the unprotect question only
// for a protected target, and status events only once copying has begun.
TEST_F(FileCopyTest, ExistingTargets) {
    writeFile(at("src/f"), "new");
    struct Case {
        const char* what;
        bool callback;
        // One answer per expected event, in order. The final 0 lets the single status event pass,
        // and the 2 in "overwrite" shows that consent need not be 1.
        std::vector<double> answers;
        bool protectedTarget;
        int32_t result;
        const char* content;
        // The expected actions; empty where no callback is set, since nothing is recorded then.
        std::vector<int> actions;
    } cases[] = {
        {"no callback, writable", false, {}, false, 0, "new", {}},
        {"no callback, protected", false, {}, true, 0, "old", {}},
        {"skip", true, {0}, false, 0, "old", {core::kCopyOverwrite}},
        {"abort", true, {-1}, false, core::kAborted, "old", {core::kCopyOverwrite}},
        {"overwrite", true, {2, 0}, false, 0, "new", {core::kCopyOverwrite, core::kCopyStatus}},
        {"keep protected", true, {1, 0}, true, 0, "old", {core::kCopyOverwrite, core::kCopyUnprotect}},
        {"unprotect", true, {1, 1, 0}, true, 0, "new",
         {core::kCopyOverwrite, core::kCopyUnprotect, core::kCopyStatus}},
    };
    for (const Case& c : cases) {
        writeFile(at("dst/f"), "old");
        // Mode 0444 takes away the owner's write permission, which makes the target count as
        // protected.
        chmod(at("dst/f").c_str(), c.protectedTarget ? 0444 : 0644);
        Asker asker;
        asker.answers = c.answers;
        CopyRequest r = copyOf(at("src/f"), at("dst"));
        if (c.callback) r.callback = asker.callback();
        EXPECT_EQ(copy(r), c.result) << c.what;
        EXPECT_EQ(readFile(at("dst/f")), c.content) << c.what;
        std::vector<int> actions;
        for (const FileOpEvent& e : asker.events) actions.push_back(e.action);
        EXPECT_EQ(actions, c.actions) << c.what;
        // Makes a target that kept its protection writable again, so the next round's writeFile
        // can open it.
        chmod(at("dst/f").c_str(), 0644);
    }
}

TEST_F(FileCopyTest, NeverCopiesIntoItself) {
    writeFile(at("src/f"), "data");
    // The target would be the source itself. The call has to fail before the file is opened for
    // writing, which would empty it; the next line checks the content.
    EXPECT_EQ(copy(copyOf(at("src/f"), at("src"))), ERR_WRITEFILE);
    EXPECT_EQ(readFile(at("src/f")), "data");
    // Both the source itself and a directory inside it are refused as destinations.
    EXPECT_EQ(copy(copyOf(at("src"), at("src/inner"))), ERR_WRONGUSAGE);
    EXPECT_EQ(copy(copyOf(at("src"), at("src"))), ERR_WRONGUSAGE);
    // A link back to an outer directory is not followed a second time.
    ASSERT_EQ(symlink(at("src").c_str(), at("src/loop").c_str()), 0);
    ASSERT_EQ(copy(copyOf(at("src"), at("dst"))), 0);
    EXPECT_EQ(readFile(at("dst/f")), "data");
    EXPECT_TRUE(fs::is_directory(at("dst/loop")));
    // "loop" leads back to src, which is already being copied, so it becomes an empty directory
    // and the walk goes no deeper.
    EXPECT_FALSE(fs::exists(at("dst/loop/loop")));
}

TEST_F(FileCopyTest, DeleteTrees) {
    // Deleting something that does not exist counts as success.
    EXPECT_EQ(remove(deleteOf(at("missing"))), 0);

    writeFile(at("d/a.txt"), "a");
    writeFile(at("d/sub/b.txt"), "b");
    // The slash asks for the contents only: the directory must remain, and be empty. The same call
    // without the slash then removes it too.
    EXPECT_EQ(remove(deleteOf(at("d") + "/")), 0);
    EXPECT_TRUE(fs::is_directory(at("d")));
    EXPECT_TRUE(fs::is_empty(at("d")));
    EXPECT_EQ(remove(deleteOf(at("d"))), 0);
    EXPECT_FALSE(fs::exists(at("d")));

    writeFile(at("p/a.txt"), "a");
    writeFile(at("p/b.bin"), "b");
    writeFile(at("p/sub/c.txt"), "c");
    writeFile(at("p/sub/d.bin"), "d");
    EXPECT_EQ(remove(deleteOf(at("p"), "*.txt")), 0);
    EXPECT_FALSE(fs::exists(at("p/a.txt")));
    EXPECT_TRUE(fs::exists(at("p/b.bin")));
    EXPECT_TRUE(fs::exists(at("p/sub/c.txt")));  // "sub" does not match: not entered
    // Now "sub" is entered and loses c.txt. It stays itself, because its own name does not match
    // and d.bin is still in it.
    EXPECT_EQ(remove(deleteOf(at("p"), "*.txt", false)), 0);
    EXPECT_FALSE(fs::exists(at("p/sub/c.txt")));
    EXPECT_TRUE(fs::exists(at("p/sub/d.bin")));

    writeFile(at("f"), "x");
    // Even a pattern that matches everything is refused for a plain file.
    EXPECT_EQ(remove(deleteOf(at("f"), "*")), ERR_NODIRPATTERN);
    EXPECT_EQ(remove(deleteOf(at("f"))), 0);
    EXPECT_FALSE(fs::exists(at("f")));
}

TEST_F(FileCopyTest, DeleteAsksBeforeProtectedFiles) {
    struct Case {
        const char* what;
        bool callback;
        std::vector<double> answers;
        int32_t result;
        // Whether the file should have disappeared; a result of 0 alone does not tell, as a
        // skipped file returns it too.
        bool gone;
        std::vector<int> actions;
    } cases[] = {
        {"no callback", false, {}, 0, false, {}},
        {"keep", true, {0}, 0, false, {core::kDeleteUnprotect}},
        {"abort", true, {-1}, core::kAborted, false, {core::kDeleteUnprotect}},
        {"unprotect", true, {1, 0}, 0, true, {core::kDeleteUnprotect, core::kDeleteStatus}},
        {"unprotect, then stop", true, {1, 1}, core::kAborted, false, {core::kDeleteUnprotect, core::kDeleteStatus}},
    };
    for (const Case& c : cases) {
        writeFile(at("q/f"), "x");
        chmod(at("q/f").c_str(), 0444);
        Asker asker;
        asker.answers = c.answers;
        // The file is named directly, so deleteFiles goes straight to deleteOne without walking a
        // directory.
        DeleteRequest r = deleteOf(at("q/f"));
        if (c.callback) r.callback = asker.callback();
        EXPECT_EQ(remove(r), c.result) << c.what;
        EXPECT_EQ(!fs::exists(at("q/f")), c.gone) << c.what;
        std::vector<int> actions;
        for (const FileOpEvent& e : asker.events) actions.push_back(e.action);
        // In the last row both events are recorded yet the file survives, since the status event
        // is put before the removal.
        EXPECT_EQ(actions, c.actions) << c.what;
        // The row without a callback records no events, so there is no first one to look at.
        if (!asker.events.empty()) {
            EXPECT_EQ(asker.events[0].file, at("q/f")) << c.what;
        }
    }
}

TEST_F(FileCopyTest, DeletingALinkLeavesItsTarget) {
    writeFile(at("keep/precious"), "data");
    fs::create_directories(at("tree"));
    // The link points to a directory outside the tree, so following it would delete "precious".
    ASSERT_EQ(symlink(at("keep").c_str(), at("tree/link").c_str()), 0);
    // "tree" can only be removed once the link in it is gone, so its absence also shows that the
    // link was deleted and not skipped.
    EXPECT_EQ(remove(deleteOf(at("tree"))), 0);
    EXPECT_FALSE(fs::exists(at("tree")));
    EXPECT_EQ(readFile(at("keep/precious")), "data");
}

}  // namespace

// Wildcard patterns and the splitting and joining of script paths.
#include "libs/core/dos/dos_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "libs/core/dos/dos_path.h"

namespace {

// Checks wildcard matching and path handling with tables of cases that loops run through the
// public functions. The matcher is reached through matchPatternList, so a single pattern is tested
// as a list of one. The EXPECT macros let a loop go on after a failure, and the text streamed
// there names the row that failed.
TEST(DosPattern, Matches) {
    // One matching pattern is enough: for "file12.txt" the first, "*.doc", fails, and in
    // "file##.txt" the two "#" take 1 and 2.
    struct Case {
        const char* text;
        const char* patterns;
        bool match;
    } cases[] = {
        {"file12.txt", "*.doc;file##.txt", true},
        {"File.txt", "file.txt", false},
        {"", "*", true},
        {"anything", "", false},
        {"", "", false},
        {"b", "[!a-c]", false},
        {"d", "[!a-c]", true},
        {"b", "[a-c]", true},
        {"-", "[c-a]", true},   // not a range: "-" is a member
        {"b", "[c-a]", false},
        {"x", "[]", false},
        {"[", "[", true},        // no closing bracket: itself
        {"a[b", "a[b", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"a7", "a#", true},
        {"ax", "a#", false},
        {"abcabd", "*abd", true},
        {"abcabc", "*abd", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*b", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*a*a*a*b", false},
        {"x.lvs", "*.txt;*.lvs", true},
        {"x.lvs", "*.txt;;", false},
        {"", "*.txt;;", true},   // the empty pattern matches the empty text
        {"\xe9t\xe9", "?t?", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::matchPatternList(c.text, c.patterns), c.match) << c.text << " / " << c.patterns;
}

TEST(DosPath, SplittingAndJoining) {
    struct Case {
        const char* path;
        const char* pathPart;
        const char* filePart;
    } cases[] = {
        {"dir/sub/file.txt", "dir/sub/", "file.txt"},
        {"dir\\file", "dir\\", "file"},
        {"file", "", "file"},
        {"Work:file", "Work:", "file"},
        {"dir/", "dir/", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::pathPartOf(c.path), c.pathPart) << c.path;
        EXPECT_EQ(core::filePartOf(c.path), c.filePart) << c.path;
        // The two parts must join back to the exact path; "Work:" already ends in a separator, so
        // no "/" is added.
        EXPECT_EQ(core::joinFullPath(core::pathPartOf(c.path), core::filePartOf(c.path)), c.path) << c.path;
    }
    // The round trip above never needs an added "/" or meets an absolute file, so these cases do.
    EXPECT_EQ(core::joinFullPath("dir", "file"), "dir/file");
    EXPECT_EQ(core::joinFullPath("dir/", "file"), "dir/file");
    EXPECT_EQ(core::joinFullPath("dir", "/abs/file"), "/abs/file");
    EXPECT_EQ(core::joinFullPath("", "file"), "file");
    EXPECT_EQ(core::joinFullPath("dir", ""), "dir");
}

}  // namespace

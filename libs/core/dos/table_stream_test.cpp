// Table streams and function records: exact bytes, round trips of every value
// type, and broken or hostile input that must end in an error code.
#include "libs/core/dos/table_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "libs/core/dos/function_stream.h"
#include "io/stream.h"
#include "tests/support/temp_dir.h"
#include "tools/lvc/chunk.h"
#include "tools/lvc/compiler.h"
#include "vm/vm.h"

namespace {

using io::StreamMode;
using io::StreamPtr;
using namespace vm;

// Pushes a table whose key 0 holds a table, and so on: depth tables in all.
void pushChain(VmState* L, int depth) {
    // The table is pushed twice. The lower copy stays as the outermost table, and the upper one
    // moves inward with the loop.
    vmNewTable(L);
    vmPushValue(L, -1);  // the innermost table so far
    // Each pass starts with outer, inner on the stack and grows it to outer, inner, new, 0, new.
    // vmSetTable at -4 then stores new under key 0 of inner, and vmRemove drops inner, so new
    // becomes the innermost table. A depth of 3 takes two passes.
    for (int i = 1; i < depth; ++i) {
        vmNewTable(L);
        vmPushNumber(L, 0);
        vmPushValue(L, -2);
        vmSetTable(L, -4);
        vmRemove(L, -2);
    }
    // Drops the innermost table, so the stack grows by one value only: the outermost table. With a
    // depth of 1 both entries are the same table.
    vmSetTop(L, vmGetTop(L) - 1);
}

// Gives each test its own VM and temporary directory. Tables travel over the VM stack: a test
// builds one on top, write() stores it in the file path() names, and read() pushes what it finds
// there. Comparisons go through readFile() for exact bytes or describe() for content.
class TableStreamTest : public testing::Test {
protected:
    void SetUp() override { L = vmNewState(); }
    void TearDown() override { vmClose(L); }

    // Without a name this is the file write() uses, so a test that needs a second file has to pass
    // a name of its own.
    std::string path(const char* name = "t.bin") { return dir.file(name); }

    // A file that cannot be opened gives the same empty string as an empty file. Binary mode keeps
    // line ends and zero bytes as they are.
    std::string readFile(const std::string& p) {
        std::string out;
        FILE* f = fopen(p.c_str(), "rb");
        if (!f) return out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        fclose(f);
        return out;
    }
    // ASSERT_TRUE returns without a value, so the helper has to be void. Its failure ends only the
    // helper, and the calling test runs on.
    void writeFile(const std::string& p, const std::string& data) {
        FILE* f = fopen(p.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }

    // Writes the table on top of the stack; returns the error code.
    int32_t write(bool textFunctions = false) {
        io::StreamPtr s(io::openStream(path(), io::StreamMode::Write));
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(s);
        int32_t err = core::writeTableStream(L, -1, s.get(), textFunctions);
        // The flush is checked apart from the error code, so output that fails late shows up here
        // and not as a puzzling mismatch when the file is read.
        EXPECT_TRUE(io::flushStream(s.get()));
        return err;
    }
    // Reads the file back; the table is pushed on success.
    int32_t read(const std::string& p) {
        io::StreamPtr s(io::openStream(p, io::StreamMode::Read));
        EXPECT_TRUE(s);
        return core::readTableStream(L, s.get());
    }

    // A compiled script function, pushed.
    void pushFunction(const std::string& source) {
        // Goes from source text to chunk bytes to a loaded function without touching the disk. If
        // an assertion fails, the function is not pushed and the caller's next vmSetTable would
        // work on the wrong stack entries.
        lvc::CompileOutput out;
        lvc::Diagnostic diag;
        lvc::CompileOptions options;
        // The callback reports failure for whatever it is asked, so the source has to be complete
        // in itself.
        options.readFile = [](const std::string&, std::string&) { return false; };
        ASSERT_TRUE(lvc::compileText(source, "f.lvs", options, out, diag)) << diag.format();
        std::string chunk = lvc::writeChunk(*out.main);
        ASSERT_EQ(vmLoadBuffer(L, chunk.data(), chunk.size(), "f"), 0);
    }

    // A canonical text of a value: tables with their keys sorted, functions
    // by the text their call returns.
    std::string describe(int index) {
        // Makes the index absolute, because the pushes below would shift a relative one. With
        // three values on the stack, -1 becomes 3 + -1 + 1 = 3.
        if (index < 0) index = vmGetTop(L) + index + 1;
        char buf[64];
        switch (vmType(L, index)) {
            // Seventeen significant digits tell any two different finite doubles apart, so a
            // rounding error in the stream cannot hide.
            case VT_NUMBER: snprintf(buf, sizeof buf, "%.17g", vmToNumber(L, index)); return buf;
            // The length is passed explicitly because a string may hold zero bytes.
            case VT_STRING: return "'" + std::string(vmToString(L, index), size_t(vmStringLength(L, index))) + "'";
            case VT_FUNCTION: {
                // Calls a copy, so the function itself stays where it is. The result is described
                // recursively and then popped.
                vmPushValue(L, index);
                if (vmCall(L, 0, 1) != 0) return "function(error)";
                std::string r = "function->" + describe(-1);
                vmSetTop(L, vmGetTop(L) - 1);
                return r;
            }
            // The table must not contain itself, directly or through others, or the recursion
            // would not end.
            case VT_TABLE: {
                std::vector<std::string> items;
                // Nil asks for the first pair. Each step leaves the key at -2 and the value at -1,
                // and only the value is popped, since the next vmNext continues from the key.
                vmPushNil(L);
                while (vmNext(L, index)) {
                    items.push_back(describe(-2) + "=" + describe(-1));
                    vmSetTop(L, vmGetTop(L) - 1);
                }
                // Two tables with the same content may be walked in different orders, so the items
                // are sorted before they are joined.
                std::sort(items.begin(), items.end());
                std::string r = "{";
                for (const std::string& item : items) r += item + ",";
                return r + "}";
            }
            // Other types are reduced to their type name: two different userdata, or true and
            // false, look the same here.
            default: return vmTypeName(L, vmType(L, index));
        }
    }

    // Expects the table on top of the stack. Key and value push it down to -3, and vmSetTable
    // takes both off again, so the table is back on top.
    void setNumber(double key, double value) {
        vmPushNumber(L, key);
        vmPushNumber(L, value);
        vmSetTable(L, -3);
    }
    void setString(const std::string& key, const std::string& value) {
        vmPushBytes(L, key.data(), key.size());
        vmPushBytes(L, value.data(), value.size());
        vmSetTable(L, -3);
    }

    testsupport::TempDir dir;
    VmState* L = nullptr;
};

// The length of 5 is needed because the end byte is a zero, at which a plain C string would stop.
TEST_F(TableStreamTest, EmptyTableIsMagicAndEndByte) {
    vmNewTable(L);
    ASSERT_EQ(write(), 0);
    EXPECT_EQ(readFile(path()), std::string("LVT0\0", 5));
}

TEST_F(TableStreamTest, ExactBytesOfAPair) {
    vmNewTable(L);
    setString("ab", "xyz");
    ASSERT_EQ(write(), 0);
    // Each string is a type byte 3, a four-byte length with the high byte first, and the
    // characters: 4 + (1+4+2) + (1+4+3) + 1 = 20 bytes. The literal is split before "ab" because a
    // and b would otherwise be read as further digits of the hex escape.
    EXPECT_EQ(readFile(path()), std::string("LVT0\x03\0\0\0\x02" "ab\x03\0\0\0\x03xyz\0", 20));
    vmNewTable(L);
    setNumber(1, 0.5);
    ASSERT_EQ(write(), 0);
    // Numbers are type byte 2 and a big-endian double: 1 starts with 3f f0 and 0.5 with 3f e0.
    // That makes 4 + 9 + 9 + 1 = 23 bytes.
    EXPECT_EQ(readFile(path()), std::string("LVT0\x02\x3f\xf0\0\0\0\0\0\0\x02\x3f\xe0\0\0\0\0\0\0\0", 23));
}

TEST_F(TableStreamTest, RoundTripOfEveryValueType) {
    vmNewTable(L);
    setNumber(0, 1);
    setNumber(-2.5, 1e300);
    vmPushNumber(L, 1);
    vmPushString(L, "one");
    vmSetTable(L, -3);
    // Zero bytes inside a key and a value, and a byte above 127, show that lengths and not
    // terminators decide where a string ends.
    setString(std::string("k\0ey", 4), std::string("bytes\0\xff", 7));
    setString("", "empty key");
    vmPushString(L, "empty");  // an empty table under a string key
    vmNewTable(L);
    vmSetTable(L, -3);
    vmPushString(L, "nested");
    vmNewTable(L);
    setNumber(7, 8);
    vmPushString(L, "deeper");
    vmNewTable(L);
    setString("x", "y");
    // The first call puts the "deeper" table into the "nested" one, the second puts "nested" into
    // the outer table.
    vmSetTable(L, -3);
    vmSetTable(L, -3);
    vmPushString(L, "fn");
    pushFunction("return \"from function\"");
    vmSetTable(L, -3);
    vmPushString(L, "light");  // userdata is stored as the number 0
    vmPushLightUserdata(L, this);
    vmSetTable(L, -3);
    std::string before = describe(-1);
    ASSERT_EQ(write(), 0);
    ASSERT_EQ(read(path()), 0);
    std::string after = describe(-1);
    EXPECT_NE(before, after);  // the userdata differs, everything else must not
    // Index 1 is still the table that was written, below the copy just read. Storing the number 0
    // under "light" there makes the one expected difference vanish, so the two descriptions can be
    // compared whole.
    vmPushString(L, "light");
    vmPushLightUserdata(L, this);
    vmSetTable(L, 1);
    vmPushString(L, "light");
    vmPushNumber(L, 0);
    vmSetTable(L, 1);
    EXPECT_EQ(describe(1), after);
    // Guards against both sides agreeing on "function(error)": the function read back must really
    // run.
    EXPECT_NE(after.find("'fn'=function->'from function'"), std::string::npos) << after;
}

// A boolean value drops its pair while the write still succeeds, unlike a boolean key, which is an
// error in UsageErrorsWriteNothing.
TEST_F(TableStreamTest, BooleanValuesAreLeftOut) {
    vmNewTable(L);
    vmPushString(L, "flag");
    vmPushBoolean(L, 1);
    vmSetTable(L, -3);
    setNumber(1, 2);
    ASSERT_EQ(write(), 0);
    ASSERT_EQ(read(path()), 0);
    EXPECT_EQ(describe(-1), "{1=2,}");
}

TEST_F(TableStreamTest, UsageErrorsWriteNothing) {
    struct Case {
        const char* what;
        void (*build)(VmState*);
        int32_t error;
    } cases[] = {
        {"boolean key", [](VmState* L) {
             vmNewTable(L);
             vmPushBoolean(L, 1);
             vmPushNumber(L, 1);
             vmSetTable(L, -3);
         }, ERR_WRONGUSAGE},
        {"table key", [](VmState* L) {
             vmNewTable(L);
             vmNewTable(L);
             vmPushNumber(L, 1);
             vmSetTable(L, -3);
         }, ERR_WRONGUSAGE},
        {"contains itself", [](VmState* L) {
             vmNewTable(L);
             vmPushString(L, "inner");
             vmNewTable(L);
             vmPushString(L, "back");
             // At this point the stack holds outer, "inner", inner, "back", so -4 is the outer
             // table and the pair closes the loop.
             vmPushValue(L, -4);
             vmSetTable(L, -3);
             vmSetTable(L, -3);
         }, ERR_WRONGUSAGE},
        {"native function", [](VmState* L) {
             vmNewTable(L);
             vmPushString(L, "f");
             vmPushNativeClosure(L, [](VmState*) { return 0; }, 0);
             vmSetTable(L, -3);
         }, ERR_NOLVFUNC},
        {"too deep", [](VmState* L) { pushChain(L, core::kMaxTableDepth + 1); }, ERR_STACK},
    };
    for (const Case& c : cases) {
        vmSetTop(L, 0);
        c.build(L);
        EXPECT_EQ(write(), c.error) << c.what;
        // Not even the magic may be in the file, so the writer has to find these errors before its
        // first output.
        EXPECT_EQ(readFile(path()), "") << c.what;
    }
}

// The other side of the "too deep" case above: exactly kMaxTableDepth tables must pass in both
// directions.
TEST_F(TableStreamTest, DeepestAllowedNestingRoundTrips) {
    pushChain(L, core::kMaxTableDepth);
    ASSERT_EQ(write(), 0);
    ASSERT_EQ(read(path()), 0);
    EXPECT_EQ(describe(-1), describe(1));
}

// The limit of 256 bytes for a key holds only for reading. A key of 257 bytes is written without
// an error, and reading it fails with nothing pushed.
TEST_F(TableStreamTest, LongKeysAreWrittenButNotRead) {
    vmNewTable(L);
    setString(std::string(256, 'k'), "fits");
    ASSERT_EQ(write(), 0);
    ASSERT_EQ(read(path()), 0);
    vmNewTable(L);
    setString(std::string(257, 'k'), "too long");
    ASSERT_EQ(write(), 0);
    int top = vmGetTop(L);
    EXPECT_EQ(read(path()), ERR_WRONGUSAGE);
    EXPECT_EQ(vmGetTop(L), top);
}

// Only failure is asked for here, not a certain code: the table reader does not accept function
// records written as text.
TEST_F(TableStreamTest, TextFunctionRecordsInTablesAreNotReadBack) {
    vmNewTable(L);
    vmPushString(L, "f");
    pushFunction("return 1");
    vmSetTable(L, -3);
    ASSERT_EQ(write(true), 0);
    EXPECT_NE(read(path()), 0);
}

TEST_F(TableStreamTest, BrokenStreamsGiveTheirCodes) {
    // A complete string key "k" with no value after it, so that a case can append a broken value
    // directly.
    const std::string pair("\x03\0\0\0\x01k", 6);
    struct Case {
        const char* what;
        std::string bytes;
        int32_t error;
    } cases[] = {
        {"nothing", "", ERR_READRANGE},
        {"short magic", "LV", ERR_READTABLE},
        {"other magic", std::string("LVT1\0", 5), ERR_READTABLE},
        {"no end byte", "LVT0", ERR_READRANGE},
        {"unknown key type", "LVT0\x07", ERR_READTABLE},
        {"unknown value type", "LVT0" + pair + "\x09", ERR_READTABLE},
        {"NaN key", std::string("LVT0\x02\x7f\xf8\0\0\0\0\0\0\x02\0\0\0\0\0\0\0\0\0", 23), ERR_READTABLE},
        {"huge string value", "LVT0" + pair + std::string("\x03\xff\xff\xff\xff", 5), ERR_READRANGE},
        {"huge function record", "LVT0" + pair + std::string("\x05\xff\xff\xff\xf0", 5), ERR_READRANGE},
        {"function record that is no chunk", "LVT0" + pair + std::string("\x05\0\0\0\x03" "abc\0", 9),
         ERR_BADSIGNATURE},
        {"nesting without end", "LVT0" + [&] {
             // Each round opens one more table under key "k" and none is closed. The depth limit
             // must stop the reader before the data runs out, which would give ERR_READRANGE
             // instead.
             std::string s;
             for (int i = 0; i < 1000; ++i) s += pair + "\x04";
             return s;
         }(), ERR_STACK},
    };
    for (const Case& c : cases) {
        writeFile(path(), c.bytes);
        // The level is taken before each read, since a failed read must leave the stack as it was.
        int top = vmGetTop(L);
        EXPECT_EQ(read(path()), c.error) << c.what;
        EXPECT_EQ(vmGetTop(L), top) << c.what;
    }
}

TEST_F(TableStreamTest, EveryTruncationFails) {
    vmNewTable(L);
    setString("name", "value");
    setNumber(3, 4);
    vmPushString(L, "sub");
    vmNewTable(L);
    setNumber(1, 1);
    vmSetTable(L, -3);
    vmPushString(L, "fn");
    pushFunction("return 5");
    vmSetTable(L, -3);
    ASSERT_EQ(write(), 0);
    std::string whole = readFile(path());
    // Tries every proper prefix, from the empty file to the one that lacks only the last byte. The
    // table holds strings, numbers, a nested table and a function, so cuts fall inside each kind
    // of record.
    for (size_t n = 0; n < whole.size(); ++n) {
        writeFile(path("cut.bin"), whole.substr(0, n));
        int top = vmGetTop(L);
        EXPECT_NE(read(path("cut.bin")), 0) << n;
        EXPECT_EQ(vmGetTop(L), top) << n;
    }
}

TEST(Base64, EncodesWithLineFeedsAfterEvery72Characters) {
    struct Case {
        std::string data;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {std::string("\0\xff\xfe", 3), "AP/+"},
        {std::string(54, 'a'), std::string(72 / 4, 'x') /* replaced below */},
    };
    // 54 bytes are 18 groups of three, and each "aaa" becomes "YWFh": 72 characters, exactly one
    // full line. A full line gets its line feed even when nothing follows.
    cases[5].text.clear();
    for (int i = 0; i < 18; ++i) cases[5].text += "YWFh";
    cases[5].text += '\n';
    for (const Case& c : cases) {
        EXPECT_EQ(core::encodeBase64Lines(c.data), c.text) << c.data;
        std::string back;
        EXPECT_TRUE(core::decodeBase64(c.text, back));
        EXPECT_EQ(back, c.data);
    }
    // 55 bytes need 19 groups, the last one padded: 76 characters, plus one line feed after the
    // 72nd. The short last line gets none.
    std::string long55 = core::encodeBase64Lines(std::string(55, 'a'));
    EXPECT_EQ(long55.size(), 76u + 1);
    EXPECT_EQ(long55[72], '\n');
}

TEST(Base64, DecodingSkipsBlanksAndRejectsTheRest) {
    std::string out;
    // Without the blanks this is "Zm9vYg==". Blanks may stand inside a group and even between the
    // two padding signs.
    EXPECT_TRUE(core::decodeBase64(" Zm\n9v\tYg =\r\n=", out));
    EXPECT_EQ(out, "foob");
    // In order: an incomplete group, a foreign character, a group with too few data characters,
    // data after the padding twice, and bytes outside ASCII.
    for (const char* bad : {"Zm9", "Zm9v!", "Z===", "Zg==Zg==", "Zm=v", "é"}) {
        EXPECT_FALSE(core::decodeBase64(bad, out)) << bad;
    }
}

TEST_F(TableStreamTest, FunctionRecordsRoundTripInBothModes) {
    for (bool text : {false, true}) {
        pushFunction("local a = 20\nreturn a + 22");
        {
            // The block ends the stream's life before the file is read through another handle.
            io::StreamPtr s(io::openStream(path(), io::StreamMode::Write));
            ASSERT_EQ(core::writeFunctionRecord(L, s.get(), text), 0);
        }
        std::string bytes = readFile(path());
        if (text) {
            // A text record starts with eight hexadecimal digits that count the characters after
            // them, so the file is eight bytes longer than the number says.
            unsigned long n = 0;
            ASSERT_EQ(sscanf(bytes.substr(0, 8).c_str(), "%8lx", &n), 1);
            EXPECT_EQ(n, bytes.size() - 8);
        }
        io::StreamPtr s(io::openStream(path(), io::StreamMode::Read));
        ASSERT_EQ(core::readFunctionRecord(L, s.get(), text), 0);
        EXPECT_EQ(describe(-1), "function->42");
        // The reader must stop exactly at the record's end, or whatever follows it in a file would
        // be misread.
        EXPECT_EQ(io::streamPosition(s.get()), io::streamLength(s.get()));
    }
}

TEST_F(TableStreamTest, BrokenFunctionRecords) {
    // Binary records begin with a four-byte length, text records with eight hexadecimal digits.
    // "00000004Zg==" is well formed down to its Base64, which decodes to the single letter f, so
    // only the chunk loader can refuse it.
    struct Case {
        const char* what;
        bool text;
        std::string bytes;
        int32_t error;
    } cases[] = {
        {"short length", false, "\0\0", ERR_READRANGE},
        {"length beyond the end", false, std::string("\0\0\0\x09" "abc", 7), ERR_READRANGE},
        {"length that is no number", true, "0000zz01Zg==", ERR_READFUNC},
        {"bad Base64", true, "00000004Zg!=", ERR_BADBASE64},
        {"Base64 of no chunk", true, "00000004Zg==", ERR_UNEXPECTEDEOF},
    };
    for (const Case& c : cases) {
        writeFile(path(), c.bytes);
        io::StreamPtr s(io::openStream(path(), io::StreamMode::Read));
        int top = vmGetTop(L);
        int32_t err = core::readFunctionRecord(L, s.get(), c.text);
        // For this row the code serves as a marker meaning that any error will do.
        if (c.error == ERR_UNEXPECTEDEOF) {
            EXPECT_NE(err, 0) << c.what;  // whichever code the chunk loader gives
        } else {
            EXPECT_EQ(err, c.error) << c.what;
        }
        EXPECT_EQ(vmGetTop(L), top) << c.what;
    }
}

}  // namespace

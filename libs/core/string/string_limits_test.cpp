// Texts at the VM's string limit: every command that builds a text refuses a
// result beyond it with ERR_MEM instead of building it, and C++ allocation
// failures inside a command become the same error.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base/error_codes.h"
#include "framework/error_context.h"
#include "libs/core/string/string_library.h"
#include "tests/support/applet_builder.h"
#include "vm/vm.h"

namespace core {
namespace {

// Runs short script expressions in a fresh VM whose string limit is lowered to 1000 bytes, so
// texts on both sides of the limit stay cheap to build. The fixture creates the state, installs
// error handling, registers the library and then lowers the limit; run() compiles an expression,
// executes it and reads the length back through a script global. The last test goes past the
// scripts and calls throwing native functions directly.
constexpr size_t kLimit = 1000;  // stands in for the real 2^31 - 1

class StringLimitTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = vm::vmNewState();
        ASSERT_NE(L, nullptr);
        fw::installErrorHandling(L);
        vm::vmPushValue(L, vm::GLOBALS_INDEX);
        ASSERT_EQ(registerStringLibrary(L), ERR_NONE);
        vm::vmSetTop(L, 0);
        vm::vmSetMaxStringLength(L, kLimit);
    }
    void TearDown() override {
        vm::vmClose(L);
        fw::resetErrorContext();
    }

    // Runs `r = expression`; returns the error code, and StrLen(r) in length.
    int run(const std::string& expression, double& length) {
        // The length is taken in the same chunk, so n is assigned only if the expression
        // succeeded. After a failure n still holds what an earlier case left, which is why the
        // length is compared only on success.
        std::vector<uint8_t> chunk = testsupport::compileChunk("r = " + expression + "\nn = StrLen(r)\n");
        if (int err = vm::vmLoadBuffer(L, reinterpret_cast<const char*>(chunk.data()), chunk.size(), "?")) return err;
        int err = vm::vmPCall(L, 0, 0, 0);
        vm::vmRequestEnd(L, 0);  // a failed command ended the script
        vm::vmPushValue(L, vm::GLOBALS_INDEX);
        vm::vmPushString(L, "n");
        vm::vmRawGet(L, -2);
        length = vm::vmToNumber(L, -1);
        vm::vmSetTop(L, 0);
        return err;
    }

    vm::VmState* L = nullptr;
};

// The rows sit on both sides of the limit. With overwrite, two bytes at 3 in a full text give 3 +
// 2 + 995 = 1000, while at 999 they reach 999 + 2 = 1001.
TEST_F(StringLimitTest, ResultsBeyondTheLimitAreOutOfMemory) {
    struct Case {
        const char* expression;
        double length;  // 0: ERR_MEM expected
    } cases[] = {
        {"RepeatStr(\"ab\", 500)", 1000},
        {"RepeatStr(\"ab\", 501)", 0},
        {"RepeatStr(\"ab\", 2147483647)", 0},
        {"AddStr(RepeatStr(\"a\", 999), \"b\")", 1000},
        {"AddStr(RepeatStr(\"a\", 999), \"bc\")", 0},
        {"InsertStr(RepeatStr(\"a\", 999), \"bc\", 3)", 0},
        {"InsertStr(RepeatStr(\"a\", 1000), \"bc\", 3, True)", 1000},
        {"InsertStr(RepeatStr(\"a\", 1000), \"bc\", 999, True)", 0},
        {"RepeatStr(\"a\", 600) .. RepeatStr(\"b\", 401)", 0},
        {"RepeatStr(\"a\", 996) .. 12345", 0},
        {"ReplaceStr(RepeatStr(\"a\", 10), \"a\", RepeatStr(\"b\", 101))", 0},
        {"ReplaceStr(RepeatStr(\"a\", 10), \"a\", RepeatStr(\"b\", 100))", 1000},
        {"PatternReplaceStr(RepeatStr(\"a\", 10), \"a\", RepeatStr(\"b\", 101))", 0},
        {"PadNum(7, 1001)", 0},
        {"PadNum(7, 1000)", 1000},
        {"UpperStr(RepeatStr(\"a\", 1000))", 1000},
    };
    for (const Case& c : cases) {
        double length = -1;
        int err = run(c.expression, length);
        if (c.length == 0) {
            EXPECT_EQ(err, ERR_MEM) << c.expression;
        } else {
            EXPECT_EQ(err, 0) << c.expression;
            EXPECT_EQ(length, c.length) << c.expression;
        }
    }
}

TEST_F(StringLimitTest, CppAllocationFailuresInACommandAreOutOfMemory) {
    struct Case {
        const char* what;
        vm::NativeFunction f;
    } cases[] = {
        {"length_error", [](vm::VmState*) -> int { throw std::length_error("basic_string::_M_create"); }},
        {"bad_alloc", [](vm::VmState*) -> int { throw std::bad_alloc(); }},
    };
    // The exception must not leave vmPCall: the protected call has to turn it into an error code.
    for (const Case& c : cases) {
        vm::vmPushNativeClosure(L, c.f, 0);
        EXPECT_EQ(vm::vmPCall(L, 0, 0, 0), ERR_MEM) << c.what;
        // Drops whatever the failed call left, so the next case starts with an empty stack.
        vm::vmSetTop(L, 0);
    }
}

}  // namespace
}  // namespace core

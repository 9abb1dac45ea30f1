// Argument helpers through a real VM: values, conversions and the error codes
// with the position or key they name.
#include "framework/args.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/error_codes.h"
#include "framework/error_context.h"
#include "framework/error_report.h"

namespace fw {
namespace {

// Runs `body` as a native function called with the given arguments (pushed
// by `push`); returns the error code of the call (0 on success).
class ArgsTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = vm::vmNewState();
        ASSERT_NE(L, nullptr);
        installErrorHandling(L);
    }
    void TearDown() override {
        vm::vmClose(L);
        // The error number and text are read without naming a VM, so they are reset here or the
        // next test could see them.
        resetErrorContext();
    }

    // The VM takes a plain function, so the lambda captures nothing and finds the body through the
    // static pointer. A call nested inside a body would overwrite that pointer.
    int call(const std::function<void(VmState*)>& push, const std::function<void(VmState*)>& body) {
        static const std::function<void(VmState*)>* current = nullptr;
        current = &body;
        vm::vmSetTop(L, 0);
        vm::vmPushNativeClosure(L, [](VmState* S) -> int {
            (*current)(S);
            return 0;
        }, 0);
        // Measured with the function already on the stack, so the difference counts just the
        // arguments: 1 before and 3 after the push means two.
        int before = vm::vmGetTop(L);
        push(L);
        return vm::vmPCall(L, vm::vmGetTop(L) - before, 0, 0);
    }

    VmState* L = nullptr;
};

void pushNumbers(VmState* L, std::initializer_list<double> values) {
    for (double v : values) vm::vmPushNumber(L, v);
}

// Covers each form of the limits: none allowed, a closed range and, with a negative max, no upper
// limit, where nine arguments still pass.
TEST_F(ArgsTest, ArgumentCount) {
    struct Case {
        int given, min, max, error;
    } cases[] = {
        {1, 0, 0, ERR_TOOMANYARGS}, {0, 0, 0, 0},  {0, 1, 2, ERR_MISSINGPARAMTR}, {3, 1, 2, ERR_TOOMANYARGS},
        {2, 1, 2, 0},               {9, 1, -1, 0}, {0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        int err = call([&](VmState* S) { for (int i = 0; i < c.given; ++i) vm::vmPushNil(S); },
                       [&](VmState* S) { checkArgCount(S, c.min, c.max); });
        EXPECT_EQ(err, c.error) << c.given << " in " << c.min << ".." << c.max;
    }
}

TEST_F(ArgsTest, NumbersAndIntegers) {
    double number = -1;
    int32_t integer = 0;
    auto readNumber = [&](auto push) { return call(push, [&](VmState* S) { number = checkNumber(S, 1); }); };
    EXPECT_EQ(readNumber([](VmState* S) { vm::vmPushString(S, "12"); }), 0);
    EXPECT_EQ(number, 12);
    EXPECT_EQ(readNumber([](VmState* S) { vm::vmPushNil(S); }), 0);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(readNumber([](VmState* S) { vm::vmPushString(S, "12a"); }), ERR_NUMEXPECTED);
    EXPECT_EQ(errorNumber(), 1);
    // The good first argument puts the bad one at position 2, which shows that the error number
    // follows the index.
    EXPECT_EQ(call([](VmState* S) { pushNumbers(S, {1}); vm::vmNewTable(S); },
                   [&](VmState* S) { checkNumber(S, 2); }),
              ERR_NUMEXPECTED);
    EXPECT_EQ(errorNumber(), 2);
    // Truncation goes toward zero on both sides, and 4294967295 wraps to -1, the same 32 bits.
    for (auto [given, expected] : {std::pair{3.99, 3}, {-3.99, -3}, {4294967295.0, -1}}) {
        EXPECT_EQ(call([&](VmState* S) { pushNumbers(S, {given}); },
                       [&](VmState* S) { integer = checkInteger(S, 1); }),
                  0);
        EXPECT_EQ(integer, expected) << given;
    }
    // A missing argument takes the default, an explicit Nil reads 0.
    EXPECT_EQ(call([](VmState* S) { pushNumbers(S, {1, 2}); },
                   [&](VmState* S) { number = optNumber(S, 3, 7.5); }),
              0);
    EXPECT_EQ(number, 7.5);
    EXPECT_EQ(call([](VmState* S) { pushNumbers(S, {1, 2}); vm::vmPushNil(S); },
                   [&](VmState* S) { number = optNumber(S, 3, 7.5); }),
              0);
    EXPECT_EQ(number, 0);
}

TEST_F(ArgsTest, StringsAcceptNumbersAndNil) {
    std::string text;
    // The bar marks where the number's text ends, so the result also shows that nil added nothing.
    EXPECT_EQ(call([](VmState* S) { pushNumbers(S, {0.5}); vm::vmPushNil(S); },
                   [&](VmState* S) { text = std::string(checkStringView(S, 1)) + "|" + checkString(S, 2); }),
              0);
    EXPECT_EQ(text, "0.5|");
    EXPECT_EQ(call([](VmState* S) { vm::vmNewTable(S); }, [&](VmState* S) { checkString(S, 1); }), ERR_STREXPECTED);
}

TEST_F(ArgsTest, FlagsFollowTheScriptTruthRule) {
    // 0, the empty string, nil and false are false; absent and nil give the default.
    std::string seen;
    EXPECT_EQ(call(
                  [](VmState* S) {
                      pushNumbers(S, {0, 1, -2});
                      vm::vmPushString(S, "");
                      vm::vmPushString(S, "0");
                      vm::vmPushBoolean(S, 0);
                      vm::vmPushBoolean(S, 1);
                      vm::vmPushNil(S);
                  },
                  [&](VmState* S) {
                      // Eight arguments were pushed, so position 9 is absent. With the default
                      // true, positions 1 to 9 give 0, 1, 1, 0, 1, 0, 1, 1, 1: the text "0" counts
                      // as true, and the last two are the default.
                      for (int i = 1; i <= 9; ++i) seen += optFlag(S, i, true) ? '1' : '0';
                      // The same absent position with the other default shows that the 1 before
                      // came from the default.
                      seen += optFlag(S, 9, false) ? '1' : '0';
                  }),
              0);
    EXPECT_EQ(seen, "0110101110");
}

// Rows pair a text with a base: 50% of 640 is 320, while base 0 gives 0.5 and sets the flag. 150%
// passes only with over100, -5% not even then, and a plain 25 ignores the base.
TEST_F(ArgsTest, NumberOrPercent) {
    struct Case {
        const char* text;
        double base;
        bool over100;
        int error;
        double value;
        bool percent;
    } cases[] = {
        {"50%", 640, false, 0, 320, false},  {"50%", 0, false, 0, 0.5, true},
        {"150%", 0, false, ERR_PERCENTFORMAT, 0, false}, {"150%", 10, true, 0, 15, false},
        {"-5%", 0, true, ERR_PERCENTFORMAT, 0, false},    {"25", 0, false, 0, 25, false},
        {"abc", 0, false, ERR_PERCENTFORMAT, 0, false},
    };
    for (const Case& c : cases) {
        double value = -1;
        bool percent = false;
        int err = call([&](VmState* S) { vm::vmPushString(S, c.text); },
                       [&](VmState* S) { value = checkNumberOrPercent(S, 1, c.base, c.over100, &percent); });
        EXPECT_EQ(err, c.error) << c.text;
        // After an error value still holds its -1, as the raise skips the assignment, so only good
        // rows compare results.
        if (!c.error) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(percent, c.percent) << c.text;
        }
    }
    // A wrong type has its own code, ERR_STRORNUM, apart from the one for badly formed text.
    EXPECT_EQ(call([](VmState* S) { vm::vmNewTable(S); },
                   [&](VmState* S) { checkNumberOrPercent(S, 1, 0, false); }),
              ERR_STRORNUM);
}

TEST_F(ArgsTest, ObjectIdentifiers) {
    // Static, so that the lambda without captures can take its address.
    static int marker;
    ObjectIdArg id;
    ObjectRef ref;
    EXPECT_EQ(call([](VmState* S) { vm::vmPushNil(S); pushNumbers(S, {7.9}); vm::vmPushLightUserdata(S, &marker); },
                   [&](VmState* S) {
                       id = readObjectIdArg(S, 1);
                       ref = readObjectRef(S, 2);
                       ObjectRef handle = readObjectRef(S, 3);
                       EXPECT_EQ(handle.handle, &marker);
                       EXPECT_EQ(handle.id, 0);
                   }),
              0);
    // isNil starts out false, so true can only come from reading the nil.
    EXPECT_TRUE(id.isNil);
    EXPECT_EQ(ref.id, 7);
    EXPECT_EQ(ref.handle, nullptr);
}

// Builds {width = 10, size = "25%", big = "150%", name = "pic.png", bad = {}, quad = {[0]=1,2,3,4}, shifted = {1..4 at 1..4}}.
void pushOptionTable(VmState* S) {
    vm::vmNewTable(S);
    setIntField(S, "width", 10);
    setStringField(S, "size", "25%");
    setStringField(S, "big", "150%");
    setStringField(S, "name", "pic.png");
    vm::vmPushString(S, "bad");
    vm::vmNewTable(S);
    vm::vmSetTable(S, -3);
    // Both tables hold 1 to 4; quad uses the keys 0 to 3 that getFourNumbersField reads, shifted
    // the keys 1 to 4, so its key 0 is missing.
    for (auto [key, first] : {std::pair{"quad", 0}, {"shifted", 1}}) {
        vm::vmPushString(S, key);
        vm::vmNewTable(S);
        for (int i = 0; i < 4; ++i) {
            vm::vmPushNumber(S, i + 1);
            vm::vmRawSetIndex(S, -2, first + i);
        }
        vm::vmSetTable(S, -3);
    }
}

TEST_F(ArgsTest, OptionTableFields) {
    int32_t integer = -1;
    std::string text;
    double four[4] = {};
    EXPECT_EQ(call(pushOptionTable,
                   [&](VmState* S) {
                       EXPECT_TRUE(getIntField(S, 1, "width", integer));
                       EXPECT_EQ(integer, 10);
                       EXPECT_FALSE(getIntField(S, 1, "height", integer));
                       // The missing field leaves the 10 of the read before in place.
                       EXPECT_EQ(integer, 10);
                       EXPECT_TRUE(getIntOrPercentField(S, 1, "size", false, integer));
                       EXPECT_EQ(integer, -25);
                       EXPECT_TRUE(getIntOrPercentField(S, 1, "width", false, integer));
                       EXPECT_EQ(integer, 10);
                       EXPECT_TRUE(getStringField(S, 1, "name", false, text));
                       EXPECT_EQ(text, "pic.png");
                       EXPECT_TRUE(getFourNumbersField(S, 1, "quad", four));
                       EXPECT_EQ(four[3], 4);
                       // Only the option table is left, so the readers above removed what they
                       // pushed, also the one that found no field.
                       EXPECT_EQ(vm::vmGetTop(S), 1);
                   }),
              0);
    // Each row names the code and the text the raise has to leave; a null key marks the error
    // raised without a text.
    struct Failure {
        std::function<void(VmState*)> read;
        int error;
        const char* key;
    } failures[] = {
        {[&](VmState* S) { getIntField(S, 1, "name", integer); }, ERR_NUMTABLEARG, "name"},
        {[&](VmState* S) { getIntOrPercentField(S, 1, "big", false, integer); }, ERR_PERCENTFORMATSTR, "big"},
        {[&](VmState* S) { getStringField(S, 1, "bad", false, text); }, ERR_STRTABLEARG, "bad"},
        {[&](VmState* S) { getFourNumbersField(S, 1, "shifted", four); }, ERR_MISSINGPARAMTR, nullptr},
        {[&](VmState* S) { getFourNumbersField(S, 1, "width", four); }, ERR_TABEXPECTED, "width"},
    };
    for (const Failure& f : failures) {
        // Each row gets a fresh table and an emptied stack from call, so values left behind by a
        // raise cannot disturb the next.
        EXPECT_EQ(call(pushOptionTable, f.read), f.error);
        if (f.key) {
            EXPECT_EQ(errorText(), f.key);
        }
    }
}

}  // namespace
}  // namespace fw

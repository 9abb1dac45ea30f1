// Tests of metatable dispatch inside the VM: index, newindex, call, arithmetic,
// comparison, concatenation and the absence cache.
#include <string>

#include "tests/support/test_chunk.h"

namespace vmtest {
namespace {

// Checks metamethod behaviour end to end: tables and native handlers are set up through the stack
// API, a small hand-built prototype runs, and the globals it stored are read back. tableWithMeta
// has to come before setMeta for the same name, because setMeta finds the metatable through the
// "_mt" global. Handlers are lambdas without captures, as NativeFunction is a plain function
// pointer.
class Meta : public VmTest {
protected:
    // Creates global `name` = {} with metatable global `name`_mt = {}.
    void tableWithMeta(const char* name) {
        // The name goes in first and stays under the table until the last vmRawSet, which takes
        // both as key and value.
        vmPushString(L, name);
        vmNewTable(L);
        vmNewTable(L);
        vmPushString(L, (std::string(name) + "_mt").c_str());
        vmPushValue(L, -2);
        vmRawSet(L, GLOBALS_INDEX);
        vmSetMetatable(L, -2);
        vmRawSet(L, GLOBALS_INDEX);
    }
    // mt[field] = native function
    void setMeta(const char* name, const char* field, NativeFunction f) {
        vmPushString(L, (std::string(name) + "_mt").c_str());
        vmRawGet(L, GLOBALS_INDEX);
        vmPushString(L, field);
        vmPushNativeClosure(L, f, 0);
        vmRawSet(L, -3);
        // Drops the metatable, leaving the stack as it was at entry.
        vmSetTop(L, -2);
    }
};

TEST_F(Meta, IndexFunctionAndTableChain) {
    tableWithMeta("t");
    setMeta("t", "__index", [](VmState* L) {
        vmPushString(L, "from handler");
        return 1;
    });
    Proto p;
    p.getGlobal(0, "t").abc(OP_GETINDEX, 1, 0, p.ks("any")).setGlobal(1, "r").ret0();
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(globalString("r"), "from handler");

    // A chain of 101 tables linked through "__index" tables.
    vmNewTable(L);
    // With 101 links, each of the 100 permitted steps still finds another table, so the lookup
    // ends in the limit error, not in a missing field.
    for (int i = 0; i < 101; i++) {
        vmNewTable(L);             // mt
        vmPushString(L, "__index");
        vmPushValue(L, -3);        // previous table
        vmRawSet(L, -3);
        vmNewTable(L);             // next table
        vmPushValue(L, -2);
        vmSetMetatable(L, -2);
        // Removes the metatable and then the previous table, so each round ends with just the
        // newest table on the stack.
        vmRemove(L, -2);
        vmRemove(L, -2);
    }
    vmPushString(L, "chain");
    // Moves the name below the table, the key-then-value order vmRawSet expects.
    vmInsert(L, -2);
    vmRawSet(L, GLOBALS_INDEX);
    Proto q;
    q.getGlobal(0, "chain").abc(OP_GETINDEX, 1, 0, q.ks("x")).ret0();
    EXPECT_EQ(run(q), ERR_INTERNAL1);
    EXPECT_EQ(errorText(), "#1");
}

TEST_F(Meta, NewIndexCreatesTheSlotFirst) {
    tableWithMeta("t");
    // Static because the lambda cannot capture a local; it is reset since it outlives a single run
    // of the test.
    static int calls;
    calls = 0;
    setMeta("t", "__newindex", [](VmState*) {
        calls++;
        return 0;
    });
    Proto p;
    p.getGlobal(0, "t").abc(OP_SETINDEX, 0, p.ks("k"), p.kn(1)).abc(OP_SETINDEX, 0, p.ks("k"), p.kn(2)).ret0();
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(calls, 2);  // the slot holds nil, so the second store is absent again
}

TEST_F(Meta, CallHandlerGetsTheCalledValue) {
    tableWithMeta("t");
    setMeta("t", "__call", [](VmState* L) {
        vmPushNumber(L, vmGetTop(L));  // the table plus one argument
        return 1;
    });
    Proto p;
    p.getGlobal(0, "t").loadK(1, 9).abc(OP_CALL, 0, 2, 2).setGlobal(0, "r").ret0();
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(globalNumber("r"), 2);
}

TEST_F(Meta, ArithmeticConcatAndUnaryHandlers) {
    tableWithMeta("t");
    setMeta("t", "__add", [](VmState* L) {
        // Argument 2 is the constant 5, so the sum is 105.
        vmPushNumber(L, 100 + vmToNumber(L, 2));
        return 1;
    });
    setMeta("t", "__concat", [](VmState* L) {
        vmPushString(L, "cat");
        return 1;
    });
    setMeta("t", "__unm", [](VmState* L) {
        vmPushNumber(L, vmRawEqual(L, 1, 2) ? -1 : 0);  // called with the operand twice
        return 1;
    });
    Proto p;
    p.getGlobal(0, "t").abc(OP_ADD, 1, 0, p.kn(5)).setGlobal(1, "sum");
    // The string on the left has no metatable, so the handler comes from the table on the right.
    p.loadS(1, "x").abc(OP_MOVE, 2, 0, 0).abc(OP_CONCAT, 3, 1, 2).setGlobal(3, "cat");
    p.abc(OP_NEG, 4, 0, 0).setGlobal(4, "neg").ret0();
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(globalNumber("sum"), 105);
    EXPECT_EQ(globalString("cat"), "cat");
    EXPECT_EQ(globalNumber("neg"), -1);
}

TEST_F(Meta, EqualityNeedsTheSameHandler) {
    tableWithMeta("a");
    tableWithMeta("b");
    NativeFunction eq = [](VmState* L) {
        vmPushNumber(L, 1);
        return 1;
    };
    setMeta("a", "__eq", eq);
    setMeta("b", "__eq", eq);  // a different closure of the same function
    Proto p;
    // When equal, the first jump skips two instructions and lands on the load of 1. Otherwise that
    // jump is skipped, 0 is loaded and the second jump passes over the load of 1.
    p.getGlobal(1, "a").getGlobal(2, "b").abc(OP_EQ, 1, 1, 2).jmp(2).loadK(0, 0).jmp(1).loadK(0, 1);
    p.setGlobal(0, "r").ret0();
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(globalNumber("r"), 0);  // handlers not raw-equal: unequal, no call
    // Share one handler value.
    vmPushString(L, "a_mt");
    vmRawGet(L, GLOBALS_INDEX);
    vmPushString(L, "__eq");
    vmRawGet(L, -2);
    vmPushString(L, "b_mt");
    vmRawGet(L, GLOBALS_INDEX);
    vmPushString(L, "__eq");
    // Index -3 is the handler read from a_mt, below b_mt and the key.
    vmPushValue(L, -3);
    vmRawSet(L, -3);
    vmSetTop(L, 0);
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(globalNumber("r"), 1);
}

TEST_F(Meta, LessEqualFallsBackToSwappedLessThan) {
    tableWithMeta("a");
    // both operands share the metatable a_mt
    vmPushString(L, "b");
    vmNewTable(L);
    vmPushString(L, "a_mt");
    vmRawGet(L, GLOBALS_INDEX);
    vmSetMetatable(L, -2);
    vmRawSet(L, GLOBALS_INDEX);
    // No "__le" is set, which forces lessEqual into its swapped "__lt" attempt; the shared
    // metatable makes both handlers the same value.
    setMeta("a", "__lt", [](VmState* L) {
        vmPushNumber(L, 0);  // nothing is less: so a <= b is not (b < a) = true
        return 1;
    });
    Proto p;
    p.getGlobal(1, "a").getGlobal(2, "b").abc(OP_LE, 1, 1, 2).jmp(2).loadK(0, 0).jmp(1).loadK(0, 1);
    p.setGlobal(0, "r").ret0();
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(globalNumber("r"), 1);
}

TEST_F(Meta, DefaultMetatableReadsAsNone) {
    // A new table carries the default metatable, not a null pointer, so the query must report 0
    // and push nothing, as the unchanged top shows.
    vmNewTable(L);
    EXPECT_EQ(vmGetMetatable(L, -1), 0);
    EXPECT_EQ(vmGetTop(L), 1);
    vmNewTable(L);
    vmSetMetatable(L, 1);
    EXPECT_EQ(vmGetMetatable(L, 1), 1);
    // Setting nil must bring back the default metatable, which reads as none again.
    vmPushNil(L);
    vmSetMetatable(L, 1);
    // Also discards the metatable pushed by the successful query above.
    vmSetTop(L, 1);
    EXPECT_EQ(vmGetMetatable(L, 1), 0);
}

}  // namespace
}  // namespace vmtest

// Tests of the collector (weak tables, finalisers, thresholds), hooks,
// coroutine threads and the stack interface's conversions.
#include <string>
#include <vector>

#include "vm/state.h"
#include "tests/support/test_chunk.h"

namespace vmtest {
namespace {

using Collector = VmTest;

TEST_F(Collector, WeakKeysDropTablesButKeepStrings) {
    vmNewTable(L);  // weak table at 1
    vmNewTable(L);
    vmPushString(L, "__mode");
    vmPushString(L, "k");
    vmRawSet(L, -3);
    vmSetMetatable(L, 1);
    vmNewTable(L);  // a key kept alive at 2
    vmPushValue(L, 2);
    vmPushNumber(L, 1);
    vmRawSet(L, 1);
    vmNewTable(L);  // an unreferenced key
    vmPushNumber(L, 2);
    vmRawSet(L, 1);
    vmPushString(L, "name");
    vmPushNumber(L, 3);
    vmRawSet(L, 1);
    vmSetGCThreshold(L, 0);
    int count = 0;
    vmPushNil(L);
    while (vmNext(L, 1)) {
        count++;
        vmSetTop(L, -2);
    }
    EXPECT_EQ(count, 2);
}

TEST_F(Collector, FinaliserRunsOnceThenFreed) {
    static int calls;
    calls = 0;
    vmNewUserdata(L, 64);
    vmNewTable(L);
    vmPushString(L, "__gc");
    vmPushNativeClosure(L, [](VmState* L) {
        calls += vmType(L, 1) == VT_USERDATA ? 1 : 100;
        return 0;
    }, 0);
    vmRawSet(L, -3);
    vmSetMetatable(L, -2);
    vmSetGCThreshold(L, 0);
    EXPECT_EQ(calls, 0);  // still referenced
    vmSetTop(L, 0);
    size_t before = vmGetGCBytes(L);
    vmSetGCThreshold(L, 0);
    EXPECT_EQ(calls, 1);
    size_t afterFinaliser = vmGetGCBytes(L);
    vmSetGCThreshold(L, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_LT(vmGetGCBytes(L), afterFinaliser);
    (void)before;
}

TEST_F(Collector, ThresholdIsTwiceTheLiveBytes) {
    for (int i = 0; i < 1000; i++) {
        vmNewTable(L);
        vmSetTop(L, 0);
    }
    vmSetGCThreshold(L, 0);
    EXPECT_NEAR(vmGetGCThreshold(L), 2 * vmGetGCCount(L), 1);
    vmSetGCThreshold(L, -1);
    EXPECT_GT(vmGetGCThreshold(L), 1 << 20);
}

TEST_F(Collector, ScriptGarbageIsCollectedInLoops) {
    // for i = 1, 200000 do local t = {} local s = "x" .. i end
    Proto p;
    p.loadK(0, 0).loadK(1, 200000).loadK(2, 1).jmp(3);                   // 0-3 -> 7
    p.abc(OP_NEWTABLE, 3, 0, 0).loadS(4, "x").abc(OP_MOVE, 5, 0, 0);       // 4-6
    p.code.push_back(encodeABC(OP_CONCAT, 6, 4, 5));                      // 7
    p.code[3] = encodeJump(4);                                            // 3 -> 8
    p.asbx(OP_FORSTEP, 0, -5).ret0();                                     // 8 -> 4
    ASSERT_EQ(run(p), 0);
    EXPECT_LT(vmGetGCCount(L), 4096);  // far below what 200000 tables and strings take
}

TEST_F(Collector, CloseRunsPendingFinalisers) {
    static int calls;
    calls = 0;
    VmState* L2 = vmNewState();
    vmNewUserdata(L2, 8);
    vmNewTable(L2);
    vmPushString(L2, "__gc");
    vmPushNativeClosure(L2, [](VmState*) {
        calls++;
        return 0;
    }, 0);
    vmRawSet(L2, -3);
    vmSetMetatable(L2, -2);
    vmClose(L2);
    EXPECT_EQ(calls, 1);
}

using Hooks = VmTest;

TEST_F(Hooks, LineHookOnNewLinesAndBackwardJumps) {
    static std::vector<int> lines;
    lines.clear();
    // lines: 1 1 2 2 3 | loop back to instruction 2
    Proto p;
    p.loadK(0, 0).loadK(1, 2);                       // 0-1 line 1
    p.abc(OP_ADD, 0, 0, p.kn(1)).abc(OP_LT, 1, 0, 1); // 2-3 line 2
    p.jmp(-3);                                        // 4 line 2: back to 2
    p.ret0();                                         // 5 line 3
    p.lines = {1, 1, 2, 2, 2, 3};
    vmSetHook(L, [](VmState*, VmDebug* ar) { lines.push_back(ar->currentline); }, VM_MASKLINE, 0);
    ASSERT_EQ(run(p), 0);
    // The first traced instruction after installing only initialises tracing;
    // then new line 2, the back jump (line 2 again) and line 3.
    EXPECT_EQ(lines, (std::vector<int>{2, 2, 3}));
    lines.clear();
    ASSERT_EQ(run(p), 0);  // now the first instruction of the function counts
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 2, 3}));
    vmSetHook(L, nullptr, 0, 0);
}

TEST_F(Hooks, GatedLineHookRunsOnlyWhileTheGateIsOpen) {
    // A loop calling "tick" five times; tick opens the gate on its third call
    // and the hook closes it again, as the runtime's message gate does.
    static std::vector<int> lines;
    static volatile int gate;
    static int ticks;
    setGlobalFunction("tick", [](VmState*) {
        if (++ticks == 3) gate = 1;
        return 0;
    });
    Proto p;
    p.loadK(0, 0).loadK(1, 5);                                         // 0-1 line 1
    p.getGlobal(2, "tick").abc(OP_CALL, 2, 1, 1);                      // 2-3 line 2
    p.abc(OP_ADD, 0, 0, p.kn(1)).abc(OP_LT, 1, 0, 1).jmp(-5);          // 4-6 line 3
    p.ret0();                                                          // 7 line 4
    p.lines = {1, 1, 2, 2, 3, 3, 3, 4};
    vmShared(L).lineHookGate = &gate;
    vmSetHook(L, [](VmState*, VmDebug* ar) {
        lines.push_back(ar->currentline);
        gate = 0;
    }, VM_MASKLINE, 0);
    struct Case {
        const char* what;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // The first traced instruction after installing only starts tracing,
        // so the first event is the jump back to line 2.
        {"first opening after installing", {2}},
        {"later openings fire on the next new line", {3}},
    };
    for (const Case& c : cases) {
        lines.clear();
        ticks = 0;
        gate = 0;
        ASSERT_EQ(run(p), 0) << c.what;
        EXPECT_EQ(lines, c.expected) << c.what;
        EXPECT_EQ(ticks, 5) << c.what;
    }
    vmSetHook(L, nullptr, 0, 0);
    vmShared(L).lineHookGate = nullptr;
}

TEST_F(Hooks, CountHookAndCallHook) {
    static int counts, callsSeen;
    counts = callsSeen = 0;
    Proto p;
    for (int i = 0; i < 9; i++) p.loadK(0, i);
    p.ret0();
    vmSetHook(L, [](VmState*, VmDebug* ar) {
        if (ar->event == VM_HOOKCOUNT) counts++;
        if (ar->event == VM_HOOKCALL) callsSeen++;
    }, VM_MASKCOUNT | VM_MASKCALL, 5);
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(counts, 2);  // 10 instructions
    EXPECT_EQ(callsSeen, 1);
    vmSetHook(L, nullptr, 0, 0);
}

TEST_F(Hooks, HookCanRaiseErrors) {
    Proto p;
    p.loadK(0, 1).loadK(0, 2).ret0();
    p.lines = {1, 2, 3};
    vmSetHook(L, [](VmState* L, VmDebug* ar) {
        if (ar->currentline == 2) vmRaiseError(L, ERR_USERABORT);
    }, VM_MASKLINE, 0);
    EXPECT_EQ(run(p), ERR_USERABORT);
    EXPECT_EQ(vmShared(L).errorLine, 2);
    vmSetHook(L, nullptr, 0, 0);
}

using Threads = VmTest;

TEST_F(Threads, ResumeAndYield) {
    setGlobalFunction("yield", [](VmState* L) { return vmYield(L, vmGetTop(L)); });
    // function(a) local b = yield(a + 1); return b * 2 end
    Proto f;
    f.numparams = 1;
    f.getGlobal(1, "yield").abc(OP_ADD, 2, 0, f.kn(1)).abc(OP_CALL, 1, 2, 2);
    f.abc(OP_MUL, 1, 1, f.kn(2)).abc(OP_RETURN, 1, 2, 0).ret0();
    Proto main;
    main.protos.push_back(f);
    main.abx(OP_CLOSURE, 0, 0).abc(OP_RETURN, 0, 2, 0).ret0();
    ASSERT_EQ(run(main, 1), 0);  // the function is on the stack
    VmState* co = vmNewThread(L);
    vmPushValue(L, 1);
    // move the function to the thread: through the registry
    vmPushString(L, "fn");
    vmInsert(L, -2);
    vmRawSet(L, REGISTRY_INDEX);
    vmPushString(co, "fn");
    vmRawGet(co, REGISTRY_INDEX);
    vmPushNumber(co, 10);
    ASSERT_EQ(vmResume(co, 1), 0);
    EXPECT_EQ(vmThreadStatus(co), 1);
    ASSERT_EQ(vmGetTop(co), 1);
    EXPECT_EQ(vmToNumber(co, 1), 11);
    vmSetTop(co, 0);
    vmPushNumber(co, 21);
    ASSERT_EQ(vmResume(co, 1), 0);
    EXPECT_EQ(vmThreadStatus(co), 0);
    EXPECT_EQ(vmToNumber(co, -1), 42);
    // A finished thread cannot be resumed without a new function.
    vmSetTop(co, 0);
    EXPECT_EQ(vmResume(co, 0), ERR_WRONGUSAGE);
    // The main thread cannot yield.
    vmPushString(L, "yield");
    vmRawGet(L, GLOBALS_INDEX);
    EXPECT_EQ(vmPCall(L, 0, 0, 0), ERR_WRONGUSAGE);
}

using Api = VmTest;

TEST_F(Api, StackManipulation) {
    for (int i = 1; i <= 5; i++) vmPushNumber(L, i);
    vmRemove(L, 2);    // 1 3 4 5
    vmInsert(L, 1);    // 5 1 3 4
    vmReplace(L, 2);   // 5 4 3
    std::vector<double> got;
    for (int i = 1; i <= vmGetTop(L); i++) got.push_back(vmToNumber(L, i));
    EXPECT_EQ(got, (std::vector<double>{5, 4, 3}));
    vmSetTop(L, 5);
    EXPECT_EQ(vmType(L, 5), VT_NIL);
    EXPECT_EQ(vmType(L, 6), VT_NONE);
    EXPECT_STREQ(vmTypeName(L, vmType(L, 6)), "no value");
    vmSetTop(L, -3);
    EXPECT_EQ(vmGetTop(L), 3);
    EXPECT_EQ(vmCheckStack(L, 2045), 1);
    EXPECT_EQ(vmCheckStack(L, 2046), 0);
}

TEST_F(Api, Conversions) {
    vmPushNil(L);
    vmPushNumber(L, 12);
    vmPushString(L, " 0x10 ");
    vmNewTable(L);
    vmPushNumber(L, 0);
    EXPECT_STREQ(vmToString(L, 1), "");
    EXPECT_EQ(vmType(L, 1), VT_STRING);  // converted in place
    EXPECT_EQ(vmToNumber(L, 3), 16);
    EXPECT_TRUE(vmIsNumber(L, 3));
    EXPECT_EQ(vmToString(L, 4), nullptr);
    EXPECT_FALSE(vmIsNumber(L, 4));
    EXPECT_EQ(vmToBoolean(L, 5), 1);  // the number 0 is true here
    EXPECT_EQ(vmToBoolean(L, 9), 0);
    EXPECT_EQ(vmStringLength(L, 2), 2);
    vmPushNil(L);
    EXPECT_EQ(vmToNumber(L, -1), 0);
    const char* s = vmPushFormatted(L, "%s=%d (%f) %c%%", "x", 42, 1.5, 'z');
    EXPECT_STREQ(s, "x=42 (1.5) z%");
}

TEST_F(Api, EqualityAndOrder) {
    vmPushNil(L);
    vmPushNumber(L, 0);
    vmPushString(L, "B");
    vmPushString(L, "a");
    EXPECT_EQ(vmEqual(L, 1, 2), 0);  // the tags differ
    EXPECT_EQ(vmLessThan(L, 3, 4, 1), 1);
    EXPECT_EQ(vmLessThan(L, 3, 4, 0), 0);  // B after a without case
    EXPECT_EQ(vmEqual(L, 3, 10), 0);
}

TEST_F(Api, RegistryHelpersAndPluginTable) {
    int x;
    vmSetRegistryPointer(L, "applet", &x);
    EXPECT_EQ(vmGetRegistryPointer(L, "applet"), &x);
    EXPECT_EQ(vmGetRegistryPointer(L, "clargs"), nullptr);
    vmPushRegistryTable(L, "labels");
    vmPushRegistryTable(L, "labels");
    EXPECT_EQ(vmRawEqual(L, -1, -2), 1);
    vmSetTop(L, 0);
    void* table[VM_PLUGIN_TABLE_SIZE] = {};
    vmFillPluginInterface(table);
    EXPECT_EQ(table[0], reinterpret_cast<void*>(&vmGetTop));
    EXPECT_EQ(table[44], reinterpret_cast<void*>(&vmRaiseError));
    EXPECT_EQ(table[67], reinterpret_cast<void*>(&vmCheckStack));
    EXPECT_EQ(table[45], nullptr);
}

TEST_F(Api, UpvaluesOfNativeClosures) {
    vmPushNumber(L, 7);
    vmPushString(L, "u");
    vmPushNativeClosure(L, [](VmState* L) {
        vmPushValue(L, vmUpvalueIndex(2));
        return vmPushUpvalues(L) + 1;
    }, 2);
    EXPECT_STREQ(vmGetUpvalue(L, -1, 1), "");
    EXPECT_EQ(vmToNumber(L, -1), 7);
    vmSetTop(L, -2);
    EXPECT_EQ(vmCall(L, 0, VM_MULTRET), 0);
    EXPECT_EQ(vmGetTop(L), 3);
    EXPECT_STREQ(vmToString(L, 1), "u");
}

}  // namespace
}  // namespace vmtest

// Tests of calls, varargs, closures, native results and errors, protected
// calls, limits, tail calls, jumps requested by natives and the end request.
#include <string>
#include <vector>

#include "vm/state.h"
#include "tests/support/test_chunk.h"

namespace vmtest {
namespace {

using Calls = VmTest;

// f(a, b, c) calls the global "fn" with three number arguments and stores its
// first result in "r".
Proto callWith3(int nresults = 1) {
    Proto p;
    p.getGlobal(0, "fn").loadK(1, 1).loadK(2, 2).loadK(3, 3);
    p.abc(OP_CALL, 0, 4, uint32_t(nresults + 1)).setGlobal(0, "r").ret0();
    return p;
}

TEST_F(Calls, VarargTableIsZeroBasedWithN) {
    // function(a, ...) returns arg.n, arg[0], arg[1]
    Proto main;
    Proto fn;
    fn.numparams = 1;
    fn.isVararg = 1;
    fn.abc(OP_GETINDEX, 2, 1, fn.ks("n")).abc(OP_GETINDEX, 3, 1, fn.kn(0)).abc(OP_GETINDEX, 4, 1, fn.kn(1));
    fn.abc(OP_RETURN, 2, 4, 0).ret0();
    main.protos.push_back(fn);
    main.abx(OP_CLOSURE, 0, 0).loadK(1, 10).loadK(2, 20).loadK(3, 30).loadK(4, 40);
    main.abc(OP_CALL, 0, 5, 4).setGlobal(0, "n").setGlobal(1, "a0").setGlobal(2, "a1").ret0();
    ASSERT_EQ(run(main), 0);
    EXPECT_EQ(globalNumber("n"), 3);
    EXPECT_EQ(globalNumber("a0"), 20);
    EXPECT_EQ(globalNumber("a1"), 30);
}

TEST_F(Calls, NativeResultsAndErrorCodes) {
    setGlobalFunction("fn", [](VmState* L) {
        for (int i = 0; i < 999; i++) {
            vmCheckStack(L, 1);
            vmPushNumber(L, i);
        }
        return 999;
    });
    Proto p;
    // r = count of results via a vararg collector: call fn with open results
    // into a table constructor.
    p.abc(OP_NEWTABLE, 0, 0, 0).getGlobal(1, "fn").abc(OP_CALL, 1, 1, 0).abx(OP_SETARRAYOPEN, 0, 0);
    p.setGlobal(0, "t").ret0();
    ASSERT_EQ(run(p), 0);
    vmPushString(L, "t");
    vmRawGet(L, GLOBALS_INDEX);
    vmRawGetIndex(L, -1, 998);
    EXPECT_EQ(vmToNumber(L, -1), 998);
    vmSetTop(L, 0);

    setGlobalFunction("fn", [](VmState*) { return int(ERR_OPENFONT); });
    EXPECT_EQ(run(callWith3()), ERR_OPENFONT);
    EXPECT_EQ(vmShared(L).lastError, ERR_OPENFONT);
}

// fn pushes 0 .. gCount - 1 and returns them through vmReturnResults.
int gCount = 0;
int pushCount(VmState* L) {
    if (!vmCheckStack(L, gCount)) return ERR_STACK;
    for (int i = 0; i < gCount; i++) vmPushNumber(L, i);
    return vmReturnResults(L, gCount);
}

TEST_F(Calls, ThousandAndMoreNativeResultsAreNotErrorCodes) {
    // Counts from 1000 on share their numbers with error codes (1000 is
    // ERR_MEM); they must arrive as results on every call path.
    setGlobalFunction("fn", pushCount);
    Proto open;  // t = {fn()}; also r = fn() keeps the first result only
    open.abc(OP_NEWTABLE, 0, 0, 0).getGlobal(1, "fn").abc(OP_CALL, 1, 1, 0).abx(OP_SETARRAYOPEN, 0, 0);
    open.setGlobal(0, "t").getGlobal(0, "fn").abc(OP_CALL, 0, 1, 3).setGlobal(1, "second").ret0();
    for (int count : {999, 1000, 1500, 1511, 2047, 2048}) {
        SCOPED_TRACE(count);
        gCount = count;
        ASSERT_EQ(run(open), 0);
        vmPushString(L, "t");
        vmRawGet(L, GLOBALS_INDEX);
        vmRawGetIndex(L, -1, count - 1);
        EXPECT_EQ(vmToNumber(L, -1), count - 1);
        vmRawGetIndex(L, -2, count);
        EXPECT_EQ(vmType(L, -1), VT_NIL);
        vmSetTop(L, 0);
        EXPECT_EQ(globalNumber("second"), 1);

        // From native code, all results and a fixed number of them.
        vmPushString(L, "fn");
        vmRawGet(L, GLOBALS_INDEX);
        ASSERT_EQ(vmPCall(L, 0, VM_MULTRET, 0), 0);
        EXPECT_EQ(vmGetTop(L), count);
        EXPECT_EQ(vmToNumber(L, -1), count - 1);
        vmSetTop(L, 0);
        vmPushString(L, "fn");
        vmRawGet(L, GLOBALS_INDEX);
        ASSERT_EQ(vmPCall(L, 0, 2, 0), 0);
        EXPECT_EQ(vmGetTop(L), 2);
        EXPECT_EQ(vmToNumber(L, 2), 1);
        vmSetTop(L, 0);
    }
    // One more than the stack grants is refused by vmCheckStack.
    gCount = VM_MAX_NATIVE_STACK + 1;
    EXPECT_EQ(run(open), ERR_STACK);
}

TEST_F(Calls, CommandResultsSurviveStackAndFrameGrowth) {
    // function f(n) if n == 0 then return 7 end return f(n - 1) end, without
    // tail calls; "grow" calls f(500) (which moves the stack and the frame
    // array) and returns 7 and 8 to a call that wants three results.
    Proto main, f;
    f.numparams = 1;
    f.abc(OP_EQ, 1, 0, f.kn(0)).jmp(3);                                     // 0,1: n == 0 -> 6
    f.getGlobal(1, "f").abc(OP_SUB, 2, 0, f.kn(1)).abc(OP_CALL, 1, 2, 2);  // 2-4
    f.abc(OP_RETURN, 1, 2, 0);                                              // 5
    f.code[1] = encodeJump(4);
    f.loadK(1, 7).abc(OP_RETURN, 1, 2, 0).ret0();                           // 6-8
    setGlobalFunction("grow", [](VmState* L) {
        vmPushString(L, "f");
        vmRawGet(L, GLOBALS_INDEX);
        vmPushNumber(L, 500);
        vmCall(L, 1, 1);
        vmPushNumber(L, 8);
        return 2;
    });
    main.protos.push_back(f);
    main.abx(OP_CLOSURE, 0, 0).setGlobal(0, "f").loadK(1, 1).loadK(2, 2);
    main.getGlobal(0, "grow").abc(OP_CALL, 0, 1, 4);
    main.setGlobal(0, "a").setGlobal(1, "b").setGlobal(2, "c").ret0();
    ASSERT_EQ(run(main), 0);
    EXPECT_EQ(globalNumber("a"), 7);
    EXPECT_EQ(globalNumber("b"), 8);
    EXPECT_EQ(globalType("c"), VT_NIL);
}

TEST_F(Calls, CommandErrorsCanBeIgnoredByTheFramework) {
    vmShared(L).commandFailed = [](VmState* L, int code) { vmShared(L).lastError = code; };
    setGlobalFunction("fn", [](VmState* L) {
        vmPushNumber(L, 5);
        return int(ERR_MEM);
    });
    ASSERT_EQ(run(callWith3()), 0);
    EXPECT_EQ(globalType("r"), VT_NIL);  // no results
    EXPECT_EQ(vmShared(L).lastError, ERR_MEM);
}

TEST_F(Calls, ErrorCallbackRunsWithTheCommandFrame) {
    static int seen;
    seen = 0;
    vmShared(L).errorCallback = [](VmState* L, int code) {
        VmDebug ar;
        EXPECT_EQ(vmGetStack(L, 0, &ar), 1);
        vmGetInfo(L, "Sn", &ar);
        EXPECT_STREQ(ar.what, "C");
        EXPECT_STREQ(ar.name, "fn");
        seen = code;
        return 0;  // handled: the script continues
    };
    setGlobalFunction("fn", [](VmState*) { return int(ERR_READ); });
    EXPECT_EQ(run(callWith3()), 0);
    EXPECT_EQ(seen, ERR_READ);
}

int recurseNative(VmState* L) {
    vmPushNativeClosure(L, recurseNative, 0);
    return vmCall(L, 0, 0);
}

TEST_F(Calls, NativeRecursionOverflows) {
    setGlobalFunction("fn", recurseNative);
    EXPECT_EQ(run(callWith3()), ERR_STACK);
    // The VM is usable afterwards.
    Proto p;
    p.loadK(0, 1).setGlobal(0, "ok").ret0();
    EXPECT_EQ(run(p), 0);
}

TEST_F(Calls, ScriptRecursionOverflowsFrames) {
    // function f() f() end; f()
    Proto main, f;
    f.getGlobal(0, "f").abc(OP_CALL, 0, 1, 1).ret0();
    main.protos.push_back(f);
    main.abx(OP_CLOSURE, 0, 0).setGlobal(0, "f").getGlobal(0, "f").abc(OP_CALL, 0, 1, 1).ret0();
    EXPECT_EQ(run(main), ERR_STACK);
    EXPECT_EQ(run(main), ERR_STACK);  // and again after recovery
}

TEST_F(Calls, TailCallsReuseFrames) {
    // function f(n) if n == 0 then return 7 end return f(n - 1) end
    Proto main, f;
    f.numparams = 1;
    f.abc(OP_EQ, 1, 0, f.kn(0)).jmp(3);                           // 0,1: n == 0 -> 5
    f.getGlobal(1, "f").abc(OP_SUB, 2, 0, f.kn(1)).abc(OP_TAILCALL, 1, 2, 0);  // 2-4
    f.abc(OP_RETURN, 1, 0, 0);                                    // 5: return open results
    f.code[1] = encodeJump(4);                                    // 1 -> 6
    f.loadK(1, 7).abc(OP_RETURN, 1, 2, 0).ret0();                 // 6-8
    main.protos.push_back(f);
    main.abx(OP_CLOSURE, 0, 0).setGlobal(0, "f").getGlobal(0, "f").loadK(1, 100000);
    main.abc(OP_CALL, 0, 2, 2).setGlobal(0, "r").ret0();
    ASSERT_EQ(run(main), 0);
    EXPECT_EQ(globalNumber("r"), 7);
}

TEST_F(Calls, ClosuresShareUpvalues) {
    // local c = 0; inc = function() c = c + 1 return c end; get = function() return c end
    Proto main, inc, get;
    inc.nups = 1;
    inc.abc(OP_GETUPVALUE, 0, 0, 0).abc(OP_ADD, 0, 0, inc.kn(1)).abc(OP_SETUPVALUE, 0, 0, 0);
    inc.abc(OP_RETURN, 0, 2, 0).ret0();
    get.nups = 1;
    get.abc(OP_GETUPVALUE, 0, 0, 0).abc(OP_RETURN, 0, 2, 0).ret0();
    main.protos = {inc, get};
    main.loadK(0, 0);
    main.abx(OP_CLOSURE, 1, 0).abc(OP_MOVE, 0, 0, 0);
    main.abx(OP_CLOSURE, 2, 1).abc(OP_MOVE, 0, 0, 0);
    main.setGlobal(1, "inc").setGlobal(2, "get").abc(OP_CLOSEUPVALUES, 0, 0, 0);
    main.getGlobal(3, "inc").abc(OP_CALL, 3, 1, 1).getGlobal(3, "inc").abc(OP_CALL, 3, 1, 1);
    main.getGlobal(3, "get").abc(OP_CALL, 3, 1, 2).setGlobal(3, "r").ret0();
    ASSERT_EQ(run(main), 0);
    EXPECT_EQ(globalNumber("r"), 2);
}

TEST_F(Calls, FailedProtectedCallRestoresState) {
    vmPushNumber(L, 1);
    vmPushNumber(L, 2);
    int top = vmGetTop(L);
    vmSetHook(L, [](VmState*, VmDebug*) {}, VM_MASKLINE, 0);
    vmPushNativeClosure(L, [](VmState* L) -> int { vmRaiseError(L, ERR_WRONGUSAGE); }, 0);
    EXPECT_EQ(vmPCall(L, 0, 0, 0), ERR_WRONGUSAGE);
    vmSetTop(L, top);
    EXPECT_EQ(vmToNumber(L, 2), 2);
    EXPECT_EQ(L->ci, L->baseCi);
    EXPECT_EQ(L->allowhook, 1u);
    EXPECT_EQ(L->nCcalls, 0u);
    vmSetHook(L, nullptr, 0, 0);
}

TEST_F(Calls, ProtectedNativeCallPassesPointer) {
    int value = 41;
    EXPECT_EQ(vmProtectedNativeCall(L, [](VmState* L) {
        int* p = static_cast<int*>(vmToUserdata(L, 1));
        *p += 1;
        return 0;
    }, &value), 0);
    EXPECT_EQ(value, 42);
}

TEST_F(Calls, NativeJumpToLabelAndGosubReturn) {
    // 0 LOADCONST r0 "" ; 1 SETGLOBAL r ; 2 GETGLOBAL fn ; 3 CALL fn ; 4 JMP +4 -> 9
    // 5 (label) r = r .. "L" ; 8 RETURN from subroutine ; 9 r = r .. "E" ; 12 RETURN
    Proto p;
    p.loadS(0, "").setGlobal(0, "r").getGlobal(0, "fn").abc(OP_CALL, 0, 1, 1);  // 0-3
    p.jmp(4);                                                                  // 4 -> 9
    p.getGlobal(0, "r").loadS(1, "L").abc(OP_CONCAT, 0, 0, 1).setGlobal(0, "r");  // 5-8
    p.abc(OP_RETURN, 0, 0, 1);                                                 // 9: gosub return
    p.code[4] = encodeJump(5);                                                 // 4 -> 10
    p.getGlobal(0, "r").loadS(1, "E").abc(OP_CONCAT, 0, 0, 1).setGlobal(0, "r").ret0();  // 10-14
    setGlobalFunction("fn", [](VmState* L) {
        vmSetJumpOffset(L, 5 - vmGetCallPosition(L));  // label at instruction 5
        return VM_JUMP_AFTER;
    });
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(globalString("r"), "LE");
    // A label outside the function is refused.
    setGlobalFunction("fn", [](VmState* L) {
        vmSetJumpOffset(L, 1000);
        return VM_JUMP_AFTER;
    });
    EXPECT_EQ(run(p), ERR_INTERNAL);
}

TEST_F(Calls, EndRequestStopsAfterTheCommand) {
    setGlobalFunction("fn", [](VmState* L) {
        vmRequestEnd(L, 1);
        return 0;
    });
    Proto p;
    p.getGlobal(0, "fn").abc(OP_CALL, 0, 1, 1).loadK(0, 1).setGlobal(0, "after").ret0();
    EXPECT_EQ(run(p), 0);
    EXPECT_EQ(globalType("after"), VT_NIL);
    vmRequestEnd(L, 0);
}

TEST_F(Calls, GenericLoopOverATableNeedsNoGlobal) {
    // t = {5, 6, 7}; sum = 0; for k, v in t do sum = sum + v end
    // Registers from the call base R(A+C+3) up are scratch for the iterator.
    Proto p;
    p.abc(OP_NEWTABLE, 2, 3, 0).loadK(3, 5).loadK(4, 6).loadK(5, 7).abx(OP_SETARRAY, 2, 2);  // 0-4
    p.loadK(0, 0);                                               // 5: sum in R0
    p.abc(OP_LOADNIL, 4, 4, 0);                                  // 6: control R4 = nil
    p.asbx(OP_ITERPREP, 2, 1);                                   // 7 -> 9
    p.abc(OP_ADD, 0, 0, 5);                                      // 8: sum += v (R5)
    p.abc(OP_ITERCALL, 2, 0, 1).jmp(-3);                         // 9-10: -> 8
    p.setGlobal(0, "sum").ret0();
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(globalNumber("sum"), 18);
    // A global of any name is not consulted: the loop is the same with one.
    // The step function survives collections.
    setGlobalFunction("next", [](VmState*) { return int(ERR_OPENFONT); });
    vmSetGCThreshold(L, 0);
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(globalNumber("sum"), 18);
}

TEST_F(Calls, TraceOutputListsArguments) {
    static std::string out;
    out.clear();
    vmShared(L).debugWrite = [](VmState*, const char* s, size_t n) { out.append(s, n); };
    vmShared(L).trace = true;
    setGlobalFunction("fn", [](VmState*) { return 0; });
    Proto p;
    p.getGlobal(0, "fn").loadK(1, 5).loadS(2, "x").abc(OP_CALL, 0, 3, 1).ret0();
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(out, "Now calling fn() with arguments #1=(NUMBER)5 #2=(STRING)\"x\" \n");
    vmShared(L).trace = false;
}

TEST_F(Calls, ErrorLineAndNames) {
    Proto p;
    p.loadK(0, 1).loadK(1, 0).abc(OP_DIV, 2, 0, 1).ret0();
    p.lines = {3, 4, 7, 8};
    EXPECT_EQ(run(p), ERR_ZERODIVISION);
    EXPECT_EQ(vmShared(L).errorLine, 7);

    Proto m;  // obj:missing() with obj a table: METHOD gives nil, the call names the method
    m.abc(OP_NEWTABLE, 0, 0, 0).setGlobal(0, "obj").getGlobal(1, "obj");
    m.abc(OP_METHOD, 2, 1, m.ks("missing")).abc(OP_CALL, 2, 2, 1).ret0();
    EXPECT_EQ(run(m), ERR_FUNCDECLA);
    EXPECT_EQ(errorText(), "missing()");

    Proto f;  // t.field()
    f.abc(OP_NEWTABLE, 0, 0, 0).abc(OP_SETINDEX, 0, f.ks("field"), f.kn(1));
    f.abc(OP_GETINDEX, 1, 0, f.ks("field")).abc(OP_CALL, 1, 1, 1).ret0();
    EXPECT_EQ(run(f), ERR_FUNCDECLA);
    EXPECT_EQ(errorText(), "field()");
}

}  // namespace
}  // namespace vmtest

// Interpreter benchmarks: small programs built with the test assembler, timed
// without hooks and with the always-on line hook the runtime installs.
// Build (after building lv_vm in build-vm):
//   g++ -O2 -std=c++20 -I. vm/bench/vm_bench.cpp build-vm/liblv_vm.a -lgtest -lpthread -o /tmp/vm_bench
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_chunk.h"

using namespace vmtest;

namespace {

// fib(n) = n < 2 and n or fib(n-1) + fib(n-2); fib(30)
Proto fibProgram(double n) {
    Proto fib;
    // Register 0 holds n and registers 1 to 3 the temporaries, hence a maxStack of 4.
    fib.numparams = 1;
    fib.maxStack = 4;
    fib.abc(OP_LT, 0, 0, fib.kn(2)).jmp(1).abc(OP_RETURN, 0, 2, 0);      // 0-2: n >= 2 -> 3
    fib.getGlobal(1, "fib").abc(OP_SUB, 2, 0, fib.kn(1)).abc(OP_CALL, 1, 2, 2);  // 3-5
    // The second call works in registers 2 and 3, so the first result survives in register 1 until
    // the ADD.
    fib.getGlobal(2, "fib").abc(OP_SUB, 3, 0, fib.kn(2)).abc(OP_CALL, 2, 2, 2);  // 6-8
    fib.abc(OP_ADD, 1, 1, 2).abc(OP_RETURN, 1, 2, 0).ret0();             // 9-11
    for (int i = 0; i < fib.pc(); i++) fib.lines.push_back(2 + i / 3);
    Proto p;
    p.protos.push_back(fib);
    // The closure must be stored as global "fib" before the call, because its body finds itself by
    // that name.
    p.abx(OP_CLOSURE, 0, 0).setGlobal(0, "fib").getGlobal(0, "fib").loadK(1, n).abc(OP_CALL, 0, 2, 2);
    p.setGlobal(0, "r").ret0();
    for (int i = 0; i < p.pc(); i++) p.lines.push_back(1);
    return p;
}

// A FORSTEP loop of n passes around body(p), one line per instruction group.
Proto loopProgram(double n, std::function<void(Proto&)> setup, std::function<void(Proto&)> body) {
    Proto p;
    // Runs once, ahead of the loop. Registers 0 to 2 are then set to counter, limit and step, so
    // setup and body must keep their own values in registers from 3 up.
    setup(p);
    p.loadK(0, 0).loadK(1, n).loadK(2, 1);
    int jmpAt = p.pc();
    // A placeholder: the distance to FORSTEP is unknown until the body has been emitted.
    p.jmp(0);
    int bodyAt = p.pc();
    body(p);
    int forAt = p.pc();
    // Distances count from the following instruction. With the jump at 4, a body at 5 to 7 and
    // FORSTEP at 8, this is 8 - 4 - 1 = 3, and the way back is 5 - 8 - 1 = -4.
    p.code[jmpAt] = encodeJump(forAt - jmpAt - 1);
    p.asbx(OP_FORSTEP, 0, bodyAt - forAt - 1);
    p.ret0();
    for (int i = 0; i < p.pc(); i++) p.lines.push_back(1 + i / 2);  // two instructions per line
    return p;
}

// Pairs a label with a program assembled in advance, so building it is not part of the timing.
struct Bench {
    const char* name;
    Proto program;
};

// mode 0: no hook; 1: line hook; 2: line hook behind a closed gate.
double runOnce(const Proto& p, int mode) {
    // Each run gets a new state, so globals and garbage from earlier runs cannot influence it.
    VmState* L = vmNewState();
    std::string c = chunkOf(p);
    if (vmLoadBuffer(L, c.data(), c.size(), "bench") != 0) {
        std::printf("load failed\n");
        return -1;
    }
    // Static because the VM keeps its address rather than its value.
    static const volatile int closedGate = 0;
    // The hook does nothing, so the extra time measured is the cost of detecting lines and making
    // the call.
    if (mode) vmSetHook(L, [](VmState*, VmDebug*) {}, VM_MASKLINE, 0);
    if (mode == 2) vmShared(L).lineHookGate = &closedGate;
    // Loading is done before the clock starts and vmClose comes after it stops, so the time covers
    // execution alone.
    auto t0 = std::chrono::steady_clock::now();
    int st = vmPCall(L, 0, 0, 0);
    auto t1 = std::chrono::steady_clock::now();
    if (st) std::printf("run failed %d\n", st);
    vmClose(L);
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments are the benchmark's index, the mode and the scale. Without an index all benchmarks
    // run in all modes.
    int only = argc > 1 ? std::atoi(argv[1]) : -1;
    // Looks at the first letter only: h selects the line hook, g the gated hook, anything else no
    // hook.
    int hookMode = argc > 2 ? (argv[2][0] == 'h' ? 1 : argv[2][0] == 'g' ? 2 : 0) : 0;
    double scale = argc > 3 ? std::atof(argv[3]) : 1.0;  // smaller runs under callgrind
    std::vector<Bench> benches;
    // The scale does not multiply here, as the work grows exponentially with n; any scale below 1
    // selects fib(25) instead.
    benches.push_back({"fib(30)", fibProgram(scale < 1 ? 25 : 30)});
    benches.push_back({"arith loop 2e7", loopProgram(2e7 * scale, [](Proto& p) { p.loadK(3, 0); },
                                                     [](Proto& p) {
                                                         p.abc(OP_MUL, 4, 0, p.kn(2));
                                                         p.abc(OP_ADD, 3, 3, 4);
                                                         p.abc(OP_SUB, 3, 3, p.kn(1));
                                                     })});
    benches.push_back({"array write+read 1e7", loopProgram(1e7 * scale, [](Proto& p) { p.abc(OP_NEWTABLE, 3, 0, 0); },
                                                           [](Proto& p) {
                                                               p.abc(OP_IDIV, 4, 0, p.kn(16));  // index 0..625000
                                                               // Sixteen successive counter values share an index:
                                                               // 16 to 31 all give 2. Most writes therefore hit a
                                                               // slot that already exists.
                                                               p.abc(OP_ADD, 4, 4, p.kn(1));
                                                               p.abc(OP_SETINDEX, 3, 4, 0);
                                                               p.abc(OP_GETINDEX, 5, 3, 4);
                                                           })});
    benches.push_back({"field get/set 1e7", loopProgram(1e7 * scale,
                                                        [](Proto& p) {
                                                            p.abc(OP_NEWTABLE, 3, 0, 1);
                                                            // Creates the field before the loop, so the body
                                                            // updates an existing key and never inserts one.
                                                            p.abc(OP_SETINDEX, 3, p.ks("x"), p.kn(0));
                                                        },
                                                        [](Proto& p) {
                                                            p.abc(OP_GETINDEX, 4, 3, p.ks("x"));
                                                            p.abc(OP_ADD, 4, 4, p.kn(1));
                                                            p.abc(OP_SETINDEX, 3, p.ks("x"), 4);
                                                        })});
    {
        // method calls: obj:get() where get returns self.x
        Proto get;
        get.numparams = 1;
        get.abc(OP_GETINDEX, 1, 0, get.ks("x")).abc(OP_RETURN, 1, 2, 0).ret0();
        Proto p = loopProgram(5e6 * scale,
                              [&](Proto& p) {
                                  // Must be the first nested function, because the CLOSURE below
                                  // refers to it by index 0.
                                  p.protos.push_back(get);
                                  p.abc(OP_NEWTABLE, 3, 0, 1).abc(OP_SETINDEX, 3, p.ks("x"), p.kn(1));
                                  p.abx(OP_CLOSURE, 4, 0).abc(OP_SETINDEX, 3, p.ks("get"), 4);
                              },
                              [](Proto& p) {
                                  // METHOD fetches the function and sets up the object as its
                                  // argument, so the CALL passes one argument, matching numparams
                                  // of get.
                                  p.abc(OP_METHOD, 5, 3, p.ks("get")).abc(OP_CALL, 5, 2, 2);
                              });
        benches.push_back({"method call 5e6", p});
    }
    benches.push_back({"concat+gc 1e6", loopProgram(1e6 * scale, [](Proto& p) { p.loadS(3, "item"); },
                                                    [](Proto& p) {
                                                        // CONCAT joins a range of neighbouring registers, so
                                                        // the string and the counter are first copied side
                                                        // by side into 4 and 5.
                                                        p.abc(OP_MOVE, 4, 3, 0).abc(OP_MOVE, 5, 0, 0);
                                                        p.abc(OP_CONCAT, 6, 4, 5);
                                                        // The table is dropped on the next pass, giving the
                                                        // collector steady work besides the strings.
                                                        p.abc(OP_NEWTABLE, 7, 0, 0);
                                                    })});
    std::printf("%-24s %12s %12s %12s\n", "benchmark", "no hook ms", "line hook ms", "gated ms");
    for (size_t bi = 0; bi < benches.size(); bi++) {
        auto& b = benches[bi];
        if (only >= 0) {
            // A single benchmark is run once in the chosen mode, without taking the best of
            // several.
            if (int(bi) == only) std::printf("%s: %.1f ms\n", b.name, runOnce(b.program, hookMode));
            continue;
        }
        // Keeps the fastest of three runs per mode, which filters out most interference from other
        // processes. The modes alternate within a round, so slow drifts affect them alike.
        double best[3] = {1e9, 1e9, 1e9};
        for (int r = 0; r < 3; r++)
            for (int m = 0; m < 3; m++) best[m] = std::min(best[m], runOnce(b.program, m));
        std::printf("%-24s %12.1f %12.1f %12.1f\n", b.name, best[0], best[1], best[2]);
    }
}

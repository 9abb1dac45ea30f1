// Writes a seed corpus for load_fuzz: small chunks that exercise most opcodes,
// in both byte orders.
// Build: g++ -std=c++20 -I. vm/bench/fuzz_seeds.cpp -lgtest -o /tmp/fuzz_seeds
//        /tmp/fuzz_seeds <dir>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_chunk.h"

using namespace vmtest;

// Assembles four small programs, each built around one group of opcodes, and main writes every one
// of them twice, once per byte order. The programs are written as chains of assembler calls in
// which jump distances count from the following instruction, so adding an instruction inside a
// jump's span means recounting it. The order of the programs determines the numbers in the file
// names.
static std::vector<Proto> seeds() {
    std::vector<Proto> out;
    {  // numeric loop with arithmetic of every kind
        Proto p;
        // The jump is instruction 4 and skips the twelve operations at 5 to 16, landing on FORSTEP
        // at 17.
        p.loadK(0, 0).loadK(1, 100).loadK(2, 1).loadK(3, 0).jmp(12);
        for (OpCode op : {OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_IDIV, OP_MOD, OP_SHL, OP_SHR, OP_BOR, OP_BAND, OP_BXOR, OP_POW})
            p.abc(op, 3, 3, p.kn(3));
        // Counted from 18, -13 leads back to 5, the first operation of the body.
        p.asbx(OP_FORSTEP, 0, -13).abc(OP_NEG, 4, 3, 0).abc(OP_NOT, 5, 3, 0).abc(OP_BNOT, 6, 3, 0);
        p.setGlobal(3, "r").ret0();
        out.push_back(p);
    }
    {  // tables, constructor, generic loop with next, concat, method
        Proto p;
        p.abc(OP_NEWTABLE, 2, 3, 1).loadK(3, 5).loadS(4, "x").loadK(5, 7).abx(OP_SETARRAY, 2, 2);
        p.abc(OP_SETINDEX, 2, p.ks("k"), p.ks("v")).abc(OP_GETINDEX, 6, 2, p.ks("k"));
        p.loadS(0, "").abc(OP_LOADNIL, 4, 4, 0).asbx(OP_ITERPREP, 2, 2);
        p.abc(OP_MOVE, 7, 5, 0).abc(OP_CONCAT, 0, 0, 1);
        // ITERCALL is instruction 12 and this jump 13, so -4 returns to the MOVE at 10, where the
        // body starts.
        p.abc(OP_ITERCALL, 2, 0, 1).jmp(-4);
        p.abc(OP_METHOD, 8, 2, p.ks("k")).setGlobal(0, "s").ret0();
        out.push_back(p);
    }
    {  // closures, upvalues, varargs, calls, tail calls, returns
        Proto f;
        f.nups = 1;
        f.numparams = 1;
        f.isVararg = 1;
        f.abc(OP_GETUPVALUE, 2, 0, 0).abc(OP_ADD, 2, 2, 0).abc(OP_SETUPVALUE, 2, 0, 0);
        f.abc(OP_GETINDEX, 3, 1, f.ks("n")).abc(OP_RETURN, 2, 3, 0).ret0();
        Proto p;
        // Stores a copy of f, so f must be complete by now.
        p.protos.push_back(f);
        p.loadK(0, 1).abx(OP_CLOSURE, 1, 0).abc(OP_MOVE, 0, 0, 0).setGlobal(1, "h");
        p.abc(OP_MOVE, 2, 1, 0).loadK(3, 2).loadK(4, 3).abc(OP_CALL, 2, 4, 0).abc(OP_CALL, 2, 0, 2);
        p.abc(OP_CLOSEUPVALUES, 0, 0, 0).getGlobal(5, "h").loadK(6, 1).abc(OP_TAILCALL, 5, 2, 0);
        p.abc(OP_RETURN, 5, 0, 0).ret0();
        out.push_back(p);
    }
    {  // comparisons and tests, subroutine jumps, natives with markers
        Proto p;
        p.loadK(0, 1).loadS(1, "a").abc(OP_EQ, 1, 0, p.kn(1)).jmp(1).loadK(2, 2);
        p.abc(OP_LT, 0, 1, p.ks("b")).jmp(1).abc(OP_LE, 1, 0, p.kn(3)).jmp(0);
        p.abc(OP_TEST, 3, 0, 1).jmp(0).jmp(2, JMP_SUBROUTINE).jmp(2).abc(OP_RETURN, 0, 0, 1);
        p.getGlobal(4, "f").loadK(5, -1).loadK(6, 2).abc(OP_CALL, 4, 3, 1);
        p.getGlobal(4, "f").loadK(5, 1003).abc(OP_CALL, 4, 2, 1);
        p.getGlobal(4, "setmetatable").abc(OP_NEWTABLE, 5, 0, 0).abc(OP_NEWTABLE, 6, 0, 0);
        p.abc(OP_CALL, 4, 3, 2).abc(OP_ADD, 7, 4, p.kn(1)).ret0();
        out.push_back(p);
    }
    return out;
}

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    int n = 0;
    for (const Proto& p : seeds()) {
        for (bool big : {false, true}) {
            // Program i gets the numbers 2i and 2i + 1, giving seed0 to seed7. The directory must
            // exist, because ofstream does not create it, and binary mode keeps newline bytes
            // unchanged.
            std::ofstream f(std::string(argv[1]) + "/seed" + std::to_string(n++) + ".lvb", std::ios::binary);
            std::string c = chunkOf(p, big);
            f.write(c.data(), std::streamsize(c.size()));
        }
    }
    std::printf("%d seeds\n", n);
}

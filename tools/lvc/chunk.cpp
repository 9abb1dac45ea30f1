// Chunk writer, reader and verifier.
#include "tools/lvc/chunk.h"

#include <cstring>

#include "vm/opcodes.h"

namespace lvc {

using namespace vm;

namespace {

// Flattens a prototype tree into bytes, parses such bytes back into a tree, and checks the
// instructions of a tree against its registers, constants and code size. Writer::function and
// Reader::function handle the same fields in the same order, so they have to change together.
// Reader reports trouble by throwing ReadFailure, which readChunk turns into a false result with a
// reason. Parsing does not check the code itself: that is a separate step, with verifyPrototype
// covering one function and verifyTree walking down through its children.
class Writer {
public:
    explicit Writer(bool bigEndian) : big_(bigEndian) {}
    std::string out;

    void byte(uint8_t b) { out.push_back(char(b)); }
    void u32(uint32_t v) {
        // Shifting makes the result independent of the host's byte order. 0x01020304 comes out as
        // 01 02 03 04 when big-endian and as 04 03 02 01 otherwise.
        for (int i = 0; i < 4; ++i) byte(uint8_t(big_ ? v >> (24 - 8 * i) : v >> (8 * i)));
    }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void number(double d) {
        uint64_t bits;
        // The copy exposes the bit pattern of the double without breaking the aliasing rules.
        std::memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; ++i) byte(uint8_t(big_ ? bits >> (56 - 8 * i) : bits >> (8 * i)));
    }
    // Length 0 means absent. A present string stores its size plus one and a closing zero, so "ab"
    // is written with length 3, and an empty but present string has length 1 and stays distinct
    // from an absent one.
    void string(const std::optional<std::string>& s) {
        if (!s) {
            u32(0);
            return;
        }
        u32(uint32_t(s->size() + 1));
        out.append(*s);
        byte(0);
    }

    void function(const Prototype& p, const std::optional<std::string>& parentSource) {
        // A source equal to the parent's is written as absent; Reader::function fills it in again
        // from the parent.
        if (p.source && p.source != parentSource)
            string(p.source);
        else
            u32(0);
        // Children are compared with the source in force here, which may itself be inherited, so a
        // chain of functions without a source still passes the right name down.
        const std::optional<std::string>& source = p.source ? p.source : parentSource;
        i32(p.lineDefined);
        byte(p.numUpvalues);
        byte(p.numParams);
        byte(p.isVararg);
        byte(p.maxStack);
        i32(int32_t(p.lineInfo.size()));
        for (int32_t l : p.lineInfo) i32(l);
        i32(int32_t(p.locals.size()));
        for (const LocalVarInfo& v : p.locals) {
            string(v.name);
            i32(v.startPc);
            i32(v.endPc);
        }
        i32(int32_t(p.upvalueNames.size()));
        for (const std::string& n : p.upvalueNames) string(n);
        i32(int32_t(p.constants.size()));
        for (const Constant& k : p.constants) {
            // A constant that is neither number nor text consists of its kind byte alone.
            byte(k.kind);
            if (k.kind == Constant::Number) number(k.number);
            if (k.kind == Constant::String) string(k.text);
        }
        i32(int32_t(p.protos.size()));
        for (const auto& child : p.protos) function(*child, source);
        i32(int32_t(p.code.size()));
        for (uint32_t w : p.code) u32(w);
    }

private:
    bool big_;
};

// Holds a bare pointer, so the reason must outlive the throw; the throws here use string literals.
struct ReadFailure {
    const char* why;
};

// Keeps a reference to the input, which must outlive the reader. Reads go through need first, so
// pos_ stays within the data.
class Reader {
public:
    explicit Reader(const std::string& data) : data_(data) {}

    uint8_t byte() {
        need(1);
        return uint8_t(data_[pos_++]);
    }
    uint32_t u32() {
        need(4);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            uint32_t b = uint8_t(data_[pos_ + size_t(i)]);
            v |= big_ ? b << (24 - 8 * i) : b << (8 * i);
        }
        pos_ += 4;
        return v;
    }
    // Rejects a count that the remaining bytes cannot hold before the caller resizes a vector to
    // it. With 100 bytes left and items of at least 12 bytes, 8 passes and 9 (108 bytes) fails.
    int32_t count(size_t minItemSize) {
        auto n = int32_t(u32());
        if (n < 0) throw ReadFailure{"negative count"};
        if (size_t(n) * minItemSize > data_.size() - pos_) throw ReadFailure{"count larger than the data"};
        return n;
    }
    double number() {
        need(8);
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            uint64_t b = uint8_t(data_[pos_ + size_t(i)]);
            bits |= big_ ? b << (56 - 8 * i) : b << (8 * i);
        }
        pos_ += 8;
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    std::optional<std::string> string() {
        // The length includes the closing zero: 3 yields two characters and advances by three
        // bytes.
        uint32_t n = u32();
        if (n == 0) return std::nullopt;
        need(n);
        std::string s = data_.substr(pos_, n - 1);
        pos_ += n;
        return s;
    }

    void header() {
        for (uint8_t b : CHUNK_SIGNATURE)
            if (byte() != b) throw ReadFailure{"bad signature"};
        // This must be settled before the first multi-byte read, because u32 and number depend on
        // it. A value other than 1 selects big-endian.
        big_ = byte() != 1;
        // Instruction words are loaded without conversion, so the widths of their operand fields
        // have to match the ones used here.
        const uint8_t sizes[8] = {4, 4, 4, SIZE_OP, SIZE_A, SIZE_B, SIZE_C, 8};
        for (uint8_t s : sizes)
            if (byte() != s) throw ReadFailure{"data type sizes do not match"};
        // Reading a known number proves both the byte order and the double format; a wrong order
        // would give a value far outside this range.
        double test = number();
        if (!(test > 31415925.0 && test < 31415927.0)) throw ReadFailure{"unknown number format"};
    }

    void function(Prototype& p, const std::optional<std::string>& parentSource, int depth) {
        // Bounds the recursion on nested input. The main function has depth 0, so depth 200 is
        // still read and 201 is refused.
        if (depth > 200) throw ReadFailure{"functions nested too deeply"};
        p.source = string();
        // Has to happen before the children are read, since they inherit p.source.
        if (!p.source) p.source = parentSource;
        p.lineDefined = int32_t(u32());
        p.numUpvalues = byte();
        p.numParams = byte();
        p.isVararg = byte();
        p.maxStack = byte();
        int32_t n = count(4);
        p.lineInfo.resize(size_t(n));
        for (auto& l : p.lineInfo) l = int32_t(u32());
        // The smallest local takes 12 bytes: an absent name and two positions of 4 bytes each.
        n = count(12);
        p.locals.resize(size_t(n));
        for (auto& v : p.locals) {
            v.name = string().value_or("");
            v.startPc = int32_t(u32());
            v.endPc = int32_t(u32());
        }
        n = count(4);
        p.upvalueNames.resize(size_t(n));
        for (auto& u : p.upvalueNames) u = string().value_or("");
        n = count(1);
        p.constants.resize(size_t(n));
        for (auto& k : p.constants) {
            uint8_t type = byte();
            if (type == Constant::Number) {
                k.kind = Constant::Number;
                k.number = number();
            } else if (type == Constant::String) {
                k.kind = Constant::String;
                k.text = string().value_or("");
            } else if (type != Constant::Nil) {
                throw ReadFailure{"bad constant type"};
            }
        }
        n = count(30);
        for (int32_t i = 0; i < n; ++i) {
            p.protos.push_back(std::make_unique<Prototype>());
            function(*p.protos.back(), p.source, depth + 1);
        }
        n = count(4);
        p.code.resize(size_t(n));
        for (auto& w : p.code) w = u32();
    }

    bool bigEndian() const { return big_; }

private:
    void need(size_t n) {
        // Subtracting from the size avoids the overflow that pos_ + n could have with a huge n. It
        // relies on pos_ never passing the end.
        if (data_.size() - pos_ < n) throw ReadFailure{"unexpected end of data"};
    }
    const std::string& data_;
    size_t pos_ = 0;
    bool big_ = false;
};

}  // namespace

std::string writeChunk(const Prototype& main, bool bigEndian) {
    Writer w(bigEndian);
    for (uint8_t b : CHUNK_SIGNATURE) w.byte(b);
    w.byte(bigEndian ? 0 : 1);
    for (uint8_t s : {4, 4, 4, SIZE_OP, SIZE_A, SIZE_B, SIZE_C, 8}) w.byte(uint8_t(s));
    w.number(CHUNK_TEST_NUMBER);
    w.function(main, std::nullopt);
    // A member of a local object is not moved implicitly on return, so without the move the whole
    // chunk would be copied.
    return std::move(w.out);
}

// On failure main may be left partly filled and should be dropped. bigEndian may be null;
// otherwise it is set once the header has been accepted, even if the body then fails.
bool readChunk(const std::string& data, Prototype& main, std::string& error, bool* bigEndian) {
    Reader r(data);
    try {
        r.header();
        if (bigEndian) *bigEndian = r.bigEndian();
        r.function(main, std::nullopt, 0);
    } catch (const ReadFailure& f) {
        error = f.why;
        return false;
    }
    return true;
}

// Stops at the first violation and leaves why untouched on success. Problems of the function as a
// whole are reported with pc -1.
bool verifyPrototype(const Prototype& p, std::string& why) {
    const int m = p.maxStack;
    const int k = int(p.constants.size());
    const int n = int(p.code.size());
    auto fail = [&](int pc, const std::string& what) {
        why = "pc " + std::to_string(pc) + ": " + what;
        return false;
    };
    if (m > MAX_REGISTERS) return fail(-1, "max stack size above 250");
    // Empty line info is accepted; if present, it needs one entry per instruction.
    if (!p.lineInfo.empty() && int(p.lineInfo.size()) != n) return fail(-1, "line info size differs from code size");
    if (!p.upvalueNames.empty() && p.upvalueNames.size() != p.numUpvalues) return fail(-1, "upvalue names");
    // A final RETURN keeps straight-line execution from running off the end. The test for n == 0
    // must come first, as back() needs a non-empty vector.
    if (n == 0 || getOpCode(p.code.back()) != OP_RETURN) return fail(n - 1, "last instruction is not RETURN");
    auto rk = [&](uint32_t x) { return isConstantRK(x) ? int(rkConstIndex(x)) < k : int(x) < m; };
    for (int pc = 0; pc < n; ++pc) {
        Instruction i = p.code[size_t(pc)];
        OpCode o = getOpCode(i);
        // Must precede the kOpModes lookup, which is indexed by the opcode.
        if (o >= NUM_OPCODES) return fail(pc, "bad opcode");
        uint8_t mode = kOpModes[o];
        int a = int(getArgA(i)), b = int(getArgB(i)), c = int(getArgC(i));
        int bx = int(getArgBx(i));
        OpFormat format = getOpFormat(o);
        // JMP is exempt because it carries a jump offset instead of a register in A.
        if (o != OP_JMP && a >= m) return fail(pc, "register A out of range");
        if (format == FMT_ABX && (mode & MODE_BX_CONST) && bx >= k) return fail(pc, "constant index out of range");
        if (format == FMT_ABC) {
            if ((mode & MODE_B_REG) && b >= m) return fail(pc, "register B out of range");
            if ((mode & MODE_B_RK) && !rk(uint32_t(b))) return fail(pc, "operand B out of range");
            if ((mode & MODE_C_RK) && !rk(uint32_t(c))) return fail(pc, "operand C out of range");
        }
        if (mode & MODE_TEST) {
            // Both the JMP and an instruction after it must exist. In a function of 10
            // instructions a test at pc 7 passes and one at pc 8 fails.
            if (pc + 2 >= n || getOpCode(p.code[size_t(pc + 1)]) != OP_JMP)
                return fail(pc, "test not followed by JMP");
        }
        // Offsets count from the next instruction: at pc 5, offset -6 reaches pc 0 and -7 is
        // refused.
        auto jumpOk = [&](int offset) { return pc + 1 + offset >= 0 && pc + 1 + offset < n; };
        switch (o) {
            case OP_LOADINT:
                // A non-zero C skips one instruction, so there must be one at pc + 2 to land on.
                if (c != 0 && pc + 2 >= n) return fail(pc, "LOADINT skips past the end");
                break;
            case OP_GETUPVALUE: case OP_SETUPVALUE:
                if (b >= p.numUpvalues) return fail(pc, "upvalue index out of range");
                break;
            case OP_GETGLOBAL: case OP_SETGLOBAL:
                if (p.constants[size_t(bx)].kind != Constant::String) return fail(pc, "global name is not a text");
                break;
            case OP_CONCAT:
                if (!(b < c && c <= 249)) return fail(pc, "bad CONCAT range");
                break;
            case OP_JMP:
                if (!jumpOk(getArgSJ(i))) return fail(pc, "jump out of the code");
                break;
            case OP_CALL: case OP_TAILCALL:
                // B is the argument count plus one, and 0 means an open list. A = 2 with B = 3
                // uses registers 2 to 4 and needs a stack of at least 5.
                if (b != 0 && a + b > m) return fail(pc, "call arguments out of range");
                // C = 0 leaves an open number of results, which the very next instruction has to
                // take up.
                if (c == 0) {
                    if (pc + 1 >= n) return fail(pc, "open call at the end");
                    Instruction next = p.code[size_t(pc + 1)];
                    OpCode no = getOpCode(next);
                    bool ok = ((no == OP_CALL || no == OP_TAILCALL || no == OP_RETURN) && getArgB(next) == 0) ||
                              no == OP_SETARRAYOPEN;
                    if (!ok) return fail(pc, "open call results not consumed by the next instruction");
                }
                if (c >= 2 && a + c - 1 > m) return fail(pc, "call results out of range");
                break;
            case OP_RETURN:
                // A non-zero C marks the return from a gosub, which carries no values. Otherwise B
                // is the value count plus one, with 0 for an open list.
                if (c == 0 && b >= 2 && a + b - 1 > m) return fail(pc, "return values out of range");
                break;
            case OP_SETARRAY:
                // The low five bits of Bx select the last value register: with A = 4 and Bx = 33
                // that is 4 + 1 + 1 = 6.
                if (!(a + 1 + (bx % 32) < m)) return fail(pc, "SETARRAY registers out of range");
                break;
            case OP_CLOSURE: {
                if (bx >= int(p.protos.size())) return fail(pc, "closure prototype out of range");
                int u = p.protos[size_t(bx)]->numUpvalues;
                // One MOVE or GETUPVALUE per upvalue follows the CLOSURE, as functionBody in the
                // code generator emits them. This bound makes the indexing in the loop below
                // valid.
                if (pc + u >= n) return fail(pc, "closure upvalues past the end");
                for (int j = 1; j <= u; ++j) {
                    OpCode uo = getOpCode(p.code[size_t(pc + j)]);
                    if (uo != OP_MOVE && uo != OP_GETUPVALUE) return fail(pc, "closure upvalue is not MOVE/GETUPVALUE");
                }
                break;
            }
            case OP_METHOD:
                if (a + 1 >= m) return fail(pc, "METHOD registers out of range");
                break;
            case OP_FORSTEP: case OP_ITERPREP:
                if (!jumpOk(getArgSBx(i))) return fail(pc, "loop jump out of the code");
                break;
            default: break;
        }
    }
    return true;
}

// Checks a parent before its children and stops at the first failure; the pc in why counts within
// the failing prototype.
bool verifyTree(const Prototype& p, std::string& why) {
    if (!verifyPrototype(p, why)) return false;
    for (const auto& child : p.protos)
        if (!verifyTree(*child, why)) return false;
    return true;
}

}  // namespace lvc

// Disassembler and applet record lister.
#include "tools/lvc/disasm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tools/lvc/applet.h"
#include "tools/lvc/chunk.h"
#include "vm/opcodes.h"

namespace lvc {

using namespace vm;

namespace {

// Lists compiled chunks and applets as readable text. dumpFile() tells the input apart by its
// first bytes and unpacks it if needed; dumpApplet() walks the records with a RecordReader until
// the bytecode record, and disassembleOne() prints that function and then its nested ones. Output
// is appended as the walk goes on, so after a failure it holds what was listed up to then, and
// error holds the reason. RecordReader remembers a failed read and returns zeros or empty text
// afterwards, so callers can read a group of fields and test ok() later. Records here have no
// common length field, so each case must consume exactly its own bytes.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    // vsnprintf() stays within the buffer and ends the text with a zero, so a result is cut after
    // 511 characters.
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// max counts input bytes, not output characters, and a cut text ends in "..." before the closing
// quote. Bytes outside printable ASCII become hex escapes: a newline is shown as \x0A.
std::string quote(const std::string& s, size_t max = 60) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size() && i < max; ++i) {
        // Made unsigned first, so that bytes from 0x80 up do not turn negative in the comparisons
        // and in the hex output.
        unsigned char c = uint8_t(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            out += format("\\x%02X", c);
        }
    }
    if (s.size() > max) out += "...";
    return out + "\"";
}

std::string constantText(const Prototype& p, uint32_t index) {
    // An index beyond the table gives "?" instead of a failed access, so faulty bytecode can still
    // be listed.
    if (index >= p.constants.size()) return "?";
    const Constant& k = p.constants[index];
    if (k.kind == Constant::Nil) return "nil";
    // Seventeen significant digits are enough to recover a double exactly; the price is that 0.1
    // is shown as 0.10000000000000001.
    if (k.kind == Constant::Number) return format("%.17g", k.number);
    return quote(k.text);
}

// Such an operand names either a register or a constant. Register 3 gives R3, and constant 3
// holding the text x gives K3="x".
std::string rkText(const Prototype& p, uint32_t x) {
    return isConstantRK(x) ? "K" + std::to_string(rkConstIndex(x)) + "=" + constantText(p, rkConstIndex(x))
                           : "R" + std::to_string(x);
}

// Prints the function before its nested ones. path holds the indices on the way down, so main/0/1
// is the second function inside the first function of main.
void disassembleOne(const Prototype& p, const std::string& path, std::string& out) {
    out += format("function %s <%s:%d>: %zu instructions, %d params%s, %d upvalues, max stack %d, %zu constants, %zu locals, %zu functions\n",
                  path.c_str(), p.source ? p.source->c_str() : "?", p.lineDefined, p.code.size(), p.numParams,
                  p.isVararg ? " + arg" : "", p.numUpvalues, p.maxStack, p.constants.size(), p.locals.size(),
                  p.protos.size());
    for (size_t pc = 0; pc < p.code.size(); ++pc) {
        Instruction i = p.code[pc];
        OpCode o = getOpCode(i);
        int line = pc < p.lineInfo.size() ? p.lineInfo[pc] : 0;
        // Must come before the format lookup and kOpNames[o], which need a known opcode. The raw
        // word is printed and the listing goes on with the next instruction.
        if (o >= NUM_OPCODES) {
            out += format("  %5zu  [%d]  ?%-13u 0x%08X\n", pc, line, unsigned(o), i);
            continue;
        }
        // Each possible field is extracted up front; the instruction's format decides below which
        // of them are shown.
        uint32_t a = getArgA(i), b = getArgB(i), c = getArgC(i), bx = getArgBx(i);
        int32_t sbx = getArgSBx(i);
        std::string operands, note;
        switch (getOpFormat(o)) {
            case FMT_ABC: operands = format("%u %u %u", a, b, c); break;
            case FMT_ABX: operands = format("%u %u", a, bx); break;
            case FMT_ASBX: operands = format("%u %d", a, sbx); break;
            case FMT_SJ: operands = format("%d", getArgSJ(i)); break;
        }
        switch (o) {
            case OP_LOADCONST: case OP_GETGLOBAL: case OP_SETGLOBAL: note = constantText(p, bx); break;
            case OP_GETINDEX: note = "R" + std::to_string(b) + "[" + rkText(p, c) + "]"; break;
            case OP_METHOD: note = ":" + rkText(p, c); break;
            case OP_SETINDEX: note = "[" + rkText(p, b) + "] = " + rkText(p, c); break;
            case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_IDIV: case OP_MOD: case OP_SHL:
            case OP_SHR: case OP_BOR: case OP_BAND: case OP_BXOR: case OP_POW: case OP_EQ: case OP_LT: case OP_LE:
                note = rkText(p, b) + " " + rkText(p, c);
                break;
            // The name is a debugging aid, so the note stays empty when the table has no entry for
            // b.
            case OP_GETUPVALUE: case OP_SETUPVALUE:
                if (b < p.upvalueNames.size()) note = p.upvalueNames[b];
                break;
            case OP_JMP:
                // Offsets count from the instruction after the jump: at pc 10 an offset of -4
                // leads to 7.
                note = format("to %d%s", int(pc) + 1 + getArgSJ(i), getJumpFlags(i) == JMP_SUBROUTINE ? " (subroutine)" : "");
                break;
            case OP_FORSTEP: case OP_ITERPREP: note = format("to %d", int(pc) + 1 + sbx); break;
            case OP_NEWTABLE: note = format("array %llu, hash 2^%u", (unsigned long long)decodeTableSize(b), c); break;
            // bx packs a multiple of 32 and a remainder into one number: 67 splits into 64 and 3
            // and is shown as keys 64..67.
            case OP_SETARRAY: note = format("keys %u..%u", bx / 32 * 32, bx / 32 * 32 + bx % 32); break;
            case OP_SETARRAYOPEN: note = format("keys from %u", bx / 32 * 32); break;
            case OP_RETURN: if (c == 1) note = "from subroutine"; break;
            // Builds the same path that the nested function's own heading carries, so the reader
            // can search for it.
            case OP_CLOSURE: note = format("function %s/%u", path.c_str(), bx); break;
            default: break;
        }
        out += format("  %5zu  [%d]  %-13s %-14s%s%s\n", pc, line, kOpNames[o], operands.c_str(),
                      note.empty() ? "" : "; ", note.c_str());
    }
    if (!p.constants.empty()) {
        out += "  constants:\n";
        for (size_t k = 0; k < p.constants.size(); ++k)
            out += format("    %zu  %s\n", k, constantText(p, uint32_t(k)).c_str());
    }
    if (!p.locals.empty()) {
        out += "  locals:\n";
        for (const LocalVarInfo& v : p.locals)
            out += format("    %-16s %d..%d\n", v.name.c_str(), v.startPc, v.endPc);
    }
    if (!p.upvalueNames.empty()) {
        out += "  upvalues:\n";
        for (size_t u = 0; u < p.upvalueNames.size(); ++u) out += format("    %zu  %s\n", u, p.upvalueNames[u].c_str());
    }
    // Each nested function gets its index appended to the path, in the order that OP_CLOSURE
    // refers to.
    for (size_t n = 0; n < p.protos.size(); ++n)
        disassembleOne(*p.protos[n], path + "/" + std::to_string(n), out);
}

// Bounds-checked big-endian reading of the applet records.
class RecordReader {
public:
    // Keeps a reference to the data, which must outlive the reader. pos may not exceed the size,
    // because take() subtracts it.
    RecordReader(const std::string& d, size_t pos) : d_(d), pos_(pos) {}
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    bool atEnd() const { return pos_ >= d_.size(); }
    // take() has already moved pos_ on, so the byte lies just behind it. The cast to uint8_t
    // prevents sign extension; u16() and u32() work the same way.
    uint32_t u8() { return take(1) ? uint8_t(d_[pos_ - 1]) : 0; }
    uint32_t u16() { return take(2) ? uint32_t(uint8_t(d_[pos_ - 2])) << 8 | uint8_t(d_[pos_ - 1]) : 0; }
    // Reinterprets the 16 bits as signed, so 0xFFFF becomes -1.
    int32_t i16() { return int16_t(u16()); }
    uint32_t u32() {
        if (!take(4)) return 0;
        const char* p = d_.data() + pos_ - 4;
        return uint32_t(uint8_t(p[0])) << 24 | uint32_t(uint8_t(p[1])) << 16 | uint32_t(uint8_t(p[2])) << 8 | uint8_t(p[3]);
    }
    double f64() {
        // The declarators are evaluated from left to right, so the high word is read first, as
        // big-endian order demands.
        uint64_t hi = u32(), lo = u32();
        uint64_t bits = hi << 32 | lo;
        double v;
        // Copies the bit pattern; reading it through a converted pointer would break the aliasing
        // rules.
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // Reads up to a zero byte and steps over it. A missing terminator counts as a failure. After
    // an earlier failure pos_ is at the end, so the search finds nothing and this fails as well.
    std::string text() {
        size_t end = d_.find('\0', pos_);
        if (end == std::string::npos) {
            ok_ = false;
            pos_ = d_.size();
            return {};
        }
        std::string s = d_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return s;
    }
    // The length is checked before the copy, so a huge count in a damaged record does not lead to
    // a huge allocation.
    std::string bytes(size_t n) {
        if (!take(n)) return {};
        return d_.substr(pos_ - n, n);
    }
    // Fractions are stored as whole millionths, so 500000 is read as 0.5.
    double millionths() { return u32() / 1000000.0; }

private:
    // Compares n with the bytes left instead of adding it to pos_, which could overflow. A failure
    // moves pos_ to the end and is permanent, so later reads cannot pick up data from the wrong
    // place.
    bool take(size_t n) {
        if (!ok_ || d_.size() - pos_ < n) {
            ok_ = false;
            pos_ = d_.size();
            return false;
        }
        pos_ += n;
        return true;
    }
    const std::string& d_;
    size_t pos_;
    bool ok_ = true;
};

// Indexed by the kind byte, in the order of Kind in directives.cpp. The bound 13 in
// declarationRecord() is the length of this list.
const char* kKindNames[] = {"bgpic", "brush", "anim", "music", "sample", "button", "key", "sprite",
                            "file", "font", "display", "video", "plugin"};

void gradientBlock(RecordReader& r, std::string& out) {
    uint32_t style = r.u8();
    double cx = r.millionths(), cy = r.millionths(), bal = r.millionths(), border = r.millionths();
    uint32_t n = r.u8();
    out += format("      gradient style %u centre %g/%g balance %g border %g, %u stops", style, cx, cy, bal, border, n);
    // Testing ok() ends the loop at the first failed read instead of printing zeros up to the
    // stored count.
    for (uint32_t i = 0; i < n && r.ok(); ++i) {
        // Read in a statement of its own, because the order in which function arguments are
        // evaluated is not fixed. The same care is needed wherever two reads feed one format()
        // call.
        uint32_t col = r.u32();
        out += format(" $%06X@%g", col, r.millionths());
    }
    out += "\n";
}

// A record starts with 33 bytes, one for the kind and eight 32-bit words, followed by a block
// whose layout depends on the kind. The name is stored elsewhere and found by an offset from the
// applet's start, which is why base is needed.
void declarationRecord(RecordReader& r, const std::string& applet, size_t base, std::string& out) {
    uint32_t kind = r.u8(), id = r.u32(), nameOff = r.u32(), nameSize = r.u32(), dataOff = r.u32(),
             dataSize = r.u32(), arg1 = r.u32(), arg2 = r.u32(), line = r.u32();
    std::string name;
    // The offset is checked first, so the subtraction that follows cannot wrap. A name outside the
    // data is listed as empty, and the listing goes on.
    if (nameSize > 0 && base + nameOff <= applet.size() && applet.size() - base - nameOff >= nameSize)
        name = applet.substr(base + nameOff, nameSize);
    // arg1 is shown as signed, so the transparency default 0xFFFFFFFF appears as -1.
    out += format("    %s %u %s arg1 %d arg2 %u line %u", kind < 13 ? kKindNames[kind] : "?", id, quote(name).c_str(),
                  int32_t(arg1), arg2, line);
    if (dataSize) out += format(" linked data %u bytes at %u", dataSize, dataOff);
    out += "\n";
    // The reads must mirror the bytes written in directives.cpp one for one, since the next
    // declaration begins where this one ends.
    switch (kind) {
        case 0: {
            uint32_t fill = r.u8(), color = r.u32(), end = r.u32();
            int32_t angle = r.i16();
            uint32_t tb = r.u32(), tx = r.u32(), ty = r.u32();
            out += format("      fillstyle %u colour $%06X end $%06X angle %d texture %u %u/%u\n", fill, color, end,
                          angle, tb, tx, ty);
            gradientBlock(r, out);
            uint32_t sw = r.u32(), sh = r.u32();
            out += format("      scale %ux%u smooth %u\n", sw, sh, r.u32());
            break;
        }
        case 1: {
            int32_t w = r.i16(), h = r.i16(), x = r.i16(), y = r.i16(), ga = r.i16();
            uint32_t hw = r.u8(), sw = r.u32(), sh = r.u32(), sm = r.u32();
            out += format("      %dx%d at %d/%d globalalpha %d hardware %u scale %ux%u smooth %u\n", w, h, x, y, ga,
                          hw, sw, sh, sm);
            break;
        }
        case 2: {
            uint32_t fd = r.u8();
            int32_t w = r.i16(), h = r.i16(), fr = r.i16(), fpr = r.i16(), x = r.i16(), y = r.i16();
            uint32_t skip = r.u8(), de = r.u8();
            out += format("      fromdisk %u %dx%d frames %d fpr %d at %d/%d skiploopframes %u deinterlace %u\n", fd,
                          w, h, fr, fpr, x, y, skip, de);
            break;
        }
        case 5: {
            int32_t x = r.i16(), y = r.i16(), w = r.i16(), h = r.i16();
            out += format("      %d/%d %dx%d\n", x, y, w, h);
            break;
        }
        case 7: {
            int32_t w = r.i16(), h = r.i16(), fr = r.i16(), fpr = r.i16(), x = r.i16(), y = r.i16();
            out += format("      %dx%d frames %d fpr %d at %d/%d\n", w, h, fr, fpr, x, y);
            break;
        }
        case 10: {
            uint32_t bg = r.u32();
            // Read as signed, so the default position is shown as -100000 and not as a large
            // unsigned number.
            int32_t x = int32_t(r.u32()), y = int32_t(r.u32());
            uint32_t w = r.u32(), h = r.u32(), col = r.u32(), flags = r.u32(), mask = r.u32(), sw = r.u32(), sh = r.u32();
            out += format("      bgpic %u at %d/%d %ux%u colour $%06X flags $%X mask $%X scale %ux%u\n", bg, x, y, w, h,
                          col, flags, mask, sw, sh);
            // The two lists follow each other in this order, each with its own count, which is
            // present even when the list is empty.
            for (const char* what : {"drag", "size"}) {
                uint32_t n = r.u32();
                if (n > 64) {
                    out += "      (too many regions)\n";
                    return;
                }
                for (uint32_t i = 0; i < n && r.ok(); ++i) {
                    uint32_t t = r.u32(), rx = r.u32(), ry = r.u32(), rw = r.u32(), rh = r.u32();
                    out += format("      %s region type %u %d/%d %ux%u\n", what, t, int32_t(rx), int32_t(ry), rw, rh);
                }
            }
            // The inner call reads the 16-bit length before bytes() takes that many.
            std::string title = r.bytes(r.u16());
            uint32_t fill = r.u8(), end = r.u32();
            int32_t angle = r.i16();
            uint32_t tb = r.u32(), tx = r.u32(), ty = r.u32();
            out += format("      title %s fillstyle %u end $%06X angle %d texture %u %u/%u\n", quote(title).c_str(), fill,
                          end, angle, tb, tx, ty);
            gradientBlock(r, out);
            std::string pub = r.bytes(r.u16());
            out += format("      pubscreen %s orientation %u\n", quote(pub).c_str(), r.u8());
            break;
        }
        // The other kinds have no block of their own; their settings, if they have some, are in
        // arg1 and arg2.
        default: break;
    }
}

bool dumpApplet(const std::string& d, size_t base, std::string& out, std::string& error) {
    // base may not exceed the size, or the subtraction would wrap. Five bytes are the signature
    // and at least one record code. The signature contains a zero byte, so its length is given
    // explicitly.
    if (d.size() - base < 5 || d.compare(base, 4, std::string("LVA\0", 4)) != 0) {
        error = "not an applet";
        return false;
    }
    RecordReader r(d, base + 4);
    // Ends at the bytecode record or with an error; what follows the bytecode is not listed.
    for (;;) {
        // Positions are counted from the applet's start, so they stay the same when it is attached
        // to a player.
        size_t at = r.pos() - base;
        uint32_t code = r.u8();
        if (!r.ok()) {
            error = "the applet ends before its bytecode record";
            return false;
        }
        out += format("record %u at %zu: ", code, at);
        switch (code) {
            case 0: {
                uint32_t n = r.u32();
                // The content is dropped, but the read still moves past it and notices a length
                // that runs beyond the data.
                r.bytes(n);
                out += format("skipped data, %u bytes\n", n);
                break;
            }
            case 1: {
                uint32_t n = r.u32();
                std::string chunk = r.bytes(n);
                out += format("bytecode, %u bytes\n", n);
                // Leaves the switch, so a cut-off chunk is reported by the check after it as an
                // incomplete record and not as broken bytecode.
                if (!r.ok()) break;
                Prototype p;
                std::string why;
                bool big = false;
                if (!readChunk(chunk, p, why, &big)) {
                    error = "broken bytecode: " + why;
                    return false;
                }
                out += big ? "chunk: big-endian\n" : "chunk: little-endian\n";
                disassemble(p, out);
                return true;
            }
            case 2: {
                uint32_t n = r.u32();
                out += format("declarations, %u\n", n);
                for (uint32_t i = 0; i < n && r.ok(); ++i) declarationRecord(r, d, base, out);
                break;
            }
            case 3: { int32_t w = r.i16(); out += format("display size %dx%d\n", w, r.i16()); break; }
            case 4: { std::string t = r.bytes(r.u16()); out += "skipped text " + quote(t) + "\n"; break; }
            case 5: out += format("display colour $%06X\n", r.u32()); break;
            case 6: { int32_t x = int32_t(r.u32()); out += format("display position %d/%d\n", x, int32_t(r.u32())); break; }
            case 7: out += "desktop mode\n"; break;
            // The two records share one layout, except that 27 adds a chunk name to each entry.
            case 8: case 27: {
                uint32_t n = r.u32();
                out += format("line map, %u entries\n", n);
                for (uint32_t i = 0; i < n && r.ok(); ++i) {
                    uint32_t first = r.u32(), last = r.u32(), baseLine = r.u32();
                    std::string file = r.text();
                    std::string chunk = code == 27 ? r.text() : std::string("(applet)");
                    out += format("    lines %u..%u -> %s from %u, chunk %s\n", first, last, quote(file).c_str(),
                                  baseLine + 1, quote(chunk).c_str());
                }
                break;
            }
            case 9: {
                uint32_t n = r.u32();
                out += format("labels, %u\n", n);
                for (uint32_t i = 0; i < n && r.ok(); ++i) {
                    uint32_t value = r.u32();
                    out += format("    %s = %u\n", r.text().c_str(), value);
                }
                break;
            }
            case 10: { uint32_t ma = r.u8(); out += format("version %u.%u\n", ma, r.u8()); break; }
            case 11: case 12: case 13: case 14: case 15: out += format("info %u: %s\n", code - 10, quote(r.text(), 255).c_str()); break;
            case 16: out += format("display mode %u\n", r.u8()); break;
            case 17: {
                uint32_t kind = r.u8();
                out += format("backfill kind %u", kind);
                // Number of 32-bit words for each kind, matching what options() in directives.cpp
                // writes for color, gradient, texture and picture. An unlisted kind reads no
                // words.
                int words = kind == 1 ? 1 : kind == 2 ? 2 : kind == 3 ? 1 : kind == 4 ? 5 : 0;
                for (int i = 0; i < words; ++i) out += format(" %u", r.u32());
                if (kind == 4) out += format(" scale %u", r.u8());
                out += "\n";
                break;
            }
            case 18: case 19: case 20: case 24: case 25: case 30: out += format("display flag record, %u\n", r.u8()); break;
            case 21: out += format("hide title bar %u\n", r.u8()); break;
            case 22: { int32_t w = r.i16(); out += format("screen size %dx%d\n", w, r.i16()); break; }
            case 23: out += format("screen depth %u\n", r.u8()); break;
            case 26: {
                uint32_t n = r.u32();
                // Read just to step over it; the value is not shown.
                r.u32();
                out += format("linked files, %u\n", n);
                for (uint32_t i = 0; i < n && r.ok(); ++i) {
                    std::string name = r.text();
                    uint32_t size = r.u32();
                    // This value marks an entry whose data lies elsewhere: a size and an offset
                    // follow. Otherwise the word is the size itself and the data comes next, to be
                    // skipped.
                    if (size == 0xFFFFFFFF) {
                        uint32_t s = r.u32();
                        out += format("    %s: %u bytes at %u\n", quote(name).c_str(), s, r.u32());
                    } else {
                        r.bytes(size);
                        out += format("    %s: %u bytes\n", quote(name).c_str(), size);
                    }
                }
                break;
            }
            case 28: {
                uint32_t e = r.u8(), w = r.u32(), h = r.u32();
                out += format("display scaling engine %u %ux%u smooth %u\n", e, w, h, r.u8());
                break;
            }
            case 29: out += "settings locked\n"; break;
            case 31: {
                out += "constants\n";
                // The list has no count and ends with an empty name. text() also returns an empty
                // string on failure, so cut-off data ends the loop too.
                for (;;) {
                    std::string name = r.text();
                    if (name.empty() || !r.ok()) break;
                    // A type byte of zero means an eight-byte number; other values mean a
                    // zero-terminated text.
                    if (r.u8() == 0)
                        out += format("    #%s = %.17g\n", name.c_str(), r.f64());
                    else
                        out += format("    #%s = %s\n", name.c_str(), quote(r.text()).c_str());
                }
                break;
            }
            case 32: out += format("runtime flags $%X\n", r.u32()); break;
            // Without a length there is no way to step over an unknown record, so the listing has
            // to stop here.
            default:
                error = format("unknown record %u", code);
                return false;
        }
        // Reads inside the cases are mostly unchecked, so the last line listed before this error
        // may show zeros in place of missing values.
        if (!r.ok()) {
            error = "the applet ends inside a record";
            return false;
        }
    }
}

}  // namespace

// Starts the path at "main", from which nested functions get names such as main/0.
void disassemble(const Prototype& p, std::string& out) { disassembleOne(p, "main", out); }

bool dumpFile(const std::string& bytes, std::string& out, std::string& error) {
    // The size is tested first, so memcmp() never reads beyond a shorter input.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), CHUNK_SIGNATURE, 4) == 0) {
        Prototype p;
        bool big = false;
        if (!readChunk(bytes, p, error, &big)) return false;
        out += big ? "chunk: big-endian\n" : "chunk: little-endian\n";
        disassemble(p, out);
        return true;
    }
    // The compressed form is unpacked into a complete applet, so it is then listed from offset 0.
    if (bytes.size() >= 4 && bytes.compare(0, 4, std::string("LVZ\0", 4)) == 0) {
        std::string plain;
        if (!inflateApplet(bytes, plain, error)) return false;
        out += format("compressed applet, %zu bytes unpacked\n", plain.size());
        return dumpApplet(plain, 0, out, error);
    }
    if (bytes.size() >= 4 && bytes.compare(0, 4, std::string("LVA\0", 4)) == 0) return dumpApplet(bytes, 0, out, error);
    // Tried after the direct signatures; a negative result means that no attached applet was
    // found.
    int64_t linked = findLinkedApplet(bytes);
    if (linked >= 0) {
        out += format("player with a linked applet at offset %lld\n", (long long)linked);
        // inflateApplet() takes a string that begins with the applet, so the player in front is
        // cut off first.
        std::string rest = bytes.substr(size_t(linked));
        if (rest.compare(0, 4, std::string("LVZ\0", 4)) == 0) {
            std::string plain;
            if (!inflateApplet(rest, plain, error)) return false;
            return dumpApplet(plain, 0, out, error);
        }
        // Passes the whole file with the offset as base, which lets name offsets be resolved from
        // the applet's start.
        return dumpApplet(bytes, size_t(linked), out, error);
    }
    error = "not an applet, a linked player or a bytecode chunk";
    return false;
}

}  // namespace lvc

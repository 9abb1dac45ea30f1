// Tests of the chunk writer and reader, the applet container, compression,
// linking into a player executable, and the disassembler on broken input.
#include <cstring>

#include <gtest/gtest.h>

#include "runtime/linked_marker.h"
#include "tools/lvc/applet.h"
#include "tools/lvc/disasm.h"
#include "tools/lvc/test_util.h"

namespace lvc {
namespace {

using test::compileOk;

// Compiles small programs and checks the bytes made from them, first as chunks, then as applets,
// compressed applets and applets linked to a player. Most tests write a form, read it back or
// compare it with literal bytes, then damage it and expect an error. This program is the common
// input; it has text and number constants, a nested vararg function, a loop and a table, so that
// the chunk holds nested prototypes, locals and constants of both kinds. expectSamePrototypes and
// recordCodes are the shared helpers for comparing results.
const char* kProgram = R"(
const GREETING = "hi", LIMIT = 3
local function count(n, ...)
    local total = n
    for i = 0, arg.n - 1 do total = total + arg[i] end
    return total
end
DebugPrint(#GREETING, count(1, 2, 3), {1, 2, x = #LIMIT})
)";

// b was read back: nested prototypes there carry the inherited source.
void expectSamePrototypes(const Prototype& a, const Prototype& b) {
    if (a.source) {
        EXPECT_EQ(a.source, b.source);
    }
    EXPECT_EQ(a.lineDefined, b.lineDefined);
    EXPECT_EQ(a.numUpvalues, b.numUpvalues);
    EXPECT_EQ(a.numParams, b.numParams);
    EXPECT_EQ(a.isVararg, b.isVararg);
    EXPECT_EQ(a.maxStack, b.maxStack);
    EXPECT_EQ(a.lineInfo, b.lineInfo);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.upvalueNames, b.upvalueNames);
    // The sizes are asserted before the loops index both vectors. A fatal assertion returns from
    // the function, which is why this helper has to be void.
    ASSERT_EQ(a.constants.size(), b.constants.size());
    for (size_t i = 0; i < a.constants.size(); ++i) {
        EXPECT_EQ(a.constants[i].kind, b.constants[i].kind);
        EXPECT_EQ(a.constants[i].text, b.constants[i].text);
        // Compares the bits, so 0 and -0 count as different and a NaN matches itself.
        EXPECT_EQ(std::memcmp(&a.constants[i].number, &b.constants[i].number, 8), 0);
    }
    ASSERT_EQ(a.locals.size(), b.locals.size());
    for (size_t i = 0; i < a.locals.size(); ++i) {
        EXPECT_EQ(a.locals[i].name, b.locals[i].name);
        EXPECT_EQ(a.locals[i].startPc, b.locals[i].startPc);
        EXPECT_EQ(a.locals[i].endPc, b.locals[i].endPc);
    }
    ASSERT_EQ(a.protos.size(), b.protos.size());
    // A fatal failure in a nested call ends only that call; the remaining prototypes are still
    // compared.
    for (size_t i = 0; i < a.protos.size(); ++i) expectSamePrototypes(*a.protos[i], *b.protos[i]);
}

TEST(Chunk, HeaderBytesInBothOrders) {
    CompileOutput out = compileOk(kProgram);
    std::string le = writeChunk(*out.main, false);
    std::string be = writeChunk(*out.main, true);
    const unsigned char header[] = {0x1B, 'L', 'V', 'B', 1, 4, 4, 4, 6, 8, 9, 9, 8};
    // 21 is the 13 header bytes plus the 8-byte test number, after which the main function starts.
    ASSERT_GE(le.size(), 21u);
    EXPECT_EQ(std::memcmp(le.data(), header, sizeof header), 0);
    // Byte 4 tells the byte order: 1 in the little-endian header above, 0 here.
    EXPECT_EQ(be[4], 0);
    const unsigned char beTest[] = {0x41, 0x7D, 0xF5, 0xE7, 0x68, 0x93, 0x09, 0xB6};
    EXPECT_EQ(std::memcmp(be.data() + 13, beTest, 8), 0);
    EXPECT_EQ(le.size(), be.size());
    // The main function carries its source; nested ones inherit it (absent string).
    uint32_t len;
    std::memcpy(&len, le.data() + 21, 4);
    // The stored length includes the terminating zero.
    EXPECT_EQ(len, 6u);  // "t.lvs" + 0
    EXPECT_EQ(std::string(le.data() + 25, 5), "t.lvs");
}

TEST(Chunk, ReadBackGivesTheSamePrototypesInBothOrders) {
    CompileOutput out = compileOk(kProgram);
    for (bool big : {false, true}) {
        Prototype back;
        std::string error;
        // Starts with the wrong answer, so the check below passes only if readChunk really sets
        // it.
        bool wasBig = !big;
        ASSERT_TRUE(readChunk(writeChunk(*out.main, big), back, error, &wasBig)) << error;
        EXPECT_EQ(wasBig, big);
        expectSamePrototypes(*out.main, back);
        ASSERT_EQ(back.protos.size(), 1u);
        EXPECT_EQ(back.protos[0]->source, std::optional<std::string>("t.lvs"));
        // The nested function read back now has a source of its own. The bytes can match only if
        // the writer leaves out a source equal to the parent's.
        EXPECT_EQ(writeChunk(back, big), writeChunk(*out.main, big));
    }
}

TEST(Chunk, ReaderRejectsEveryTruncationAndBadCounts) {
    CompileOutput out = compileOk(kProgram);
    std::string chunk = writeChunk(*out.main);
    // Covers every proper prefix, from the empty string to one byte short.
    for (size_t n = 0; n < chunk.size(); ++n) {
        Prototype p;
        std::string error;
        EXPECT_FALSE(readChunk(chunk.substr(0, n), p, error)) << n;
    }
    std::string huge = chunk;
    // The main function's line-info count: a count the data cannot hold is refused.
    size_t countAt = 21 + 4 + 6 + 4 + 4;
    // Offset 39 takes the bytes FF FF FF 7F, which read little-endian are 2147483647: the largest
    // positive 32-bit count, so it cannot be refused for being negative.
    huge[countAt] = char(0xFF);
    huge[countAt + 1] = char(0xFF);
    huge[countAt + 2] = char(0xFF);
    huge[countAt + 3] = char(0x7F);
    Prototype p;
    std::string error;
    EXPECT_FALSE(readChunk(huge, p, error));
    // The exact message shows that the count itself was refused and not a later read past the end.
    EXPECT_EQ(error, "count larger than the data");
}

TEST(Chunk, VerifierCatchesBrokenPrototypes) {
    CompileOutput out = compileOk("local x = 1\nif x then f() end");
    std::string why;
    // The untouched prototype has to pass, or the failures below would prove nothing about the
    // mutations.
    ASSERT_TRUE(verifyPrototype(*out.main, why)) << why;
    struct Mutation {
        const char* name;
        void (*apply)(Prototype&);
    } mutations[] = {
        {"no final RETURN", [](Prototype& p) { p.code.back() = vm::encodeABC(vm::OP_MOVE, 0, 0, 0); }},
        {"max stack 251", [](Prototype& p) { p.maxStack = 251; }},
        {"register out of range", [](Prototype& p) { p.code[0] = vm::encodeABC(vm::OP_MOVE, p.maxStack, 0, 0); }},
        {"jump out of code", [](Prototype& p) { p.code.insert(p.code.begin(), vm::encodeJump(100000)); p.lineInfo.push_back(1); }},
        {"test without jump", [](Prototype& p) { p.code.insert(p.code.begin(), vm::encodeABC(vm::OP_TEST, 0, 0, 0)); p.lineInfo.push_back(1); }},
        {"line info size", [](Prototype& p) { p.lineInfo.pop_back(); }},
    };
    for (const Mutation& m : mutations) {
        // Writing and reading back gives a fresh deep copy for each mutation, so the damage does
        // not add up. The mutations that insert an instruction also add a line-info entry;
        // otherwise the size mismatch alone could make the verifier fail.
        Prototype copy;
        std::string e;
        ASSERT_TRUE(readChunk(writeChunk(*out.main), copy, e));
        m.apply(copy);
        EXPECT_FALSE(verifyPrototype(copy, why)) << m.name;
    }
}

// Reads the records of an applet in order: returns the record codes.
std::vector<int> recordCodes(const std::string& applet) {
    std::vector<int> codes;
    std::string listing, error;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(dumpFile(applet, listing, error)) << error;
    size_t at = 0;
    while ((at = listing.find("record ", at)) != std::string::npos) {
        codes.push_back(std::atoi(listing.c_str() + at + 7));
        // Steps over the word just found, or the search would find it again forever.
        at += 7;
    }
    return codes;
}

TEST(Applet, LayoutVersionFirstBytecodeLastThenEof) {
    // The label is added so that a label record, code 9, appears among the records.
    CompileOutput out = compileOk(std::string(kProgram) + "::mylabel::\n");
    std::string applet = writeApplet(out.applet);
    EXPECT_EQ(applet.substr(0, 4), std::string("LVA\0", 4));
    // The first byte, 0x0A, is the code of record 10, which heads the list expected below.
    EXPECT_EQ(applet.substr(4, 3), std::string("\x0A\x05\x03", 3));
    EXPECT_EQ(applet.substr(applet.size() - 4), std::string("\0EOF", 4));
    std::string chunk = out.applet.chunk;
    // The chunk ends right before the four-byte end mark, so its start is found by counting back
    // from the end.
    size_t chunkAt = applet.size() - 4 - chunk.size();
    EXPECT_EQ(applet.substr(chunkAt), chunk + std::string("\0EOF", 4));
    // A record starts with its code and a four-byte length, so the code of the bytecode record
    // lies five bytes before its data.
    EXPECT_EQ(uint8_t(applet[chunkAt - 5]), 1);
    EXPECT_EQ(recordCodes(applet), (std::vector<int>{10, 31, 9, 27, 1}));
}

TEST(Applet, RecordContentsAreByteExact) {
    AppletContent c;
    c.info[1] = "$VER: demo 1.0";
    c.constants.push_back({"speed", false, 4, ""});
    c.constants.push_back({"name", true, 0, "Ab"});
    c.labels.emplace_back("start", 7);
    c.lineMap.push_back({1, 9, 0, "a.lvs", "a.lvs"});
    c.linkedFiles.emplace_back("data.txt", "xyz");
    c.chunk = "CHUNK";
    std::string applet = writeApplet(c);
    // Each expected piece gives its length explicitly, because the literals contain zero bytes
    // that would otherwise end them; a changed literal needs a changed length.
    std::string expected = std::string("LVA\0\x0A\x05\x03", 7);
    // The leading dollar sign of the text is expected as the byte FF.
    expected += std::string("\x0C\xFFVER: demo 1.0\0", 16);
    expected += std::string("\x1A\0\0\0\x01\0\0\0\0data.txt\0\0\0\0\x03xyz", 25);
    // The number 4 is stored as a big-endian double, 40 10 and six zeros. The literal is split
    // before "Ab" because A and b are hex digits and would be taken into the \x01 escape; "CHUNK"
    // below is split for the same reason.
    expected += std::string("\x1Fspeed\0\0\x40\x10\0\0\0\0\0\0name\0\x01" "Ab\0\0", 26);
    expected += std::string("\x09\0\0\0\x01\0\0\0\x07start\0", 15);
    expected += std::string("\x1B\0\0\0\x01\0\0\0\x01\0\0\0\x09\0\0\0\0a.lvs\0a.lvs\0", 29);
    expected += std::string("\x01\0\0\0\x05" "CHUNK\0EOF", 14);
    EXPECT_EQ(applet, expected);
}

TEST(Applet, DeclarationsPointIntoTheSkippedRecord) {
    CompileOptions options;
    // Serves the picture from memory, so the test needs no file on disk; any other path fails to
    // read.
    options.readFile = [](const std::string& path, std::string& bytes) {
        if (path != "pic.png") return false;
        bytes = "PNGDATA";
        return true;
    };
    CompileOutput out = compileOk(
        "applet brush 3, \"pic.png\", {link = true, transparency = #RED, x = -5, globalalpha = 128}\n"
        "applet key 1, \"ESC\"\n"
        "applet display 1, {title = \"Demo\", width = 320, borderless = true, sizeable = false}\n",
        options);
    const auto& decls = out.applet.declarations;
    ASSERT_EQ(decls.size(), 3u);
    // The built-in constant #RED was resolved while the directive was applied.
    EXPECT_EQ(decls[0].arg1, 0xFF0000u);
    EXPECT_EQ(decls[0].line, 1u);
    // brush record: width, height, x, y, globalalpha (i16), hardware (u8), scale w/h/smooth (u32)
    const unsigned char brush[23] = {0, 0, 0, 0, 0xFF, 0xFB, 0, 0, 0, 0x80, 0};
    // x = -5 appears as FF FB and globalalpha 128 as 00 80. The array is longer than its
    // initializer, so the last 12 bytes, the three scale fields, are zero.
    EXPECT_EQ(decls[0].specific, std::string(reinterpret_cast<const char*>(brush), sizeof brush));
    std::string applet = writeApplet(out.applet);
    // Locate the declaration of brush 3 and follow its offsets.
    size_t rec = applet.find(std::string("\x02\0\0\0\x03\x01\0\0\0\x03", 10));
    ASSERT_NE(rec, std::string::npos);
    auto u32 = [&](size_t at) {
        // The cast to uint8_t comes first because char may be signed, and a byte above 7F would
        // then spread its sign into the higher bits.
        return uint32_t(uint8_t(applet[at])) << 24 | uint32_t(uint8_t(applet[at + 1])) << 16 |
               uint32_t(uint8_t(applet[at + 2])) << 8 | uint8_t(applet[at + 3]);
    };
    // Skips the record code and the four-byte count, which leaves d at the first declaration.
    size_t d = rec + 5;
    // The declaration holds pairs of offset and length, and the offsets count from the start of
    // the applet, not of the record.
    EXPECT_EQ(applet.substr(u32(d + 5), u32(d + 9)), "pic.png");
    EXPECT_EQ(applet.substr(u32(d + 13), u32(d + 17)), "PNGDATA");
    // display 1: active by default, borderless set, both flags decided by the script
    const std::string& disp = decls[2].specific;
    // The second word is 3 although sizeable is false: it marks which flags the script gave, not
    // their values.
    EXPECT_EQ(disp.substr(24, 8), std::string("\0\0\x04\x01\0\0\0\x03", 8));
}

TEST(Applet, CompressedApplets) {
    CompileOutput out = compileOk(kProgram);
    std::string plain = writeApplet(out.applet);
    std::string packed;
    ASSERT_TRUE(compressApplet(plain, packed));
    EXPECT_EQ(packed.substr(0, 8), std::string("LVZ\0\0\0\0\0", 8));
    EXPECT_EQ(uint8_t(packed[8]), 0x78);  // zlib header
    std::string back, error;
    ASSERT_TRUE(inflateApplet(packed, back, error)) << error;
    EXPECT_EQ(back, plain);
    // A stream that is cut short has to be reported, not returned as partial data.
    EXPECT_FALSE(inflateApplet(packed.substr(0, packed.size() - 6), back, error));
}

TEST(Applet, LinkingPatchesTheMarkerOfACopiedPlayer) {
    std::string marker(rt::kMarkerText);
    marker.resize(rt::kMarkerTextSize, '\0');
    // Placeholder for the applet's offset, which linking overwrites; it sits between the padded
    // text and the magic bytes.
    marker += std::string("\xDE\xAD\xC0\xDE", 4);
    marker.append(reinterpret_cast<const char*>(rt::kMarkerMagic), 8);
    std::string player = std::string(1000, 'x') + marker + std::string(500, 'y');
    std::string applet = writeApplet(compileOk(kProgram).applet);
    std::string linked, error;
    ASSERT_TRUE(linkApplet(player, applet, linked, error)) << error;
    EXPECT_EQ(linked.size(), player.size() + applet.size());
    // 1000 + 32 + 4 + 8 + 500 is 1544, or 0x0608, stored big-endian in place of the placeholder.
    EXPECT_EQ(linked.substr(1000 + 32, 4), std::string("\0\0\x06\x08", 4));  // 1544, the player size
    EXPECT_EQ(linked.substr(player.size()), applet);
    EXPECT_EQ(findLinkedApplet(linked), int64_t(player.size()));
    std::string listing;
    EXPECT_TRUE(dumpFile(linked, listing, error)) << error;
    // A player without the marker, or already linked, is refused.
    EXPECT_FALSE(linkApplet(std::string(2000, 'x'), applet, linked, error));
    // Two markers are refused as well.
    EXPECT_FALSE(linkApplet(player + marker, applet, linked, error));
    std::string again;
    // This prefix is the player without its applet, but its marker already holds an offset in
    // place of the placeholder.
    EXPECT_FALSE(linkApplet(linked.substr(0, player.size()), applet, again, error));
}

TEST(Disassembler, BrokenAppletsGiveAnErrorNotACrash) {
    CompileOutput out = compileOk(std::string(kProgram) + "applet display 1, {title = \"x\"}\n");
    std::string applet = writeApplet(out.applet);
    std::string listing, error;
    ASSERT_TRUE(dumpFile(applet, listing, error)) << error;
    EXPECT_NE(listing.find("CLOSURE"), std::string::npos);
    EXPECT_NE(listing.find("title \"x\""), std::string::npos);
    // Tries every third length; the bound leaves out cuts that remove only the four-byte end mark
    // or part of it.
    for (size_t n = 0; n + 4 < applet.size(); n += 3) {
        std::string l, e;
        EXPECT_FALSE(dumpFile(applet.substr(0, n), l, e)) << n;
    }
    std::string bad = applet;
    // Byte 7 follows the four magic bytes and the three-byte version record, so it is the code of
    // the second record.
    bad[7] = char(99);
    EXPECT_FALSE(dumpFile(bad, listing, error));
    EXPECT_FALSE(dumpFile("hello", listing, error));
}

}  // namespace
}  // namespace lvc

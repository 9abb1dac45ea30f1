// Applet container writer for tests.
#include "tests/support/applet_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "tools/lvc/chunk.h"
#include "tools/lvc/compiler.h"

namespace testsupport {

// Chained calls append to one byte vector, which is then handed out or written to a file; the free
// functions compile script text to a chunk and run it in a VM. Numbers wider than a byte go out
// high byte first, and the bytes land in call order. Nothing checks the order or content of the
// records, which lets a test build a broken container.
AppletBuilder::AppletBuilder(bool withMagic) {
    // The explicit length keeps the zero byte, which a plain C string would lose.
    if (withMagic) raw(std::string("LVA\0", 4));
}

AppletBuilder& AppletBuilder::u8(uint8_t v) {
    data_.push_back(v);
    return *this;
}

AppletBuilder& AppletBuilder::i16(int16_t v) {
    // For example, -2 becomes 0xFFFE and is written as FF FE.
    uint16_t u = static_cast<uint16_t>(v);
    return u8(static_cast<uint8_t>(u >> 8)).u8(static_cast<uint8_t>(u));
}

AppletBuilder& AppletBuilder::u32(uint32_t v) {
    return u8(static_cast<uint8_t>(v >> 24)).u8(static_cast<uint8_t>(v >> 16)).u8(static_cast<uint8_t>(v >> 8)).u8(
        static_cast<uint8_t>(v));
}

AppletBuilder& AppletBuilder::f64(double v) {
    uint64_t bits;
    // Copies the bit pattern without converting the value: 1.0 is written as 3F F0 and six zero
    // bytes.
    memcpy(&bits, &v, 8);
    return u32(static_cast<uint32_t>(bits >> 32)).u32(static_cast<uint32_t>(bits));
}

AppletBuilder& AppletBuilder::text(const std::string& s) { return raw(s).u8(0); }

AppletBuilder& AppletBuilder::ltext(const std::string& s) {
    // The field takes the low 16 bits of the size, so it matches only texts shorter than 65536
    // bytes.
    return i16(static_cast<int16_t>(s.size())).raw(s);
}

AppletBuilder& AppletBuilder::raw(const std::string& bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
}

AppletBuilder& AppletBuilder::raw(const std::vector<uint8_t>& bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
}

AppletBuilder& AppletBuilder::version(uint8_t major, uint8_t minor) { return u8(10).u8(major).u8(minor); }

AppletBuilder& AppletBuilder::bytecode(const std::vector<uint8_t>& chunk) {
    // A 3-byte chunk gives 01, then 00 00 00 03, then its three bytes and the end marker.
    u8(1).u32(static_cast<uint32_t>(chunk.size())).raw(chunk);
    return raw(std::string("\0EOF", 4));
}

void AppletBuilder::writeTo(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data_.data()), static_cast<std::streamsize>(data_.size()));
    // A failed open also sets the stream's fail state, so it needs no check of its own.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> compileChunk(const std::string& source) {
    lvc::CompileOutput out;
    lvc::Diagnostic diag;
    if (!lvc::compileText(source, "test.lvs", lvc::CompileOptions{}, out, diag))
        throw std::runtime_error("test script does not compile: " + diag.message);
    std::string chunk = lvc::writeChunk(*out.main);
    return {chunk.begin(), chunk.end()};
}

std::vector<uint8_t> dummyChunk() {
    // Compiled on the first call only; each caller gets its own copy to change.
    static const std::vector<uint8_t> chunk = compileChunk("");
    return chunk;
}

std::string runScript(vm::VmState* L, const std::string& source) {
    // Drops what an earlier run left on the stack.
    vm::vmSetTop(L, 0);
    // A failed or ended run leaves the VM's end request up (the player stops
    // there), which would end every later run at its first line.
    vm::vmRequestEnd(L, 0);
    std::vector<uint8_t> chunk = compileChunk(source);
    // A load error returns before the capture starts, so standard output is not left redirected.
    if (int err = vm::vmLoadBuffer(L, reinterpret_cast<const char*>(chunk.data()), chunk.size(), "?"))
        return "load error " + std::to_string(err);
    ::testing::internal::CaptureStdout();
    int err = vm::vmPCall(L, 0, 0, 0);
    // Moves text still in the stdio buffer into the capture before it is read.
    fflush(stdout);
    std::string out = ::testing::internal::GetCapturedStdout();
    return err ? out + "error " + std::to_string(err) : out;
}

}  // namespace testsupport

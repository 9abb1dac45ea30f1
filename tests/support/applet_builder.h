// Writes applet containers byte by byte for tests: well-formed ones and
// every kind of broken one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/vm.h"

namespace testsupport {

class AppletBuilder {
public:
    // Starts with the "LVA" magic unless `withMagic` is false.
    explicit AppletBuilder(bool withMagic = true);

    AppletBuilder& u8(uint8_t v);
    AppletBuilder& i16(int16_t v);
    AppletBuilder& u32(uint32_t v);
    AppletBuilder& f64(double v);
    AppletBuilder& text(const std::string& s);   // with terminating 0
    AppletBuilder& ltext(const std::string& s);  // u16 length, no terminator
    AppletBuilder& raw(const std::string& bytes);
    AppletBuilder& raw(const std::vector<uint8_t>& bytes);

    AppletBuilder& version(uint8_t major, uint8_t minor);  // record 10
    // Record 1 followed by the end marker that writers append.
    AppletBuilder& bytecode(const std::vector<uint8_t>& chunk);

    size_t size() const { return data_.size(); }
    const std::vector<uint8_t>& bytes() const { return data_; }
    std::string str() const { return std::string(data_.begin(), data_.end()); }
    void writeTo(const std::string& path) const;

private:
    std::vector<uint8_t> data_;
};

// The main chunk of a script (throws when it does not compile).
std::vector<uint8_t> compileChunk(const std::string& source);
// The chunk of an empty script.
std::vector<uint8_t> dummyChunk();

// Compiles and runs a script in a prepared VM; returns what it printed on
// standard output, followed by "error N" when the run failed ("load error N"
// when the chunk did not load). Each run starts afresh after a failed or
// ended one; what the script left in the VM stays.
std::string runScript(vm::VmState* L, const std::string& source);

}  // namespace testsupport

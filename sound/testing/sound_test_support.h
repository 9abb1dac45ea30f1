// Test helpers of the sound tests and benchmarks: running the reference tools, byte builders.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "io/stream.h"

namespace soundtest {

// Whether a program is on the PATH.
inline bool haveTool(const std::string& name) {
    // The shell's command -v exits with 0 only when it finds the name; its output is discarded.
    return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; its standard output.
inline std::string runTool(const std::string& command) {
    std::string out;
    // If the command cannot be started, the result is an empty string. The exit status is dropped,
    // and error output is captured only when the command itself redirects it, as with 2>&1.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the caller reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Collects bytes for hand-made files; each call appends and returns the object for chaining. The
// be and le calls differ in byte order: be32(20) appends 00 00 00 14 and le32(20) appends 14 00 00
// 00. Strings go in without their terminating zero, so a chunk tag takes exactly four bytes.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& str(const char* s) { b.insert(b.end(), s, s + std::strlen(s)); return *this; }
    Bytes& be32(uint32_t v) { for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i))); return *this; }
    Bytes& be16(uint32_t v) { b.push_back(uint8_t(v >> 8)); b.push_back(uint8_t(v)); return *this; }
    Bytes& le32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); return *this; }
    Bytes& le16(uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); return *this; }
    Bytes& u8(uint32_t v) { b.push_back(uint8_t(v)); return *this; }
    Bytes& raw(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
    Bytes& zeros(size_t n) { b.insert(b.end(), n, 0); return *this; }
};

// An 8SVX or 16SV file; body holds the file's own layout (left then right).
inline std::vector<uint8_t> svxFile(bool wide, bool stereo, uint16_t rate, const std::vector<uint8_t>& body,
                                    const std::vector<uint8_t>& extraChunk = {}) {
    Bytes f;
    f.str("FORM").be32(0).str(wide ? "16SV" : "8SVX");
    // The fields add up to the declared 20 bytes: 12 zeros, 2 for the rate, two single bytes and 4
    // for the last value.
    f.str("VHDR").be32(20).zeros(12).be16(rate).u8(1).u8(0).be32(0x10000);
    if (!extraChunk.empty()) f.raw(extraChunk);
    if (stereo) f.str("CHAN").be32(4).be32(6);
    f.str("BODY").be32(static_cast<uint32_t>(body.size())).raw(body);
    // The size field was written as 0 and is filled in once the length is known. It leaves out the
    // tag and the field itself: a mono file with an empty body has 48 bytes and stores 40.
    uint32_t formSize = static_cast<uint32_t>(f.b.size() - 8);
    for (int i = 0; i < 4; ++i) f.b[4 + i] = uint8_t(formSize >> (8 * (3 - i)));
    return f.b;
}

// A WAVE file with PCM data; dataSize overrides the data chunk's size field.
inline std::vector<uint8_t> waveFile(int channels, int bits, uint32_t rate, const std::vector<uint8_t>& data,
                                     int64_t dataSize = -1, const std::vector<uint8_t>& extraChunk = {}, uint32_t fmtSize = 16) {
    Bytes f;
    f.str("RIFF").le32(0).str("WAVE");
    f.str("fmt ").le32(fmtSize).le16(1).le16(static_cast<uint32_t>(channels)).le32(rate);
    // Byte rate and frame size are derived from the format: 2 channels of 16 bits at 48000 give
    // 192000 and 4.
    f.le32(rate * static_cast<uint32_t>(channels * bits / 8)).le16(static_cast<uint32_t>(channels * bits / 8)).le16(static_cast<uint32_t>(bits));
    // A larger fmt chunk is padded with zeros so that its contents match its declared size.
    if (fmtSize > 16) f.zeros(fmtSize - 16);
    if (!extraChunk.empty()) f.raw(extraChunk);
    // An overriding size changes only the field. The real data is still appended in full, and the
    // RIFF size below counts the real bytes.
    f.str("data").le32(dataSize < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(dataSize)).raw(data);
    uint32_t riff = static_cast<uint32_t>(f.b.size() - 8);
    for (int i = 0; i < 4; ++i) f.b[4 + i] = uint8_t(riff >> (8 * i));
    return f.b;
}

}  // namespace soundtest

// Function records through the VM's chunk writer and loader, and Base64.
#include "libs/core/dos/function_stream.h"

#include <cstdio>

#include "base/error_codes.h"
#include "io/stream.h"

namespace core {

namespace {

// Turns the function on top of the VM stack into a length-prefixed record and back. The writer
// collects the whole dump in a string first, because the length goes out before the bytes. The
// reader takes the length, fetches that many bytes through readBytes, decodes them if they are
// text, and hands the chunk to the VM's loader. The record does not say which form it has, so the
// reader must be given the same `text` value as the writer.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kLineLength = 72;

// The writer callback of vmDump; `data` is the std::string that writeFunctionRecord passes along,
// and pieces are appended in the order they come.
int appendChunk(vm::VmState*, const void* p, size_t size, void* data) {
    static_cast<std::string*>(data)->append(static_cast<const char*>(p), size);
    return 0;
}

// Gives -1 outside the alphabet, which includes "=": decodeBase64 deals with padding before it
// calls this.
int sextet(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The n bytes at the stream's position, after checking that they are there
// (so a hostile length never makes a big buffer).
bool readBytes(io::Stream* s, uint64_t n, std::string& out) {
    int64_t left = io::streamLength(s) - io::streamPosition(s);
    if (left < 0 || n > static_cast<uint64_t>(left)) return false;
    out.resize(static_cast<size_t>(n));
    return n == 0 || io::readStream(s, out.data(), static_cast<int64_t>(n)) == static_cast<int64_t>(n);
}

}  // namespace

std::string encodeBase64Lines(std::string_view data) {
    std::string out;
    // Four characters per 3 bytes, one line feed per 54 bytes (54 / 3 * 4 = 72 characters), and 8
    // to spare for the last partial group and the rounding.
    out.reserve(data.size() / 3 * 4 + data.size() / 54 + 8);
    int column = 0;
    auto put = [&](char c) {
        out += c;
        // The feed comes right after the 72nd character, so data that fills its last line ends in
        // one: 54 bytes give 73 characters.
        if (++column == kLineLength) {
            out += '\n';
            column = 0;
        }
    };
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // Three bytes make one 24-bit number that is cut into four 6-bit indexes: "Man" is
        // 0x4D616E, giving 19, 22, 5, 46, or "TWFu".
        uint32_t v = uint32_t(uint8_t(data[i])) << 16 | uint32_t(uint8_t(data[i + 1])) << 8 | uint8_t(data[i + 2]);
        put(kAlphabet[v >> 18]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put(kAlphabet[v & 63]);
    }
    // One or two bytes are left over at most. The missing ones count as zero bits and "=" fills
    // their places: "M" gives "TQ==", "Ma" gives "TWE=".
    size_t rest = data.size() - i;
    if (rest > 0) {
        uint32_t v = uint32_t(uint8_t(data[i])) << 16;
        if (rest == 2) v |= uint32_t(uint8_t(data[i + 1])) << 8;
        put(kAlphabet[v >> 18]);
        put(kAlphabet[(v >> 12) & 63]);
        put(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

bool decodeBase64(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int count = 0;    // characters in the current group
    int padding = 0;  // "=" seen
    for (unsigned char c : text) {
        if (c <= 32) continue;
        if (c == '=') {
            // Padding fills the last one or two places of a group.
            if (count < 2) return false;
            ++padding;
            // Padding shifts in six zero bits, so the bytes sit where they would in a full group:
            // "TWE=" makes 0x4D6100, and one "=" means that two bytes are taken.
            group <<= 6;
            if (++count == 4) {
                out += static_cast<char>(group >> 16);
                if (padding == 1) out += static_cast<char>((group >> 8) & 0xFF);
                count = 0;
                group = 0;
            }
            continue;
        }
        int v = sextet(c);
        // Once padding has been seen no alphabet character may follow, neither inside the group
        // ("TQ=A") nor after it.
        if (v < 0 || padding > 0) return false;
        group = (group << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            out += static_cast<char>(group >> 16);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            count = 0;
            group = 0;
        }
    }
    // One to three characters left over make an incomplete group. Empty text passes and decodes to
    // nothing.
    return count == 0;
}

int32_t writeFunctionRecord(vm::VmState* L, io::Stream* s, bool text) {
    std::string chunk;
    // The dump finishes before the stream is touched, so a function that cannot be dumped leaves
    // no partial record.
    if (int32_t err = vm::vmDump(L, appendChunk, &chunk)) return err;
    if (!text) {
        if (chunk.size() > UINT32_MAX) return ERR_WRITE;
        bool ok = io::writeU32(s, static_cast<uint32_t>(chunk.size())) &&
                  io::writeStream(s, chunk.data(), static_cast<int64_t>(chunk.size())) ==
                      static_cast<int64_t>(chunk.size());
        return ok ? 0 : ERR_WRITE;
    }
    std::string encoded = encodeBase64Lines(chunk);
    if (encoded.size() > UINT32_MAX) return ERR_WRITE;
    char length[16];
    // Eight digits hold any length up to UINT32_MAX, checked above. The line feeds are counted: a
    // 54-byte chunk encodes to 73 characters and is written as "00000049".
    snprintf(length, sizeof length, "%.8lx", static_cast<unsigned long>(encoded.size()));
    bool ok = io::writeStream(s, length, 8) == 8 && io::writeStream(s, encoded.data(), static_cast<int64_t>(encoded.size())) ==
                                                     static_cast<int64_t>(encoded.size());
    return ok ? 0 : ERR_WRITE;
}

int32_t readFunctionRecord(vm::VmState* L, io::Stream* s, bool text) {
    uint64_t n = 0;
    if (!text) {
        uint32_t length;
        if (!io::readU32(s, length)) return ERR_READRANGE;
        n = length;
    } else {
        char digits[8];
        if (io::readStream(s, digits, 8) != 8) return ERR_READRANGE;
        for (char c : digits) {
            int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (v < 0) return ERR_READFUNC;
            // Eight digits make at most 32 bits, so this cannot overflow.
            n = n * 16 + static_cast<uint64_t>(v);
        }
    }
    std::string bytes;
    if (!readBytes(s, n, bytes)) return ERR_READRANGE;
    if (text) {
        std::string chunk;
        if (!decodeBase64(bytes, chunk)) return ERR_BADBASE64;
        // From here on `bytes` holds the chunk in both forms, and one loader call serves them.
        bytes.swap(chunk);
    }
    return vm::vmLoadBuffer(L, bytes.data(), bytes.size(), "?");
}

}  // namespace core

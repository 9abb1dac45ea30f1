// A sticky-failure reader over a picture file in memory: the first read past
// the end marks it failed and every later read returns zeros, so the parsers
// need no check per field.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gfx {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool failed() const { return failed_; }
    void fail() { failed_ = true; }
    size_t position() const { return pos_; }
    size_t remaining() const { return failed_ ? 0 : size_ - pos_; }

    uint8_t u8() { const uint8_t* p = take(1); return p ? p[0] : 0; }
    uint16_t le16() { const uint8_t* p = take(2); return p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0; }
    uint32_t le32() {
        const uint8_t* p = take(4);
        return p ? uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24 : 0;
    }
    uint16_t be16() { const uint8_t* p = take(2); return p ? static_cast<uint16_t>(p[0] << 8 | p[1]) : 0; }
    uint32_t be32() {
        const uint8_t* p = take(4);
        return p ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3] : 0;
    }
    // count bytes in place, or nullptr (and failed) when fewer remain.
    const uint8_t* take(size_t count) {
        if (failed_ || count > size_ - pos_) {
            failed_ = true;
            return nullptr;
        }
        const uint8_t* p = data_ + pos_;
        pos_ += count;
        return p;
    }
    void skip(size_t count) { take(count); }
    void seek(size_t pos) {
        if (pos > size_) failed_ = true;
        else pos_ = pos;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace gfx

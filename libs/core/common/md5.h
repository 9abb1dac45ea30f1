// MD5 message digest (RFC 1321) over byte strings, incrementally or at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

class Md5 {
public:
    Md5();
    void update(const void* data, size_t length);
    // The 16-byte digest; the object must not be updated afterwards.
    std::array<uint8_t, 16> finish();

private:
    void transform(const uint8_t block[64]);
    uint32_t state_[4];
    uint64_t length_ = 0;  // bytes hashed so far
    uint8_t buffer_[64];
};

// The digest of s as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view s);

}  // namespace core

// PCM memory: every sample, module and music buffer is allocated here,
// against one byte cap, so that a lying header or a huge argument becomes
// ERR_MEM instead of a giant allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace audio {

// The most PCM bytes alive at once. PCM memory also draws on the player-wide
// memory budget (base/memory_budget.h).
constexpr uint64_t kPcmByteCap = 512ull << 20;

// Bytes currently charged against the cap.
uint64_t pcmBytesInUse();

// An owned, zero-filled byte buffer charged against the cap while it lives.
class PcmBuffer {
public:
    PcmBuffer() = default;
    ~PcmBuffer() { release(); }
    PcmBuffer(PcmBuffer&& other) noexcept;
    PcmBuffer& operator=(PcmBuffer&& other) noexcept;
    PcmBuffer(const PcmBuffer&) = delete;
    PcmBuffer& operator=(const PcmBuffer&) = delete;

    // Replaces the contents with `bytes` zero bytes; ERR_MEM (and the old
    // contents kept) when the cap or the system refuses.
    int32_t allocate(uint64_t bytes);
    void release();

    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
};

// Checked arithmetic for sizes read from files and scripts: false on overflow.
inline bool mulSize(uint64_t a, uint64_t b, uint64_t& out) { return !__builtin_mul_overflow(a, b, &out); }
inline bool addSize(uint64_t a, uint64_t b, uint64_t& out) { return !__builtin_add_overflow(a, b, &out); }

}  // namespace audio

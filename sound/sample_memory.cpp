// The capped PCM allocator.
#include "sound/sample_memory.h"

#include <atomic>
#include <new>

#include "base/error_codes.h"
#include "base/memory_budget.h"

namespace audio {
namespace {

std::atomic<uint64_t> gInUse{0};

// Reserves bytes against the cap and the player-wide budget; false when
// they do not fit one of them.
bool charge(uint64_t bytes) {
    // The size is tested before the subtraction so that cap minus bytes cannot wrap; a failed
    // exchange reloads now and repeats the test.
    uint64_t now = gInUse.load();
    do {
        if (bytes > kPcmByteCap || now > kPcmByteCap - bytes) return false;
    } while (!gInUse.compare_exchange_weak(now, now + bytes));
    if (base::reserveMemory(bytes)) return true;
    gInUse -= bytes;
    return false;
}

void uncharge(uint64_t bytes) {
    base::releaseMemory(bytes);
    gInUse -= bytes;
}

}  // namespace

uint64_t pcmBytesInUse() { return gInUse.load(); }

PcmBuffer::PcmBuffer(PcmBuffer&& other) noexcept : bytes_(std::move(other.bytes_)), size_(other.size_) {
    other.size_ = 0;
}

PcmBuffer& PcmBuffer::operator=(PcmBuffer&& other) noexcept {
    if (this != &other) {
        // Returns the old charge first; replacing the pointer alone would free the bytes but leave
        // them counted.
        release();
        bytes_ = std::move(other.bytes_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

// The new buffer is charged while the old one still counts, so replacing 300 MiB with 300 MiB
// fails under the 512 MiB cap.
int32_t PcmBuffer::allocate(uint64_t bytes) {
    if (!charge(bytes)) return ERR_MEM;
    uint8_t* p = new (std::nothrow) uint8_t[bytes ? bytes : 1]();
    if (!p) {
        uncharge(bytes);
        return ERR_MEM;
    }
    release();
    bytes_.reset(p);
    size_ = static_cast<size_t>(bytes);
    return ERR_NONE;
}

void PcmBuffer::release() {
    // size_ is the amount charged, so it is read before being cleared; the null test makes a
    // repeated call do nothing.
    if (bytes_) uncharge(size_);
    bytes_.reset();
    size_ = 0;
}

}  // namespace audio

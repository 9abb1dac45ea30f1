// The notification ring: one producer (the audio thread), consumers under a lock.
#include "sound/notifications.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace audio {
namespace {

// Passes sound notifications from one producer to the script side through a fixed ring, and wakes
// that side from a small polling thread. postNotification writes a slot and then publishes gHead;
// takeSoundNotifications copies slots and then publishes gTail, so neither index exposes a slot
// before it is ready. Posting also sets gWakeNeeded, which the waker thread turns into a call of
// its callback.
constexpr uint32_t kRingSize = 1024;  // a power of two

SoundNotification gRing[kRingSize];
std::atomic<uint32_t> gHead{0};  // next slot the producer writes
std::atomic<uint32_t> gTail{0};  // next slot a consumer reads
std::atomic<uint64_t> gDropped{0};
std::atomic<uint32_t> gWanted{0};
std::mutex gConsumers;
std::atomic<bool> gWakeNeeded{false};
std::atomic<bool> gWakerStop{false};
std::thread gWaker;

}  // namespace

void setNotificationsWanted(bool sampleEnd, bool sampleLoop, bool musicEnd) {
    // One bit per kind: NOTE_SAMPLE_END is 5, so wanting only sample ends stores 32.
    gWanted = (sampleEnd ? 1u << NOTE_SAMPLE_END : 0) | (sampleLoop ? 1u << NOTE_SAMPLE_LOOP : 0) |
              (musicEnd ? 1u << NOTE_MUSIC_END : 0);
}

bool notificationWanted(int32_t kind) { return (gWanted.load(std::memory_order_relaxed) >> kind) & 1; }

bool postNotification(const SoundNotification& n) {
    uint32_t head = gHead.load(std::memory_order_relaxed);
    // The indices run freely and wrap at 2^32, a multiple of the ring size, so the unsigned
    // difference stays right: head 2 and tail 4294967290 give 8 pending.
    if (head - gTail.load(std::memory_order_acquire) >= kRingSize) {
        gDropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    gRing[head % kRingSize] = n;
    gHead.store(head + 1, std::memory_order_release);
    gWakeNeeded.store(true, std::memory_order_release);
    return true;
}

size_t takeSoundNotifications(std::vector<SoundNotification>& out) {
    std::lock_guard<std::mutex> lock(gConsumers);
    uint32_t tail = gTail.load(std::memory_order_relaxed);
    uint32_t head = gHead.load(std::memory_order_acquire);
    size_t count = head - tail;
    for (; tail != head; ++tail) out.push_back(gRing[tail % kRingSize]);
    gTail.store(tail, std::memory_order_release);
    return count;
}

uint64_t droppedNotifications() { return gDropped.load(); }

void clearNotifications() {
    std::vector<SoundNotification> sink;
    takeSoundNotifications(sink);
    gDropped = 0;
}

void startNotificationWaker(void (*wake)()) {
    if (gWaker.joinable() || !wake) return;
    gWakerStop = false;
    gWaker = std::thread([wake] {
        while (!gWakerStop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Cleared before the call, so a notification posted while wake() runs sets it again
            // for the next round.
            if (gWakeNeeded.exchange(false)) wake();
        }
    });
}

void wakeScriptThread() { gWakeNeeded.store(true, std::memory_order_release); }

void stopNotificationWaker() {
    if (!gWaker.joinable()) return;
    gWakerStop = true;
    // After the join gWaker is no longer joinable, which lets startNotificationWaker start a new
    // thread.
    gWaker.join();
}

}  // namespace audio

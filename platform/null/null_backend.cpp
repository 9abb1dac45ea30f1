// The null backend's window system, input queue and recording audio device.
#include "platform/null/null_backend.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/os/clock.h"

namespace platform {

// ---- windows ----

bool NullWindowSystem::setClipboardText(const std::string& text) {
    clipboard_ = text;
    return true;
}

std::string NullWindowSystem::clipboardText() { return clipboard_; }

WindowId NullWindowSystem::openWindow(const WindowSpec& spec) {
    if (spec.width <= 0 || spec.height <= 0) return 0;
    NullWindowState w;
    w.spec = spec;
    w.open = true;
    windows_.push_back(std::move(w));
    return static_cast<WindowId>(windows_.size());
}

void NullWindowSystem::closeWindow(WindowId window) {
    if (window > 0 && static_cast<size_t>(window) <= windows_.size()) windows_[window - 1].open = false;
}

bool NullWindowSystem::present(WindowId window, const FrameView& frame) {
    if (window <= 0 || static_cast<size_t>(window) > windows_.size()) return false;
    NullWindowState& w = windows_[window - 1];
    if (!w.open || !frame.pixels || frame.width <= 0 || frame.height <= 0) return false;
    w.width = frame.width;
    w.height = frame.height;
    w.pixels.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    for (int y = 0; y < frame.height; ++y)
        std::copy_n(frame.pixels + y * frame.pitch, frame.width, w.pixels.begin() + static_cast<ptrdiff_t>(y) * frame.width);
    ++w.presentCount;
    return true;
}

const NullWindowState* NullWindowSystem::window(WindowId id) const {
    if (id <= 0 || static_cast<size_t>(id) > windows_.size()) return nullptr;
    return &windows_[id - 1];
}

void NullWindowSystem::reset() {
    windows_.clear();
    clipboard_.clear();
}

// ---- input ----

namespace {

// Tests push from their own thread while the script thread polls.
std::mutex inputLock;
std::deque<InputMessage> inputQueue;
constexpr int64_t kWaitSliceMicros = 5'000;

}  // namespace

bool NullInputSource::poll(InputMessage& out) {
    std::lock_guard<std::mutex> hold(inputLock);
    if (inputQueue.empty()) return false;
    out = std::move(inputQueue.front());
    inputQueue.pop_front();
    return true;
}

// Sleeps through the platform clock, so a test's manual clock moves instead.
bool NullInputSource::wait(InputMessage& out, int64_t timeoutMicros) {
    int64_t end = monotonicMicros() + std::max<int64_t>(timeoutMicros, 0);
    while (true) {
        if (poll(out)) return true;
        int64_t left = end - monotonicMicros();
        if (left <= 0) return false;
        sleepMicros(std::min(left, kWaitSliceMicros));
    }
}

void NullInputSource::wake() {
    InputMessage m;
    m.kind = InputKind::Wake;
    push(m);
}

void NullInputSource::push(const InputMessage& message) {
    std::lock_guard<std::mutex> hold(inputLock);
    inputQueue.push_back(message);
}

void NullInputSource::reset() {
    std::lock_guard<std::mutex> hold(inputLock);
    inputQueue.clear();
}

// ---- audio ----

bool NullAudioDevice::open(const AudioFormat& wanted, AudioFill fill, void* user, AudioFormat& got) {
    if (!fill || wanted.rate <= 0 || wanted.channels <= 0 || wanted.frames <= 0) return false;
    fill_ = fill;
    user_ = user;
    format_ = wanted;
    paused_ = true;
    got = wanted;
    return true;
}

void NullAudioDevice::close() {
    fill_ = nullptr;
    user_ = nullptr;
    paused_ = true;
}

void NullAudioDevice::pause(bool paused) { paused_ = paused; }

const std::vector<int16_t>& NullAudioDevice::pull(int frames) {
    block_.clear();
    if (!fill_ || frames <= 0) return block_;
    block_.assign(static_cast<size_t>(frames) * static_cast<size_t>(format_.channels), 0);
    fill_(user_, block_.data(), frames);
    recording_.insert(recording_.end(), block_.begin(), block_.end());
    return block_;
}

// ---- the backend ----

NullWindowSystem& nullWindows() {
    static NullWindowSystem windows;
    return windows;
}

NullInputSource& nullInput() {
    static NullInputSource input;
    return input;
}

NullAudioDevice& nullAudio() {
    static NullAudioDevice audio;
    return audio;
}

const Backend& nullBackend() {
    static const Backend backend{
        "null",
        [] { return true; },
        []() -> WindowSystem& { return nullWindows(); },
        []() -> InputSource& { return nullInput(); },
        []() -> AudioDevice& { return nullAudio(); },
        [] { nullAudio().close(); },
    };
    return backend;
}

}  // namespace platform

// The null backend: no window system, no sound card, no input device. It
// keeps what was presented, records what the mixer produced and delivers the
// input that tests feed it, so that rendering, sound and input run
// deterministically anywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backend.h"

namespace platform {

const Backend& nullBackend();

// What a null window shows: the last presented frame and the number of frames.
struct NullWindowState {
    WindowSpec spec;
    std::vector<uint32_t> pixels;  // width * height, 0x00RRGGBB
    int width = 0;
    int height = 0;
    int64_t presentCount = 0;
    bool open = false;
};

class NullWindowSystem : public WindowSystem {
public:
    bool hasDesktop() override { return false; }
    // Gives the default answer: none, so that callers fall back to text.
    int showMessageBox(const MessageBoxSpec&) override { return -1; }
    bool setClipboardText(const std::string& text) override;
    std::string clipboardText() override;
    WindowId openWindow(const WindowSpec& spec) override;
    void closeWindow(WindowId window) override;
    bool present(WindowId window, const FrameView& frame) override;

    // nullptr for an id that was never opened.
    const NullWindowState* window(WindowId id) const;
    void reset();

private:
    std::vector<NullWindowState> windows_;  // id - 1 indexes it
    std::string clipboard_;
};

// Input from tests (push) and from an input script (platform/null/
// input_script.h). The environment variable LV_INPUT_SCRIPT names a script
// file or pipe that the source opens when it is first used.
class NullInputSource : public InputSource {
public:
    bool poll(InputMessage& out) override;
    bool wait(InputMessage& out, int64_t timeoutMicros) override;
    void wake() override;
    uint32_t modifiers() override;
    // Queues a message as if the window system had delivered it.
    void push(const InputMessage& message);
    // Reads timed messages from a file or pipe from now on. False (with the
    // reason) when it cannot be opened.
    bool openScript(const std::string& path, std::string& error);
    void reset();

    int countGamePorts() override;
    uint32_t gamePortDirection(int port) override;
    uint64_t gamePortButtons(int port) override;
    // Sets the state of game port `port`, adding ports up to it.
    void setGamePort(int port, uint32_t direction, uint64_t buttons);
};

class NullAudioDevice : public AudioDevice {
public:
    bool open(const AudioFormat& wanted, AudioFill fill, void* user, AudioFormat& got) override;
    void close() override;
    void pause(bool paused) override;
    void lock() override {}
    void unlock() override {}

    // Offline pull: runs the fill function for `frames` frames now, appends
    // them to the recording and returns them. Empty while closed.
    const std::vector<int16_t>& pull(int frames);
    const std::vector<int16_t>& recording() const { return recording_; }
    void clearRecording() { recording_.clear(); }
    bool isOpen() const { return fill_ != nullptr; }
    bool isPaused() const { return paused_; }
    const AudioFormat& format() const { return format_; }

private:
    AudioFill fill_ = nullptr;
    void* user_ = nullptr;
    AudioFormat format_;
    bool paused_ = true;
    std::vector<int16_t> block_;
    std::vector<int16_t> recording_;
};

NullWindowSystem& nullWindows();
NullInputSource& nullInput();
NullAudioDevice& nullAudio();

}  // namespace platform

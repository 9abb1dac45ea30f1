// The null backend's window system, input queue and recording audio device.
#include "platform/null/null_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/null/input_script.h"
#include "platform/os/clock.h"
#include "platform/os/process_env.h"

namespace platform {

// ---- windows ----

namespace {

// Copies `count` pixels of a frame row from column `col`, colour only and
// only where the frame's shape lets them through.
void copyFrameRow(const FrameView& frame, int row, int col, int count, uint32_t* to) {
    // The pitch counts pixels, not bytes, as it's added to a pixel pointer. `to` receives column
    // `col`, so callers shift it themselves when the part starts further right.
    const uint32_t* from = frame.pixels + row * frame.pitch + col;
    // Without a shape the whole run is overwritten: 0xFF102030 is stored as 0x00102030. With one,
    // pixels outside it are left as they were in `to`, so earlier window content stays visible
    // there.
    if (!frame.shape) {
        std::transform(from, from + count, to, [](uint32_t p) { return p & 0xFFFFFF; });
        return;
    }
    for (int i = 0; i < count; ++i)
        if (shapeCovers(frame, col + i, row)) to[i] = from[i] & 0xFFFFFF;
}

}  // namespace

bool NullWindowSystem::setClipboardText(const std::string& text) {
    clipboard_ = text;
    return true;
}

std::string NullWindowSystem::clipboardText() { return clipboard_; }

// Ids are the position in windows_ plus one, so the first window is 1 and 0 can mean failure.
// Entries stay until reset(), which keeps ids stable and never reused in between.
WindowId NullWindowSystem::openWindow(const WindowSpec& spec) {
    if (spec.width <= 0 || spec.height <= 0) return 0;
    NullWindowState w;
    w.spec = spec;
    w.open = true;
    w.active = spec.active;
    w.fullscreen = spec.fullscreen;
    w.width = spec.width;
    w.height = spec.height;
    // Multiplied in 64 bits, because 65536 x 65536 would overflow an int before the limit is
    // tested. The limit is 2^28 pixels, 1 GiB of memory; 16384 x 16384 just passes.
    uint64_t count = static_cast<uint64_t>(spec.width) * static_cast<uint64_t>(spec.height);
    if (count > (uint64_t{1} << 28)) return 0;  // no headless window bigger than a screen wall
    w.pixels.assign(count, 0);
    windows_.push_back(std::move(w));
    return static_cast<WindowId>(windows_.size());
}

// Only marks the window closed. Erasing the entry would shift the ids of later windows, and
// window() can still show a test what the closed one held.
void NullWindowSystem::closeWindow(WindowId window) {
    if (window > 0 && static_cast<size_t>(window) <= windows_.size()) windows_[window - 1].open = false;
}

// The window takes over the frame's size, while the size in `spec` stays as requested. When the
// size doesn't change, resize keeps the old pixels, which a shaped frame relies on outside its
// shape.
bool NullWindowSystem::present(WindowId window, const FrameView& frame) {
    NullWindowState* w = openWindowState(window);
    if (!w || !frame.pixels || frame.width <= 0 || frame.height <= 0) return false;
    w->width = frame.width;
    w->height = frame.height;
    w->pixels.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    // The window shows colour only: whatever a frame carries in the top byte is dropped.
    for (int y = 0; y < frame.height; ++y)
        copyFrameRow(frame, y, 0, frame.width, &w->pixels[static_cast<size_t>(y) * frame.width]);
    ++w->presentCount;
    return true;
}

bool NullWindowSystem::presentPart(WindowId window, const FrameView& frame, int x, int y) {
    NullWindowState* w = openWindowState(window);
    if (!w || !frame.pixels || frame.width <= 0 || frame.height <= 0) return false;
    // The part is clipped to the inner area, as a window system clips it.
    int left = std::max(x, 0), top = std::max(y, 0);
    // Right and bottom are exclusive. A frame 100 wide at x = -20 in a window 50 wide gives left 0
    // and right 50, so 50 pixels are copied starting at frame column 0 - (-20) = 20. Unlike
    // present, this never changes the window's size.
    int right = std::min(x + frame.width, w->width), bottom = std::min(y + frame.height, w->height);
    for (int row = top; row < bottom; ++row)
        copyFrameRow(frame, row - y, left - x, std::max(right - left, 0),
                     &w->pixels[static_cast<size_t>(row) * w->width + left]);
    // Counted even when clipping left nothing to copy.
    ++w->presentCount;
    return true;
}

bool NullWindowSystem::screenSize(int& width, int& height) {
    width = screenWidth_;
    height = screenHeight_;
    return true;
}

void NullWindowSystem::waitVerticalBlank() {
    ++vblankWaits_;
    // A refresh rate of 0 is paced as 60 Hz, which also keeps the division below from dividing by
    // zero.
    int hz = refreshHz_ > 0 ? refreshHz_ : 60;
    int64_t period = 1'000'000 / hz;
    int64_t now = monotonicMicros();
    // At 60 Hz the period is 16,666. With the clock at 20,000 the remainder is 3,334, so it sleeps
    // 13,332 and ends at 33,332, twice the period. Exactly on a multiple it sleeps one full
    // period, so each call moves to a later blank.
    sleepMicros(period - now % period);
}

void NullWindowSystem::moveWindow(WindowId window, int x, int y) {
    if (NullWindowState* w = openWindowState(window)) {
        w->spec.x = x;
        w->spec.y = y;
    }
}

// Sets the requested and the current size together and blacks out the content, so the caller must
// present again. setFullscreen relies on this for its size change.
bool NullWindowSystem::resizeWindow(WindowId window, int width, int height) {
    NullWindowState* w = openWindowState(window);
    if (!w || width <= 0 || height <= 0) return false;
    w->spec.width = w->width = width;
    w->spec.height = w->height = height;
    w->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return true;
}

void NullWindowSystem::setTitle(WindowId window, const std::string& title) {
    if (NullWindowState* w = openWindowState(window)) w->spec.title = title;
}

// At most one window is active afterwards. An unknown or closed id leaves none active, since the
// flags are cleared first.
void NullWindowSystem::activateWindow(WindowId window, bool) {
    for (NullWindowState& other : windows_) other.active = false;
    if (NullWindowState* w = openWindowState(window)) w->active = true;
}

void NullWindowSystem::minimizeWindow(WindowId window, bool minimized) {
    if (NullWindowState* w = openWindowState(window)) w->minimized = minimized;
}

bool NullWindowSystem::setFullscreen(WindowId window, bool fullscreen, int width, int height) {
    NullWindowState* w = openWindowState(window);
    if (!w) return false;
    // Only entering fullscreen needs a listed mode, matched by exact width and height: with the
    // default modes 800 x 600 is accepted and 801 x 600 refused, leaving the window unchanged.
    // Depth and refresh rate aren't compared.
    if (fullscreen && std::none_of(modes_.begin(), modes_.end(),
                                   [&](const ScreenMode& m) { return m.width == width && m.height == height; }))
        return false;
    w->fullscreen = fullscreen;
    return resizeWindow(window, width, height);
}

bool NullWindowSystem::setWindowShape(WindowId window, const WindowShape* shape) {
    NullWindowState* w = openWindowState(window);
    if (!w) return false;
    if (!shape) {
        w->shape = {};
        return true;
    }
    // The shape needs one alpha value per window pixel, so a 640 x 480 window takes exactly
    // 307,200. A refused shape leaves the previous one in place; a null shape, handled above,
    // removes it.
    if (shape->width != w->width || shape->height != w->height ||
        shape->alpha.size() != static_cast<size_t>(shape->width) * static_cast<size_t>(shape->height))
        return false;
    w->shape = *shape;
    return true;
}

// A null image selects the system pointer `kind` and clears the stored custom image. `kind` is
// kept in both cases, so customPointer tells which of the two applies.
void NullWindowSystem::setPointer(WindowId window, const PointerImage* image, SystemPointer kind) {
    if (NullWindowState* w = openWindowState(window)) {
        w->customPointer = image != nullptr;
        w->pointerImage = image ? *image : PointerImage{};
        w->systemPointer = kind;
    }
}

void NullWindowSystem::showPointer(WindowId window, bool visible) {
    if (NullWindowState* w = openWindowState(window)) w->pointerVisible = visible;
}

void NullWindowSystem::movePointer(WindowId window, int x, int y) {
    if (NullWindowState* w = openWindowState(window)) {
        w->pointerX = x;
        w->pointerY = y;
    }
}

// The headless screen is black except for the open windows on it.
bool NullWindowSystem::grabScreen(GrabbedPixels& out) {
    out.width = screenWidth_;
    out.height = screenHeight_;
    out.pixels.assign(static_cast<size_t>(screenWidth_) * static_cast<size_t>(screenHeight_), 0);
    // Windows are painted in the order they were opened, so a later one covers an earlier one;
    // activating a window doesn't raise it. The loops below cut off at the right and bottom: a
    // window at x = 1900 on a screen 1920 wide shows 20 columns.
    for (const NullWindowState& w : windows_) {
        if (!w.open || w.minimized) continue;
        int x0 = std::max(w.spec.x, 0), y0 = std::max(w.spec.y, 0);
        for (int y = 0; y < w.height && y0 + y < screenHeight_; ++y)
            for (int x = 0; x < w.width && x0 + x < screenWidth_; ++x)
                out.pixels[static_cast<size_t>(y0 + y) * screenWidth_ + x0 + x] = w.pixels[static_cast<size_t>(y) * w.width + x];
    }
    return true;
}

// A minimized window can still be grabbed here, while grabScreen leaves it out.
bool NullWindowSystem::grabWindow(WindowId window, GrabbedPixels& out) {
    NullWindowState* w = openWindowState(window);
    if (!w || w->pixels.empty()) return false;
    out.width = w->width;
    out.height = w->height;
    out.pixels = w->pixels;
    return true;
}

void NullWindowSystem::setScreen(int width, int height, int refreshHz) {
    screenWidth_ = width;
    screenHeight_ = height;
    refreshHz_ = refreshHz;
}

std::vector<ScreenMode> NullWindowSystem::defaultModes() {
    return {{640, 480, 24, 60}, {800, 600, 24, 60}, {1024, 768, 24, 60}, {1280, 720, 24, 60}, {1920, 1080, 24, 60}};
}

// The lookup behind the calls that change or grab a window; a closed window counts as unknown. The
// pointer goes into windows_, so it must not be kept across openWindow or reset, which can move or
// destroy the entries.
NullWindowState* NullWindowSystem::openWindowState(WindowId id) {
    if (id <= 0 || static_cast<size_t>(id) > windows_.size()) return nullptr;
    NullWindowState& w = windows_[id - 1];
    return w.open ? &w : nullptr;
}

// Unlike openWindowState this also returns closed windows, so their last state can be checked.
const NullWindowState* NullWindowSystem::window(WindowId id) const {
    if (id <= 0 || static_cast<size_t>(id) > windows_.size()) return nullptr;
    return &windows_[id - 1];
}

// Ids start again at 1 afterwards, so old ids and pointers from window() must be dropped.
void NullWindowSystem::reset() {
    windows_.clear();
    clipboard_.clear();
    screenWidth_ = 1920;
    screenHeight_ = 1080;
    refreshHz_ = 60;
    modes_ = defaultModes();
    vblankWaits_ = 0;
}

// ---- input ----

namespace {

// Tests push from their own thread while the script thread polls.
std::mutex inputLock;
// Pushed messages only; scripted ones wait in script.timed. inputLock guards this queue, the held
// qualifiers, the script and the game ports.
std::deque<InputMessage> inputQueue;
// Changed when a scripted qualifiers message comes due and is taken, not when its line is read,
// and cleared by reset.
uint32_t heldQualifiers = 0;
// The longest single sleep in wait(). A push doesn't interrupt a sleep, so this bounds how long a
// message from another thread, or new data in a pipe, goes unnoticed.
constexpr int64_t kWaitSliceMicros = 5'000;

// The input script being read: parsed lines wait here until their time.
struct ScriptReader {
    int fd = -1;
    bool ended = true;
    // Clock reading that the script's times count from; "clock manual" takes it again.
    int64_t startMicros = 0;
    // Time of the latest message line, used to refuse times that go backwards and to date the
    // closing quit.
    int64_t lastMillis = 0;
    int lineNumber = 0;
    // Bytes read but not yet split into lines; a line can arrive in several reads.
    std::string partial;
    std::deque<std::pair<int64_t, InputMessage>> timed;  // due time, message
};
ScriptReader script;
// Static because setClockSource is given its address, which must stay valid after the script has
// ended.
ManualClock scriptClock;
// Lines read ahead of their time; keeps memory small for long scripts.
constexpr size_t kReadAhead = 64;

// Ends reading for good and queues the quit behind what was already read, so earlier messages are
// still delivered, even after a bad line. A null `why` is the ordinary end and prints nothing.
void endScript(const char* why) {
    if (why) fprintf(stderr, "input script line %d: %s\n", script.lineNumber, why);
    if (script.fd >= 0) close(script.fd);
    script.fd = -1;
    script.ended = true;
    InputMessage quit;
    quit.kind = InputKind::Quit;
    quit.timeMicros = script.startMicros + script.lastMillis * 1000;
    script.timed.emplace_back(quit.timeMicros, quit);
}

// Returns false once it has ended the script, and the caller must then stop reading. Like the
// other script helpers it expects inputLock to be held.
bool takeLine(std::string_view line) {
    ++script.lineNumber;
    ScriptedLine parsed;
    std::string error;
    if (!parseInputScriptLine(line, parsed, error)) {
        endScript(error.c_str());
        return false;
    }
    if (parsed.kind == ScriptedLine::ManualClock) {
        // A message at time 0 leaves lastMillis at 0, so the queue is checked as well.
        if (script.lastMillis != 0 || !script.timed.empty()) {
            endScript("clock manual must come first");
            return false;
        }
        setClockSource(&scriptClock);
        // The manual clock has its own reading, so the start is taken again; due times based on
        // the old clock would not match it.
        script.startMicros = monotonicMicros();
        return true;
    }
    if (parsed.kind != ScriptedLine::Messages) return true;
    // Equal times are allowed and keep their order. After a line at 300, one at 250 ends the
    // script.
    if (parsed.timeMillis < script.lastMillis) {
        endScript("time goes backwards");
        return false;
    }
    script.lastMillis = parsed.timeMillis;
    // A line at 100 ms is due at the start plus 100,000 microseconds; both halves of a click or
    // key share that time.
    int64_t due = script.startMicros + parsed.timeMillis * 1000;
    for (InputMessage& m : parsed.messages) {
        m.timeMicros = due;
        script.timed.emplace_back(due, std::move(m));
    }
    return true;
}

// Reads what the file or pipe has now, without blocking.
void readScript() {
    // Complete lines in `partial` are used up before more is read. The limit is tested before each
    // line, so with 63 messages waiting a click still adds two and makes 65.
    while (script.fd >= 0 && script.timed.size() < kReadAhead) {
        size_t newline = script.partial.find('\n');
        if (newline != std::string::npos) {
            std::string line = script.partial.substr(0, newline);
            script.partial.erase(0, newline + 1);
            if (!takeLine(line)) return;
            continue;
        }
        // Reached only when `partial` holds no newline. With reads of at most 4096 bytes the
        // buffer can't grow past 8192, however long the line is.
        if (script.partial.size() > kMaxInputScriptLine) {
            endScript("line too long");
            return;
        }
        char buf[4096];
        ssize_t n = read(script.fd, buf, sizeof buf);
        if (n > 0) {
            script.partial.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            // The last line counts even without a newline. If it is malformed, takeLine has
            // already queued the quit, and going on would queue a second.
            if (!script.partial.empty()) {
                std::string line = std::move(script.partial);
                script.partial.clear();
                if (!takeLine(line)) return;
            }
            endScript(nullptr);
        } else {
            return;  // a pipe with nothing more yet
        }
    }
}

// The next scripted message whose time has come.
bool takeScripted(InputMessage& out) {
    // Qualifier messages are absorbed here and the search goes on. With lshift at 250 ms and a key
    // at 300 ms, a poll at 300 ms takes both and returns the key with lshift set.
    while (true) {
        readScript();
        // Looking at the front is enough, since lines with decreasing times are refused and the
        // queue is therefore ordered by due time.
        if (script.timed.empty() || script.timed.front().first > monotonicMicros()) return false;
        InputMessage m = std::move(script.timed.front().second);
        script.timed.pop_front();
        if (m.kind == InputKind::None) {
            heldQualifiers = m.modifiers;
            continue;
        }
        // Stamped on delivery, so a message gets the qualifiers in force after all script lines
        // before it.
        m.modifiers = heldQualifiers;
        out = std::move(m);
        return true;
    }
}

// Micros until the next scripted message is due (a large number when none).
int64_t untilScripted() {
    readScript();
    if (script.timed.empty()) return INT64_MAX / 4;
    return script.timed.front().first - monotonicMicros();
}

// An empty variable counts as unset. A script that can't be opened is reported on stderr, and the
// run goes on without it.
void openScriptFromEnvironment(NullInputSource& input) {
    const char* path = getenv("LV_INPUT_SCRIPT");
    std::string error;
    if (path && *path && !input.openScript(path, error)) fprintf(stderr, "input script %s: %s\n", path, error.c_str());
}

}  // namespace

// Pushed messages come first, even when a scripted one was due earlier, and keep the modifiers
// they were pushed with.
bool NullInputSource::poll(InputMessage& out) {
    std::lock_guard<std::mutex> hold(inputLock);
    if (!inputQueue.empty()) {
        out = std::move(inputQueue.front());
        inputQueue.pop_front();
        return true;
    }
    return takeScripted(out);
}

// Sleeps through the platform clock, so a test's manual clock moves instead.
bool NullInputSource::wait(InputMessage& out, int64_t timeoutMicros) {
    // A negative timeout counts as 0. As the loop polls before it looks at the time, a waiting
    // message is returned even then.
    int64_t end = monotonicMicros() + std::max<int64_t>(timeoutMicros, 0);
    while (true) {
        if (poll(out)) return true;
        int64_t left = end - monotonicMicros();
        if (left <= 0) return false;
        int64_t next;
        {
            // Held only for this look: poll takes the same non-recursive mutex, and the sleep
            // below must leave it free so that other threads can push.
            std::lock_guard<std::mutex> hold(inputLock);
            next = untilScripted();
        }
        // With 1,000,000 left, a slice of 5,000 and a message due in 2,000, it sleeps 2,000. A
        // message that came due since the poll makes `next` zero or less, so the sleep is raised
        // to 1.
        sleepMicros(std::max<int64_t>(1, std::min({left, kWaitSliceMicros, next})));
    }
}

// Travels through the queue like other input, so a waiting thread gets a message of kind Wake and
// not a timeout.
void NullInputSource::wake() {
    InputMessage m;
    m.kind = InputKind::Wake;
    push(m);
}

uint32_t NullInputSource::modifiers() {
    std::lock_guard<std::mutex> hold(inputLock);
    return heldQualifiers;
}

void NullInputSource::push(const InputMessage& message) {
    {
        std::lock_guard<std::mutex> hold(inputLock);
        inputQueue.push_back(message);
    }
    // Set after the message is queued; in the other order a thread could see the flag and find
    // nothing to poll. Scripted messages don't set it here.
    messagesPendingFlag() = 1;
}

bool NullInputSource::openScript(const std::string& path, std::string& error) {
    std::lock_guard<std::mutex> hold(inputLock);
    // A pipe's open waits for its writer; reads then never block.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Non-blocking mode is set after opening because a named pipe opened with it doesn't wait for
    // a writer. A read before the writer connects would then return 0, which readScript takes for
    // the end of the input.
    if (fd < 0 || fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        if (fd >= 0) close(fd);
        error = "cannot open";
        return false;
    }
    // The old script is replaced only once the new one is open, so a failed call leaves it
    // running. Its undelivered messages are dropped, without a quit.
    if (script.fd >= 0) close(script.fd);
    script = ScriptReader{};
    script.fd = fd;
    script.ended = false;
    script.startMicros = monotonicMicros();
    // Reads ahead at once, so that a "clock manual" line already available takes effect before
    // this returns.
    readScript();
    return true;
}

namespace {
struct GamePortState {
    uint32_t direction = 0;
    uint64_t buttons = 0;
};
// Indexed by port number; the size is the number of ports reported.
std::vector<GamePortState> gamePorts;
constexpr int kMaxGamePorts = 16;
}  // namespace

int NullInputSource::countGamePorts() {
    std::lock_guard<std::mutex> hold(inputLock);
    return static_cast<int>(gamePorts.size());
}

uint32_t NullInputSource::gamePortDirection(int port) {
    std::lock_guard<std::mutex> hold(inputLock);
    return port >= 0 && port < static_cast<int>(gamePorts.size()) ? gamePorts[port].direction : 0;
}

uint64_t NullInputSource::gamePortButtons(int port) {
    std::lock_guard<std::mutex> hold(inputLock);
    return port >= 0 && port < static_cast<int>(gamePorts.size()) ? gamePorts[port].buttons : 0;
}

// Setting port 2 when there are none makes three ports, with 0 and 1 idle. Ports outside 0 to 15
// are ignored, which bounds the growth.
void NullInputSource::setGamePort(int port, uint32_t direction, uint64_t buttons) {
    std::lock_guard<std::mutex> hold(inputLock);
    if (port < 0 || port >= kMaxGamePorts) return;
    if (port >= static_cast<int>(gamePorts.size())) gamePorts.resize(static_cast<size_t>(port) + 1);
    gamePorts[port] = GamePortState{direction, buttons};
}

// Closes the script without delivering its quit. A manual clock it installed stays in use.
void NullInputSource::reset() {
    std::lock_guard<std::mutex> hold(inputLock);
    inputQueue.clear();
    gamePorts.clear();
    heldQualifiers = 0;
    if (script.fd >= 0) close(script.fd);
    script = ScriptReader{};
}

// ---- audio ----

bool NullAudioDevice::open(const AudioFormat& wanted, AudioFill fill, void* user, AudioFormat& got) {
    // The wanted format is granted unchanged, so `got` equals it. A refused call leaves the device
    // as it was; an accepted one starts paused and keeps the earlier recording.
    if (!fill || wanted.rate <= 0 || wanted.channels <= 0 || wanted.frames <= 0) return false;
    fill_ = fill;
    user_ = user;
    format_ = wanted;
    paused_ = true;
    got = wanted;
    return true;
}

// The format and the recording stay readable after closing.
void NullAudioDevice::close() {
    fill_ = nullptr;
    user_ = nullptr;
    paused_ = true;
}

void NullAudioDevice::pause(bool paused) { paused_ = paused; }

// The result refers to a buffer that the next pull overwrites. The paused flag isn't looked at, so
// a paused device still produces sound.
const std::vector<int16_t>& NullAudioDevice::pull(int frames) {
    block_.clear();
    if (!fill_ || frames <= 0) return block_;
    // 512 frames in stereo make 1024 samples. They start at zero, so whatever the fill function
    // leaves unwritten is silence.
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
    // A static initializer runs once, so the environment's script is opened on the first call
    // only. The source is passed as an argument because calling nullInput() from here would
    // re-enter this initialization.
    static bool opened = (openScriptFromEnvironment(input), true);
    (void)opened;
    return input;
}

NullAudioDevice& nullAudio() {
    static NullAudioDevice audio;
    return audio;
}

// The parts are reached through functions, so fetching the backend creates none of them, and the
// environment's script isn't opened before the input source is asked for. The last entry closes
// only the audio device; windows and input keep their state.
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

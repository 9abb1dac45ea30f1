// SDL input: SDL events become input messages with the player's key codes
// and qualifier bits; wake() ends a wait from another thread.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <thread>

#include "platform/sdl/sdl_parts.h"

namespace platform {
namespace {

// Runs the real path through SDL's queue: a test pushes a hand-made event and reads the message
// back with poll(). Only the event subsystem is started, so no window is needed.
class SdlInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        InputMessage m;
        // Drains whatever SDL queued while starting; otherwise deliver() could return one of those
        // messages instead of the test's own.
        while (input.poll(m)) {
        }
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

    // Fits only events that translate to a message, because the poll must succeed. SDL_PushEvent
    // takes a non-const pointer, hence the copy, and returns 1 only if the event was really
    // queued.
    InputMessage deliver(const SDL_Event& e) {
        SDL_Event copy = e;
        EXPECT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
        InputMessage m;
        EXPECT_TRUE(input.poll(m));
        return m;
    }

    SdlInputSource input;
};

TEST_F(SdlInput, KeysGetThePlayersCodesAndQualifiers) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        int32_t key;
        uint32_t qualifiers;
    };
    // The rows cover an offset within each function key run, two modifiers at once, Enter apart
    // from Return, and a modifier key, which has code 0 but still arrives as a message.
    const Case cases[] = {
        {SDLK_a, KMOD_NONE, 'a', 0},
        {SDLK_F5, KMOD_LSHIFT, keys::F1 + 4, qualifiers::LShift},
        {SDLK_F14, KMOD_RCTRL | KMOD_LALT, keys::F13 + 1, qualifiers::RControl | qualifiers::LAlt},
        {SDLK_ESCAPE, KMOD_RGUI, keys::Esc, qualifiers::RCommand},
        {SDLK_KP_ENTER, KMOD_NONE, keys::Enter, 0},
        {SDLK_RETURN, KMOD_NONE, keys::Return, 0},
        {SDLK_KP_7, KMOD_NONE, '7', 0},
        {SDLK_LSHIFT, KMOD_LSHIFT, 0, qualifiers::LShift},
    };
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = c.sym;
        // Key messages take their modifiers from the event itself, so no key has to be held down.
        e.key.keysym.mod = c.mod;
        InputMessage m = deliver(e);
        EXPECT_EQ(m.kind, InputKind::KeyDown) << c.sym;
        EXPECT_EQ(m.key, c.key) << c.sym;
        EXPECT_EQ(m.modifiers, c.qualifiers) << c.sym;
    }
}

TEST_F(SdlInput, WindowEventsAndTheWheel) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_MOVED;
    e.window.data1 = 30;
    e.window.data2 = 40;
    InputMessage m = deliver(e);
    EXPECT_EQ(m.kind, InputKind::WindowMove);
    EXPECT_EQ(m.x, 30);
    EXPECT_EQ(m.y, 40);
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    EXPECT_EQ(deliver(e).kind, InputKind::WindowHide);
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    EXPECT_EQ(deliver(e).kind, InputKind::WindowShow);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // A negative step checks that the sign survives the translation.
    wheel.wheel.y = -2;
    m = deliver(wheel);
    EXPECT_EQ(m.kind, InputKind::Wheel);
    EXPECT_EQ(m.y, -2);
}

TEST_F(SdlInput, WakeEndsAWaitFromAnotherThread) {
    auto start = std::chrono::steady_clock::now();
    std::thread waker([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        input.wake();
    });
    InputMessage m;
    // The ten-second timeout is far above the 50 ms delay, so finishing within five seconds shows
    // that the wake-up ended the wait, with room for a slow machine.
    bool got = input.wait(m, 10'000'000);
    // Joined before the checks, so the thread is done with the input source before the fixture
    // shuts the events down.
    waker.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(m.kind, InputKind::Wake);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace platform

// Script-made music: CreateMusic and FillMusicBuffer through a real VM, with
// the dispatcher's hooks played by the test, rendered offline.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/error_codes.h"
#include "framework/error_context.h"
#include "platform/null/null_backend.h"
#include "sound/custom_music.h"
#include "sound/sound_handlers.h"
#include "sound/sound_objects.h"
#include "sound/sound_output.h"

namespace audio {
namespace {

// Drives the custom-music commands as protected VM calls and checks their error codes, then
// compares the frames that reach the null device. The hooks set in SetUp append frame requests to
// gRequests, and gInstalled decides whether a handler seems to exist; both are reset for each
// fixture test. The hook only records, so the test supplies the frames itself, inside a
// MusicCallbackScope. The last test feeds CustomMusicStream directly, without VM or device.
struct Request {
    int32_t id;
    int64_t frames;
};
std::vector<Request> gRequests;
bool gInstalled = false;

class CustomMusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = vm::vmNewState();
        fw::installErrorHandling(L);
        configureOutput(false, 64);
        useOutputDevice(&platform::nullAudio());
        gRequests.clear();
        gInstalled = false;
        setMusicCallbackHooks({[] { return gInstalled; }, [](vm::VmState*, int32_t id, void*, int64_t frames, int64_t) {
                                   gRequests.push_back({id, frames});
                                   return int32_t{0};
                               }});
    }
    void TearDown() override {
        freeAllSound(L);
        closeOutput();
        useOutputDevice(nullptr);
        setMusicCallbackHooks({});
        vm::vmClose(L);
        fw::resetErrorContext();
    }
    // Calls a command with arguments pushed by `push`; its error code.
    int call(vm::NativeFunction command, const std::function<void()>& push) {
        // Clears what an earlier call left, so that the function is at the bottom and vmGetTop(L)
        // - 1 is exactly the argument count.
        vm::vmSetTop(L, 0);
        vm::vmPushNativeClosure(L, command, 0);
        push();
        return vm::vmPCall(L, vm::vmGetTop(L) - 1, 0, 0);
    }
    void numbers(std::initializer_list<double> values) {
        for (double v : values) vm::vmPushNumber(L, v);
    }
    vm::VmState* L = nullptr;
};

TEST_F(CustomMusicTest, HandlerRequestsAndFillingInsideTheCallbackOnly) {
    EXPECT_EQ(call(cmdCreateMusic, [&] { numbers({1, 22050, 1}); }), ERR_NOFMBHANDLER);
    gInstalled = true;
    EXPECT_EQ(call(cmdCreateMusic, [&] { numbers({1, 100, 1}); }), ERR_LOWFREQ);
    EXPECT_EQ(call(cmdCreateMusic, [&] { numbers({1, 22050, 4}); }), ERR_WRONGUSAGE);
    ASSERT_EQ(call(cmdCreateMusic, [&] { numbers({1, 24000, 1}); }), 0);
    ASSERT_EQ(gRequests.size(), 1u);
    EXPECT_EQ(gRequests[0].id, 1);
    EXPECT_EQ(gRequests[0].frames, 48000);  // two seconds at once

    // Pushes identifier 1, the kind, the frame count and a table. With empty `data` the table has
    // no "data" field at all, which is why "pcm" with {} is a usage error below.
    auto fill = [&](const char* kind, double frames, std::vector<double> data) {
        return call(cmdFillMusicBuffer, [&] {
            numbers({1});
            vm::vmPushString(L, kind);
            numbers({frames});
            vm::vmNewTable(L);
            if (!data.empty()) {
                vm::vmPushString(L, "data");
                vm::vmNewTable(L);
                for (size_t i = 0; i < data.size(); ++i) {
                    vm::vmPushNumber(L, data[i]);
                    vm::vmRawSetIndex(L, -2, static_cast<int>(i));
                }
                vm::vmSetTable(L, -3);
            }
        });
    };
    EXPECT_EQ(fill("mute", 10, {}), ERR_NOMUSICCB);
    {
        MusicCallbackScope inCallback;
        EXPECT_EQ(fill("pcm", 2, {}), ERR_WRONGUSAGE);
        EXPECT_EQ(fill("noise", 2, {}), ERR_WRONGUSAGE);
        // 40000 does not fit 16 bits. The frames pulled at the end begin with the next call's
        // 12000, -12000, 6000, so the refused call must leave none of its values in the ring.
        EXPECT_EQ(fill("pcm", 3, {12000, -12000, 40000}), ERR_SMPRANGE);
        EXPECT_EQ(fill("pcm", 3, {12000, -12000, 6000}), 0);
        EXPECT_EQ(fill("mute", 2, {}), 0);
        // Playing and creating are refused while the scope lives; the same play call succeeds once
        // it has closed.
        EXPECT_EQ(call(cmdPlayMusic, [&] { numbers({1}); }), ERR_NOCALLBACK);
        EXPECT_EQ(call(cmdCreateMusic, [&] { numbers({2, 22050, 1}); }), ERR_NOCALLBACK);
    }
    ASSERT_EQ(call(cmdPlayMusic, [&] { numbers({1}); }), 0);
    ASSERT_TRUE(outputIsOn());
    auto out = platform::nullAudio().pull(12);
    // 24000 Hz into 48000 Hz: every frame twice, on both sides, at unity gain.
    std::vector<int16_t> left;
    // The output is interleaved, so the left side is at even indices. Three pushed frames and two
    // muted ones fill ten output frames; the last two are silence from the empty ring.
    for (size_t f = 0; f < 12; ++f) left.push_back(out[2 * f]);
    EXPECT_EQ(left, (std::vector<int16_t>{12000, 12000, -12000, -12000, 6000, 6000, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(out[1], 12000);
}

TEST(CustomMusicStream, RingWrapsAndPlaysSilenceWhenEmpty) {
    CustomMusicStream s(8000, 4);
    ASSERT_TRUE(s.ok());
    int16_t in[10] = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5};
    EXPECT_EQ(s.push(in, 5), 4u);  // room for four
    int16_t out[6];
    EXPECT_EQ(s.read(out, 3), 3);
    EXPECT_EQ(out[4], 3);
    // The fifth frame starts at in + 8. One frame was left unread, so the ring now holds 4 and 5,
    // and the next read of three returns both plus a silent frame, still reporting 3.
    EXPECT_EQ(s.push(in + 8, 1), 1u);  // wraps
    EXPECT_EQ(s.read(out, 3), 3);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[2], 5);
    EXPECT_EQ(out[4], 0);  // empty: silence
}

}  // namespace
}  // namespace audio

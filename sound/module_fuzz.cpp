// Fuzzer: arbitrary bytes with the M.K. signature put in place are loaded as
// a module and played: one second rendered, then up to ten minutes of song
// time sequenced, and the song's length measured. Every jump and loop must
// end within these budgets; libFuzzer's -timeout catches one that hangs.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/protracker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    if (file.size() < 1084) file.resize(1084, 0);
    std::memcpy(file.data() + 1080, "M.K.", 4);
    audio::Module module;
    if (audio::loadModule(file.data(), file.size(), module) != 0) return 0;
    audio::ModulePlayer player(module, 2);
    static int16_t out[48000 * 2];
    player.read(out, 48000);
    player.skipFrames(48000LL * 600);
    audio::moduleDurationMs(module);
    return 0;
}

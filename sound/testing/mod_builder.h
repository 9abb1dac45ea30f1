// Builds small Protracker (M.K.) modules in memory for tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace soundtest {

// Assembles a four-channel module image piece by piece. The header holds the title, the instrument
// records, the order list and the M.K. tag, while patterns and sample data are kept apart until
// bytes() joins them in file order. The setters return the builder, so calls can be chained in any
// order. Arguments are not range-checked, so callers must stay within the format's limits.
struct ModBuilder {
    std::vector<uint8_t> header = std::vector<uint8_t>(1084, 0);
    std::vector<std::vector<uint8_t>> patterns;
    std::vector<std::vector<int8_t>> samples = std::vector<std::vector<int8_t>>(31);

    ModBuilder() {
        std::memcpy(header.data(), "test module", 11);
        std::memcpy(header.data() + 1080, "M.K.", 4);
        header[950] = 1;
    }
    // Instrument n (1..31): data, volume, finetune, loop start and length in bytes.
    ModBuilder& instrument(int n, std::vector<int8_t> data, int volume = 64, int finetune = 0, uint32_t loopStart = 0,
                           uint32_t loopLength = 0) {
        // Instrument records start at byte 20 and take 30 bytes each, so instrument 2 starts at
        // byte 50.
        uint8_t* r = header.data() + 20 + (n - 1) * 30;
        // Lengths and loop points are stored big-endian in 16-bit words, so give them as even byte
        // counts.
        uint32_t words = static_cast<uint32_t>(data.size() / 2);
        r[22] = uint8_t(words >> 8); r[23] = uint8_t(words);
        // A negative finetune becomes a signed nibble: -1 is stored as 15.
        r[24] = uint8_t(finetune & 15);
        r[25] = uint8_t(volume);
        r[26] = uint8_t((loopStart / 2) >> 8); r[27] = uint8_t(loopStart / 2);
        // No loop is written as a loop length of one word.
        uint32_t lw = loopLength ? loopLength / 2 : 1;
        r[28] = uint8_t(lw >> 8); r[29] = uint8_t(lw);
        samples[n - 1] = std::move(data);
        return *this;
    }
    ModBuilder& order(std::vector<int> list) {
        header[950] = uint8_t(list.size());
        for (size_t i = 0; i < list.size(); ++i) header[952 + i] = uint8_t(list[i]);
        return *this;
    }
    ModBuilder& cell(int pattern, int row, int channel, int period, int instrument, int effect, int param) {
        while (static_cast<int>(patterns.size()) <= pattern) patterns.emplace_back(1024, 0);
        // A row takes 16 bytes, 4 per channel: row 2, channel 1 is at byte 36.
        uint8_t* c = patterns[pattern].data() + row * 16 + channel * 4;
        // The instrument number is split over two bytes. Instrument 17, period 428 and effect 12
        // give 0x11, 0xAC, 0x1C, then the parameter.
        c[0] = uint8_t((instrument & 0xF0) | ((period >> 8) & 0x0F));
        c[1] = uint8_t(period);
        c[2] = uint8_t(((instrument & 15) << 4) | (effect & 15));
        c[3] = uint8_t(param);
        return *this;
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out = header;
        int highest = 0;
        // The number of patterns follows from the highest entry in the order table. Patterns up to
        // it that were not filled in are written as zeros, and any above it are left out.
        for (int i = 0; i < 128; ++i) highest = std::max<int>(highest, header[952 + i]);
        for (int p = 0; p <= highest; ++p) {
            if (p < static_cast<int>(patterns.size())) out.insert(out.end(), patterns[p].begin(), patterns[p].end());
            else out.insert(out.end(), 1024, 0);
        }
        for (const auto& s : samples) out.insert(out.end(), s.begin(), s.end());
        return out;
    }
};

}  // namespace soundtest

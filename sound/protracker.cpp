// The Protracker module loader and player.
#include "sound/protracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/error_codes.h"

namespace audio {
namespace {

// Parses a Protracker module and plays it as 16-bit stereo. ModulePlayer::read mixes at twice
// kModRate and averages pairs of mix frames into output frames. Whenever tickLeft_ is 0 it calls
// tick(), which reads a new row or runs the per-tick effects, sets each channel's step and, on a
// row's last tick, has endOfRow choose the next row. Channels keep base values (period, volume)
// apart from sounding ones (outPeriod, outVolume), so vibrato, arpeggio and tremolo leave the note
// itself unchanged. skipFrames runs the same ticks without mixing.
constexpr int32_t kMinPeriod = 113;
constexpr int32_t kMaxPeriod = 856;
constexpr int kMixChunk = 512;
constexpr double kPi = 3.14159265358979323846;

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The note index of a period in finetune 0 (first table entry <= period).
int noteIndex(int32_t period, int32_t finetune = 0) {
    const int16_t* row = kModPeriods[finetune & 15];
    for (int i = 0; i < 36; ++i)
        if (period >= row[i]) return i;
    // Periods below the table's last entry count as the highest note, which keeps the index within
    // 0 to 35.
    return 35;
}

// The note is looked up in the finetune 0 row and then read from the row of the given finetune, so
// the result is a table period whatever the cell held.
int32_t tunedPeriod(int32_t period, int32_t finetune) { return kModPeriods[finetune & 15][noteIndex(period)]; }

}  // namespace

bool isProtrackerModule(io::Stream* s) {
    int64_t at = io::streamPosition(s);
    char sig[4] = {};
    bool ok = io::seekStream(s, 1080, io::SeekOrigin::Begin) && io::readStream(s, sig, 4) == 4 && !std::memcmp(sig, "M.K.", 4);
    // The position is put back whatever the result, so a caller can probe the stream and then read
    // on.
    io::seekStream(s, at, io::SeekOrigin::Begin);
    return ok;
}

int32_t loadModule(io::Stream* s, Module& out) {
    int64_t length = io::streamLength(s);
    // 1084 bytes come before the patterns: 20 of title, 31 instruments of 30, the song length and
    // one more byte, 128 orders and the 4-byte signature.
    if (length < 1084) return ERR_NOTPROTRACKER;
    PcmBuffer file;
    if (int32_t err = file.allocate(static_cast<uint64_t>(length))) return err;
    if (!io::seekStream(s, 0, io::SeekOrigin::Begin) || io::readStream(s, file.data(), length) != length) return ERR_READ;
    int32_t err = loadModule(file.data(), file.size(), out);
    if (err == ERR_NONE) out.file = std::move(file);
    return err;
}

int32_t loadModule(const uint8_t* data, size_t size, Module& out) {
    if (size < 1084 || std::memcmp(data + 1080, "M.K.", 4)) return ERR_NOTPROTRACKER;
    // Parsed into a local first, so a file rejected for its signature or size leaves out
    // untouched.
    Module m;
    m.title.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), 20));
    m.songLength = std::clamp<int32_t>(data[950], 1, 128);
    std::memcpy(m.orders, data + 952, 128);
    int highest = 0;
    // All 128 orders count, even those past songLength, because the highest pattern number fixes
    // where the sample data begins. If it is 9 there are 10 patterns, and the samples start at
    // 1084 + 10240 = 11324.
    for (uint8_t o : m.orders) highest = std::max<int>(highest, o);
    m.patternCount = highest + 1;
    uint64_t patternBytes = static_cast<uint64_t>(m.patternCount) * 1024;
    if (1084 + patternBytes > size) return ERR_NOTPROTRACKER;
    m.sampleOffset = static_cast<uint32_t>(1084 + patternBytes);
    uint64_t at = m.sampleOffset;
    for (int i = 0; i < 31; ++i) {
        const uint8_t* r = data + 20 + i * 30;
        ModInstrument& ins = m.instruments[i];
        ins.name.assign(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), 22));
        uint64_t len = be16(r + 22) * 2ull;
        ins.finetune = r[24] & 15;
        ins.volume = std::min<int32_t>(r[25], 64);
        // The file may end early: keep the data it really holds.
        len = std::min<uint64_t>(len, size - std::min<uint64_t>(at, size));
        ins.offset = static_cast<uint32_t>(std::min<uint64_t>(at, size));
        ins.length = static_cast<uint32_t>(len);
        uint32_t loopStart = be16(r + 26) * 2u, loopLength = be16(r + 28) * 2u;
        // Loop fields are stored in words, so a length of 0 or 1 word becomes 0 or 2 bytes here
        // and means no loop.
        if (loopStart >= ins.length || loopLength <= 2) {
            ins.loopStart = 0;
            ins.loopLength = 0;
        } else {
            ins.loopStart = loopStart;
            // A loop running past the sample is cut: length 100, loop start 80 and loop length 40
            // leave 20.
            ins.loopLength = std::min(loopLength, ins.length - loopStart);
        }
        // Samples lie one after another. Adding the clipped length keeps at from passing the end
        // of the file.
        at += len;
    }
    for (int p = 0; p < m.patternCount && !m.invertsLoops; ++p)
        for (int cell = 0; cell < kModRows * kModChannels; ++cell) {
            const uint8_t* c = data + 1084 + p * 1024 + cell * 4;
            // Effect EF with a nonzero speed alters sample bytes during play. Finding it here lets
            // the player copy the file only for modules that need it.
            if ((c[2] & 15) == 0xE && (c[3] >> 4) == 0xF && (c[3] & 15)) m.invertsLoops = true;
        }
    out.invertsLoops = m.invertsLoops;
    out.title = std::move(m.title);
    for (int i = 0; i < 31; ++i) out.instruments[i] = m.instruments[i];
    out.songLength = m.songLength;
    std::memcpy(out.orders, m.orders, 128);
    out.patternCount = m.patternCount;
    out.patternOffset = 1084;
    out.sampleOffset = m.sampleOffset;
    // The caller that read a stream moves its buffer in; from memory, copy.
    if (out.file.data() != data) {
        if (int32_t err = out.file.allocate(size)) return err;
        std::memcpy(out.file.data(), data, size);
    }
    return ERR_NONE;
}

ModulePlayer::ModulePlayer(const Module& module, int64_t runs) : module_(module), runsWanted_(runs) {
    // Two one-pole low-pass stages at 4 kHz, running at the mixer's rate.
    double t = std::tan(4000.0 * kPi / (2.0 * kModRate));
    // Each stage computes y = C * y' + A * (x + x'), where y' and x' are the previous values; A =
    // (1 - C) / 2 gives a steady signal a gain of 1.
    filterC_ = (1 - t) / (1 + t);
    filterA_ = (1 - filterC_) / 2;
    // Without memory for the copy the song plays with its loops left as they are.
    if (module.invertsLoops && ownSamples_.allocate(module.file.size()) == ERR_NONE)
        std::memcpy(ownSamples_.data(), module.file.data(), module.file.size());
    resetSong();
}

void ModulePlayer::rewind() {
    // Inverted loops have altered the copy, so the module's own bytes are restored. A restart
    // through endRun keeps the alterations.
    if (ownSamples_.size()) std::memcpy(ownSamples_.data(), module_.file.data(), ownSamples_.size());
    runsDone_ = 0;
    ended_ = false;
    filter_ = false;
    mixFrames_ = 0;
    havePending_ = false;
    for (auto& stage : fx_) stage[0] = stage[1] = 0;
    for (auto& stage : fy_) stage[0] = stage[1] = 0;
    resetSong();
}

void ModulePlayer::resetSong() {
    for (Channel& c : ch_) c = Channel{};
    speed_ = 6;
    tempo_ = 125;
    order_ = 0;
    row_ = 0;
    tickCount_ = 0;
    patternDelay_ = delayLeft_ = 0;
    jump_ = break_ = loopJump_ = songEnd_ = repeating_ = false;
    tickLeft_ = 0;
    tickRemainder_ = 0;
    startRun();
}

void ModulePlayer::startRun() {
    // One word per order and one bit per row: meeting a set bit again within a run tells endOfRow
    // that the song has wrapped.
    std::fill(std::begin(visited_), std::end(visited_), 0);
    rowsThisRun_ = 0;
}

void ModulePlayer::endRun(bool restartAtTop) {
    int64_t done = runsDone_.load() + 1;
    runsDone_.store(done);
    // With runsWanted_ at 0 the song repeats without end.
    if (runsWanted_ > 0 && done >= runsWanted_) {
        ended_ = true;
        return;
    }
    if (restartAtTop) {
        int64_t keepFrames = mixFrames_;
        resetSong();
        mixFrames_ = keepFrames;
    } else {
        // The song has gone back into rows already played: speed, tempo and channels carry on, and
        // only the record of played rows starts afresh.
        startRun();
    }
}

void ModulePlayer::updateDelta(Channel& c) {
    // Clamping also keeps the divisor above 0 when outPeriod is 0.
    int32_t period = std::clamp(c.outPeriod, kMinPeriod, kMaxPeriod);
    uint32_t denominator = static_cast<uint32_t>(2 * kModRate) * static_cast<uint32_t>(period) / 50;
    // The step has 14 fraction bits, so 16384 moves one sample per mix frame, and half the period
    // gives about twice the step.
    c.delta = 1172874197u / denominator;
}

void ModulePlayer::trigger(Channel& c, int32_t period) {
    c.period = tunedPeriod(period, c.finetune);
    // The sample data changes only here, with a note. An instrument number alone sets volume and
    // finetune while the old data plays on.
    if (c.instrument > 0) {
        const ModInstrument& ins = module_.instruments[c.instrument - 1];
        c.data = reinterpret_cast<const int8_t*>(sampleBytes() + ins.offset);
        c.length = ins.length;
        c.loopStart = ins.loopStart;
        c.loopLength = ins.loopLength;
    }
    c.looped = false;
    // The first pass runs to the end of the whole sample even if it loops; the mixer narrows end
    // to the loop at the first wrap.
    c.end = c.length;
    c.position = 0;
    if (c.effect == 9) {
        // Offsets count in steps of 256 samples, so 0x20 starts at 8192. A parameter of 0 uses the
        // last offset again.
        if (c.param) c.offsetMemory = c.param << 8;
        c.position = static_cast<uint32_t>(c.offsetMemory) << 14;
        if (static_cast<uint32_t>(c.offsetMemory) >= c.length) {
            // Past the end: a looping sample goes on in its loop, others stop.
            if (c.loopLength) {
                c.looped = true;
                c.position = c.loopStart << 14;
                c.end = c.loopStart + c.loopLength;
            } else {
                c.position = c.length << 14;
            }
        }
    }
    c.active = c.data && c.length > 0;
    // Waveform values of 4 and up keep their phase across notes.
    if (c.vibWave < 4) c.vibPos = 0;
    if (c.tremWave < 4) c.tremPos = 0;
}

// Gives the size of the wave only; callers subtract it while bit 32 of the position is set. Wave 1
// therefore climbs from 0 to 248 and then from -255 to -7. Wave 3 falls back to the sine table.
int32_t ModulePlayer::vibratoValue(int32_t wave, int32_t position) const {
    switch (wave & 3) {
    case 1: {
        int32_t v = (position & 31) * 8;
        return (position & 32) ? 255 - v : v;
    }
    case 2: return 255;
    default: return kModSine[position & 31];
    }
}

void ModulePlayer::readRow() {
    int pattern = module_.orders[order_];
    for (int i = 0; i < kModChannels; ++i) {
        Channel& c = ch_[i];
        const uint8_t* cell = module_.cell(pattern, row_, i);
        int32_t period = (cell[0] & 0x0F) << 8 | cell[1];
        // The instrument number is split over two bytes. The cell 01 AC 1C 20 reads as period 428,
        // instrument 1, effect C and parameter 32.
        int32_t instrument = (cell[0] & 0xF0) | (cell[2] >> 4);
        c.effect = cell[2] & 0x0F;
        c.param = cell[3];
        c.notePeriod = period;
        if (instrument >= 1 && instrument <= 31) {
            c.instrument = instrument;
            const ModInstrument& ins = module_.instruments[instrument - 1];
            c.volume = ins.volume;
            c.finetune = ins.finetune;
            c.waveStart = ins.loopStart;
        }
        // Has to come before the note is handled, because its period is tuned with this finetune.
        if (c.effect == 0xE && (c.param >> 4) == 5) c.finetune = c.param & 15;
        // A delayed note is left for tickEffects to trigger on tick y. If y is not below the
        // speed, that tick never comes and the note stays silent.
        bool delayed = c.effect == 0xE && (c.param >> 4) == 0xD && (c.param & 15);
        if (period && !delayed) {
            // With tone portamento the note is a goal to slide to, and the sample already playing
            // is not restarted.
            if (c.effect == 3 || c.effect == 5) c.portaTarget = tunedPeriod(period, c.finetune);
            else trigger(c, period);
        }
        c.outPeriod = c.period;
        rowEffects(c);
        c.outVolume = c.volume;
    }
}

void ModulePlayer::rowEffects(Channel& c) {
    int32_t x = c.param >> 4, y = c.param & 15;
    switch (c.effect) {
    case 3:
        if (c.param) c.portaSpeed = c.param;
        break;
    case 4:
        if (x) c.vibSpeed = x;
        if (y) c.vibDepth = y;
        break;
    case 7:
        if (x) c.tremSpeed = x;
        if (y) c.tremDepth = y;
        break;
    case 0xB:
        jump_ = true;
        jumpOrder_ = c.param;
        break;
    case 0xC: c.volume = std::min(c.param, 64); break;
    case 0xD:
        break_ = true;
        // The parameter is read as two decimal digits: 0x32 is row 32, while 0x64 would be row 64
        // and becomes 0.
        breakRow_ = x * 10 + y;
        if (breakRow_ >= kModRows) breakRow_ = 0;
        break;
    case 0xE:
        switch (x) {
        case 0: filter_ = y == 0; break;
        // Acts once, on the row's first tick, unlike effects 1 and 2, which slide on each later
        // tick.
        case 1: c.period = std::max(c.period - y, kMinPeriod); break;
        case 2: c.period = std::min(c.period + y, kMaxPeriod); break;
        case 3: c.glissando = y; break;
        case 4: c.vibWave = y; break;
        case 6:
            if (y == 0) {
                c.loopRow = row_;
            } else {
                // E63 sets the count to 3 and jumps, jumps again at 2 and 1, and passes at 0, so
                // the section is heard four times. The count belongs to the channel.
                if (c.loopCount == 0) c.loopCount = y;
                else --c.loopCount;
                if (c.loopCount) {
                    loopJump_ = true;
                    loopRow_ = c.loopRow;
                }
            }
            break;
        case 7: c.tremWave = y; break;
        case 0xA: c.volume = std::min(c.volume + y, 64); break;
        case 0xB: c.volume = std::max(c.volume - y, 0); break;
        case 0xC:
            if (y == 0) c.volume = 0;
            break;
        case 0xE: patternDelay_ = y; break;
        case 0xF:
            c.funkSpeed = y;
            if (y) invertLoop(c);
            break;
        default: break;
        }
        break;
    case 0xF:
        // Values 1 to 31 set the ticks per row and larger ones the tempo. Neither can become 0,
        // which tick() relies on when it divides by tempo_.
        if (c.param == 0) songEnd_ = true;
        else if (c.param < 32) speed_ = c.param;
        else tempo_ = c.param;
        break;
    default: break;
    }
    c.outPeriod = c.period;
}

void ModulePlayer::tickEffects(Channel& c) {
    int32_t x = c.param >> 4, y = c.param & 15;
    auto volumeSlide = [&] { c.volume = x ? std::min(c.volume + x, 64) : std::max(c.volume - y, 0); };
    auto tonePortamento = [&] {
        if (!c.portaTarget) return;
        if (c.period < c.portaTarget) c.period = std::min(c.period + c.portaSpeed, c.portaTarget);
        else if (c.period > c.portaTarget) c.period = std::max(c.period - c.portaSpeed, c.portaTarget);
        // Glissando makes only the sounding pitch move in table notes; period itself goes on
        // sliding smoothly.
        c.outPeriod = c.glissando ? kModPeriods[c.finetune & 15][noteIndex(c.period, c.finetune)] : c.period;
    };
    auto vibrato = [&] {
        // At the wave's peak of 255 a depth of 8 gives 255 * 8 >> 7 = 15 period units.
        int32_t delta = vibratoValue(c.vibWave, c.vibPos) * c.vibDepth >> 7;
        c.outPeriod = c.period + ((c.vibPos & 32) ? -delta : delta);
        c.vibPos = (c.vibPos + c.vibSpeed) & 63;
    };
    invertLoop(c);
    c.outPeriod = c.period;
    switch (c.effect) {
    case 0:
        if (c.param) {
            // The pitch cycles through the note, x half-tones up and y half-tones up: 0x47 sounds
            // +0, +4 and +7 on ticks 0, 1 and 2.
            int step = tickCount_ % 3 == 1 ? x : tickCount_ % 3 == 2 ? y : 0;
            int n = std::min(noteIndex(c.period, c.finetune) + step, 35);
            c.outPeriod = step ? kModPeriods[c.finetune & 15][n] : c.period;
        }
        break;
    case 1: c.period = std::max(c.period - c.param, kMinPeriod); c.outPeriod = c.period; break;
    case 2: c.period = std::min(c.period + c.param, kMaxPeriod); c.outPeriod = c.period; break;
    case 3: tonePortamento(); break;
    case 4: vibrato(); break;
    case 5: tonePortamento(); volumeSlide(); break;
    case 6: vibrato(); volumeSlide(); break;
    case 7: {
        int32_t delta = vibratoValue(c.tremWave, c.tremPos) * c.tremDepth >> 6;
        c.outVolume = std::clamp(c.volume + ((c.tremPos & 32) ? -delta : delta), 0, 64);
        c.tremPos = (c.tremPos + c.tremSpeed) & 63;
        // Leaves early because the assignment after the switch would replace the tremolo's volume
        // with the base one.
        return;
    }
    case 0xA: volumeSlide(); break;
    case 0xE:
        // At speed 6 with y = 2 the sample restarts on ticks 2 and 4, at the current volume.
        if (x == 9 && y && tickCount_ % y == 0) {
            c.position = 0;
            c.looped = false;
            c.end = c.length;
            c.active = c.data && c.length > 0;
        } else if (x == 0xC && tickCount_ == y) {
            c.volume = 0;
        } else if (x == 0xD && tickCount_ == y && c.notePeriod) {
            trigger(c, c.notePeriod);
            c.outPeriod = c.period;
        }
        break;
    default: break;
    }
    c.outVolume = c.volume;
}

// Invert loop: the speed's step is added up every tick; each time the sum
// reaches 128 the next byte of the instrument's loop (a sample without a loop:
// its first two bytes) is inverted, for good, in this player's copy.
void ModulePlayer::invertLoop(Channel& c) {
    static constexpr uint8_t kSteps[16] = {0, 5, 6, 7, 8, 10, 11, 13, 16, 19, 22, 26, 32, 43, 64, 128};
    if (!c.funkSpeed || !ownSamples_.size() || c.instrument < 1) return;
    // The sum is below 128 between calls, so adding at most 128 cannot overflow the byte. Speed 1
    // adds 5 and needs 26 calls for each inversion; speed 15 inverts on each call.
    c.funkAccumulator = static_cast<uint8_t>(c.funkAccumulator + kSteps[c.funkSpeed]);
    if (!(c.funkAccumulator & 0x80)) return;
    c.funkAccumulator = 0;
    const ModInstrument& ins = module_.instruments[c.instrument - 1];
    uint32_t loopEnd = std::min(ins.loopStart + (ins.loopLength ? ins.loopLength : 2), ins.length);
    // Stepping comes before inverting, so a loop longer than one byte starts with its second byte
    // and reaches the first after wrapping.
    if (++c.waveStart >= loopEnd) c.waveStart = ins.loopStart;
    if (c.waveStart >= ins.length) return;  // an empty sample
    // The copy has the layout of the whole file, so the instrument's offset holds in it unchanged.
    uint8_t& byte = ownSamples_.data()[ins.offset + c.waveStart];
    byte = static_cast<uint8_t>(~byte);
}

void ModulePlayer::endOfRow() {
    tickCount_ = 0;
    if (patternDelay_ && !repeating_) {
        // EE2 at speed 6 makes the row last 18 ticks: the first 6 and two repeats. Jumps and
        // breaks set by the row wait until the repeats are over.
        delayLeft_ = patternDelay_;
        patternDelay_ = 0;
    }
    if (delayLeft_ > 0) {
        // Pattern delay: the row repeats without new notes.
        --delayLeft_;
        repeating_ = true;
        return;
    }
    repeating_ = false;
    if (songEnd_) {
        songEnd_ = false;
        endRun(true);
        return;
    }
    if (loopJump_) {
        // A pattern loop replays rows of this run: forget that they were played.
        row_ = loopRow_;
        // Clears the bits of this row and those after it. With row_ at 16 the mask is 0xFFFF,
        // which keeps rows 0 to 15.
        visited_[order_] &= (1ull << row_) - 1;
    } else if (jump_ || break_) {
        // A jump together with a break takes the order from the jump and the row from the break; a
        // break alone goes to the next order. A pattern loop on the same row wins over both.
        order_ = jump_ ? jumpOrder_ : order_ + 1;
        row_ = break_ ? breakRow_ : 0;
    } else if (++row_ >= kModRows) {
        row_ = 0;
        ++order_;
    }
    loopJump_ = jump_ = break_ = false;
    if (order_ >= module_.songLength) {
        order_ = 0;
        row_ = 0;
        endRun(true);
        return;
    }
    // A row played twice in one run (other than by a pattern loop) means the
    // song has wrapped: that ends the run, and playing goes on from here.
    uint64_t bit = 1ull << row_;
    // Pattern loops clear these bits, so a song caught in them would never look wrapped; the cap
    // on rows ends such a run.
    if (visited_[order_] & bit) endRun(false);
    else if (++rowsThisRun_ > kMaxRowsPerRun) endRun(false);
    // Set after endRun, which may just have cleared the record, so that this row counts as played
    // in the new run.
    visited_[order_] |= bit;
}

void ModulePlayer::tick() {
    if (tickCount_ == 0 && !repeating_) {
        // endOfRow marks the rows it moves to, but nothing leads to the first row after a reset,
        // so it is marked here.
        if (rowsThisRun_ == 0) visited_[order_] |= 1ull << row_;
        // Kept apart from order_ and row_, which already name the next row while this row's last
        // tick is sounding.
        shownOrder_.store(order_, std::memory_order_relaxed);
        shownRow_.store(row_, std::memory_order_relaxed);
        rowsSeen_.fetch_or(1ull << row_, std::memory_order_relaxed);
        ordersSeen_[order_ >> 6].fetch_or(1ull << (order_ & 63), std::memory_order_relaxed);
        readRow();
    } else {
        for (Channel& c : ch_) tickEffects(c);
    }
    for (Channel& c : ch_) updateDelta(c);
    // A tick lasts rate x 2.5 / tempo output frames; the fraction is carried
    // to the next tick so that the long-run tempo is exact.
    int64_t numerator = static_cast<int64_t>(2 * kModRate) * 5 + tickRemainder_;
    tickLeft_ = numerator / (2 * tempo_);
    tickRemainder_ = numerator % (2 * tempo_);
    if (++tickCount_ >= speed_) endOfRow();
}

namespace {

// Stores the sum of two channels for n frames; returns the first channel's
// position after them and leaves the second's in secondEnd.
inline uint32_t mixPair(const int8_t* d0, uint32_t p0, uint32_t s0, int32_t w0, const int8_t* d1, uint32_t p1, uint32_t s1,
                        int32_t w1, int32_t* out, int n, uint32_t& secondEnd) {
    for (int f = 0; f < n; ++f) {
        out[f] = d0[p0 >> 14] * w0 + d1[p1 >> 14] * w1;
        p0 += s0;
        p1 += s1;
    }
    secondEnd = p1;
    return p0;
}

}  // namespace

void ModulePlayer::mixChannelByChannel(int32_t* left, int32_t* right, int frames) {
    std::fill_n(left, frames, 0);
    std::fill_n(right, frames, 0);
    for (int i = 0; i < kModChannels; ++i) {
        Channel& c = ch_[i];
        if (!c.active || c.delta == 0) continue;
        int32_t weight = c.outVolume * 255;
        int32_t* sum = (i == 1 || i == 2) ? left : right;
        for (int f = 0; f < frames; ++f) {
            uint32_t index = c.position >> 14;
            if (index >= c.end) {
                if (!c.loopLength) {
                    c.active = false;
                    break;
                }
                uint32_t over = index - c.end;
                c.looped = true;
                c.end = c.loopStart + c.loopLength;
                // The overshoot is carried into the loop. With loop start 100, loop length 50 and
                // end 150, index 160 becomes 110, and the fraction bits are kept so the pitch does
                // not jitter.
                index = c.loopStart + over % c.loopLength;
                c.position = (index << 14) | (c.position & 0x3FFF);
            }
            sum[f] += c.data[index] * weight;
            c.position += c.delta;
        }
    }
}

void ModulePlayer::mix(int32_t* left, int32_t* right, int frames) {
    static const int8_t kSilence[1] = {0};
    // All four channels are mixed together in runs in which no channel
    // reaches the end of its sample; each run starts by wrapping loops.
    for (int done = 0; done < frames;) {
        const int8_t* data[kModChannels];
        uint32_t position[kModChannels], delta[kModChannels];
        int32_t weight[kModChannels];
        int n = frames - done;
        for (int i = 0; i < kModChannels; ++i) {
            Channel& c = ch_[i];
            uint32_t index = c.position >> 14;
            if (c.active && index >= c.end) {
                if (!c.loopLength) {
                    c.active = false;
                } else {
                    uint32_t over = index - c.end;
                    c.looped = true;
                    c.end = c.loopStart + c.loopLength;
                    index = c.loopStart + over % c.loopLength;
                    c.position = (index << 14) | (c.position & 0x3FFF);
                }
            }
            if (!c.active || c.delta == 0) {
                // A silent channel reads the same zero byte with a step of 0, so mixPair needs no
                // test for it.
                data[i] = kSilence;
                position[i] = delta[i] = 0;
                weight[i] = 0;
                continue;
            }
            data[i] = c.data;
            position[i] = c.position;
            delta[i] = c.delta;
            // Pans are 0 or 255: a channel sounds on one side with weight 255.
            weight[i] = c.outVolume * 255;
            // Frames until the position reaches end, rounded up. From sample 98 with end 100 and a
            // step of 0.75 it gives 3: 98, 98.75 and 99.5 are read, and 100.25 is not. It is at
            // least 1 after the wrap above, so the loop makes progress.
            uint64_t room = ((static_cast<uint64_t>(c.end) << 14) - c.position + c.delta - 1) / c.delta;
            n = static_cast<int>(std::min<uint64_t>(room, static_cast<uint64_t>(n)));
        }
        if (n < 64 && n < frames - done) {
            // A short loop would cut the rest into tiny runs: mix the rest
            // channel by channel with the loop test in the inner loop.
            mixChannelByChannel(left + done, right + done, frames - done);
            return;
        }
        // The second and third channel play left, the first and fourth
        // right: one pass per side keeps everything in registers.
        position[1] = mixPair(data[1], position[1], delta[1], weight[1], data[2], position[2], delta[2], weight[2], left + done, n, position[2]);
        position[0] = mixPair(data[0], position[0], delta[0], weight[0], data[3], position[3], delta[3], weight[3], right + done, n, position[3]);
        // Silent channels were mixed from position 0, which must not overwrite their own.
        for (int i = 0; i < kModChannels; ++i)
            if (data[i] != kSilence) ch_[i].position = position[i];
        done += n;
    }
}

int ModulePlayer::read(int16_t* out, int frames) {
    int32_t left[kMixChunk], right[kMixChunk];
    int produced = 0;
    while (produced < frames && !ended_) {
        if (tickLeft_ == 0) {
            tick();
            continue;
        }
        // Each output frame needs two mix frames, less the one already held: 10 frames with one
        // pending ask for 19. This keeps the output within the caller's buffer.
        int64_t wanted = 2 * static_cast<int64_t>(frames - produced) - (havePending_ ? 1 : 0);
        int n = static_cast<int>(std::min<int64_t>({tickLeft_, kMixChunk, wanted}));
        mix(left, right, n);
        tickLeft_ -= n;
        mixFrames_ += n;
        int f = 0;
        if (!filter_) {
            // Without the filter: whole pairs straight to the output.
            if (havePending_ && n > 0) {
                // A tick with an odd number of mix frames leaves half a pair behind, which is
                // completed here with the first new one.
                out[2 * produced] = static_cast<int16_t>((pendingLeft_ + std::clamp(left[0] >> 7, -32768, 32767)) * 256 / 512);
                out[2 * produced + 1] = static_cast<int16_t>((pendingRight_ + std::clamp(right[0] >> 7, -32768, 32767)) * 256 / 512);
                ++produced;
                havePending_ = false;
                f = 1;
            }
            // Two channels per side cannot pass 32767 after the shift, so
            // this path needs no clipping.
            int pairs = (n - f) / 2;
            const int32_t* l = left + f;
            const int32_t* r = right + f;
            int16_t* o = out + 2 * produced;
            for (int k = 0; k < pairs; ++k) {
                // The largest size on a side is 2 * 128 * 64 * 255, which the shift turns into
                // 32640. Halving rounds toward zero, just as * 256 / 512 does for the other pairs.
                o[2 * k] = static_cast<int16_t>(((l[2 * k] >> 7) + (l[2 * k + 1] >> 7)) / 2);
                o[2 * k + 1] = static_cast<int16_t>(((r[2 * k] >> 7) + (r[2 * k + 1] >> 7)) / 2);
            }
            produced += pairs;
            f += 2 * pairs;
        }
        // Without the filter at most one mix frame is left at this point, and it is held as the
        // first half of the next pair.
        for (; f < n; ++f) {
            int32_t side[2] = {left[f] >> 7, right[f] >> 7};
            for (int k = 0; k < 2; ++k) {
                if (filter_) {
                    double x = side[k];
                    double y1 = filterC_ * fy_[0][k] + filterA_ * (x + fx_[0][k]);
                    fx_[0][k] = x;
                    fy_[0][k] = y1;
                    // The second stage takes the first one's output as its input. Each stage's
                    // memory is updated only after its old values have been used.
                    double y2 = filterC_ * fy_[1][k] + filterA_ * (y1 + fx_[1][k]);
                    fx_[1][k] = y1;
                    fy_[1][k] = y2;
                    side[k] = static_cast<int32_t>(std::lrint(std::clamp(y2, -65536.0, 65536.0)));
                }
                side[k] = std::clamp(side[k], -32768, 32767);
            }
            if (!havePending_) {
                pendingLeft_ = side[0];
                pendingRight_ = side[1];
                havePending_ = true;
            } else {
                out[2 * produced] = static_cast<int16_t>((pendingLeft_ + side[0]) * 256 / 512);
                out[2 * produced + 1] = static_cast<int16_t>((pendingRight_ + side[1]) * 256 / 512);
                ++produced;
                havePending_ = false;
            }
        }
    }
    return produced;
}

// Moves on in whole ticks and may pass the number asked for, so the return value is the distance
// really covered. If a tick is in progress, the rest of it is skipped first.
int64_t ModulePlayer::skipFrames(int64_t frames) {
    int64_t start = mixFrames_;
    while (!ended_ && mixFrames_ - start < 2 * frames) {
        if (tickLeft_ == 0) tick();
        // Sample positions are not advanced: this is for timing only.
        mixFrames_ += tickLeft_;
        tickLeft_ = 0;
    }
    return (mixFrames_ - start) / 2;
}

// Times a single run by its ticks. The loop finishes because a run does, whether at the end of the
// orders, at a row already played or at the cap on rows.
int64_t moduleDurationMs(const Module& module) {
    ModulePlayer player(module, 1);
    while (!player.ended()) player.skipFrames(int64_t(1) << 30);
    return player.framesDone() * 1000 / kModRate;
}

}  // namespace audio

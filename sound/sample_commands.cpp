// Sample commands: LoadSample, CreateSample, MixSample, SaveSample,
// CopySample, InsertSample, GetSampleData, FreeSample, IsSample.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "framework/args.h"
#include "framework/error_report.h"
#include "io/virtual_names.h"
#include "libs/core/memblock/memblock.h"
#include "sound/mixdown.h"
#include "sound/sample_readers.h"
#include "sound/sound_handlers.h"
#include "sound/sound_objects.h"
#include "sound/sound_output.h"

namespace audio {
namespace {

// These markers lie outside 0..255 and must be matched exactly before any clamping, which would
// turn all three into 0.
constexpr double kCenter = -100000, kLeft = -90000, kRight = -80000;

// Sets the text that goes with the code and hands the code back, so a command can do both in one
// return statement.
int32_t failWithText(int32_t code, const std::string& text) {
    fw::setErrorText(text);
    return code;
}

}  // namespace

// Reads upward from key 0 and stops at the first nil, so a hole ends the list: with keys 0, 1 and
// 3 set, two values come back. Named fields in the same table, such as "source", do not disturb
// it.
std::vector<double> readValueTable(VmState* L, int table) {
    std::vector<double> values;
    for (int key = 0;; ++key) {
        vm::vmRawGetIndex(L, table, key);
        bool nil = vm::vmType(L, -1) == 0;
        if (!nil) values.push_back(vm::vmToNumber(L, -1));
        vm::vmSetTop(L, -2);
        if (nil) break;
    }
    return values;
}

namespace {

// CreateSample's raw sources: bytes of a memory block or an open file.
int32_t readRawSource(VmState* L, const std::string& source, uint64_t bytes, std::vector<uint8_t>& out) {
    fw::ObjectRef ref;
    if (!fw::getObjectRefField(L, 2, "id", ref)) return ERR_WRONGUSAGE;
    if (source == "memory") {
        double offset = 0;
        fw::getNumberField(L, 2, "offset", offset);
        // A lookup by handle and one by number fail differently: only the number can be put into
        // the error through setErrorNumber.
        fw::ObjectHeader* h = fw::findInList(core::memBlockList(), ref);
        if (!h) {
            if (ref.handle) return ERR_FINDARRAY;
            fw::setErrorNumber(ref.id);
            return ERR_FINDMEMBLK;
        }
        const auto& block = core::asMemBlock(h)->bytes;
        // The range must hold before the iterators are formed below; the negated comparison also
        // turns away a NaN offset.
        if (!(offset >= 0) || !core::rangeInside(static_cast<int64_t>(offset), static_cast<int64_t>(bytes), block.size()))
            return ERR_MEMRANGE;
        out.assign(block.begin() + static_cast<int64_t>(offset), block.begin() + static_cast<int64_t>(offset + bytes));
        return ERR_NONE;
    }
    const core::FileBlockIo& io = core::fileBlockIo();
    // Without a check hook no file can be looked up, so the reference is reported as not found.
    if (!io.check) {
        if (ref.handle) return ERR_FINDARRAY;
        fw::setErrorNumber(ref.id);
        return ERR_FINDFILE;
    }
    if (int32_t err = io.check(L, ref, false)) return err;
    // This vector is not a PcmBuffer and is not charged against the cap, so the size is tested by
    // hand. The frame limit in cmdCreateSample is not enough: 536870912 frames of 16-bit stereo
    // pass it but need 2 GiB.
    if (bytes > kPcmByteCap) return ERR_MEM;
    out.resize(bytes);
    size_t done = 0;
    if (int32_t err = io.read(L, ref, out.data(), bytes, &done)) return err;
    // A short read is an error, not a shorter sample.
    return done < bytes ? ERR_READ : ERR_NONE;
}

// An omitted argument counts as constant 0, which gives signed 8-bit mono.
int32_t readFormatArg(VmState* L, int index, int32_t& format) {
    return formatFromConstant(fw::optInteger(L, index, 0), format) ? ERR_NONE : ERR_WRONGUSAGE;
}

}  // namespace

// The three markers become 0, 128 and 255; other numbers are clamped and truncated, so 300 gives
// 255 and 99.7 gives 99.
int32_t panningFromNumber(double value) {
    if (value == kLeft) return 0;
    if (value == kCenter) return 128;
    if (value == kRight) return 255;
    return static_cast<int32_t>(std::clamp(value, 0.0, 255.0));
}

// The result stays within 0..64, the range of Sample::volume, whichever form the argument had.
int32_t readVolumeArg(VmState* L, int index) {
    return static_cast<int32_t>(std::clamp(fw::checkNumberOrPercent(L, index, 64, false), 0.0, 64.0));
}

int32_t readPanningArg(VmState* L, int index) { return panningFromNumber(fw::checkNumber(L, index)); }

// Decodes the whole file into a local Sample and stores it under the id only on success. Like the
// other commands, it returns either an error code or the number of script results.
int cmdLoadSample(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    std::string name = io::resolveLinkedName(fw::checkString(L, 2));
    ensureOutput();
    io::StreamPtr in(io::openStream(name, io::StreamMode::Read));
    if (!in) return failWithText(ERR_READFILE, io::displayNameOf(name));
    Sample s;
    int32_t err = readSampleFile(in.get(), s);
    // Only this error gets the file name here; others, such as ERR_MEM, go back as they are.
    if (err == ERR_OPENSOUND2) return failWithText(err, io::displayNameOf(name));
    if (err) return err;
    int results = 0;
    if ((err = storeNewSample(L, id, std::move(s), results))) return err;
    return results;
}

int cmdCreateSample(VmState* L) {
    fw::checkArgCount(L, 3, 5);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    fw::checkTable(L, 2);
    double pitch = fw::checkNumber(L, 3);
    int32_t format = 0;
    if (int32_t err = readFormatArg(L, 4, format)) return err;
    double frames = fw::optNumber(L, 5, 0);
    if (!(pitch >= kMinPitch)) return ERR_LOWFREQ;
    // Bounding frames before the casts keeps the later product with the frame size, at most 4
    // bytes, far from overflow. The negated tests here and for the pitch also refuse NaN.
    if (!(frames >= 0) || frames > static_cast<double>(kPcmByteCap)) return ERR_WRONGUSAGE;
    ensureOutput();
    std::string source = "pcm";
    fw::getStringField(L, 2, "source", false, source);
    Sample s;
    int32_t err = ERR_NONE;
    if (source == "pcm") {
        err = sampleFromValues(s, format, readValueTable(L, 2), static_cast<uint64_t>(frames));
    } else if (source == "memory" || source == "file") {
        // Raw sources have no length of their own to fall back on, so a frame count is required;
        // for "pcm" it may be left out.
        if (frames == 0) return ERR_WRONGUSAGE;
        bool swap = false;
        fw::getBoolField(L, 2, "swap", swap);
        std::vector<uint8_t> raw;
        uint64_t bytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(bytesPerFrame(format));
        if (!(err = readRawSource(L, source, bytes, raw))) err = sampleFromBytes(s, format, raw.data(), raw.size(), swap);
    } else {
        return ERR_WRONGUSAGE;
    }
    if (err) return err;
    // Converting a double above the int32_t range is undefined, so the pitch is capped first.
    s.pitch = static_cast<int32_t>(std::min(pitch, 2147483647.0));
    int results = 0;
    if ((err = storeNewSample(L, id, std::move(s), results))) return err;
    return results;
}

// Four fixed arguments are followed by pairs of a sample and its option table. Eight arguments
// make two pairs, read at 5/6 and 7/8; seven leave a sample without its partner and are refused.
int cmdMixSample(VmState* L) {
    int top = vm::vmGetTop(L);
    if (top > 4 && (top - 4) % 2) return ERR_WRONGUSAGE;
    fw::checkArgCount(L, 6, -1);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    double frames = fw::checkNumber(L, 2);
    double pitch = fw::checkNumber(L, 3);
    int32_t format = 0;
    if (!formatFromConstant(fw::checkInteger(L, 4), format)) return ERR_WRONGUSAGE;
    if (!(pitch >= kMinPitch)) return ERR_LOWFREQ;
    if (!(frames >= 0) || frames > static_cast<double>(kPcmByteCap)) return ERR_WRONGUSAGE;
    std::vector<MixSource> sources;
    for (int i = 5; i < top; i += 2) {
        int32_t err = 0;
        SampleObject* so = findSample(L, i, err);
        if (!so) return err;
        MixSource src;
        // This points into the sample object and copies no PCM, so the object must stay alive
        // until mixSamples has returned.
        src.sample = &so->sample;
        src.pitch = so->sample.pitch;
        // A nil in place of the table keeps the sample's own pitch and the defaults of MixSource.
        if (vm::vmType(L, i + 1) != 0) {
            fw::checkTable(L, i + 1);
            double offset = 0, threshold = 0, length = -1;
            fw::getNumberField(L, i + 1, "pitch", src.pitch);
            fw::getNumberField(L, i + 1, "offset", offset);
            fw::getNumberField(L, i + 1, "threshold", threshold);
            fw::getNumberField(L, i + 1, "length", length);
            fw::getBoolField(L, i + 1, "loop", src.loop);
            fw::getNumberField(L, i + 1, "scale", src.scale);
            if (!(offset >= 0)) return ERR_SMPRANGE;
            if (!(src.pitch >= 1) || !std::isfinite(src.scale) || std::isnan(threshold) || std::isnan(length))
                return ERR_WRONGUSAGE;
            // 9e15 lies just below 2^53, so doubles up to it hold whole numbers exactly and fit
            // int64_t. A length below -1 becomes -1, the value used when none is given.
            src.offset = static_cast<int64_t>(std::min(offset, 9e15));
            src.threshold = static_cast<int64_t>(std::clamp(threshold, -9e15, 9e15));
            src.length = static_cast<int64_t>(std::clamp(length, -1.0, 9e15));
            src.scale = std::clamp(src.scale, -65536.0, 65536.0);
        }
        sources.push_back(src);
    }
    Sample out;
    if (int32_t err = mixSamples(sources, static_cast<uint64_t>(frames), static_cast<int32_t>(std::min(pitch, 2147483647.0)), format, out))
        return err;
    int results = 0;
    if (int32_t err = storeNewSample(L, id, std::move(out), results)) return err;
    return results;
}

int cmdSaveSample(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    int32_t err = 0;
    SampleObject* so = findSample(L, 1, err);
    if (!so) return err;
    std::string name = fw::checkString(L, 2);
    // The sample and the output format are checked before the file is opened for writing, so a bad
    // argument leaves an existing file untouched.
    if (fw::optInteger(L, 3, 0) != 0) return ERR_UNKNOWNSMPOUT;
    io::StreamPtr out(io::openStream(name, io::StreamMode::Write));
    if (!out) return failWithText(ERR_WRITEFILE, io::displayNameOf(name));
    if ((err = writeWave(out.get(), so->sample)) == ERR_WRITEFILE) return failWithText(err, io::displayNameOf(name));
    return err;
}

int cmdCopySample(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t err = 0;
    SampleObject* so = findSample(L, 1, err);
    if (!so) return err;
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 2);
    // The copy owns its PCM, so it does not depend on the source object once storeNewSample runs.
    Sample copy;
    if ((err = copySample(so->sample, copy))) return err;
    int results = 0;
    if ((err = storeNewSample(L, id, std::move(copy), results))) return err;
    return results;
}

int cmdInsertSample(VmState* L) {
    fw::checkArgCount(L, 3, 5);
    int32_t err = 0;
    SampleObject* src = findSample(L, 1, err);
    if (!src) return err;
    SampleObject* dst = findSample(L, 2, err);
    if (!dst) return err;
    double position = fw::checkNumber(L, 3);
    double frames = fw::optNumber(L, 4, -1);
    if (src == dst) return ERR_WRONGUSAGE;
    // Only the destination must be idle, because the source is merely read.
    if (samplePlaying(dst)) return ERR_MODIFYPSMP;
    // A count of zero or less is passed as -1, which insertSample takes as all of src.
    return insertSample(src->sample, dst->sample, static_cast<int64_t>(std::clamp(position, -9e15, 9e15)),
                        frames > 0 ? static_cast<int64_t>(std::min(frames, 9e15)) : -1);
}

// Returns a table of interleaved values from key 0, the form readValueTable reads, and the frame
// count: 100 stereo frames give keys 0..199 and then 100.
int cmdGetSampleData(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    SampleObject* so = findSample(L, 1, err);
    if (!so) return err;
    const Sample& s = so->sample;
    uint64_t count = s.frames() * static_cast<uint64_t>(channelsOf(s.format));
    // Table keys are int, so a larger count could not be indexed.
    if (count > 0x7FFFFFFF) return ERR_MEM;
    vm::vmNewTable(L);
    for (uint64_t i = 0; i < count; ++i) {
        vm::vmPushNumber(L, valueAt(s, i));
        vm::vmRawSetIndex(L, -2, static_cast<int>(i));
    }
    vm::vmPushNumber(L, static_cast<double>(s.frames()));
    return 2;
}

int cmdFreeSample(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    SampleObject* so = findSample(L, 1, err);
    if (!so) return err;
    // The test must come before the free, after which so may no longer be used.
    if (samplePlaying(so)) return ERR_MODIFYPSMP;
    freeSampleObject(L, so);
    return 0;
}

// Runs the same full read as cmdLoadSample instead of looking at the header, so any failure gives
// 0, even running out of PCM memory. The decoded sample is dropped on return.
int cmdIsSample(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string name = io::resolveLinkedName(fw::checkString(L, 1));
    io::StreamPtr in(io::openStream(name, io::StreamMode::Read));
    Sample s;
    vm::vmPushNumber(L, in && readSampleFile(in.get(), s) == ERR_NONE ? 1 : 0);
    return 1;
}

}  // namespace audio

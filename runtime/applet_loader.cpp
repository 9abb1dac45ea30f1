// The applet container reader. All integers are big-endian; offsets inside
// the applet are relative to the applet base (the position of the magic).
#include "runtime/applet_loader.h"

#include <algorithm>
#include <cstring>

#include "base/error_codes.h"
#include "framework/error_report.h"
#include "base/error_table.h"
#include "io/compression.h"
#include "io/stream.h"
#include "platform/platform.h"
#include "runtime/status.h"
#include "runtime/temp_files.h"

namespace rt {
namespace {

// Loads an applet from a file, possibly from the middle of one, into an AppletRecord and makes its
// linked files known to the io layer. loadApplet fixes the path and directory, openApplet hands
// over a stream placed just after the magic, and readRecords takes tagged records from it until
// the bytecode arrives. The helpers share one RecordReader, whose sticky failure flag lets them
// read whole groups of fields and leave the check to the end. Record order matters: the version
// stored by one record decides which fields later ones contain.
constexpr char kPlainMagic[4] = {'L', 'V', 'A', 0};
constexpr char kCompressedMagic[4] = {'L', 'V', 'Z', 0};
constexpr size_t kMaxAppInfo = 255;
constexpr size_t kMaxTitle = 255;

// Primitive readers over a stream; the first short read marks the reader
// failed and every later read returns zeros.
class RecordReader {
public:
    // The stream is borrowed: the owner, loadApplet's StreamPtr, has to outlive the reader.
    explicit RecordReader(io::Stream* stream) : s_(stream) {}

    bool failed() const { return failed_; }
    // For callers that move the stream themselves, such as readDeclarationName, so that their seek
    // errors end the load like a short read.
    void fail() { failed_ = true; }
    io::Stream* stream() const { return s_; }

    int u8() {
        uint8_t v = 0;
        if (!failed_ && !io::readU8(s_, v)) failed_ = true;
        return v;
    }
    int16_t i16() {
        int16_t v = 0;
        if (!failed_ && !io::readI16(s_, v)) failed_ = true;
        return failed_ ? 0 : v;
    }
    uint32_t u32() {
        uint32_t v = 0;
        if (!failed_ && !io::readU32(s_, v)) failed_ = true;
        return failed_ ? 0 : v;
    }
    // Keeps the bit pattern, so 0xFFFFFFFF on disk becomes -1.
    int32_t i32() { return static_cast<int32_t>(u32()); }
    // Fractions are stored as whole millionths: 250000 reads as 0.25.
    double millionths() { return u32() / 1000000.0; }
    double f64() {
        double v = 0;
        if (!failed_ && !io::readDouble(s_, v)) failed_ = true;
        return failed_ ? 0 : v;
    }
    // Bytes up to a terminating 0 (not stored).
    std::string text() {
        std::string out;
        while (!failed_) {
            int c = io::readStreamByte(s_);
            // Data that ends before the terminator is a failure, yet the bytes gathered so far are
            // still returned. Callers have to ask failed() before they keep the string.
            if (c < 0) failed_ = true;
            else if (c == 0) break;
            else out += static_cast<char>(c);
        }
        return out;
    }
    std::string ltext() {
        // The length is an unsigned 16-bit value read through a signed reader. The cast to
        // uint16_t undoes the sign: FF FE arrives as -2 and becomes 65534, where a direct widening
        // would give over four billion.
        uint32_t length = static_cast<uint16_t>(i16());
        return bytes(length);
    }
    // n bytes; a count beyond the end of the data fails without allocating it.
    std::string bytes(uint64_t n) {
        if (failed_ || !fits(n)) {
            failed_ = true;
            return {};
        }
        std::string out(n, '\0');
        if (n && io::readStream(s_, out.data(), static_cast<int64_t>(n)) != static_cast<int64_t>(n)) failed_ = true;
        return out;
    }
    void skip(uint64_t n) {
        if (failed_ || !fits(n) || !io::seekStream(s_, static_cast<int64_t>(n), io::SeekOrigin::Current))
            failed_ = true;
    }

private:
    // Whether n more bytes remain: with length 100 and position 90, 10 fits and 11 does not. The
    // position test comes first because the subtraction would otherwise turn negative and wrap to
    // a huge unsigned number. A stream that reports a negative length passes here, and the read or
    // seek that follows decides.
    bool fits(uint64_t n) const {
        int64_t length = io::streamLength(s_);
        int64_t position = io::streamPosition(s_);
        return length < 0 || (position <= length && n <= static_cast<uint64_t>(length - position));
    }

    io::Stream* s_;
    bool failed_ = false;
};

// The minor number counts only when the majors are equal: 5.0 is at least 4.7, while 4.1 is not.
bool versionAtLeast(const AppletRecord& applet, int major, int minor) {
    return applet.versionMajor > major || (applet.versionMajor == major && applet.versionMinor >= minor);
}

void readGradientBlock(RecordReader& in, GradientBlock& gradient) {
    gradient.style = static_cast<uint8_t>(in.u8());
    gradient.centerX = in.millionths();
    gradient.centerY = in.millionths();
    gradient.balance = in.millionths();
    gradient.border = in.millionths();
    int count = in.u8();
    gradient.stops.clear();
    for (int i = 0; i < count && !in.failed(); ++i) {
        // The braces guarantee left-to-right evaluation, so the colour is read before the
        // position. Parentheses would leave that order open.
        GradientStop stop{in.u32(), in.millionths()};
        // Stops beyond the limit are still read and then dropped, because the next field starts
        // only after the last stored stop.
        if (gradient.stops.size() < kMaxGradientStops) gradient.stops.push_back(stop);
    }
}

void readRegions(RecordReader& in, std::vector<Region>& regions) {
    uint32_t count = in.u32();
    // The count comes from the file and is never used to reserve memory. One that is too large
    // ends at the first short read, and regions over the limit are consumed but not kept.
    for (uint32_t i = 0; i < count && !in.failed(); ++i) {
        Region r;
        r.type = in.u32();
        r.x = in.i32();
        r.y = in.i32();
        r.width = in.i32();
        r.height = in.i32();
        if (regions.size() < kMaxRegions) regions.push_back(r);
    }
}

void readFillSettings(RecordReader& in, Declaration& d) {
    d.fillStyle = static_cast<uint8_t>(in.u8());
    // Only a BGPIC stores its colour here. A display has already taken fillColor from its own
    // colour field in readKindRecord, and reading four bytes for it would shift everything after.
    if (d.kind == DECL_BGPIC) d.fillColor = in.u32();
    d.gradientEndColor = in.u32();
    d.gradientAngle = in.i16();
    d.textureBrush = in.u32();
    d.textureX = in.u32();
    d.textureY = in.u32();
}

void readScaleSettings(RecordReader& in, Declaration& d) {
    d.scaleWidth = in.u32();
    d.scaleHeight = in.u32();
    d.smoothScale = in.u32();
}

// Anims and sprites: size, frame count, frames per row and position.
void readFrameLayout(RecordReader& in, Declaration& d) {
    d.width = in.i16();
    d.height = in.i16();
    d.frames = in.i16();
    d.framesPerRow = in.i16();
    d.x = in.i16();
    d.y = in.i16();
}

// Reads the fields that follow the common part of a declaration. Each version test mirrors a field
// group that exists on disk only from that version on: a BGPIC from a 5.1 applet has fill settings
// and a gradient but no scale settings. A wrong gate or order misreads the rest of the applet,
// since nothing marks where a record ends. Kinds without a case add no bytes.
void readKindRecord(RecordReader& in, const AppletRecord& applet, Declaration& d) {
    switch (d.kind) {
    case DECL_BGPIC:
        if (versionAtLeast(applet, 4, 7)) readFillSettings(in, d);
        if (versionAtLeast(applet, 5, 0)) readGradientBlock(in, d.gradient);
        if (versionAtLeast(applet, 5, 3)) readScaleSettings(in, d);
        break;
    case DECL_BRUSH:
        d.width = in.i16();
        d.height = in.i16();
        d.x = in.i16();
        d.y = in.i16();
        d.globalAlpha = in.i16();
        if (versionAtLeast(applet, 5, 0)) d.hardware = static_cast<uint8_t>(in.u8());
        if (versionAtLeast(applet, 5, 3)) readScaleSettings(in, d);
        break;
    case DECL_ANIM:
        if (versionAtLeast(applet, 3, 0)) d.fromDisk = static_cast<uint8_t>(in.u8());
        if (versionAtLeast(applet, 4, 1)) readFrameLayout(in, d);
        if (versionAtLeast(applet, 5, 3)) {
            d.skipLoopFrames = static_cast<uint8_t>(in.u8());
            d.deinterlace = static_cast<uint8_t>(in.u8());
        }
        break;
    case DECL_BUTTON:
        // Buttons store position before size, the reverse of brushes and of readFrameLayout.
        d.x = in.i16();
        d.y = in.i16();
        d.width = in.i16();
        d.height = in.i16();
        break;
    case DECL_SPRITE:
        readFrameLayout(in, d);
        break;
    case DECL_DISPLAY: {
        d.bgpic = in.u32();
        d.displayX = in.i32();
        d.displayY = in.i32();
        d.displayWidth = in.i32();
        d.displayHeight = in.i32();
        d.color = in.u32();
        d.fillColor = d.color;
        d.flags = in.u32();
        d.flagMask = in.u32();
        d.scaleWidth = in.u32();
        d.scaleHeight = in.u32();
        readRegions(in, d.dragRegions);
        readRegions(in, d.sizeRegions);
        // Cut only after the whole string is read, so a long title cannot leave the stream in its
        // middle.
        d.title = in.ltext().substr(0, kMaxTitle);
        if (versionAtLeast(applet, 4, 7)) readFillSettings(in, d);
        if (versionAtLeast(applet, 5, 0)) readGradientBlock(in, d.gradient);
        if (versionAtLeast(applet, 5, 2)) d.pubScreen = in.ltext();
        if (versionAtLeast(applet, 5, 3)) d.orientation = static_cast<uint8_t>(in.u8());
        break;
    }
    default:
        break;
    }
}

// Reads the declaration's name bytes at base + nameOffset and comes back.
void readDeclarationName(RecordReader& in, uint64_t base, Declaration& d) {
    io::Stream* s = in.stream();
    // The name lies elsewhere in the applet, while the kind record follows directly after the
    // fixed fields, so the position must be restored before readKindRecord runs.
    int64_t back = io::streamPosition(s);
    if (!io::seekStream(s, static_cast<int64_t>(base + d.nameOffset), io::SeekOrigin::Begin)) {
        in.fail();
        return;
    }
    d.name = in.bytes(d.nameSize);
    if (!io::seekStream(s, back, io::SeekOrigin::Begin)) in.fail();
}

void readDeclarations(RecordReader& in, AppletRecord& applet, const std::string& appletPath) {
    uint32_t count = in.u32();
    for (uint32_t i = 0; i < count && !in.failed(); ++i) {
        Declaration d;
        d.kind = static_cast<uint8_t>(in.u8());
        d.id = in.u32();
        d.nameOffset = in.u32();
        d.nameSize = in.u32();
        d.dataOffset = in.u32();
        d.dataSize = in.u32();
        d.arg1 = in.i32();
        d.arg2 = in.i32();
        d.line = in.u32();
        if (d.nameSize > 0 && !in.failed()) readDeclarationName(in, applet.appletBase, d);
        readKindRecord(in, applet, d);
        d.appletPath = appletPath;
        // A declaration cut short by the end of the data is dropped, so the list holds complete
        // entries only. The same test guards the other lists below.
        if (!in.failed()) applet.declarations.push_back(std::move(d));
    }
}

void readSourceEntries(RecordReader& in, AppletRecord& applet, bool withChunkName, const std::string& appletPath) {
    uint32_t count = in.u32();
    for (uint32_t i = 0; i < count && !in.failed(); ++i) {
        SourceFileEntry e;
        e.firstLine = in.u32();
        e.lastLine = in.u32();
        e.baseLine = in.u32();
        e.file = in.text();
        // Record 27 stores a chunk name with each entry; record 8 has none, and the applet's own
        // path stands in.
        e.chunkName = withChunkName ? in.text() : appletPath;
        if (!in.failed()) applet.sourceFiles.push_back(std::move(e));
    }
}

void readLinkedFiles(RecordReader& in, AppletRecord& applet) {
    uint32_t count = in.u32();
    in.u32();  // unused
    for (uint32_t i = 0; i < count && !in.failed(); ++i) {
        io::LinkedFileEntry e;
        e.name = in.text();
        uint32_t size = in.u32();
        // This size marks data stored elsewhere: the real size and an offset from the applet base
        // follow. With base 1000 and stored offset 200, the file starts at 1200. Any other size
        // means that the data comes right here, so its position is noted and the bytes are skipped
        // to reach the next entry.
        if (size == 0xFFFFFFFF) {
            e.size = in.u32();
            e.offset = applet.appletBase + in.u32();
        } else {
            e.size = size;
            e.offset = static_cast<uint64_t>(io::streamPosition(in.stream()));
            in.skip(size);
        }
        // Offsets count from the start of the file actually being read, which for a compressed
        // applet is the inflated temporary file and not the path the user gave.
        e.containerPath = applet.loadedPath;
        if (!in.failed()) applet.linkedFiles.push_back(std::move(e));
    }
}

void readUserConstants(RecordReader& in, AppletRecord& applet) {
    while (!in.failed()) {
        AppletRecord::UserConstant c;
        c.name = in.text();
        // An empty name ends the list. A failed read stops it too, and readRecords then reports
        // the error.
        if (c.name.empty() || in.failed()) break;
        int kind = in.u8();
        if (kind == 0) c.number = in.f64();
        else {
            c.isText = true;
            c.text = in.text();
        }
        if (!in.failed()) applet.userConstants.push_back(std::move(c));
    }
}

// Only the fields of the stored kind are read; the others keep their values from before. Kinds
// without a case have no further bytes.
void readBackfill(RecordReader& in, AppletRecord& applet) {
    Backfill& fill = applet.backfill;
    fill.kind = in.u8();
    fill.extra = 0;
    switch (fill.kind) {
    case BF_COLOR:
        fill.startColor = in.u32();
        break;
    case BF_GRADIENT:
        fill.startColor = in.u32();
        fill.endColor = in.u32();
        break;
    case BF_TEXTURE:
        fill.brushId = in.u32();
        break;
    case BF_PICTURE:
        fill.brushId = in.u32();
        fill.x = in.i32();
        fill.y = in.i32();
        fill.startColor = in.u32();
        fill.endColor = in.u32();
        if (versionAtLeast(applet, 3, 2)) fill.scalePicture = in.u8() != 0;
        fill.pictureFile.clear();
        break;
    default:
        break;
    }
}

// The mask bit is set for both values, so a setting stored as off (mask set) can be told from one
// never stored (mask clear). With on false, flags stays as it was.
void setDisplayFlag(Declaration& d, uint32_t bit, bool on) {
    if (on) d.flags |= bit;
    d.flagMask |= bit;
}

// Resets the options held in the applet record itself; the first-display declaration built by
// withDisplay is not touched. Values from earlier records are lost, while records after this one
// store theirs as usual.
void resetDisplayOptions(AppletRecord& applet) {
    applet.displayFlags = 0;
    applet.screenWidth = applet.screenHeight = applet.screenDepth = -1;
    applet.scaleWidth = applet.scaleHeight = 0;
    applet.backfill = Backfill{};
    applet.displayMode = DM_NOTSET;
    applet.hideTitleBar = -1;
}

std::string filePart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads records from the current position until the bytecode record.
int32_t readRecords(RecordReader& in, AppletRecord& applet, const std::string& appletPath) {
    // First-display records change one declaration, made by the first of
    // them; it is kept by index because the list grows.
    size_t displayIndex = SIZE_MAX;
    auto withDisplay = [&](auto&& change) {
        // The declaration is created from the defaults on first use, so an applet without such
        // records gains no extra display. The reference given to change is valid only during the
        // call, as a later push_back may move the list.
        if (displayIndex == SIZE_MAX) {
            displayIndex = applet.declarations.size();
            applet.declarations.push_back(defaultDisplayDeclaration());
            applet.declarations.back().appletPath = appletPath;
        }
        change(applet.declarations[displayIndex]);
    };
    // Each turn reads one code byte and its payload. There is no common length field, so an
    // unknown code cannot be stepped over and ends the load; only record 0 carries a length for
    // skipping. Running out of data is an error as well, because the bytecode record is the one
    // regular way out.
    while (true) {
        int code = io::readStreamByte(in.stream());
        if (code < 0) return ERR_UNEXPECTEDEOF;
        switch (code) {
        case 0:
            in.skip(in.u32());
            break;
        case 1: {
            uint32_t n = in.u32();
            std::string bytes = in.bytes(n);
            if (in.failed()) return ERR_UNEXPECTEDEOF;
            applet.bytecode.assign(bytes.begin(), bytes.end());
            // Records end here. Bytes after the bytecode are reached by offset, as
            // readDeclarationName does.
            return ERR_NONE;
        }
        case 2:
            readDeclarations(in, applet, appletPath);
            break;
        case 3: {
            int w = in.i16(), h = in.i16();
            withDisplay([&](Declaration& d) { d.displayWidth = w, d.displayHeight = h; });
            break;
        }
        case 4:
            // Read only to move past it; the text is dropped.
            in.ltext();
            break;
        case 5: {
            uint32_t color = in.u32();
            withDisplay([&](Declaration& d) { d.color = d.fillColor = color; });
            break;
        }
        case 6: {
            int32_t x = in.i32(), y = in.i32();
            withDisplay([&](Declaration& d) { d.displayX = x, d.displayY = y; });
            break;
        }
        case 7:
            applet.flag7 = true;
            break;
        case 8:
        case 27:
            readSourceEntries(in, applet, code == 27, appletPath);
            break;
        case 9: {
            uint32_t count = in.u32();
            for (uint32_t i = 0; i < count && !in.failed(); ++i) {
                uint32_t value = in.u32();
                std::string name = in.text();
                if (!in.failed()) applet.labels.emplace_back(std::move(name), value);
            }
            break;
        }
        case 10: {
            int major = in.u8(), minor = in.u8();
            if (in.failed()) return ERR_UNEXPECTEDEOF;
            applet.versionMajor = static_cast<uint8_t>(major);
            applet.versionMinor = static_cast<uint8_t>(minor);
            // Checked at once, before records of a newer layout are misread. This record has to
            // come before declarations and backfills, whose version tests use the numbers stored
            // here.
            if (int32_t err = checkAppletVersion(major, minor)) return err;
            break;
        }
        case 11: case 12: case 13: case 14: case 15: {
            std::string info = in.text().substr(0, kMaxAppInfo);
            if (code == 12 && !info.empty() && static_cast<uint8_t>(info[0]) == 0xFF) info[0] = '$';
            // Records 11 to 15 fill slots 0 to 4.
            applet.appInfo[code - 11] = info;
            break;
        }
        case 16:
            applet.displayMode = in.u8();
            break;
        case 17:
            readBackfill(in, applet);
            break;
        case 18: case 19: case 20: case 24: case 25: case 30: {
            static const struct { int code; uint32_t bit; } kFlagRecords[] = {
                {18, DF_BORDERLESS}, {19, DF_FIXED}, {20, DF_SIZEABLE},
                {24, DF_HIDEPOINTER}, {25, DF_NOMODESWITCH}, {30, DF_NOHIDE}};
            bool on = in.u8() != 0;
            for (const auto& record : kFlagRecords)
                if (record.code == code) withDisplay([&](Declaration& d) { setDisplayFlag(d, record.bit, on); });
            break;
        }
        case 21:
            applet.hideTitleBar = in.u8();
            break;
        case 22:
            applet.screenWidth = in.i16();
            applet.screenHeight = in.i16();
            break;
        case 23:
            applet.screenDepth = in.u8();
            break;
        case 26:
            readLinkedFiles(in, applet);
            break;
        case 28: {
            int engine = in.u8();
            uint32_t width = in.u32(), height = in.u32();
            bool smooth = in.u8() != 0;
            withDisplay([&](Declaration& d) {
                // Engine 0 selects autoscaling and any other value layer scaling. Unlike
                // setDisplayFlag, this leaves flagMask alone.
                d.flags |= engine == 0 ? DF_AUTOSCALE : DF_LAYERSCALE;
                d.scaleWidth = width;
                d.scaleHeight = height;
                if (smooth) d.flags |= DF_SMOOTHSCALE;
            });
            break;
        }
        case 29:
            resetDisplayOptions(applet);
            applet.settingsLocked = true;
            break;
        case 31:
            readUserConstants(in, applet);
            break;
        case 32:
            applet.runtimeFlags = in.u32();
            break;
        default:
            return ERR_UNKNOWNSEC;
        }
        // One check per record is enough, since failed reads return without moving on and the flag
        // never clears.
        if (in.failed()) return ERR_UNEXPECTEDEOF;
    }
}

// Opens the applet file and checks the magic at the applet base; inflates a
// compressed applet into a temporary file first.
int32_t openApplet(AppletRecord& applet, const std::string& path, io::StreamPtr& stream) {
    stream.reset(io::openStream(path, io::StreamMode::Read));
    if (!stream) {
        fw::setErrorText(path);
        return ERR_READFILE;
    }
    char magic[4] = {};
    auto readMagic = [&](uint64_t base) {
        int64_t length = io::streamLength(stream.get());
        // Asks for one byte beyond the four of the magic, so a file that ends right after it does
        // not count as an applet.
        if (length < 0 || static_cast<uint64_t>(length) < base + 5) return false;
        return io::seekStream(stream.get(), static_cast<int64_t>(base), io::SeekOrigin::Begin) &&
               io::readStream(stream.get(), magic, 4) == 4;
    };
    bool haveMagic = readMagic(applet.appletBase);
    applet.loadedPath = path;
    if (haveMagic && memcmp(magic, kCompressedMagic, 4) == 0) {
        std::string temp = createRunScratchFile();
        if (temp.empty()) {
            fw::setErrorText(path);
            return ERR_READFILE;
        }
        // The length is taken before the stream is closed. Only the part from the applet base on
        // counts as packed data: a 10 MiB file with its applet at 4 MiB gives 6 MiB, and so a
        // limit of 384 MiB.
        uint64_t packed = static_cast<uint64_t>(std::max<int64_t>(io::streamLength(stream.get()), 0));
        stream.reset();
        uint64_t limit = appletInflateLimit(packed > applet.appletBase ? packed - applet.appletBase : 0);
        if (int32_t err = io::decompressContainer(path, applet.appletBase, kCompressedMagic, temp, nullptr, limit))
            return err;
        stream.reset(io::openStream(temp, io::StreamMode::Read));
        if (!stream) {
            fw::setErrorText(temp);
            return ERR_READFILE;
        }
        // The inflated file starts with the magic, so offsets now count from 0. Base and path must
        // change together, because linked files combine the two.
        applet.appletBase = 0;
        applet.loadedPath = temp;
        haveMagic = readMagic(0);
    }
    // Also applies to inflated data, so a compressed applet inside another is refused.
    if (!haveMagic || memcmp(magic, kPlainMagic, 4) != 0) {
        fw::setErrorText(filePart(path));
        return ERR_NOAPPLET;
    }
    return ERR_NONE;
}

}  // namespace

// The largest size an applet may inflate to: 64 times its packed size, kept between 256 MiB and 4
// GiB less one byte. 1 MiB gives 64 MiB and is raised to 256 MiB; 10 MiB gives 640 MiB. Comparing
// with kCeiling / kRatio before multiplying keeps the product from overflowing.
uint64_t appletInflateLimit(uint64_t packedBytes) {
    constexpr uint64_t kRatio = 64;
    constexpr uint64_t kFloor = 256ull << 20;
    constexpr uint64_t kCeiling = 0xFFFFFFFFull;
    uint64_t limit = packedBytes > kCeiling / kRatio ? kCeiling : packedBytes * kRatio;
    return std::clamp(limit, kFloor, kCeiling);
}

// Accepts everything up to 5.3: 4.9 passes, while 5.4 and 6.0 fail with the version as the error
// text.
int32_t checkAppletVersion(int major, int minor) {
    if (major < 5 || (major == 5 && minor <= 3)) return ERR_NONE;
    fw::setErrorText(std::to_string(major) + "." + std::to_string(minor));
    return ERR_APPLETVERSION;
}

// Leaves isApplet and the linked-file table unset unless every record was read; on an error the
// applet record may be partly filled. The path is made absolute before the directory changes,
// because openApplet opens it again afterwards.
int32_t loadApplet(LaunchOptions& options, AppletRecord& applet, uint64_t appletBase) {
    std::string path = platform::absolutePath(options.appletPath);
    {
        // A file that cannot be opened at all gets its own error here, before the directory or the
        // options change. The inner scope closes the probe at once.
        io::StreamPtr probe(io::openStream(path, io::StreamMode::Read));
        if (!probe) {
            fw::setErrorText(path);
            return ERR_FILEEXIST;
        }
    }
    options.appletPath = path;
    size_t slash = path.find_last_of('/');
    // For a file directly under the root the part before the slash is empty, so "/" is passed
    // instead.
    if (slash != std::string::npos) platform::changeDirectory(slash == 0 ? "/" : path.substr(0, slash));

    std::string shown = options.scriptAlias.empty() ? filePart(path) : options.scriptAlias;
    std::string opening = fw::messageText(base::MSG_OPENING_SCRIPT);
    // The message text has to contain %s: replace throws when find returns npos.
    opening.replace(opening.find("%s"), 2, shown);
    printStatus(opening + "...");

    applet.appletBase = appletBase;
    io::StreamPtr stream;
    if (int32_t err = openApplet(applet, path, stream)) return err;
    RecordReader in(stream.get());
    if (int32_t err = readRecords(in, applet, path)) return err;
    options.isApplet = true;
    io::setLinkedFiles(applet.linkedFiles);
    printStatus(fw::messageText(base::MSG_DONE) + "\n");
    return ERR_NONE;
}

}  // namespace rt

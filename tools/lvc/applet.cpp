// Applet container writer, compression and linking into the player executable.
#include "tools/lvc/applet.h"

#include <cmath>
#include <cstring>

#include <zlib.h>

#include "runtime/linked_marker.h"

namespace lvc {

// Builds the applet container and attaches it to a player executable. writeApplet uses the put
// helpers to append tagged records to one string, with numbers stored high byte first.
// compressApplet and inflateApplet convert such a string to and from a zlib stream behind an
// 8-byte header. linkApplet appends an applet to the player and stores its position in the
// player's marker, where findLinkedApplet looks it up.
void putU8(std::string& out, uint8_t v) { out.push_back(char(v)); }
// Keeps the low 16 bits, so negative values come out in two's complement: -1 becomes FF FF.
void putI16(std::string& out, int32_t v) {
    out.push_back(char((uint32_t(v) >> 8) & 0xFF));
    out.push_back(char(uint32_t(v) & 0xFF));
}
void putU32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
}
// The bit pattern is copied with memcpy because a shift needs an integer. 1.0 is written as 3F F0
// followed by six zero bytes.
void putDouble(std::string& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(char((bits >> shift) & 0xFF));
}
// The zero byte marks the end, so the text must not contain one itself.
void putText(std::string& out, const std::string& s) {
    out.append(s);
    out.push_back('\0');
}
void putLText(std::string& out, const std::string& s) {
    putI16(out, int32_t(s.size()));
    out.append(s);
}
// Fixed point with six decimals, rounded to nearest: 1.5 becomes 1500000, and -0.5 becomes FF F8
// 5E E0.
void putMillionths(std::string& out, double v) { putU32(out, uint32_t(int64_t(std::llround(v * 1000000.0)))); }

std::string writeApplet(const AppletContent& c) {
    std::string out = std::string("LVA", 3) + '\0';
    putU8(out, 10);
    putU8(out, kAppletVersionMajor);
    putU8(out, kAppletVersionMinor);
    if (c.lockSettings) putU8(out, 29);
    // The five optional texts use the tags 11 to 15 by position. A missing one writes no record.
    for (int i = 0; i < 5; ++i)
        if (c.info[i]) {
            putU8(out, uint8_t(11 + i));
            std::string text = *c.info[i];
            // A leading "$" is stored as 0xFF so that the player file itself
            // carries no version tag of the applet.
            if (i == 1 && !text.empty() && text[0] == '$') text[0] = char(0xFF);
            putText(out, text);
        }
    if (c.displayMode) {
        putU8(out, 16);
        putU8(out, *c.displayMode);
    }
    if (c.desktop) putU8(out, 7);
    if (c.hideTitleBar) {
        putU8(out, 21);
        putU8(out, *c.hideTitleBar);
    }
    if (c.screenSize) {
        putU8(out, 22);
        putI16(out, c.screenSize->first);
        putI16(out, c.screenSize->second);
    }
    if (c.screenDepth) {
        putU8(out, 23);
        putU8(out, *c.screenDepth);
    }
    if (c.backfill) {
        putU8(out, 17);
        out += *c.backfill;
    }
    if (c.runtimeFlags) {
        putU8(out, 32);
        putU32(out, *c.runtimeFlags);
    }

    if (!c.declarations.empty()) {
        // Names and linked data of the declarations live in a skipped record;
        // the declarations point at them with applet-relative offsets.
        std::string blob;
        // The 5 covers the tag byte and the 32-bit length written before the blob. With 40 bytes
        // in out the blob starts at 45, so a first name of 4 bytes lies at 45 and its data at 49.
        // Nothing else may be written to out between this line and that record.
        size_t blobStart = out.size() + 5;
        std::vector<std::pair<uint32_t, uint32_t>> nameAt, dataAt;
        for (const DeclarationOut& d : c.declarations) {
            nameAt.emplace_back(d.name.empty() ? 0 : uint32_t(blobStart + blob.size()), uint32_t(d.name.size()));
            blob += d.name;
            if (d.data) {
                dataAt.emplace_back(uint32_t(blobStart + blob.size()), uint32_t(d.data->size()));
                blob += *d.data;
            } else {
                // Offset 0 is the start of the container header, so it cannot be confused with the
                // position of real data.
                dataAt.emplace_back(0, 0);
            }
        }
        if (!blob.empty()) {
            putU8(out, 0);
            putU32(out, uint32_t(blob.size()));
            out += blob;
        }
        putU8(out, 2);
        putU32(out, uint32_t(c.declarations.size()));
        // Has to run in the same order as the loop above, because nameAt and dataAt are matched to
        // the declarations by index.
        for (size_t i = 0; i < c.declarations.size(); ++i) {
            const DeclarationOut& d = c.declarations[i];
            putU8(out, d.kind);
            putU32(out, d.id);
            putU32(out, nameAt[i].first);
            putU32(out, nameAt[i].second);
            putU32(out, dataAt[i].first);
            putU32(out, dataAt[i].second);
            putU32(out, d.arg1);
            putU32(out, d.arg2);
            putU32(out, d.line);
            out += d.specific;
        }
    }
    if (!c.linkedFiles.empty()) {
        putU8(out, 26);
        putU32(out, uint32_t(c.linkedFiles.size()));
        putU32(out, 0);
        for (const auto& [name, data] : c.linkedFiles) {
            putText(out, name);
            putU32(out, uint32_t(data.size()));
            out += data;
        }
    }
    if (!c.constants.empty()) {
        putU8(out, 31);
        for (const UserConstantOut& k : c.constants) {
            putText(out, k.name);
            putU8(out, k.isText ? 1 : 0);
            if (k.isText)
                putText(out, k.text);
            else
                putDouble(out, k.number);
        }
        // No count is written for the constants. The empty name ends the list, so no constant may
        // have one.
        putText(out, "");
    }
    if (!c.labels.empty()) {
        putU8(out, 9);
        putU32(out, uint32_t(c.labels.size()));
        for (const auto& [name, pc] : c.labels) {
            putU32(out, pc);
            putText(out, name);
        }
    }
    if (!c.lineMap.empty()) {
        putU8(out, 27);
        putU32(out, uint32_t(c.lineMap.size()));
        for (const LineMapEntry& e : c.lineMap) {
            putU32(out, e.firstLine);
            putU32(out, e.lastLine);
            putU32(out, e.baseLine);
            putText(out, e.file);
            putText(out, e.chunk);
        }
    }
    putU8(out, 1);
    putU32(out, uint32_t(c.chunk.size()));
    out += c.chunk;
    // The explicit length is needed because the literal starts with a zero byte and would
    // otherwise give an empty string.
    out += std::string("\0EOF", 4);
    return out;
}

bool compressApplet(const std::string& plain, std::string& out) {
    // compress2 reads the buffer capacity from this variable and writes the packed size back into
    // it, which the resize below relies on.
    uLongf bound = compressBound(uLong(plain.size()));
    std::string packed(bound, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &bound, reinterpret_cast<const Bytef*>(plain.data()),
                  uLong(plain.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    packed.resize(bound);
    // Eight bytes of header, the same number that inflateApplet skips before the zlib data.
    out = std::string("LVZ\0\0\0\0\0", 8) + packed;
    return true;
}

bool inflateApplet(const std::string& packed, std::string& out, std::string& error) {
    constexpr size_t kMaxInflated = size_t(1) << 31;
    if (packed.size() < 8 || packed.compare(0, 4, std::string("LVZ\0", 4)) != 0) {
        error = "not a compressed applet";
        return false;
    }
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        error = "zlib initialisation failed";
        return false;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + 8));
    zs.avail_in = uInt(packed.size() - 8);
    out.clear();
    char buf[65536];
    int rc;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buf, sizeof buf - zs.avail_out);
        // Tested after each piece of at most 64 KiB, so the output exceeds 2 GiB by no more than
        // one buffer before it stops.
        if (out.size() > kMaxInflated) {
            rc = Z_MEM_ERROR;
            break;
        }
    } while (rc != Z_STREAM_END && (zs.avail_in > 0 || zs.avail_out == 0));
    inflateEnd(&zs);
    // Input that ends too early leaves the loop without Z_STREAM_END and is reported here, as are
    // zlib errors and the size limit. In these cases out may already hold part of the data.
    if (rc != Z_STREAM_END) {
        error = "broken compressed data";
        return false;
    }
    return true;
}

namespace {

// Positions of the marker's offset field in an executable.
std::vector<size_t> markerFields(const std::string& exe) {
    std::string text(rt::kMarkerText);
    // Padded with zeros to the full field size, so the search matches the whole text field and not
    // just the same words elsewhere.
    text.resize(rt::kMarkerTextSize, '\0');
    std::vector<size_t> found;
    for (size_t at = exe.find(text); at != std::string::npos; at = exe.find(text, at + 1)) {
        if (at + rt::kMarkerSize > exe.size()) break;
        // The 4-byte offset field lies between the text and the magic. Its value differs between
        // linked and unlinked players, so it is not compared.
        if (std::memcmp(exe.data() + at + rt::kMarkerTextSize + 4, rt::kMarkerMagic, 8) == 0)
            found.push_back(at + rt::kMarkerTextSize);
    }
    return found;
}

uint32_t readU32(const std::string& s, size_t at) {
    // Each byte passes through uint8_t so that values from 0x80 up are not sign-extended. The
    // caller must make sure that four bytes exist at this position.
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint32_t(uint8_t(s[at + 3]));
}

}  // namespace

bool linkApplet(const std::string& player, const std::string& applet, std::string& out, std::string& error) {
    std::vector<size_t> fields = markerFields(player);
    if (fields.empty()) {
        error = "the player executable has no linked-applet marker";
        return false;
    }
    if (fields.size() > 1) {
        error = "the player executable has more than one linked-applet marker";
        return false;
    }
    if (readU32(player, fields[0]) != rt::kMarkerUnlinked) {
        error = "the player executable already has a linked applet";
        return false;
    }
    // The marker holds the position of the applet in 32 bits.
    if (player.size() > 0xFFFFFFFFull) {
        error = "the player executable is too large";
        return false;
    }
    out = player;
    std::string offset;
    putU32(offset, uint32_t(player.size()));
    // Four bytes replace four, so the player keeps its length and the applet begins exactly at
    // player.size(). For a player of 1000000 bytes the field becomes 00 0F 42 40.
    out.replace(fields[0], 4, offset);
    out += applet;
    return true;
}

int64_t findLinkedApplet(const std::string& executable) {
    for (size_t field : markerFields(executable)) {
        uint32_t offset = readU32(executable, field);
        // An offset at or beyond the end of the file is ignored like an unlinked marker. The
        // 64-bit result leaves room for every 32-bit offset as well as -1.
        if (offset != rt::kMarkerUnlinked && offset < executable.size()) return offset;
    }
    return -1;
}

}  // namespace lvc

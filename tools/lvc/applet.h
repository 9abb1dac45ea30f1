// The applet container: its content as the compiler assembles it, the
// byte-exact writer (big-endian records, bytecode last, then 00 "EOF"), and a
// reader that lists the records for the disassembler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lvc {

inline constexpr uint8_t kAppletVersionMajor = 5;
inline constexpr uint8_t kAppletVersionMinor = 3;

// One preload or display declaration. Name and linked data are placed by the
// writer in a skipped record; `specific` holds the encoded kind-specific record.
struct DeclarationOut {
    uint8_t kind = 0;
    uint32_t id = 0;
    std::string name;
    std::optional<std::string> data;  // linked file bytes
    uint32_t arg1 = 0, arg2 = 0;
    uint32_t line = 0;
    std::string specific;
};

struct LineMapEntry {
    uint32_t firstLine = 0, lastLine = 0, baseLine = 0;
    std::string file;
    std::string chunk;
};

struct UserConstantOut {
    std::string name;
    bool isText = false;
    double number = 0;
    std::string text;
};

struct AppletContent {
    std::optional<std::string> info[5];  // records 11..15
    bool lockSettings = false;           // 29
    std::optional<uint8_t> displayMode;  // 16
    bool desktop = false;                // 7
    std::optional<uint8_t> hideTitleBar; // 21
    std::optional<std::pair<int16_t, int16_t>> screenSize;  // 22
    std::optional<uint8_t> screenDepth;  // 23
    std::optional<std::string> backfill; // 17, encoded payload
    std::optional<uint32_t> runtimeFlags;  // 32
    std::vector<DeclarationOut> declarations;
    std::vector<std::pair<std::string, std::string>> linkedFiles;  // name, bytes
    std::vector<UserConstantOut> constants;
    std::vector<std::pair<std::string, uint32_t>> labels;
    std::vector<LineMapEntry> lineMap;
    std::string chunk;
};

// Big-endian encoders shared by the writer and the directive builder.
void putU8(std::string& out, uint8_t v);
void putI16(std::string& out, int32_t v);
void putU32(std::string& out, uint32_t v);
void putDouble(std::string& out, double v);
void putText(std::string& out, const std::string& s);   // bytes and a 0
void putLText(std::string& out, const std::string& s);  // u16 length and bytes
void putMillionths(std::string& out, double v);

std::string writeApplet(const AppletContent& content);

// Compressed applet: "LVZ\0", 4 zero bytes, one zlib stream of the plain applet.
bool compressApplet(const std::string& plain, std::string& out);

// Undoes compressApplet with a bound on the inflated size; false on broken data.
bool inflateApplet(const std::string& packed, std::string& out, std::string& error);

// Appends the applet to a copy of the player executable and points its
// marker block at it. False with a reason when the marker is missing or ambiguous.
bool linkApplet(const std::string& player, const std::string& applet, std::string& out, std::string& error);

// Offset of a linked applet inside an executable (by its marker), or -1.
int64_t findLinkedApplet(const std::string& executable);

}  // namespace lvc

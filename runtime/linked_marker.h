// The marker block by which an applet appended to the player executable is
// found: 32 bytes of identification text, the big-endian applet offset, and
// eight magic bytes. A linking tool finds the block in a copy of the player
// by the text and the magic bytes and writes the applet's offset into it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt {

constexpr char kMarkerText[] = "LUMIVISTA-LINKED-APPLET-MARKER";
constexpr size_t kMarkerTextSize = 32;
constexpr size_t kMarkerSize = 44;
constexpr uint32_t kMarkerUnlinked = 0xDEADC0DE;
constexpr uint8_t kMarkerMagic[8] = {0xC0, 0xDE, 0xCA, 0xFE, 0xC0, 0xCA, 0xC0, 0x1A};

// The offset field of this executable's marker: kMarkerUnlinked when no
// applet is linked.
uint32_t linkedAppletOffset();

}  // namespace rt

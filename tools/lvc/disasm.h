// Listing of applets, linked players and bare chunks: records, prototypes,
// instructions with operands, constants and lines.
#pragma once

#include <string>

#include "tools/lvc/proto.h"

namespace lvc {

// Lists any of: a plain or compressed applet, a player executable with a
// linked applet, or a bare chunk. Returns false with a reason for data that
// is none of these or is broken (the listing up to the break stays in out).
bool dumpFile(const std::string& bytes, std::string& out, std::string& error);

// Lists one prototype tree.
void disassemble(const Prototype& p, std::string& out);

}  // namespace lvc

// The binary chunk of a prototype tree: writing (little- or big-endian),
// reading back (for the disassembler and tests), and the player's structural
// checks on every prototype.
#pragma once

#include <string>

#include "tools/lvc/proto.h"

namespace lvc {

// Header, then the main function. The main prototype's source is written as
// given; nested prototypes with an absent source inherit it.
std::string writeChunk(const Prototype& main, bool bigEndian = false);

// Reads a chunk of either byte order. On failure returns false with a short
// reason; never reads past the data or allocates more than the data can hold.
bool readChunk(const std::string& data, Prototype& main, std::string& error, bool* bigEndian = nullptr);

// The code verifier's rules for one prototype (nested ones are not visited):
// true when the player would accept it; otherwise why not.
bool verifyPrototype(const Prototype& p, std::string& why);
// The same for the whole tree.
bool verifyTree(const Prototype& p, std::string& why);

}  // namespace lvc

// Measurements of faces: the Latin-1 extent that sizes inbuilt fonts (cached
// per face) and the baseline from the reference glyphs.
#pragma once

#include <cstdint>
#include <string>

struct FT_FaceRec_;

namespace text {

// Largest bitmap top plus largest depth below the baseline over the codes
// 33..255 that have a glyph, rendered at 100 points and 72 dpi (the face is
// left at that size). Cached by key (the face's source); 0 when no glyph
// has any height.
int32_t latin1Extent(FT_FaceRec_* face, const std::string& key);

// Baseline of a line of the given height from 'A', 'À', 'Ä' and 'q' at the
// face's current size: (top + 1 + height - depth) / 2, or height * 3 / 4 when
// none of them loads.
int32_t referenceBaseline(FT_FaceRec_* face, int32_t height);

void clearFaceMeasurements();

}  // namespace text

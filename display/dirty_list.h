// The dirty list of double buffering: the rectangles drawn since the last
// Flip, and their merge into fewer, larger rectangles.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/output.h"

namespace disp {

// Invariant: count <= capacity; count == capacity means "everything is
// dirty" (rectangles past the capacity are not kept). A merged-away entry
// has left == kDeletedEdge and is skipped.
struct DirtyList {
    static constexpr int32_t kCapacity = 1024;
    static constexpr int32_t kDeletedEdge = 100000;
    std::vector<gfx::EdgeRect> rects;
    int32_t count = 0;

    void reset() {
        rects.clear();
        count = 0;
    }
    void add(const gfx::EdgeRect& r) {
        if (count >= kCapacity) return;
        rects.push_back(r);
        ++count;
    }
    bool full() const { return count >= kCapacity; }
};

// One pass, i outer and j inner: a j that overlaps i or leaves at most one
// pixel between them in both directions is taken into i's bounding box and marked
// deleted.
void mergeDirtyRects(std::vector<gfx::EdgeRect>& rects);

}  // namespace disp

// Merging the dirty rectangles of double buffering.
#include "display/dirty_list.h"

#include <algorithm>

namespace disp {

void mergeDirtyRects(std::vector<gfx::EdgeRect>& rects) {
    const size_t n = rects.size();
    for (size_t i = 0; i < n; ++i) {
        gfx::EdgeRect& a = rects[i];
        if (a.left == DirtyList::kDeletedEdge) continue;
        for (size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            gfx::EdgeRect& b = rects[j];
            if (b.left == DirtyList::kDeletedEdge) continue;
            // At most one pixel between them: edges 9 and 11 merge, 9 and 12
            // do not. 64-bit: the edges come from blits and may lie far apart.
            if (int64_t{b.left} - a.right <= 2 && int64_t{a.left} - b.right <= 2 && int64_t{b.top} - a.bottom <= 2 &&
                int64_t{a.top} - b.bottom <= 2) {
                a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom)};
                b.left = DirtyList::kDeletedEdge;
            }
        }
    }
}

}  // namespace disp

// Slow paths of the small-object allocator: pages from the pool or from
// segments, pages joining and leaving their class's list, releasing segments.
#include "vm/alloc.h"

#include <cstdlib>

#include "base/memory_budget.h"

namespace vm {

namespace {

static_assert(SMALL_SEGMENT % SMALL_PAGE == 0 && (SMALL_PAGE & (SMALL_PAGE - 1)) == 0);
static_assert(SMALL_MAX <= UINT16_MAX && SMALL_MAX % SMALL_GRANULE == 0);

SmallPage* takePage(SmallHeap* h) {
    if (SmallPage* p = h->pool) {
        h->pool = p->next;
        return p;
    }
    if (h->fresh == h->freshEnd) {
        // Pages of a segment are touched only when handed out.
        if (!base::reserveMemory(SMALL_SEGMENT)) return nullptr;
        char* seg = static_cast<char*>(std::aligned_alloc(SMALL_PAGE, SMALL_SEGMENT));
        if (!seg) {
            base::releaseMemory(SMALL_SEGMENT);
            return nullptr;
        }
        reinterpret_cast<SmallPage*>(seg)->nextSegment = h->segments;
        h->segments = reinterpret_cast<SmallPage*>(seg);
        h->fresh = seg;
        h->freshEnd = seg + SMALL_SEGMENT;
    }
    SmallPage* p = reinterpret_cast<SmallPage*>(h->fresh);
    h->fresh += SMALL_PAGE;
    return p;
}

void unlinkAvail(SmallHeap* h, SmallPage* p) {
    if (p->prev)
        p->prev->next = p->next;
    else
        h->avail[p->cls] = p->next;
    if (p->next) p->next->prev = p->prev;
    p->prev = p->next = nullptr;
}

}  // namespace

SmallPage* smallNewPage(SmallHeap* h, unsigned cls) {
    SmallPage* p = takePage(h);
    if (!p) return nullptr;
    size_t size = (cls + 1) * SMALL_GRANULE;
    p->free = nullptr;
    p->bump = reinterpret_cast<char*>(p) + SMALL_HEADER;
    p->end = p->bump + (SMALL_PAGE - SMALL_HEADER) / size * size;
    p->prev = p->next = nullptr;
    p->used = 0;
    p->blockSize = static_cast<uint16_t>(size);
    p->cls = static_cast<uint16_t>(cls);
    h->avail[cls] = p;  // only called when the list is empty
    h->pagesInUse++;
    return p;
}

void smallPageChanged(SmallHeap* h, SmallPage* p, bool wasFull) {
    if (wasFull) {
        p->prev = nullptr;
        p->next = h->avail[p->cls];
        if (p->next) p->next->prev = p;
        h->avail[p->cls] = p;
    }
    if (p->used != 0) return;
    if (h->avail[p->cls] == p && !p->next) return;  // the class's last page with room stays
    unlinkAvail(h, p);
    p->next = h->pool;
    h->pool = p;
    h->pagesInUse--;
}

void smallRelease(SmallHeap* h) {
    SmallPage* seg = h->segments;
    while (seg) {
        SmallPage* prev = seg->nextSegment;
        std::free(seg);
        base::releaseMemory(SMALL_SEGMENT);
        seg = prev;
    }
    *h = SmallHeap{};
}

}  // namespace vm

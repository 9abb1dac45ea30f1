// Small-object allocator of a VM: blocks of up to 256 bytes in 8-byte size
// classes, carved from 16 KiB pages taken from 1 MiB segments.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace vm {

// ASan checks the VM's memory only when every block comes from malloc;
// defining LV_PLAIN_MALLOC forces the same for other memory checkers.
#if defined(__SANITIZE_ADDRESS__)
#define LV_VM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LV_VM_ASAN 1
#endif
#endif
#if defined(LV_VM_ASAN) && !defined(LV_PLAIN_MALLOC)
#define LV_PLAIN_MALLOC 1
#endif
#ifdef LV_PLAIN_MALLOC
inline constexpr bool SMALL_POOLED = false;
#else
inline constexpr bool SMALL_POOLED = true;
#endif

/*
 * Every page serves one size class and starts with its header, so a block's
 * page is found by masking the block's address. A page has its own free list
 * plus a bump pointer over blocks never handed out (memory nobody asked for
 * stays untouched). Invariants:
 *  - a page is on its class's doubly linked `avail` list exactly when it has
 *    room (a free block or an uncarved one);
 *  - a page whose last live block is freed goes to the heap's page pool, where
 *    any class can take it, unless it is the only page on its class's list
 *    (it then stays, so one object allocated and freed in a loop does not
 *    move a page back and forth);
 *  - segments go back to the system only in smallRelease; each one holds
 *    SMALL_SEGMENT bytes of the player's memory budget while it lives.
 * The caller passes the size of a block when freeing it (the VM always knows
 * it); it must lie in the same class as the size it was allocated with.
 * Blocks are 8-aligned; blocks whose size is a multiple of 16 are 16-aligned.
 */
inline constexpr size_t SMALL_MAX = 256;
inline constexpr size_t SMALL_GRANULE = 8;
inline constexpr int SMALL_CLASSES = SMALL_MAX / SMALL_GRANULE;
inline constexpr size_t SMALL_PAGE = 16 * 1024;
inline constexpr size_t SMALL_SEGMENT = 1024 * 1024;

struct SmallFree {
    SmallFree* next;
};

struct SmallPage {
    SmallFree* free;         // freed blocks of this page
    char* bump;              // first block never handed out
    char* end;               // end of the last whole block
    SmallPage* prev;         // links of the class's avail list
    SmallPage* next;
    SmallPage* nextSegment;  // first page of a segment: the previous segment
    uint32_t used;           // live blocks
    uint16_t blockSize;
    uint16_t cls;
};
inline constexpr size_t SMALL_HEADER = 64;  // keeps 16-byte multiples 16-aligned
static_assert(sizeof(SmallPage) <= SMALL_HEADER);

// Lives inside the VM's global record; all-zero is the valid empty heap.
struct SmallHeap {
    SmallPage* avail[SMALL_CLASSES];
    SmallPage* pool;      // empty pages of any class
    SmallPage* segments;  // first page of the newest segment
    char* fresh;          // next never-used page of the newest segment
    char* freshEnd;
    size_t pagesInUse;    // pages serving a class (for tests and diagnostics)
};

inline bool isSmallSize(size_t n) { return n - 1 < SMALL_MAX; }  // 1 .. SMALL_MAX
inline unsigned smallClass(size_t n) { return static_cast<unsigned>((n - 1) / SMALL_GRANULE); }
inline SmallPage* smallPageOf(void* block) {
    return reinterpret_cast<SmallPage*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(SMALL_PAGE - 1));
}

// Slow paths (alloc.cpp).
SmallPage* smallNewPage(SmallHeap* h, unsigned cls);  // nullptr when out of memory
void smallPageChanged(SmallHeap* h, SmallPage* p, bool wasFull);
// Frees every segment; the heap is empty afterwards.
void smallRelease(SmallHeap* h);

// A block of size 1 .. SMALL_MAX bytes; nullptr when the system has no memory.
inline void* smallAlloc(SmallHeap* h, size_t size) {
    unsigned c = smallClass(size);
    SmallPage* p = h->avail[c];
    if (!p && !(p = smallNewPage(h, c))) return nullptr;
    void* b;
    if (p->free) {
        b = p->free;
        p->free = p->free->next;
    } else {
        b = p->bump;
        p->bump += p->blockSize;
    }
    p->used++;
    if (!p->free && p->bump == p->end) {  // full: leaves the list (it is the head)
        h->avail[c] = p->next;
        if (p->next) p->next->prev = nullptr;
        p->next = nullptr;
    }
    return b;
}

inline void smallFree(SmallHeap* h, void* block, size_t size) {
    SmallPage* p = smallPageOf(block);
    assert(p->cls == smallClass(size) && "block freed with a size of another class");
    (void)size;
    bool wasFull = !p->free && p->bump == p->end;
    SmallFree* f = static_cast<SmallFree*>(block);
    f->next = p->free;
    p->free = f;
    if (--p->used == 0 || wasFull) smallPageChanged(h, p, wasFull);
}

}  // namespace vm

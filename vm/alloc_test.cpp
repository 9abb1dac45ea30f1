// Tests of the small-object allocator and of vmRealloc's accounting, limit and
// moves between the pooled sizes and malloc.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "base/memory_budget.h"
#include "vm/state.h"
#include "tests/support/test_chunk.h"

namespace vmtest {
namespace {

// Checks the allocator at two levels. The first tests drive a bare SmallHeap, fill blocks with
// known bytes to reveal overlap, and count pages and segments to see that memory is reused. The
// later ones go through a VM and compare its byte count, its own limit and the player's budget
// before and after each step, including steps that must fail.
int segmentCount(const SmallHeap& h) {
    int n = 0;
    for (SmallPage* s = h.segments; s; s = s->nextSegment) n++;
    return n;
}

// A live block with the size needed to free it and the byte it was filled with; a write from a
// neighbouring block shows up as a different byte.
struct Block {
    unsigned char* p;
    size_t size;
    unsigned char fill;
};

void fillBlock(const Block& b) { std::memset(b.p, b.fill, b.size); }
bool blockIntact(const Block& b) {
    return std::all_of(b.p, b.p + b.size, [&](unsigned char c) { return c == b.fill; });
}

// Each test gets its own zeroed heap. TearDown frees whole segments, so a test may end with blocks
// still live.
class SmallHeapTest : public ::testing::Test {
protected:
    SmallHeap h{};
    void TearDown() override { smallRelease(&h); }
    Block alloc(size_t size, unsigned char fill) {
        Block b{static_cast<unsigned char*>(smallAlloc(&h, size)), size, fill};
        EXPECT_NE(b.p, nullptr);
        fillBlock(b);
        return b;
    }
};

TEST_F(SmallHeapTest, BlocksOfEverySizeAreDisjointAndAligned) {
    std::vector<Block> blocks;
    for (size_t size = 1; size <= SMALL_MAX; size++)
        for (int i = 0; i < 40; i++) blocks.push_back(alloc(size, static_cast<unsigned char>(size + i)));
    // Checked only after the last allocation, so damage done by a later block to an earlier one is
    // seen as well.
    for (const Block& b : blocks) {
        ASSERT_TRUE(blockIntact(b)) << "size " << b.size;
        uintptr_t a = reinterpret_cast<uintptr_t>(b.p);
        EXPECT_EQ(a % 8, 0u) << "size " << b.size;
        if (b.size % 16 == 0) {
            EXPECT_EQ(a % 16, 0u) << "size " << b.size;
        }
    }
    for (const Block& b : blocks) smallFree(&h, b.p, b.size);
    // One page per class may stay; everything else is back in the pool.
    EXPECT_LE(h.pagesInUse, static_cast<size_t>(SMALL_CLASSES));
}

TEST_F(SmallHeapTest, RandomAllocAndFreeKeepsContents) {
    std::mt19937 rng(7);
    std::vector<Block> live;
    for (int step = 0; step < 200000; step++) {
        // Two steps in three allocate on average, so the live set keeps growing while frees punch
        // holes all over it.
        if (live.empty() || rng() % 3 != 0) {
            live.push_back(alloc(1 + rng() % SMALL_MAX, static_cast<unsigned char>(rng())));
        } else {
            size_t i = rng() % live.size();
            ASSERT_TRUE(blockIntact(live[i])) << "step " << step;
            smallFree(&h, live[i].p, live[i].size);
            // Fills the gap with the last entry, which keeps removal cheap; the order of the live
            // blocks does not matter.
            live[i] = live.back();
            live.pop_back();
        }
    }
    for (const Block& b : live) ASSERT_TRUE(blockIntact(b));
}

TEST_F(SmallHeapTest, FreedPagesServeOtherSizes) {
    // Alternating between two sizes must not take new segments once the
    // first round has taken what it needs.
    const size_t sizes[] = {24, 256, 64, 8};
    int segmentsAfterFirstRound = 0;
    for (int round = 0; round < 12; round++) {
        size_t size = sizes[round % 4];
        std::vector<void*> blocks;
        // Asks for 3 MiB of blocks per round. With 24-byte blocks that is 131072 blocks at 680 to
        // a page, so 193 pages, or 4 segments of 64 pages. The 256-byte round needs 196 pages,
        // which still fit beside the pages kept by other classes.
        for (size_t n = 0; n < 3 * SMALL_SEGMENT / size; n++) blocks.push_back(smallAlloc(&h, size));
        for (void* b : blocks) smallFree(&h, b, size);
        if (round == 0) segmentsAfterFirstRound = segmentCount(h);
        EXPECT_EQ(segmentCount(h), segmentsAfterFirstRound) << "round " << round;
        EXPECT_LE(h.pagesInUse, std::size(sizes));  // each class keeps one page
    }
}

TEST_F(SmallHeapTest, FullPagesReturnToTheListWhenABlockIsFreed) {
    const size_t size = 128;
    std::vector<void*> blocks;
    // A page holds 127 blocks of 128 bytes, so 1000 blocks fill 7 pages and part of an eighth.
    for (int i = 0; i < 1000; i++) blocks.push_back(smallAlloc(&h, size));
    size_t pages = h.pagesInUse;
    // Free every other block, then allocate as many again: no page is added.
    for (size_t i = 0; i < blocks.size(); i += 2) smallFree(&h, blocks[i], size);
    for (size_t i = 0; i < blocks.size(); i += 2) blocks[i] = smallAlloc(&h, size);
    // The 7 full pages must have rejoined the list at their first free; otherwise the eighth alone
    // could not take 500 blocks and new pages would appear.
    EXPECT_EQ(h.pagesInUse, pages);
    std::sort(blocks.begin(), blocks.end());
    // After sorting, a block handed out twice would show as two equal neighbours.
    EXPECT_EQ(std::adjacent_find(blocks.begin(), blocks.end()), blocks.end());
    for (void* b : blocks) smallFree(&h, b, size);
}

// --- through the VM ---------------------------------------------------------

using VmMemory = VmTest;

TEST_F(VmMemory, ReallocKeepsContentsAndAccountsAcrossSizes) {
    // Grows through pooled classes into malloc sizes and back down.
    const size_t steps[] = {1, 8, 9, 16, 100, 256, 257, 4000, 300, 256, 40, 3, 64};
    size_t base = vmGetGCBytes(L);
    unsigned char* p = nullptr;
    size_t size = 0;
    for (size_t next : steps) {
        p = static_cast<unsigned char*>(vmRealloc(L, p, size, next));
        ASSERT_NE(p, nullptr);
        // Only the bytes common to both sizes must survive: going from 4000 to 300 checks 300, and
        // the first step, from nothing, checks none.
        size_t kept = std::min(size, next);
        for (size_t i = 0; i < kept; i++) ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7)) << size << " -> " << next;
        for (size_t i = 0; i < next; i++) p[i] = static_cast<unsigned char>(i * 7);
        size = next;
        // The count follows the requested size, not the size class: a 9-byte block adds 9 although
        // it occupies 16.
        EXPECT_EQ(vmGetGCBytes(L), base + size);
    }
    vmFree(L, p, size);
    EXPECT_EQ(vmGetGCBytes(L), base);
}

TEST_F(VmMemory, LimitRaisesErrMemAndKeepsTheBlock) {
    size_t base = vmGetGCBytes(L);
    vmSetMemoryLimit(L, base + 200);
    auto* p = static_cast<unsigned char*>(vmAlloc(L, 100));
    std::memset(p, 0x5A, 100);
    struct Case {
        const char* what;
        size_t size;
        bool fits;
    };
    const Case cases[] = {
        {"grow within the limit", 200, true},
        {"grow past the limit (pooled)", 201, false},
        {"grow past the limit (malloc)", 5000, false},
        {"shrink", 50, true},
    };
    size_t size = 100;
    L->recoverDepth = 1;  // lets vmThrow unwind to this test
    // The cases build on each other: the block grows from 100 to 200, stays at 200 through both
    // failures, then shrinks to 50.
    for (const Case& c : cases) {
        int code = 0;
        try {
            p = static_cast<unsigned char*>(vmRealloc(L, p, size, c.size));
            // Reached only when vmRealloc returns, so after a failure p and size still describe
            // the old block.
            size = c.size;
        } catch (const VmUnwind& e) {
            code = e.code;
        }
        EXPECT_EQ(code, c.fits ? 0 : static_cast<int>(ERR_MEM)) << c.what;
        EXPECT_EQ(vmGetGCBytes(L), base + size) << c.what;
        EXPECT_EQ(p[0], 0x5A) << c.what;
        // Only the first 100 bytes were filled, so this looks at byte 99 while the block is larger
        // and at byte 49 once it has shrunk to 50.
        EXPECT_EQ(p[std::min<size_t>(size, 100) - 1], 0x5A) << c.what;
    }
    // A fresh pooled block past the limit fails the same way.
    int code = 0;
    try {
        // With 50 bytes held, 200 more would make 250, past the limit of 200 above base.
        vmAlloc(L, 200);
    } catch (const VmUnwind& e) {
        code = e.code;
    }
    EXPECT_EQ(code, static_cast<int>(ERR_MEM));
    EXPECT_EQ(vmGetGCBytes(L), base + size);
    L->recoverDepth = 0;
    vmFree(L, p, size);
    vmSetMemoryLimit(L, 0);
    EXPECT_EQ(vmGetGCBytes(L), base);
}

TEST_F(VmMemory, PlayerBudgetRefusesBlocksAndSegments) {
    // Returns 0 or the error code, and frees a block at once so that successive attempts do not
    // add up.
    auto attempt = [&](size_t size) {
        try {
            void* p = vmAlloc(L, size);
            vmFree(L, p, size);
            return 0;
        } catch (const VmUnwind& e) {
            return e.code;
        }
    };
    uint64_t before = base::memoryInUse();
    // Leaves room for 4096 more bytes: 4000 fits, 5000 does not.
    base::setMemoryBudget(before + 4096);
    L->recoverDepth = 1;  // lets the error unwind to this test
    EXPECT_EQ(attempt(4000), 0);
    EXPECT_EQ(base::memoryInUse(), before);  // given back when freed
    EXPECT_EQ(attempt(5000), static_cast<int>(ERR_MEM));
    if (SMALL_POOLED) {
        // Small blocks until the heap needs a segment the budget cannot give.
        std::vector<void*> blocks;
        int code = 0;
        try {
            // A segment holds 64 pages of 63 such blocks, 4032 in all, so 20000 blocks must run
            // into a request for a new 1 MiB segment, far more than the budget has left.
            for (int i = 0; i < 20000; i++) blocks.push_back(vmAlloc(L, 256));
        } catch (const VmUnwind& e) {
            code = e.code;
        }
        EXPECT_EQ(code, static_cast<int>(ERR_MEM));
        for (void* b : blocks) vmFree(L, b, 256);
    }
    L->recoverDepth = 0;
    // The budget is not tied to L, so leaving it in place would also restrict the tests that run
    // after this one.
    base::setMemoryBudget(base::kUnlimitedMemory);
}

TEST_F(VmMemory, CollectedObjectsFreeTheirPages) {
    // Tables made and dropped in waves leave the pages in use bounded.
    size_t pagesAfterFirstWave = 0;
    for (int wave = 0; wave < 5; wave++) {
        for (int i = 0; i < 20000; i++) {
            vmNewTable(L);
            vmPushNumber(L, i);
            vmRawSetIndex(L, -2, 1);
            // Emptying the stack drops the only reference to the table, which makes it garbage.
            vmSetTop(L, 0);
        }
        vmSetGCThreshold(L, 0);
        // The first wave sets the bound; tables that kept their pages would push a later wave
        // above it.
        if (wave == 0) pagesAfterFirstWave = G(L)->heap.pagesInUse;
        EXPECT_LE(G(L)->heap.pagesInUse, pagesAfterFirstWave) << "wave " << wave;
    }
}

}  // namespace
}  // namespace vmtest

// The memory budget: reservations against the limit, and the texts that set it.
#include "base/memory_budget.h"

#include <gtest/gtest.h>

namespace base {
namespace {

class MemoryBudgetTest : public ::testing::Test {
protected:
    void TearDown() override {
        releaseMemory(memoryInUse());
        setMemoryBudget(kUnlimitedMemory);
    }
};

TEST_F(MemoryBudgetTest, ReservationsStayWithinTheBudget) {
    setMemoryBudget(1000);
    EXPECT_TRUE(reserveMemory(600));
    EXPECT_FALSE(reserveMemory(401));  // would pass the budget: nothing taken
    EXPECT_EQ(memoryInUse(), 600u);
    EXPECT_TRUE(reserveMemory(400));
    EXPECT_FALSE(reserveMemory(1));
    releaseMemory(500);
    EXPECT_TRUE(reserveMemory(500));
    EXPECT_FALSE(reserveMemory(UINT64_MAX));
    // Lowering the budget below what is in use refuses new reservations only.
    setMemoryBudget(10);
    EXPECT_EQ(memoryInUse(), 1000u);
    EXPECT_FALSE(reserveMemory(1));
    releaseMemory(5000);  // more than reserved: the count stops at zero
    EXPECT_EQ(memoryInUse(), 0u);
    setMemoryBudget(kUnlimitedMemory);
    EXPECT_TRUE(reserveMemory(UINT64_MAX / 2));
}

TEST(MemoryBudgetText, ParsesSizesWithUnits) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t bytes;
    } cases[] = {
        {"512M", true, 512ull << 20}, {"2g", true, 2ull << 30},   {"64k", true, 64ull << 10},
        {"1000", true, 1000},         {"0", true, kUnlimitedMemory}, {"unlimited", true, kUnlimitedMemory},
        {"", false, 0},               {"12X", false, 0},           {"-1", false, 0},
        {"1.5G", false, 0},           {"M", false, 0},             {"99999999999999999999", false, 0},
        {"17179869184G", false, 0},
    };
    for (const Case& c : cases) {
        uint64_t bytes = 0;
        EXPECT_EQ(parseMemoryBudget(c.text, bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
    EXPECT_EQ(defaultMemoryBudget(16ull << 30), 8ull << 30);
    EXPECT_EQ(defaultMemoryBudget(300ull << 20), 256ull << 20);
    EXPECT_EQ(defaultMemoryBudget(0), kUnlimitedMemory);
}

}  // namespace
}  // namespace base

// File date texts: formatting, reading back, and what reading refuses.
#include "libs/core/dos/file_time.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Checks that dates survive reading and formatting, and that malformed texts are refused. Both
// directions use local time, so the tests compare texts and name no expected time_t, which would
// depend on the time zone.
TEST(FileTime, FormatsAndReadsBack) {
    time_t when = 0;
    ASSERT_TRUE(core::parseFileTime("05-Mar-2021 07:08:09", when));
    EXPECT_EQ(core::formatFileTime(when), "05-Mar-2021 07:08:09");
    // The month is read in any letter case but written back as the table spells it, "Dec".
    ASSERT_TRUE(core::parseFileTime("31-dec-1999 23:59:59", when));
    EXPECT_EQ(core::formatFileTime(when), "31-Dec-1999 23:59:59");
    ASSERT_TRUE(core::parseFileTime(core::kVirtualFileTime, when));
    EXPECT_EQ(core::formatFileTime(when), core::kVirtualFileTime);
}

TEST(FileTime, RefusesWhatIsNotOfTheForm) {
    for (const char* bad : {"1-Jan-2020 10:00:00", "01-Jan-2020 24:00:00", "01-Jan-2020 10:60:00",
                            "01-Jan-2020 10:00:60", "00-Jan-2020 10:00:00", "32-Jan-2020 10:00:00",
                            "01-Jnu-2020 10:00:00", "01/Jan/2020 10:00:00", "01-Jan-2020 10.00.00",
                            "01-Jan-20x0 10:00:00", "01-Jan-2020 10:00:00 ", "", "01-Jan-2020"}) {
        // The preset 123 shows that a refused text leaves the output untouched.
        time_t when = 123;
        EXPECT_FALSE(core::parseFileTime(bad, when)) << bad;
        EXPECT_EQ(when, 123) << bad;
    }
}

}  // namespace

// Dates: seconds since 2001 in GMT, the calendar split, comparison, day
// differences and the system's time values.
#include "hxlibs/hxcore/generic/dates/date.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using HXCORE::DATE;
using HXCORE::GREGORIAN_DATE;

namespace
{
    GREGORIAN_DATE split(double seconds)
    {
        GREGORIAN_DATE date;
        DATE(seconds).get_gregorian(date);
        return date;
    }

    std::string text(const GREGORIAN_DATE& d)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                      d.second);
        // The return type is std::string, so the text is copied out before the local buffer goes.
        return buffer;
    }
}

TEST(Date, CalendarSplitInGmt)
{
    // The day counts are built by hand: 59 is January's 31 plus February's 28, and 365 * 23 + 5
    // spans 2001 to 2023 with the leap days of 2004, 2008, 2012, 2016 and 2020. The 3723.25
    // seconds are 1 h 2 min 3 s, with the quarter dropped.
    struct CASE
    {
        double seconds;
        const char* expected;
        const char* why;
    } cases[] = {
        {0.0, "2001-01-01 00:00:00", "the date 0"},
        {59.9, "2001-01-01 00:00:59", "seconds are truncated"},
        {-0.5, "2000-12-31 23:59:59", "before 2001: counted from the start of the day, never negative"},
        {-86400.0 * 366, "2000-01-01 00:00:00", "2000 is a leap year"},
        {86400.0 * 59, "2001-03-01 00:00:00", "2001 is not"},
        {-978307200.0, "1970-01-01 00:00:00", "the Unix epoch"},
        {86400.0 * (365 * 23 + 5) + 3723.25, "2024-01-01 01:02:03", "a later year"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(text(split(c.seconds)), c.expected) << c.why;
}

TEST(Date, FromCalendarFields)
{
    // Only the date fields are set, so the 0.0 below also needs the time fields to start at zero.
    GREGORIAN_DATE start;
    start.year = 2001;
    start.month = 1;
    start.day = 1;
    EXPECT_EQ(DATE(start).get_time(), 0.0);
    EXPECT_EQ(DATE(start).compare(DATE()), 0);

    GREGORIAN_DATE later{2024, 2, 29, 12, 30, 15};
    EXPECT_EQ(text(split(DATE(later).get_time())), "2024-02-29 12:30:15") << "both ways";
    GREGORIAN_DATE carried{2001, 13, 1, 0, 0, 0};
    EXPECT_EQ(text(split(DATE(carried).get_time())), "2002-01-01 00:00:00") << "month 13 carries over";
}

TEST(Date, CompareAndSubtractTruncateTowardZero)
{
    const DATE base(1000.0);
    // Half a second apart counts as equal, so compare() returning 0 does not mean identical times.
    EXPECT_EQ(DATE(1000.5).compare(base), 0);
    EXPECT_EQ(DATE(1090.0).compare(base), 90);
    EXPECT_EQ(base.compare(DATE(1090.0)), -90);
    EXPECT_EQ(DATE(1e12).compare(DATE(0.0)), INT32_MAX) << "saturates";
    // 36 hours are 1.5 days and give 1; the reverse gives -1, where rounding down would give -2.
    EXPECT_EQ(DATE(1000.0 + 36 * 3600).subtract(base), 1);
    EXPECT_EQ(base.subtract(DATE(1000.0 + 36 * 3600)), -1);
    EXPECT_EQ(DATE(1000.0 + 23 * 3600).subtract(base), 0);
}

TEST(Date, SystemTimeValues)
{
    EXPECT_EQ(HXCORE::convert_to<time_t>(DATE()), 978307200);
    EXPECT_EQ(HXCORE::convert_to<DATE>(static_cast<time_t>(978307260)).get_time(), 60.0);
    // The sum is 978307199.5. Cutting the -0.5 to 0 before adding the epoch offset would give
    // 978307200.
    EXPECT_EQ(HXCORE::convert_to<time_t>(DATE(-0.5)), 978307199) << "rounded down";
    EXPECT_EQ(HXCORE::convert_to<double>(HXCORE::convert_to<DATE>(2.5)), 2.5);

    // tv_nsec cannot be negative, so a quarter second before 2001 is one whole second less plus
    // 750000000 ns.
    const timespec before_2001 = HXCORE::convert_to<timespec>(DATE(-0.25));
    EXPECT_EQ(before_2001.tv_sec, 978307199);
    EXPECT_EQ(before_2001.tv_nsec, 750000000);

    // A file's modification time survives the trip through a date.
    const std::string path = hx_testing::make_temp_dir("dates") + "/file";
    hx_testing::write_file(path, "x");
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    const timespec back = HXCORE::convert_to<timespec>(HXCORE::convert_to<DATE>(status.st_mtim));
    EXPECT_EQ(back.tv_sec, status.st_mtim.tv_sec);
    // A double of this size (from 2018 on) steps by about 119 ns, so the nanoseconds cannot come
    // back exactly.
    EXPECT_NEAR(static_cast<double>(back.tv_nsec), static_cast<double>(status.st_mtim.tv_nsec), 1000.0);
}

// Calendar arithmetic of DATE: days from and to civil dates (proleptic
// Gregorian, GMT), with floor division so that dates before 2001 work.
#include "hxlibs/hxcore/generic/dates/date.h"

#include <cmath>
#include <limits>

namespace HXCORE
{
    namespace
    {
        constexpr double SECONDS_PER_DAY = 86400.0;

        // Days since 1970-01-01 of a civil date (month 1..12).
        int64_t days_from_civil(int64_t year, int64_t month, int64_t day)
        {
            // January and February count as the end of the previous year, which puts the leap day
            // last and leaves the other month starts unaffected by it.
            year -= month <= 2;
            // Integer division truncates toward zero, so negative years are shifted by 399 first:
            // year -1 falls in era -1, as year 399 of that era.
            const int64_t era = (year >= 0 ? year : year - 399) / 400;
            const int64_t year_of_era = year - era * 400;
            // Months run from March = 0, and 153 is the length of five months from March to July.
            // January is month 10: (1530 + 2) / 5 = 306 days after March 1.
            const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
            const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
            // 146097 days make 400 years, and 719468 days lie between 0000-03-01 and 1970-01-01.
            return era * 146097 + day_of_era - 719468;
        }

        void civil_from_days(int64_t days, int64_t& year, int64_t& month, int64_t& day)
        {
            days += 719468;
            const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
            const int64_t day_of_era = days - era * 146097;
            // Takes out the leap days so that 365 divides evenly. On an era's last day, 146096 -
            // 100 + 4 - 1 = 145999 gives year 399, not 400.
            const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
            const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
            const int64_t mp = (5 * day_of_year + 2) / 153;
            day = day_of_year - (153 * mp + 2) / 5 + 1;
            month = mp < 10 ? mp + 3 : mp - 9;
            year = year_of_era + era * 400 + (month <= 2);
        }

        // 11323 days, which times 86400 is UNIX_EPOCH_OFFSET; the two have to agree.
        const int64_t DAYS_TO_2001 = days_from_civil(2001, 1, 1);

        int32_t saturate(double value)
        {
            // Casting NaN or a value outside the range to int32_t is undefined, so these cases are
            // settled before the cast.
            if (std::isnan(value))
                return 0;
            if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
                return std::numeric_limits<int32_t>::max();
            if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
                return std::numeric_limits<int32_t>::min();
            return static_cast<int32_t>(value);  // truncates toward zero
        }
    }

    DATE_POSIX::DATE_POSIX(const GREGORIAN_DATE& date)
    {
        // Months outside 1..12 carry into the year.
        int64_t month0 = static_cast<int64_t>(date.month) - 1;
        // Rounds down: month 0 gives month0 = -1 and the year before, and the next line turns it
        // into 11, December. Month 13 gives January of the next year.
        int64_t year = date.year + (month0 >= 0 ? month0 / 12 : (month0 - 11) / 12);
        month0 -= (year - date.year) * 12;
        // The day is added to the first of the month as a plain count, so day 0 or April 31 lands
        // in the neighbouring month.
        const int64_t days = days_from_civil(year, month0 + 1, 1) + date.day - 1 - DAYS_TO_2001;
        time = static_cast<double>(days) * SECONDS_PER_DAY + date.hour * 3600.0 + date.minute * 60.0 + date.second;
    }

    int32_t DATE_POSIX::compare(const DATE_POSIX& other) const { return saturate(time - other.time); }

    int32_t DATE_POSIX::subtract(const DATE_POSIX& other) const
    {
        return saturate((time - other.time) / SECONDS_PER_DAY);
    }

    void DATE_POSIX::get_gregorian(GREGORIAN_DATE& date) const
    {
        // Floor keeps the time within the day positive: -1 second is day -1 plus 86399 seconds,
        // 2000-12-31 23:59:59.
        const double whole_days = std::floor(time / SECONDS_PER_DAY);
        double in_day = time - whole_days * SECONDS_PER_DAY;
        if (in_day < 0)
            in_day = 0;
        int64_t seconds = static_cast<int64_t>(in_day);  // truncated
        int64_t days = static_cast<int64_t>(whole_days);
        if (seconds >= 86400)  // rounding at the very end of a day
        {
            seconds -= 86400;
            ++days;
        }
        int64_t year, month, day;
        civil_from_days(days + DAYS_TO_2001, year, month, day);
        date.year = static_cast<int32_t>(year);
        date.month = static_cast<uint8_t>(month);
        date.day = static_cast<uint8_t>(day);
        date.hour = static_cast<uint8_t>(seconds / 3600);
        date.minute = static_cast<uint8_t>(seconds / 60 % 60);
        date.second = static_cast<int8_t>(seconds % 60);
    }

    template <>
    double convert_to<double, DATE>(const DATE& date)
    {
        return date.get_time();
    }

    template <>
    DATE convert_to<DATE, double>(const double& seconds)
    {
        return DATE(seconds);
    }

    template <>
    time_t convert_to<time_t, DATE>(const DATE& date)
    {
        // Floor rather than a cast, which would round -0.5 up to 0; here it gives -1, so
        // 978307199.
        return static_cast<time_t>(std::floor(date.get_time())) + DATE::UNIX_EPOCH_OFFSET;
    }

    template <>
    DATE convert_to<DATE, time_t>(const time_t& seconds)
    {
        return DATE(static_cast<double>(seconds - DATE::UNIX_EPOCH_OFFSET));
    }

    template <>
    timespec convert_to<timespec, DATE>(const DATE& date)
    {
        const double whole = std::floor(date.get_time());
        int64_t nanoseconds = std::llround((date.get_time() - whole) * 1e9);
        int64_t seconds = static_cast<int64_t>(whole);
        // Rounding a fraction such as 0.9999999999 yields a full 1000000000, which tv_nsec may not
        // hold, so it carries into the seconds.
        if (nanoseconds >= 1000000000)
        {
            nanoseconds -= 1000000000;
            ++seconds;
        }
        timespec value{};
        value.tv_sec = static_cast<time_t>(seconds + DATE::UNIX_EPOCH_OFFSET);
        value.tv_nsec = static_cast<long>(nanoseconds);
        return value;
    }

    template <>
    DATE convert_to<DATE, timespec>(const timespec& value)
    {
        // tv_nsec counts forward even before 2001: 978307199 s and 500000000 ns give -1 + 0.5 =
        // -0.5.
        return DATE(static_cast<double>(value.tv_sec - DATE::UNIX_EPOCH_OFFSET) + value.tv_nsec / 1e9);
    }
}

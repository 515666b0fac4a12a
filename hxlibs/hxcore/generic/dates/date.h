// HXCORE::DATE, the core runtime's point in time: seconds (a double) since
// 2001-01-01 00:00:00 GMT, with its calendar form GREGORIAN_DATE (always
// GMT), comparison, whole-day differences, and convert_to between dates
// and the system's time values (time_t, timespec) or plain seconds.
#pragma once

#include <cstdint>
#include <ctime>

namespace HXCORE
{
    struct GREGORIAN_DATE
    {
        int32_t year = 2001;
        uint8_t month = 1;   // 1..12
        uint8_t day = 1;     // 1..31
        uint8_t hour = 0;    // 0..23
        uint8_t minute = 0;  // 0..59
        int8_t second = 0;   // whole seconds, 0..59
    };

    class DATE_POSIX
    {
    public:
        // Seconds from the Unix epoch to 2001-01-01 00:00:00 GMT.
        static constexpr int64_t UNIX_EPOCH_OFFSET = 978307200;

        DATE_POSIX() = default;
        explicit DATE_POSIX(double seconds) : time(seconds) {}
        // Fields outside their ranges carry over (month 13 is January of the
        // next year, day 0 the last day of the month before).
        explicit DATE_POSIX(const GREGORIAN_DATE& date);

        // (this - other) in whole seconds, truncated toward zero and
        // saturated to 32 bits: 0 for dates under a second apart.
        int32_t compare(const DATE_POSIX& other) const;
        // Whole days from other to this, truncated toward zero.
        int32_t subtract(const DATE_POSIX& other) const;
        // The calendar form in GMT; seconds truncated (59.9 is 59), and for
        // dates before 2001 every field counts forward from the start of
        // its day, so the second is never negative.
        void get_gregorian(GREGORIAN_DATE& date) const;

        double get_time() const { return time; }

    private:
        double time = 0.0;
    };

    using DATE = DATE_POSIX;

    // convert_to<TO>(value) between DATE and double (the seconds), time_t
    // and timespec (both counted from the Unix epoch).
    template <class TO, class FROM>
    TO convert_to(const FROM& from);

    template <>
    double convert_to<double, DATE>(const DATE& date);
    template <>
    DATE convert_to<DATE, double>(const double& seconds);
    // Whole seconds, rounded down (a date before the second's start reads as
    // the second before).
    template <>
    time_t convert_to<time_t, DATE>(const DATE& date);
    template <>
    DATE convert_to<DATE, time_t>(const time_t& seconds);
    template <>
    timespec convert_to<timespec, DATE>(const DATE& date);
    template <>
    DATE convert_to<DATE, timespec>(const timespec& value);
}

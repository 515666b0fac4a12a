// Text helpers of the GUI toolkit. Results go into the caller's
// TEMP_STRINGS, each formatted with snprintf into the size of its buffer.
#include "tarn_libs/modules/code/string_utilities.h"

#include "tarn_libs/platform/code/tarn_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
    // These sizes serve both as the request to TEMP_STRINGS and as the snprintf limit, so the two
    // uses must change together. SHORT_RESULT is also tied to the 85 characters of
    // get_encrypted_text: 85 * 3 + 1 = 256.
    constexpr int32_t SHORT_RESULT = 256;
    constexpr int32_t COLOUR_RESULT = 128;
    constexpr int32_t DAYS_RESULT = 512;

    // The C library's toupper is locale-bound; these texts are ASCII words.
    void capitalise_first(char* text)
    {
        if (text[0] >= 'a' && text[0] <= 'z')
            text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }

    // Single-precision division rounded half up, then truncated, as the
    // original computed its rounded day counts.
    int32_t rounded_ratio(double value, float by)
    {
        // With 7-day weeks, 10 days give 1.43 and round to 1, while 11 days give 1.57 and round to
        // 2.
        const float ratio = static_cast<float>(value) / by;
        float whole = std::floor(ratio);
        if (ratio - whole >= 0.5f)
            whole += 1.0f;
        // As a float the constant is 2147483648, so a non-negative count that passes the test fits
        // int32_t. The negated form also sends NaN to INT32_MAX.
        if (!(whole < 2147483647.0f))
            return INT32_MAX;
        return static_cast<int32_t>(whole);
    }

    int32_t truncated(double value)
    {
        if (!(value < 2147483647.0))
            return INT32_MAX;
        return static_cast<int32_t>(value);
    }

    // "%.2f" without trailing zeros and then without a trailing point.
    void write_two_places_stripped(char* target, size_t size, double value)
    {
        // The two forced decimals shield the zeros of the whole part: 100.00 loses two zeros, then
        // the point, and stays 100, while 1.50 becomes 1.5.
        std::snprintf(target, size, "%.2f", value);
        size_t length = std::strlen(target);
        while (length > 0 && target[length - 1] == '0')
            target[--length] = 0;
        if (length > 0 && target[length - 1] == '.')
            target[--length] = 0;
    }

    // Needs n of at most 99,999, which both get_number_text overloads check: with a larger one the
    // thousands would index past the 100 words. For 12,345 the thousands are 12 and the rest 345,
    // giving "twelve thousand three hundred and forty-five".
    char* number_in_words(uint32_t n, TEMP_STRINGS& temp_strings, unsigned char capitalise)
    {
        const char* const* words = STRING_UTILITIES::number_text;
        char* result = temp_strings.get(SHORT_RESULT);
        if (n < 100)
            std::snprintf(result, SHORT_RESULT, "%s", words[n]);
        else if (n < 1000)
        {
            if (n % 100 == 0)
                std::snprintf(result, SHORT_RESULT, "%s hundred", words[n / 100]);
            else
                std::snprintf(result, SHORT_RESULT, "%s hundred and %s", words[n / 100], words[n % 100]);
        }
        else
        {
            const uint32_t thousands = n / 1000, rest = n % 1000;
            // A rest below 100 has no hundreds to name, so 5,007 reads "five thousand and seven".
            if (rest < 100)
            {
                if (rest == 0)
                    std::snprintf(result, SHORT_RESULT, "%s thousand", words[thousands]);
                else
                    std::snprintf(result, SHORT_RESULT, "%s thousand and %s", words[thousands], words[rest]);
            }
            else if (n % 100 == 0)
                std::snprintf(result, SHORT_RESULT, "%s thousand %s hundred", words[thousands], words[rest / 100]);
            else
                std::snprintf(result, SHORT_RESULT, "%s thousand %s hundred and %s", words[thousands],
                              words[rest / 100], words[n % 100]);
        }
        if (capitalise)
            capitalise_first(result);
        return result;
    }

    // The key byte of the scrambler: the byte sum of the key.
    unsigned char scrambler_key(const char* key)
    {
        // The sum is kept modulo 256, and both directions of the scrambler must derive the same
        // byte: "ab" gives 97 + 98 = 195.
        unsigned char sum = 0;
        for (const char* at = key; *at; ++at)
            sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(*at));
        return sum;
    }
}

// The index is the number itself, so the order of the entries must not change; number_in_words
// also looks up its hundreds and thousands here.
const char* const STRING_UTILITIES::number_text[100] = {
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
    "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen",
    "twenty", "twenty-one", "twenty-two", "twenty-three", "twenty-four",
    "twenty-five", "twenty-six", "twenty-seven", "twenty-eight", "twenty-nine",
    "thirty", "thirty-one", "thirty-two", "thirty-three", "thirty-four",
    "thirty-five", "thirty-six", "thirty-seven", "thirty-eight", "thirty-nine",
    "forty", "forty-one", "forty-two", "forty-three", "forty-four",
    "forty-five", "forty-six", "forty-seven", "forty-eight", "forty-nine",
    "fifty", "fifty-one", "fifty-two", "fifty-three", "fifty-four",
    "fifty-five", "fifty-six", "fifty-seven", "fifty-eight", "fifty-nine",
    "sixty", "sixty-one", "sixty-two", "sixty-three", "sixty-four",
    "sixty-five", "sixty-six", "sixty-seven", "sixty-eight", "sixty-nine",
    "seventy", "seventy-one", "seventy-two", "seventy-three", "seventy-four",
    "seventy-five", "seventy-six", "seventy-seven", "seventy-eight", "seventy-nine",
    "eighty", "eighty-one", "eighty-two", "eighty-three", "eighty-four",
    "eighty-five", "eighty-six", "eighty-seven", "eighty-eight", "eighty-nine",
    "ninety", "ninety-one", "ninety-two", "ninety-three", "ninety-four",
    "ninety-five", "ninety-six", "ninety-seven", "ninety-eight", "ninety-nine",
};

// Formatting.

void STRING_UTILITIES::sprintf_cat(char* text, size_t capacity, const char* format, ...)
{
    if (!text || !format || capacity == 0)
        return;
    // capacity is the size of the whole buffer, not the room left. strnlen keeps the scan inside
    // it, and a text that is full or has no terminator is left alone.
    const size_t length = strnlen(text, capacity);
    if (length >= capacity - 1)
        return;
    va_list arguments;
    va_start(arguments, format);
    // An addition that is too long is cut and still terminated: with capacity 8 and "abcde" in the
    // buffer, two more characters fit.
    std::vsnprintf(text + length, capacity - length, format, arguments);
    va_end(arguments);
}

char* STRING_UTILITIES::get_formatted_text(const char* format, ...)
{
    // One object per thread, on the heap: the object is 64 KB, too much for
    // a worker's thread-local block, and a shared one would be a data race
    // between the main thread and the patch worker.
    thread_local std::unique_ptr<TEMP_STRINGS> temp_strings;
    if (!temp_strings)
        temp_strings = std::make_unique<TEMP_STRINGS>();
    char* result = temp_strings->get(TEMP_STRINGS::BUFFER_SIZE);
    if (!format)
        return result;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(result, TEMP_STRINGS::BUFFER_SIZE, format, arguments);
    va_end(arguments);
    return result;
}

// Characters and substrings.

int32_t STRING_UTILITIES::find_char(const char* text, char c, int32_t start)
{
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    // A start outside the text is clamped, and a character that is not found gives the length, so
    // the result can be used as an index: searching "a,b" for ';' returns 3, the terminator.
    int32_t at = start < 0 ? 0 : (start > length ? length : start);
    while (at < length && text[at] != c)
        ++at;
    return at;
}

int32_t STRING_UTILITIES::get_char_count(const char* text, char c)
{
    int32_t count = 0;
    for (const char* at = text; *at; ++at)
        count += *at == c;
    return count;
}

// last is inclusive: "hello" with 1 and 3 gives "ell". A last beyond the end is pulled back to the
// terminator, which is then copied along, so 2 and 99 give "llo".
char* STRING_UTILITIES::get_substring(const char* text, int32_t first, int32_t last, TEMP_STRINGS& temp_strings)
{
    char* result = temp_strings.get(TEMP_STRINGS::BUFFER_SIZE);
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    if (last > length)
        last = length;
    if (first < 0 || first > length || first > last)
        return result;
    // The buffer holds 4095 characters and its terminator.
    const int64_t count = std::min<int64_t>(int64_t{last} - first + 1, TEMP_STRINGS::BUFFER_SIZE - 1);
    std::memcpy(result, text + first, static_cast<size_t>(count));
    result[count] = 0;
    return result;
}

void STRING_UTILITIES::remove_char_occurence(char* text, char c)
{
    // The write position never gets ahead of the read position, so the text can be compacted in
    // place; the closing zero cuts off the leftover tail.
    char* to = text;
    for (const char* from = text; *from; ++from)
        if (*from != c)
            *to++ = *from;
    *to = 0;
}

// capacity counts the terminator. False means that the text has no terminator within capacity or
// that some step of the replacement would not fit; the text is then unchanged. An empty find
// returns true at once, since it would match at each position.
bool STRING_UTILITIES::replace_string(char* text, size_t capacity, const char* find, const char* replace)
{
    const size_t find_length = std::strlen(find);
    if (find_length == 0)
        return true;
    const size_t replace_length = std::strlen(replace);
    // With find inside replace, searching again from the start would find
    // the text just inserted, for ever.
    const bool skip_inserted = std::strstr(replace, find) != nullptr;
    const size_t length = strnlen(text, capacity);
    if (length >= capacity)
        return false;
    // Worked on a copy: a replacement that does not fit leaves the caller's
    // text as it was, never half replaced.
    std::string work(text, length);
    size_t from = 0;
    // Removing "ab" from "aabb" hits at 1 and leaves "ab"; from becomes 1 + 1 - 2 = 0, so the
    // newly joined "ab" is found too and the text ends up empty.
    for (size_t at = work.find(find, from); at != std::string::npos; at = work.find(find, from))
    {
        // The >= keeps one byte for the terminator. It is also what stops a pair such as "ab" and
        // "bbaa", where the inserted text can keep forming new matches with its neighbours and
        // growing.
        if (work.size() - find_length + replace_length >= capacity)
            return false;
        work.replace(at, find_length, replace, replace_length);
        // Otherwise the leftmost occurrence of the changed text can only
        // begin where a window reaches into the inserted text: the same hit
        // as a search from the start, without the search.
        if (skip_inserted)
            from = at + replace_length;
        else
            from = at + 1 >= find_length ? at + 1 - find_length : 0;
    }
    std::memcpy(text, work.c_str(), work.size() + 1);
    return true;
}

// Numbers.

int32_t STRING_UTILITIES::get_rounded_number(int32_t value, int32_t& step)
{
    if (value >= -9 && value <= 9)
    {
        step = 1;
        return value;
    }
    static constexpr struct
    {
        int32_t bound, step;
    } steps[] = {
        {99, 10},           {999, 100},           {2'499, 250},          {4'999, 500},
        {9'999, 1'000},     {29'999, 2'000},      {99'999, 5'000},       {249'999, 10'000},
        {999'999, 25'000},  {2'499'999, 100'000}, {9'999'999, 250'000},  {24'999'999, 1'000'000},
        {99'999'999, 2'500'000},
    };
    const int64_t magnitude = value < 0 ? -int64_t{value} : int64_t{value};
    step = 10'000'000;
    // The first row whose bound holds the magnitude wins, so the rows must stay in ascending
    // order. Past 99,999,999 no row matches and the step of 10,000,000 stays.
    for (const auto& row : steps)
        if (magnitude <= row.bound)
        {
            step = row.step;
            break;
        }
    // Halves round away from zero, as the sign returns only afterwards: 1,234 has step 250, and
    // (1234 + 125) / 250 is 5 in whole numbers, so the result is 1,250, and -1,250 for -1,234.
    // INT32_MAX first gives 2,150,000,000 and is then taken down one step to 2,140,000,000.
    int64_t rounded = static_cast<int64_t>(static_cast<double>(magnitude) + step * 0.5) / step * step;
    // Near the ends of the range the nearest step lies beyond int32_t.
    if (rounded > INT32_MAX)
        rounded -= step;
    return static_cast<int32_t>(value < 0 ? -rounded : rounded);
}

int32_t STRING_UTILITIES::get_rounded_cash(int32_t value)
{
    int32_t step;
    return get_rounded_number(value, step);
}

// A format of 1 gives the short form with k or M; other values group the digits with commas. In
// the short form 1,500,000 becomes "1.5M", 123,456 becomes "123k" and 1,500 becomes "1.5k".
char* STRING_UTILITIES::get_formatted_numeric_text(int32_t value, char format, TEMP_STRINGS& temp_strings)
{
    char* result = temp_strings.get(SHORT_RESULT);
    // In 64 bits, so that the magnitude of INT32_MIN is grouped like any
    // other.
    const int64_t magnitude = value < 0 ? -int64_t{value} : int64_t{value};
    char* digits = result;
    if (value < 0)
        *digits++ = '-';
    const size_t room = SHORT_RESULT - static_cast<size_t>(digits - result);
    if (format == 1)
    {
        if (magnitude >= 1'000'000)
        {
            write_two_places_stripped(digits, room, static_cast<double>(magnitude) / 1000000.0);
            std::strcat(digits, "M");
        }
        else if (magnitude >= 100'000)
            std::snprintf(digits, room, "%ldk", static_cast<long>(static_cast<double>(magnitude) / 1000.0 + 0.5));
        else
        {
            write_two_places_stripped(digits, room, static_cast<double>(magnitude) / 1000.0);
            std::strcat(digits, "k");
        }
        return result;
    }
    // The groups after the first are padded to three digits: 1002003 splits into 1, 2 and 3 and
    // needs %03d to come out as "1,002,003".
    const int m = 1'000'000, t = 1'000;
    if (magnitude >= 1'000'000'000)
        std::snprintf(digits, room, "%d,%03d,%03d,%03d", static_cast<int>(magnitude / 1'000'000'000),
                      static_cast<int>(magnitude / m % t), static_cast<int>(magnitude / t % t),
                      static_cast<int>(magnitude % t));
    else if (magnitude >= m)
        std::snprintf(digits, room, "%d,%03d,%03d", static_cast<int>(magnitude / m),
                      static_cast<int>(magnitude / t % t), static_cast<int>(magnitude % t));
    else if (magnitude >= t)
        std::snprintf(digits, room, "%d,%03d", static_cast<int>(magnitude / t), static_cast<int>(magnitude % t));
    else
        std::snprintf(digits, room, "%ld", static_cast<long>(magnitude));
    return result;
}

char* STRING_UTILITIES::get_tokens_text(int32_t value, char format, TEMP_STRINGS& temp_strings)
{
    // The formatted number comes from a second get(), so source and target are separate requests;
    // snprintf does not allow the two to overlap.
    char* result = temp_strings.get(SHORT_RESULT);
    std::snprintf(result, SHORT_RESULT, "<:qnd_token#> %s", get_formatted_numeric_text(value, format, temp_strings));
    return result;
}

char* STRING_UTILITIES::get_cash_text(int32_t value, char format, TEMP_STRINGS& temp_strings)
{
    char* result = temp_strings.get(SHORT_RESULT);
    // The pound sign is one Latin-1 byte, as every 8-bit text here.
    std::snprintf(result, SHORT_RESULT, "\xA3%s", get_formatted_numeric_text(value, format, temp_strings));
    return result;
}

char* STRING_UTILITIES::get_order_text(int32_t value, TEMP_STRINGS& temp_strings)
{
    char* result = temp_strings.get(SHORT_RESULT);
    if (value == 0)
        return result;
    // The remainders keep the sign, so negative values end in "th".
    const int32_t last = value % 10, last_two = value % 100;
    // Numbers ending in 11, 12 and 13 are the exceptions: 21 gives "21st", but 111 has last_two 11
    // and keeps "111th".
    const char* ending = "%sth";
    if (last == 1 && last_two != 11)
        ending = "%sst";
    else if (last == 2 && last_two != 12)
        ending = "%snd";
    else if (last == 3 && last_two != 13)
        ending = "%srd";
    const char* number = get_formatted_numeric_text(value, 0, temp_strings);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(result, SHORT_RESULT, ending, number);
#pragma GCC diagnostic pop
    return result;
}

char* STRING_UTILITIES::get_number_text(unsigned long long value, TEMP_STRINGS& temp_strings,
                                        unsigned char capitalise, unsigned char in_words)
{
    // 99,999 is the top because the words have no entry for 100 thousands. Larger values print as
    // digits, and capitalise then has no effect.
    if (in_words && value <= 99'999)
        return number_in_words(static_cast<uint32_t>(value), temp_strings, capitalise);
    char* result = temp_strings.get(SHORT_RESULT);
    std::snprintf(result, SHORT_RESULT, "%llu", value);
    return result;
}

char* STRING_UTILITIES::get_number_text(long long value, TEMP_STRINGS& temp_strings, unsigned char capitalise,
                                        unsigned char in_words)
{
    // Negative values have no wording and print as digits; the range check also keeps the cast to
    // uint32_t exact.
    if (in_words && value >= 0 && value <= 99'999)
        return number_in_words(static_cast<uint32_t>(value), temp_strings, capitalise);
    char* result = temp_strings.get(SHORT_RESULT);
    std::snprintf(result, SHORT_RESULT, "%lld", value);
    return result;
}

// Times.

char* STRING_UTILITIES::get_days_as_rounded_text(double days, char& unit, unsigned char number_for_one,
                                                 TEMP_STRINGS& temp_strings, unsigned char with_unit,
                                                 unsigned char allow_hours)
{
    char* result = temp_strings.get(DAYS_RESULT);
    // Written as a negation so that NaN is turned away along with negative values.
    if (!(days >= 0.0))
        return result;

    // The values serve both as the row index of words and as the caller's unit codes, so their
    // order is fixed.
    enum { HOURS = 0, DAYS = 1, WEEKS = 2, MONTHS = 3, YEARS = 4 };
    static constexpr const char* words[5][3] = {
        {"hours", "hour", "an hour"},    {"days", "day", "a day"},       {"weeks", "week", "a week"},
        {"months", "month", "a month"}, {"years", "year", "a year"},
    };

    int chosen;
    // unit comes in as 0 for an automatic choice or as a code that forces the unit: a caller
    // passing 3 gets months however long the time is. At 720 days the ratio to 365 is 1.97 and
    // rounds to 2, so the automatic choice starts with 2 years.
    if (unit == YEARS || (unit == 0 && days >= 720.0))
        chosen = YEARS;
    else if (unit == MONTHS || (unit == 0 && days >= 30.0))
        chosen = MONTHS;
    else if (unit == WEEKS || (unit == 0 && days >= 7.0))
        chosen = WEEKS;
    else if (days >= 1.0 || !allow_hours)
        chosen = DAYS;
    else
        chosen = HOURS;

    int32_t count;
    switch (chosen)
    {
    // Years, months and weeks round to the nearest, while days and hours are cut: 45 days give 1.5
    // and so 2 months, but 6.9 days stay 6.
    case YEARS: count = rounded_ratio(days, 365.0f); break;
    case MONTHS: count = rounded_ratio(days, 30.0f); break;
    case WEEKS: count = rounded_ratio(days, 7.0f); break;
    case DAYS: count = truncated(days); break;
    default: count = truncated(days * 24.0); break;
    }
    // HOURS shares the code 0 with the automatic choice, so it is not written back. The other
    // units are, and a caller that passes the same variable again asks for that unit.
    if (chosen != HOURS)
        unit = static_cast<char>(chosen);

    if (!with_unit)
        std::snprintf(result, DAYS_RESULT, "%ld", static_cast<long>(count));
    else if (count > 1)
        std::snprintf(result, DAYS_RESULT, "%ld %s", static_cast<long>(count), words[chosen][0]);
    else if (number_for_one)
        std::snprintf(result, DAYS_RESULT, "%ld %s", static_cast<long>(count), words[chosen][1]);
    else
        std::snprintf(result, DAYS_RESULT, "%s", words[chosen][2]);
    return result;
}

char* STRING_UTILITIES::get_seconds_time_text(int32_t seconds, TEMP_STRINGS& temp_strings, unsigned char capitalise)
{
    char* result = temp_strings.get(SHORT_RESULT);
    // 270,000 seconds are 3 days (259,200) with 10,800 left over, so the text is "3 days and 3
    // hours". Seconds beyond the last whole minute are dropped.
    const int days = seconds / 86400;
    // Below three days the hours count the whole time ("53 hours").
    const int32_t rest = days >= 3 ? seconds - days * 86400 : seconds;
    const int hours = rest / 3600;
    const int minutes = rest % 3600 / 60;

    // Rows: days 3 or more by hours 2 or more, 1, other; then the same below
    // three days. Columns: minutes 2 or more, 1, other.
    static constexpr const char* texts[2][3][3] = {
        {
            {"%d days, %d hours and %d minutes", "%d days, %d hours and one minute", "%d days and %d hours"},
            {"%d days, one hour and %d minutes", "%d days, one hour and one minute", "%d days and one hour"},
            {"%d days and %d minutes", "%d days and one minute", "%d days"},
        },
        {
            {"%d hours and %d minutes", "%d hours and one minute", "%d hours"},
            {"one hour and %d minutes", "one hour and one minute", "one hour"},
            {"%d minutes", "one minute", "less than one minute"},
        },
    };
    const int row = days >= 3 ? 0 : 1;
    // Negative input leaves days, hours and minutes at zero or below, so it reads "less than one
    // minute".
    const int hour_case = hours >= 2 ? 0 : (hours == 1 ? 1 : 2);
    const int minute_case = minutes >= 2 ? 0 : (minutes == 1 ? 1 : 2);
    const char* text = texts[row][hour_case][minute_case];

    // The numbers that the chosen text shows, in its order.
    int numbers[3];
    // Only the parts written as %d take a number. 262,920 seconds are 3 days, 1 hour and 2
    // minutes: the hour is spelt out, so numbers holds 3, 2, 0 for "3 days, one hour and 2
    // minutes".
    int count = 0;
    if (row == 0)
        numbers[count++] = days;
    if (hour_case == 0)
        numbers[count++] = hours;
    if (minute_case == 0)
        numbers[count++] = minutes;
    for (int i = count; i < 3; ++i)
        numbers[i] = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Extra arguments beyond the text's conversions are ignored.
    std::snprintf(result, SHORT_RESULT, text, numbers[0], numbers[1], numbers[2]);
#pragma GCC diagnostic pop
    if (capitalise)
        capitalise_first(result);
    return result;
}

char* STRING_UTILITIES::get_seconds_ago_text(int32_t seconds, TEMP_STRINGS& temp_strings, unsigned char capitalise)
{
    char* result = temp_strings.get(SHORT_RESULT);
    // The "nearly" sums add three quarters of a unit: in 64 bits, since near
    // the top of the range they pass INT32_MAX.
    const int64_t s = seconds;
    // length is in seconds. The plural texts take one %d and the other two take none: nearly_two
    // can be a fixed text because a count of 1 can only round up to 2.
    struct UNIT
    {
        int64_t length;
        const char* over_plural;
        const char* nearly_plural;
        const char* over_one;
        const char* nearly_two;
    };
    static constexpr UNIT hours = {3600, "just over %d hours ago", "nearly %d hours ago", "just over an hour ago",
                                   "nearly 2 hours ago"};
    static constexpr UNIT days = {86400, "just over %d days ago", "nearly %d days ago", "just over a day ago",
                                  "nearly 2 days ago"};
    static constexpr UNIT weeks = {604800, "just over %d weeks ago", "nearly %d weeks ago", "just over a week ago",
                                   "nearly 2 weeks ago"};
    static constexpr UNIT months = {2592000, "just over %d months ago", "nearly %d months ago",
                                    "just over a month ago", "nearly 2 months ago"};

    // The branches below call this with s at least one unit long, so count is 1 or more. nearly
    // passes count once a quarter of the next unit has gone by: 8,099 seconds give (8099 + 2700) /
    // 3600 = 2, "just over 2 hours ago", while 8,100 give 3, "nearly 3 hours ago".
    auto write_unit = [&](const UNIT& unit) {
        const int count = static_cast<int>(s / unit.length);
        const int nearly = static_cast<int>((s + unit.length * 3 / 4) / unit.length);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        if (count > 1)
        {
            if (nearly == count)
                std::snprintf(result, SHORT_RESULT, unit.over_plural, count);
            else
                std::snprintf(result, SHORT_RESULT, unit.nearly_plural, nearly);
        }
        else
            std::snprintf(result, SHORT_RESULT, "%s", nearly == count ? unit.over_one : unit.nearly_two);
#pragma GCC diagnostic pop
    };

    // Negative ages end up here too.
    if (s <= 59)
        std::snprintf(result, SHORT_RESULT, "a few moments ago");
    else if (s < 3600)
    {
        // From 10 minutes on the number is lowered to a multiple of 5: 14 becomes "about 10
        // minutes ago".
        const int minutes = static_cast<int>(s / 60);
        if (minutes > 9)
            std::snprintf(result, SHORT_RESULT, "about %d minutes ago", minutes - minutes % 5);
        else if (minutes >= 2)
            std::snprintf(result, SHORT_RESULT, "%d minutes ago", minutes);
        else
            std::snprintf(result, SHORT_RESULT, "a minute ago");
    }
    else if (s < 86400)
        write_unit(hours);
    else if (s < 604800)
        write_unit(days);
    else if (s < 2592000)
        write_unit(weeks);
    else
    {
        // A month is 30 days here. From 360 such months the text is "never", and 6 to 359 share
        // one text, so write_unit sees 1 to 5 and goes no further than "nearly 6 months ago".
        const int64_t count = s / months.length;
        if (count > 359)
            std::snprintf(result, SHORT_RESULT, "never");
        else if (count > 5)
            std::snprintf(result, SHORT_RESULT, "just over 6 months ago");
        else
            write_unit(months);
    }
    if (capitalise)
        capitalise_first(result);
    return result;
}

// The arguments are not interchangeable: within the first six days, 5 and 3 give 1 but 3 and 5
// give 0. Beyond that the lengths are compared after rounding to weeks and months.
unsigned char STRING_UTILITIES::get_times_are_too_similar(int16_t days1, int16_t days2)
{
    if (days1 < 0 || days2 < 0)
        return 0;
    // Such a days2 never rounds to a single year.
    if (days1 >= 30 && days2 >= 720)
        return 0;
    if (days1 <= 6)
    {
        if (days2 <= 6)
            return days2 <= days1;
        // 7 to 10 days round to one week, and only 6 days count as similar to that.
        return days1 == 6 && rounded_ratio(days2, 7.0f) == 1;
    }
    if (days2 <= 29)
        return 0;
    // Four weeks after rounding means 25 to 31 days and one month means 30 to 44: 28 and 35 match,
    // 32 and 35 do not.
    return rounded_ratio(days1, 7.0f) == 4 && rounded_ratio(days2, 30.0f) == 1;
}

// Others.

char* STRING_UTILITIES::get_colour_text(const COLOUR& colour, TEMP_STRINGS& temp_strings)
{
    char* result = temp_strings.get(COLOUR_RESULT);
    // Only an alpha of exactly 0 matters; other alphas are left out of the text, so opaque red
    // gives "255,0,0".
    if (colour.get_alpha() == 0)
        std::snprintf(result, COLOUR_RESULT, "Invisible");
    else
        std::snprintf(result, COLOUR_RESULT, "%d,%d,%d", static_cast<int>(colour.get_red()),
                      static_cast<int>(colour.get_green()), static_cast<int>(colour.get_blue()));
    return result;
}

char* STRING_UTILITIES::get_sorted_item_list(const char* list, TEMP_STRINGS& temp_strings)
{
    char* result = temp_strings.get(SHORT_RESULT);
    if (!list)
        return result;

    constexpr int32_t MOST_ITEMS = 50;
    constexpr size_t ITEM_SIZE = 256;
    // Fixed slots on the stack, 50 * 256 = 12,800 bytes in all; items after the fiftieth are
    // ignored.
    char items[MOST_ITEMS][ITEM_SIZE];
    int32_t count = 0;
    size_t length = 0;
    // Set once a character has come since the last separator, so two separators in a row add no
    // item.
    bool open = false;

    auto end_item = [&] {
        if (!open)
            return;
        open = false;
        if (count >= MOST_ITEMS)
            return;
        char* item = items[count++];
        item[length] = 0;
        size_t first = 0;
        // Byte 0 lies outside 1 to 32, so the scan stops at the terminator set above even when the
        // item is only blanks. Such an item becomes empty and is skipped on output.
        while (item[first] >= 1 && item[first] <= 32)
            ++first;
        size_t last = length;
        while (last > first && item[last - 1] >= 1 && item[last - 1] <= 32)
            --last;
        std::memmove(item, item + first, last - first);
        item[last - first] = 0;
        length = 0;
    };

    for (const char* at = list; *at; ++at)
    {
        if (*at == ',' || *at == ';')
        {
            end_item();
            continue;
        }
        open = true;
        // The rest of an item beyond 255 characters is dropped.
        if (count < MOST_ITEMS && length < ITEM_SIZE - 1)
            items[count][length++] = *at;
    }
    // The last item has no separator after it and would be lost without this call.
    end_item();

    // Exchange sort by the lower-cased bytes.
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = i + 1; j < count; ++j)
            if (strcmpi(items[i], items[j]) > 0)
            {
                char swap[ITEM_SIZE];
                std::memcpy(swap, items[i], ITEM_SIZE);
                std::memcpy(items[i], items[j], ITEM_SIZE);
                std::memcpy(items[j], swap, ITEM_SIZE);
            }

    size_t used = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // Sorting has put equal items side by side, so a look at the previous one is enough to
        // drop repeats regardless of case: "pear; Apple,,apple" gives "Apple,pear".
        if (!items[i][0] || (i > 0 && strcmpi(items[i], items[i - 1]) == 0))
            continue;
        const size_t item_length = std::strlen(items[i]);
        const size_t needed = item_length + (used ? 1 : 0);
        // The result stays below 256 characters: the first item that would
        // pass that ends the list.
        if (used + needed > SHORT_RESULT - 1)
            break;
        if (used)
            result[used++] = ',';
        std::memcpy(result + used, items[i], item_length);
        used += item_length;
        result[used] = 0;
    }
    return result;
}

// Each character is XORed with the key byte and written as two hex digits and a blank: with key
// "ab" (195, hex C3) the letter A, hex 41, becomes "82 ". get_decrypted_text reverses it with the
// same key. Text past 85 characters is cut.
char* STRING_UTILITIES::get_encrypted_text(const char* text, const char* key, TEMP_STRINGS& temp_strings)
{
    char* result = temp_strings.get(SHORT_RESULT);
    if (!text || !key)
        return result;
    const unsigned char key_byte = scrambler_key(key);
    // Three characters for each: 85 fill the 256-byte result.
    constexpr int MOST_CHARACTERS = 85;
    char* at = result;
    // The size 4 covers three characters and a terminator, which the next round overwrites and the
    // last one leaves in place.
    for (int i = 0; i < MOST_CHARACTERS && text[i]; ++i, at += 3)
        std::snprintf(at, 4, "%02X ", static_cast<unsigned>(static_cast<unsigned char>(text[i]) ^ key_byte));
    return result;
}

char* STRING_UTILITIES::get_decrypted_text(const char* text, const char* key, TEMP_STRINGS& temp_strings)
{
    char* result = temp_strings.get(SHORT_RESULT);
    if (!text || !key)
        return result;
    const unsigned char key_byte = scrambler_key(key);
    const size_t length = std::strlen(text);
    size_t written = 0;
    // The fixed step of 3 relies on two digits and a blank for each character: "82 " with key byte
    // hex C3 gives hex 41, the letter A, again.
    for (size_t position = 0; position < length && written < SHORT_RESULT - 1; position += 3)
    {
        // As "%lX" reads: leading blanks, a sign and "0x" allowed; 0 when no
        // digits follow.
        const unsigned long number = std::strtoul(text + position, nullptr, 16);
        // The mask keeps only the low byte, since strtoul may have read a longer run of digits.
        result[written++] = static_cast<char>((number ^ key_byte) & 0xFF);
    }
    result[written] = 0;
    return result;
}

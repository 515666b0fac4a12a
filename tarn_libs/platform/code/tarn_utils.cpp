// String and date helpers.
#include "tarn_libs/platform/code/tarn_utils.h"

#include "tarn_libs/platform/code/problem_report.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Converts between text and other forms: numbers, printable escapes, HTTP-style dates, 7-bit text,
// length-prefixed strings and case-insensitive order. The number parsers use their fallback only
// for a null text and clamp integers to 32 bits. get_inet_date_string, C_TO_P_STR and P_TO_C_STR
// return a buffer owned by the calling thread, which that thread's next call of the same function
// overwrites, so a result to be kept must be copied. The two length-prefix writers share one
// helper, as do the two case-insensitive comparisons.
int32_t tarn_strtol(const char* text, int32_t fallback)
{
    if (!text)
        return fallback;
    // Text without leading digits gives 0, not the fallback. Where long has 64 bits, strtol does
    // not stop at the 32-bit limits, hence the clamping below.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t tarn_strtoul(const char* text, uint32_t fallback)
{
    if (!text)
        return fallback;
    // strtoul sets errno only on failure, so an old ERANGE would otherwise be taken for an
    // overflow here.
    errno = 0;
    const unsigned long value = std::strtoul(text, nullptr, 10);
    if (errno == ERANGE)
        return UINT32_MAX;
    // A negative text is negated in unsigned arithmetic; its magnitude
    // decides whether a 32-bit strtoul would have overflowed.
    const char* p = text;
    // Skips the same blanks as strtoul, so that p reaches the sign it saw.
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    // "-1" has magnitude 1 and passes, and the cast makes it 4294967295. "-4294967296" has a
    // magnitude above UINT32_MAX and is clamped.
    const unsigned long magnitude = (*p == '-') ? (0ul - value) : value;
    if (magnitude > UINT32_MAX)
        return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

double tarn_strtod(const char* text, double fallback)
{
    return text ? std::strtod(text, nullptr) : fallback;
}

std::string printable_bytes(std::string_view bytes)
{
    std::string text;
    for (const char c : bytes)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Backslash and quote are escaped too, so a backslash in the result always starts an
        // escape and the text can stand between quotes. A newline becomes \x0a.
        if (byte >= 0x20 && byte < 0x7f && byte != '\\' && byte != '"')
            text += c;
        else
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        }
    }
    return text;
}

// Works in place, so text must be writable and not null. The cast matters because toupper is
// undefined for negative values other than EOF.
void tarn_strupr(char* text)
{
    for (; *text; ++text)
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

// Time 0 gives "Thu, 01 Jan 1970 00:00:00 GMT". The names come from fixed tables, so the locale
// cannot change them. A time that gmtime_r cannot convert gives an empty string.
char* get_inet_date_string(int64_t time)
{
    static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    thread_local char date_string[40];
    date_string[0] = '\0';
    const time_t seconds = static_cast<time_t>(time);
    struct tm broken{};
    if (!gmtime_r(&seconds, &broken))
        return date_string;
    std::snprintf(date_string, sizeof date_string, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  weekdays[broken.tm_wday], broken.tm_mday, months[broken.tm_mon], broken.tm_year + 1900,
                  broken.tm_hour, broken.tm_min, broken.tm_sec);
    return date_string;
}

int32_t get_unique_id()
{
    static std::atomic<int32_t> last_allocated{0};
    // fetch_add returns the value before the addition, so the first id is 1, and threads calling
    // at once get different ids.
    return last_allocated.fetch_add(1) + 1;
}

namespace
{
    // The 7-bit form of a Latin-1 byte of 0x80 or above.
    const char* seven_bit_form(unsigned char byte)
    {
        if (byte >= 0xC0 && byte <= 0xC5)
            return "A";
        if (byte >= 0xE0 && byte <= 0xE5)
            return "a";
        if (byte >= 0xCC && byte <= 0xCF)
            return "I";
        if (byte >= 0xEC && byte <= 0xEF)
            return "i";
        if ((byte >= 0xD2 && byte <= 0xD6) || byte == 0xD8)
            return "O";
        if ((byte >= 0xF2 && byte <= 0xF6) || byte == 0xF8)
            return "o";
        if (byte >= 0xD9 && byte <= 0xDC)
            return "U";
        if (byte >= 0xF9 && byte <= 0xFC)
            return "u";
        if (byte >= 0xE8 && byte <= 0xEB)
            return "e";
        switch (byte)
        {
        case 0xC6: return "AE";
        case 0xC7: return "C";
        case 0xC8:
        case 0xCA:
        case 0xCB: return "E";
        case 0xC9: return "E'";
        case 0xD0: return "D";
        case 0xD1: return "N";
        case 0xDD: return "Y";
        case 0xE6: return "ae";
        case 0xE7: return "c";
        case 0xF0: return "d";
        case 0xF1: return "n";
        case 0xFD: return "y";
        case 0xFE: return "p";
        default: return "?";
        }
    }

    // Writes the count in the first byte and the characters after it, with no terminator. The
    // buffer needs limit + 1 bytes, and limit must not exceed 255 or the count would not fit its
    // byte. Longer text is reported and cut; null gives count 0.
    unsigned char* to_length_prefixed(const char* text, unsigned char* buffer, int limit)
    {
        size_t length = text ? std::strlen(text) : 0;
        if (length > static_cast<size_t>(limit))
        {
            length = static_cast<size_t>(limit);
            report_problem_format("*** ERROR *** - string too big for pascal string (%s)", text);
        }
        buffer[0] = static_cast<unsigned char>(length);
        if (length)
            std::memcpy(buffer + 1, text, length);
        return buffer;
    }
}

void convert_string_to_7bit(const char* source, char* target, int16_t target_size)
{
    if (!source || !target || target_size < 1)
        return;
    target[0] = '\0';
    int length = 0;
    // The margin leaves room for a two-character form and the terminator, so a form is never
    // split. With target_size 10 the last pass starts at length 6 and ends at 8 at most. A
    // target_size of 3 or less gives an empty string.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(source); *p && length < target_size - 3; ++p)
    {
        if (*p < 0x80)
        {
            target[length++] = static_cast<char>(*p);
            continue;
        }
        for (const char* form = seven_bit_form(*p); *form; ++form)
            target[length++] = *form;
    }
    target[length] = '\0';
}

unsigned char* C_TO_P_STR(const char* text)
{
    thread_local unsigned char _s[256];
    return to_length_prefixed(text, _s, 255);
}

unsigned char* C_TO_P_STR_BUF(const char* text, unsigned char* buffer, int16_t size)
{
    if (!buffer || size < 1)
        return buffer;
    // One byte of size goes to the count: size 20 allows 19 characters, and sizes above 256 still
    // allow 255.
    return to_length_prefixed(text, buffer, size - 1 < 255 ? size - 1 : 255);
}

char* P_TO_C_STR(const unsigned char* text)
{
    thread_local char _s[256];
    // The count is at most 255, so the terminator always fits in the 256 bytes. Null gives an
    // empty string.
    const size_t length = text ? text[0] : 0;
    if (length)
        std::memcpy(_s, text + 1, length);
    _s[length] = '\0';
    return _s;
}

namespace
{
    // Returns -1, 0 or 1 from the first differing lowered byte; at the end of one text its zero
    // makes the shorter sort first. With limit 2, "abc" and "ABD" are equal, as the loop stops
    // after the second character. Neither pointer may be null.
    int compare_lowered(const char* a, const char* b, int limit)
    {
        for (int i = 0;; ++i)
        {
            const int ca = std::tolower(static_cast<unsigned char>(a[i]));
            const int cb = std::tolower(static_cast<unsigned char>(b[i]));
            if (ca != cb)
                return ca > cb ? 1 : -1;
            if (ca == 0 || i + 1 >= limit)
                return 0;
        }
    }
}

int strcmpi(const char* a, const char* b)
{
    return compare_lowered(a, b, INT_MAX);
}

int strncmpi(const char* a, const char* b, int16_t n)
{
    return compare_lowered(a, b, n);
}

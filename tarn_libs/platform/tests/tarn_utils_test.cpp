// The string and date helpers.
#include "tarn_libs/platform/code/tarn_utils.h"

#include "tarn_libs/platform/code/debug_tools.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The fallback is used for a null pointer. Text with a number in front gives that number, and
// whatever follows it is ignored.
TEST(TarnUtils, NumberParsingWithFallbacks)
{
    EXPECT_EQ(tarn_strtol(nullptr, 7), 7);
    EXPECT_EQ(tarn_strtol("12abc", 7), 12);
    EXPECT_EQ(tarn_strtol("-42", 7), -42);
    // The 32-bit range of the original's long.
    EXPECT_EQ(tarn_strtol("99999999999", 0), INT32_MAX);
    EXPECT_EQ(tarn_strtol("-99999999999", 0), INT32_MIN);

    EXPECT_EQ(tarn_strtoul(nullptr, 9u), 9u);
    EXPECT_EQ(tarn_strtoul("4294967295", 0), 4294967295u);
    EXPECT_EQ(tarn_strtoul("4294967296", 0), 4294967295u);
    // A 64-bit strtoul negates in unsigned arithmetic, so "-1" becomes 2^64 - 1, which is above
    // the 32-bit range and is held at its limit.
    EXPECT_EQ(tarn_strtoul("-1", 0), 4294967295u);
    // As 64 bits this is FFFFFFFF00000000. Merely dropping the upper half would give 0, so the
    // limit has to be applied before the value is narrowed.
    EXPECT_EQ(tarn_strtoul(" -4294967296", 0), 4294967295u);
    EXPECT_EQ(tarn_strtoul("17x", 0), 17u);

    EXPECT_EQ(tarn_strtod(nullptr, 1.5), 1.5);
    EXPECT_EQ(tarn_strtod("2.25e1", 0), 22.5);
}

TEST(TarnUtils, UpperCasesInPlace)
{
    // An array and not a pointer to a literal, because the text is changed in place.
    char text[] = "abc-Def 9z";
    tarn_strupr(text);
    EXPECT_STREQ(text, "ABC-DEF 9Z");
}

TEST(TarnUtils, InternetDates)
{
    // The times are seconds since 1970 in GMT. The cases include the leap day of 2000, a century
    // year that has one, and a negative time one second before the start.
    struct CASE
    {
        int64_t time;
        const char* text;
    } cases[] = {
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
        {1700000000, "Tue, 14 Nov 2023 22:13:20 GMT"},
        {4102444799, "Thu, 31 Dec 2099 23:59:59 GMT"},  // past the 32-bit time_t
        {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},
    };
    for (const CASE& c : cases)
        EXPECT_STREQ(get_inet_date_string(c.time), c.text) << c.time;
}

TEST(TarnUtils, UniqueIdsCountUp)
{
    // Other code in this process may have taken ids already, so only the lower bound is fixed; the
    // steps of one are checked against this first value.
    const int32_t first = get_unique_id();
    EXPECT_GE(first, 1);
    EXPECT_EQ(get_unique_id(), first + 1);
    EXPECT_EQ(get_unique_id(), first + 2);
}

TEST(TarnUtils, SevenBitForms)
{
    // Some bytes become two characters: C6 gives "AE" and C9 gives "E'". Signs without a plain
    // form become question marks.
    struct CASE
    {
        const char* source;
        int16_t size;
        const char* target;
    } cases[] = {
        {"\xC6\xE9\xDD\xDF", 64, "AEeY?"},
        {"\xC9t\xE9", 64, "E'te"},
        {"\xC0\xC5\xC7\xD1\xD8\xDC\xE6\xF0\xF1\xF8\xFC\xFD\xFE\xFF\xD7\xF7\x80\xBF", 64, "AACNOUaednouyp?????"},
        {"plain 7-bit", 64, "plain 7-bit"},
        // A 10-byte target stops once it holds 7 or more characters ...
        {"abcdefghijkl", 10, "abcdefg"},
        // ... so a two-character form can take it to 8, never further.
        {"abcdef\xC6xyz", 10, "abcdefAE"},
        {"", 10, ""},
        {"abc", 3, ""},
    };
    for (const CASE& c : cases)
    {
        char target[64];
        // Filled with Z, so a missing terminator shows up as extra letters.
        std::memset(target, 'Z', sizeof target);
        convert_string_to_7bit(c.source, target, c.size);
        EXPECT_STREQ(target, c.target) << c.source;
    }
    char untouched[4] = "abc";
    // A null source or a size of 0 must write nothing, not even a terminator.
    convert_string_to_7bit(nullptr, untouched, 4);
    convert_string_to_7bit("x", untouched, 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST(TarnUtils, LengthPrefixedStrings)
{
    // The first byte holds the length and the text follows it.
    const unsigned char* p = C_TO_P_STR("hello");
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(std::memcmp(p + 1, "hello", 5), 0);
    EXPECT_STREQ(P_TO_C_STR(p), "hello");

    // Six bytes take the length and five characters, so "abcdefgh" is cut to "abcde".
    unsigned char small[6];
    C_TO_P_STR_BUF("abcdefgh", small, sizeof small);
    EXPECT_EQ(small[0], 5);
    EXPECT_STREQ(P_TO_C_STR(small), "abcde");

    const unsigned char empty[1] = {0};
    EXPECT_STREQ(P_TO_C_STR(empty), "");
}

TEST(TarnUtils, OverlongPascalStringIsCutAndReportedOnce)
{
    const std::string text(300, 'x');
    // In a child the console output can be captured, and the changed stream options end with the
    // process.
    const auto child = hx_testing::run_in_child([&] {
        platform_debug_stream.options = DEBUG_STREAM::WRITE_TO_CONSOLE;
        const unsigned char* p = C_TO_P_STR(text.c_str());
        // The single length byte can hold at most 255, so the first 255 of the 300 characters must
        // remain.
        std::printf("[%d %s]", p[0], std::string(reinterpret_cast<const char*>(p + 1), p[0]) == text.substr(0, 255) ? "kept" : "wrong");
    });
    const std::string report = "*** ERROR *** - string too big for pascal string (" + text + ")\n";
    EXPECT_EQ(child.output, report + "[255 kept]");

    // Without options the stream stays silent.
    const auto silent = hx_testing::run_in_child([&] { C_TO_P_STR(text.c_str()); });
    EXPECT_EQ(silent.output, "");
}

TEST(TarnUtils, CaseInsensitiveComparison)
{
    // Results are exactly -1, 0 or 1. A count of 0 or below still compares one character: x
    // against y with 0 gives -1, while "xa" and "xb" with 0 are equal.
    struct CASE
    {
        const char* a;
        const char* b;
        int n;  // strncmpi's count; 0x7FFF stands for strcmpi
        int result;
    } cases[] = {
        {"abc", "ABD", 0x7FFF, -1}, {"Abc", "aBC", 0x7FFF, 0}, {"ab", "abc", 0x7FFF, -1},
        {"b", "A", 0x7FFF, 1},      {"", "", 0x7FFF, 0},       {"abX", "ABY", 2, 0},
        {"abX", "ABY", 3, -1},      {"x", "y", 0, -1},         {"y", "x", -4, 1},
        {"xa", "xb", 0, 0},         {"ab", "ab", 10, 0},
    };
    for (const CASE& c : cases)
    {
        const int got = c.n == 0x7FFF ? strcmpi(c.a, c.b) : strncmpi(c.a, c.b, static_cast<int16_t>(c.n));
        EXPECT_EQ(got, c.result) << c.a << " / " << c.b << " n=" << c.n;
    }
}

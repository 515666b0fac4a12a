// The printf engine's conversions against the C library's own snprintf,
// into 8-bit and 16-bit buffers: the length modifiers, conversions longer
// than the engine's stack buffer, and what it prints for a conversion it
// does not know.
#include "hxlibs/hxcore/generic/strings/text_utilities.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

using HXCORE::TEXT_UTILITIES;

namespace
{
    std::u16string widened(const std::string& text)
    {
        std::u16string out;
        for (unsigned char c : text)
            out += static_cast<char16_t>(c);
        return out;
    }

    // One format with its arguments, printed by snprintf and by each of our
    // formatters, whole and into a buffer too small for it.
    template <class C_PRINT, class NARROW, class WIDE, class WIDE_FORMAT, class NEW>
    void expect_like_snprintf(const char* why, C_PRINT c_print, NARROW narrow, WIDE wide, WIDE_FORMAT wide_format,
                              NEW made)
    {
        SCOPED_TRACE(why);
        for (int32_t size : {1024, 100, 2})
        {
            SCOPED_TRACE("buffer of " + std::to_string(size));
            std::string expected(static_cast<size_t>(size), '\0');
            const int whole = c_print(expected.data(), static_cast<size_t>(size));
            ASSERT_GE(whole, 0);
            expected.resize(std::char_traits<char>::length(expected.c_str()));
            if (size == 1024)
            {
                ASSERT_LT(whole, 1024) << "the table's texts fit the big buffer";
            }

            std::string ours(static_cast<size_t>(size), '\x7f');
            EXPECT_EQ(narrow(ours.data(), size), static_cast<int32_t>(expected.size()));
            EXPECT_EQ(std::string(ours.c_str()), expected) << "8-bit";

            std::u16string ours16(static_cast<size_t>(size), u'\x7f');
            wide(ours16.data(), size);
            EXPECT_EQ(std::u16string(ours16.c_str()), widened(expected)) << "8-bit format, 16-bit buffer";
            ours16.assign(static_cast<size_t>(size), u'\x7f');
            EXPECT_EQ(wide_format(ours16.data(), size), static_cast<int32_t>(expected.size()));
            EXPECT_EQ(std::u16string(ours16.c_str()), widened(expected)) << "16-bit format";
        }
        std::string whole(2048, '\0');
        whole.resize(static_cast<size_t>(c_print(whole.data(), whole.size())));
        int32_t length = 0;
        char* text = made(length);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(length, static_cast<int32_t>(whole.size()));
        EXPECT_EQ(std::string(text), whole) << "a new array";
        delete[] text;
    }
}

// The format stays a literal, so the compiler checks each row's arguments
// against it.
#define EXPECT_LIKE_SNPRINTF(FORMAT, ...)                                                                      \
    expect_like_snprintf(                                                                                      \
        #__VA_ARGS__, [&](char* b, size_t n) { return std::snprintf(b, n, FORMAT, __VA_ARGS__); },              \
        [&](char* b, int32_t n) { return TEXT_UTILITIES::format(b, n, FORMAT, __VA_ARGS__); },                  \
        [&](char16_t* b, int32_t n) { return TEXT_UTILITIES::format(b, n, FORMAT, __VA_ARGS__); },              \
        [&](char16_t* b, int32_t n) { return TEXT_UTILITIES::format(b, n, u"" FORMAT, __VA_ARGS__); },          \
        [&](int32_t& length) { return TEXT_UTILITIES::format_new(length, FORMAT, __VA_ARGS__); })

TEST(PrintfEngine, ConversionsPrintAsTheCLibrary)
{
    int local = 0;
    EXPECT_LIKE_SNPRINTF("%ld|%li|%ld|%li", LONG_MIN, LONG_MIN, LONG_MAX, LONG_MAX);
    EXPECT_LIKE_SNPRINTF("[%+ld] [%-24li] [%024ld]", -1L, LONG_MIN, LONG_MIN);
    EXPECT_LIKE_SNPRINTF("%lu %lx %lo", ULONG_MAX, ULONG_MAX, ULONG_MAX);
    // Longer than the engine's 256-character stack buffer for one conversion.
    EXPECT_LIKE_SNPRINTF("%300d|", 42);
    EXPECT_LIKE_SNPRINTF("%-300ld|%256ld|%255ld", LONG_MIN, LONG_MAX, LONG_MAX);
    EXPECT_LIKE_SNPRINTF("%.280f", 1.0 / 3.0);
    EXPECT_LIKE_SNPRINTF("%hhd %hhi %hhu %hhx", static_cast<signed char>(-128), static_cast<signed char>(127),
                         static_cast<unsigned char>(255), static_cast<unsigned char>(0xAB));
    EXPECT_LIKE_SNPRINTF("%hd %hu", static_cast<short>(SHRT_MIN), static_cast<unsigned short>(USHRT_MAX));
    EXPECT_LIKE_SNPRINTF("%jd %ju %jx", INTMAX_MIN, UINTMAX_MAX, UINTMAX_MAX);
    EXPECT_LIKE_SNPRINTF("%td %td", PTRDIFF_MIN, PTRDIFF_MAX);
    EXPECT_LIKE_SNPRINTF("%zd %zi %zu %zx", static_cast<ssize_t>(-5), static_cast<ssize_t>(SSIZE_MAX), SIZE_MAX,
                         SIZE_MAX);
    EXPECT_LIKE_SNPRINTF("%lld %llu", LLONG_MIN, ULLONG_MAX);
    EXPECT_LIKE_SNPRINTF("%Lf|%.3Le|%LG|%La", 1.0L / 3.0L, -LDBL_MAX, LDBL_MIN, 0.1L);
    EXPECT_LIKE_SNPRINTF("%e|%G|%a|%-12.4f|%+g", -DBL_MAX, DBL_MIN, 0.1, 2.5, 1e-300);
    EXPECT_LIKE_SNPRINTF("%p|%p|%20p", static_cast<void*>(&local), static_cast<void*>(nullptr),
                         static_cast<void*>(&local));
}

// A conversion the engine does not know is printed as it stands, its flags,
// width and length modifier with it, and takes no argument.
TEST(PrintfEngine, UnknownConversionIsEchoed)
{
    const struct
    {
        const char16_t* format;
        const char* expected;
    } cases[] = {
        {u"a%yb", "a%yb"},
        {u"[%-5.2ly] %d", "[%-5.2ly] 7"},
        {u"%k%d%", "%k7%"},
    };
    for (const auto& c : cases)
    {
        char16_t wide[64];
        TEXT_UTILITIES::format(wide, 64, c.format, 7);
        EXPECT_EQ(std::u16string(wide), widened(c.expected));
    }
    // The same through the 8-bit format, which the compiler would check.
    const char* narrow_format = "a%y|%d";
    char narrow[64];
    EXPECT_EQ(TEXT_UTILITIES::format(narrow, 64, narrow_format, 7), 5);
    EXPECT_STREQ(narrow, "a%y|7");
}

// The text layer: primitives over both widths, platform text services,
// value grammars and conversions, formatting.
#include "hxlibs/hxcore/generic/strings/text_utilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using HXCORE::CASE_INSENSITIVE;
using HXCORE::CASE_SENSITIVE;
using HXCORE::TEXT_UTILITIES;

namespace
{
    // Builds the 16-bit twin of an 8-bit text, reading each byte as the Latin-1 character of that
    // value.
    std::u16string widen(const std::string& text)
    {
        std::u16string wide;
        // The step through unsigned char matters where char is signed: '\xE9' is -23 there and
        // would widen to 0xFFE9 instead of 0x00E9.
        for (char c : text)
            wide += static_cast<char16_t>(static_cast<unsigned char>(c));
        return wide;
    }

    // Runs a check on the 8-bit text and on its widened 16-bit twin, so
    // every case covers both widths.
    template <class CHECK>
    void in_both_widths(const std::string& text, CHECK check)
    {
        // The check is called with two pointer types, so callers pass a lambda with an auto text
        // parameter. The pointers are valid just for the duration of the call, as the wide copy is
        // a local.
        check(text.c_str(), static_cast<int32_t>(text.size()));
        const std::u16string wide = widen(text);
        check(wide.c_str(), static_cast<int32_t>(wide.size()));
    }
}

TEST(TextPrimitives, CharacterSearchesSettleTheirStartAndAnswerTheirNotFoundValue)
{
    // A start outside the text is replaced, not refused: forward searches then begin at 0 and
    // reverse ones at the last character. With "abca" and start 9, the reverse search begins at 3
    // and finds 'a' right there.
    struct CASE
    {
        const char* text;
        char c;
        int32_t start;
        int32_t forward, reverse;
        const char* why;
    } cases[] = {
        {"abca", 'a', 0, 0, 0, "found at the start"},
        {"abca", 'a', 9, 0, 3, "a start beyond the end: forward from 0, reverse from the end"},
        {"abca", 'b', -1, 1, 1, "a negative start: the same"},
        {"abca", 'a', 1, 3, 0, "forward past the first, reverse back to it"},
        {"abca", 'z', 2, 4, -1, "absent: the length forward, -1 reverse"},
        {"", 'a', 0, 0, -1, "the empty text"},
        {"a.b.c", '.', 4, 5, 3, "nothing after the last one"},
    };
    for (const CASE& c : cases)
        in_both_widths(c.text, [&](auto text, int32_t length) {
            EXPECT_EQ(TEXT_UTILITIES::find_char(text, length, c.start, c.c), c.forward) << c.why;
            // A length of -1 makes the function count up to the terminator itself, and the answer
            // must not change, not even the not-found value, which is the counted length.
            EXPECT_EQ(TEXT_UTILITIES::find_char(text, -1, c.start, c.c), c.forward) << c.why << " (counted)";
            EXPECT_EQ(TEXT_UTILITIES::find_char_reverse(text, length, c.start, c.c), c.reverse) << c.why;
        });
}

TEST(TextPrimitives, NthOccurrenceStopsWhenNothingIsLeftToSearch)
{
    // Repeating the single search is not enough, because it replaces a start outside the text. In
    // "xa" the first 'a' is at 1, so the next search would start at 2, be put back to 0 and find
    // the same 'a' again. In reverse, "ax" gives 0, and a next start of -1 would jump to the end
    // and find position 0 twice. Both rows expect the not-found value instead.
    struct CASE
    {
        const char* text;
        int32_t start;
        char c;
        int32_t n;
        bool reverse;
        int32_t expected;
        const char* why;
    } cases[] = {
        {"a.b.c", 0, '.', 2, false, 3, "the second dot"},
        {"a.b.c", 0, '.', 3, false, 5, "no third: the length"},
        {"a.b.c", 0, '.', 0, false, 1, "n below 2 counts as 1"},
        {"xa", 0, 'a', 2, false, 2, "the first is the last character"},
        {"ax", 1, 'a', 2, true, -1, "reverse: the first is at position 0"},
        {"a.b.c", -1, '.', 2, true, 1, "reverse from the end"},
    };
    for (const CASE& c : cases)
        in_both_widths(c.text, [&](auto text, int32_t length) {
            const int32_t found = c.reverse ? TEXT_UTILITIES::find_nth_char_reverse(text, length, c.start, c.c, c.n)
                                            : TEXT_UTILITIES::find_nth_char(text, length, c.start, c.c, c.n);
            EXPECT_EQ(found, c.expected) << c.why;
        });
}

TEST(TextPrimitives, MixedWidthsWidenOrNarrow)
{
    const char e_acute_8[] = "\xE9";
    const char16_t e_acute_16[] = u"\u00E9";
    // Equality needs the byte read as unsigned: 0xE9 is 233, the value of U+00E9, while a
    // sign-extended byte would not match.
    EXPECT_TRUE(TEXT_UTILITIES::is_equal_zero_terminated_sensitive(e_acute_8, e_acute_16));
    EXPECT_TRUE(TEXT_UTILITIES::is_equal_zero_terminated_sensitive(e_acute_16, e_acute_8));
    EXPECT_EQ(TEXT_UTILITIES::find_char(u"x\u00E9", -1, 0, '\xE9'), 1) << "an 8-bit operand is widened";
    EXPECT_EQ(TEXT_UTILITIES::find_chars(u"x\u00E9", -1, 0, "\xE9", -1), 1);
    // The same search with a set of two characters, where the matching one comes first in the set
    // and second in the text.
    EXPECT_EQ(TEXT_UTILITIES::find_chars(u"y\u00E9", -1, 0, "\xE9x", -1), 1);

    // Narrowing keeps the low byte: U+0141 stands for 'A' in 8-bit text,
    // while equality widens and tells them apart.
    EXPECT_EQ(TEXT_UTILITIES::find_char("bA", -1, 0, u'\u0141'), 1);
    EXPECT_EQ(TEXT_UTILITIES::find_text("xxAB", -1, 0, u"\u0141B", -1, CASE_SENSITIVE), 2);
    EXPECT_FALSE(TEXT_UTILITIES::is_equal_zero_terminated_sensitive(u"\u0141", "A"));
    EXPECT_FALSE(TEXT_UTILITIES::is_equal_zero_terminated_sensitive("ab", "abc")) << "a shorter text is not equal";
    EXPECT_FALSE(TEXT_UTILITIES::is_equal_zero_terminated_sensitive(u"abc", "ab"));
}

TEST(TextPrimitives, HashIsFnv1OverCharacterValuesInBothWidths)
{
    // FNV-1 multiplies by the prime before it mixes in each character; the reverse order, FNV-1a,
    // would give another value for "abc". Pinning the number catches such a swap, which a
    // comparison between the widths would miss.
    EXPECT_EQ(TEXT_UTILITIES::get_hash("abc", -1), 0x439C2F4Bu);
    EXPECT_EQ(TEXT_UTILITIES::get_hash(u"abc", -1), 0x439C2F4Bu);
    // With no characters to mix in, the result is the starting value of the hash. A count of 0
    // gives the same even when the text is not empty.
    EXPECT_EQ(TEXT_UTILITIES::get_hash("", -1), 0x811C9DC5u);
    EXPECT_EQ(TEXT_UTILITIES::get_hash("abc", 0), 0x811C9DC5u);
    // Symbols rely on this: the bucket comes from this hash, so a name must hash alike in both
    // widths to be found as one entry.
    EXPECT_EQ(TEXT_UTILITIES::get_hash("\xE9", -1), TEXT_UTILITIES::get_hash(u"\u00E9", -1))
        << "bytes above 0x7F hash by their unsigned value";
}

TEST(TextPrimitives, FindTextWithAndWithoutCase)
{
    // The Latin-1 literals in the last row are split in two because a hex escape takes in every
    // hex digit that follows, and the 'c' of "cole" is one.
    struct CASE
    {
        const char* text;
        const char* pattern;
        int32_t start;
        HXCORE::CASE_MODE mode;
        int32_t expected;
        const char* why;
    } cases[] = {
        {"Hello", "LL", 0, CASE_INSENSITIVE, 2, "case folded"},
        {"Hello", "LL", 0, CASE_SENSITIVE, 5, "case kept: absent"},
        {"Hello", "", 0, CASE_SENSITIVE, 5, "empty pattern: the length"},
        {"Hello", "lo", 4, CASE_SENSITIVE, 5, "longer than what is left"},
        {"Hello", "lo", 3, CASE_SENSITIVE, 3, "exactly what is left"},
        {"Hello", "He", -3, CASE_SENSITIVE, 0, "a negative start searches from 0"},
        {"aaab", "aab", 0, CASE_SENSITIVE, 1, "a partial match does not skip the next start"},
        {"\xC9" "cole", "\xE9" "COLE", 0, CASE_INSENSITIVE, 0, "Latin-1 letters fold in 8-bit text"},
    };
    for (const CASE& c : cases)
        in_both_widths(c.text, [&](auto text, int32_t length) {
            EXPECT_EQ(TEXT_UTILITIES::find_text(text, length, c.start, c.pattern, -1, c.mode), c.expected) << c.why;
            // The pattern is tried in both widths against the text in both widths, so each row
            // covers four combinations.
            const std::u16string pattern = widen(c.pattern);
            EXPECT_EQ(TEXT_UTILITIES::find_text(text, length, c.start, pattern.c_str(), -1, c.mode), c.expected)
                << c.why << " (16-bit pattern)";
        });
    // Capital sigma U+03A3 and small sigma U+03C3 lie outside Latin-1, so this match needs Unicode
    // folding and not a table of 256 characters.
    EXPECT_EQ(TEXT_UTILITIES::find_text(u"\u0398\u03A3", -1, 0, u"\u03C3", -1, CASE_INSENSITIVE), 1)
        << "Greek sigma folds in 16-bit text";
}

TEST(TextPrimitives, SetSearchesAgreeWithANaiveReferenceOnEveryPath)
{
    // Sets of 1 to 4 characters take dedicated paths; all must answer what
    // a plain membership loop answers.
    std::mt19937 random(11);
    // A small alphabet makes hits and misses both frequent. The modulus of 5 used below leaves out
    // the literal's terminator.
    const char alphabet[] = "ab c/";
    for (int round = 0; round < 3000; ++round)
    {
        // Texts have 0 to 11 characters, so the empty text occurs too.
        std::string text(random() % 12, ' ');
        for (char& c : text)
            c = alphabet[random() % 5];
        // Sets have 0 to 5 characters, which covers the empty set, the dedicated paths for 1 to 4
        // and the general one. Repeated characters within a set are possible and must not matter.
        std::string set(random() % 6, ' ');
        for (char& c : set)
            c = alphabet[random() % 5];
        const int32_t length = static_cast<int32_t>(text.size());
        // Starts run from -2 to 13, past both ends of the longest text.
        const int32_t start = static_cast<int32_t>(random() % 16) - 2;
        // The reference settles its start by the same rule as the single-character searches. For
        // an empty text this gives 0 forward and -1 in reverse, so none of the loops below runs
        // and the not-found values stand.
        const int32_t forward_start = (start < 0 || start >= length) ? 0 : start;
        const int32_t reverse_start = (start < 0 || start >= length) ? length - 1 : start;
        const auto member = [&](char c) { return set.find(c) != std::string::npos; };

        // These values are the not-found answers and also the loop guards: each loop stops once
        // its variable has changed. This works because a forward hit is below the length and a
        // reverse hit is at least 0.
        int32_t find = length, skip = length, find_reverse = -1, skip_reverse = -1;
        for (int32_t i = forward_start; i < length && find == length; ++i)
            if (member(text[i]))
                find = i;
        for (int32_t i = forward_start; i < length && skip == length; ++i)
            if (!member(text[i]))
                skip = i;
        for (int32_t i = reverse_start; i >= 0 && find_reverse == -1; --i)
            if (member(text[i]))
                find_reverse = i;
        for (int32_t i = reverse_start; i >= 0 && skip_reverse == -1; --i)
            if (!member(text[i]))
                skip_reverse = i;
        // In an empty set nothing is a member, so skipping stops at once on the settled start,
        // while finding keeps its not-found value. An empty text is left out because it has no
        // position to answer with.
        if (set.empty() && length > 0)
        {
            skip = forward_start;
            skip_reverse = reverse_start;
        }

        in_both_widths(text, [&](auto t, int32_t n) {
            const std::u16string wide_set = widen(set);
            for (int width = 0; width < 2; ++width)
            {
                // Picks the set in the width under test; the width of the text is already fixed by
                // the type of t.
                const auto call = [&](auto function) {
                    return width == 0 ? function(t, n, start, set.c_str(), -1)
                                      : function(t, n, start, wide_set.c_str(), -1);
                };
                // An overloaded function cannot be passed by name, so each one is wrapped in a
                // generic lambda and the overload is chosen when the arguments are known. A
                // failing ASSERT_EQ leaves just the enclosing lambda, so the other width and the
                // later rounds still run.
                ASSERT_EQ(call([](auto... a) { return TEXT_UTILITIES::find_chars(a...); }), find)
                    << "'" << text << "' set '" << set << "' start " << start;
                ASSERT_EQ(call([](auto... a) { return TEXT_UTILITIES::skip_chars(a...); }), skip)
                    << "'" << text << "' set '" << set << "' start " << start;
                ASSERT_EQ(call([](auto... a) { return TEXT_UTILITIES::find_chars_reverse(a...); }), find_reverse)
                    << "'" << text << "' set '" << set << "' start " << start;
                ASSERT_EQ(call([](auto... a) { return TEXT_UTILITIES::skip_chars_reverse(a...); }), skip_reverse)
                    << "'" << text << "' set '" << set << "' start " << start;
            }
        });
    }
}

TEST(TextPrimitives, CopiesConvertWidthAndSurviveOverlap)
{
    // The leading x units show which positions a call has written to.
    char16_t wide[8] = {u'x', u'x', u'x'};
    TEXT_UTILITIES::copy(wide, "", 0);
    EXPECT_EQ(wide[0], 0) << "a count of 0 writes only the terminator";
    EXPECT_EQ(wide[1], u'x');
    // Unlike copy, move_block adds no terminator. The zero seen afterwards in the first unit is
    // the one left by the copy above.
    TEXT_UTILITIES::move_block(wide, "ab", 0);
    EXPECT_EQ(wide[0], 0) << "move_block with 0 writes nothing";

    char narrow[4];
    TEXT_UTILITIES::copy(narrow, u"\u0141\u00E9", 2);
    EXPECT_EQ(std::string(narrow), "A\xE9") << "narrowing keeps the low byte";

    // Widening in place: the 8-bit text sits in the low bytes of the very
    // buffer that receives the units; copying upwards must not overtake it.
    char16_t buffer[6] = {};
    // The five bytes fill units 0 and 1 and half of unit 2. Writing unit 0 first would cover bytes
    // 0 and 1 and destroy the 'b' before it is read, so the copy has to work from the end down.
    // The sixth unit of the buffer takes the terminator.
    std::memcpy(buffer, "abcde", 5);
    TEXT_UTILITIES::copy(buffer, reinterpret_cast<const char*>(buffer), 5);
    EXPECT_EQ(std::u16string(buffer), u"abcde");

    char16_t same[] = u"abcdef";
    // Units 0 to 3, "abcd", move to positions 1 to 4, and the 'f' at 5 stays. A plain upward copy
    // would read what it had just written and give "aaaaaf".
    TEXT_UTILITIES::move_block(same + 1, same, 4);
    EXPECT_EQ(std::u16string(same), u"aabcdf") << "same-width overlapping move";
}

TEST(TextPrimitives, SwapCharWalksToTheOriginalEnd)
{
    char text[] = "a.b.c";
    // The end has to be fixed before the first change. If the walk looked for a terminator as it
    // went, it would stop at the zero it wrote at index 1 and leave the second dot.
    TEXT_UTILITIES::swap_char(text, '.', '\0');
    // Both strings are built with an explicit length, since the zeros inside would otherwise end
    // them after the first letter.
    EXPECT_EQ(std::string(text, 5), std::string("a\0b\0c", 5)) << "a zero cuts the text and the walk goes on";
    char16_t wide[] = u"x-y";
    TEXT_UTILITIES::swap_char(wide, u'-', u'+');
    EXPECT_EQ(std::u16string(wide), u"x+y");
}

TEST(TextPrimitives, ZeroTerminationIsLookedForWithinTheFirst9999Characters)
{
    std::string text(10000, 'x');
    // Index 9998 holds the 9,999th character, the last place where a zero still counts.
    text[9998] = '\0';
    EXPECT_TRUE(TEXT_UTILITIES::is_zero_terminated(text.c_str()));
    text[9998] = 'x';
    EXPECT_FALSE(TEXT_UTILITIES::is_zero_terminated(text.c_str())) << "the first zero at index 9,999";
}

TEST(PlatformText, FormattersCutToTheBufferSize)
{
    char narrow[8];
    // The size includes the terminator, so 4 leaves room for "123". The result is the number of
    // characters stored, where snprintf would answer 5, the length of the uncut text.
    EXPECT_EQ(TEXT_UTILITIES::format(narrow, 4, "%d", 12345), 3);
    EXPECT_STREQ(narrow, "123");
    // A size of 1 has room for the terminator alone, which is still written.
    EXPECT_EQ(TEXT_UTILITIES::format(narrow, 1, "%d", 12345), 0);
    EXPECT_STREQ(narrow, "");

    char16_t wide[8];
    EXPECT_EQ(TEXT_UTILITIES::format(wide, 4, u"%d", 12345), 3);
    EXPECT_EQ(std::u16string(wide), u"123");
    // The boundary from both sides: "12345" needs 6 units with its terminator, so size 6 keeps it
    // whole and size 5 drops the last digit.
    EXPECT_EQ(TEXT_UTILITIES::format(wide, 6, u"%d", 12345), 5) << "exactly size - 1 units are kept whole";
    EXPECT_EQ(TEXT_UTILITIES::format(wide, 5, u"%d", 12345), 4);
    EXPECT_EQ(TEXT_UTILITIES::format(wide, 4, "%s", "12345"), 3) << "8-bit format into a 16-bit buffer";
    EXPECT_EQ(std::u16string(wide), u"123");
}

TEST(PlatformText, FormatLanguageIsPrintfs)
{
    // Each row needs its own argument list, so it holds a function and not a format. Lambdas
    // without captures convert to the plain function pointer. Two expectations are easy to
    // misread: 2.25 with one decimal prints 2.2, as it is an exact tie and rounds to the even
    // digit, and %lc prints a blank for U+4E2D, which has no 8-bit form, where copy would keep the
    // low byte.
    struct CASE
    {
        std::string (*run)();
        const char* expected;
    } cases[] = {
        {[] { char b[64]; TEXT_UTILITIES::format(b, 64, "%lld|%llu", -5LL, 18446744073709551615ULL); return std::string(b); },
         "-5|18446744073709551615"},
        {[] { char b[64]; TEXT_UTILITIES::format(b, 64, "%02.2lf|%.3f", 3.14159, 2.0); return std::string(b); },
         "3.14|2.000"},
        {[] { char b[64]; TEXT_UTILITIES::format(b, 64, "<%08x>|%lX", 0xBEEFu, 0xABCDEFUL); return std::string(b); },
         "<0000beef>|ABCDEF"},
        {[] { char b[64]; TEXT_UTILITIES::format(b, 64, "%-4s|%4s|%.2s|%c", "ab", "cd", "xyz", 'q'); return std::string(b); },
         "ab  |  cd|xy|q"},
        {[] { char b[64]; TEXT_UTILITIES::format(b, 64, "%*d|%-*d|%.*f", 4, 7, 3, 8, 1, 2.25); return std::string(b); },
         "   7|8  |2.2"},
        {[] { char b[64]; TEXT_UTILITIES::format(b, 64, "%hd %hhu %zu 100%%", (short)-3, (unsigned char)255, (size_t)9); return std::string(b); },
         "-3 255 9 100%"},
        {[] { char b[64]; TEXT_UTILITIES::format(b, 64, "%lc%ls", (wint_t)0x4E2D, L"\u00E9x"); return std::string(b); },
         " \xE9x"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(c.run(), c.expected);
}

TEST(PlatformText, SixteenBitFormatterWidensEightBitArguments)
{
    char16_t wide[32];
    // The format's own width does not change what %s takes: it still reads an 8-bit argument.
    // U+1F600 does not fit one unit and is stored as the pair D83D DE00.
    TEXT_UTILITIES::format(wide, 32, u"%s=%d %ls", "\xE9", 5, L"\U0001F600");
    EXPECT_EQ(std::u16string(wide), u"\u00E9=5 \U0001F600") << "%s is Latin-1; a wide argument above U+FFFF is a pair";
    TEXT_UTILITIES::format(wide, 32, u"\u4E2D%5.1f", 2.25);
    EXPECT_EQ(std::u16string(wide), u"\u4E2D  2.2") << "literal units pass unchanged";
}

TEST(PlatformText, FormatNewReturnsTheWholeText)
{
    int32_t length = 0;
    const std::string long_text(5000, 'z');
    // Here nothing is cut: 5000 letters and the two brackets make 5002, and the length comes back
    // through the first argument. The caller owns the array and must release it with delete[].
    char* text = TEXT_UTILITIES::format_new(length, "<%s>", long_text.c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, 5002);
    EXPECT_EQ(std::string(text), "<" + long_text + ">");
    delete[] text;

    char16_t* wide = TEXT_UTILITIES::format_new(length, u"%d-%s", 7, "x");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::u16string(wide), u"7-x");
    delete[] wide;
}

TEST(PlatformText, ComparisonsByWidthAndCase)
{
    EXPECT_EQ(TEXT_UTILITIES::compare_zero_terminated_insensitive(u"\u00C9COLE", u"\u00E9cole", -1, -1, -1), 0);
    EXPECT_NE(TEXT_UTILITIES::compare_zero_terminated_sensitive(u"\u00C9COLE", u"\u00E9cole", -1, -1, -1), 0);
    EXPECT_EQ(TEXT_UTILITIES::compare_zero_terminated_insensitive("ABC", "abc", -1, -1, -1), 0);
    // This differs from find_text, which does fold Latin-1 letters in 8-bit text. Widening one
    // side, as in the mixed comparison below, brings Unicode folding back.
    EXPECT_NE(TEXT_UTILITIES::compare_zero_terminated_insensitive("\xC9", "\xE9", -1, -1, -1), 0)
        << "8-bit comparisons fold ASCII only";

    // The third argument limits how many characters are compared. The texts first differ at index
    // 3, so a limit of 3 makes them equal, while -1 lets the difference show.
    EXPECT_EQ(TEXT_UTILITIES::compare_string(u"abcX", u"abcY", 3, -1, -1, 0), 0);
    EXPECT_EQ(TEXT_UTILITIES::compare_string(u"abcX", u"abcY", -1, -1, -1, 0), -1);
    EXPECT_EQ(TEXT_UTILITIES::compare_string(u"ab", u"abc", -1, -1, -1, 0), -1) << "a prefix sorts first";
    EXPECT_EQ(TEXT_UTILITIES::compare_string(u"b", u"a", -1, -1, -1, 0), 1);

    EXPECT_EQ(TEXT_UTILITIES::compare_zero_terminated_sensitive(u"abc", "abd", -1, -1, -1), -1);
    // Swapping the operands must flip the sign, or an order built on mixed widths would contradict
    // itself.
    EXPECT_EQ(TEXT_UTILITIES::compare_zero_terminated_sensitive("abd", u"abc", -1, -1, -1), 1)
        << "8-bit first: the negated result";
    EXPECT_EQ(TEXT_UTILITIES::compare_zero_terminated_insensitive(u"\u00E9", "\xC9", -1, -1, -1), 0)
        << "a widened 8-bit text folds as Unicode";

    // Long 8-bit texts are widened on the heap and compare like short ones.
    for (size_t n : {30u, 300u})
    {
        const std::string narrow(n, 'q');
        const std::u16string wide(n, u'q');
        std::u16string bigger = wide;
        // Just the last character differs, so the result is right only if the whole text was
        // widened and compared.
        bigger.back() = u'r';
        EXPECT_EQ(TEXT_UTILITIES::compare_zero_terminated_sensitive(wide.c_str(), narrow.c_str(), -1, -1, -1), 0) << n;
        EXPECT_EQ(TEXT_UTILITIES::compare_zero_terminated_sensitive(bigger.c_str(), narrow.c_str(), -1, -1, -1), 1) << n;
        EXPECT_EQ(TEXT_UTILITIES::compare_zero_terminated_sensitive(narrow.c_str(), bigger.c_str(), -1, -1, -1), -1) << n;
    }
    EXPECT_EQ(TEXT_UTILITIES::convert_result(5), 0);
    EXPECT_EQ(TEXT_UTILITIES::convert_result(-1), -1);
}

TEST(PlatformText, CaseMappingInPlaceKeepsTheLength)
{
    // Mapping in place cannot change the length. The upper case of sharp s is "SS", two units for
    // one, so it is left alone. U+10400 is a surrogate pair and already upper case, so the first
    // call must leave it as it is.
    char16_t text[] = u"\u00C9cole Stra\u00DFe \U00010400";
    TEXT_UTILITIES::to_upper(text, -1);
    EXPECT_EQ(std::u16string(text), u"\u00C9COLE STRA\u00DFE \U00010400") << "sharp s stays: no one-unit upper case";
    TEXT_UTILITIES::to_lower(text, -1);
    // U+10400 is D801 DC00 and its lower case U+10428 is D801 DC28. Neither half has a case of its
    // own, so mapping unit by unit would change nothing.
    EXPECT_EQ(std::u16string(text), u"\u00E9cole stra\u00DFe \U00010428") << "a pair maps as one character";
    EXPECT_EQ(TEXT_UTILITIES::to_lower(u'\u0141'), u'\u0142');
    char16_t unit = u'q';
    TEXT_UTILITIES::to_upper_inplace(unit);
    EXPECT_EQ(unit, u'Q');
}

TEST(PlatformText, CharacterClassesByWidth)
{
    EXPECT_TRUE(TEXT_UTILITIES::is_whitespace(u'\u00A0'));
    EXPECT_TRUE(TEXT_UTILITIES::is_whitespace(u'\u3000'));
    EXPECT_FALSE(TEXT_UTILITIES::is_printable(u'\u0007'));
    EXPECT_TRUE(TEXT_UTILITIES::is_printable(u'\u00E9'));
    // The 16-bit classes are wider than their names suggest: U+0301 is a combining accent, yet it
    // counts as alphabetic, and the Arabic-Indic zero U+0660 counts as a digit. A digit by this
    // test is therefore not always one that the number conversions accept.
    EXPECT_TRUE(TEXT_UTILITIES::is_alpha(u'\u0301'));
    EXPECT_TRUE(TEXT_UTILITIES::is_digit(u'\u0660'));
    // 8-bit classes are the "C" locale's: nothing above 0x7F has one.
    EXPECT_FALSE(TEXT_UTILITIES::is_whitespace('\xA0'));
    EXPECT_FALSE(TEXT_UTILITIES::is_upper('\xC9'));
    EXPECT_FALSE(TEXT_UTILITIES::is_printable('\xE9'));
    EXPECT_TRUE(TEXT_UTILITIES::is_whitespace('\v'));
    EXPECT_TRUE(TEXT_UTILITIES::is_alphanumeric('7'));
    // 0x7F is the delete control character, the one ASCII code above the printable range.
    EXPECT_FALSE(TEXT_UTILITIES::is_printable('\x7F'));
}

TEST(PlatformText, MacRomanDecodes)
{
    // The filler shows whether a unit was written, so the last check can tell that neither a
    // fourth character nor a terminator was stored.
    char16_t out[4] = {u'-', u'-', u'-', u'-'};
    // Four bytes go in but the output size is 3, so decoding stops before the last byte.
    EXPECT_EQ(TEXT_UTILITIES::to_unicode(out, 3, "A\x8E\xDB\xF0", 4), 3) << "at most size units";
    EXPECT_EQ(out[0], u'A');
    EXPECT_EQ(out[1], u'\u00E9');
    EXPECT_EQ(out[2], u'\u20AC');
    EXPECT_EQ(out[3], u'-') << "no terminator";
}

TEST(ValueGrammars, TestsAcceptExactlyTheAsciiForms)
{
    // The rows fix these rules. A decimal is an optional minus and at least one digit. A real also
    // allows one point, and the point alone is enough, so "." and "-." pass. Hexadecimal needs a
    // lower-case "0x" and at least one digit, in either case. A boolean is a decimal or one of the
    // known words in any case. Plus signs, blanks and exponents are refused throughout.
    struct CASE
    {
        const char* text;
        bool decimal, hexadecimal, real, boolean;
    } cases[] = {
        {"0", true, false, true, true},
        {"007", true, false, true, true},
        {"-12", true, false, true, true},
        {"", false, false, false, false},
        {"-", false, false, false, false},
        {"+5", false, false, false, false},
        {" 5", false, false, false, false},
        {"5 ", false, false, false, false},
        {"5-", false, false, false, false},
        {"0x0", false, true, false, false},
        {"0xdeadBEEF", false, true, false, false},
        {"0x", false, false, false, false},
        {"0X10", false, false, false, false},
        {"x10", false, false, false, false},
        {"0x1g", false, false, false, false},
        {".", false, false, true, false},
        {"-.", false, false, true, false},
        {"5.", false, false, true, false},
        {"-0.25", false, false, true, false},
        {"1..2", false, false, false, false},
        {"1e3", false, false, false, false},
        {"YES", false, false, false, true},
        {"Off", false, false, false, true},
        {"ok", false, false, false, true},
        {"y", false, false, false, false},
        {"yes ", false, false, false, false},
    };
    for (const CASE& c : cases)
        in_both_widths(c.text, [&](auto text, int32_t length) {
            EXPECT_EQ(TEXT_UTILITIES::is_decimal_value(text, length), c.decimal) << "'" << c.text << "'";
            EXPECT_EQ(TEXT_UTILITIES::is_hexadecimal_value(text, length), c.hexadecimal) << "'" << c.text << "'";
            EXPECT_EQ(TEXT_UTILITIES::is_real_value(text, length), c.real) << "'" << c.text << "'";
            EXPECT_EQ(TEXT_UTILITIES::is_boolean_value(text, length), c.boolean) << "'" << c.text << "'";
            // Counting up to the terminator must lead to the same verdict as the explicit length.
            EXPECT_EQ(TEXT_UTILITIES::is_boolean_value(text, -1), c.boolean) << "'" << c.text << "' (counted)";
        });
}

TEST(ValueGrammars, IntegerConversionsInBothWidths)
{
    // Conversions are more lenient than the tests above: they skip blanks, take a plus sign and
    // use the leading number of a longer text. Hexadecimal is read as a 32-bit pattern, so
    // 0x123456789 loses its first digit and 0xFFFFFFFF is -1 even as a 64-bit result. Decimals
    // saturate: 99999999999 gives INT32_MAX, where cutting it to its low 32 bits would give
    // 1215752191.
    struct CASE
    {
        const char* text;
        int32_t s32;
        int64_t s64;
        const char* why;
    } cases[] = {
        {"0x10", 16, 16, "hexadecimal"},
        {"0X10", 0, 0, "upper-case X: decimal reading stops there"},
        {"0x", 0, 0, "no digits"},
        {"0xg", 0, 0, "no digits"},
        {"0x1g", 1, 1, "reading stops at the first non-digit"},
        {"0x123456789", 0x23456789, 0x23456789, "only the last 8 digits count"},
        {"0xFFFFFFFF", -1, -1, "a 32-bit pattern read as signed"},
        {"0x80000000", INT32_MIN, INT32_MIN, "sign extended to 64 bits"},
        {"-42", -42, -42, "negative decimal"},
        {"12abc", 12, 12, "the leading number"},
        {"abc", 0, 0, "no number"},
        {"  +7", 7, 7, "blanks and a plus sign, as strtol takes them"},
        {"4294967295", INT32_MAX, 4294967295LL, "32-bit saturates, 64-bit does not"},
        {"99999999999", INT32_MAX, 99999999999LL, "saturates, not cut to the low 32 bits"},
        {"-99999999999", INT32_MIN, -99999999999LL, "saturates downwards"},
        {"99999999999999999999", INT32_MAX, INT64_MAX, "64-bit saturates too"},
    };
    for (const CASE& c : cases)
        in_both_widths(c.text, [&](auto text, int32_t length) {
            EXPECT_EQ(TEXT_UTILITIES::convert_to_s32(text, length), c.s32) << c.text << ": " << c.why;
            EXPECT_EQ(TEXT_UTILITIES::convert_to_s64(text, length), c.s64) << c.text << ": " << c.why;
        });
    // U+0663 is the Arabic-Indic digit three. The conversion takes ASCII digits alone, so the
    // result is 12 and not 123.
    EXPECT_EQ(TEXT_UTILITIES::convert_to_s64(u"12\u0663", -1), 12) << "a digit beyond ASCII ends the number";
    // The character after the given length is a digit too, so reading on to the terminator would
    // show up as 123.
    EXPECT_EQ(TEXT_UTILITIES::convert_to_s32(u"123", 2), 12) << "16-bit reading stops at the given length";
}

TEST(ValueGrammars, RealAndBooleanConversions)
{
    // Hexadecimal text takes the signed 32-bit reading here as well, so the top bit makes the
    // result negative instead of 2147483648.
    in_both_widths("0x80000000", [](auto text, int32_t length) {
        EXPECT_EQ(TEXT_UTILITIES::convert_to_f64(text, length), -2147483648.0);
    });
    in_both_widths("0x10", [](auto text, int32_t length) { EXPECT_EQ(TEXT_UTILITIES::convert_to_f64(text, length), 16.0); });
    in_both_widths("2.5", [](auto text, int32_t length) { EXPECT_EQ(TEXT_UTILITIES::convert_to_f64(text, length), 2.5); });
    // The conversion reads an exponent although is_real_value refuses one. A value beyond the
    // range of a double becomes infinity with its sign kept.
    in_both_widths("-1e999", [](auto text, int32_t length) {
        EXPECT_EQ(TEXT_UTILITIES::convert_to_f64(text, length), -std::numeric_limits<double>::infinity());
    });

    // Known words decide first-hand; other text is true when its leading decimal number is not
    // zero. So "1abc" is true, and "maybe" is false as it has no number. "0x1" is false because
    // decimal reading takes the 0 and stops at the x, although the integer conversions read the 0x
    // form as hexadecimal.
    struct CASE
    {
        const char* text;
        bool expected;
    } cases[] = {
        {"On", true}, {"yes", true}, {"TRUE", true}, {"ok", true}, {"3", true}, {"-1", true},
        {"1abc", true}, {" 7", true}, {"0", false}, {"0x1", false}, {"no", false}, {"off", false},
        {"false", false}, {"maybe", false}, {"", false},
    };
    for (const CASE& c : cases)
        in_both_widths(c.text, [&](auto text, int32_t length) {
            EXPECT_EQ(TEXT_UTILITIES::convert_to_bool8(text, length), c.expected) << "'" << c.text << "'";
        });
}

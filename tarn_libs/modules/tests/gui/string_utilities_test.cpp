// Text helpers: tables of numbers, amounts, ordinals, words, durations and
// lists, the bounded formatting and replacing, and the scrambler.
#include "tarn_libs/modules/code/string_utilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using SU = STRING_UTILITIES;

    // 64 KB each: on the heap.
    struct StringUtilities : testing::Test
    {
        std::unique_ptr<TEMP_STRINGS> owned = std::make_unique<TEMP_STRINGS>();
        // Bound to the object that owned holds, so owned has to stay declared above it: members
        // are initialised in declaration order, and in the other order the reference would come
        // from a pointer not yet set.
        TEMP_STRINGS& temp = *owned;
    };

    // The separator goes in front of each item except the first, so joined("41", 3, ' ') gives "41
    // 41 41" with nothing trailing. With times at zero or below the result is empty.
    std::string joined(const std::string& item, int times, char separator = ',')
    {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += (i ? std::string(1, separator) : "") + item;
        return text;
    }
}

TEST_F(StringUtilities, FormattedNumbersGroupThousandsOrAbbreviate)
{
    // Format 1 rounds and then drops trailing zeros: -1,234,567 becomes "-1.23M" and 1,500,000
    // becomes "1.5M". The unit is chosen before rounding, so 999,999 stays in thousands and reads
    // "1000k", not "1M". At 100,000 and above the thousands carry no decimals (123,500 gives
    // "124k"), while 1,500 keeps its "1.5k". Format 7 groups like format 0.
    const struct
    {
        int32_t value;
        char format;
        const char* expected;
    } cases[] = {
        {-1234567, 0, "-1,234,567"},
        {999, 0, "999"},
        {1000, 0, "1,000"},
        {0, 0, "0"},
        {-5, 0, "-5"},
        {1'000'000'000, 0, "1,000,000,000"},
        {INT32_MAX, 0, "2,147,483,647"},
        {INT32_MIN, 0, "-2,147,483,648"},
        {1001, 7, "1,001"},
        {-1234567, 1, "-1.23M"},
        {1'500'000, 1, "1.5M"},
        {2'000'000, 1, "2M"},
        {10'000'000, 1, "10M"},
        {999'999, 1, "1000k"},
        {123'500, 1, "124k"},
        {100'000, 1, "100k"},
        {1500, 1, "1.5k"},
        {50, 1, "0.05k"},
        {0, 1, "0k"},
        {INT32_MIN, 1, "-2147.48M"},
    };
    // The message sends format through int, because a char of 0 or 1 would be streamed as a
    // control character instead of a digit.
    for (const auto& c : cases)
        EXPECT_STREQ(SU::get_formatted_numeric_text(c.value, c.format, temp), c.expected)
            << c.value << " format " << int{c.format};
}

TEST_F(StringUtilities, CashTokensAndOrdinalsWrapTheFormattedNumber)
{
    // The literal is split after the pound byte because a hex escape swallows all hex digits that
    // follow it: written in one piece, the 2 of "2,500" would become part of the escape. Before
    // '-' or a letter beyond f no split is needed.
    EXPECT_STREQ(SU::get_cash_text(2500, 0, temp), "\xA3" "2,500");
    // One byte for the sign and one for the digit. A UTF-8 pound sign takes two bytes and would
    // make the length 3.
    EXPECT_EQ(std::strlen(SU::get_cash_text(0, 0, temp)), 2u) << "the pound sign is one byte";
    EXPECT_STREQ(SU::get_cash_text(-5, 0, temp), "\xA3-5");
    EXPECT_STREQ(SU::get_cash_text(1'500'000, 1, temp), "\xA3" "1.5M");
    // The prefix has the shape of a tag with an empty shown text and an empty value. The number
    // comes after the closing bracket and a space, so it remains plain text when the tag is
    // stripped.
    EXPECT_STREQ(SU::get_tokens_text(5, 0, temp), "<:qnd_token#> 5");
    EXPECT_STREQ(SU::get_tokens_text(12345, 0, temp), "<:qnd_token#> 12,345");

    // The last two digits decide before the last one does: 11, 12, 13, 111 and 112 take "th",
    // while 21 and 102 follow their final digit. Zero has no ordinal and gives an empty text.
    // Negative numbers take "th" whatever their ending, so -22 is "-22th".
    const struct
    {
        int32_t value;
        const char* expected;
    } ordinals[] = {
        {1, "1st"},     {2, "2nd"},     {3, "3rd"},     {4, "4th"},      {11, "11th"},       {12, "12th"},
        {13, "13th"},   {21, "21st"},   {102, "102nd"}, {111, "111th"},  {112, "112th"},     {1001, "1,001st"},
        {0, ""},        {-1, "-1th"},   {-22, "-22th"}, {INT32_MIN, "-2,147,483,648th"},
    };
    for (const auto& c : ordinals)
        EXPECT_STREQ(SU::get_order_text(c.value, temp), c.expected) << c.value;
}

TEST_F(StringUtilities, NumbersInWordsUpTo99999)
{
    // The "and" stands only before a remainder below one hundred: 1,005 reads "one thousand and
    // five", but 1,100 reads "one thousand one hundred". From 100,000 upwards and below zero the
    // text falls back to digits, without the grouping commas that the formatted numbers have.
    const struct
    {
        long long value;
        // The first flag changes just the first letter of the text, as in "Twenty thousand and
        // twenty". With the second flag at 0 the number is written in digits, and 42 stays "42".
        unsigned char capitalise, in_words;
        const char* expected;
    } cases[] = {
        {0, 1, 1, "Zero"},
        {100, 1, 1, "One hundred"},
        {115, 1, 1, "One hundred and fifteen"},
        {1000, 1, 1, "One thousand"},
        {20'020, 1, 1, "Twenty thousand and twenty"},
        {1005, 0, 1, "one thousand and five"},
        {1100, 0, 1, "one thousand one hundred"},
        {21'300, 0, 1, "twenty-one thousand three hundred"},
        {99'999, 0, 1, "ninety-nine thousand nine hundred and ninety-nine"},
        {47, 0, 1, "forty-seven"},
        {100'000, 1, 1, "100000"},
        {42, 1, 0, "42"},
        {-5, 1, 1, "-5"},
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(SU::get_number_text(c.value, temp, c.capitalise, c.in_words), c.expected) << c.value;
        // Negative rows skip the unsigned overload, since the cast would turn -5 into
        // 18446744073709551611 and the expected text would no longer apply.
        if (c.value >= 0)
        {
            EXPECT_STREQ(SU::get_number_text(static_cast<unsigned long long>(c.value), temp, c.capitalise,
                                             c.in_words),
                         c.expected)
                << c.value << " unsigned";
        }
    }
    // The largest unsigned 64-bit value. Passing through a signed type on the way would turn it
    // into -1, and the text with it.
    EXPECT_STREQ(SU::get_number_text(18446744073709551615ull, temp, 1, 1), "18446744073709551615");
}

TEST_F(StringUtilities, RoundingPicksAStepBySizeAndRoundsHalvesAwayFromZero)
{
    // The step grows with the size of the value: 1 for 9, 10 for 14, 100 for 149, 250 for 1,374,
    // 500 for 2,500. With step 250 the neighbours of 1,374 are 1,250 and 1,500 and their midpoint
    // is 1,375, so 1,374 goes down and 1,375 goes up. Negative values mirror this, -15 becoming
    // -20. For INT32_MAX the nearest step would be 2,150,000,000, which an int32_t cannot hold.
    const struct
    {
        int32_t value, expected, step;
    } cases[] = {
        {9, 9, 1},
        {-9, -9, 1},
        {14, 10, 10},
        {15, 20, 10},
        {-15, -20, 10},
        {25, 30, 10},
        {149, 100, 100},
        {150, 200, 100},
        {1374, 1250, 250},
        {1375, 1500, 250},
        {2500, 2500, 500},
        {2750, 3000, 500},
        {123'456'789, 120'000'000, 10'000'000},
        // The nearest step lies beyond 32 bits: the one below is taken.
        {INT32_MAX, 2'140'000'000, 10'000'000},
        {INT32_MIN, -2'140'000'000, 10'000'000},
    };
    for (const auto& c : cases)
    {
        // No row expects a step of -1, so a call that fails to write its step shows up as a
        // mismatch.
        int32_t step = -1;
        EXPECT_EQ(SU::get_rounded_number(c.value, step), c.expected) << c.value;
        EXPECT_EQ(step, c.step) << c.value;
        // The cash variant has to agree with the plain one on the whole table; it just doesn't
        // hand back the step.
        EXPECT_EQ(SU::get_rounded_cash(c.value), c.expected) << c.value;
    }
}

TEST_F(StringUtilities, DaysAsRoundedTextChoosesItsUnit)
{
    // Unit 0 lets the function choose, and the codes that come back are 1 for days, 2 for weeks, 3
    // for months and 4 for years. The rows fit months of 30 days and years of 360: 720 days is the
    // first row in years, while 719 / 30 = 23.97 rounds to 24 months. Days are cut rather than
    // rounded, 3.9 giving "3 days". A unit passed in is obeyed even where it fits badly, so 100
    // days in years becomes "a year".
    const struct
    {
        double days;
        char unit;
        // A single unit reads "a week", or "1 week" when number_for_one is set, and with_unit at 0
        // leaves just the number. Without allow_hours half a day is shown in days, which gives "a
        // day" in words but "0 day" as a number.
        unsigned char number_for_one, with_unit, allow_hours;
        const char* expected;
        char unit_after;
    } cases[] = {
        {800, 0, 0, 1, 0, "2 years", 4},
        {720, 0, 0, 1, 0, "2 years", 4},
        {719, 0, 0, 1, 0, "24 months", 3},
        {400, 0, 0, 1, 0, "13 months", 3},
        {45, 0, 0, 1, 0, "2 months", 3},
        {10, 0, 0, 1, 0, "a week", 2},
        {10, 0, 1, 1, 0, "1 week", 2},
        {10, 0, 1, 0, 0, "1", 2},
        {3.9, 0, 0, 1, 0, "3 days", 1},
        {0.5, 0, 0, 1, 1, "12 hours", 0},
        {0.5, 1, 0, 1, 1, "12 hours", 1},
        {0.02, 0, 0, 1, 1, "an hour", 0},
        {0.5, 0, 0, 1, 0, "a day", 1},
        {0.5, 0, 1, 1, 0, "0 day", 1},
        {100, 4, 0, 1, 0, "a year", 4},
        {800, 2, 0, 1, 0, "114 weeks", 2},
        {1e300, 0, 0, 1, 0, "2147483647 years", 4},
        {-1, 0, 0, 1, 0, "", 0},
        {std::nan(""), 3, 0, 1, 0, "", 3},
    };
    for (const auto& c : cases)
    {
        // The unit is read and written by the call, so it works on a copy and the row keeps the
        // original for the failure message. Where a text in hours or no text results, the unit
        // comes back as it went in: -1 days leaves 0 and NaN leaves 3.
        char unit = c.unit;
        EXPECT_STREQ(SU::get_days_as_rounded_text(c.days, unit, c.number_for_one, temp, c.with_unit, c.allow_hours),
                     c.expected)
            << c.days << " unit " << int{c.unit};
        EXPECT_EQ(unit, c.unit_after) << c.days << " unit " << int{c.unit};
    }
}

TEST_F(StringUtilities, SecondsAsDaysHoursAndMinutes)
{
    // Hours run on past one day: 190,800 seconds still reads "53 hours", and the first row in days
    // is 259,200 seconds, which is 72 hours. Left-over seconds are dropped, parts that are zero
    // are left out, and "and" stands before the last part. INT32_MAX is 24,855 days with 11,647
    // seconds left, which makes 3 hours, 14 minutes and 7 unused seconds.
    const struct
    {
        int32_t seconds;
        unsigned char capitalise;
        const char* expected;
    } cases[] = {
        {59, 0, "less than one minute"},
        {59, 1, "Less than one minute"},
        {-100, 0, "less than one minute"},
        {61, 0, "one minute"},
        {120, 0, "2 minutes"},
        {3660, 0, "one hour and one minute"},
        {3600 + 600, 0, "one hour and 10 minutes"},
        {7200, 0, "2 hours"},
        {7320, 0, "2 hours and 2 minutes"},
        {7260, 0, "2 hours and one minute"},
        {180'000, 0, "50 hours"},
        {190'800, 0, "53 hours"},
        {259'200, 0, "3 days"},
        {259'260, 0, "3 days and one minute"},
        {259'200 + 300, 0, "3 days and 5 minutes"},
        {262'800, 0, "3 days and one hour"},
        {262'860, 0, "3 days, one hour and one minute"},
        {262'800 + 600, 0, "3 days, one hour and 10 minutes"},
        {266'400, 0, "3 days and 2 hours"},
        {266'460, 0, "3 days, 2 hours and one minute"},
        {266'520, 0, "3 days, 2 hours and 2 minutes"},
        {INT32_MAX, 1, "24855 days, 3 hours and 14 minutes"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(SU::get_seconds_time_text(c.seconds, temp, c.capitalise), c.expected) << c.seconds;
}

TEST_F(StringUtilities, SecondsAgoSaysJustOverOrNearly)
{
    // From ten minutes on, minutes are cut down to a multiple of five, so 840 seconds (14 minutes)
    // is "about 10". In the larger units the text turns to "nearly" the next count well before the
    // halfway point: 108,000 seconds is 1.25 days and already "nearly 2 days". Months are 30 days
    // and stop at six, a text that holds through 359 months; 360 months reads "never".
    const struct
    {
        int32_t seconds;
        const char* expected;
    } cases[] = {
        {30, "a few moments ago"},
        {-5, "a few moments ago"},
        {59, "a few moments ago"},
        {60, "a minute ago"},
        {119, "a minute ago"},
        {120, "2 minutes ago"},
        {599, "9 minutes ago"},
        {600, "about 10 minutes ago"},
        {840, "about 10 minutes ago"},
        {900, "about 15 minutes ago"},
        {3599, "about 55 minutes ago"},
        {3600, "just over an hour ago"},
        {4000, "just over an hour ago"},
        {5400, "nearly 2 hours ago"},
        {6300, "nearly 2 hours ago"},
        {7200, "just over 2 hours ago"},
        {9900, "nearly 3 hours ago"},
        {86'399, "nearly 24 hours ago"},
        {86'400, "just over a day ago"},
        {108'000, "nearly 2 days ago"},
        {3 * 86'400, "just over 3 days ago"},
        {604'800, "just over a week ago"},
        {604'800 + 151'200, "nearly 2 weeks ago"},
        {2 * 604'800, "just over 2 weeks ago"},
        {2'592'000, "just over a month ago"},
        {3'240'000, "nearly 2 months ago"},
        {7'776'000, "just over 3 months ago"},
        {8'424'000, "nearly 4 months ago"},
        {15'552'000, "just over 6 months ago"},
        {259'200'000, "just over 6 months ago"},
        {359 * 2'592'000, "just over 6 months ago"},
        {360 * 2'592'000, "never"},
        {INT32_MAX, "never"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(SU::get_seconds_ago_text(c.seconds, temp, 0), c.expected) << c.seconds;
    // The last argument capitalises the first letter, whichever opening word the text was given.
    EXPECT_STREQ(SU::get_seconds_ago_text(30, temp, 1), "A few moments ago");
    EXPECT_STREQ(SU::get_seconds_ago_text(5400, temp, 1), "Nearly 2 hours ago");
}

TEST_F(StringUtilities, TimesTooSimilarToTellApart)
{
    // The order of the arguments matters: 3 and 2 count as too similar, 2 and 3 do not. Nor does
    // the distance alone decide, since 28 matches 30 but not 29. A negative value on either side
    // gives 0.
    const struct
    {
        int16_t days1, days2;
        unsigned char expected;
    } cases[] = {
        {3, 2, 1}, {2, 3, 0}, {3, 3, 1}, {6, 8, 1}, {6, 11, 0}, {5, 8, 0}, {28, 30, 1},
        {25, 30, 1}, {30, 50, 0}, {28, 29, 0}, {360, 730, 0}, {-1, 5, 0}, {5, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SU::get_times_are_too_similar(c.days1, c.days2), c.expected) << c.days1 << ", " << c.days2;
}

TEST_F(StringUtilities, SortedItemListTrimsSortsAndDropsDuplicates)
{
    // Two of these and a comma make 201 characters, and a third would bring the list to 302,
    // beyond the limit. The c item is passed first yet is the one missing from the result, which
    // shows that the cut comes after sorting.
    const std::string hundred_a(100, 'a'), hundred_b(100, 'b'), hundred_c(100, 'c');
    // The zero in front of single digits makes text order equal number order; otherwise "i10"
    // would sort before "i2" and the result would differ from the input. All 51 items take 203
    // characters, so it is the item count and not the length limit that drops "i50".
    std::string fifty_one;
    for (int i = 0; i <= 50; ++i)
        fifty_one += (i ? "," : "") + std::string(i < 10 ? "i0" : "i") + std::to_string(i);
    std::string first_fifty;
    for (int i = 0; i < 50; ++i)
        first_fifty += (i ? "," : "") + std::string(i < 10 ? "i0" : "i") + std::to_string(i);

    const struct
    {
        const char* why;
        std::string list;
        std::string expected;
    } cases[] = {
        {"trimmed, case-insensitive, the first of equals kept", "b; A ,a,,c", "A,b,c"},
        {"one item", "x", "x"},
        {"already sorted", "a,b", "a,b"},
        {"every duplicate after sorting", "B,a,b,A", "a,b"},
        {"blank items count but show nothing", " , ;\t", ""},
        {"controls and spaces trimmed, inner ones kept", "\t x y \n;w", "w,x y"},
        {"empty", "", ""},
        {"only the first 50 items are read", fifty_one, first_fifty},
        {"an item is cut to 255 characters", std::string(300, 'z'), std::string(255, 'z')},
        {"the result stops before 256 characters", hundred_c + "," + hundred_a + "," + hundred_b,
         hundred_a + "," + hundred_b},
    };
    // Wrapped in a std::string so that the contents are compared and not two addresses.
    for (const auto& c : cases)
        EXPECT_EQ(std::string(SU::get_sorted_item_list(c.list.c_str(), temp)), c.expected) << c.why;
    EXPECT_STREQ(SU::get_sorted_item_list(nullptr, temp), "");
}

TEST_F(StringUtilities, ColourText)
{
    // The top byte decides on its own: at zero the colour is "Invisible" whatever the other bytes
    // hold, and a value of 1 is already enough for the three numbers to be written. They come out
    // in decimal, 0x10, 0x20 and 0x30 as 16, 32 and 48.
    EXPECT_STREQ(SU::get_colour_text(COLOUR(0x00102030), temp), "Invisible");
    EXPECT_STREQ(SU::get_colour_text(COLOUR(0xFF102030), temp), "16,32,48");
    EXPECT_STREQ(SU::get_colour_text(COLOUR(0x01FFFFFF), temp), "255,255,255");
}

TEST_F(StringUtilities, ScramblerRoundTripsUpTo85Characters)
{
    // The values run from 3 to 255 in steps of 3. None is zero, which would end the C string
    // early, and 85 of them is the longest text that survives the round trip.
    std::string all_bytes;
    for (int c = 1; c <= 85; ++c)
        all_bytes += static_cast<char>(c * 3);
    const std::string texts[] = {"A", "Hello, world", "\xA3" "5 \xFF\x80", all_bytes, std::string(85, 'q')};
    const std::string keys[] = {"", "a", "key", std::string(1000, '\x7F')};
    for (const auto& key : keys)
        for (const auto& text : texts)
        {
            // Copied into a string of its own, so the check does not depend on whether the
            // decrypting call reuses temp.
            const std::string scrambled = SU::get_encrypted_text(text.c_str(), key.c_str(), temp);
            // Each byte is written as two hex digits and a space, and the last one keeps its space
            // as well.
            EXPECT_EQ(scrambled.size(), text.size() * 3);
            EXPECT_EQ(std::string(SU::get_decrypted_text(scrambled.c_str(), key.c_str(), temp)), text)
                << "key of " << key.size();
        }

    // With an empty key each byte is written as itself.
    EXPECT_STREQ(SU::get_encrypted_text("AB\xA3", "", temp), "41 42 A3 ");
    // The expected 20 is 0x41 combined with 0x61 by exclusive or.
    EXPECT_STREQ(SU::get_encrypted_text("A", "a", temp), "20 ");
    // Cut at 85 characters, 255 in all.
    const std::string hundred(100, 'm');
    const std::string cut = SU::get_encrypted_text(hundred.c_str(), "k", temp);
    // 85 bytes of three characters each; the remaining 15 bytes of the text are dropped.
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(std::string(SU::get_decrypted_text(cut.c_str(), "k", temp)), std::string(85, 'm'));

    // A null text or a null key gives an empty text in both directions, not a null pointer, so
    // callers can print the result directly.
    EXPECT_STREQ(SU::get_encrypted_text(nullptr, "k", temp), "");
    EXPECT_STREQ(SU::get_encrypted_text("x", nullptr, temp), "");
    EXPECT_STREQ(SU::get_decrypted_text(nullptr, "k", temp), "");
    EXPECT_STREQ(SU::get_decrypted_text("41", nullptr, temp), "");
    EXPECT_STREQ(SU::get_decrypted_text("", "k", temp), "");
    // A long hostile text decrypts to at most 255 characters.
    const std::string many = joined("41", 400, ' ');
    EXPECT_EQ(std::string(SU::get_decrypted_text(many.c_str(), "", temp)), std::string(255, 'A'));
    // A number is read at every third position, however long it runs.
    EXPECT_STREQ(SU::get_decrypted_text("41 FFFFFFFFFFFFFFFFFFFFFFFF", "", temp), "A\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
}

TEST_F(StringUtilities, SprintfCatAppendsWithinItsCapacity)
{
    char text[16] = "abc";
    SU::sprintf_cat(text, sizeof text, "%d-%s", 12, "xyz");
    EXPECT_STREQ(text, "abc12-xyz");
    // Nine characters are in use and one of the 16 bytes belongs to the terminator, which leaves
    // room for six of the ten digits.
    SU::sprintf_cat(text, sizeof text, "%s", "0123456789");
    EXPECT_STREQ(text, "abc12-xyz012345") << "cut to the buffer, terminated";
    SU::sprintf_cat(text, sizeof text, "more");
    EXPECT_STREQ(text, "abc12-xyz012345") << "a full buffer stays as it is";

    char unterminated[4] = {'w', 'x', 'y', 'z'};
    // There is no terminator within the capacity, so the search for the end must stop at four
    // bytes and nothing may be written. The check builds a string of exactly four characters
    // because reading this array as a C string would run past it.
    SU::sprintf_cat(unterminated, sizeof unterminated, "%s", "!");
    EXPECT_EQ(std::string(unterminated, 4), "wxyz");

    char small[8] = "";
    // A missing format, a missing buffer and a capacity of zero are each ignored without touching
    // the text.
    SU::sprintf_cat(small, sizeof small, nullptr);
    SU::sprintf_cat(nullptr, 8, "%s", "x");
    SU::sprintf_cat(small, 0, "%s", "x");
    EXPECT_STREQ(small, "");
}

TEST_F(StringUtilities, FormattedTextIsCutToItsBufferAndKeptPerThread)
{
    EXPECT_STREQ(SU::get_formatted_text("%s=%d", "a", 1), "a=1");
    const std::string long_text(5000, 'L');
    // 4,095 characters remain, and the terminator makes it 4,096 bytes.
    EXPECT_EQ(std::string(SU::get_formatted_text("%s", long_text.c_str())), std::string(4095, 'L'));

    // Another thread's calls never hand out this thread's buffers.
    const char* mine = SU::get_formatted_text("main %d", 7);
    std::thread other([] {
        for (int i = 0; i < 40; ++i)
            SU::get_formatted_text("other %d", i);
    });
    // Joined before the check so that all 40 calls have finished; a std::thread destroyed while
    // still joinable would also end the program.
    other.join();
    EXPECT_STREQ(mine, "main 7");
}

TEST_F(StringUtilities, CharactersAndSubstrings)
{
    // The third argument is where the search starts, and the result counts from the start of the
    // text. A miss returns the length, so callers compare with that and not with -1. A negative
    // start counts as 0, and a start beyond the end gives the length 5, not the 10 passed in.
    EXPECT_EQ(SU::find_char("hello", 'l', 3), 3);
    EXPECT_EQ(SU::find_char("hello", 'l', 0), 2);
    EXPECT_EQ(SU::find_char("hello", 'h', -4), 0);
    EXPECT_EQ(SU::find_char("hello", 'l', 10), 5);
    EXPECT_EQ(SU::find_char("hello", 'z', 0), 5);
    EXPECT_EQ(SU::find_char("", 'z', 0), 0);
    EXPECT_EQ(SU::get_char_count("banana", 'a'), 3);
    EXPECT_EQ(SU::get_char_count("", 'a'), 0);

    // Both positions are inclusive, so 2 to 3 is "cd" and 0 to 0 is one character. The two ends
    // are treated differently: a last position beyond the text is pulled back to its end, while a
    // first position that is negative or beyond the last character gives an empty text.
    const struct
    {
        int32_t first, last;
        const char* expected;
    } substrings[] = {
        {2, 3, "cd"}, {2, 100, "cdef"}, {4, 2, ""}, {-1, 3, ""}, {7, 9, ""}, {6, 6, ""}, {0, 0, "a"}, {5, 5, "f"},
    };
    for (const auto& c : substrings)
        EXPECT_STREQ(SU::get_substring("abcdef", c.first, c.last, temp), c.expected) << c.first << ".." << c.last;
    const std::string long_text(5000, 's');
    EXPECT_EQ(std::strlen(SU::get_substring(long_text.c_str(), 0, 4999, temp)), 4095u);

    // An array and not a pointer to a literal, because the characters are removed in place and a
    // literal may not be written to.
    char text[] = "a-b--c-";
    SU::remove_char_occurence(text, '-');
    EXPECT_STREQ(text, "abc");
}

TEST_F(StringUtilities, ReplaceStringWithinCapacityAndWithoutEndlessLoops)
{
    const struct
    {
        const char* why;
        const char* text;
        const char* find;
        const char* replace;
        // The capacity includes the terminator: "a==b" needs five bytes, so it fits at 5 and is
        // refused at 4. Refusal covers the whole job. With "===" and 8 bytes the first replacement
        // alone, "a===b-c", would just fit, but both together need 10, so the text stays
        // untouched.
        size_t capacity;
        const char* expected;
        bool fits;
    } cases[] = {
        {"longer", "a-b-c", "-", "==", 64, "a==b==c", true},
        {"empty replacement", "a-b-c", "-", "", 64, "abc", true},
        {"shorter", "a-b-c", "b-c", "x", 64, "a-x", true},
        {"a hit formed by a replacement is replaced, as a search from the start finds it", "aabb", "ab", "", 64, "",
         true},
        {"replace holding find: each inserted text is passed over", "a-b", "-", "--", 64, "a--b", true},
        {"replace holding find, repeated", "xx", "x", "xx", 64, "xxxx", true},
        {"an empty find changes nothing", "abc", "", "z", 64, "abc", true},
        {"no hit", "abc", "d", "z", 64, "abc", true},
        {"exactly full", "a-b", "-", "==", 5, "a==b", true},
        {"what does not fit leaves the text as it was", "a-b-c", "-", "===", 8, "a-b-c", false},
        {"all or nothing: the last replacement does not fit", "aaaa", "a", "bb", 8, "aaaa", false},
        {"one byte short of the whole", "a-b", "-", "==", 4, "a-b", false},
    };
    for (const auto& c : cases)
    {
        // The buffer is exactly as large as the stated capacity and filled with a non-zero byte,
        // so that a forgotten terminator is not hidden by zeros that happen to follow.
        std::vector<char> buffer(c.capacity, '\x7F');
        // The copy is unchecked: a new row needs a capacity of at least the length of its text
        // plus one. "a-b" at capacity 4 is already at that limit.
        std::strcpy(buffer.data(), c.text);
        EXPECT_EQ(SU::replace_string(buffer.data(), c.capacity, c.find, c.replace), c.fits) << c.why;
        EXPECT_STREQ(buffer.data(), c.expected) << c.why;
    }
}

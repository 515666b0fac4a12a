// Unicode properties and the UTF-8 codec with surrogate escapes.
#include "host/unicode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using host::UNICODE_CLASS;

// Checks code point classes and case mappings against chosen characters, and the UTF-8, UTF-16 and
// Latin-1 conversions against exact strings. The table-driven tests carry a reason in each row,
// which is printed when that row fails. The codec is covered from three sides: valid text both
// ways, invalid input with its expected escapes or marks, and random bytes sent through both
// directions. No state is shared between the tests, so their order does not matter.
TEST(Unicode, ClassesFollowTheGeneralCategories)
{
    // The last row is one past U+10FFFF and asks for PRINTABLE on purpose: that class is defined
    // by what it leaves out, so a value with no category would pass it if the range were not
    // checked first.
    struct CASE
    {
        char32_t c;
        UNICODE_CLASS which;
        bool expected;
        const char* why;
    } cases[] = {
        {0x00A0, UNICODE_CLASS::WHITESPACE, true, "no-break space is Zs (the C library says no)"},
        {0x3000, UNICODE_CLASS::WHITESPACE, true, "ideographic space"},
        {0x2028, UNICODE_CLASS::WHITESPACE, true, "line separator"},
        {0x0085, UNICODE_CLASS::WHITESPACE, true, "next line"},
        {0x200B, UNICODE_CLASS::WHITESPACE, false, "zero width space is Cf, not a space"},
        {'x', UNICODE_CLASS::WHITESPACE, false, "a letter"},
        {0x0007, UNICODE_CLASS::PRINTABLE, false, "bell is Cc"},
        {0x200E, UNICODE_CLASS::PRINTABLE, false, "left-to-right mark is Cf"},
        {0x00E9, UNICODE_CLASS::PRINTABLE, true, "e acute"},
        {0x0301, UNICODE_CLASS::ALPHA, true, "combining acute is a mark"},
        {0x0660, UNICODE_CLASS::DIGIT, true, "Arabic-Indic zero is Nd"},
        {0x00BD, UNICODE_CLASS::DIGIT, false, "one half is No, not Nd"},
        {0x00BD, UNICODE_CLASS::ALPHANUMERIC, true, "but it is a number"},
        {0x01C5, UNICODE_CLASS::UPPER, true, "title-case Dz counts as upper"},
        {0x01C5, UNICODE_CLASS::LOWER, false, "and not as lower"},
        {0x00DF, UNICODE_CLASS::LOWER, true, "sharp s"},
        {0x110000, UNICODE_CLASS::PRINTABLE, false, "outside Unicode"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(host::unicode_is(c.c, c.which), c.expected) << c.why;
}

// Each mapping takes one code point and gives one, so a character whose full mapping is longer
// stays as it is. The folding check compares two results instead of naming a value: what matters
// is that both cases meet.
TEST(Unicode, SimpleCaseMappingKeepsOneCodePoint)
{
    EXPECT_EQ(host::unicode_to_lower(0x00C9), 0x00E9u);
    EXPECT_EQ(host::unicode_to_upper(0x00E9), 0x00C9u);
    EXPECT_EQ(host::unicode_to_upper(0x00DF), 0x00DFu) << "sharp s has no one-character upper case";
    // A mapping that cut its argument to 16 bits would look up U+0400 here and fail.
    EXPECT_EQ(host::unicode_to_lower(0x10400), 0x10428u) << "supplementary letters map too";
    EXPECT_EQ(host::unicode_fold_case(0x00C9), host::unicode_fold_case(0x00E9));
    EXPECT_EQ(host::unicode_to_lower(0xD800), 0xD800u) << "a surrogate maps to itself";
}

TEST(Utf8, ValidTextConvertsBothWays)
{
    // The characters take one, two, three and four bytes in turn, and the last one also needs a
    // surrogate pair: 10 bytes stand against 5 units.
    const std::u16string text = u"a\u00E9\u4E2D\U0001F600";
    const std::string bytes = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    EXPECT_EQ(host::utf16_to_utf8(text), bytes);
    EXPECT_EQ(host::utf8_to_utf16(bytes), text);
    EXPECT_EQ(host::utf8_to_utf16(""), u"");
    EXPECT_EQ(host::utf16_to_utf8(u""), "");
}

TEST(Utf8, InvalidBytesAreEscapedAndComeBackUnchanged)
{
    // A bad byte becomes the unit 0xDC00 plus its value, so 0xFF gives U+DCFF. Some literals are
    // split in two because a hex escape takes every hex digit that follows: without the split, the
    // A after \xDC82 would become part of the number.
    struct CASE
    {
        std::string bytes;
        std::u16string units;
        const char* why;
    } cases[] = {
        {"\xFF", u"\xDCFF", "a byte that never occurs in UTF-8"},
        {"a\x80z", u"a\xDC80z", "a stray continuation byte"},
        {"\xC3", u"\xDCC3", "a sequence cut short at the end"},
        {"\xE2\x82\x41", u"\xDCE2\xDC82" u"A", "a sequence cut short by ASCII"},
        {"\xC0\xAF", u"\xDCC0\xDCAF", "an overlong '/' does not become '/'"},
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", "an encoded surrogate"},
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80", "above U+10FFFF"},
    };
    for (const CASE& c : cases)
    {
        EXPECT_EQ(host::utf8_to_utf16(c.bytes), c.units) << c.why;
        EXPECT_EQ(host::utf16_to_utf8(c.units), c.bytes) << c.why;
    }
}

TEST(Utf8, LoneSurrogatesThatAreNoEscapeBecomeReplacementCharacters)
{
    EXPECT_EQ(host::utf16_to_utf8(u"\xD800x"), "\xEF\xBF\xBDx") << "a lone high surrogate";
    // U+DC41 is a low surrogate below U+DC80, where the escapes start. Turned back into a byte it
    // would be 0x41, a plain 'A'.
    EXPECT_EQ(host::utf16_to_utf8(u"\xDC41"), "\xEF\xBF\xBD") << "an escape can never stand for an ASCII byte";
    EXPECT_EQ(host::utf16_to_utf8(u"x\xDBFF"), "x\xEF\xBF\xBD") << "a high surrogate at the end";
}

TEST(Utf8, AnyByteStringRoundTrips)
{
    // The fixed seed gives the same strings on each run, so a failing round number can be
    // reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round)
    {
        std::string bytes(random() % 24, '\0');
        // One byte in four comes from 0x80..0xFF alone and the others from the full range, so
        // about five in eight are above ASCII (1/4 + 3/4 * 1/2). That mixes whole, broken and
        // stray sequences.
        for (char& b : bytes)
            b = static_cast<char>(random() % 4 == 0 ? 0x80 + random() % 0x80 : random() % 0x100);
        ASSERT_EQ(host::utf16_to_utf8(host::utf8_to_utf16(bytes)), bytes) << "round " << round;
    }
}

// What a page drawn in ISO 8859-1 shows of a file name: the letters that set
// holds, and one '?' for every other character and every byte that is no
// UTF-8, so that no sequence shows as the bytes' own letters ("Ã¼" for "ü").
TEST(Utf8, ToLatin1KeepsWhatTheSetHoldsAndMarksEverythingElse)
{
    struct CASE
    {
        // The split before "31m" keeps the digits out of the hex escape \x9B, and the one before
        // "b" does the same for \xFC.
        std::string bytes;
        std::string latin1;
        const char* why;
    } cases[] = {
        {"/home/user", "/home/user", "ASCII as it stands"},
        {"/home/j\xC3\xBCrgen", "/home/j\xFCrgen", "u umlaut, two bytes to one"},
        {"\xC2\xA0\xC3\xBF", "\xA0\xFF", "the first and last printable characters above ASCII"},
        {"\xD0\x94\xD0\xBC", "??", "Cyrillic: not in the set, one mark per letter"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??", "Japanese: three bytes a letter, one mark each"},
        {"\xF0\x9F\x98\x80", "?", "outside the basic plane: one mark"},
        {"\xC2\x9B" "31m", "?31m", "a C1 control (CSI) is no letter of any font"},
        {"\xC2\x80\xC2\x9F", "??", "the C1 range's ends"},
        {"a\x80z", "a?z", "a stray continuation byte"},
        {"a\xFC" "b", "a?b", "a Latin-1 byte in the name is no UTF-8"},
        {"\xC3", "?", "cut short at the end"},
        {"\xE6\x97" "x", "??x", "cut short by ASCII: each byte marked, the ASCII kept"},
        {"\xC0\xAF", "??", "an overlong '/' is no '/'"},
        {"\xE0\x80\xAF", "???", "a three-byte overlong"},
        {"\xED\xA0\x80", "???", "an encoded surrogate"},
        {"\xF4\x90\x80\x80", "????", "above U+10FFFF"},
        {"\xF8\x88\x80\x80\x80", "?????", "a five-byte form"},
        {"\xFE\xFF", "??", "bytes that never occur"},
        {"", "", "nothing"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(host::utf8_to_latin1(c.bytes), c.latin1) << c.why;
}

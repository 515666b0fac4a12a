// Decoding the escape runs that carry characters above 0xFF in 8-bit text.
#include "tarn_libs/platform/code/escape_runs.h"

#include <gtest/gtest.h>

TEST(EscapeRuns, Decode)
{
    struct CASE
    {
        std::string_view text;
        std::u16string units;
    } cases[] = {
        {"plain \xE9", u"plain \u00E9"},
        {"A\x01,20AC\x01" "B", u"A\u20ACB"},
        {"\x01,20ac,0041\x01", u"\u20AC" u"A"},          // either case, several per run
        {"\x01" "20AC0041\x01", u"\u20AC" u"A"},         // commas are optional
        {"\x01,12x,0041\x01", u"A"},                     // a short group goes with its end byte
        {"\x01,12\x01" "AB", u""},                       // ... even when that byte is 0x01
        {"\x01,0041", u"A"},                             // an unclosed run ends with the text
        {"\x01,004", u""},                               // a short group at the very end
        {"\x01\x01,x", u"x"},                            // empty run; the comma after 0x01 is dropped
        {std::string_view("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(decode_escape_runs(c.text), c.units) << c.text;
}

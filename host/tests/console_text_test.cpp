// Text for the terminal: ISO 8859-1 in each kind of character set, control
// characters kept from the terminal, and the set read from the locale the
// environment names, installed or not.
#include "host/console_text.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // "Ligue Élite" as the server sends it: one byte a character.
    const std::string TITLE = "Ligue \xC9lite";

    TEST(ConsoleText, Latin1InEachKindOfCharacterSet)
    {
        struct CASE
        {
            const char* charset;
            std::string text;
            std::string shown;
            const char* why;
        } const cases[] = {
            {"UTF-8", TITLE, "Ligue \xC3\x89lite", "two bytes for a letter above 0x7F"},
            {"UTF-8", "\xA0\xFF", "\xC2\xA0\xC3\xBF", "the first and the last of the upper half"},
            {"utf8", TITLE, "Ligue \xC3\x89lite", "the set as a locale's name spells it"},
            {"ISO-8859-1", TITLE, TITLE, "the bytes as they stand"},
            {"ANSI_X3.4-1968", TITLE, "Ligue ?lite", "ASCII, the C locale's set, has no letter above 0x7F"},
            {"ISO-8859-15", "\xE9\xA4\xBD", "\xE9??", "through the converter, which lacks two: the euro and the ligature hold their places"},
            {"KOI8-R", "caf\xE9", "caf?", "a set without accented Latin letters"},
            {"NO-SUCH-SET", TITLE, "Ligue ?lite", "a set the converter does not know is ASCII"},
        };
        for (const CASE& c : cases)
            EXPECT_EQ(host::latin1_to_charset(c.text, c.charset), c.shown) << c.charset << ": " << c.why;
    }

    // A title comes from the server: none of its characters may start an
    // escape sequence, clear the screen or move the cursor, whatever the set.
    TEST(ConsoleText, ControlCharactersNeverReachTheTerminal)
    {
        const std::string hostile = "a\x1B[2Jb\x9B" "31mc\x7F\t\r\n\x85";
        for (const char* charset : {"UTF-8", "ISO-8859-1", "ANSI_X3.4-1968", "ISO-8859-15", "NO-SUCH-SET"})
            EXPECT_EQ(host::latin1_to_charset(hostile, charset), "a?[2Jb?31mc?????") << charset;
    }

    TEST(ConsoleText, TheSetIsTheOneTheEnvironmentsLocaleNames)
    {
        struct CASE
        {
            const char* lc_all;
            const char* lc_ctype;
            const char* lang;
            const char* charset;
            const char* why;
        } const cases[] = {
            {"C.UTF-8", nullptr, nullptr, "UTF-8", "an installed UTF-8 locale"},
            {"C", nullptr, "C.UTF-8", "ANSI_X3.4-1968", "LC_ALL first"},
            {"", "C.UTF-8", "C", "UTF-8", "an empty LC_ALL is not set"},
            {nullptr, nullptr, nullptr, "ANSI_X3.4-1968", "no locale named: the C locale"},
            {"xx_XX.ISO-8859-15@euro", nullptr, nullptr, "ISO-8859-15", "a locale not installed: its name's set"},
            {"xx_XX", nullptr, nullptr, "ANSI_X3.4-1968", "a locale not installed, its name without a set"},
        };
        for (const CASE& c : cases)
        {
            hx_testing::SCOPED_ENVIRONMENT environment{{"LC_ALL", c.lc_all}, {"LC_CTYPE", c.lc_ctype}, {"LANG", c.lang}};
            EXPECT_EQ(host::console_charset(), c.charset) << c.why;
        }
    }
}

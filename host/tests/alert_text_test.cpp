// How the desktop's alert box lays its text out. (The box itself, its
// process and its end with the program, are seen on a virtual display by
// the launcher's end-to-end tests.)
#include "host/alert_text.h"

#include <gtest/gtest.h>

TEST(HostAlertBox, TextIsWrappedIntoLinesOfTheBoxsWidth)
{
    const struct
    {
        const char* why;
        const char* text;
        size_t columns;
        const char* wrapped;
    } cases[] = {
        {"a short text stays as it is", "The launcher is already running.", 60, "The launcher is already running."},
        {"broken at the last space that fits, the space dropped", "one two three", 8, "one two\nthree"},
        {"a word that fills the line", "abcd efgh", 4, "abcd\nefgh"},
        {"runs of spaces inside a line stay, those at a break go", "a  b   cdef", 5, "a  b\ncdef"},
        {"the text's own line ends stay, each line wrapped alone", "one two\nthree four\n", 9,
         "one two\nthree\nfour\n"},
        {"a word longer than a line starts its own and is cut after a separator within the line",
         "Open example.com/a/b?c=1&d=2 now", 14, "Open\nexample.com/a/\nb?c=1&d=2 now"},
        {"no separator within the line: cut at its end", "abcdefghij", 4, "abcd\nefgh\nij"},
        {"a two-byte character counts as one and is never cut", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 x", 2,
         "\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9\n\xC3\xA9\nx"},
        {"no columns: as it is", "one two", 0, "one two"},
        // The no-opener box, which ran to 1276 pixels on one line.
        {"the address to open by hand, cut after its '&'",
         "The web page could not be opened: no web browser was found. Please open "
         "support.quendale.com/index.php?_m=knowledgebase&_a=viewarticle&kbarticleid=73&nav=0,4 in your web browser.",
         60,
         "The web page could not be opened: no web browser was found.\n"
         "Please open\n"
         "support.quendale.com/index.php?_m=knowledgebase&\n"
         "_a=viewarticle&kbarticleid=73&nav=0,4 in your web browser."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::wrap_alert_text(c.text, c.columns), c.wrapped) << c.why;
}

// Standard error and the log have each box's text whole on one line, read
// as the box reads: a paragraph break is a space like any line end.
TEST(HostAlertBox, TextIsJoinedOnOneLineAsItReads)
{
    const struct
    {
        const char* why;
        const char* text;
        const char* line;
    } cases[] = {
        {"a text without line ends stays as it is, runs of blanks too", "one  two\tthree ",
         "one  two\tthree "},
        {"a paragraph break and a line end each become one space",
         "The game could not be started.\n\nPlease start the launcher again.\nIf it still does not start, call.",
         "The game could not be started. Please start the launcher again. If it still does not start, call."},
        {"blanks around a line end go with it: no doubled space", "first  \n  second \t\n\tthird",
         "first second third"},
        {"line ends at the start and the end go", "\n\nwords\n", "words"},
        {"CR and CR LF line ends as LF", "one\r\ntwo\rthree", "one two three"},
        {"only line ends and blanks", "\n \n\t", ""},
        {"empty", "", ""},
        {"letters beyond ASCII pass as they are", "caf\xC3\xA9\n\xC3\xA9t\xC3\xA9", "caf\xC3\xA9 \xC3\xA9t\xC3\xA9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::one_line_alert_text(c.text), c.line) << c.why;
}

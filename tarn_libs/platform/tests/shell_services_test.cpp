// Shell services: the wrap-safe clock, sleeping, the clipboard's 8-bit
// text, the cursor, alerts and the fatal-error form.
#include "tarn_libs/platform/code/platform.h"

#include "host/clipboard.h"
#include "host/cursor.h"
#include "host/shell.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

TEST(ShellServices, MsCountIsTheLow32BitsAndIntervalsSurviveTheWrap)
{
    host::set_test_clock(0x3FFFFFFF0ull);
    const uint32_t start = get_ms_count();
    EXPECT_EQ(start, 0xFFFFFFF0u);
    host::advance_test_clock(0x25);
    const uint32_t now = get_ms_count();
    EXPECT_EQ(now, 0x15u);
    EXPECT_EQ(static_cast<uint32_t>(now - start), 0x25u);
    host::clear_test_clock();
}

TEST(ShellServices, SleepsSplitIntoSecondsAndNanoseconds)
{
    // A millisecond count of a second or more must not become an invalid
    // nanosecond field, which nanosleep would refuse at once.
    const uint64_t before = host::uptime_ms();
    tarn_sleep(1010);
    EXPECT_GE(host::uptime_ms() - before, 1010u);
    const uint64_t micro_before = host::uptime_ms();
    tarn_sleep_microseconds(1002000);
    EXPECT_GE(host::uptime_ms() - micro_before, 1002u);
}

TEST(ShellServices, ClipboardCarriesLatin1AndEscapeRuns)
{
    struct CASE
    {
        const char* set;
        const char* desktop;  // what other programs see, UTF-8
        const char* read_back;
    } cases[] = {
        {"caf\xE9", "caf\xC3\xA9", "caf\xE9"},
        {"5 \x01,20AC\x01 net", "5 \xE2\x82\xAC net", "5 ? net"},
        {"\x01,00e9,0041\x01!", "\xC3\xA9" "A!", "\xE9" "A!"},
        {"\x01,D83D,DE00\x01", "\xF0\x9F\x98\x80", "?"},  // a surrogate pair is one character
        {"\x01,D83D\x01", "?", "?"},                      // a lone half is not
        {"\xFF\x80", "\xC3\xBF\xC2\x80", "\xFF\x80"},
    };
    for (const CASE& c : cases)
    {
        set_clipboard_text(c.set);
        std::string desktop;
        ASSERT_TRUE(host::clipboard_get_text(desktop));
        EXPECT_EQ(desktop, c.desktop) << c.set;
        char buffer[64];
        EXPECT_TRUE(is_text_in_clipboard());
        EXPECT_TRUE(get_clipboard_text(buffer, sizeof buffer));
        EXPECT_STREQ(buffer, c.read_back) << c.set;
    }
}

TEST(ShellServices, ClipboardFromOtherProgramsAndBufferLimits)
{
    // Malformed UTF-8 from elsewhere: one '?' per bad byte.
    host::clipboard_set_text("a\xC3(\xE2\x82z\xF8\xC0\x80");
    char buffer[16];
    EXPECT_TRUE(get_clipboard_text(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "a?(??z???");

    set_clipboard_text("hello");
    std::memcpy(buffer, "zzzz", 5);
    EXPECT_TRUE(get_clipboard_text(buffer, 1));
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(get_clipboard_text(buffer, 4));
    EXPECT_STREQ(buffer, "hel");
    std::memcpy(buffer, "zzzz", 5);
    EXPECT_FALSE(get_clipboard_text(buffer, 0));
    EXPECT_STREQ(buffer, "zzzz");

    set_clipboard_text(nullptr);
    EXPECT_TRUE(get_clipboard_text(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "hello");
    host::clipboard_set_text("");
    EXPECT_FALSE(is_text_in_clipboard());
    EXPECT_FALSE(get_clipboard_text(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "hello");
}

TEST(ShellServices, CursorChangesOnlyForANewValidKind)
{
    struct STEP
    {
        char kind;
        bool backend_called;
        host::CURSOR_SHAPE shape;  // after the step
    } steps[] = {
        {2, true, host::CURSOR_SHAPE::POINTING_HAND},
        {2, false, host::CURSOR_SHAPE::POINTING_HAND},   // repeat
        {10, false, host::CURSOR_SHAPE::POINTING_HAND},  // out of range
        {-1, false, host::CURSOR_SHAPE::POINTING_HAND},
        {1, true, host::CURSOR_SHAPE::POINTING_HAND},  // same look, remembered as 1
        {2, true, host::CURSOR_SHAPE::POINTING_HAND},
        {3, true, host::CURSOR_SHAPE::OPEN_HAND},
        {4, true, host::CURSOR_SHAPE::CLOSED_HAND},
        {6, true, host::CURSOR_SHAPE::IBEAM},
        {8, true, host::CURSOR_SHAPE::RESIZE_LEFT_RIGHT},
        {9, true, host::CURSOR_SHAPE::ARROW},
    };
    for (const STEP& step : steps)
    {
        const uint32_t before = host::cursor_changes();
        EXPECT_EQ(change_mouse_icon(step.kind), 0);
        EXPECT_EQ(host::cursor_changes() - before, step.backend_called ? 1u : 0u) << int(step.kind);
        EXPECT_EQ(host::current_cursor(), step.shape) << int(step.kind);
    }
}

TEST(ShellServices, AlertsAndTheFatalForm)
{
    const auto alerts = hx_testing::run_in_child([] {
        dup2(1, 2);
        EXPECT_EQ(display_message(nullptr, "no title", 0), 0);
        EXPECT_EQ(display_message("no message", nullptr, 0), 0);
        display_message("Title", "the explanation", 0);
        write_to_console(nullptr);
        write_to_console("%s kept 100%");
    });
    EXPECT_EQ(alerts.status, 0);
    EXPECT_EQ(alerts.output, "Title: the explanation\n%s kept 100%");

    const auto fatal = hx_testing::run_in_child([] {
        dup2(1, 2);
        write_to_console("before ");
        fatal_error("DATA_FILE::DATA_FILE() - unable to allocate %s", "cache");
    });
    EXPECT_EQ(fatal.status, 1);
    EXPECT_EQ(fatal.output, "before Error: DATA_FILE::DATA_FILE() - unable to allocate cache\n");

    const auto exited = hx_testing::run_in_child([] { exit_app("not shown"); });
    EXPECT_EQ(exited.status, 1);
    EXPECT_EQ(exited.output, "");
}

// A path on the console as the log shows it: an escape sequence does not
// reach the terminal, a line end inside makes no line of its own, UTF-8
// stays for the terminal to draw; the lines' own ends stay.
TEST(ShellServices, TheConsoleShowsAControlCharacterAsTheLogDoes)
{
    const auto console = hx_testing::run_in_child([] {
        write_to_console("DISK_MANAGER: deleted /home/j\xC3\xBCrgen/\x1b[31ma\nb\x07\tc\x7f\xC2\x9B" "1m\n\n");
        write_to_console("no end\r");
    });
    EXPECT_EQ(console.status, 0);
    EXPECT_EQ(console.output, "DISK_MANAGER: deleted /home/j\xC3\xBCrgen/?[31ma?b?\tc??1m\n\nno end?");
}

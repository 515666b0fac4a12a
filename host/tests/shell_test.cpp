// The shell services of the host layer: clock, console, alerts, exit,
// clipboard and cursor, headless and on SDL's dummy video driver.
#include "host/clipboard.h"
#include "host/cursor.h"
#include "host/shell.h"

#include "testing/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace
{
    // SDL video on the dummy driver with TARN_HEADLESS cleared, for the
    // length of one test.
    class SDL_VIDEO_UP
    {
    public:
        SDL_VIDEO_UP()
        {
            unsetenv("TARN_HEADLESS");
            up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        }
        ~SDL_VIDEO_UP()
        {
            if (up)
                SDL_QuitSubSystem(SDL_INIT_VIDEO);
            setenv("TARN_HEADLESS", "1", 1);
        }
        bool up = false;
    };
}

TEST(HostClock, TestClockIsFrozenUntilAdvancedAndReleases)
{
    host::set_test_clock(0xFFFFFFF0ull);
    EXPECT_EQ(host::uptime_ms(), 0xFFFFFFF0ull);
    host::sleep_for(0, 2000000);
    EXPECT_EQ(host::uptime_ms(), 0xFFFFFFF0ull);
    host::advance_test_clock(0x20);
    EXPECT_EQ(host::uptime_ms(), 0x100000010ull);
    host::clear_test_clock();

    const uint64_t before = host::uptime_ms();
    host::sleep_for(0, 20000000);
    const uint64_t after = host::uptime_ms();
    EXPECT_GE(after - before, 19u);
    EXPECT_LT(after - before, 30000u) << "nanoseconds taken for a larger unit";
}

TEST(HostShell, HeadlessFlagValues)
{
    struct CASE
    {
        const char* value;  // null: unset
        bool headless;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}};
    for (const CASE& c : cases)
    {
        if (c.value)
            setenv("TARN_HEADLESS", c.value, 1);
        else
            unsetenv("TARN_HEADLESS");
        EXPECT_EQ(host::headless(), c.headless) << (c.value ? c.value : "(unset)");
    }
    setenv("TARN_HEADLESS", "1", 1);
}

TEST(HostShell, MainThreadIsTheProcessThread)
{
    EXPECT_TRUE(host::on_main_thread());
    bool worker = true;
    std::thread([&] { worker = host::on_main_thread(); }).join();
    EXPECT_FALSE(worker);
}

TEST(HostShell, AlertGoesToStderrWithoutBlockingAndExitFlushes)
{
    // Even with SDL video up, a worker thread's alert must not open a box.
    const auto child = hx_testing::run_in_child([] {
        dup2(1, 2);
        SDL_VIDEO_UP video;
        std::thread([] { host::show_alert("Error", "X::y() - problem"); }).join();
        host::write_console("unterminated");
        host::exit_process(3);
    });
    EXPECT_EQ(child.status, 3);
    EXPECT_EQ(child.output, "Error: X::y() - problem\nunterminated");
}

TEST(HostClipboard, InProcessRoundTrip)
{
    ASSERT_TRUE(host::headless());
    std::string text = "unchanged";
    host::clipboard_set_text("");
    EXPECT_FALSE(host::clipboard_has_text());
    EXPECT_FALSE(host::clipboard_get_text(text));
    EXPECT_EQ(text, "unchanged");
    host::clipboard_set_text("caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_TRUE(host::clipboard_has_text());
    EXPECT_TRUE(host::clipboard_get_text(text));
    EXPECT_EQ(text, "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST(HostClipboard, SdlDummyVideoRoundTrip)
{
    SDL_VIDEO_UP video;
    ASSERT_TRUE(video.up) << SDL_GetError();
    host::clipboard_set_text("caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_TRUE(host::clipboard_has_text());
    std::string text;
    EXPECT_TRUE(host::clipboard_get_text(text));
    EXPECT_EQ(text, "caf\xC3\xA9 \xE2\x82\xAC");
    // It went through SDL, not the in-process fallback.
    char* raw = SDL_GetClipboardText();
    EXPECT_STREQ(raw, "caf\xC3\xA9 \xE2\x82\xAC");
    SDL_free(raw);
}

TEST(HostCursor, RemembersShapeWithAndWithoutVideo)
{
    const uint32_t before = host::cursor_changes();
    host::set_cursor(host::CURSOR_SHAPE::IBEAM);
    EXPECT_EQ(host::current_cursor(), host::CURSOR_SHAPE::IBEAM);
    {
        SDL_VIDEO_UP video;
        ASSERT_TRUE(video.up) << SDL_GetError();
        host::set_cursor(host::CURSOR_SHAPE::CLOSED_HAND);
        EXPECT_EQ(host::current_cursor(), host::CURSOR_SHAPE::CLOSED_HAND);
    }
    EXPECT_EQ(host::cursor_changes() - before, 2u);
}

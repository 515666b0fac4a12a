// The shell services of the host layer: clock, console, alerts, exit,
// clipboard and cursor, headless and on SDL's dummy video driver.
#include "host/alert_box.h"
#include "host/clipboard.h"
#include "host/cursor.h"
#include "host/shell.h"

#include "testing/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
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

// The nanosecond clock is the millisecond one at a finer grain: the same
// test clock (and its steps), and on the real clock never behind it nor a
// millisecond ahead of the next read of it.
TEST(HostClock, NanosecondsFollowTheMillisecondClock)
{
    host::set_test_clock(0xFFFFFFFEull);
    EXPECT_EQ(host::uptime_ns(), 0xFFFFFFFEull * 1000000u);
    host::set_test_clock_step(2);
    EXPECT_EQ(host::uptime_ns(), 0xFFFFFFFEull * 1000000u);
    EXPECT_EQ(host::uptime_ms(), 0x100000000ull) << "a read of either moves the stepping clock";
    host::clear_test_clock();

    for (int i = 0; i < 100; ++i)
    {
        const uint64_t ms = host::uptime_ms();
        const uint64_t ns = host::uptime_ns();
        const uint64_t ms_after = host::uptime_ms();
        EXPECT_GE(ns, ms * 1000000u);
        EXPECT_LT(ns, (ms_after + 1) * 1000000u);
    }
}

// A sleep to a deadline: on the real clock it never ends before it, and a
// deadline already passed returns at once; under the test clock's step
// mode the clock moves to the deadline (rounded up to a millisecond)
// instead of sleeping.
TEST(HostClock, SleepUntilADeadlineEndsAtItAndMovesAStepClockThere)
{
    struct CASE
    {
        int64_t ahead_ns;
        const char* why;
    };
    for (const CASE& c : {CASE{-5000000, "passed"}, CASE{0, "now"}, CASE{300000, "under a millisecond"},
                          CASE{2700000, "not whole milliseconds"}})
    {
        const int64_t deadline = static_cast<int64_t>(host::uptime_ns()) + c.ahead_ns;
        host::sleep_until_ns(deadline);
        EXPECT_GE(static_cast<int64_t>(host::uptime_ns()), deadline) << c.why;
    }

    // Each read of the step clock moves it on by 1 ms, the sleep's own
    // read included.
    host::set_test_clock(1000);
    host::set_test_clock_step(1);
    host::sleep_until_ns(int64_t{1000} * 1000000 + 10500000);
    EXPECT_EQ(host::uptime_ms(), 1001u + 11u) << "10.5 ms left after the read at 1000, rounded up";
    host::sleep_until_ns(int64_t{3600} * 1000000000);
    EXPECT_EQ(host::uptime_ms(), 3600001u) << "an hour ahead, and no real sleep";
    host::sleep_until_ns(0);
    EXPECT_EQ(host::uptime_ms(), 3600003u) << "a deadline behind the clock: only the read moved it";
    host::clear_test_clock();
}

TEST(HostClock, StepModeMovesTheClockOnEveryReadAndInPlaceOfSleeping)
{
    host::set_test_clock(1000);
    host::set_test_clock_step(3);
    EXPECT_EQ(host::uptime_ms(), 1000u);
    EXPECT_EQ(host::uptime_ms(), 1003u) << "each read moves the clock on by the step";
    host::advance_test_clock(10);
    EXPECT_EQ(host::uptime_ms(), 1016u);
    // 10 ms and a part of a millisecond: 11 ms at once, and no real sleep
    // (an hour asked for would otherwise hang the test).
    host::sleep_for(0, 10500000);
    EXPECT_EQ(host::uptime_ms(), 1030u);
    host::sleep_for(3600, 0);
    EXPECT_EQ(host::uptime_ms(), 1033u + 3600000u);

    // A loop that polls the clock for 10 ms ends.
    const uint64_t start = host::uptime_ms();
    int reads = 1;
    while (host::uptime_ms() - start < 10)
        ++reads;
    EXPECT_EQ(reads, 4);

    // Clearing the clock ends step mode: a clock set again is frozen.
    host::clear_test_clock();
    host::set_test_clock(50);
    EXPECT_EQ(host::uptime_ms(), 50u);
    EXPECT_EQ(host::uptime_ms(), 50u);
    host::clear_test_clock();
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

// The console's lines reach a pipe (or a file) as they are said, in order
// with standard error's, and stay there when the process is killed: the
// C library held a pipe's lines until the process ended, after the lines
// written to standard error later, and lost them to a kill.
TEST(HostShell, ConsoleLinesReachAPipeWhenSaidAndOutliveAKill)
{
    const auto child = hx_testing::run_in_child([] {
        dup2(1, 2);
        host::write_console("engine: first\n");
        std::fputs("launcher: between\n", stderr);
        std::thread([] { host::write_console("engine: from a worker\n"); }).join();
        host::write_console("engine: last, ");
        host::write_console("in two writes\n");
        kill(getpid(), SIGKILL);
    });
    EXPECT_EQ(child.status, 128 + SIGKILL);
    EXPECT_EQ(child.output, "engine: first\nlauncher: between\nengine: from a worker\nengine: last, in two writes\n");
}

// A box's text with its own line ends (a paragraph between two sentences)
// is one line on stderr, which a reader of a terminal or a script takes
// whole; the box shows it with its line ends.
TEST(HostShell, AnAlertIsOneLineOnStderrAndKeepsItsLineEndsInTheBox)
{
    const auto child = hx_testing::run_in_child([] {
        dup2(1, 2);
        host::use_desktop_alert_box();
        host::set_alert_box_for_tests([](const char* title, const char* message) {
            std::printf("[box %s: %s]", title, message);
            std::fflush(stdout);
        });
        unsetenv("TARN_HEADLESS");
        for (int i = 0; i < 16 && SDL_WasInit(SDL_INIT_VIDEO) != 0; ++i)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const hx_testing::SCOPED_ENVIRONMENT environment{
            {"SDL_VIDEODRIVER", nullptr}, {"DISPLAY", ":99"}, {"WAYLAND_DISPLAY", nullptr}};
        host::show_alert("Quendale Launcher", "It cannot be run.\n\nStarting again will not change this.\nCall.");
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output,
              "Quendale Launcher: It cannot be run. Starting again will not change this. Call.\n"
              "[box Quendale Launcher: It cannot be run.\n\nStarting again will not change this.\nCall.]");
}

TEST(HostShell, AnAlertShowsABoxWheneverADisplayCanShowOne)
{
    // A fatal alert may come before the first window (a broken skin): the
    // player who started the program from the desktop must see it. A run
    // without a display, or one asked to be headless, must never block.
    struct CASE
    {
        const char* why;
        const char* headless;  // TARN_HEADLESS; null: unset
        const char* driver;    // SDL_VIDEODRIVER; null: unset
        const char* x11;       // DISPLAY; null: unset
        const char* wayland;   // WAYLAND_DISPLAY; null: unset
        bool video_up;         // on SDL's dummy driver
        bool worker;
        bool box;
        bool desktop = true;   // the program installed the desktop's box
    } cases[] = {
        {"an X display before any window", nullptr, nullptr, ":99", nullptr, false, false, true},
        {"a Wayland display before any window", nullptr, nullptr, nullptr, "wayland-9", false, false, true},
        {"a driver named by the user", nullptr, "x11", ":99", nullptr, false, false, true},
        {"no display at all", nullptr, nullptr, nullptr, nullptr, false, false, false},
        {"asked to be headless", "1", nullptr, ":99", nullptr, false, false, false},
        {"the dummy driver asked for", nullptr, "dummy", ":99", nullptr, false, false, false},
        {"the off-screen driver asked for", nullptr, "offscreen", ":99", nullptr, false, false, false},
        {"video running on the dummy driver", nullptr, nullptr, ":99", nullptr, true, false, false},
        {"a worker thread", nullptr, nullptr, ":99", nullptr, false, true, false},
        {"a headless program, which has no box to show", nullptr, nullptr, ":99", nullptr, false, false, false,
         false},
    };
    for (const CASE& c : cases)
    {
        const auto child = hx_testing::run_in_child([&c] {
            dup2(1, 2);
            if (c.desktop)
                host::use_desktop_alert_box();
            host::set_alert_box_for_tests([](const char* title, const char* message) {
                std::printf("[box %s: %s]", title, message);
                std::fflush(stdout);
            });
            unsetenv("TARN_HEADLESS");
            // Before the first window: earlier tests of this process may
            // have left video running.
            for (int i = 0; i < 16 && SDL_WasInit(SDL_INIT_VIDEO) != 0; ++i)
                SDL_QuitSubSystem(SDL_INIT_VIDEO);
            if (c.video_up && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            {
                std::printf("[no video: %s]", SDL_GetError());
                return;
            }
            const hx_testing::SCOPED_ENVIRONMENT environment{{"TARN_HEADLESS", c.headless},
                                                             {"SDL_VIDEODRIVER", c.driver},
                                                             {"DISPLAY", c.x11},
                                                             {"WAYLAND_DISPLAY", c.wayland}};
            if (c.worker)
                std::thread([] { host::show_alert("Error", "X::y() - problem"); }).join();
            else
                host::show_alert("Error", "X::y() - problem");
        });
        EXPECT_EQ(child.status, 0) << c.why;
        EXPECT_EQ(child.output, std::string("Error: X::y() - problem\n") + (c.box ? "[box Error: X::y() - problem]" : ""))
            << c.why << ": the text always goes to stderr too";
    }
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

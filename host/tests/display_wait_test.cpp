// Waiting for the desktop's events on a real X display: this test starts
// itself again under scripts/with-display, on a display of its own and without the off-screen
// driver. A wait in which the display says nothing costs no pump of the
// display (each pump is several reads of its socket), whatever SDL would do
// on its own; what the display sends still ends a wait at once.
#include "host/events.h"
#include "host/shell.h"
#include "host/tests/own_display.h"
#include "host/video.h"
#include "testing/test_support.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
    constexpr const char* CHILD_FLAG = "HX_DISPLAY_WAIT_CHILD";
    constexpr int64_t MS = 1000000;

    int64_t now_ns()
    {
        return static_cast<int64_t>(host::uptime_ns());
    }

    // Takes what the display has to say until a wait of quiet_ms passes
    // without an event.
    void drain(int quiet_ms)
    {
        host::EVENT event;
        while (host::desktop_events().wait_until(event, now_ns() + quiet_ms * MS))
        {
        }
    }
}

TEST(DisplayWait, OnARealDisplay)
{
    if (std::getenv(CHILD_FLAG))
        GTEST_SKIP() << "this is the child";
    HX_REQUIRE_TOOLS("Xvfb");
    const std::string command = host_test::on_own_display(CHILD_FLAG, "DisplayWaitChild.*");
    EXPECT_EQ(std::system(command.c_str()), 0) << "run it by hand to see why: " << command;
}

class DisplayWaitChild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv(CHILD_FLAG))
            GTEST_SKIP() << "runs only on the display its parent starts";
        ASSERT_FALSE(host::headless());
        ASSERT_TRUE(host::start_video());
        window = host::create_window("wait", {40, 30, 120, 80}, false, false);
        ASSERT_NE(window, nullptr);
        host::show_window(window);
        drain(300);
        ASSERT_GE(host::display_socket(), 0) << "an X display was expected";
    }

    void TearDown() override
    {
        host::clear_test_clock();
        host::destroy_window(window);
        host::destroy_window(second);
    }

    void* window = nullptr;
    void* second = nullptr;
};

// Under a test clock that nothing moves, so that the count does not hang
// on how long the machine takes: the first wait may pump, the rest of a
// quiet stretch does not, and once the clock has moved on far enough one
// wait pumps again (SDL does some of its work only inside a pump).
TEST_F(DisplayWaitChild, AQuietWaitCostsNoPump)
{
    host::set_test_clock(7000);
    const int64_t start = 7000 * MS;
    host::EVENT event;
    EXPECT_FALSE(host::desktop_events().wait_until(event, start + 5 * MS));
    const uint64_t before = host::desktop_pumps();
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(host::desktop_events().wait_until(event, start + 5 * MS)) << i;
    EXPECT_EQ(host::desktop_pumps(), before) << "20 waits to a deadline with nothing on the display";

    host::advance_test_clock(100);
    EXPECT_FALSE(host::desktop_events().wait_until(event, static_cast<int64_t>(host::uptime_ns()) + 5 * MS));
    EXPECT_EQ(host::desktop_pumps(), before + 1) << "a pump at least every 100 ms";
    EXPECT_FALSE(host::desktop_events().wait_until(event, static_cast<int64_t>(host::uptime_ns()) + 5 * MS));
    EXPECT_EQ(host::desktop_pumps(), before + 1);
}

// What the display sends ends the wait, also when the display library has
// already read it while a present waited for the display's answer: a
// second window's arrival comes as events long before the wait's deadline,
// with the clock frozen just after a pump (no periodic pump to fall back
// on).
TEST_F(DisplayWaitChild, TheDisplaysNewsEndsTheWait)
{
    host::set_test_clock(9000);
    host::EVENT event;
    EXPECT_FALSE(host::desktop_events().wait_until(event, 9000 * MS + MS));
    second = host::create_window("second", {300, 30, 120, 80}, false, false);
    ASSERT_NE(second, nullptr);
    host::show_window(second);
    // What SDL made of the showing itself is dropped: the news must come
    // from the display.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Presenting waits for the display's answer, and what the display sent
    // before that answer is read on the way, into the display library.
    void* surface = host::create_surface(120, 80);
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(host::present(second, surface, {0, 0, 120, 80}));
    host::free_surface(surface);
    // Ten seconds of the frozen clock: the sleeps' own count ends the wait
    // after ten seconds of real time when nothing wakes it.
    ASSERT_TRUE(host::desktop_events().wait_until(event, 9000 * MS + 10000 * MS));
    EXPECT_EQ(event.kind, host::EVENT_KIND::WINDOW);
}

// On the real clock a wait in which nothing comes ends at its deadline and
// not before, as on every other driver.
TEST_F(DisplayWaitChild, AQuietWaitEndsAtItsDeadline)
{
    host::EVENT event;
    for (const int64_t wait_ns : {int64_t{0}, int64_t{300000}, int64_t{2700000}, int64_t{15 * MS}})
    {
        const int64_t deadline = now_ns() + wait_ns;
        EXPECT_FALSE(host::desktop_events().wait_until(event, deadline)) << wait_ns;
        EXPECT_GE(now_ns(), deadline) << wait_ns;
    }
}

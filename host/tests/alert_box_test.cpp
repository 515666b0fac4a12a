// The desktop's box and the program's windows behind it, on a real X
// display: this test starts itself again under scripts/with-display, once
// for each case (a quit request, once seen, stays seen for the process).
// While a box is up, presses, the wheel, keys and text sent to the
// windows are dropped, never handled after it; a quit request or a
// window's close ends the box and stays queued for the program; once a
// quit request has been seen no box is started.
#include "host/alert_box.h"
#include "host/events.h"
#include "host/process.h"
#include "host/shell.h"
#include "host/tests/own_display.h"
#include "host/video.h"
#include "testing/test_support.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    constexpr const char* CHILD_FLAG = "HX_ALERT_BOX_TEST_CHILD";
    constexpr int64_t MS = 1000000;

    // Every box started goes through this spawner: its process id, and
    // how many were started.
    host::SPAWNER real_spawner = nullptr;
    std::atomic<int> box_pid{0};
    std::atomic<int> boxes_started{0};

    int recording_spawner(const host::SPAWN_REQUEST& request)
    {
        const int pid = real_spawner(request);
        box_pid = pid;
        ++boxes_started;
        return pid;
    }

    // The events the program is handed next, until a wait of
    // quiet_ms passes without one.
    std::vector<host::EVENT> drain(int quiet_ms)
    {
        std::vector<host::EVENT> events;
        host::EVENT event;
        while (host::desktop_events().wait_until(event, static_cast<int64_t>(host::uptime_ns()) + quiet_ms * MS))
            events.push_back(event);
        return events;
    }

    bool has(const std::vector<host::EVENT>& events, host::EVENT_KIND kind)
    {
        for (const host::EVENT& event : events)
            if (event.kind == kind)
                return true;
        return false;
    }
}

TEST(AlertBox, OnARealDisplay)
{
    if (std::getenv(CHILD_FLAG))
        GTEST_SKIP() << "this is the child";
    HX_REQUIRE_TOOLS("Xvfb");
    for (const char* name : {"InputSentWhileABoxIsUpIsNotHandledAfterIt", "AQuitRequestEndsTheBoxAndNoneComesAfterIt",
                             "AQuitHandedOutBeforeTheBoxIsAskedForOpensNone", "AWindowsCloseEndsTheBox",
                             "TheWaitTaskRunsOnTheMainThreadWhileTheBoxIsUp"})
    {
        const std::string command = host_test::on_own_display(CHILD_FLAG, std::string("AlertBoxChild.") + name);
        EXPECT_EQ(std::system(command.c_str()), 0) << name << ": run it by hand to see why: " << command;
    }
}

class AlertBoxChild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv(CHILD_FLAG))
            GTEST_SKIP() << "runs only on the display its parent starts";
        ASSERT_FALSE(host::headless());
        ASSERT_TRUE(host::start_video());
        window = host::create_window("behind the box", {40, 30, 120, 80}, false, false);
        ASSERT_NE(window, nullptr);
        host::show_window(window);
        drain(300);
        host::use_desktop_alert_box();
        real_spawner = host::set_spawner(recording_spawner);
    }

    void TearDown() override
    {
        if (real_spawner)
            host::set_spawner(real_spawner);
        host::destroy_window(window);
    }

    // Shows a box while, on another thread, meanwhile() runs once the box
    // has been started; a box still up a long while after that (a failed
    // case) is ended, and stayed says so. False when no box was started.
    bool show_box(const std::function<void()>& meanwhile, bool& stayed)
    {
        const int before = boxes_started;
        std::atomic<bool> returned{false};
        std::atomic<bool> kept{false};
        std::thread helper([&] {
            while (!returned && boxes_started == before)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (returned)
                return;
            meanwhile();
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!returned && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!returned)
            {
                kept = true;
                kill(box_pid, SIGKILL);
            }
        });
        host::show_alert("Box test", "A box behind which the window is clicked.");
        returned = true;
        helper.join();
        stayed = kept;
        return boxes_started != before;
    }

    void push(SDL_Event event)
    {
        event.common.timestamp = SDL_GetTicks();
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    void* window = nullptr;
};

// What the window is sent while the box is up: which of it the program is
// handed after the box (the player's OK, here the box's end).
TEST_F(AlertBoxChild, InputSentWhileABoxIsUpIsNotHandledAfterIt)
{
    const Uint32 id = SDL_GetWindowID(static_cast<SDL_Window*>(window));
    const struct
    {
        Uint32 type;
        host::EVENT_KIND kind;
        bool handed;
    } cases[] = {
        {SDL_MOUSEBUTTONDOWN, host::EVENT_KIND::MOUSE_DOWN, false},
        {SDL_MOUSEWHEEL, host::EVENT_KIND::MOUSE_WHEEL, false},
        {SDL_KEYDOWN, host::EVENT_KIND::KEY_DOWN, false},
        {SDL_TEXTINPUT, host::EVENT_KIND::TEXT_INPUT, false},
        // A button or key held when the box came up is let go.
        {SDL_MOUSEBUTTONUP, host::EVENT_KIND::MOUSE_UP, true},
        {SDL_KEYUP, host::EVENT_KIND::KEY_UP, true},
        {SDL_MOUSEMOTION, host::EVENT_KIND::MOUSE_MOTION, true},
    };
    const auto send_all = [&] {
        for (const auto& c : cases)
        {
            SDL_Event event{};
            event.type = c.type;
            switch (c.type)
            {
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                event.button.windowID = id;
                event.button.button = SDL_BUTTON_LEFT;
                event.button.x = 10;
                event.button.y = 10;
                break;
            case SDL_MOUSEWHEEL: event.wheel.windowID = id; event.wheel.y = 1; break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                event.key.windowID = id;
                event.key.keysym.scancode = SDL_SCANCODE_RETURN;
                event.key.keysym.sym = SDLK_RETURN;
                break;
            case SDL_TEXTINPUT: event.text.windowID = id; event.text.text[0] = 'a'; break;
            case SDL_MOUSEMOTION: event.motion.windowID = id; event.motion.x = 12; event.motion.y = 11; break;
            }
            push(event);
        }
    };

    bool stayed = false;
    // Sent while the box is up, then the box ends.
    ASSERT_TRUE(show_box([&] {
        send_all();
        kill(box_pid, SIGKILL);
    }, stayed));
    EXPECT_FALSE(stayed);
    std::vector<host::EVENT> after = drain(300);
    for (const auto& c : cases)
        EXPECT_EQ(has(after, c.kind), c.handed) << "event kind " << static_cast<int>(c.kind) << ", sent during";

    // Queued when the box is asked for: the same.
    send_all();
    ASSERT_TRUE(show_box([] { kill(box_pid, SIGKILL); }, stayed));
    after = drain(300);
    for (const auto& c : cases)
        EXPECT_EQ(has(after, c.kind), c.handed) << "event kind " << static_cast<int>(c.kind) << ", sent before";
}

// SIGTERM while the box is up: the box goes at once, the program is handed
// the QUIT, and a box asked for after it (the QUIT still queued, or handed
// out already) is not started.
TEST_F(AlertBoxChild, AQuitRequestEndsTheBoxAndNoneComesAfterIt)
{
    bool stayed = false;
    ASSERT_TRUE(show_box([] { kill(getpid(), SIGTERM); }, stayed));
    EXPECT_FALSE(stayed) << "the box stayed after SIGTERM";
    EXPECT_FALSE(show_box([] {}, stayed)) << "a box was started with a QUIT queued";
    const std::vector<host::EVENT> after = drain(300);
    EXPECT_TRUE(has(after, host::EVENT_KIND::QUIT)) << "the QUIT was not left for the program";
    EXPECT_FALSE(show_box([] {}, stayed)) << "a box was started after the QUIT was handed out";
}

// The QUIT taken out of SDL's queue before the box is asked for (an event
// loop holds it behind a click whose handling asks for the box): no box is
// started, where it would wait for a player who is logging out.
TEST_F(AlertBoxChild, AQuitHandedOutBeforeTheBoxIsAskedForOpensNone)
{
    kill(getpid(), SIGTERM);
    ASSERT_TRUE(has(drain(300), host::EVENT_KIND::QUIT));
    bool stayed = false;
    EXPECT_FALSE(show_box([] {}, stayed)) << "a box was started";
    EXPECT_FALSE(stayed) << "and it waited for a player";
}

// The desktop's close of the window while the box is up ends the box, and
// the program is handed the close after it.
TEST_F(AlertBoxChild, AWindowsCloseEndsTheBox)
{
    const Uint32 id = SDL_GetWindowID(static_cast<SDL_Window*>(window));
    bool stayed = false;
    ASSERT_TRUE(show_box([&] {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = id;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        push(event);
    }, stayed));
    EXPECT_FALSE(stayed) << "the box stayed after the window's close";
    bool closed = false;
    for (const host::EVENT& event : drain(300))
        closed = closed || (event.kind == host::EVENT_KIND::WINDOW && event.change == host::WINDOW_CHANGE::CLOSE &&
                            event.window == window);
    EXPECT_TRUE(closed) << "the close was not left for the program";
}

// The program's wait task runs again and again while the box waits for the
// player, on the main thread (the box's caller), and no more once the box
// has gone.
TEST_F(AlertBoxChild, TheWaitTaskRunsOnTheMainThreadWhileTheBoxIsUp)
{
    static std::atomic<int> runs{0};
    static std::atomic<int> off_main{0};
    host::set_alert_wait_task([] {
        ++runs;
        off_main += host::on_main_thread() ? 0 : 1;
    });
    bool stayed = false;
    int seen_up = 0;
    ASSERT_TRUE(show_box([&] {
        // The box ends once it has seen a few runs, or the limit.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (runs < 5 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        seen_up = runs;
        kill(box_pid, SIGKILL);
    }, stayed));
    EXPECT_FALSE(stayed);
    EXPECT_GE(seen_up, 5) << "the wait task did not run while the box was up";
    EXPECT_EQ(off_main, 0);
    const int after_box = runs;
    drain(300);
    EXPECT_EQ(runs, after_box) << "the wait task ran without a box";
    host::set_alert_wait_task(nullptr);
}

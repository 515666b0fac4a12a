// The desktop's events and windows on SDL's off-screen driver: what SDL's
// events become, the scripted source's timing, and presenting a rectangle
// of a surface.
#include "host/events.h"
#include "host/shell.h"
#include "host/video.h"
#include "testing/test_support.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace
{
    // Pushes one SDL event and takes back what the desktop source makes of it.
    bool through_desktop(SDL_Event in, host::EVENT& out)
    {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        EXPECT_EQ(SDL_PushEvent(&in), 1);
        return host::desktop_events().wait(out, 0);
    }
}

TEST(DesktopEvents, SdlEventsBecomeOurs)
{
    ASSERT_TRUE(host::start_video());
    void* window = host::create_window("events", {0, 0, 64, 64}, false, true);
    ASSERT_NE(window, nullptr);
    const Uint32 id = SDL_GetWindowID(static_cast<SDL_Window*>(window));
    host::EVENT e;

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = id;
    key.key.repeat = 1;
    key.key.keysym.scancode = SDL_SCANCODE_KP_ENTER;
    key.key.keysym.mod = KMOD_LCTRL | KMOD_RSHIFT;
    ASSERT_TRUE(through_desktop(key, e));
    EXPECT_EQ(e.kind, host::EVENT_KIND::KEY_DOWN);
    EXPECT_EQ(e.window, window);
    EXPECT_EQ(e.key, host::KEY::PAD_ENTER);
    EXPECT_TRUE(e.repeat);
    EXPECT_EQ(e.modifiers, host::MODIFIER_CONTROL | host::MODIFIER_SHIFT);
    EXPECT_EQ(e.symbol, 0) << "keypad Enter types no letter";

    // The layout's letter or digit comes with the key's place; other
    // symbols (here a Cyrillic letter) do not.
    struct LETTER
    {
        SDL_Scancode place;
        SDL_Keycode typed;
        int32_t symbol;
    } letters[] = {{SDL_SCANCODE_Q, SDLK_a, 'a'}, {SDL_SCANCODE_1, SDLK_1, '1'}, {SDL_SCANCODE_A, 0x444, 0},
                   {SDL_SCANCODE_MINUS, SDLK_MINUS, 0}};
    for (const LETTER& letter : letters)
    {
        key.key.keysym.scancode = letter.place;
        key.key.keysym.sym = letter.typed;
        ASSERT_TRUE(through_desktop(key, e));
        EXPECT_EQ(e.key, static_cast<int32_t>(letter.place));
        EXPECT_EQ(e.symbol, letter.symbol) << letter.typed;
    }

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = id;
    wheel.wheel.y = 2;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    ASSERT_TRUE(through_desktop(wheel, e));
    EXPECT_EQ(e.kind, host::EVENT_KIND::MOUSE_WHEEL);
    EXPECT_EQ(e.y, -2) << "flipped numbers, the same meaning: positive is up";

    SDL_Event resized{};
    resized.type = SDL_WINDOWEVENT;
    resized.window.windowID = id;
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resized.window.data1 = 300;
    resized.window.data2 = 200;
    ASSERT_TRUE(through_desktop(resized, e));
    EXPECT_EQ(e.change, host::WINDOW_CHANGE::SIZE_CHANGED);
    EXPECT_EQ(e.x, 300);
    EXPECT_EQ(e.y, 200);

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = id;
    std::strcpy(text.text.text, "\xC3\xA9");
    ASSERT_TRUE(through_desktop(text, e));
    EXPECT_STREQ(e.text, "\xC3\xA9");

    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.windowID = id;
    click.button.button = SDL_BUTTON_RIGHT;
    click.button.x = 7;
    click.button.y = 9;
    ASSERT_TRUE(through_desktop(click, e));
    EXPECT_EQ(e.kind, host::EVENT_KIND::MOUSE_DOWN);
    EXPECT_EQ(e.button, host::MOUSE_BUTTON_RIGHT);
    EXPECT_EQ(e.x, 7);

    // Kinds the system has no use for are skipped; the wait then times out.
    SDL_Event entered{};
    entered.type = SDL_WINDOWEVENT;
    entered.window.windowID = id;
    entered.window.event = SDL_WINDOWEVENT_ENTER;
    EXPECT_FALSE(through_desktop(entered, e));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_TRUE(through_desktop(quit, e));
    EXPECT_EQ(e.kind, host::EVENT_KIND::QUIT);

    host::destroy_window(window);
    SDL_Event closed = click;  // the window is gone: no window, no crash
    ASSERT_TRUE(through_desktop(closed, e));
    EXPECT_EQ(e.window, nullptr);
}

TEST(ScriptedEvents, EventsComeAtTheirTimesOnTheSettableClock)
{
    host::SCRIPTED_EVENT_SOURCE script(1000);
    host::EVENT a, b, got;
    a.kind = host::EVENT_KIND::KEY_DOWN;
    b.kind = host::EVENT_KIND::TEXT_INPUT;
    script.add(1020, b);
    script.add(1010, a);
    script.add(1020, a);  // after b: same time keeps the order added

    EXPECT_FALSE(script.wait(got, 5));
    EXPECT_EQ(host::uptime_ms(), 1005u) << "a wait that times out takes its whole time";
    ASSERT_TRUE(script.wait(got, 100));
    EXPECT_EQ(got.kind, host::EVENT_KIND::KEY_DOWN);
    EXPECT_EQ(host::uptime_ms(), 1010u) << "and one that gets an event only up to it";
    ASSERT_TRUE(script.wait(got, -1));
    EXPECT_EQ(got.kind, host::EVENT_KIND::TEXT_INPUT);
    ASSERT_TRUE(script.wait(got, 0));
    EXPECT_EQ(got.kind, host::EVENT_KIND::KEY_DOWN);
    EXPECT_EQ(host::uptime_ms(), 1020u);

    script.add(10, a);  // in the past: at once
    ASSERT_TRUE(script.wait(got, 0));
    EXPECT_EQ(host::uptime_ms(), 1020u);

    ASSERT_TRUE(script.wait(got, -1)) << "an endless wait at the end of the script";
    EXPECT_EQ(got.kind, host::EVENT_KIND::QUIT);
    EXPECT_EQ(script.waits, 6u);
    EXPECT_EQ(script.timeouts, 1u);
    host::clear_test_clock();
}

TEST(Video, PresentCopiesTheRectangleClippedToTheWindow)
{
    ASSERT_TRUE(host::start_video());
    EXPECT_GT(host::desktop_bounds().w, 0);
    void* window = host::create_window("present", {0, 0, 8, 4}, false, false);
    void* surface = host::create_surface(10, 6);  // larger than the window
    ASSERT_NE(window, nullptr);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(host::create_surface(0, 5), nullptr);
    uint32_t* pixels = host::surface_pixels(surface);
    const int32_t stride = host::surface_pitch(surface) / 4;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            pixels[y * stride + x] = 0x80000000u | static_cast<uint32_t>(y * 16 + x);  // half alpha: copied, not blended

    EXPECT_TRUE(host::present(window, surface, {6, 2, 4, 4}));
    uint32_t rgb = 0;
    ASSERT_TRUE(host::read_window_pixel(window, 7, 3, rgb));
    EXPECT_EQ(rgb, 0x37u);
    ASSERT_TRUE(host::read_window_pixel(window, 5, 3, rgb));
    EXPECT_EQ(rgb, 0u) << "outside the rectangle";
    EXPECT_FALSE(host::read_window_pixel(window, 8, 0, rgb)) << "outside the window";
    EXPECT_FALSE(host::present(window, surface, {0, 0, 0, 3}));

    host::free_surface(surface);
    host::destroy_window(window);
}

// A wait to a deadline on the scripted source, which counts whole
// milliseconds: rounded up, so it never ends before the deadline, and an
// event due before the deadline still comes.
TEST(ScriptedEvents, AWaitToADeadlineRoundsUpToTheMillisecond)
{
    host::SCRIPTED_EVENT_SOURCE script(1000);
    host::EVENT got, key;
    key.kind = host::EVENT_KIND::KEY_DOWN;
    EXPECT_FALSE(script.wait_until(got, 1002500000));
    EXPECT_EQ(host::uptime_ms(), 1003u) << "2.5 ms is waited as 3";
    EXPECT_FALSE(script.wait_until(got, 999000000));
    EXPECT_EQ(host::uptime_ms(), 1003u) << "a deadline passed: a look, no wait";
    script.add(1010, key);
    ASSERT_TRUE(script.wait_until(got, 1009000001));
    EXPECT_EQ(got.kind, host::EVENT_KIND::KEY_DOWN);
    EXPECT_EQ(host::uptime_ms(), 1010u);
    ASSERT_TRUE(script.wait_until(got, -1));
    EXPECT_EQ(got.kind, host::EVENT_KIND::QUIT) << "no deadline: as long as it takes";
    host::clear_test_clock();
}

// The desktop source on the off-screen driver: a wait to a deadline on the
// real clock never ends before it, an event already queued comes at once,
// and under a test clock that nothing moves a wait still ends.
TEST(DesktopEvents, AWaitToADeadlineEndsAtItAndNotBefore)
{
    ASSERT_TRUE(host::start_video());
    host::EVENT got;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (const int64_t wait_ns : {int64_t{0}, int64_t{300000}, int64_t{2700000}, int64_t{4000001}})
    {
        const auto deadline = static_cast<int64_t>(host::uptime_ns()) + wait_ns;
        EXPECT_FALSE(host::desktop_events().wait_until(got, deadline)) << wait_ns;
        EXPECT_GE(static_cast<int64_t>(host::uptime_ns()), deadline) << wait_ns;
    }

    SDL_Event user{};
    user.type = SDL_KEYDOWN;
    user.key.keysym.scancode = SDL_SCANCODE_A;
    ASSERT_EQ(SDL_PushEvent(&user), 1);
    ASSERT_TRUE(host::desktop_events().wait_until(got, static_cast<int64_t>(host::uptime_ns()) + 3600000000000));
    EXPECT_EQ(got.kind, host::EVENT_KIND::KEY_DOWN);

    host::set_test_clock(5000);
    EXPECT_FALSE(host::desktop_events().wait_until(got, 5000000000 + 3000000));
    EXPECT_EQ(host::uptime_ms(), 5000u) << "the frozen clock is left alone";
    host::clear_test_clock();
}

// Without a display, video starts only for a run that asked to be
// headless; any other run would show nobody its windows and wait for ever,
// so it ends at once and says why. (Each case in a child process: the video
// subsystem starts once per process.)
TEST(DesktopVideo, WithoutADisplayOnlyAHeadlessRunGoesOn)
{
    struct CASE
    {
        const char* why;
        const char* headless;  // TARN_HEADLESS; null: unset
        const char* driver;    // SDL_VIDEODRIVER; null: unset
        const char* display;   // DISPLAY; null: unset
        int status;            // the child's: 0 started off the screen, 1 ended by start_video
    } cases[] = {
        {"an X display that does not answer", nullptr, nullptr, ":987", 1},
        {"no display named at all", nullptr, nullptr, nullptr, 1},
        {"SDL's dummy driver named, but not a headless run", nullptr, "dummy", ":987", 1},
        {"TARN_HEADLESS 0 is not a headless run", "0", nullptr, ":987", 1},
        {"a headless run, no display", "1", nullptr, nullptr, 0},
        {"a headless run with a display named", "1", nullptr, ":987", 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The child's standard error, which start_video speaks on.
        const auto child = hx_testing::run_in_child([&c] {
            dup2(1, 2);
            // Before the first window: earlier tests of this process may
            // have left video running, on the dummy driver they asked for.
            for (int i = 0; i < 16 && SDL_WasInit(SDL_INIT_VIDEO) != 0; ++i)
                SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
            const hx_testing::SCOPED_ENVIRONMENT environment{{"TARN_HEADLESS", c.headless},
                                                             {"SDL_VIDEODRIVER", c.driver},
                                                             {"DISPLAY", c.display},
                                                             {"WAYLAND_DISPLAY", nullptr}};
            const bool started = host::start_video();
            const char* driver = SDL_GetCurrentVideoDriver();
            _exit(started && driver && std::strcmp(driver, "dummy") == 0 ? 0 : 3);
        });
        const std::string& said = child.output;
        ASSERT_LT(child.status, 128) << "a signal ended it: " << said;
        EXPECT_EQ(child.status, c.status) << said;
        if (c.status == 1)
        {
            EXPECT_NE(said.find("video: no display could be opened"), std::string::npos) << said;
            EXPECT_NE(said.find("TARN_HEADLESS=1"), std::string::npos) << "the way to run without one" << said;
        }
        else
            EXPECT_EQ(said, "") << "a headless run asked for it: nothing to say";
    }
}

// The program entry and its event loop over a scripted event source on the
// settable clock: the start-up and shut-down order, the tick cadence, quit
// requests, and the recorded input time.
#include "tarn_libs/platform/tests/windowed_app_fixture.h"

#include "tarn_libs/platform/code/platform_main.h"

#include "host/events.h"

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    std::vector<std::string> steps;
    std::vector<uint64_t> tick_log;  // when each tick began
    int32_t initialise_result = 0, startup_result = 0;
    host::SCRIPTED_EVENT_SOURCE* script = nullptr;
    // What the test's application does when it is created, and per tick.
    std::function<void(FAKE_WINDOWED_APP&)> on_create;
    std::function<bool(FAKE_WINDOWED_APP&)> on_monitor;

    const CORE_RUNTIME_CALLS fake_core{
        [] {
            steps.push_back("initialise");
            return HXCORE::RESULT(initialise_result);
        },
        [] {
            steps.push_back("startup");
            return HXCORE::RESULT(startup_result);
        },
        [] { steps.push_back("shutdown"); },
    };

    class LOGGED_APP : public FAKE_WINDOWED_APP
    {
    public:
        ~LOGGED_APP() override
        {
            steps.push_back("application deleted after " + std::to_string(ticks) + " ticks");
            tick_log = tick_times;
        }
    };

    TARN_APPLICATION* create_logged_app(int16_t argc, char**)
    {
        steps.push_back("create " + std::to_string(argc));
        auto* app = new LOGGED_APP;
        app->on_monitor = on_monitor;
        if (on_create)
            on_create(*app);
        return app;
    }

    // The drawing a tick or an event does: one pixel, presented.
    void draw(FAKE_WINDOWED_APP& app)
    {
        app.buffer(0).fill_rect(1, 1, 1, 1, COLOUR(0xFFFFFFFFu), 0);
        swap_screens(app.handle(0), -1);
    }

    host::EVENT window_change(void* window, host::WINDOW_CHANGE change)
    {
        host::EVENT e;
        e.kind = host::EVENT_KIND::WINDOW;
        e.window = window;
        e.change = change;
        return e;
    }

    host::EVENT quit_event()
    {
        return host::EVENT{};
    }
}

class ProgramEntry : public PLATFORM_TEST
{
protected:
    void SetUp() override
    {
        PLATFORM_TEST::SetUp();
        steps.clear();
        tick_log.clear();
        initialise_result = startup_result = 0;
        on_create = nullptr;
        on_monitor = nullptr;
        fake_application::create = create_logged_app;
    }

    void TearDown() override
    {
        script = nullptr;
        on_create = nullptr;
        on_monitor = nullptr;
        PLATFORM_TEST::TearDown();
    }

    int run(host::SCRIPTED_EVENT_SOURCE& events)
    {
        script = &events;
        char name[] = "program";
        char* argv[] = {name, nullptr};
        return run_platform_main(1, argv, events, fake_core);
    }
};

namespace
{
    struct TICK_TIMING_CASE
    {
        const char* why;
        uint64_t expose_at;  // 0: none
        std::vector<uint64_t> tick_times;
    };
    const TICK_TIMING_CASE tick_timing_cases[] = {
        // Each tick costs 5 ms. The first comes at once and draws, so the
        // second follows at once; from then on the repeating timer keeps its
        // 15 ms cadence whatever the ticks cost (re-armed each time it would
        // drift to 20 ms).
        {"drawing in a tick", 0, {1000, 1005, 1025, 1040, 1055, 1070}},
        // An event that presents between ticks makes the tick after the
        // next come at once.
        {"drawing between ticks", 1030, {1000, 1005, 1025, 1040, 1045, 1065}},
    };

    void PrintTo(const TICK_TIMING_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    class ProgramEntryTicks : public ProgramEntry, public ::testing::WithParamInterface<TICK_TIMING_CASE>
    {
    };
}

TEST_P(ProgramEntryTicks, TicksComeAtOnceAfterDrawingElseEvery15ms)
{
    const TICK_TIMING_CASE& c = GetParam();
    host::SCRIPTED_EVENT_SOURCE events(1000);
    on_create = [&](FAKE_WINDOWED_APP& app) {
        OPEN_GRAPHICS_SETTINGS s;
        s.width = 16;
        s.height = 16;
        app.open(0, s);
        app.buffer(0).set_not_dirty();
        if (c.expose_at)
            script->add(c.expose_at, window_change(app.handle(0), host::WINDOW_CHANGE::EXPOSED));
    };
    on_monitor = [](FAKE_WINDOWED_APP& app) {
        host::advance_test_clock(5);
        if (app.ticks == 1)
            draw(app);
        return app.ticks < 6;
    };
    EXPECT_EQ(run(events), 0) << c.why;
    EXPECT_EQ(steps.back(), "shutdown") << c.why;
    ASSERT_EQ(steps.size(), 5u) << c.why;
    EXPECT_EQ(steps[3], "application deleted after 6 ticks") << c.why;
    EXPECT_EQ(tick_log, c.tick_times) << c.why;
}
INSTANTIATE_TEST_SUITE_P(Cases, ProgramEntryTicks, ::testing::ValuesIn(tick_timing_cases));

namespace
{
    // A source that only answers waits to a deadline: it records each one,
    // moves the settable clock to it and reports no event; after a given
    // number of waits it answers QUIT. Waits in whole milliseconds are
    // counted, since the loop is not to use them.
    class DEADLINE_SOURCE final : public host::EVENT_SOURCE
    {
    public:
        explicit DEADLINE_SOURCE(int waits) : waits_left(waits) {}

        bool wait(host::EVENT&, int32_t) override
        {
            ++millisecond_waits;
            return false;
        }

        bool wait_until(host::EVENT& event, int64_t deadline_ns) override
        {
            deadlines.push_back(deadline_ns);
            if (--waits_left == 0)
            {
                event = quit_event();
                return true;
            }
            const auto now = static_cast<int64_t>(host::uptime_ns());
            if (deadline_ns > now)
                host::advance_test_clock(static_cast<uint64_t>((deadline_ns - now) / 1000000));
            return false;
        }

        int waits_left;
        int millisecond_waits = 0;
        std::vector<int64_t> deadlines;
    };
}

// The loop waits for the tick timer's own deadline, on the nanosecond clock,
// not for a count of milliseconds from a truncated clock; the cadence holds
// across the 32-bit millisecond wrap, where get_ms_count() starts again.
TEST_F(ProgramEntry, TheLoopWaitsForEachTicksExactDeadline)
{
    constexpr uint64_t START = 0xFFFFFFF0ull;
    host::set_test_clock(START);
    DEADLINE_SOURCE events(6);
    on_monitor = [](FAKE_WINDOWED_APP&) {
        host::advance_test_clock(4);  // a tick's cost does not move the cadence
        return true;
    };
    char name[] = "program";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(run_platform_main(1, argv, events, fake_core), 0);
    constexpr int64_t MS = 1000000;
    const auto start = static_cast<int64_t>(START) * MS;
    EXPECT_EQ(events.deadlines, (std::vector<int64_t>{start, start + 4 * MS + 15 * MS, start + 4 * MS + 30 * MS,
                                                       start + 4 * MS + 45 * MS, start + 4 * MS + 60 * MS,
                                                       start + 4 * MS + 75 * MS}))
        << "at once, then every 15 ms from the end of the first tick";
    EXPECT_EQ(events.millisecond_waits, 0);
    EXPECT_EQ(tick_log, (std::vector<uint64_t>{START, START + 19, START + 34, START + 49, START + 64}));
    host::clear_test_clock();
}

TEST_F(ProgramEntry, StartUpAndShutDownInOrder)
{
    // The launcher's data-generation mode: its first tick ends the program.
    host::SCRIPTED_EVENT_SOURCE events(50);
    on_monitor = [](FAKE_WINDOWED_APP&) { return false; };
    EXPECT_EQ(run(events), 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"initialise", "create 1", "startup", "application deleted after 1 ticks",
                                               "shutdown"}));
    EXPECT_EQ(TARN_APPLICATION::get_instance(), nullptr);
    EXPECT_EQ(events.waits, 1u) << "the loop ends when that wait returns";
    EXPECT_EQ(platform_state().window_aborted, 1);
}

namespace
{
    struct CORE_FAILURE_CASE
    {
        const char* why;
        int32_t initialise, startup;
        int status;
        std::vector<std::string> steps;
    };
    const CORE_FAILURE_CASE core_failure_cases[] = {
        {"a failed start ends at once, before any application exists", 1, 0, 1, {"initialise"}},
        {"a failed second step skips the loop but shuts down", 0, HXCORE::four_cc("fail"), HXCORE::four_cc("fail"),
         {"initialise", "create 1", "startup", "application deleted after 0 ticks", "shutdown"}},
    };

    void PrintTo(const CORE_FAILURE_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    class ProgramEntryCoreFailures : public ProgramEntry, public ::testing::WithParamInterface<CORE_FAILURE_CASE>
    {
    };
}

TEST_P(ProgramEntryCoreFailures, CoreRuntimeFailures)
{
    const CORE_FAILURE_CASE& c = GetParam();
    initialise_result = c.initialise;
    startup_result = c.startup;
    host::SCRIPTED_EVENT_SOURCE events(0);
    EXPECT_EQ(run(events), c.status) << c.why;
    EXPECT_EQ(steps, c.steps) << c.why;
    EXPECT_EQ(events.waits, 0u) << c.why;
}
INSTANTIATE_TEST_SUITE_P(Cases, ProgramEntryCoreFailures, ::testing::ValuesIn(core_failure_cases));

TEST_F(ProgramEntry, ARefusedQuitKeepsTheProgramRunning)
{
    host::SCRIPTED_EVENT_SOURCE events(0);
    fake_application::should_close_answer = false;
    events.add(3, quit_event());
    events.add(50, quit_event());
    on_monitor = [](FAKE_WINDOWED_APP&) {
        // The user changes their mind between the two requests.
        if (host::uptime_ms() >= 40)
            fake_application::should_close_answer = true;
        return true;
    };
    EXPECT_EQ(run(events), 0);
    EXPECT_EQ(fake_application::should_close_calls, 2);
    EXPECT_EQ(tick_log, (std::vector<uint64_t>{0, 15, 30, 45})) << "ticks went on after the refusal";
    EXPECT_EQ(host::uptime_ms(), 50u) << "and the second request ended the loop at once";
    EXPECT_EQ(events.pending(), 0u);
}

TEST_F(ProgramEntry, WithoutAnApplicationTheLoopEnds)
{
    fake_application::create = [](int16_t, char**) -> TARN_APPLICATION* { return nullptr; };
    host::SCRIPTED_EVENT_SOURCE events(0);
    EXPECT_EQ(run(events), 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"initialise", "startup", "shutdown"}));
}

TEST_F(ProgramEntry, TheLastInputTimeIsRecordedOnTheWrappingClock)
{
    // Two ms before the 32-bit clock wraps.
    host::SCRIPTED_EVENT_SOURCE events(0x2FFFFFFFEull);
    host::EVENT key;
    key.kind = host::EVENT_KIND::KEY_DOWN;
    key.key = host::KEY::TAB;
    events.add(0x300000007ull, key);
    static std::vector<uint32_t> seen;
    seen.clear();
    on_monitor = [](FAKE_WINDOWED_APP& app) {
        seen.push_back(GLOBAL_INPUT::get_input_time());
        return app.ticks < 2;
    };
    EXPECT_EQ(run(events), 0);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0xFFFFFFFEu, 0x7u})) << "the start, then the key's time";
}

namespace
{
    host::EVENT input(host::EVENT_KIND kind, int32_t x = 0, int32_t key = 0, uint16_t modifiers = 0)
    {
        host::EVENT e;
        e.modifiers = modifiers;
        e.kind = kind;
        e.button = host::MOUSE_BUTTON_LEFT;
        e.x = x;
        e.y = 5;
        e.key = key;
        return e;
    }
}

// Events that come together between two ticks (a tap on a touchpad, a
// click or keys sent by a tool) reach the ticks one state change at a
// time: each tick sees the state a control polls (the button held and
// where, the last special key) as the events left it, in their order.
namespace
{
    using K = host::EVENT_KIND;
    struct INPUT_TICK_CASE
    {
        const char* why;
        std::vector<host::EVENT> together;
        std::vector<std::string> seen;  // per tick from the one after the events
    };
    const INPUT_TICK_CASE input_tick_cases[] = {
        {"a click", {input(K::MOUSE_DOWN, 10), input(K::MOUSE_UP, 10)}, {"down at 10", "up at 10", "up at 10"}},
        {"a double click",
         {input(K::MOUSE_DOWN, 10), input(K::MOUSE_UP, 10), input(K::MOUSE_DOWN, 10), input(K::MOUSE_UP, 10)},
         {"down at 10", "up at 10", "down at 10", "up at 10", "up at 10"}},
        {"the release somewhere else, then a move: each where it happened",
         {input(K::MOUSE_DOWN, 10), input(K::MOUSE_MOTION, 20), input(K::MOUSE_UP, 30), input(K::MOUSE_MOTION, 40)},
         {"down at 10", "up at 30", "up at 40"}},
        {"Tab, then Return", {input(K::KEY_DOWN, 0, host::KEY::TAB), input(K::KEY_UP, 0, host::KEY::TAB),
                              input(K::KEY_DOWN, 0, host::KEY::RETURN), input(K::KEY_UP, 0, host::KEY::RETURN)},
         {"up at -1 key 2", "up at -1 key 5 typed \n", "up at -1"}},
        {"a modifier does not wait for a tick: Shift with Tab",
         {input(K::KEY_DOWN, 0, host::KEY::LEFT_SHIFT, host::MODIFIER_SHIFT),
          input(K::KEY_DOWN, 0, host::KEY::TAB, host::MODIFIER_SHIFT)},
         {"up at -1 key 2 shift", "up at -1 shift"}},
        {"moves and text alone wait for nothing",
         {input(K::MOUSE_MOTION, 10), input(K::MOUSE_MOTION, 20), input(K::TEXT_INPUT)}, {"up at 20 typed ab", "up at 20"}},
    };

    void PrintTo(const INPUT_TICK_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    class ProgramEntryInputTicks : public ProgramEntry, public ::testing::WithParamInterface<INPUT_TICK_CASE>
    {
    };
}

TEST_P(ProgramEntryInputTicks, EachPressAndReleaseIsSeenByATickOfItsOwn)
{
    const INPUT_TICK_CASE& c = GetParam();
    host::SCRIPTED_EVENT_SOURCE events(1000);
    // All between the first tick and the second.
    for (host::EVENT e : c.together)
    {
        if (e.kind == K::TEXT_INPUT)
            std::snprintf(e.text, sizeof e.text, "ab");
        events.add(1003, e);
    }
    static std::vector<std::string> seen;
    seen.clear();
    on_monitor = [](FAKE_WINDOWED_APP& app) {
        if (app.ticks > 1)
        {
            std::string state = std::string(MOUSE::buttons & 1u ? "down" : "up") + " at " + std::to_string(MOUSE::x);
            KEYBOARD reader;
            if (KEYBOARD::code != KEY_NONE)
                state += " key " + std::to_string(reader.get_code());
            if (KEYBOARD::key_value[KEY_SHIFT_HELD])
                state += " shift";
            if (const std::string text = typed(); !text.empty())
                state += " typed " + text;
            seen.push_back(state);
        }
        return app.ticks < 8;
    };
    EXPECT_EQ(run(events), 0) << c.why;
    ASSERT_GE(seen.size(), c.seen.size()) << c.why;
    seen.resize(c.seen.size());
    EXPECT_EQ(seen, c.seen) << c.why;
    EXPECT_EQ(events.pending(), 0u) << c.why;
}
INSTANTIATE_TEST_SUITE_P(Cases, ProgramEntryInputTicks, ::testing::ValuesIn(input_tick_cases));

// An event held for the next tick whose window closes in that tick reaches
// the program naming no window, as the desktop names none for an event of
// a closed window: the program never sees the handle of a window that is
// gone.
TEST_F(ProgramEntry, AHeldEventOfAWindowThatClosedNamesNoWindow)
{
    using K = host::EVENT_KIND;
    host::SCRIPTED_EVENT_SOURCE events(1000);
    static void* closed = nullptr;
    static std::vector<std::string> seen;
    seen.clear();
    on_create = [](FAKE_WINDOWED_APP& app) {
        OPEN_GRAPHICS_SETTINGS s;
        s.width = 16;
        s.height = 16;
        app.open(0, s);
        app.open(1, s);
        closed = app.handle(1);
        // A click in window 0, then a press in window 1, all before the
        // second tick.
        for (host::EVENT e : {input(K::MOUSE_DOWN, 5), input(K::MOUSE_UP, 5)})
        {
            e.window = app.handle(0);
            script->add(1003, e);
        }
        host::EVENT other = input(K::MOUSE_DOWN, 6);
        other.window = closed;
        script->add(1003, other);
    };
    on_monitor = [](FAKE_WINDOWED_APP& app) {
        if (app.ticks == 2)
            app.close(1);  // the tick that sees the first press
        if (app.ticks > 2)
            seen.push_back(std::string(MOUSE::buttons & 1u ? "down" : "up") + " at " + std::to_string(MOUSE::x) +
                           (app.get_focal_window() == closed || platform_state().front_window == closed
                                ? " in the closed window"
                                : ""));
        return app.ticks < 5;
    };
    EXPECT_EQ(run(events), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"up at 5", "down at 6", "down at 6"}));
}

#ifdef HX_ENTRY_PROGRAM
namespace
{
    // Starts the program built on the entry with its output on a pipe.
    struct RUNNING_PROGRAM
    {
        pid_t pid = -1;
        FILE* output = nullptr;

        explicit RUNNING_PROGRAM(bool wait)
        {
            int pipe_ends[2];
            if (pipe(pipe_ends) != 0)
                return;
            pid = fork();
            if (pid == 0)
            {
                dup2(pipe_ends[1], 1);
                close(pipe_ends[0]);
                close(pipe_ends[1]);
                execl(HX_ENTRY_PROGRAM, HX_ENTRY_PROGRAM, wait ? "--wait" : nullptr, nullptr);
                _exit(127);
            }
            close(pipe_ends[1]);
            output = fdopen(pipe_ends[0], "r");
        }

        std::string line()
        {
            char text[256];
            return output && std::fgets(text, sizeof text, output) ? std::string(text) : std::string();
        }

        std::string rest()
        {
            std::string all, next;
            while (!(next = line()).empty())
                all += next;
            return all;
        }

        int status()
        {
            if (output)
                std::fclose(output);
            int raw = 0;
            waitpid(pid, &raw, 0);
            return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
    };
}

TEST(ProgramOnTheEntry, RunsItsTicksAndShutsDown)
{
    RUNNING_PROGRAM program(false);
    ASSERT_GT(program.pid, 0);
    EXPECT_EQ(program.rest(), "window 64x48\nrunning\ndeleted after 3 ticks\n");
    EXPECT_EQ(program.status(), 0);
}

TEST(ProgramOnTheEntry, ATerminationSignalIsAQuitRequest)
{
    RUNNING_PROGRAM program(true);
    ASSERT_GT(program.pid, 0);
    EXPECT_EQ(program.line(), "window 64x48\n");
    EXPECT_EQ(program.line(), "running\n");
    kill(program.pid, SIGTERM);
    const std::string rest = program.rest();
    EXPECT_EQ(rest.rfind("quit requested\ndeleted after ", 0), 0u) << rest;
    EXPECT_EQ(program.status(), 0) << "ended by the program, in order, not by the signal";
}
#endif

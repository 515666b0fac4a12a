// The real-time scripted event source: its script reader, the order in
// which it hands out events, its waits for conditions, and the desktop's
// own events passing through it.
#include "host/script_events.h"
#include "host/shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // An inner source with a queue of its own; a wait without an event
    // sleeps to the deadline as a real source would (1 ms at most, so the
    // tests stay quick) and counts itself.
    class QUEUE_SOURCE final : public host::EVENT_SOURCE
    {
    public:
        // Turns the timeout into a deadline on the uptime clock: 5 ms becomes now plus 5,000,000
        // ns. A negative timeout stays -1, meaning no deadline. The 64-bit factor matters, since
        // in 32 bits the product would overflow from 2148 ms on.
        bool wait(host::EVENT& event, int32_t timeout_ms) override
        {
            return wait_until(event, timeout_ms < 0 ? -1 : static_cast<int64_t>(host::uptime_ns()) +
                                                               timeout_ms * int64_t{1000000});
        }
        // Every call counts, also one that hands out an event. An empty queue gives false after
        // one short sleep, even with no deadline, so a caller must be ready to ask again. A
        // deadline already passed means no sleep at all.
        bool wait_until(host::EVENT& event, int64_t deadline_ns) override
        {
            ++waits;
            if (!queue.empty())
            {
                event = queue.front();
                queue.erase(queue.begin());
                return true;
            }
            const int64_t left = deadline_ns < 0 ? 1000000 : deadline_ns - static_cast<int64_t>(host::uptime_ns());
            if (left > 0)
                host::sleep_for(0, static_cast<uint64_t>(std::min<int64_t>(left, 1000000)));
            return false;
        }
        std::vector<host::EVENT> queue;
        // Shows a test whether the scripted source passed a wait on to this one.
        int waits = 0;
    };

    // A script that is refused fails the test but doesn't stop it; the steps then come back empty.
    std::deque<host::SCRIPT_STEP> parsed(const std::string& text)
    {
        std::deque<host::SCRIPT_STEP> steps;
        std::string error;
        EXPECT_TRUE(host::parse_event_script(text, steps, error)) << error;
        return steps;
    }

    // Waits as the program's loop does (a tick's worth each) until an
    // event comes; gives up after many waits.
    bool next_event(host::EVENT_SOURCE& source, host::EVENT& event, int max_waits = 5000)
    {
        // A wait that ends empty is normal while a step is held, so only a long run of them counts
        // as failure. At 1 ms each, the default gives a stuck script some five seconds before the
        // test fails instead of hanging.
        for (int i = 0; i < max_waits; ++i)
            if (source.wait(event, 1))
                return true;
        return false;
    }
}

TEST(ScriptEvents, ReaderTurnsStepsIntoEvents)
{
    const auto steps = parsed("# a comment\n"
                              "\n"
                              "  until button 4   \n"
                              "click 0 120 -7\n"
                              "key 40\n"
                              "text héllo\n"
                              "move 4 1 2\n"
                              "after 250\n"
                              "note done now\n"
                              "quit\n");
    using K = host::SCRIPT_STEP::KIND;
    using E = host::EVENT_KIND;
    // For steps that are not events only the kind and line are compared; their other columns, QUIT
    // among them, are fillers. A window of -1 means that the event names none.
    struct WANT
    {
        K kind;
        E event;
        int32_t window, x, y;
        uint32_t line;
    } want[] = {{K::UNTIL, E::QUIT, -1, 0, 0, 3},
                {K::EVENT, E::MOUSE_DOWN, 0, 120, -7, 4},
                {K::AFTER, E::QUIT, -1, 0, 0, 4},
                {K::EVENT, E::MOUSE_UP, 0, 120, -7, 4},
                {K::EVENT, E::KEY_DOWN, -1, 0, 0, 5},
                {K::EVENT, E::KEY_UP, -1, 0, 0, 5},
                {K::EVENT, E::TEXT_INPUT, -1, 0, 0, 6},
                {K::EVENT, E::MOUSE_MOTION, 4, 1, 2, 7},
                {K::AFTER, E::QUIT, -1, 0, 0, 8},
                {K::NOTE, E::QUIT, -1, 0, 0, 9},
                {K::EVENT, E::QUIT, -1, 0, 0, 10}};
    ASSERT_EQ(steps.size(), std::size(want));
    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].kind, want[i].kind);
        EXPECT_EQ(steps[i].line, want[i].line);
        if (want[i].kind != K::EVENT)
            continue;
        EXPECT_EQ(steps[i].event.kind, want[i].event);
        EXPECT_EQ(steps[i].window, want[i].window);
        EXPECT_EQ(steps[i].event.x, want[i].x);
        EXPECT_EQ(steps[i].event.y, want[i].y);
    }
    EXPECT_EQ(steps[0].text, "button 4") << "the condition is the rest of the line, trimmed";
    EXPECT_EQ(steps[1].event.button, host::MOUSE_BUTTON_LEFT);
    EXPECT_EQ(steps[4].event.key, 40);
    EXPECT_STREQ(steps[6].event.text, "héllo");
    EXPECT_EQ(steps[8].ms, 250u);
    EXPECT_EQ(steps[9].text, "done now");
}

// Several rows sit just past what the reader takes: window 5 where 4 is the last, a text of 34
// bytes where 31 fit, a number with letters after it. The "until" row shows that a blank line
// still counts towards the number in the message.
TEST(ScriptEvents, ReaderRefusesBadLinesWithTheirNumber)
{
    struct CASE
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"jump 1\n", "line 1: unknown step"},
        {"after\n", "line 1: after takes a number of milliseconds"},
        {"after -5\n", "line 1: after takes a number of milliseconds"},
        {"after 10ms\n", "line 1: after takes a number of milliseconds"},
        {"\nuntil\n", "line 2: until and note take a text"},
        {"click 0 1\n", "line 1: a pointer step takes a window (0 to 4) and x, y"},
        {"click 5 1 1\n", "line 1: a pointer step takes a window (0 to 4) and x, y"},
        {"down 0 1 99999\n", "line 1: a pointer step takes a window (0 to 4) and x, y"},
        {"key\n", "line 1: key takes a key code"},
        {"key 0\n", "line 1: key takes a key code"},
        {"text two words\n", "line 1: text takes one word of at most 31 bytes"},
        {"text 0123456789012345678901234567890123\n", "line 1: text takes one word of at most 31 bytes"},
        {"quit now\n", "line 1: quit takes nothing"},
    };
    for (const CASE& c : cases)
    {
        std::deque<host::SCRIPT_STEP> steps;
        // One step is there beforehand, so a reader that cleared the list or added to it before
        // failing would show in the size below.
        steps.resize(1);
        std::string error;
        EXPECT_FALSE(host::parse_event_script(c.text, steps, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(steps.size(), 1u) << "a refused script leaves the steps as they were";
    }
}

TEST(ScriptEvents, EventsComeInOrderWithTheDesktopsBetween)
{
    QUEUE_SOURCE desktop;
    host::EVENT own;
    own.kind = host::EVENT_KIND::KEY_DOWN;
    own.key = 7;
    // Queued before the first wait, so both sources have an event ready and the press comes first
    // by rule, not by chance.
    desktop.queue.push_back(own);

    int windows_asked = 0;
    host::SCRIPT_EVENT_SOURCE source(desktop, parsed("click 2 10 20\nkey 41\n"));
    // Only its address is used, as a window that the events can be compared with.
    int marker = 0;
    // Scripts name windows by index; this turns an index into the window when an event needs it.
    // Any index but 2 would give null and fail the checks on the click.
    source.set_window_of([&](int32_t index) -> void* {
        ++windows_asked;
        return index == 2 ? &marker : nullptr;
    });

    std::vector<host::EVENT> seen;
    host::EVENT e;
    while (seen.size() < 5 && next_event(source, e))
        seen.push_back(e);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].kind, host::EVENT_KIND::MOUSE_DOWN) << "a due scripted event comes first";
    EXPECT_EQ(seen[0].window, &marker);
    EXPECT_EQ(seen[0].x, 10);
    EXPECT_EQ(seen[0].y, 20);
    EXPECT_EQ(seen[1].kind, host::EVENT_KIND::KEY_DOWN) << "the desktop's event while the click is held";
    EXPECT_EQ(seen[1].key, 7);
    EXPECT_EQ(seen[2].kind, host::EVENT_KIND::MOUSE_UP);
    EXPECT_EQ(seen[2].window, &marker);
    EXPECT_EQ(seen[3].kind, host::EVENT_KIND::KEY_DOWN);
    EXPECT_EQ(seen[3].key, 41);
    EXPECT_EQ(seen[3].window, nullptr) << "a key names no window";
    EXPECT_EQ(seen[4].kind, host::EVENT_KIND::KEY_UP);
    // Once for the press and once for the release: the window is looked up anew for each event.
    // The two key events carry no index and never ask.
    EXPECT_EQ(windows_asked, 2);
    EXPECT_EQ(source.pending(), 0u);
}

TEST(ScriptEvents, PressAndReleaseOfAClickHaveAnEmptyWaitBetween)
{
    // However long the program's ticks take, the release never follows the
    // press without a wait that ended empty: the tick that sees the press.
    QUEUE_SOURCE desktop;
    host::SCRIPT_EVENT_SOURCE source(desktop, parsed("click 0 1 1\n"));
    host::EVENT e;
    // With a timeout of 0 the press must be due at the very first wait.
    ASSERT_TRUE(source.wait(e, 0));
    EXPECT_EQ(e.kind, host::EVENT_KIND::MOUSE_DOWN);
    host::sleep_for(0, 150000000);  // longer than the click's gap
    // This empty wait is what frees the release. Time alone is not enough: a program that reads
    // all its events before it acts would otherwise get press and release in one tick and never
    // see the button down.
    EXPECT_FALSE(source.wait(e, 0)) << "the gap has passed, but no tick has run since the press";
    ASSERT_TRUE(next_event(source, e));
    EXPECT_EQ(e.kind, host::EVENT_KIND::MOUSE_UP);
}

TEST(ScriptEvents, UntilWaitsForTheConditionAndIsAskedOnEveryWait)
{
    QUEUE_SOURCE desktop;
    host::SCRIPT_EVENT_SOURCE source(desktop, parsed("note start\nuntil ready 3\nquit\n"));
    std::vector<std::string> asked;
    bool ready = false;
    // Gets the text after "until" as written. The flag is captured by reference, so the test can
    // make the condition true between two waits.
    source.set_condition([&](const std::string& condition) {
        asked.push_back(condition);
        return ready;
    });
    std::vector<std::string> log;
    source.set_log([&](const host::SCRIPT_STEP& step, bool done) {
        log.push_back(std::to_string(step.line) + (done ? " done" : " begun"));
    });

    host::EVENT e;
    // The note passes without an event, so the first wait already reaches the condition. Each wait
    // must ask at least once; it may ask more often, hence "at least five" below.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(source.wait(e, 2));
    EXPECT_GE(asked.size(), 5u);
    EXPECT_EQ(asked.front(), "ready 3");
    ready = true;
    ASSERT_TRUE(next_event(source, e));
    EXPECT_EQ(e.kind, host::EVENT_KIND::QUIT);
    // Each step is logged as begun and as done, in script order, also those that give no event.
    // The condition is begun once, however often it is asked, and the quit is already done when
    // its event is handed out.
    EXPECT_EQ(log, (std::vector<std::string>{"1 begun", "1 done", "2 begun", "2 done", "3 begun", "3 done"}));

    // Run out: only the inner source is left.
    const int before = desktop.waits;
    // Exactly one inner wait for one outer wait: with no steps left the source neither polls nor
    // adds waits of its own.
    EXPECT_FALSE(source.wait(e, 0));
    EXPECT_EQ(desktop.waits, before + 1);
}

// No condition callback is set here. The step must then hold the script back, not let it through:
// a quit that came early would end a run before what it waits for had happened.
TEST(ScriptEvents, AConditionWithoutAnAnswerNeverHolds)
{
    QUEUE_SOURCE desktop;
    host::SCRIPT_EVENT_SOURCE source(desktop, parsed("until anything\nquit\n"));
    host::EVENT e;
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(source.wait(e, 1));
    // The step being waited on still counts as pending, together with the quit behind it.
    EXPECT_EQ(source.pending(), 2u);
}

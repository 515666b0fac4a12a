// The program entry's body and the event loop: events are handled as they
// come, and between them the tick timer calls the application's monitor().
#include "tarn_libs/platform/code/platform_main.h"

#include "tarn_libs/platform/code/linux/platform_state.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/tarn_application.h"

#include "host/events.h"
#include "host/shell.h"

PLATFORM_STATE& platform_state()
{
    static PLATFORM_STATE state;
    return state;
}

namespace
{
    constexpr int64_t NS_PER_MS = 1000000;

    // The tick timer, on the uptime clock in nanoseconds: deadlines kept in
    // whole milliseconds of a truncated clock fire anywhere within the
    // millisecond after they are due, which alone made the ticks' gaps wander
    // by about 0.4 ms. A one-shot timer (interval 0) fires once at its time;
    // a repeating one keeps its cadence from its first time, whatever the
    // ticks cost, and skips the fires it missed.
    class TICK_TIMER
    {
    public:
        void install(int64_t now, int32_t interval_ms)
        {
            armed = true;
            interval = interval_ms * NS_PER_MS;
            due = now + interval;
        }

        // When it fires; -1 when not armed.
        int64_t deadline() const { return armed ? due : -1; }

        // True when it fires now; the timer then moves on or disarms.
        bool fire(int64_t now)
        {
            if (!armed || now < due)
                return false;
            if (interval == 0)
                armed = false;
            else
                due += ((now - due) / interval + 1) * interval;
            return true;
        }

    private:
        bool armed = false;
        int64_t due = 0;
        int64_t interval = 0;
    };

    int64_t now_ns()
    {
        return static_cast<int64_t>(host::uptime_ns());
    }

    // Input that the controls poll as state (a mouse button held, the last
    // special key), which a later event of the same kind would overwrite
    // before any tick had seen it.
    bool changes_polled_input(const host::EVENT& event)
    {
        switch (event.kind)
        {
        case host::EVENT_KIND::MOUSE_DOWN:
        case host::EVENT_KIND::MOUSE_UP:
            return true;
        case host::EVENT_KIND::KEY_DOWN:
            return !host::KEY::is_modifier(event.key);
        default:
            return false;
        }
    }

    class EVENT_LOOP
    {
    public:
        explicit EVENT_LOOP(host::EVENT_SOURCE& events) : events(events) {}

        void run()
        {
            PLATFORM_STATE& state = platform_state();
            std::deque<host::EVENT>& held = state.held_events;
            held.clear();
            state.last_input_ms = get_ms_count();
            // The first tick comes as soon as the loop waits.
            last_rate = 0;
            timer.install(now_ns(), 0);
            while (!state.window_aborted)
            {
                host::EVENT event;
                if (!held.empty() && !awaiting_tick)
                {
                    event = held.front();
                    held.pop_front();
                    dispatch(event);
                }
                else if (events.wait_until(event, timer.deadline()))
                {
                    // Nothing is held unless a tick is awaited: the event
                    // waits behind what is.
                    if (awaiting_tick)
                        held.push_back(event);
                    else
                        dispatch(event);
                }
                // The time of the last input, as the idle time gives it.
                GLOBAL_INPUT::record_input(state.last_input_ms);
                if (state.window_aborted)
                    break;
                if (timer.fire(now_ns()))
                {
                    tick();
                    awaiting_tick = false;
                }
            }
            held.clear();
        }

    private:
        // A press and its release that come between two ticks (a tap on a
        // touchpad, a click sent by a tool) would leave the button state
        // as it was, and a Tab followed at once by Return would leave only
        // the Return: after such an event, the events behind it wait, in
        // order, until a tick has seen it.
        void dispatch(const host::EVENT& event)
        {
            dispatch_event(event);
            if (changes_polled_input(event))
                awaiting_tick = true;
        }

        void tick()
        {
            PLATFORM_STATE& state = platform_state();
            // Without an application object there is nothing left to drive.
            TARN_APPLICATION* app = TARN_APPLICATION::get_instance();
            const bool ok = app != nullptr && app->monitor();
            state.window_aborted = ok ? 0 : 1;
            rearm(state.events_something_done ? 0 : TICK_MS);
            state.events_something_done = 0;
        }

        // A repeating timer at the same rate is left alone, so its cadence
        // holds; a change of rate installs it anew from now.
        void rearm(int32_t rate)
        {
            if (rate == last_rate && rate != 0)
                return;
            last_rate = rate;
            timer.install(now_ns(), rate);
        }

        host::EVENT_SOURCE& events;
        TICK_TIMER timer;
        int32_t last_rate = 0;
        // An event of polled input was handled since the last tick.
        bool awaiting_tick = false;
    };
}

int run_platform_main(int argc, char** argv, host::EVENT_SOURCE& events, const CORE_RUNTIME_CALLS& core)
{
    HXCORE::RESULT result = core.initialise();
    if (result.failed())
        return result.get_value();

    PLATFORM_STATE& state = platform_state();
    state.window_aborted = 0;
    state.events_something_done = 0;
    TARN_APPLICATION::create(static_cast<int16_t>(argc), argv);
    state.quit_handler_installed = true;

    result = core.startup();
    if (result.succeeded())
        EVENT_LOOP(events).run();

    state.window_aborted = 1;
    state.quit_handler_installed = false;
    TARN_APPLICATION::shutdown();
    core.shutdown();
    return result.get_value();
}

// The program entry's body and the event loop: events are handled as they
// come, and between them the tick timer calls the application's monitor().
#include "tarn_libs/platform/code/platform_main.h"

#include "tarn_libs/platform/code/linux/platform_state.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/tarn_application.h"

#include "host/events.h"

PLATFORM_STATE& platform_state()
{
    static PLATFORM_STATE state;
    return state;
}

namespace
{
    // The tick timer on the millisecond clock: a one-shot timer (interval 0)
    // fires once at its time; a repeating one keeps its cadence from its
    // first time, whatever the ticks cost, and skips the fires it missed.
    class TICK_TIMER
    {
    public:
        void install(uint32_t now, int32_t interval)
        {
            armed = true;
            due = now + static_cast<uint32_t>(interval);
            this->interval = interval;
        }

        // Milliseconds until it fires (0: due); -1 when not armed.
        int32_t wait_ms(uint32_t now) const
        {
            if (!armed)
                return -1;
            const int32_t left = static_cast<int32_t>(due - now);  // wrap-safe
            return left > 0 ? left : 0;
        }

        // True when it fires now; the timer then moves on or disarms.
        bool fire(uint32_t now)
        {
            if (!armed || static_cast<int32_t>(now - due) < 0)
                return false;
            if (interval == 0)
                armed = false;
            else
                while (static_cast<int32_t>(now - due) >= 0)
                    due += static_cast<uint32_t>(interval);
            return true;
        }

    private:
        bool armed = false;
        uint32_t due = 0;
        int32_t interval = 0;
    };

    class EVENT_LOOP
    {
    public:
        explicit EVENT_LOOP(host::EVENT_SOURCE& events) : events(events) {}

        void run()
        {
            PLATFORM_STATE& state = platform_state();
            state.last_input_ms = get_ms_count();
            // The first tick comes as soon as the loop waits.
            last_rate = 0;
            timer.install(get_ms_count(), 0);
            while (!state.window_aborted)
            {
                host::EVENT event;
                if (events.wait(event, timer.wait_ms(get_ms_count())))
                    dispatch_event(event);
                // The time of the last input, as the idle time gives it.
                GLOBAL_INPUT::record_input(state.last_input_ms);
                if (state.window_aborted)
                    break;
                if (timer.fire(get_ms_count()))
                    tick();
            }
        }

    private:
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
            timer.install(get_ms_count(), rate);
        }

        host::EVENT_SOURCE& events;
        TICK_TIMER timer;
        int32_t last_rate = 0;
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

// An event source for driving a whole program in real time: the desktop's
// own events pass through, and a script adds clicks, keys and text at real
// times or once a named condition holds. It fits programs whose other
// threads keep real time (a network worker with time-outs), where the
// settable clock of SCRIPTED_EVENT_SOURCE cannot be used.
//
// Promises:
// - Main thread only, like every EVENT_SOURCE. Conditions are asked from
//   wait(), so on the main thread between the program's ticks.
// - One scripted event per wait; a wait that hands one out returns at once.
// - "after" lets at least its time pass and at least one wait end without
//   an event, so a press and its release never fall into the same tick.
// - When the script has run out, the source is the inner source alone.
//
// A script is text, one step a line; blanks separate words, "#" starts a
// comment line:
//   after MS             MS milliseconds of real time after the step before
//   until CONDITION...   wait until the program says the condition holds
//                        (the rest of the line, as it stands, names it)
//   click W X Y          left press, "after 100", release at X, Y of window W
//   down W X Y | up W X Y | move W X Y
//   key CODE             press and release of a key (USB usage number)
//   text WORD            typed text, at most 31 bytes of UTF-8
//   quit                 the user asks the program to end
//   note TEXT...         the text is reported, as a step of the log
#pragma once

#include "host/events.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace host
{
    struct SCRIPT_STEP
    {
        enum class KIND : uint8_t
        {
            AFTER,
            UNTIL,
            EVENT,
            NOTE
        };
        KIND kind = KIND::EVENT;
        uint32_t ms = 0;       // AFTER
        std::string text;      // UNTIL: the condition; NOTE: the text
        int32_t window = -1;   // EVENT: the window index, -1 for none
        EVENT event;           // EVENT
        uint32_t line = 0;     // where it stands in the script
    };

    // The steps of a script, or false with error set to "line N: reason".
    bool parse_event_script(const std::string& text, std::deque<SCRIPT_STEP>& steps, std::string& error);

    class SCRIPT_EVENT_SOURCE final : public EVENT_SOURCE
    {
    public:
        // True once the named condition holds.
        using CONDITION = std::function<bool(const std::string& condition)>;
        // The window handle events of window index go to (null: none yet).
        using WINDOW_OF = std::function<void*(int32_t index)>;
        // Told when a step is reached and when it is done.
        using LOG = std::function<void(const SCRIPT_STEP& step, bool done)>;

        SCRIPT_EVENT_SOURCE(EVENT_SOURCE& inner, std::deque<SCRIPT_STEP> steps);

        void set_condition(CONDITION answer) { condition = std::move(answer); }
        void set_window_of(WINDOW_OF answer) { window_of = std::move(answer); }
        void set_log(LOG answer) { log = std::move(answer); }

        bool wait(EVENT& event, int32_t timeout_ms) override;
        bool wait_until(EVENT& event, int64_t deadline_ns) override;

        size_t pending() const { return steps.size(); }

    private:
        // Hands out the next scripted event when one is due; else when the
        // script next needs a look (-1: never, only the inner source).
        bool next_scripted(EVENT& event, int64_t now, int64_t& next_look);

        EVENT_SOURCE& inner;
        std::deque<SCRIPT_STEP> steps;
        CONDITION condition;
        WINDOW_OF window_of;
        LOG log;
        // The current step was announced; for AFTER, when it started and
        // whether a wait has ended empty since.
        bool started = false;
        int64_t started_ns = 0;
        bool empty_wait_seen = false;
        // When the last step ended; -1 before the first.
        int64_t previous_done_ns = -1;
    };
}

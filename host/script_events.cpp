// The real-time scripted event source and its script reader.
#include "host/script_events.h"

#include "host/shell.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace host
{
    namespace
    {
        // Turns a text script into a queue of steps and plays it into a program's event loop
        // alongside the real events. parse_event_script does all the checking up front, so the
        // player meets only complete steps. In each round wait_until first asks next_scripted for
        // a due event, and otherwise lets the inner source wait until the script needs another
        // look or the program's deadline comes, whichever is first. The front of the queue is the
        // current step, and its start time and flags are reset whenever it is popped.
        constexpr int64_t NS_PER_MS = 1000000;
        // How often a condition is asked while the program waits: often
        // enough to follow a 15 ms tick, rarely enough to cost nothing.
        constexpr int64_t CONDITION_POLL_NS = 5 * NS_PER_MS;
        // The gap between the press and the release of a click.
        constexpr uint32_t CLICK_MS = 100;

        int64_t now_ns()
        {
            return static_cast<int64_t>(uptime_ns());
        }

        bool number(const std::string& word, int64_t low, int64_t high, int64_t& value)
        {
            // strtoll reads an empty word as 0 with end on the terminator, which would pass the
            // tests below.
            if (word.empty())
                return false;
            errno = 0;
            char* end = nullptr;
            const long long parsed = std::strtoll(word.c_str(), &end, 10);
            // The whole word must be the number, so "12x" is refused, as is a value too large for
            // strtoll, which sets errno. On failure value is left alone.
            if (errno != 0 || *end != '\0' || parsed < low || parsed > high)
                return false;
            value = parsed;
            return true;
        }

        // The rest of the line after its first word, blanks trimmed.
        std::string rest_of(const std::string& line, const std::string& first)
        {
            // The first word has only blanks before it, so the first match is the word itself. For
            // "note  hi there " the search goes on from 4, begin is 6 and end is 13, giving the 8
            // characters "hi there"; the blanks inside are kept. A "\r" from a CRLF line is
            // trimmed too.
            const size_t at = line.find(first) + first.size();
            const size_t begin = line.find_first_not_of(" \t", at);
            if (begin == std::string::npos)
                return "";
            const size_t end = line.find_last_not_of(" \t\r");
            return line.substr(begin, end + 1 - begin);
        }

        SCRIPT_STEP event_step(EVENT_KIND kind, int32_t window, int32_t x, int32_t y, uint32_t line)
        {
            SCRIPT_STEP step;
            step.kind = SCRIPT_STEP::KIND::EVENT;
            step.window = window;
            step.event.kind = kind;
            step.event.x = x;
            step.event.y = y;
            // Only presses and releases name a button; for other kinds the field keeps its
            // default.
            if (kind == EVENT_KIND::MOUSE_DOWN || kind == EVENT_KIND::MOUSE_UP)
                step.event.button = MOUSE_BUTTON_LEFT;
            step.line = line;
            return step;
        }
    }

    bool parse_event_script(const std::string& text, std::deque<SCRIPT_STEP>& steps, std::string& error)
    {
        // Steps are gathered here and moved out at the very end, so a script with an error leaves
        // the caller's queue as it was.
        std::deque<SCRIPT_STEP> out;
        std::istringstream lines(text);
        std::string line;
        uint32_t number_of_line = 0;
        // Captures by reference, so it reports the line being read. It returns false to let a
        // caller set the error and leave in one statement.
        auto fail = [&](const char* reason) {
            error = "line " + std::to_string(number_of_line) + ": " + reason;
            return false;
        };
        while (std::getline(lines, line))
        {
            // Counted before blank and comment lines are skipped, so the number matches the script
            // as an editor shows it.
            ++number_of_line;
            std::istringstream words_in(line);
            std::vector<std::string> words;
            for (std::string word; words_in >> word;)
                words.push_back(word);
            if (words.empty() || words[0][0] == '#')
                continue;
            const std::string& verb = words[0];
            int64_t a = 0, b = 0, c = 0;
            if (verb == "after")
            {
                if (words.size() != 2 || !number(words[1], 0, INT32_MAX, a))
                    return fail("after takes a number of milliseconds");
                SCRIPT_STEP step;
                step.kind = SCRIPT_STEP::KIND::AFTER;
                step.ms = static_cast<uint32_t>(a);
                step.line = number_of_line;
                out.push_back(step);
            }
            else if (verb == "until" || verb == "note")
            {
                if (words.size() < 2)
                    return fail("until and note take a text");
                SCRIPT_STEP step;
                step.kind = verb == "until" ? SCRIPT_STEP::KIND::UNTIL : SCRIPT_STEP::KIND::NOTE;
                step.text = rest_of(line, verb);
                step.line = number_of_line;
                out.push_back(step);
            }
            else if (verb == "click" || verb == "down" || verb == "up" || verb == "move")
            {
                if (words.size() != 4 || !number(words[1], 0, 4, a) || !number(words[2], -32768, 32767, b) ||
                    !number(words[3], -32768, 32767, c))
                    return fail("a pointer step takes a window (0 to 4) and x, y");
                const auto window = static_cast<int32_t>(a);
                const auto x = static_cast<int32_t>(b), y = static_cast<int32_t>(c);
                // A click passes through three of these branches: "click 0 10 20" queues a press,
                // a 100 ms pause and a release, all with the same line number.
                if (verb == "move")
                    out.push_back(event_step(EVENT_KIND::MOUSE_MOTION, window, x, y, number_of_line));
                if (verb == "click" || verb == "down")
                    out.push_back(event_step(EVENT_KIND::MOUSE_DOWN, window, x, y, number_of_line));
                if (verb == "click")
                {
                    SCRIPT_STEP pause;
                    pause.kind = SCRIPT_STEP::KIND::AFTER;
                    pause.ms = CLICK_MS;
                    pause.line = number_of_line;
                    out.push_back(pause);
                }
                if (verb == "click" || verb == "up")
                    out.push_back(event_step(EVENT_KIND::MOUSE_UP, window, x, y, number_of_line));
            }
            else if (verb == "key")
            {
                if (words.size() != 2 || !number(words[1], 1, 1023, a))
                    return fail("key takes a key code");
                for (EVENT_KIND kind : {EVENT_KIND::KEY_DOWN, EVENT_KIND::KEY_UP})
                {
                    // Window index -1 means the event names no window, so the player hands it out
                    // with a null handle.
                    SCRIPT_STEP step = event_step(kind, -1, 0, 0, number_of_line);
                    step.event.key = static_cast<int32_t>(a);
                    out.push_back(step);
                }
            }
            else if (verb == "text")
            {
                // The size must stay below the field's, because the copy below includes the
                // terminating zero.
                if (words.size() != 2 || words[1].size() >= sizeof(EVENT::text))
                    return fail("text takes one word of at most 31 bytes");
                SCRIPT_STEP step = event_step(EVENT_KIND::TEXT_INPUT, -1, 0, 0, number_of_line);
                std::memcpy(step.event.text, words[1].c_str(), words[1].size() + 1);
                out.push_back(step);
            }
            else if (verb == "quit")
            {
                if (words.size() != 1)
                    return fail("quit takes nothing");
                out.push_back(event_step(EVENT_KIND::QUIT, -1, 0, 0, number_of_line));
            }
            else
                return fail("unknown step");
        }
        steps = std::move(out);
        return true;
    }

    // In the initialisers the names in parentheses are the parameters. The inner source is held by
    // reference, so it must outlive this object.
    SCRIPT_EVENT_SOURCE::SCRIPT_EVENT_SOURCE(EVENT_SOURCE& inner, std::deque<SCRIPT_STEP> steps)
        : inner(inner), steps(std::move(steps))
    {
    }

    bool SCRIPT_EVENT_SOURCE::wait(EVENT& event, int32_t timeout_ms)
    {
        // Turns a relative time-out into an absolute deadline, so the rounds in wait_until do not
        // stretch it. A negative time-out becomes -1, no deadline.
        return wait_until(event, timeout_ms < 0 ? -1 : now_ns() + timeout_ms * NS_PER_MS);
    }

    bool SCRIPT_EVENT_SOURCE::next_scripted(EVENT& event, int64_t now, int64_t& next_look)
    {
        next_look = -1;
        // Loops because a finished note, pause or condition yields no event: several can complete
        // in one call, until an event is handed out, a step is not yet done or the queue is empty.
        while (!steps.empty())
        {
            SCRIPT_STEP& step = steps.front();
            if (!started)
            {
                started = true;
                // Times count from the end of the step before, not from
                // the wait that happens to reach this one.
                started_ns = previous_done_ns >= 0 ? previous_done_ns : now;
                empty_wait_seen = false;
                if (log)
                    log(step, false);
            }
            bool done = false;
            switch (step.kind)
            {
            case SCRIPT_STEP::KIND::AFTER:
            {
                // If the step before ended at 2000 ms, "after 100" is due at 2100 ms, even when a
                // wait first reaches it at 2030. The very first step counts from the moment it is
                // reached.
                const int64_t due = started_ns + static_cast<int64_t>(step.ms) * NS_PER_MS;
                done = now >= due && empty_wait_seen;
                if (!done)
                    next_look = std::max(due, now);
                break;
            }
            case SCRIPT_STEP::KIND::UNTIL:
                // With no condition callback set the step is never done and the script stays here,
                // while inner events still pass through.
                done = condition && condition(step.text);
                if (!done)
                    next_look = now + CONDITION_POLL_NS;
                break;
            case SCRIPT_STEP::KIND::NOTE:
                done = true;
                break;
            case SCRIPT_STEP::KIND::EVENT:
                event = step.event;
                // The handle is looked up as the event goes out, not when the script is read, so a
                // window made in the meantime is found.
                event.window = step.window >= 0 && window_of ? window_of(step.window) : nullptr;
                // Logged before the pop, since step refers to the front of the queue and the pop
                // destroys it.
                if (log)
                    log(step, true);
                steps.pop_front();
                started = false;
                previous_done_ns = now;
                return true;
            }
            if (!done)
                return false;
            if (log)
                log(step, true);
            steps.pop_front();
            started = false;
            previous_done_ns = now;
        }
        return false;
    }

    bool SCRIPT_EVENT_SOURCE::wait_until(EVENT& event, int64_t deadline_ns)
    {
        for (;;)
        {
            const int64_t now = now_ns();
            int64_t next_look = -1;
            if (next_scripted(event, now, next_look))
                return true;
            // next_scripted leaves -1 only when the queue is empty, so the inner source then takes
            // the program's deadline unchanged.
            if (next_look < 0)
                return inner.wait_until(event, deadline_ns);
            // When the script's look comes first, an empty inner wait just starts another round
            // and the program does not hear of it. With a deadline 15 ms away and a condition
            // pending, looks fall at about 0, 5 and 10 ms; the next would be at 15, not before the
            // deadline, so that wait ends as the program's own.
            const bool script_first = deadline_ns < 0 || next_look < deadline_ns;
            if (inner.wait_until(event, script_first ? next_look : deadline_ns))
                return true;
            if (!script_first)
            {
                // The program's own time-out: it gets its tick.
                empty_wait_seen = true;
                return false;
            }
        }
    }
}

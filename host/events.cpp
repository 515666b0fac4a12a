// The SDL event pump and the scripted event source.
#include "host/events.h"

#include "host/shell.h"
#include "host/video.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <poll.h>

namespace host
{
    static_assert(KEY::RETURN == SDL_SCANCODE_RETURN && KEY::ESCAPE == SDL_SCANCODE_ESCAPE &&
                  KEY::BACKSPACE == SDL_SCANCODE_BACKSPACE && KEY::TAB == SDL_SCANCODE_TAB &&
                  KEY::F1 == SDL_SCANCODE_F1 && KEY::F12 == SDL_SCANCODE_F12 && KEY::INSERT == SDL_SCANCODE_INSERT &&
                  KEY::HOME == SDL_SCANCODE_HOME && KEY::PAGE_UP == SDL_SCANCODE_PAGEUP &&
                  KEY::DELETE == SDL_SCANCODE_DELETE && KEY::END == SDL_SCANCODE_END &&
                  KEY::PAGE_DOWN == SDL_SCANCODE_PAGEDOWN && KEY::RIGHT == SDL_SCANCODE_RIGHT &&
                  KEY::LEFT == SDL_SCANCODE_LEFT && KEY::DOWN == SDL_SCANCODE_DOWN && KEY::UP == SDL_SCANCODE_UP);
    static_assert(KEY::PAD_CLEAR == SDL_SCANCODE_NUMLOCKCLEAR && KEY::PAD_DIVIDE == SDL_SCANCODE_KP_DIVIDE &&
                  KEY::PAD_MULTIPLY == SDL_SCANCODE_KP_MULTIPLY && KEY::PAD_SUBTRACT == SDL_SCANCODE_KP_MINUS &&
                  KEY::PAD_ADD == SDL_SCANCODE_KP_PLUS && KEY::PAD_ENTER == SDL_SCANCODE_KP_ENTER &&
                  KEY::PAD_1 == SDL_SCANCODE_KP_1 && KEY::PAD_9 == SDL_SCANCODE_KP_9 &&
                  KEY::PAD_0 == SDL_SCANCODE_KP_0 && KEY::PAD_DECIMAL == SDL_SCANCODE_KP_PERIOD);
    static_assert(KEY::LEFT_CONTROL == SDL_SCANCODE_LCTRL && KEY::LEFT_SHIFT == SDL_SCANCODE_LSHIFT &&
                  KEY::LEFT_ALT == SDL_SCANCODE_LALT && KEY::LEFT_GUI == SDL_SCANCODE_LGUI &&
                  KEY::RIGHT_GUI == SDL_SCANCODE_RGUI && KEY::A == SDL_SCANCODE_A && KEY::Z == SDL_SCANCODE_Z &&
                  KEY::DIGIT_1 == SDL_SCANCODE_1 && KEY::DIGIT_0 == SDL_SCANCODE_0 &&
                  KEY::SPACE == SDL_SCANCODE_SPACE);
    static_assert(MOUSE_BUTTON_LEFT == SDL_BUTTON_LEFT && MOUSE_BUTTON_MIDDLE == SDL_BUTTON_MIDDLE &&
                  MOUSE_BUTTON_RIGHT == SDL_BUTTON_RIGHT && MOUSE_BUTTON_BACK == SDL_BUTTON_X1 &&
                  MOUSE_BUTTON_FORWARD == SDL_BUTTON_X2);
    static_assert(sizeof(EVENT::text) == SDL_TEXTINPUTEVENT_TEXT_SIZE);

    namespace
    {
        uint16_t modifiers_of(unsigned sdl)
        {
            uint16_t m = 0;
            if (sdl & KMOD_SHIFT)
                m |= MODIFIER_SHIFT;
            if (sdl & KMOD_CTRL)
                m |= MODIFIER_CONTROL;
            if (sdl & KMOD_ALT)
                m |= MODIFIER_ALT;
            if (sdl & KMOD_GUI)
                m |= MODIFIER_GUI;
            return m;
        }

        bool window_change_of(uint8_t sdl, WINDOW_CHANGE& change)
        {
            switch (sdl)
            {
            case SDL_WINDOWEVENT_SHOWN: change = WINDOW_CHANGE::SHOWN; return true;
            case SDL_WINDOWEVENT_HIDDEN: change = WINDOW_CHANGE::HIDDEN; return true;
            case SDL_WINDOWEVENT_EXPOSED: change = WINDOW_CHANGE::EXPOSED; return true;
            case SDL_WINDOWEVENT_MOVED: change = WINDOW_CHANGE::MOVED; return true;
            // SIZE_CHANGED comes for every change of size, RESIZED only for
            // those from outside, after it: one of them is enough.
            case SDL_WINDOWEVENT_SIZE_CHANGED: change = WINDOW_CHANGE::SIZE_CHANGED; return true;
            case SDL_WINDOWEVENT_MINIMIZED: change = WINDOW_CHANGE::MINIMISED; return true;
            case SDL_WINDOWEVENT_MAXIMIZED: change = WINDOW_CHANGE::MAXIMISED; return true;
            case SDL_WINDOWEVENT_RESTORED: change = WINDOW_CHANGE::RESTORED; return true;
            case SDL_WINDOWEVENT_FOCUS_GAINED: change = WINDOW_CHANGE::FOCUS_GAINED; return true;
            case SDL_WINDOWEVENT_FOCUS_LOST: change = WINDOW_CHANGE::FOCUS_LOST; return true;
            case SDL_WINDOWEVENT_CLOSE: change = WINDOW_CHANGE::CLOSE; return true;
            default: return false;
            }
        }

        void* window_of(uint32_t id)
        {
            return id != 0 ? SDL_GetWindowFromID(id) : nullptr;
        }

        // Our event for an SDL event; false for the kinds the system has no
        // use for.
        bool convert(const SDL_Event& in, EVENT& out)
        {
            out = EVENT{};
            switch (in.type)
            {
            case SDL_QUIT:
                out.kind = EVENT_KIND::QUIT;
                return true;
            case SDL_WINDOWEVENT:
                out.kind = EVENT_KIND::WINDOW;
                out.window = window_of(in.window.windowID);
                out.x = in.window.data1;
                out.y = in.window.data2;
                return window_change_of(in.window.event, out.change);
            case SDL_MOUSEMOTION:
                out.kind = EVENT_KIND::MOUSE_MOTION;
                out.window = window_of(in.motion.windowID);
                out.x = in.motion.x;
                out.y = in.motion.y;
                out.modifiers = modifiers_of(SDL_GetModState());
                return true;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                out.kind = in.type == SDL_MOUSEBUTTONDOWN ? EVENT_KIND::MOUSE_DOWN : EVENT_KIND::MOUSE_UP;
                out.window = window_of(in.button.windowID);
                out.button = in.button.button;
                out.x = in.button.x;
                out.y = in.button.y;
                out.modifiers = modifiers_of(SDL_GetModState());
                return true;
            case SDL_MOUSEWHEEL:
            {
                out.kind = EVENT_KIND::MOUSE_WHEEL;
                out.window = window_of(in.wheel.windowID);
                // A "natural scrolling" setting flips the numbers, not the
                // meaning: positive stays away from the user.
                const int32_t sign = in.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
                out.x = sign * in.wheel.x;
                out.y = sign * in.wheel.y;
                out.modifiers = modifiers_of(SDL_GetModState());
                return true;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                out.kind = in.type == SDL_KEYDOWN ? EVENT_KIND::KEY_DOWN : EVENT_KIND::KEY_UP;
                out.window = window_of(in.key.windowID);
                out.key = in.key.keysym.scancode;
                if ((in.key.keysym.sym >= 'a' && in.key.keysym.sym <= 'z') ||
                    (in.key.keysym.sym >= '0' && in.key.keysym.sym <= '9'))
                    out.symbol = in.key.keysym.sym;
                out.repeat = in.key.repeat != 0;
                out.modifiers = modifiers_of(in.key.keysym.mod);
                return true;
            case SDL_TEXTINPUT:
                out.kind = EVENT_KIND::TEXT_INPUT;
                out.window = window_of(in.text.windowID);
                std::memcpy(out.text, in.text.text, sizeof out.text);
                out.text[sizeof out.text - 1] = '\0';
                return true;
            default:
                return false;
            }
        }

        // A video driver that can sleep until an event or the time-out.
        // Without one SDL would poll every millisecond.
        bool driver_can_wait()
        {
            if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
                return false;
            const char* driver = SDL_GetCurrentVideoDriver();
            return driver && !is_off_screen_driver(driver);
        }

        constexpr int64_t NS_PER_MS = 1000000;

        // Main thread only, as the pumps are: how many, and the clock at
        // the end of the last.
        uint64_t pumps = 0;
        int64_t last_pump = 0;
        // A QUIT has been handed out.
        bool quit_handed_out = false;

        class SDL_EVENT_SOURCE final : public EVENT_SOURCE
        {
        public:
            bool wait(EVENT& event, int32_t timeout_ms) override
            {
                const int64_t deadline =
                    timeout_ms < 0 ? -1 : static_cast<int64_t>(uptime_ns()) + timeout_ms * NS_PER_MS;
                return wait_until(event, deadline);
            }

            bool wait_until(EVENT& event, int64_t deadline_ns) override
            {
                start_events();
                // The sleeps are counted as well as the clock read, so that a
                // wait ends even under a test clock that nothing moves.
                int64_t budget = deadline_ns < 0 ? -1 : std::max<int64_t>(0, deadline_ns - now());
                for (;;)
                {
                    SDL_Event raw;
                    if (!next_raw(raw, deadline_ns, budget))
                        return false;
                    if (convert(raw, event))
                    {
                        quit_handed_out = quit_handed_out || event.kind == EVENT_KIND::QUIT;
                        return true;
                    }
                }
            }

        private:
            static int64_t now() { return static_cast<int64_t>(uptime_ns()); }

            // The next raw event, or false at the deadline; budget is what
            // is left of the wait by the sleeps' own count. Each pump asks
            // the display for what it has (on X11, several reads of its
            // socket, and SDL's own wait pumps twice more before it sleeps):
            // on an X display a wait pumps once and then sleeps on the
            // display's socket to the deadline itself, pumping again only
            // when the display has sent something. A tick's wait is then
            // one pump and one sleep.
            static bool next_raw(SDL_Event& raw, int64_t deadline, int64_t& budget)
            {
                if (deadline >= 0 && driver_can_wait())
                    if (const int socket = display_socket(); socket >= 0)
                        return next_raw_on(socket, raw, deadline, budget);
                constexpr int64_t POLL_NS = 25 * NS_PER_MS;
                // SDL's wait that just ran out pumped before it slept, and
                // anything that came while it slept would have woken it.
                bool just_pumped = false;
                for (;;)
                {
                    if (deadline < 0)
                    {
                        if (driver_can_wait())
                        {
                            ++pumps;
                            const bool got = SDL_WaitEvent(&raw) == 1;
                            last_pump = now();
                            return got;
                        }
                        if (pump(raw))
                            return true;
                        sleep_for(0, static_cast<uint64_t>(POLL_NS));
                        continue;
                    }
                    const int64_t to_deadline = deadline - now();
                    const int64_t left = std::min(to_deadline, budget);
                    // SDL waits whole milliseconds and may wake late by most
                    // of one: it sleeps to a millisecond short of the
                    // deadline (pumping first, so a queued event comes at
                    // once), and a sleep to the deadline covers the rest.
                    if (driver_can_wait() && left > 2 * NS_PER_MS)
                    {
                        const int64_t whole_ms = left / NS_PER_MS - 1;
                        const int64_t before = now();
                        ++pumps;
                        const bool got =
                            SDL_WaitEventTimeout(&raw, static_cast<int>(std::min<int64_t>(whole_ms, INT32_MAX))) == 1;
                        last_pump = now();
                        if (got)
                            return true;
                        budget -= std::max<int64_t>(now() - before, whole_ms * NS_PER_MS);
                        just_pumped = true;
                        continue;
                    }
                    if (!just_pumped && pump(raw))
                        return true;
                    just_pumped = false;
                    if (left <= 0)
                        return false;
                    const int64_t nap = std::min(left, POLL_NS);
                    budget -= nap;
                    // The last sleep goes to the deadline itself, not for a
                    // length worked out a moment before: the tick then comes
                    // as regularly as a plain sleep to the same deadline.
                    // Reached, the wait ends without another pump: what came
                    // meanwhile is the next wait's first event.
                    if (nap == to_deadline)
                    {
                        sleep_until_ns(deadline);
                        if (now() >= deadline)
                            return false;
                    }
                    else
                        sleep_for(0, static_cast<uint64_t>(nap));
                }
            }

            // The same wait on the X display's socket. A pump reads the
            // socket until it is empty and flushes what SDL has to send, so
            // nothing is left unseen when the sleep begins; whatever the
            // display sends afterwards wakes it, and so does a signal
            // (SIGINT's QUIT is made in the pump after). Without news from
            // the display there is nothing to pump for, except what SDL
            // does on its own clock inside a pump (a focus change it holds
            // back a moment, a flash to end, the QUIT of a signal that came
            // between two waits): a pump at least every PUMP_EVERY_NS sees
            // to that.
            static bool next_raw_on(int socket, SDL_Event& raw, int64_t deadline, int64_t& budget)
            {
                constexpr int64_t PUMP_EVERY_NS = 100 * NS_PER_MS;
                const int64_t since = now() - last_pump;  // below 0 when a test clock went back
                bool news = display_has_read_ahead() || since < 0 || since >= PUMP_EVERY_NS;
                for (;;)
                {
                    if (news ? pump(raw) : take(raw))
                        return true;
                    const int64_t left = std::min(deadline - now(), budget);
                    if (left <= 0)
                        return false;
                    pollfd display{socket, POLLIN, 0};
                    const timespec span{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
                    const int ready = ppoll(&display, 1, &span, nullptr);
                    if (ready > 0 || (ready < 0 && errno == EINTR))
                    {
                        news = true;
                        continue;
                    }
                    // Ran out (or cannot poll at all): the deadline is
                    // reached, by the clock or by the sleeps' own count.
                    budget -= left;
                    if (ready < 0 || now() >= deadline || budget <= 0)
                        return false;
                    news = false;
                }
            }

            // The first event SDL holds already, without asking the display.
            static bool take(SDL_Event& raw)
            {
                return SDL_PeepEvents(&raw, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
            }

            // The display's news into SDL's queue and the first event out;
            // a signal's QUIT is made inside the pump.
            static bool pump(SDL_Event& raw)
            {
                ++pumps;
                last_pump = now();
                SDL_PumpEvents();
                return SDL_PeepEvents(&raw, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
            }
        };
    }

    bool start_events()
    {
        if (SDL_WasInit(SDL_INIT_EVENTS) != 0)
            return true;
        // Closing the last window is the program's decision (its close box
        // asks should_close), not a quit request of its own.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        return SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    }

    void stop_desktop()
    {
        SDL_Quit();
    }

    uint64_t desktop_pumps()
    {
        return pumps;
    }

    bool desktop_quit_requested()
    {
        return quit_handed_out;
    }

    EVENT_SOURCE& desktop_events()
    {
        static SDL_EVENT_SOURCE source;
        return source;
    }

    SCRIPTED_EVENT_SOURCE::SCRIPTED_EVENT_SOURCE(uint64_t start_ms)
    {
        set_test_clock(start_ms);
    }

    void SCRIPTED_EVENT_SOURCE::add(uint64_t at_ms, const EVENT& event)
    {
        auto later = std::upper_bound(script.begin(), script.end(), at_ms,
                                      [](uint64_t t, const ENTRY& entry) { return t < entry.at_ms; });
        script.insert(later, ENTRY{at_ms, event});
    }

    bool EVENT_SOURCE::wait_until(EVENT& event, int64_t deadline_ns)
    {
        if (deadline_ns < 0)
            return wait(event, -1);
        const int64_t left = deadline_ns - static_cast<int64_t>(uptime_ns());
        if (left <= 0)
            return wait(event, 0);
        const int64_t ms = (left + NS_PER_MS - 1) / NS_PER_MS;
        return wait(event, static_cast<int32_t>(std::min<int64_t>(ms, INT32_MAX)));
    }

    bool SCRIPTED_EVENT_SOURCE::wait(EVENT& event, int32_t timeout_ms)
    {
        ++waits;
        const uint64_t now = uptime_ms();
        if (script.empty() && timeout_ms < 0)
        {
            event = EVENT{};
            event.kind = EVENT_KIND::QUIT;
            return true;
        }
        if (!script.empty() && (timeout_ms < 0 || script.front().at_ms <= now + static_cast<uint64_t>(timeout_ms)))
        {
            if (script.front().at_ms > now)
                advance_test_clock(script.front().at_ms - now);
            event = script.front().event;
            script.pop_front();
            return true;
        }
        advance_test_clock(static_cast<uint64_t>(timeout_ms));
        ++timeouts;
        return false;
    }
}

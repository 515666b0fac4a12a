// Input and window events from the desktop, behind an event-source seam:
// the SDL event pump for programs, a scripted source for tests.
//
// Promises:
// - An EVENT_SOURCE waits at most the time asked for and answers one event
//   or "none in time". It runs on the main thread only.
// - desktop_events() is the SDL event pump. start_events() starts only
//   SDL's event subsystem (no display is opened; windows start video
//   themselves, see host/video.h); from then on SIGINT and SIGTERM arrive
//   as QUIT. Waiting never spins: on a display that can wake a wait it
//   sleeps in SDL, or, on an X display with a window open, pumps the
//   display once and sleeps on its socket until the display sends
//   something or the deadline comes (one pump and one sleep for a wait in
//   which nothing happens); without one (the dummy driver, or no video at
//   all) it looks for events (a signal's QUIT among them) every 25 ms at
//   most, and at the end of a shorter wait. A wait to a deadline ends
//   within a sleep's overshoot of it, not a millisecond late: SDL's waits,
//   which count whole milliseconds, stop short of it and a sleep to the
//   deadline itself (absolute, as clock_nanosleep's TIMER_ABSTIME) covers
//   the rest; the socket's sleep is for the nanoseconds left.
// - SCRIPTED_EVENT_SOURCE hands out events at times of the settable clock
//   (host/shell.h) and moves that clock forward as a wait would take, so a
//   test run is exact and takes no real time.
// - Key codes are the USB keyboard usage numbers, which are SDL's scancodes:
//   a key is named by its place on the keyboard, not by what it types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace host
{
    enum class EVENT_KIND : uint8_t
    {
        QUIT,          // the user or the system asks the program to end
        WINDOW,        // change says what happened to window
        MOUSE_MOTION,  // x, y: pointer in window coordinates
        MOUSE_DOWN,    // button, x, y
        MOUSE_UP,
        MOUSE_WHEEL,   // x: horizontal, y: vertical steps, positive up
        KEY_DOWN,      // key, repeat
        KEY_UP,
        TEXT_INPUT     // text: UTF-8, zero-terminated
    };

    enum class WINDOW_CHANGE : uint8_t
    {
        SHOWN,
        HIDDEN,
        EXPOSED,       // its pixels must be presented again
        MOVED,         // x, y: new position
        SIZE_CHANGED,  // x, y: new width and height
        MINIMISED,
        MAXIMISED,
        RESTORED,
        FOCUS_GAINED,
        FOCUS_LOST,
        CLOSE          // the close box was clicked
    };

    // Modifier keys held at the time of the event.
    enum MODIFIER : uint16_t
    {
        MODIFIER_SHIFT = 0x1,
        MODIFIER_CONTROL = 0x2,
        MODIFIER_ALT = 0x4,
        MODIFIER_GUI = 0x8  // the "windows" or command key
    };

    // Mouse buttons as the desktop numbers them.
    enum MOUSE_BUTTON : uint8_t
    {
        MOUSE_BUTTON_LEFT = 1,
        MOUSE_BUTTON_MIDDLE = 2,
        MOUSE_BUTTON_RIGHT = 3,
        MOUSE_BUTTON_BACK = 4,
        MOUSE_BUTTON_FORWARD = 5
    };

    // Key codes (USB usage numbers) of the keys the system names.
    namespace KEY
    {
        constexpr int32_t A = 4;
        constexpr int32_t Z = 29;
        constexpr int32_t DIGIT_1 = 30;
        constexpr int32_t DIGIT_0 = 39;
        constexpr int32_t RETURN = 40;
        constexpr int32_t ESCAPE = 41;
        constexpr int32_t BACKSPACE = 42;
        constexpr int32_t TAB = 43;
        constexpr int32_t SPACE = 44;
        constexpr int32_t F1 = 58;  // F1 to F12 follow one another
        constexpr int32_t F12 = 69;
        constexpr int32_t INSERT = 73;
        constexpr int32_t HOME = 74;
        constexpr int32_t PAGE_UP = 75;
        constexpr int32_t DELETE = 76;
        constexpr int32_t END = 77;
        constexpr int32_t PAGE_DOWN = 78;
        constexpr int32_t RIGHT = 79;
        constexpr int32_t LEFT = 80;
        constexpr int32_t DOWN = 81;
        constexpr int32_t UP = 82;
        constexpr int32_t PAD_CLEAR = 83;  // Num Lock on most keyboards
        constexpr int32_t PAD_DIVIDE = 84;
        constexpr int32_t PAD_MULTIPLY = 85;
        constexpr int32_t PAD_SUBTRACT = 86;
        constexpr int32_t PAD_ADD = 87;
        constexpr int32_t PAD_ENTER = 88;
        constexpr int32_t PAD_1 = 89;  // keypad 1 to 9 follow one another
        constexpr int32_t PAD_9 = 97;
        constexpr int32_t PAD_0 = 98;
        constexpr int32_t PAD_DECIMAL = 99;
        constexpr int32_t LEFT_CONTROL = 224;
        constexpr int32_t LEFT_SHIFT = 225;
        constexpr int32_t LEFT_ALT = 226;
        constexpr int32_t LEFT_GUI = 227;
        constexpr int32_t RIGHT_CONTROL = 228;
        constexpr int32_t RIGHT_SHIFT = 229;
        constexpr int32_t RIGHT_ALT = 230;
        constexpr int32_t RIGHT_GUI = 231;

        constexpr bool is_modifier(int32_t key)
        {
            return key >= LEFT_CONTROL && key <= RIGHT_GUI;
        }
        constexpr bool is_keypad(int32_t key)
        {
            return key >= PAD_CLEAR && key <= PAD_DECIMAL;
        }
    }

    struct EVENT
    {
        EVENT_KIND kind = EVENT_KIND::QUIT;
        void* window = nullptr;  // the window it happened in; null: none or closed
        WINDOW_CHANGE change = WINDOW_CHANGE::SHOWN;
        int32_t x = 0, y = 0;
        uint8_t button = 0;
        uint16_t modifiers = 0;  // MODIFIER bits
        int32_t key = 0;
        // KEY_DOWN, KEY_UP: the letter ('a' to 'z') or digit the key types
        // on the user's layout without modifiers; 0 for any other key, or
        // a layout whose key there is no Latin letter (the place, key,
        // names it then).
        int32_t symbol = 0;
        bool repeat = false;     // a key held down sends its press again
        char text[32] = {};
    };

    class EVENT_SOURCE
    {
    public:
        virtual ~EVENT_SOURCE() = default;
        // Waits at most timeout_ms (negative: as long as it takes) for the
        // next event; false when none came in time.
        virtual bool wait(EVENT& event, int32_t timeout_ms) = 0;
        // The same up to deadline_ns on the uptime_ns() clock (negative: no
        // limit); false when none came before it. A source that can only
        // wait whole milliseconds rounds the wait up, never ending early.
        virtual bool wait_until(EVENT& event, int64_t deadline_ns);
    };

    // SDL's event subsystem only; safe to call more than once.
    bool start_events();
    // Ends SDL altogether (events, video, windows) at the end of a program.
    void stop_desktop();
    EVENT_SOURCE& desktop_events();
    // How many times desktop_events() has asked the display for its news
    // (each a few reads of its socket on X11): what a wait costs, counted.
    uint64_t desktop_pumps();
    // desktop_events() has handed out a QUIT (SIGINT, SIGTERM): the program
    // is on its way out from then on (a desktop box is no longer shown,
    // host/alert_box.h).
    bool desktop_quit_requested();

    class SCRIPTED_EVENT_SOURCE final : public EVENT_SOURCE
    {
    public:
        // Sets the settable clock to start_ms.
        explicit SCRIPTED_EVENT_SOURCE(uint64_t start_ms);

        // Queues event for the clock time at_ms (events at one time keep
        // the order they were added in); an event in the past comes at once.
        void add(uint64_t at_ms, const EVENT& event);

        // Hands out the next due event, moving the clock to its time. When
        // the script has run out, a wait without limit answers QUIT, so a
        // program under test always ends.
        bool wait(EVENT& event, int32_t timeout_ms) override;

        size_t pending() const { return script.size(); }
        // Waits so far, and how many of them ended without an event.
        uint32_t waits = 0;
        uint32_t timeouts = 0;

    private:
        struct ENTRY
        {
            uint64_t at_ms;
            EVENT event;
        };
        std::deque<ENTRY> script;
    };
}

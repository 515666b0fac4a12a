// The desktop's events as the program sees them: keys and text into the
// keyboard state, clicks, pointer and wheel into the mouse state, window
// changes into the windowed application, quit requests into the loop flag.
#include "tarn_libs/platform/tests/windowed_app_fixture.h"

#include "host/events.h"

#include <vector>

namespace
{
    // Only these four fields are set; the others keep what a default EVENT holds. The modifiers
    // are the whole set held at that moment, so a press of Shift itself carries the Shift bit.
    host::EVENT key(host::EVENT_KIND kind, int32_t code, uint16_t modifiers = 0, bool repeat = false)
    {
        host::EVENT e;
        e.kind = kind;
        e.key = code;
        e.modifiers = modifiers;
        e.repeat = repeat;
        return e;
    }

    // Takes UTF-8 bytes, not characters. strncpy fills the rest of the counted range with zeros
    // when the string is shorter, and its count leaves the last byte of the array unwritten.
    host::EVENT text(const char* utf8)
    {
        host::EVENT e;
        e.kind = host::EVENT_KIND::TEXT_INPUT;
        std::strncpy(e.text, utf8, sizeof e.text - 1);
        return e;
    }

    // x and y are a position for clicks and motion, but the amount turned for MOUSE_WHEEL, as
    // PointerAndWheel uses them. The window may be null where the event concerns no window.
    host::EVENT mouse(host::EVENT_KIND kind, void* window, int32_t x, int32_t y, uint8_t button = 0,
                      uint16_t modifiers = 0)
    {
        host::EVENT e;
        e.kind = kind;
        e.window = window;
        e.x = x;
        e.y = y;
        e.button = button;
        e.modifiers = modifiers;
        return e;
    }

    // What x and y mean depends on the change: the new size for SIZE_CHANGED, the new position for
    // MOVED. Changes that carry neither leave them 0.
    host::EVENT window_change(void* window, host::WINDOW_CHANGE change, int32_t x = 0, int32_t y = 0)
    {
        host::EVENT e;
        e.kind = host::EVENT_KIND::WINDOW;
        e.window = window;
        e.change = change;
        e.x = x;
        e.y = y;
        return e;
    }

    // A default EVENT is dispatched as a quit request, so these tests rely on the default kind
    // staying the quit kind.
    host::EVENT quit()
    {
        return host::EVENT{};
    }

    using K = host::EVENT_KIND;
}

// Adds nothing to its base; it gives these tests their own suite name. GoogleTest builds a new
// fixture object for each test, but values such as MOUSE::buttons and KEYBOARD::code are reached
// without an object and are not part of it.
class PlatformEvents : public PLATFORM_TEST
{
};

// A special key lands in the pending code and characters land in the typed queue; Return does
// both, so each case checks both places. The expected strings hold just their own case's
// characters, which relies on typed() emptying the queue as it reads it.
TEST_F(PlatformEvents, KeysBecomeSpecialKeysOrTextOnce)
{
    const uint16_t CTRL = host::MODIFIER_CONTROL, SHIFT = host::MODIFIER_SHIFT;
    struct CASE
    {
        const char* why;
        std::vector<host::EVENT> events;
        int32_t code;        // pending special key afterwards
        std::string queued;  // typed characters afterwards
    } cases[] = {
        {"Return presses KEY_RETURN and types a line feed", {key(K::KEY_DOWN, host::KEY::RETURN)}, KEY_RETURN, "\n"},
        {"keypad Enter is KEY_ENTER with a line feed", {key(K::KEY_DOWN, host::KEY::PAD_ENTER)}, KEY_ENTER, "\n"},
        {"keypad digits come only as text", {key(K::KEY_DOWN, host::KEY::PAD_1 + 6), text("7")}, KEY_NONE, "7"},
        {"keypad Clear is no special key", {key(K::KEY_DOWN, host::KEY::PAD_CLEAR)}, KEY_NONE, ""},
        {"a letter comes once, as text", {key(K::KEY_DOWN, host::KEY::A), text("a")}, KEY_NONE, "a"},
        {"Escape is a key and types nothing", {key(K::KEY_DOWN, host::KEY::ESCAPE)}, KEY_ESCAPE, ""},
        {"a held key repeats", {key(K::KEY_DOWN, host::KEY::F1 + 1), key(K::KEY_DOWN, host::KEY::DOWN, 0, true)},
         KEY_DOWN, ""},
        {"Shift alone only changes the modifiers", {key(K::KEY_DOWN, host::KEY::LEFT_SHIFT, SHIFT)}, KEY_NONE, ""},
        {"Control alone likewise", {key(K::KEY_DOWN, host::KEY::RIGHT_CONTROL, CTRL)}, KEY_NONE, ""},
        {"text beyond a byte is '?'; a byte is itself", {text("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80!")}, KEY_NONE,
         "\xE9?" "?!"},
        {"text that is not UTF-8 is '?'", {text("a\xFF" "b")}, KEY_NONE, "a?b"},
    };
    for (const CASE& c : cases)
    {
        // A case that expects KEY_NONE must not see the special key of an earlier one: the keypad
        // Enter case, for example, comes just before the keypad digit.
        KEYBOARD::code = KEY_NONE;
        for (const host::EVENT& e : c.events)
            dispatch_event(e);
        EXPECT_EQ(keyboard.get_code(), c.code) << c.why;
        EXPECT_EQ(typed(), c.queued) << c.why;
    }
}

// With Control or GUI held, the key press itself queues the character, and a matching text event
// right behind it is dropped. With Alt or no modifier, the press queues nothing and the text event
// supplies the character.
TEST_F(PlatformEvents, CommandAndControlLettersReachTheTypedQueueOnce)
{
    // The desktop sends no text for Control with a letter (a control
    // character), and may or may not send one for the GUI key: the text
    // box's shortcuts need the letter queued once, with command held.
    const uint16_t CTRL = host::MODIFIER_CONTROL, SHIFT = host::MODIFIER_SHIFT, ALT = host::MODIFIER_ALT,
                   GUI = host::MODIFIER_GUI;
    // key is the position on the keyboard, symbol the letter the layout puts there. The event is
    // taken by value, so the changed copy can go straight into the case list.
    auto with_symbol = [](host::EVENT e, int32_t symbol) {
        e.symbol = symbol;
        return e;
    };
    // The letter comes from the symbol if there is one, else from the US position: A + 2 gives
    // 'c', while A + 16 with symbol 'a' gives 'a' and not 'q'. Shift makes it a capital. For GUI
    // with A + 21 the press queues "v" and the text "v" is dropped; for GUI with A + 2 followed by
    // the text "x" nothing matches, so both stay and the queue is "cx".
    struct CASE
    {
        const char* why;
        std::vector<host::EVENT> events;
        std::string queued;
        uint8_t command, shift, option;  // held afterwards
    } cases[] = {
        {"Ctrl+C, no text event", {key(K::KEY_DOWN, host::KEY::A + 2, CTRL)}, "c", 1, 0, 0},
        {"Ctrl+A by the layout's letter", {with_symbol(key(K::KEY_DOWN, host::KEY::A, CTRL), 'a')}, "a", 1, 0, 0},
        {"an AZERTY layout's Ctrl+A sits where Q is on a US keyboard",
         {with_symbol(key(K::KEY_DOWN, host::KEY::A + 16, CTRL), 'a')}, "a", 1, 0, 0},
        {"the GUI key with a text event after it", {key(K::KEY_DOWN, host::KEY::A + 21, GUI), text("v")}, "v", 1, 0,
         0},
        {"Shift+Ctrl+Z", {key(K::KEY_DOWN, host::KEY::Z, CTRL | SHIFT)}, "Z", 1, 1, 0},
        {"Shift+GUI+Z and its text", {key(K::KEY_DOWN, host::KEY::Z, GUI | SHIFT), text("Z")}, "Z", 1, 1, 0},
        {"Ctrl with a digit", {key(K::KEY_DOWN, host::KEY::DIGIT_1, CTRL)}, "1", 1, 0, 0},
        {"Ctrl with 0", {key(K::KEY_DOWN, host::KEY::DIGIT_0, CTRL)}, "0", 1, 0, 0},
        {"a held Ctrl+X repeats", {key(K::KEY_DOWN, host::KEY::A + 23, CTRL), key(K::KEY_DOWN, host::KEY::A + 23, CTRL, true)},
         "xx", 1, 0, 0},
        {"Alt with a letter arrives as text only", {key(K::KEY_DOWN, host::KEY::A, ALT), text("a")}, "a", 0, 0, 1},
        {"a plain letter arrives once, as text", {key(K::KEY_DOWN, host::KEY::A), text("a")}, "a", 0, 0, 0},
        {"a text event that is another character stays", {key(K::KEY_DOWN, host::KEY::A + 2, GUI), text("x")}, "cx",
         1, 0, 0},
        {"Ctrl with Return is still Return", {key(K::KEY_DOWN, host::KEY::RETURN, CTRL)}, "\n", 1, 0, 0},
        {"Ctrl with a keypad digit types nothing extra", {key(K::KEY_DOWN, host::KEY::PAD_1, CTRL)}, "", 1, 0, 0},
        {"Ctrl with space is no letter", {key(K::KEY_DOWN, host::KEY::SPACE, CTRL)}, "", 1, 0, 0},
    };
    // The held modifiers are not reset between cases, because each key press replaces the whole
    // set: the plain letter after the Alt case must bring option back to 0 by carrying modifiers
    // 0.
    for (const CASE& c : cases)
    {
        for (const host::EVENT& e : c.events)
            dispatch_event(e);
        EXPECT_EQ(typed(), c.queued) << c.why;
        EXPECT_EQ(keyboard.get_key_value(KEY_COMMAND), c.command) << c.why;
        EXPECT_EQ(keyboard.get_key_value(KEY_SHIFT_HELD), c.shift) << c.why;
        EXPECT_EQ(keyboard.get_key_value(KEY_OPTION_HELD), c.option) << c.why;
        KEYBOARD::code = KEY_NONE;
    }
    // A text event later than the next event is typed again: only the one
    // that the same key press brings is dropped.
    dispatch_event(key(K::KEY_DOWN, host::KEY::A + 2, GUI));
    // The release stands between the press and its text, so the press no longer waits for a match.
    // The first 'c' is from the press and the second from the text; without this line the queue
    // would hold one, as in the GUI case above.
    dispatch_event(key(K::KEY_UP, host::KEY::A + 2, GUI));
    dispatch_event(text("c"));
    EXPECT_EQ(typed(), "cc");
}

// Control sets both KEY_CONTROL and KEY_COMMAND, so code that asks for command also works with a
// Control shortcut.
TEST_F(PlatformEvents, ModifiersFollowKeysAndTheirRelease)
{
    const uint16_t CTRL = host::MODIFIER_CONTROL, SHIFT = host::MODIFIER_SHIFT, ALT = host::MODIFIER_ALT,
                   GUI = host::MODIFIER_GUI;
    dispatch_event(key(K::KEY_DOWN, host::KEY::LEFT, CTRL | SHIFT));
    EXPECT_EQ(keyboard.get_code(), KEY_LEFT);
    EXPECT_EQ(keyboard.get_key_value(KEY_CONTROL), 1);
    EXPECT_EQ(keyboard.get_key_value(KEY_COMMAND), 1);
    EXPECT_EQ(keyboard.get_key_value(KEY_SHIFT_HELD), 1);
    EXPECT_EQ(keyboard.get_key_value(KEY_OPTION_HELD), 0);

    // A release carries the modifiers still held after it. With just SHIFT left, command falls to
    // 0 and shift stays 1.
    dispatch_event(key(K::KEY_UP, host::KEY::LEFT_CONTROL, SHIFT));
    EXPECT_EQ(keyboard.get_key_value(KEY_COMMAND), 0) << "releasing a modifier is seen";
    EXPECT_EQ(keyboard.get_key_value(KEY_SHIFT_HELD), 1);
    // The event carries modifiers 0, yet shift stays held: a release updates the modifiers only
    // when the released key is itself a modifier.
    dispatch_event(key(K::KEY_UP, host::KEY::TAB, 0));  // other releases change nothing
    EXPECT_EQ(keyboard.get_key_value(KEY_SHIFT_HELD), 1);

    // The press brings a complete new set, GUI and ALT, so the shift still held from the steps
    // above drops to 0 without a release of its own.
    dispatch_event(key(K::KEY_DOWN, host::KEY::LEFT_GUI, GUI | ALT));
    EXPECT_EQ(keyboard.get_key_value(KEY_COMMAND), 1) << "the GUI key counts as command";
    EXPECT_EQ(keyboard.get_key_value(KEY_OPTION_HELD), 1);
    EXPECT_EQ(keyboard.get_key_value(KEY_SHIFT_HELD), 0);
    EXPECT_EQ(keyboard.get_code(), KEY_NONE);
}

// Control on a left click is used up in choosing the button and is not passed on as a held key;
// otherwise a control-click would also look like a click with command. GUI chooses no button and
// is passed on.
TEST_F(PlatformEvents, ClickModifiersPickTheButton)
{
    FAKE_WINDOWED_APP& app = make_app();
    void* window = app.open(0);
    ASSERT_NE(window, nullptr);
    const uint16_t CTRL = host::MODIFIER_CONTROL, SHIFT = host::MODIFIER_SHIFT, GUI = host::MODIFIER_GUI;
    struct CASE
    {
        const char* why;
        uint8_t button;
        uint16_t modifiers;
        uint32_t buttons;  // MOUSE::buttons afterwards
        // Also the expected KEY_CONTROL, since the two are set together: both 1 for a GUI-click,
        // both 0 for a control-click.
        uint8_t command;   // KEY_COMMAND afterwards
    } cases[] = {
        {"plain click", host::MOUSE_BUTTON_LEFT, 0, 0x1, 0},
        {"control-click is the right button", host::MOUSE_BUTTON_LEFT, CTRL, 0x2, 0},
        {"control-shift-click is the middle button", host::MOUSE_BUTTON_LEFT, CTRL | SHIFT, 0x4, 0},
        {"shift alone picks nothing", host::MOUSE_BUTTON_LEFT, SHIFT, 0x1, 0},
        {"GUI-click is a left click with command", host::MOUSE_BUTTON_LEFT, GUI, 0x1, 1},
        {"the right button", host::MOUSE_BUTTON_RIGHT, 0, 0x2, 0},
        {"the middle button", host::MOUSE_BUTTON_MIDDLE, 0, 0x4, 0},
    };
    for (const CASE& c : cases)
    {
        MOUSE::buttons = 0x7;  // every other button is released by the click
        dispatch_event(mouse(K::MOUSE_DOWN, window, 5, 6, c.button, c.modifiers));
        EXPECT_EQ(MOUSE::buttons, c.buttons) << c.why;
        EXPECT_EQ(keyboard.get_key_value(KEY_COMMAND), c.command) << c.why;
        EXPECT_EQ(keyboard.get_key_value(KEY_CONTROL), c.command) << c.why << ": control is not reported";
    }
    // Two presses with no release between them leave 0x2, not 0x3: a press replaces the button
    // state instead of adding its bit.
    dispatch_event(mouse(K::MOUSE_DOWN, window, 5, 6, host::MOUSE_BUTTON_LEFT));
    dispatch_event(mouse(K::MOUSE_DOWN, window, 5, 6, host::MOUSE_BUTTON_RIGHT));
    EXPECT_EQ(MOUSE::buttons, 0x2u);
    MOUSE::buttons = 0x7;
    dispatch_event(mouse(K::MOUSE_UP, window, 5, 6, host::MOUSE_BUTTON_LEFT));
    EXPECT_EQ(MOUSE::buttons, 0u) << "one release ends every held button";
}

// Two conditions are tested: the running application must be a windowed one, and the window must
// be one that it opened. When either fails, the event leaves the mouse, the window and the loop
// flags as they were.
TEST_F(PlatformEvents, ClicksAndWindowChangesNeedAWindowedApplication)
{
    TARN_APPLICATION::create(0, nullptr);  // the plain, windowless fake
    dispatch_event(mouse(K::MOUSE_DOWN, nullptr, 5, 6, host::MOUSE_BUTTON_LEFT));
    EXPECT_EQ(MOUSE::buttons, 0u);
    EXPECT_EQ(MOUSE::x, -1);
    // Set by hand so that an ignored release can be told from a handled one, which would bring the
    // buttons to 0.
    MOUSE::buttons = 1;
    dispatch_event(mouse(K::MOUSE_UP, nullptr, 5, 6, host::MOUSE_BUTTON_LEFT));
    EXPECT_EQ(MOUSE::buttons, 1u);

    // A window of the desktop's own that the program never opened.
    ASSERT_TRUE(host::start_video());
    // Created 20 wide while the changes below report 30, so a size change that was acted on could
    // show in the bounds.
    void* stray = host::create_window("stray", {0, 0, 20, 20}, false, true);
    ASSERT_NE(stray, nullptr);
    for (host::WINDOW_CHANGE change : {host::WINDOW_CHANGE::CLOSE, host::WINDOW_CHANGE::SIZE_CHANGED,
                                       host::WINDOW_CHANGE::EXPOSED, host::WINDOW_CHANGE::FOCUS_GAINED})
        dispatch_event(window_change(stray, change, 30, 30));
    EXPECT_EQ(fake_application::should_close_calls, 0);
    EXPECT_EQ(platform_state().window_aborted, 0);
    EXPECT_EQ(host::window_bounds(stray).w, 20);
    EXPECT_EQ(platform_state().events_something_done, 0);
    // The application does not know this window, so the test that created it must also destroy it.
    host::destroy_window(stray);
}

// Motion and wheel are accepted with a null window and without a windowed application, unlike
// clicks. last_event_time is put back to 0 before a step so that a later value other than 0 can
// only come from that step.
TEST_F(PlatformEvents, PointerAndWheel)
{
    dispatch_event(mouse(K::MOUSE_MOTION, nullptr, 40, 30));
    EXPECT_EQ(MOUSE::x, 40);
    EXPECT_EQ(MOUSE::y, 30);
    EXPECT_NE(MOUSE::last_event_time, 0u);

    MOUSE::last_event_time = 0;
    dispatch_event(mouse(K::MOUSE_MOTION, nullptr, 40, 30));
    EXPECT_EQ(MOUSE::last_event_time, 0u) << "the same point again is no movement";

    // The wheel position is a running sum of the vertical turns: 2 and then -3 leave -1.
    host::EVENT wheel = mouse(K::MOUSE_WHEEL, nullptr, 0, 0);
    wheel.y = 2;
    dispatch_event(wheel);
    wheel.y = -3;
    dispatch_event(wheel);
    EXPECT_EQ(MOUSE::wheel_pos, -1);
    EXPECT_NE(MOUSE::last_event_time, 0u);

    MOUSE::last_event_time = 0;
    wheel.x = 4;
    wheel.y = 0;
    dispatch_event(wheel);
    EXPECT_EQ(MOUSE::wheel_pos, -1) << "a horizontal turn changes nothing";
    EXPECT_EQ(MOUSE::last_event_time, 0u);
}

// The idle start is the time of the latest input event. The clock moves 10 ms before each event,
// so a time left over from the event before would not match.
TEST_F(PlatformEvents, InputEventsSetTheIdleStart)
{
    host::set_test_clock(5000);
    dispatch_event(quit());
    EXPECT_EQ(platform_state().last_input_ms, 0u) << "a quit request is not user input";
    for (const host::EVENT& e : {key(K::KEY_DOWN, host::KEY::A), text("x"), mouse(K::MOUSE_MOTION, nullptr, 1, 2)})
    {
        host::advance_test_clock(10);
        dispatch_event(e);
        EXPECT_EQ(platform_state().last_input_ms, host::uptime_ms());
    }
}

TEST_F(PlatformEvents, ResizeReportsTheTrueSizeAndTheBufferFillsTheWindow)
{
    FAKE_WINDOWED_APP& app = make_app();
    // The lambda is called on the spot to build settings that differ from the defaults only in
    // size.
    void* window = app.open(0, [] {
        OPEN_GRAPHICS_SETTINGS s;
        s.width = 200;
        s.height = 100;
        return s;
    }());
    ASSERT_NE(window, nullptr);
    // The desktop changes the window first and reports it afterwards, so the test does both in
    // that order with the same 300x150.
    host::resize_window(window, 300, 150);
    dispatch_event(window_change(window, host::WINDOW_CHANGE::SIZE_CHANGED, 300, 150));
    EXPECT_TRUE(app.called("resized 300x150"));
    EXPECT_EQ(app.buffer(0).width, 300);
    EXPECT_EQ(app.buffer(0).height, 150);

    // Drawn and presented, the last column and row reach the screen too.
    app.buffer(0).clear(COLOUR(0xFFFFFFFFu), 1);
    swap_screens(window, -1);
    uint32_t corner = 0;
    // Pixels count from 0, so 299,149 is the last column and row of 300x150. A buffer still at
    // 200x100 would not cover it. The value read back has no alpha, hence FFFFFF for a fill of
    // FFFFFFFF.
    ASSERT_TRUE(host::read_window_pixel(window, 299, 149, corner));
    EXPECT_EQ(corner, 0xFFFFFFu);

    // Below the window manager's minimum the window is made large enough.
    app.minimum = {250, 120};
    // Both sides fall short of the minimum, 100 against 250 and 100 against 120, so both are
    // raised, and the application is told the corrected size instead of the reported one.
    dispatch_event(window_change(window, host::WINDOW_CHANGE::SIZE_CHANGED, 100, 100));
    EXPECT_TRUE(app.called("resized 250x120"));
    EXPECT_EQ(host::window_bounds(window).w, 250);
    EXPECT_EQ(host::window_bounds(window).h, 120);

    // In full-screen mode a size change is undone.
    app.full_screen = true;
    // Emptied so that the check below sees only calls made in full-screen mode. The width must
    // still be the 250 that the step before left.
    app.calls.clear();
    dispatch_event(window_change(window, host::WINDOW_CHANGE::SIZE_CHANGED, 400, 300));
    EXPECT_FALSE(app.called("resized 400x300"));
    EXPECT_EQ(host::window_bounds(window).w, 250);
    app.full_screen = false;
}

// An expose must copy the buffer to the screen even if nothing was drawn since the last time, and
// must not read past a buffer smaller than the window.
TEST_F(PlatformEvents, ExposePresentsWhatTheBufferHasWithinIt)
{
    FAKE_WINDOWED_APP& app = make_app();
    OPEN_GRAPHICS_SETTINGS s;
    s.width = 40;
    s.height = 30;
    void* window = app.open(0, s);
    ASSERT_NE(window, nullptr);
    swap_screens(window, -1);
    // The window is larger than its back buffer, as while a resize is on its way.
    host::resize_window(window, 60, 50);
    // The buffer goes back to 40x30 inside a 60x50 window. The fill runs to 39,29 inclusive, which
    // covers it completely.
    create_back_buffer(&app.buffer(0), 40, 30);
    app.buffer(0).fill_rect(0, 0, 39, 29, COLOUR(0xFF00FF00u), 0);
    // With the buffer marked as not dirty, only the expose itself can be the reason for presenting
    // it.
    app.buffer(0).set_not_dirty();
    app.calls.clear();
    platform_state().events_something_done = 0;

    dispatch_event(window_change(window, host::WINDOW_CHANGE::EXPOSED));
    EXPECT_EQ(app.calls, (std::vector<std::string>{"lock 0", "paint", "unlock 0"}));
    EXPECT_FALSE(app.buffer(0).is_dirty());
    EXPECT_EQ(platform_state().events_something_done, 1);
    // Each starts with a value its check would refuse, so the results must come from the window.
    // 39,29 is the last pixel of the buffer; 45,35 lies outside it but inside the window and must
    // be black.
    uint32_t inside = 0, outside = 1;
    ASSERT_TRUE(host::read_window_pixel(window, 39, 29, inside));
    ASSERT_TRUE(host::read_window_pixel(window, 45, 35, outside));
    EXPECT_EQ(inside, 0x00FF00u);
    EXPECT_EQ(outside, 0u);
}

// Window 0 is the main window and window 1 an ordinary one; the same CLOSE event takes a different
// path for each.
TEST_F(PlatformEvents, WindowChangesReachTheApplication)
{
    FAKE_WINDOWED_APP& app = make_app();
    void* main_window = app.open(0);
    OPEN_GRAPHICS_SETTINGS s;
    s.width = 100;
    s.height = 80;
    void* other = app.open(1, s);
    ASSERT_NE(other, nullptr);
    app.calls.clear();

    dispatch_event(window_change(other, host::WINDOW_CHANGE::MOVED, 12, 34));
    dispatch_event(window_change(other, host::WINDOW_CHANGE::MINIMISED));
    dispatch_event(window_change(other, host::WINDOW_CHANGE::RESTORED));
    dispatch_event(window_change(other, host::WINDOW_CHANGE::FOCUS_LOST));
    dispatch_event(window_change(other, host::WINDOW_CHANGE::FOCUS_GAINED));
    // Five changes give four calls, since losing the focus is not passed on. The order of the list
    // is checked too.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"moved 12,34", "minimised", "restored", "focal"}));
    EXPECT_EQ(app.focal, other);

    // The close box of another window closes it at once; the main window's
    // asks whether the program may end.
    dispatch_event(window_change(other, host::WINDOW_CHANGE::CLOSE));
    EXPECT_TRUE(app.called("closed"));
    EXPECT_EQ(app.handle(1), nullptr);
    EXPECT_EQ(fake_application::should_close_calls, 0);

    // A refused close leaves the main window open and the loop flag at 0, so the same window can
    // be asked again. The two requests make two calls; closing the other window made none.
    fake_application::should_close_answer = false;
    dispatch_event(window_change(main_window, host::WINDOW_CHANGE::CLOSE));
    EXPECT_EQ(platform_state().window_aborted, 0);
    fake_application::should_close_answer = true;
    dispatch_event(window_change(main_window, host::WINDOW_CHANGE::CLOSE));
    EXPECT_EQ(platform_state().window_aborted, 1);
    EXPECT_EQ(fake_application::should_close_calls, 2);
}

// A count of -1 asks for attention until the user reacts, and that request stays pending until a
// focus gain or a click cancels it. A positive count is brief and leaves nothing pending, so the
// last focus gain sends no cancel and BRIEFLY remains the latest request.
TEST_F(PlatformEvents, AttentionLastsUntilAWindowIsActivatedOrClicked)
{
    FAKE_WINDOWED_APP& app = make_app();
    void* window = app.open(0);
    notify_window(window, -1);
    EXPECT_EQ(host::last_attention(), host::ATTENTION::UNTIL_FOCUSED);
    dispatch_event(window_change(window, host::WINDOW_CHANGE::FOCUS_GAINED));
    EXPECT_EQ(host::last_attention(), host::ATTENTION::CANCELLED);

    notify_window(nullptr, -1);
    dispatch_event(mouse(K::MOUSE_DOWN, window, 1, 1, host::MOUSE_BUTTON_LEFT));
    EXPECT_EQ(host::last_attention(), host::ATTENTION::CANCELLED);

    notify_window(window, 3);
    EXPECT_EQ(host::last_attention(), host::ATTENTION::BRIEFLY);
    dispatch_event(window_change(window, host::WINDOW_CHANGE::FOCUS_GAINED));
    EXPECT_EQ(host::last_attention(), host::ATTENTION::BRIEFLY) << "nothing was pending";
}

// A quit request asks the application first, and only while the handler is installed. The first
// part sets that flag by hand, as no window has been opened yet.
TEST_F(PlatformEvents, QuitIsHandledWhileTheMainWindowLives)
{
    platform_state().quit_handler_installed = true;
    fake_application::should_close_answer = false;
    dispatch_event(quit());
    EXPECT_EQ(platform_state().window_aborted, 0) << "a refused quit";
    fake_application::should_close_answer = true;
    dispatch_event(quit());
    EXPECT_EQ(platform_state().window_aborted, 1);

    // Cleared so that the last check sees only the final quit. The answer is still true, so a flag
    // that stays 0 comes from the removed handler and not from a refusal.
    platform_state().window_aborted = 0;
    FAKE_WINDOWED_APP& app = make_app();
    app.open(0);
    app.close(0);
    dispatch_event(quit());
    EXPECT_EQ(platform_state().window_aborted, 0) << "closing the main window removed the handler";
}

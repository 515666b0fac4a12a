// Keyboard and mouse state: the typed-character queue, special keys, the
// modifiers, the key table, buttons and the last-input time.
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/tarn_application.h"

#include "host/events.h"
#include "host/shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
    // A fresh queue of the default size and no keys pressed.
    class KeyboardState : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The queue, flags and pending code are static members of KEYBOARD, so they outlast
            // the fixture. Size 0 frees the buffer and the next call allocates a new one.
            keyboard.set_buffer_sz(0);
            keyboard.set_buffer_sz(KEYBOARD::DEFAULT_BUFFER_SIZE);
            // Flags that an earlier test set would otherwise still read as pressed here, since a
            // new KEYBOARD object shares the same table.
            std::memset(KEYBOARD::key_value, 0, sizeof KEYBOARD::key_value);
            KEYBOARD::code = KEY_NONE;
            handle_global_keypress_callback = nullptr;
        }
        // The hook is a global; left installed, it would go on swallowing keys in tests that do
        // not use this fixture.
        void TearDown() override { handle_global_keypress_callback = nullptr; }

        // Reads until get_char gives 0, its answer for an empty queue. That cannot cut the text
        // short, because a NUL is never queued; a byte such as 0xE9 may be negative as a char but
        // still counts as true.
        std::string drain()
        {
            std::string out;
            while (char c = keyboard.get_char())
                out.push_back(c);
            return out;
        }

        // GoogleTest builds a new fixture for each test, so this object raises instance_count for
        // one test and lowers it again afterwards. The queue lifetime test relies on finding the
        // count at 0.
        KEYBOARD keyboard;
    };

    struct CHAR_EVENT
    {
        // Wider than a byte, so that a sign-extended char can be told from a real wide character:
        // 0xFFFFFFE9 gives 0xE9, while 0xFFFFFF7F, just below the lowest sign-extended byte
        // 0xFFFFFF80, gives '?'.
        uint32_t character;
        // Nonzero overwrites the newest queued character instead of appending, so 'a', 'b', then
        // 'c' with replace reads back as "ac".
        uint8_t replace;
    };
}

TEST_F(KeyboardState, QueueKeepsBytesInOrderWithinItsRoom)
{
    struct CASE
    {
        const char* why;
        std::vector<CHAR_EVENT> events;
        std::string queued;
    } cases[] = {
        {"ten fit, the eleventh is dropped",
         {{'0', 0}, {'1', 0}, {'2', 0}, {'3', 0}, {'4', 0}, {'5', 0}, {'6', 0}, {'7', 0}, {'8', 0}, {'9', 0}, {'X', 0}},
         "0123456789"},
        {"carriage return becomes line feed", {{'a', 0}, {13, 0}, {10, 0}}, "a\n\n"},
        {"NUL is never queued", {{'a', 0}, {0, 0}, {'b', 0}}, "ab"},
        {"above a byte is '?'", {{0x20AC, 0}, {0x100, 0}, {0xFFFFFF7F, 0}}, "???"},
        {"a sign-extended byte is that byte", {{0xFFFFFFE9, 0}, {0xFFFFFF80, 0}, {0xE9, 0}}, "\xE9\x80\xE9"},
        {"replace on an empty queue makes the only one", {{'a', 1}}, "a"},
        {"replace overwrites the newest", {{'a', 0}, {'b', 0}, {'c', 1}}, "ac"},
        {"replace on a full queue is dropped",
         {{'0', 0}, {'1', 0}, {'2', 0}, {'3', 0}, {'4', 0}, {'5', 0}, {'6', 0}, {'7', 0}, {'8', 0}, {'9', 0}, {'X', 1}},
         "0123456789"},
    };
    for (const CASE& c : cases)
    {
        keyboard.set_buffer_sz(KEYBOARD::DEFAULT_BUFFER_SIZE);  // the same size: empties it
        for (const CHAR_EVENT& e : c.events)
            KEYBOARD::process_char_event(e.character, e.replace);
        EXPECT_EQ(drain(), c.queued) << c.why;
        // -1 is the index of an empty queue; reading must bring it back there, whichever events
        // were dropped or replaced.
        EXPECT_EQ(KEYBOARD::buffer_index, -1) << c.why;
    }
}

TEST_F(KeyboardState, ReadingMakesRoomAndResizingEmpties)
{
    for (char c = '0'; c <= '9'; ++c)
        KEYBOARD::process_char_event(static_cast<uint8_t>(c), 0);
    EXPECT_EQ(keyboard.get_char(), '0');
    // Reading '0' freed one of the ten places, so 'X' now fits and must come out last, behind the
    // nine older digits.
    KEYBOARD::process_char_event('X', 0);
    EXPECT_EQ(drain(), "123456789X");
    EXPECT_EQ(keyboard.get_char(), 0);

    KEYBOARD::process_char_event('a', 0);
    // A negative size is ignored, so 'a' survives it and 'b' joins the queue. The resize to 3 then
    // discards both, and of "wxyz" only the first three fit.
    keyboard.set_buffer_sz(-1);  // nothing
    KEYBOARD::process_char_event('b', 0);
    keyboard.set_buffer_sz(3);  // new room, empty
    EXPECT_EQ(KEYBOARD::buffer_sz, 3);
    for (char c : std::string("wxyz"))
        KEYBOARD::process_char_event(static_cast<uint8_t>(c), 0);
    EXPECT_EQ(drain(), "wxy");

    keyboard.set_buffer_sz(0);  // no room: characters are dropped
    EXPECT_EQ(KEYBOARD::buffer, nullptr);
    KEYBOARD::process_char_event('q', 0);
    EXPECT_EQ(keyboard.get_char(), 0);
}

TEST_F(KeyboardState, SpecialKeysAreConsumedOnce)
{
    EXPECT_EQ(keyboard.get_code(), KEY_NONE);
    // Raises a flag first, so that the empty get_code below has something it could wrongly clear.
    keyboard.set_modifiers(KEYBOARD_MODIFIER_SHIFT);
    EXPECT_EQ(keyboard.get_code(), KEY_NONE);
    EXPECT_EQ(keyboard.get_key_value(KEY_SHIFT_HELD), 1) << "an empty get_code leaves the flags";

    KEYBOARD::process_key_event(KEY_TAB);
    KEYBOARD::process_key_event(KEY_TAB);
    EXPECT_EQ(keyboard.get_key_value(KEY_TAB), 1);
    EXPECT_EQ(keyboard.get_code(), KEY_TAB);
    EXPECT_EQ(keyboard.get_key_value(KEY_TAB), 0);
    EXPECT_EQ(keyboard.get_code(), KEY_NONE) << "pressed twice, pending once";

    // There is one pending code, which KEY_LEFT overwrites. get_code clears the flag of the key it
    // returns, so KEY_F5 keeps its flag although its code is lost.
    KEYBOARD::process_key_event(KEY_F5);
    KEYBOARD::process_key_event(KEY_LEFT);
    EXPECT_EQ(keyboard.get_code(), KEY_LEFT) << "only the latest is pending";
    EXPECT_EQ(keyboard.get_key_value(KEY_F5), 1) << "an older key stays pressed until cleared";
    keyboard.set_key_value(KEY_F5, 1);  // the value is not used: it clears
    EXPECT_EQ(keyboard.get_key_value(KEY_F5), 0);

    for (int out_of_range : {0, 50, -1, 1000})
        EXPECT_EQ(keyboard.get_key_value(static_cast<KEY_TYPE>(out_of_range)), 0);
    keyboard.set_key_value(static_cast<KEY_TYPE>(50), 0);  // nothing, and no write past the flags

    // A hook that returns true consumes the key before a flag or pending code is set. For KEY_HOME
    // it returns false, and the key goes through as usual.
    handle_global_keypress_callback = [](KEY_TYPE key) { return key == KEY_ESCAPE; };
    KEYBOARD::process_key_event(KEY_ESCAPE);
    EXPECT_EQ(KEYBOARD::code, KEY_NONE);
    EXPECT_EQ(keyboard.get_key_value(KEY_ESCAPE), 0);
    KEYBOARD::process_key_event(KEY_HOME);
    EXPECT_EQ(keyboard.get_code(), KEY_HOME);
}

TEST_F(KeyboardState, ModifiersRewriteTheirFourFlags)
{
    struct CASE
    {
        uint8_t modifiers;
        // Three modifier bits drive four flags: the COMMAND bit raises both KEY_CONTROL and
        // KEY_COMMAND.
        uint8_t control, shift_held, command, option_held;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {KEYBOARD_MODIFIER_SHIFT, 0, 1, 0, 0},
        {KEYBOARD_MODIFIER_COMMAND, 1, 0, 1, 0},
        {KEYBOARD_MODIFIER_OPTION, 0, 0, 0, 1},
        {7, 1, 1, 1, 1},
        {0, 0, 0, 0, 0},  // everything released again
    };
    KEYBOARD::process_key_event(KEY_SHIFT);
    // The rows run in order on one keyboard with no reset, so each must also lower what the row
    // before raised; the last row follows one with all four flags up.
    for (const CASE& c : cases)
    {
        keyboard.set_modifiers(c.modifiers);
        EXPECT_EQ(keyboard.get_key_value(KEY_CONTROL), c.control) << int(c.modifiers);
        EXPECT_EQ(keyboard.get_key_value(KEY_SHIFT_HELD), c.shift_held) << int(c.modifiers);
        EXPECT_EQ(keyboard.get_key_value(KEY_COMMAND), c.command) << int(c.modifiers);
        EXPECT_EQ(keyboard.get_key_value(KEY_OPTION_HELD), c.option_held) << int(c.modifiers);
        EXPECT_EQ(keyboard.get_key_value(KEY_SHIFT), 1) << "the key's own flag is not a modifier flag";
    }
}

// Uses no fixture, because the fixture's own KEYBOARD would keep the count above 0 and the queue
// alive.
TEST(Keyboard, QueueLivesFromTheFirstObjectToTheLast)
{
    ASSERT_EQ(KEYBOARD::instance_count, 0) << "no keyboard object may outlive another test";
    {
        KEYBOARD first;
        ASSERT_NE(KEYBOARD::buffer, nullptr);
        EXPECT_EQ(KEYBOARD::buffer_sz, 10);
        KEYBOARD::process_char_event('a', 0);
        {
            KEYBOARD second;
            EXPECT_EQ(KEYBOARD::instance_count, 2);
        }
        EXPECT_EQ(first.get_char(), 'a') << "the queue outlives all but the last object";
    }
    EXPECT_EQ(KEYBOARD::instance_count, 0);
    EXPECT_EQ(KEYBOARD::buffer, nullptr);
    EXPECT_EQ(KEYBOARD::buffer_sz, 0);
    KEYBOARD::process_char_event('b', 0);  // no queue: dropped, no crash
    // Starting again from a count of 0 allocates an empty queue; the 'b' dropped above must not
    // turn up in it.
    KEYBOARD again;
    EXPECT_EQ(again.get_char(), 0);
}

TEST(Keyboard, KeyTableBothWaysAndOneWay)
{
    // Three keys share the host's LEFT_SHIFT, but a code can lead back to just one, KEY_SHIFT. The
    // other two therefore convert in one direction.
    struct CASE
    {
        KEY_TYPE key;
        int32_t code;
        bool to_key_type;  // the code converts back to this key
    } cases[] = {
        {KEY_ESCAPE, host::KEY::ESCAPE, true},
        {KEY_ENTER, host::KEY::PAD_ENTER, true},
        {KEY_RETURN, host::KEY::RETURN, true},
        {KEY_INSERT, host::KEY::INSERT, true},
        {KEY_PAD_CLEAR, host::KEY::PAD_CLEAR, true},
        {KEY_PAD_0, host::KEY::PAD_0, true},
        {KEY_PAD_8, host::KEY::PAD_1 + 7, true},
        {KEY_PAD_9, host::KEY::PAD_9, true},
        {KEY_F1, host::KEY::F1, true},
        {KEY_F12, host::KEY::F12, true},
        {KEY_SHIFT, host::KEY::LEFT_SHIFT, true},
        {KEY_SHIFT_SPARE, host::KEY::LEFT_SHIFT, false},
        {KEY_SHIFT_HELD, host::KEY::LEFT_SHIFT, false},
        {KEY_CONTROL, host::KEY::LEFT_CONTROL, true},
        {KEY_COMMAND, host::KEY::LEFT_GUI, true},
    };
    for (const CASE& c : cases)
    {
        EXPECT_EQ(KEYBOARD::get_key_ascii(c.key, CONVERT_TO_KEY_CODE), static_cast<uint32_t>(c.code)) << c.key;
        // Both directions go through the same parameter, so the host code has to be cast to
        // KEY_TYPE even though it is not one.
        const uint32_t back = KEYBOARD::get_key_ascii(static_cast<KEY_TYPE>(c.code), CONVERT_TO_KEY_TYPE);
        if (c.to_key_type)
            EXPECT_EQ(back, static_cast<uint32_t>(c.key)) << c.key;
        else
            EXPECT_EQ(back, static_cast<uint32_t>(KEY_SHIFT)) << c.key << ": the code means the both-ways key";
    }
    // 0 is the answer for no match, in either direction.
    EXPECT_EQ(KEYBOARD::get_key_ascii(KEY_OPTION_HELD, CONVERT_TO_KEY_CODE), 0u);
    EXPECT_EQ(KEYBOARD::get_key_ascii(static_cast<KEY_TYPE>(host::KEY::A), CONVERT_TO_KEY_TYPE), 0u);
    EXPECT_EQ(KEYBOARD::get_key_ascii(static_cast<KEY_TYPE>(0), CONVERT_TO_KEY_TYPE), 0u);
    EXPECT_EQ(KEYBOARD::get_key_ascii(static_cast<KEY_TYPE>(0), CONVERT_TO_KEY_CODE), 0u);
}

TEST(Mouse, ButtonsBitsAndNavigationHooks)
{
    MOUSE::buttons = 0;
    MOUSE::last_event_time = 0;
    // Static, so the lambdas below can reach them without a capture. Statics keep their values
    // when the test is repeated in one process, hence the separate reset.
    static int left = 0, right = 0;
    left = right = 0;
    handle_navigation_left_callback = [] { ++left; };
    handle_navigation_right_callback = [] { ++right; };

    // Buttons count from 1 and button n is bit n - 1: button 1 gives 0x1 and button 32 gives
    // 0x80000000, together 0x80000001.
    MOUSE::process_mouse_button(1, 1);
    MOUSE::process_mouse_button(32, 1);
    EXPECT_EQ(MOUSE::buttons, 0x80000001u);
    EXPECT_NE(MOUSE::last_event_time, 0u);
    MOUSE::process_mouse_button(32, 0);
    // The navigation hooks run on release: pressing and releasing button 4 counts once, and button
    // 5 counts although no press came first.
    MOUSE::process_mouse_button(4, 1);
    MOUSE::process_mouse_button(4, 0);
    MOUSE::process_mouse_button(5, 0);
    EXPECT_EQ(MOUSE::buttons, 1u);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 1);

    // Back to 0, so that a nonzero time below can come only from the two out-of-range calls.
    MOUSE::last_event_time = 0;
    MOUSE::process_mouse_button(0, 1);
    MOUSE::process_mouse_button(33, 1);
    EXPECT_EQ(MOUSE::buttons, 1u) << "out of range changes no bit";
    EXPECT_NE(MOUSE::last_event_time, 0u) << "but counts as activity";

    handle_navigation_left_callback = nullptr;
    handle_navigation_right_callback = nullptr;
    MOUSE::process_mouse_button(4, 0);  // no hook: only the bit
    MOUSE::buttons = 0;
}

TEST(InputTime, LastInputIsOnTheMillisecondClock)
{
    // Near the 32-bit wrap, to show the answer is the clock's low bits.
    host::set_test_clock(0x1FFFFF000ull);
    GLOBAL_INPUT::record_input(0);
    last_keyboard_event = 0;
    MOUSE::last_event_time = 0;
    EXPECT_EQ(get_last_input_event(), 0u) << "no input yet";

    // Seconds of the calendar two seconds ago become the clock two seconds ago.
    MOUSE::last_event_time = static_cast<uint32_t>(std::time(nullptr)) - 2;
    // Five seconds older than the mouse time, so the later of the two must be chosen: about 2000
    // ms ago, not 7000.
    last_keyboard_event = MOUSE::last_event_time - 5;
    const uint32_t now = get_ms_count();
    // Unsigned subtraction stays right across the 32-bit wrap. The clock's low bits start at
    // 0xFFFFF000, and 2000 ms before that is 0xFFFFE830.
    const uint32_t ago = now - get_last_input_event();
    EXPECT_GE(ago, 2000u);
    EXPECT_LE(ago, 3000u) << "a second may turn during the test";

    // The mouse and keyboard times are still set here, so this shows that a nonzero record takes
    // precedence over them and is returned unchanged.
    GLOBAL_INPUT::record_input(0xFFFFF123u);
    EXPECT_EQ(get_last_input_event(), 0xFFFFF123u) << "the loop's record wins";

    // These times and the test clock are global, so they are put back for whichever test runs
    // next.
    GLOBAL_INPUT::record_input(0);
    last_keyboard_event = 0;
    MOUSE::last_event_time = 0;
    host::clear_test_clock();
}

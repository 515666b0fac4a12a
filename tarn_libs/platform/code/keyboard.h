// KEYBOARD: the process's keyboard state in static data: special keys held
// as pressed flags until a reader consumes them, and typed characters in a
// small first-in first-out queue. The event code writes it; the window
// manager and the controls poll it once per frame through KEYBOARD objects,
// which carry no data. Main thread only.
#pragma once

#include <cstdint>

enum KEY_TYPE : int32_t
{
    KEY_NONE = -1,
    KEY_ESCAPE = 1,
    KEY_TAB,
    KEY_BACKSPACE,
    KEY_ENTER,  // keypad Enter
    KEY_RETURN,
    KEY_INSERT,
    KEY_DELETE,
    KEY_HOME,
    KEY_END,
    KEY_PAGE_UP,
    KEY_PAGE_DOWN,
    KEY_LEFT,
    KEY_RIGHT,
    KEY_UP,
    KEY_DOWN,
    KEY_PAD_CLEAR,
    KEY_PAD_DIVIDE,
    KEY_PAD_MULTIPLY,
    KEY_PAD_SUBTRACT,
    KEY_PAD_ADD,
    KEY_PAD_DECIMAL,
    KEY_PAD_0,
    KEY_PAD_1,
    KEY_PAD_2,
    KEY_PAD_3,
    KEY_PAD_4,
    KEY_PAD_5,
    KEY_PAD_6,
    KEY_PAD_7,
    KEY_PAD_8,
    KEY_PAD_9,
    KEY_F1,
    KEY_F2,
    KEY_F3,
    KEY_F4,
    KEY_F5,
    KEY_F6,
    KEY_F7,
    KEY_F8,
    KEY_F9,
    KEY_F10,
    KEY_F11,
    KEY_F12,
    KEY_SHIFT,
    KEY_SHIFT_SPARE,
    KEY_CONTROL,
    KEY_SHIFT_HELD,
    KEY_COMMAND,
    KEY_OPTION_HELD,
};

// Direction of get_key_ascii: 0 from a key code (host/events.h KEY, the
// key's place on the keyboard) to KEY_TYPE, anything else back.
enum KEYBOARD_CONVERSION : int32_t
{
    CONVERT_TO_KEY_TYPE = 0,
    CONVERT_TO_KEY_CODE = 1,
};

// Bits of set_modifiers.
enum KEYBOARD_MODIFIER : uint8_t
{
    KEYBOARD_MODIFIER_SHIFT = 1,
    KEYBOARD_MODIFIER_COMMAND = 2,  // also Control, from key events
    KEYBOARD_MODIFIER_OPTION = 4,
};

class KEYBOARD
{
public:
    static constexpr int KEY_COUNT = 50;  // flags indexed by KEY_TYPE; 0 unused
    static constexpr int32_t DEFAULT_BUFFER_SIZE = 10;

    // The first object makes the queue; the last one frees it.
    KEYBOARD();
    ~KEYBOARD();
    KEYBOARD(const KEYBOARD&) = delete;
    KEYBOARD& operator=(const KEYBOARD&) = delete;

    uint8_t get_key_value(KEY_TYPE key) const;
    // Clears the pressed flag; value is not used.
    void set_key_value(KEY_TYPE key, uint8_t value);
    // The writers below touch only the static state, so the event code
    // needs no object (one would own the queue's lifetime).
    static void process_key_event(KEY_TYPE key);
    // The last special key pressed, consumed: its flag is cleared and code
    // becomes KEY_NONE.
    KEY_TYPE get_code() const;
    // The oldest queued character; 0 when none.
    char get_char();
    // Gives the queue size characters of room and empties it; 0 leaves it
    // without room, so characters are dropped. Negative sizes change nothing.
    void set_buffer_sz(int32_t size);
    // Queues a character: CR as LF, a byte or sign-extended byte as itself,
    // anything else as '?'. NUL is never queued; a full queue drops it.
    // With replace, the newest character is overwritten.
    static void process_char_event(uint32_t character, uint8_t replace);
    // Rewrites KEY_CONTROL, KEY_COMMAND, KEY_SHIFT_HELD and KEY_OPTION_HELD
    // from KEYBOARD_MODIFIER bits.
    static void set_modifiers(uint8_t modifiers);

    // The key table in either direction; 0 when the value has no entry.
    static uint32_t get_key_ascii(KEY_TYPE value, KEYBOARD_CONVERSION direction);

    static uint8_t key_value[KEY_COUNT];
    static int32_t code;
    static char* buffer;
    static int32_t buffer_sz;
    static int32_t buffer_index;  // newest character; -1 when empty
    static int16_t instance_count;
};

// When set and answering true, a special key press is swallowed.
extern bool (*handle_global_keypress_callback)(KEY_TYPE key);

// Calendar seconds (time()) of the last key or character event; 0 before one.
extern uint32_t last_keyboard_event;

void initialise_last_keyboard_event();
uint32_t get_last_keyboard_event();
// Milliseconds of get_ms_count() of the last user input: the time the event
// loop records when there is one, else the later of the keyboard's and the
// mouse's last events; 0 when there was none.
uint32_t get_last_input_event();

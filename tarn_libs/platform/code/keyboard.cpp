// Keyboard state, the table between key codes and special keys, and the
// times of the last input.
#include "tarn_libs/platform/code/keyboard.h"

#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/tarn_application.h"

#include "host/events.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Key presses arrive through process_key_event, which first offers them to the global callback and
// then records them both as the latest code and as a flag. Typed characters take a separate path
// through process_char_event into a byte queue that get_char drains from the front. All of it is
// static state shared by every KEYBOARD object, and the queue exists only after a constructor has
// run. Both event paths stamp last_keyboard_event, which get_last_input_event falls back on when
// no input time is recorded.
uint8_t KEYBOARD::key_value[KEYBOARD::KEY_COUNT] = {};
int32_t KEYBOARD::code = KEY_NONE;
char* KEYBOARD::buffer = nullptr;
int32_t KEYBOARD::buffer_sz = 0;
int32_t KEYBOARD::buffer_index = 0;
int16_t KEYBOARD::instance_count = 0;

bool (*handle_global_keypress_callback)(KEY_TYPE key) = nullptr;
uint32_t last_keyboard_event = 0;

namespace
{
    // Guards each variable index into key_value. KEY_NONE (-1) and 0 fail the test, and
    // KEY_OPTION_HELD (49) is the highest value that passes.
    bool is_key(int32_t key)
    {
        return key >= 1 && key < KEYBOARD::KEY_COUNT;
    }

    uint32_t now_seconds()
    {
        return static_cast<uint32_t>(std::time(nullptr));
    }

    // Leaves the queue empty with room for size characters, or without
    // storage when size is 0 or memory is short.
    void make_queue(int32_t size)
    {
        // The old pointer is overwritten below without being freed and buffer_sz is set only on
        // success, so callers must come here with no storage and a buffer_sz of 0.
        KEYBOARD::buffer_index = -1;
        if (size == 0)
            return;
        KEYBOARD::buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
        if (KEYBOARD::buffer == nullptr)
            return;
        KEYBOARD::buffer_sz = size;
        KEYBOARD::buffer[0] = '\0';
    }

    void free_queue()
    {
        std::free(KEYBOARD::buffer);
        KEYBOARD::buffer = nullptr;
        KEYBOARD::buffer_sz = 0;
        KEYBOARD::buffer_index = -1;
    }

    struct KEY_ENTRY
    {
        KEY_TYPE key;
        int32_t code;
        // LEFT_SHIFT stands in three rows; only the KEY_SHIFT row has this set, so the code
        // converts back to KEY_SHIFT and not to one of the other two.
        bool both_ways;  // false: only the special key converts to the code
    };

    constexpr KEY_ENTRY key_table[] = {
        {KEY_ESCAPE, host::KEY::ESCAPE, true},
        {KEY_TAB, host::KEY::TAB, true},
        {KEY_BACKSPACE, host::KEY::BACKSPACE, true},
        {KEY_ENTER, host::KEY::PAD_ENTER, true},
        {KEY_RETURN, host::KEY::RETURN, true},
        {KEY_INSERT, host::KEY::INSERT, true},
        {KEY_DELETE, host::KEY::DELETE, true},
        {KEY_HOME, host::KEY::HOME, true},
        {KEY_END, host::KEY::END, true},
        {KEY_PAGE_UP, host::KEY::PAGE_UP, true},
        {KEY_PAGE_DOWN, host::KEY::PAGE_DOWN, true},
        {KEY_LEFT, host::KEY::LEFT, true},
        {KEY_RIGHT, host::KEY::RIGHT, true},
        {KEY_UP, host::KEY::UP, true},
        {KEY_DOWN, host::KEY::DOWN, true},
        {KEY_PAD_CLEAR, host::KEY::PAD_CLEAR, true},
        {KEY_PAD_DIVIDE, host::KEY::PAD_DIVIDE, true},
        {KEY_PAD_MULTIPLY, host::KEY::PAD_MULTIPLY, true},
        {KEY_PAD_SUBTRACT, host::KEY::PAD_SUBTRACT, true},
        {KEY_PAD_ADD, host::KEY::PAD_ADD, true},
        {KEY_PAD_DECIMAL, host::KEY::PAD_DECIMAL, true},
        {KEY_PAD_0, host::KEY::PAD_0, true},
        {KEY_PAD_1, host::KEY::PAD_1, true},
        {KEY_PAD_2, host::KEY::PAD_1 + 1, true},
        {KEY_PAD_3, host::KEY::PAD_1 + 2, true},
        {KEY_PAD_4, host::KEY::PAD_1 + 3, true},
        {KEY_PAD_5, host::KEY::PAD_1 + 4, true},
        {KEY_PAD_6, host::KEY::PAD_1 + 5, true},
        {KEY_PAD_7, host::KEY::PAD_1 + 6, true},
        {KEY_PAD_8, host::KEY::PAD_1 + 7, true},
        {KEY_PAD_9, host::KEY::PAD_9, true},
        {KEY_F1, host::KEY::F1, true},
        {KEY_F2, host::KEY::F1 + 1, true},
        {KEY_F3, host::KEY::F1 + 2, true},
        {KEY_F4, host::KEY::F1 + 3, true},
        {KEY_F5, host::KEY::F1 + 4, true},
        {KEY_F6, host::KEY::F1 + 5, true},
        {KEY_F7, host::KEY::F1 + 6, true},
        {KEY_F8, host::KEY::F1 + 7, true},
        {KEY_F9, host::KEY::F1 + 8, true},
        {KEY_F10, host::KEY::F1 + 9, true},
        {KEY_F11, host::KEY::F1 + 10, true},
        {KEY_F12, host::KEY::F12, true},
        {KEY_SHIFT, host::KEY::LEFT_SHIFT, true},
        {KEY_SHIFT_SPARE, host::KEY::LEFT_SHIFT, false},
        {KEY_CONTROL, host::KEY::LEFT_CONTROL, true},
        {KEY_SHIFT_HELD, host::KEY::LEFT_SHIFT, false},
        {KEY_COMMAND, host::KEY::LEFT_GUI, true},
    };
}

KEYBOARD::KEYBOARD()
{
    // The test is on the storage, not on instance_count, so an object made after set_buffer_sz(0)
    // also brings back the default queue and clears the flags. A pending code is left as it is.
    if (buffer == nullptr)
    {
        buffer_sz = 0;
        make_queue(DEFAULT_BUFFER_SIZE);
        std::memset(key_value, 0, sizeof key_value);
    }
    ++instance_count;
}

KEYBOARD::~KEYBOARD()
{
    if (--instance_count == 0)
        free_queue();
}

uint8_t KEYBOARD::get_key_value(KEY_TYPE key) const
{
    return is_key(key) ? key_value[key] : 0;
}

void KEYBOARD::set_key_value(KEY_TYPE key, uint8_t)
{
    if (is_key(key))
        key_value[key] = 0;
}

void KEYBOARD::process_key_event(KEY_TYPE key)
{
    // Stamped before the callback is asked, so a swallowed press still counts as input.
    last_keyboard_event = now_seconds();
    // Set ahead of the callback, which can therefore already see the key in code. A key outside
    // the flag range is still stored here but gets no flag.
    code = key;
    if (handle_global_keypress_callback && handle_global_keypress_callback(key))
    {
        code = KEY_NONE;
        return;
    }
    if (is_key(key))
        key_value[key] = 1;
}

KEY_TYPE KEYBOARD::get_code() const
{
    // Only the latest press is kept: if Tab and then Escape arrive between two polls, this returns
    // Escape, and Tab shows only in its flag.
    const int32_t pending = code;
    if (is_key(pending))
        key_value[pending] = 0;
    code = KEY_NONE;
    return static_cast<KEY_TYPE>(pending);
}

char KEYBOARD::get_char()
{
    if (buffer == nullptr || buffer_index < 0)
        return 0;
    const char first = buffer[0];
    // buffer_index equals the number of characters behind the first. With three queued it is 2, so
    // two bytes move down and it becomes 1; with one queued nothing moves and it becomes -1, the
    // empty state.
    std::memmove(buffer, buffer + 1, static_cast<size_t>(buffer_index));
    --buffer_index;
    return first;
}

void KEYBOARD::set_buffer_sz(int32_t size)
{
    if (size < 0)
        return;
    // An unchanged size only empties the queue and keeps the storage. After a failed allocation
    // buffer_sz is 0, so asking for the same size again does retry.
    if (size == buffer_sz)
    {
        buffer_index = -1;
        return;
    }
    free_queue();
    make_queue(size);
}

void KEYBOARD::process_char_event(uint32_t character, uint8_t replace)
{
    last_keyboard_event = now_seconds();
    char byte;
    // For example 0xFFFFFFE9, a sign-extended byte, is stored as 0xE9, while 300 becomes '?'
    // instead of being cut to its low byte, 44, a comma.
    if (character == 13)
        byte = 10;
    else if (character > 255 && character < 0xFFFFFF80u)
        byte = '?';  // neither a byte nor a sign-extended byte
    else
        byte = static_cast<char>(character & 0xFF);
    // With a size of 10 the queue is full at index 9. This check comes before replace is looked
    // at, so a full queue takes no replacement either.
    if (buffer == nullptr || buffer_index >= buffer_sz - 1 || byte == 0)
        return;
    // Replacing in an empty queue has to append, as otherwise the write below would land at index
    // -1.
    if (!replace || buffer_index < 0)
        ++buffer_index;
    buffer[buffer_index] = byte;
}

void KEYBOARD::set_modifiers(uint8_t modifiers)
{
    // One bit drives two flags: modifiers of 3 set KEY_CONTROL, KEY_COMMAND and KEY_SHIFT_HELD and
    // clear KEY_OPTION_HELD. KEY_SHIFT is not touched, and neither code nor the event time
    // changes.
    const uint8_t command = (modifiers & KEYBOARD_MODIFIER_COMMAND) ? 1 : 0;
    key_value[KEY_CONTROL] = command;
    key_value[KEY_COMMAND] = command;
    key_value[KEY_SHIFT_HELD] = (modifiers & KEYBOARD_MODIFIER_SHIFT) ? 1 : 0;
    key_value[KEY_OPTION_HELD] = (modifiers & KEYBOARD_MODIFIER_OPTION) ? 1 : 0;
}

uint32_t KEYBOARD::get_key_ascii(KEY_TYPE value, KEYBOARD_CONVERSION direction)
{
    // The first matching row wins. When converting to KEY_TYPE, value carries a host key code
    // despite its declared type, hence the cast to a plain integer below.
    for (const KEY_ENTRY& entry : key_table)
    {
        if (direction == CONVERT_TO_KEY_TYPE)
        {
            if (entry.both_ways && entry.code == static_cast<int32_t>(value))
                return static_cast<uint32_t>(entry.key);
        }
        else if (entry.key == value)
            return static_cast<uint32_t>(entry.code);
    }
    return 0;
}

void initialise_last_keyboard_event()
{
    last_keyboard_event = now_seconds();
}

uint32_t get_last_keyboard_event()
{
    return last_keyboard_event;
}

uint32_t get_last_input_event()
{
    const uint32_t recorded = GLOBAL_INPUT::get_input_time();
    if (recorded != 0)
        return recorded;
    // The keyboard and the mouse keep calendar seconds; the answer is on the
    // millisecond clock like the recorded time, so both read alike.
    const uint32_t latest = std::max(last_keyboard_event, MOUSE::last_event_time);
    if (latest == 0)
        return 0;
    // Signed 64-bit arithmetic lets a clock that was set back show as a negative age, which is
    // then raised to 0. An event at second 1000 read at second 1003 gives the current millisecond
    // count less 3000, so the result is only accurate to about a second.
    const int64_t ago = static_cast<int64_t>(now_seconds()) - static_cast<int64_t>(latest);
    return get_ms_count() - static_cast<uint32_t>(std::max<int64_t>(ago, 0) * 1000);
}

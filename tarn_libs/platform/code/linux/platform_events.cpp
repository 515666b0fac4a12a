// The desktop's events into the program: window changes into calls on the
// windowed application, pointer, wheel, keys and text into the keyboard and
// mouse state, and quit requests into window_aborted.
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/linux/platform_state.h"
#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/platform_windows.h"
#include "tarn_libs/platform/code/tarn_application.h"

#include "host/unicode.h"
#include "host/video.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>

namespace
{
    using host::EVENT;

    bool held(uint16_t modifiers, uint16_t set)
    {
        return (modifiers & set) == set;
    }

    // Keys: Control and the GUI key both count as the command key.
    uint8_t key_modifiers(uint16_t m)
    {
        uint8_t bits = (m & (host::MODIFIER_CONTROL | host::MODIFIER_GUI)) ? KEYBOARD_MODIFIER_COMMAND : 0;
        if (m & host::MODIFIER_SHIFT)
            bits |= KEYBOARD_MODIFIER_SHIFT;
        if (m & host::MODIFIER_ALT)
            bits |= KEYBOARD_MODIFIER_OPTION;
        return bits;
    }

    // Clicks: Control is not reported, it picks the mouse button instead.
    uint8_t click_modifiers(uint16_t m)
    {
        uint8_t bits = (m & host::MODIFIER_GUI) ? KEYBOARD_MODIFIER_COMMAND : 0;
        if (m & host::MODIFIER_SHIFT)
            bits |= KEYBOARD_MODIFIER_SHIFT;
        if (m & host::MODIFIER_ALT)
            bits |= KEYBOARD_MODIFIER_OPTION;
        return bits;
    }

    // The character a command shortcut queued, when the desktop may also
    // send it as text right after the key press (it does for the GUI key
    // on some desktops); that echo is dropped. 0: none expected.
    uint32_t shortcut_echo = 0;

    // What Control or the GUI key with this key stands for: its letter
    // (upper case with Shift) or digit, or 0. The desktop sends no text
    // for Control with a letter, only a control character it drops.
    uint32_t shortcut_character(const EVENT& event)
    {
        if (!(event.modifiers & (host::MODIFIER_CONTROL | host::MODIFIER_GUI)))
            return 0;
        uint32_t character = static_cast<uint32_t>(event.symbol);
        if (character == 0)
        {
            // A layout without Latin letters: the key's place names it.
            if (event.key >= host::KEY::A && event.key <= host::KEY::Z)
                character = static_cast<uint32_t>('a' + (event.key - host::KEY::A));
            else if (event.key >= host::KEY::DIGIT_1 && event.key < host::KEY::DIGIT_0)
                character = static_cast<uint32_t>('1' + (event.key - host::KEY::DIGIT_1));
            else if (event.key == host::KEY::DIGIT_0)
                character = '0';
        }
        if (character >= 'a' && character <= 'z' && (event.modifiers & host::MODIFIER_SHIFT))
            character -= 'a' - 'A';
        return character;
    }

    bool same_letter(uint32_t a, uint32_t b)
    {
        auto lower = [](uint32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        return lower(a) == lower(b);
    }

    void note_input()
    {
        platform_state().last_input_ms = get_ms_count();
    }

    void record_pointer(int32_t x, int32_t y)
    {
        PLATFORM_STATE& state = platform_state();
        if (x == state.mouse_x && y == state.mouse_y)
            return;
        state.mouse_x = x;
        state.mouse_y = y;
        MOUSE::x = static_cast<int16_t>(std::clamp(x, -32768, 32767));
        MOUSE::y = static_cast<int16_t>(std::clamp(y, -32768, 32767));
        MOUSE::last_event_time = static_cast<uint32_t>(std::time(nullptr));
    }

    void quit_requested()
    {
        PLATFORM_STATE& state = platform_state();
        if (!state.quit_handler_installed)
            return;
        if (state.main_window && state.front_window != state.main_window)
            select_window(state.main_window);
        if (TARN_WINDOWED_APPLICATION* app = TARN_WINDOWED_APPLICATION::get_instance())
            app->set_focal_window(state.main_window);
        state.window_aborted = TARN_APPLICATION::should_close() ? 1 : 0;
    }

    void mouse_down(TARN_WINDOWED_APPLICATION& app, const EVENT& event)
    {
        PLATFORM_STATE& state = platform_state();
        end_attention_request();
        if (event.window && event.window != state.front_window)
            select_window(event.window);
        app.set_focal_window(event.window);
        record_pointer(event.x, event.y);

        // A one-button mouse reaches the other buttons with modifiers.
        int16_t chosen;
        switch (event.button)
        {
        case host::MOUSE_BUTTON_LEFT:
            chosen = held(event.modifiers, state.middle_mouse_modifier)  ? 3
                     : held(event.modifiers, state.right_mouse_modifier) ? 2
                                                                          : 1;
            break;
        case host::MOUSE_BUTTON_RIGHT:
            chosen = 2;
            break;
        case host::MOUSE_BUTTON_MIDDLE:
            chosen = 3;
            break;
        default:
            return;
        }
        for (int16_t button = 3; button >= 1; --button)
            MOUSE::process_mouse_button(button, button == chosen ? 1 : 0);
        KEYBOARD::set_modifiers(click_modifiers(event.modifiers));
    }

    void mouse_up(const EVENT& event)
    {
        // One release ends every held button.
        MOUSE::buttons = 0;
        record_pointer(event.x, event.y);
        KEYBOARD::set_modifiers(click_modifiers(event.modifiers));
    }

    void key_down(const EVENT& event)
    {
        KEYBOARD::set_modifiers(key_modifiers(event.modifiers));
        // A modifier alone only changes the modifiers.
        if (host::KEY::is_modifier(event.key))
            return;
        // Keypad keys other than Enter type what they show, as text.
        if (host::KEY::is_keypad(event.key) && event.key != host::KEY::PAD_ENTER)
            return;
        const auto key = static_cast<KEY_TYPE>(
            KEYBOARD::get_key_ascii(static_cast<KEY_TYPE>(event.key), CONVERT_TO_KEY_TYPE));
        if (key == 0)
        {
            // Letters and the like arrive as text, but not with Control.
            if (const uint32_t character = shortcut_character(event))
            {
                KEYBOARD::process_char_event(character, 0);
                shortcut_echo = character;
            }
            return;
        }
        KEYBOARD::process_key_event(key);
        if (key == KEY_ENTER || key == KEY_RETURN)
            KEYBOARD::process_char_event(10, 0);
    }

    void text_input(const EVENT& event, uint32_t echo)
    {
        if (echo != 0 && event.text[0] != 0 && event.text[1] == 0 &&
            same_letter(static_cast<unsigned char>(event.text[0]), echo))
            return;  // the shortcut's character, already queued
        const std::u16string units = host::utf8_to_utf16(event.text);
        for (size_t i = 0; i < units.size(); ++i)
        {
            uint32_t character = units[i];
            if (character >= 0xD800 && character <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] <= 0xDFFF)
            {
                character = 0x10000 + ((character - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                ++i;
            }
            else if (character >= 0xD800 && character <= 0xDFFF)
                character = 0xFFFD;  // a byte that was not UTF-8
            KEYBOARD::process_char_event(character, 0);
        }
    }

    // Presents the whole window again from its back buffer.
    void draw_content(TARN_WINDOWED_APPLICATION& app, void* window)
    {
        const int index = app.get_window_index(window);
        app.lock_backbuffer(index, 1, 1);
        app.handle_paint_window(window, 0);
        if (IMAGE* back_buffer = app.get_window_backbuffer(window))
        {
            const host::VIDEO_RECT shown = host::window_bounds(window);
            // The window may be larger than its back buffer.
            const int32_t right = std::min(shown.w - 1, back_buffer->width - 1);
            const int32_t bottom = std::min(shown.h - 1, back_buffer->height - 1);
            if (right >= 0 && bottom >= 0)
            {
                back_buffer->mark_dirty_area(0, 0, static_cast<int16_t>(right), static_cast<int16_t>(bottom));
                swap_screens(window, -1);
            }
        }
        app.unlock_backbuffer(index);
    }

    void size_changed(TARN_WINDOWED_APPLICATION& app, void* window, int32_t w, int32_t h)
    {
        if (window == nullptr)
            return;
        if (app.get_is_full_screen())
        {
            // Full-screen windows keep their size.
            if (const IMAGE* back_buffer = app.get_window_backbuffer(window))
                if (back_buffer->width != w || back_buffer->height != h)
                    host::resize_window(window, back_buffer->width, back_buffer->height);
            return;
        }
        // The desktop enforces the minimum given at opening; one set later
        // by the window manager is enforced here.
        const OPEN_GRAPHICS_SIZES minimum = app.get_window_minimum_size(window);
        if (minimum.width != -1 && minimum.height != -1 && (w < minimum.width || h < minimum.height))
        {
            w = std::max<int32_t>(w, minimum.width);
            h = std::max<int32_t>(h, minimum.height);
            host::set_window_minimum_size(window, minimum.width, minimum.height);
            host::resize_window(window, w, h);
        }
        // The true content size, so the back buffer is made to match it.
        app.handle_window_resized(window, OPEN_GRAPHICS_SIZES{static_cast<int16_t>(w), static_cast<int16_t>(h)});
        app.handle_paint_window(window, 0);
        if (IMAGE* back_buffer = app.get_window_backbuffer(window))
        {
            back_buffer->mark_dirty_area(0, 0, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1));
            swap_screens(window, -1);
        }
    }

    void window_event(TARN_WINDOWED_APPLICATION& app, const EVENT& event)
    {
        PLATFORM_STATE& state = platform_state();
        void* window = event.window;
        switch (event.change)
        {
        case host::WINDOW_CHANGE::CLOSE:
            if (window != nullptr && window == state.main_window)
                state.window_aborted = TARN_APPLICATION::should_close() ? 1 : 0;
            else if (window != nullptr)
                app.handle_window_closed(window);
            break;
        case host::WINDOW_CHANGE::MOVED:
            if (window != nullptr)
                app.handle_window_moved(window, static_cast<int16_t>(event.x), static_cast<int16_t>(event.y));
            break;
        case host::WINDOW_CHANGE::SIZE_CHANGED:
            size_changed(app, window, event.x, event.y);
            break;
        case host::WINDOW_CHANGE::EXPOSED:
            if (window != nullptr)
                draw_content(app, window);
            break;
        case host::WINDOW_CHANGE::MINIMISED:
            app.handle_window_minimised(window);
            break;
        case host::WINDOW_CHANGE::RESTORED:
            app.handle_window_restored(window);
            break;
        case host::WINDOW_CHANGE::FOCUS_GAINED:
            end_attention_request();
            state.front_window = window;
            app.set_focal_window(window);
            break;
        case host::WINDOW_CHANGE::SHOWN:
        case host::WINDOW_CHANGE::HIDDEN:
        case host::WINDOW_CHANGE::MAXIMISED:
        case host::WINDOW_CHANGE::FOCUS_LOST:
            break;
        }
    }
}

void dispatch_event(const EVENT& event)
{
    TARN_WINDOWED_APPLICATION* app = TARN_WINDOWED_APPLICATION::get_instance();
    // Only the event right after the shortcut's key press can be its echo.
    const uint32_t echo = std::exchange(shortcut_echo, 0);
    switch (event.kind)
    {
    case host::EVENT_KIND::QUIT:
        quit_requested();
        break;
    case host::EVENT_KIND::WINDOW:
        if (app != nullptr)
            window_event(*app, event);
        break;
    case host::EVENT_KIND::MOUSE_DOWN:
        note_input();
        if (app != nullptr)
            mouse_down(*app, event);
        break;
    case host::EVENT_KIND::MOUSE_UP:
        note_input();
        if (app != nullptr)
            mouse_up(event);
        break;
    case host::EVENT_KIND::MOUSE_MOTION:
        note_input();
        record_pointer(event.x, event.y);
        break;
    case host::EVENT_KIND::MOUSE_WHEEL:
        note_input();
        if (event.y != 0)  // vertical only
        {
            MOUSE::last_event_time = static_cast<uint32_t>(std::time(nullptr));
            MOUSE::wheel_pos += event.y;
        }
        break;
    case host::EVENT_KIND::KEY_DOWN:
        note_input();
        key_down(event);
        break;
    case host::EVENT_KIND::KEY_UP:
        note_input();
        if (host::KEY::is_modifier(event.key))
            KEYBOARD::set_modifiers(key_modifiers(event.modifiers));
        break;
    case host::EVENT_KIND::TEXT_INPUT:
        note_input();
        text_input(event, echo);
        break;
    }
}

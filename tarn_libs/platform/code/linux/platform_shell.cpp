// The shell services over host/: alerts, exit, cursor, clipboard, sleep,
// clock and console.
#include "tarn_libs/platform/code/platform.h"

#include "tarn_libs/platform/code/escape_runs.h"

#include "host/clipboard.h"
#include "host/cursor.h"
#include "host/shell.h"
#include "host/unicode.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
    bool is_surrogate(char16_t unit)
    {
        return unit >= 0xD800 && unit <= 0xDFFF;
    }

    // A high and a low surrogate at i: one character in two units.
    bool is_pair_at(const std::u16string& units, size_t i)
    {
        return units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
               units[i + 1] <= 0xDFFF;
    }

    // The system's 8-bit text is Latin-1 with escape runs; the desktop
    // speaks UTF-8. A lone surrogate cannot be written in UTF-8 and becomes
    // '?'; a zero unit would end the text early and is dropped.
    std::string latin1_to_utf8(const char* text)
    {
        const std::u16string units = decode_escape_runs(text);
        std::u16string clean;
        clean.reserve(units.size());
        for (size_t i = 0; i < units.size(); ++i)
        {
            const char16_t unit = units[i];
            if (unit == 0)
                continue;
            if (is_pair_at(units, i))
            {
                clean.push_back(unit);
                clean.push_back(units[++i]);
            }
            else
                clean.push_back(is_surrogate(unit) ? u'?' : unit);
        }
        return host::utf16_to_utf8(clean);
    }

    // One byte per character: up to 0xFF as itself, anything above (and
    // each byte that is not valid UTF-8) as '?'.
    std::string utf8_to_latin1(const std::string& utf8)
    {
        const std::u16string units = host::utf8_to_utf16(utf8);
        std::string out;
        out.reserve(units.size());
        for (size_t i = 0; i < units.size(); ++i)
        {
            const char16_t unit = units[i];
            if (is_pair_at(units, i))
                ++i;
            out.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
        }
        return out;
    }

    std::atomic<int> last_cursor_kind{-1};
}

int display_message(const char* title, const char* message, uint8_t)
{
    // The original cut both texts to 255 characters for the toolbox; the
    // desktop takes them whole.
    if (title && message)
        host::show_alert(title, message);
    return 0;
}

void write_to_console(const char* text)
{
    // fputs of null would crash the worker that reports a problem.
    if (text)
        host::write_console(text);
}

void exit_app(const char*)
{
    host::exit_process(1);
}

void fatal_error(const char* format, ...)
{
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    display_message("Error", text, 0);
    exit_app("Application was unable to continue");
}

int change_mouse_icon(char kind)
{
    static const host::CURSOR_SHAPE shapes[10] = {
        host::CURSOR_SHAPE::ARROW,         host::CURSOR_SHAPE::POINTING_HAND, host::CURSOR_SHAPE::POINTING_HAND,
        host::CURSOR_SHAPE::OPEN_HAND,     host::CURSOR_SHAPE::CLOSED_HAND,   host::CURSOR_SHAPE::IBEAM,
        host::CURSOR_SHAPE::IBEAM,         host::CURSOR_SHAPE::ARROW,         host::CURSOR_SHAPE::RESIZE_LEFT_RIGHT,
        host::CURSOR_SHAPE::ARROW};
    if (kind < 0 || kind > 9 || kind == last_cursor_kind.load())
        return 0;
    last_cursor_kind.store(kind);
    host::set_cursor(shapes[static_cast<int>(kind)]);
    return 0;
}

bool is_text_in_clipboard()
{
    return host::clipboard_has_text();
}

bool get_clipboard_text(char* buffer, int32_t size)
{
    std::string utf8;
    if (!buffer || size < 1 || !host::clipboard_get_text(utf8))
        return false;
    const std::string text = utf8_to_latin1(utf8);
    const size_t length = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return true;
}

void set_clipboard_text(const char* text)
{
    if (text)
        host::clipboard_set_text(latin1_to_utf8(text));
}

void tarn_sleep(uint32_t milliseconds)
{
    host::sleep_for(milliseconds / 1000, static_cast<uint64_t>(milliseconds % 1000) * 1000000u);
}

void tarn_sleep_microseconds(uint32_t microseconds)
{
    host::sleep_for(microseconds / 1000000, static_cast<uint64_t>(microseconds % 1000000) * 1000u);
}

uint32_t get_ms_count()
{
    return static_cast<uint32_t>(host::uptime_ms());
}

void process_os_events()
{
}

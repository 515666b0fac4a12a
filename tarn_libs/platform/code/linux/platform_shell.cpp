// The shell services over host/: alerts, exit, cursor, clipboard, sleep,
// clock and console.
#include "tarn_libs/platform/code/platform.h"

#include "tarn_libs/platform/code/escape_runs.h"

#include "host/clipboard.h"
#include "host/cursor.h"
#include "host/shell.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
    // The system's 8-bit text is Latin-1 with escape runs; the desktop
    // speaks UTF-8.
    void append_utf8(std::string& out, uint32_t code)
    {
        if (code < 0x80)
            out.push_back(static_cast<char>(code));
        else if (code < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else if (code < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    std::string latin1_to_utf8(const char* text)
    {
        const std::u16string units = decode_escape_runs(text);
        std::string out;
        for (size_t i = 0; i < units.size(); ++i)
        {
            const uint32_t unit = units[i];
            if (unit == 0)
                continue;  // would end the text early
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] <= 0xDFFF)
            {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
                ++i;
            }
            else if (unit >= 0xD800 && unit <= 0xDFFF)
                out.push_back('?');
            else
                append_utf8(out, unit);
        }
        return out;
    }

    // One character per code point: up to 0xFF as its byte, above as '?';
    // a malformed sequence gives one '?' per byte.
    std::string utf8_to_latin1(const std::string& utf8)
    {
        std::string out;
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        const auto* end = p + utf8.size();
        while (p < end)
        {
            const unsigned char lead = *p;
            int extra = 0;
            uint32_t code = lead;
            uint32_t minimum = 0;
            if (lead >= 0xC2 && lead <= 0xDF)
                extra = 1, code = lead & 0x1F, minimum = 0x80;
            else if (lead >= 0xE0 && lead <= 0xEF)
                extra = 2, code = lead & 0x0F, minimum = 0x800;
            else if (lead >= 0xF0 && lead <= 0xF4)
                extra = 3, code = lead & 0x07, minimum = 0x10000;
            else if (lead >= 0x80)
                extra = -1;
            bool good = extra >= 0 && end - p > extra;
            for (int k = 1; good && k <= extra; ++k)
            {
                if ((p[k] & 0xC0) != 0x80)
                    good = false;
                else
                    code = (code << 6) | (p[k] & 0x3F);
            }
            if (good && extra > 0 && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
                good = false;
            if (!good)
            {
                out.push_back('?');
                ++p;
                continue;
            }
            out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
            p += 1 + extra;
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

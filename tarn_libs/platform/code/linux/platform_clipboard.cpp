// The cursor and the clipboard over host/: the desktop's part of the shell
// services, apart from the rest so that headless programs do not link it.
#include "tarn_libs/platform/code/platform.h"

#include "tarn_libs/platform/code/escape_runs.h"

#include "host/clipboard.h"
#include "host/cursor.h"
#include "host/unicode.h"

#include <atomic>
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

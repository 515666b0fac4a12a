// Reading and writing text files.
#include "tarn_libs/platform/code/text_file.h"

#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/escape_runs.h"

#include <cstdarg>
#include <cstring>
#include <memory>
#include <utility>

namespace
{
    // Turns a stream of 8-bit or 16-bit units into lines or characters, and 8-bit text back into
    // units. DISK_MANAGER picks the unit size when it opens the file, and both readers then draw
    // on read_unit, which hands out a carried unit before touching the stream. They share that
    // one-unit carry and the line end learned from the file, so line and character reads can be
    // mixed. Writing goes through write_unit, after escape runs have been decoded.
    bool is_line_end(int32_t unit)
    {
        return unit == 13 || unit == 10 || unit == 3;
    }
}

TEXT_FILE::~TEXT_FILE()
{
    if (file)
        std::fclose(file);
}

int32_t TEXT_FILE::read_unit()
{
    // The carry is emptied as it is handed out, so a unit put back is read exactly once.
    if (carried != NO_UNIT)
        return std::exchange(carried, NO_UNIT);
    if (!unicode)
    {
        const int byte = std::fgetc(file);
        return byte == EOF ? NO_UNIT : byte;
    }
    uint16_t unit = 0;
    if (std::fread(&unit, sizeof unit, 1, file) != 1)
        return NO_UNIT;
    // For example, 0x4100 becomes 0x0041, the letter A.
    if (swap_bytes)
        unit = static_cast<uint16_t>((unit >> 8) | (unit << 8));
    return unit;
}

bool TEXT_FILE::operator>>(char* line)
{
    last_length = 0;
    if (!line || !readable() || max_line < 2)
        return false;
    const int32_t last = max_line - 1;  // room for the terminator
    // An alias, so last_length is right at whichever return is taken.
    int32_t& pos = last_length;
    bool in_run = false;
    for (;;)
    {
        const int32_t unit = read_unit();
        if (unit == NO_UNIT)
        {
            line[pos] = '\0';
            return pos > 0;
        }
        if (is_line_end(unit))
        {
            if (line_end == 0)
                line_end = unit;
            // Once LF is the line end, a CR or ETX gets past this test and is skipped without
            // being stored.
            if (unit == line_end || unit == 10)
            {
                line[pos] = '\0';
                return true;
            }
            continue;
        }
        // Characters this unit takes in the line: itself, the closing 0x01
        // of an open run, or an escape with its opening 0x01.
        const bool wide = unicode && unit > 0xFF;
        // A wide unit takes a comma and four hex digits, plus 0x01 if it opens a run: 0x20AC after
        // plain text needs 6 bytes, a second one 5. A plain unit needs 2 when it must first close
        // a run.
        const int32_t needed = wide ? (in_run ? 5 : 6) : (in_run ? 2 : 1);
        // Checked before anything is stored, so an escape is never split between two lines. With
        // max_line 256, at most 255 bytes precede the terminator.
        if (pos + needed > last)
        {
            carried = unit;
            line[pos] = '\0';
            return true;
        }
        if (wide)
        {
            if (!in_run)
                line[pos++] = '\x01';
            in_run = true;
            static const char digits[] = "0123456789ABCDEF";
            line[pos++] = ',';
            for (int shift = 12; shift >= 0; shift -= 4)
                line[pos++] = digits[(unit >> shift) & 0xF];
            continue;
        }
        if (in_run)
        {
            line[pos++] = '\x01';
            in_run = false;
        }
        line[pos++] = static_cast<char>(unit);
    }
}

bool TEXT_FILE::operator>>(char& c)
{
    if (!readable())
        return false;
    // Cleared first, so that after a line end or the end of the file there is nothing to give
    // back.
    last_char_unit = NO_UNIT;
    for (;;)
    {
        const int32_t unit = read_unit();
        if (unit == NO_UNIT)
            return false;
        const int32_t low = unit & 0xFF;
        if (low == 13 || low == 10 || unit == 3)
        {
            const int32_t end = unit == 3 ? 3 : low;
            if (line_end == 0)
                line_end = end;
            // Unlike the line reader, this drops an LF too once CR is the line end, so CR LF gives
            // a single '\n'.
            if (end != line_end)
                continue;
            c = '\n';
            return true;
        }
        c = static_cast<char>(low);
        last_char_unit = unit;
        return true;
    }
}

bool TEXT_FILE::unread_wide_char()
{
    // There is room for one carried unit only, so a pending one must not be overwritten.
    if (!unicode || last_char_unit <= 0xFF || carried != NO_UNIT)
        return false;
    carried = std::exchange(last_char_unit, NO_UNIT);
    return true;
}

bool TEXT_FILE::write_unit(uint32_t unit)
{
    if (!unicode)
        return std::fputc(static_cast<int>(unit & 0xFF), file) != EOF;
    const uint16_t value = static_cast<uint16_t>(unit == 10 ? 13 : unit);
    return std::fwrite(&value, sizeof value, 1, file) == 1;
}

bool TEXT_FILE::operator<<(char c)
{
    if (!writable())
        return false;
    return write_unit(static_cast<unsigned char>(c));
}

bool TEXT_FILE::operator<<(const char* text)
{
    if (!text || !writable())
        return false;
    // Stops at the first failed write; units already written stay in the file.
    for (const char16_t unit : decode_escape_runs(text))
        if (!write_unit(unit))
            return false;
    return true;
}

void TEXT_FILE::printf(const char* format, ...)
{
    if (!format || !writable())
        return;
    constexpr size_t SIZE = 32768;
    std::unique_ptr<char[]> text(new char[SIZE]);
    va_list arguments;
    va_start(arguments, format);
    // Longer output is cut to 32767 characters and a terminator.
    std::vsnprintf(text.get(), SIZE, format, arguments);
    va_end(arguments);
    *this << text.get();
}

// The unicode argument counts only for writing; reading and appending go by the mark found in the
// file. On an early return, the TEXT_FILE destructor closes whatever stream is open.
TEXT_FILE* DISK_MANAGER::open_text_file(char* name, FILE_MODE mode, uint8_t unicode)
{
    std::unique_ptr<TEXT_FILE> text(new TEXT_FILE);
    text->mode = mode;
    uint16_t mark = 0;
    switch (mode)
    {
    case FILE_MODE_READ:
        if (!file_exists(*this, name) || !(text->file = open_file(name, "rb")))
            return nullptr;
        if (std::fread(&mark, sizeof mark, 1, text->file) == 1 && (mark == 0xFEFF || mark == 0xFFFE))
        {
            text->unicode = 1;
            text->swap_bytes = mark == 0xFFFE;
            break;
        }
        // Without a mark, the two bytes just read are text, so the file is opened anew to read
        // them again.
        std::fclose(std::exchange(text->file, nullptr));
        if (!(text->file = open_file(name, "r")))
            return nullptr;
        break;
    case FILE_MODE_WRITE:
        text->unicode = unicode ? 1 : 0;
        if (!(text->file = open_file(name, unicode ? "wb" : "w")))
            return nullptr;
        if (unicode)
        {
            mark = 0xFEFF;
            if (std::fwrite(&mark, sizeof mark, 1, text->file) != 1)
                return nullptr;
        }
        break;
    case FILE_MODE_APPEND:
        if (!(text->file = open_file(name, "r+b")))
            return nullptr;
        if (std::fread(&mark, sizeof mark, 1, text->file) == 1 && mark == 0xFEFF)
        {
            text->unicode = 1;
            // Besides moving to the end, the seek is required by C between reading and writing on
            // one update stream.
            std::fseek(text->file, 0, SEEK_END);
            break;
        }
        // Units in the other order would mix with ours: refused.
        if (mark == 0xFFFE)
            return nullptr;
        std::fclose(std::exchange(text->file, nullptr));
        if (!(text->file = open_file(name, "a+")))
            return nullptr;
        std::fseek(text->file, 0, SEEK_END);
        break;
    default:
        return nullptr;
    }
    return text.release();
}

void DISK_MANAGER::close(TEXT_FILE*& file)
{
    // Deleting closes the stream through the destructor; a null pointer is harmless here.
    delete file;
    file = nullptr;
}

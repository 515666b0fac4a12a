// TEXT_FILE: line-oriented text files, 8-bit or UTF-16 with a byte-order
// mark. Units above 0xFF travel inside 8-bit text as escape runs (see
// escape_runs.h). Opened and closed through DISK_MANAGER; one thread at a
// time.
//
// Lines end at CR, LF or ETX: the first of them met becomes the file's line
// end, LF always ends a line, and the other two are dropped. UTF-16 files
// are written in the host's order (little-endian here) and read in either.
#pragma once

#include "tarn_libs/platform/code/file_mode.h"

#include <cstdint>
#include <cstdio>

class TEXT_FILE
{
public:
    TEXT_FILE() = default;
    ~TEXT_FILE();
    TEXT_FILE(const TEXT_FILE&) = delete;
    TEXT_FILE& operator=(const TEXT_FILE&) = delete;

    // One line into line (at least max_line bytes). A line longer than the
    // buffer is continued as the next line; nothing is lost. False at the
    // end of the file when no character was read.
    bool operator>>(char* line);
    // Right after a line read: the line went on past the buffer, and the
    // next line read continues it.
    bool line_was_cut() const { return carried != NO_UNIT; }
    // Right after a line read: the bytes it put into line, a NUL read from
    // the file among them (line, as a C string, ends at the first).
    int32_t line_length() const { return last_length; }
    // One character; a line end reads as '\n'. A unit above 0xFF reads as
    // its low byte.
    bool operator>>(char& c);
    // When the last character read was a unit above 0xFF, gives it back,
    // so that the next line read starts with it whole (as an escape run);
    // true then.
    bool unread_wide_char();
    // '\n' becomes the unit CR in a UTF-16 file.
    bool operator<<(char c);
    // Writes text, turning escape runs into units.
    bool operator<<(const char* text);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int16_t max_line = 256;
    FILE_MODE mode = FILE_MODE_READ;
    FILE* file = nullptr;
    int32_t line_end = 0;
    uint8_t unicode = 0;
    uint8_t swap_bytes = 0;

private:
    static constexpr int32_t NO_UNIT = -1;

    int32_t read_unit();
    bool write_unit(uint32_t unit);
    bool readable() const { return file && mode == FILE_MODE_READ; }
    bool writable() const { return file && (mode == FILE_MODE_WRITE || mode == FILE_MODE_APPEND); }

    // A unit read but not stored because the line buffer was full: it
    // starts the next line.
    int32_t carried = NO_UNIT;
    // The unit the character reader gave last, when it was a character.
    int32_t last_char_unit = NO_UNIT;
    // The bytes the last line read stored.
    int32_t last_length = 0;
};

// Debug streams: named diagnostic outputs whose options word picks where a
// message goes (console, note alert, file). platform_debug_stream is the
// platform library's own stream.
#pragma once

#include <cstdint>
#include <mutex>

class DEBUG_STREAM
{
public:
    enum : uint16_t
    {
        WRITE_TO_CONSOLE = 0x1,
        WRITE_TO_POPUP_DIALOG = 0x2,
        WRITE_TO_FILE = 0x4,
        TRUNCATE_FILE_ON_FIRST_WRITE = 0x8,
        KEEP_FILE_OPEN = 0x10,
        WRITE_FILE_HEADER = 0x20,
        WRITE_STREAM_NAME = 0x40,
        WRITE_CODE_LOCATION = 0x80,
        TRIGGER_BREAKPOINT = 0x100,
        LOAD_OPTIONS = 0x200  // constructor only: clear the options and load them
    };

    static constexpr int MESSAGE_LIMIT = 8191;

    DEBUG_STREAM(const char* name, uint16_t options);
    DEBUG_STREAM(const DEBUG_STREAM&) = delete;
    DEBUG_STREAM& operator=(const DEBUG_STREAM&) = delete;

    // Writes message (with the prefixes the options ask for, cut to 8191
    // characters) to the selected outputs. file may be null.
    void write_to_stream(const char* file, int32_t line, const char* message, uint8_t newline);
    // Formats (at most 8191 characters) and writes without a line end.
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void load_config();

    char name[256];
    char filename[256];
    uint16_t options;
    uint8_t first_write;

private:
    // The worker thread writes to platform_debug_stream too.
    std::mutex lock;
};

extern DEBUG_STREAM platform_debug_stream;

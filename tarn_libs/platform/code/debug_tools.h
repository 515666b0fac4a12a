// Debug streams: named diagnostic outputs whose options word picks where a
// message goes (console, note alert, a file in "$APPDATA/debug"). A stream
// made with LOAD_OPTIONS takes all its options from "<name>_release.cfg" in
// that folder, so without the file it writes nothing anywhere; it writes
// its options back when destroyed, where the folder exists.
// platform_debug_stream is the platform library's own stream.
#pragma once

#include <cstdint>
#include <mutex>

class TEXT_FILE;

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
        TRIGGER_BREAKPOINT = 0x100,  // kept and saved; writing does not act on it
        LOAD_OPTIONS = 0x200         // constructor only: clear the options and load them
    };

    static constexpr int MESSAGE_LIMIT = 8191;

    // A null or empty name becomes "Debug Stream <address>".
    DEBUG_STREAM(const char* name, uint16_t options);
    ~DEBUG_STREAM();
    DEBUG_STREAM(const DEBUG_STREAM&) = delete;
    DEBUG_STREAM& operator=(const DEBUG_STREAM&) = delete;

    // Writes message (with the prefixes the options ask for, cut to 8191
    // characters) to the selected outputs. file may be null.
    void write_to_stream(const char* file, int32_t line, const char* message, uint8_t newline);
    // Formats (at most 8191 characters) and writes without a line end.
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void load_config();
    void save_config();

    // The first registered stream of that name, or null.
    static DEBUG_STREAM* find_stream(const char* name);

    char name[256];
    char filename[256];
    uint16_t options = 0;
    uint8_t first_write = 1;
    TEXT_FILE* file = nullptr;

private:
    void write_to_file(const char* text, bool newline_pending);

    // The patch worker writes to platform_debug_stream too.
    std::recursive_mutex lock;
};

// The original's assertion report: an alert "Assert failed". Nothing calls it.
void handle_assert(const char* description, const char* expression);

extern DEBUG_STREAM platform_debug_stream;

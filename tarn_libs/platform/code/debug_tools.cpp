// Debug streams: options files, formatting, and the console, file and
// alert outputs.
#include "tarn_libs/platform/code/debug_tools.h"

#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/tarn_utils.h"
#include "tarn_libs/platform/code/text_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace
{
    // Every stream registers itself. Constant-initialised, so streams made
    // before main (platform_debug_stream) find it ready.
    struct REGISTRY
    {
        // Guards streams and count together. Registering, unregistering and searching each hold it
        // for their whole pass, because growing the array can move it.
        std::mutex lock;
        DEBUG_STREAM** streams = nullptr;
        int16_t count = 0;
    };
    REGISTRY registry;

    // Grows the array by one slot for each stream. The old pointer is replaced only once realloc
    // succeeds, so a failed growth leaves the existing entries reachable.
    void register_stream(DEBUG_STREAM* stream)
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        // A stream that cannot be registered still works.
        void* grown = std::realloc(registry.streams, sizeof(DEBUG_STREAM*) * static_cast<size_t>(registry.count + 1));
        if (!grown)
            return;
        registry.streams = static_cast<DEBUG_STREAM**>(grown);
        registry.streams[registry.count++] = stream;
    }

    void unregister_stream(DEBUG_STREAM* stream)
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        for (int16_t i = 0; i < registry.count; ++i)
            if (registry.streams[i] == stream)
            {
                // Closes the gap and keeps registration order, on which find_stream's first match
                // depends. With 3 streams and i = 0, the 2 later pointers move down one slot.
                std::memmove(registry.streams + i, registry.streams + i + 1,
                             sizeof(DEBUG_STREAM*) * static_cast<size_t>(registry.count - i - 1));
                --registry.count;
                break;
            }
        // Freeing the array and clearing the pointer lets a later registration start afresh, since
        // realloc on null allocates.
        if (registry.count == 0)
        {
            std::free(registry.streams);
            registry.streams = nullptr;
        }
    }

    struct OPTION_KEY
    {
        const char* key;
        uint16_t bit;
    };

    // load_config and save_config both walk this table, so a switch added here is read and saved
    // alike. LOAD_OPTIONS has no entry and is never saved as a switch.
    const OPTION_KEY option_keys[] = {
        {"write_to_console", DEBUG_STREAM::WRITE_TO_CONSOLE},
        {"write_to_popup_dialog", DEBUG_STREAM::WRITE_TO_POPUP_DIALOG},
        {"write_to_file", DEBUG_STREAM::WRITE_TO_FILE},
        {"truncate_file_on_first_write", DEBUG_STREAM::TRUNCATE_FILE_ON_FIRST_WRITE},
        {"keep_file_open", DEBUG_STREAM::KEEP_FILE_OPEN},
        {"write_file_header", DEBUG_STREAM::WRITE_FILE_HEADER},
        {"write_stream_name", DEBUG_STREAM::WRITE_STREAM_NAME},
        {"write_code_location", DEBUG_STREAM::WRITE_CODE_LOCATION},
        {"trigger_breakpoint", DEBUG_STREAM::TRIGGER_BREAKPOINT},
    };

    // "$APPDATA/debug"; with create, "debug" is made where it is missing.
    // Without an application data folder there is none, and nothing is
    // made beside the program.
    bool goto_debug_folder(DISK_MANAGER& folder, uint8_t create)
    {
        return folder.set_relative_path("$APPDATA/debug", create);
    }

    // The stream name is cut to 242 characters: with the 12 of "_release.cfg" and the terminator
    // that makes 255 bytes, which fits the callers' 256-byte buffers.
    void options_file_name(const char* stream_name, char* out, size_t size)
    {
        std::snprintf(out, size, "%.242s_release.cfg", stream_name);
    }
}

// LOAD_OPTIONS makes the constructor call load_config, which clears the console bit given here;
// console output then depends on the options file.
DEBUG_STREAM platform_debug_stream("platform_debug_stream", DEBUG_STREAM::LOAD_OPTIONS | DEBUG_STREAM::WRITE_TO_CONSOLE);

DEBUG_STREAM::DEBUG_STREAM(const char* stream_name, uint16_t initial_options) : options(initial_options)
{
    register_stream(this);
    if (stream_name && *stream_name)
        std::snprintf(name, sizeof name, "%s", stream_name);
    else
        std::snprintf(name, sizeof name, "Debug Stream %p", static_cast<void*>(this));
    // Stays empty unless load_config fills it or the owner assigns a name.
    filename[0] = '\0';
    // Must follow the naming above, because load_config derives both the output file name and the
    // options file name from it.
    if (options & LOAD_OPTIONS)
        load_config();
}

DEBUG_STREAM::~DEBUG_STREAM()
{
    // Saving comes first, while name, filename and options still describe the live stream.
    save_config();
    unregister_stream(this);
    DISK_MANAGER::close(file);
}

// Matches the name exactly, including case. The lock covers only the search, so the returned
// pointer is good only as long as its owner keeps the stream alive.
DEBUG_STREAM* DEBUG_STREAM::find_stream(const char* stream_name)
{
    if (!stream_name)
        return nullptr;
    std::lock_guard<std::mutex> hold(registry.lock);
    for (int16_t i = 0; i < registry.count; ++i)
        if (std::strcmp(registry.streams[i]->name, stream_name) == 0)
            return registry.streams[i];
    return nullptr;
}

void DEBUG_STREAM::load_config()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    // The default output name, kept when the options file gives none. 251 characters, ".txt" and
    // the terminator fill the 256-byte field exactly.
    std::snprintf(filename, sizeof filename, "%.251s.txt", name);
    // Cleared before anything can return early, so a missing folder or a disabled stream ends up
    // silent. This also drops LOAD_OPTIONS itself.
    options = 0;
    DISK_MANAGER folder;
    if (!goto_debug_folder(folder, 0))
        return;
    char config_name[256];
    options_file_name(name, config_name, sizeof config_name);
    CONFIG_FILE config(config_name, 1, FOLDER_BASE, 0);
    // A name cut to its field would be another file's: the stream's own
    // name stays.
    char value[sizeof filename];
    std::string refusal;
    if (config.read_name(folder, "filename", value, sizeof value, refusal) == CONFIG_FILE::NAME_READ::FOUND)
        std::snprintf(filename, sizeof filename, "%s", value);
    // Only the low 8 bits of each number count.
    uint32_t number = 0;
    // A nonzero low byte here overrides every switch below. A value of 256 has a low byte of 0 and
    // does not disable the stream.
    if (config.read(folder, "disabled", number, 0) && (number & 0xFF) != 0)
        return;
    uint16_t loaded = 0;
    for (const OPTION_KEY& option : option_keys)
    {
        number = 0;
        if (config.read(folder, option.key, number, 0) && (number & 0xFF) != 0)
            loaded |= option.bit;
    }
    options = loaded;
}

void DEBUG_STREAM::save_config()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    DISK_MANAGER folder;
    if (!goto_debug_folder(folder, 0))
        return;
    char config_name[256];
    options_file_name(name, config_name, sizeof config_name);
    CONFIG_FILE config(config_name, 1, FOLDER_BASE, 0);
    config.write(folder, "filename", filename);
    // Derived from the options word, not stored separately. Options 0x5 saves disabled as 0, with
    // write_to_console and write_to_file as 1 and the other switches as 0.
    config.write(folder, "disabled", options == 0 ? 1u : 0u, 0);
    for (const OPTION_KEY& option : option_keys)
        config.write(folder, option.key, (options & option.bit) ? 1u : 0u, 0);
}

// Runs under the lock taken by write_to_stream, which protects file and first_write.
void DEBUG_STREAM::write_to_file(const char* text, bool newline_pending)
{
    if (!file)
    {
        DISK_MANAGER folder;
        goto_debug_folder(folder, 1);
        char output_name[256];
        std::snprintf(output_name, sizeof output_name, "%s", filename);
        // Only the first successful write may truncate. Without KEEP_FILE_OPEN the file is closed
        // after each message, and truncating on a later opening would erase the earlier messages.
        const bool truncate = first_write && (options & TRUNCATE_FILE_ON_FIRST_WRITE);
        file = folder.open_text_file(output_name, truncate ? FILE_MODE_WRITE : FILE_MODE_APPEND, 0);
        if (!file)
            return;  // first_write stays set: the next message tries again
    }
    if (first_write && (options & WRITE_FILE_HEADER))
    {
        *file << "======================================\n";
        *file << "> Debug stream: ";
        *file << name;
        *file << "\n";
        *file << "> Written: ";
        *file << get_inet_date_string(static_cast<int64_t>(std::time(nullptr)));
        *file << "\n\n";
    }
    *file << text;
    if (newline_pending)
        *file << "\n";
    if (!(options & KEEP_FILE_OPEN))
        DISK_MANAGER::close(file);
    // Cleared only after a message has been handed to the file, so the header and the truncation
    // happen once in the stream's life.
    first_write = 0;
}

void DEBUG_STREAM::write_to_stream(const char* source_file, int32_t line, const char* message, uint8_t newline)
{
    // Held until every output is done, so messages from different threads do not mix within one
    // stream.
    std::lock_guard<std::recursive_mutex> hold(lock);
    char text[MESSAGE_LIMIT + 1];
    size_t length = 0;
    auto append = [&](const char* format, auto... values) {
        if (length < MESSAGE_LIMIT)
        {
            // snprintf returns the length it wanted, not what it stored. At length 8000, a
            // 500-character piece stores 191 and returns 500; the sum 8500 is then cut to 8191,
            // where the terminator stands.
            const int wrote = std::snprintf(text + length, sizeof text - length, format, values...);
            if (wrote > 0)
                length += static_cast<size_t>(wrote);
            if (length > MESSAGE_LIMIT)
                length = MESSAGE_LIMIT;
        }
    };
    text[0] = '\0';
    if (options & WRITE_STREAM_NAME)
        append("<%s>: ", name);
    // The alert shows the stream name as its title, so its text starts behind that prefix. For a
    // stream "abc" the prefix "<abc>: " takes 7 characters and the alert starts at offset 7.
    const size_t alert_start = length;
    if ((options & WRITE_CODE_LOCATION) && source_file)
        append("(%s,%d) ", source_file, static_cast<int>(line));
    // The message is an argument, not the format, so percent signs in it are copied unchanged.
    append("%s", message ? message : "");

    // A line end that does not fit is written separately.
    bool newline_pending = false;
    if (newline)
    {
        // At length 8190 the line end takes index 8190 and the terminator 8191, the last byte. At
        // 8191 there is no room left.
        if (length < MESSAGE_LIMIT)
        {
            text[length++] = '\n';
            text[length] = '\0';
        }
        else
            newline_pending = true;
    }

    if (options & WRITE_TO_CONSOLE)
    {
        write_to_console(text);
        if (newline_pending)
            write_to_console("\n");
    }
    if (options & WRITE_TO_FILE)
        write_to_file(text, newline_pending);
    if (options & WRITE_TO_POPUP_DIALOG)
        display_message(name, text + alert_start, 1);
}

void DEBUG_STREAM::printf(const char* format, ...)
{
    char text[MESSAGE_LIMIT + 1];
    va_list arguments;
    va_start(arguments, format);
    // Formats into a local buffer before any lock is taken; longer output is cut and still
    // terminated.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    write_to_stream(nullptr, 0, text, 0);
}

void handle_assert(const char* description, const char* expression)
{
    // A null description suppresses the alert, even when an expression is given.
    if (!description)
        return;
    char text[2008];
    if (expression)
        std::snprintf(text, sizeof text, "Assertion (%s) failed: %s\n", expression, description);
    else
        std::snprintf(text, sizeof text, "Assertion failed: %s\n", description);
    display_message("Assert failed", text, 1);
}

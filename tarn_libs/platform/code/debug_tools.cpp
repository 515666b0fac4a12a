// Debug streams: formatting and the console and alert outputs.
#include "tarn_libs/platform/code/debug_tools.h"

#include "tarn_libs/platform/code/platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

DEBUG_STREAM platform_debug_stream("platform_debug_stream", DEBUG_STREAM::LOAD_OPTIONS | DEBUG_STREAM::WRITE_TO_CONSOLE);

DEBUG_STREAM::DEBUG_STREAM(const char* stream_name, uint16_t initial_options)
    : options(initial_options), first_write(1)
{
    if (stream_name && *stream_name)
        std::snprintf(name, sizeof name, "%s", stream_name);
    else
        std::snprintf(name, sizeof name, "Debug Stream %p", static_cast<void*>(this));
    filename[0] = '\0';
    if (options & LOAD_OPTIONS)
        load_config();
}

void DEBUG_STREAM::load_config()
{
    // Without an options file a stream is silent. The file is read from
    // the application data folder once the folder code is in place.
    std::snprintf(filename, sizeof filename, "%.251s.txt", name);
    options = 0;
}

void DEBUG_STREAM::write_to_stream(const char* file, int32_t line, const char* message, uint8_t newline)
{
    std::lock_guard<std::mutex> hold(lock);
    char text[MESSAGE_LIMIT + 1];
    size_t length = 0;
    auto append = [&](const char* format, auto... values) {
        if (length < MESSAGE_LIMIT)
        {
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
    const size_t alert_start = length;
    if ((options & WRITE_CODE_LOCATION) && file)
        append("(%s,%d) ", file, static_cast<int>(line));
    append("%s", message ? message : "");

    // A line end that does not fit is written separately.
    bool newline_pending = false;
    if (newline)
    {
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
    if (options & WRITE_TO_POPUP_DIALOG)
        display_message(name, text + alert_start, 1);
}

void DEBUG_STREAM::printf(const char* format, ...)
{
    char text[MESSAGE_LIMIT + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    write_to_stream(nullptr, 0, text, 0);
}

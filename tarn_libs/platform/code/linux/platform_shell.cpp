// The shell services over host/: alerts, exit, sleep, clock and console.
// The cursor and the clipboard, which need the desktop, are in
// platform_clipboard.cpp, so that a headless program links none of it.
#include "tarn_libs/platform/code/platform.h"

#include "host/log_file.h"
#include "host/shell.h"

#include <cstdarg>
#include <cstdio>
#include <string>

int display_message(const char* title, const char* message, uint8_t)
{
    // The original cut both texts to 255 characters for the toolbox; the
    // desktop takes them whole.
    if (title && message)
        host::show_alert(title, message);
    return 0;
}

namespace
{
    // A control character shows as the log shows it: a path or a server's
    // text must not write an escape sequence into the terminal, nor a line
    // of its own. The line ends that end the text are the writer's own.
    std::string console_form(const char* text)
    {
        std::string shown(text);
        size_t body = shown.size();
        while (body > 0 && shown[body - 1] == '\n')
            --body;
        const size_t kept = host::mark_control_characters(shown.data(), body);
        shown.erase(kept, body - kept);
        return shown;
    }
}

void write_to_console(const char* text)
{
    // fputs of null would crash the worker that reports a problem.
    if (text)
        host::write_console(console_form(text).c_str());
}

void write_to_error_console(const char* text)
{
    if (text)
        host::write_error_console(console_form(text).c_str());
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

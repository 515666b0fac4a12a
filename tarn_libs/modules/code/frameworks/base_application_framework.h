// The application framework's static trace function. The frameworks own
// the application object and its debug stream; until one installs a trace
// writer, every line is dropped, as it is without an application.
#pragma once

class BASE_APPLICATION_FRAMEWORK
{
public:
    // Receives one formatted message at a level ("TRACE"); the writer adds
    // the application's line prefix and writes it under its own lock.
    using TRACE_WRITER = void (*)(const char* level, const char* message, void* user);

    // Installs the writer (null removes it); the frameworks call this when
    // the application object and its debug stream exist.
    static void set_trace_writer(TRACE_WRITER writer, void* user);

    // printf rules; nothing for a null format or without a writer.
    static void output_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

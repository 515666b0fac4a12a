// The first layer between the platform's application object and a program:
// the program's settings file, its THREAD_STACK_SIZE setting, the debug
// stream "main" and the static log functions that the launcher's modules
// write through.
//
// The log functions reach the stream through a trace writer. The framework
// installs its own (line prefix, then "main" under its lock) while it
// lives; tests may install another to capture lines. Without a writer, as
// without an application object, every line is dropped.
//
// The framework's writer also appends every line to the program's log
// file in the per-user log folder, whatever the stream's options, once the
// program has opened it (open_log_file); lines written before that are
// kept and written first. A run that keeps no log file sends them to
// standard error instead (log_to_standard_error).
#pragma once

#include "host/log_file.h"

#include "tarn_libs/modules/code/threading/mutex.h"
#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/debug_tools.h"
#include "tarn_libs/platform/code/tarn_application.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

class DISK_MANAGER;

class BASE_APPLICATION_FRAMEWORK : public TARN_APPLICATION
{
public:
    // Receives one formatted message with its level word ("TRACE", ...;
    // null for output_error and write_to_debug_stream, whose text is
    // written as it is). Called with the log lock held, so it must not log.
    using TRACE_WRITER = void (*)(const char* level, const char* message, void* user);
    // The clock of the line prefix: the wall-clock time, to the nanosecond
    // (of which the prefix shows the milliseconds).
    using CLOCK = timespec (*)();

    static constexpr int LOG_BUFFER_SIZE = 131072;
    // Room for any prefix of a level word up to 64 characters.
    static constexpr int PREFIX_SIZE = 128;
    static constexpr int32_t MIN_THREAD_STACK_SIZE = 1024;
    static constexpr int32_t MAX_THREAD_STACK_SIZE = 16384;
    static constexpr int32_t DEFAULT_THREAD_STACK_SIZE = 4096;
    // Bytes of lines kept while no log file is open; later ones are
    // dropped until it opens.
    static constexpr size_t LOG_BACKLOG_LIMIT = 64 * 1024;

    ~BASE_APPLICATION_FRAMEWORK() override;

    // THREAD_STACK_SIZE from config_file in folder (the configuration
    // folder when null), kept within 1024..16384 (4096 otherwise, and when
    // missing on a fresh object; a value outside is named in the log).
    // Only read, bounded and written back: no stack is made with it. Text
    // that gives no number is written back as it was written
    // (CONFIG_FILE::took_in_place).
    virtual void read_from_config_file(DISK_MANAGER* folder);
    virtual void write_to_config_file(DISK_MANAGER* folder);
    // Where output_error hands each error on; nothing in this system. Called
    // with the log lock held, so it must not log. A virtual call on the
    // application object: unlike the other log functions, output_error must
    // not overlap the object's destruction on another thread.
    virtual void output_error_to_database(const char* text, const char* file, long line);

    virtual long get_build_number() const = 0;
    virtual void initialise() = 0;
    virtual void destroy() = 0;
    virtual void startup_manual_singletons() = 0;
    virtual void shutdown_manual_singletons() = 0;

    // Installs the writer (null removes it).
    static void set_trace_writer(TRACE_WRITER writer, void* user);
    // The prefix clock (null: the system's time).
    static void set_clock(CLOCK clock);

    // printf rules; nothing at all for a null format. A message is cut to
    // fit 128 KB, a line at 8191 characters by the stream.
    static void output_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void output_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void output_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Writes like output_trace, then ends the process through exit_app
    // (status 1), written or not; a null format returns.
    static void output_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The bare message, no prefix, then output_error_to_database.
    static void output_error(const char* file, long line, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static void write_to_debug_stream(const char* text);
    // The line prefix for level, now and on this thread, into buffer (at
    // most size bytes with the terminating zero):
    // "LEVEL: GW-1 05/03 09:07:42.015 <thread id> ": day and month, then
    // the local time to the millisecond, so that support can tell apart
    // and order what happened within one minute.
    static void get_ouput_string(char* buffer, size_t size, const char* level);

    // The per-user folder of this application's log files: the user's log
    // folder (host::USER_FOLDER::LOGS), "Halvercroft", the application's
    // name and its per-installation folder (left out when unnamed, or when
    // the name is not one plain folder name). Main thread, after the
    // program hooks can answer.
    static std::string get_log_folder();
    // Opens file_name in get_log_folder() (made, mode 0700, where missing)
    // as the log file of this run, kept under host::LOG_FILE's limit (or
    // past it, said once in the log, when the file cannot be set aside),
    // and writes the lines kept so far into it. False, with the reason in
    // problem, when it cannot; the lines are then kept for a later try.
    bool open_log_file(const char* file_name, std::string& problem);
    // The open log file's path, or "".
    std::string get_log_file_path();
    // For a run that keeps no log file (the launcher's data generation,
    // which writes nothing into the user's folders): the lines kept so far
    // and every later one go to standard error instead.
    void log_to_standard_error();

    CONFIG_FILE config_file;
    int32_t thread_stack_size = 0;
    DEBUG_STREAM debug_stream;
    // Serialises the writes to debug_stream, log_file and log_backlog.
    MUTEX debug_stream_lock;
    host::LOG_FILE log_file;
    // Lines written while no log file is open.
    std::string log_backlog;
    // Lines go to standard error, no log file being kept.
    bool log_on_standard_error = false;

protected:
    // Registers the object, installs its trace writer and writes the
    // memory report.
    BASE_APPLICATION_FRAMEWORK();

    // The decimal number that key's value begins with (CONFIG_FILE::
    // read_number); false when the key is missing or its value is no
    // number. A value that is not wholly a number is named in the log,
    // key, text and file, before a write-back replaces it.
    bool read_number_setting(DISK_MANAGER& where, const char* key, long long& number);

private:
    static void write_line(const char* level, const char* message, void* framework);
    // Appends to the log file (debug_stream_lock held), then says once, in
    // a line of its own, why the file could not be set aside when that
    // failed.
    void append_to_log_file(const char* text, size_t length);
};

// The base framework: settings, the "main" stream and the log functions.
#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"

#include "tarn_libs/modules/code/threading/mutex.h"
#include "tarn_libs/modules/code/threading/thread_pool.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/launcher_settings.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/system_information.h"

#include "host/files.h"
#include "host/log_file.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
    // Held from reading the writer to the end of its call, so that a
    // framework being destroyed on another thread cannot be written to: its
    // destructor removes its writer under this lock before its stream and
    // lock go. A plain std::mutex, usable before and after every static
    // object of the program.
    std::mutex writer_lock;
    BASE_APPLICATION_FRAMEWORK::TRACE_WRITER trace_writer = nullptr;
    void* trace_user = nullptr;
    std::atomic<BASE_APPLICATION_FRAMEWORK::CLOCK> prefix_clock{nullptr};

    void deliver(const char* level, const char* text)
    {
        std::lock_guard<std::mutex> hold(writer_lock);
        if (trace_writer)
            trace_writer(level, text, trace_user);
    }

    // Formats the message into a buffer of its own on this thread's stack
    // and hands it on. A message too long for the buffer is cut.
    void log(const char* level, const char* format, va_list arguments)
    {
        char buffer[BASE_APPLICATION_FRAMEWORK::LOG_BUFFER_SIZE];
        if (std::vsnprintf(buffer, sizeof buffer, format, arguments) < 0)
            buffer[0] = '\0';
        buffer[sizeof buffer - 1] = '\0';
        deliver(level, buffer);
    }

    const char* pad(int value)
    {
        return value <= 9 ? "0" : "";
    }

    bool within_bounds(long long value)
    {
        return value >= BASE_APPLICATION_FRAMEWORK::MIN_THREAD_STACK_SIZE &&
               value <= BASE_APPLICATION_FRAMEWORK::MAX_THREAD_STACK_SIZE;
    }
}

BASE_APPLICATION_FRAMEWORK::BASE_APPLICATION_FRAMEWORK()
    : config_file(1, FOLDER_APPLICATION_DATA, 1),
      debug_stream("main", DEBUG_STREAM::WRITE_TO_CONSOLE | DEBUG_STREAM::LOAD_OPTIONS)
{
    THREADING_ATTACH();
    config_file.set_filename("app.cfg", 1);
    set_trace_writer(write_line, this);
    // A settings or record file that is no regular file is refused when
    // opened; the log names it and what it is.
    DISK_MANAGER::set_refusal_teller([](const char* line) { output_trace("%s", line); });

    SYSTEM_INFORMATION* system = get_system_information();
    const SYSTEM_INFORMATION::MEMORY& memory = system->memory;
    output_trace("total physical memory = %ld kb", static_cast<long>(memory.total.physical));
    output_trace("available physical memory = %ld kb", static_cast<long>(memory.available.physical));
    output_trace("total virtual memory = %ld kb", static_cast<long>(memory.total.virtual_memory));
    output_trace("available virtual memory = %ld kb", static_cast<long>(memory.available.virtual_memory));
    const char* const limit_names[] = {"core dump size", "max file handles", "max stack size"};
    for (int kind = 0; kind < 3; ++kind)
    {
        const int32_t limit = system->get_resource_limit(static_cast<char>(kind));
        if (limit == -1)
            output_trace("%s = unlimited", limit_names[kind]);
        else
            output_trace("%s = %ld", limit_names[kind], static_cast<long>(limit));
    }
}

BASE_APPLICATION_FRAMEWORK::~BASE_APPLICATION_FRAMEWORK()
{
    output_trace("...application shut down");
    DISK_MANAGER::set_refusal_teller(nullptr);
    THREADING_DETACH();
    // From here on a log call finds no writer and drops its line, instead
    // of reaching the stream and lock that the members' teardown destroys.
    std::lock_guard<std::mutex> hold(writer_lock);
    if (trace_writer == write_line && trace_user == this)
    {
        trace_writer = nullptr;
        trace_user = nullptr;
    }
}

void BASE_APPLICATION_FRAMEWORK::read_from_config_file(DISK_MANAGER* folder)
{
    // Read 64-bit, so that a value past 32 bits cannot pass the range check
    // as its low bits.
    long long number = thread_stack_size;
    const char* const key = LAUNCHER_SETTINGS::THREAD_STACK_SIZE;
    DISK_MANAGER& where = folder ? *folder : config_file.folder;
    const bool read = read_number_setting(where, key, number);
    if (read && !within_bounds(number))
        output_trace("%s %lld in %s is outside %ld..%ld; %ld is used", key, number, config_file.filename,
                     static_cast<long>(MIN_THREAD_STACK_SIZE), static_cast<long>(MAX_THREAD_STACK_SIZE),
                     static_cast<long>(DEFAULT_THREAD_STACK_SIZE));
    thread_stack_size = within_bounds(number) ? static_cast<int32_t>(number) : DEFAULT_THREAD_STACK_SIZE;
    // Text that is no number stays as the player wrote it.
    if (!read)
        config_file.took_in_place(where, key, static_cast<uint32_t>(thread_stack_size));
}

bool BASE_APPLICATION_FRAMEWORK::read_number_setting(DISK_MANAGER& where, const char* key, long long& number)
{
    int64_t read = number;
    std::string note;
    const bool found = config_file.read_number(where, key, read, note);
    if (!note.empty())
        output_trace("%s", note.c_str());
    if (found)
        number = read;
    return found;
}

void BASE_APPLICATION_FRAMEWORK::write_to_config_file(DISK_MANAGER* folder)
{
    config_file.write(folder ? *folder : config_file.folder, LAUNCHER_SETTINGS::THREAD_STACK_SIZE,
                      static_cast<uint32_t>(thread_stack_size), 0);
}

void BASE_APPLICATION_FRAMEWORK::output_error_to_database(const char*, const char*, long) {}

void BASE_APPLICATION_FRAMEWORK::set_trace_writer(TRACE_WRITER writer, void* user)
{
    std::lock_guard<std::mutex> hold(writer_lock);
    trace_writer = writer;
    trace_user = writer ? user : nullptr;
}

void BASE_APPLICATION_FRAMEWORK::set_clock(CLOCK clock)
{
    prefix_clock.store(clock);
}

void BASE_APPLICATION_FRAMEWORK::output_trace(const char* format, ...)
{
    if (!format)
        return;
    va_list arguments;
    va_start(arguments, format);
    log("TRACE", format, arguments);
    va_end(arguments);
}

void BASE_APPLICATION_FRAMEWORK::output_debug(const char* format, ...)
{
    if (!format)
        return;
    va_list arguments;
    va_start(arguments, format);
    log("DEBUG", format, arguments);
    va_end(arguments);
}

void BASE_APPLICATION_FRAMEWORK::output_warning(const char* format, ...)
{
    if (!format)
        return;
    va_list arguments;
    va_start(arguments, format);
    log("WARNING", format, arguments);
    va_end(arguments);
}

void BASE_APPLICATION_FRAMEWORK::output_fatal(const char* format, ...)
{
    if (!format)
        return;
    va_list arguments;
    va_start(arguments, format);
    log("FATAL", format, arguments);
    va_end(arguments);
    exit_app(nullptr);
}

void BASE_APPLICATION_FRAMEWORK::output_error(const char* file, long line, const char* format, ...)
{
    if (!format)
        return;
    char buffer[LOG_BUFFER_SIZE];
    va_list arguments;
    va_start(arguments, format);
    if (std::vsnprintf(buffer, sizeof buffer, format, arguments) < 0)
        buffer[0] = '\0';
    va_end(arguments);
    buffer[sizeof buffer - 1] = '\0';

    std::lock_guard<std::mutex> hold(writer_lock);
    if (trace_writer)
        trace_writer(nullptr, buffer, trace_user);
    // The installed framework is the application object; it cannot go away
    // while the lock is held.
    if (trace_writer == write_line)
        static_cast<BASE_APPLICATION_FRAMEWORK*>(trace_user)->output_error_to_database(buffer, file, line);
}

void BASE_APPLICATION_FRAMEWORK::write_to_debug_stream(const char* text)
{
    if (text)
        deliver(nullptr, text);
}

void BASE_APPLICATION_FRAMEWORK::get_ouput_string(char* buffer, size_t size, const char* level)
{
    if (!buffer || size == 0)
        return;
    const CLOCK clock = prefix_clock.load();
    timespec now{};
    if (clock)
        now = clock();
    else if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        now = timespec{std::time(nullptr), 0};
    struct tm local = {};
    if (!localtime_r(&now.tv_sec, &local))
        local = {};
    const int milliseconds = now.tv_nsec >= 0 && now.tv_nsec < 1000000000 ? static_cast<int>(now.tv_nsec / 1000000) : 0;
    // The number behind "GW" would come from the calling pool thread's data
    // object; no thread of this system has one, so every line carries -1.
    const int thread_number = -1;
    const int month = local.tm_mon + 1;
    std::snprintf(buffer, size, "%s: GW%02d %s%d/%s%d %s%d:%s%d:%s%d.%03d %lu ", level ? level : "", thread_number,
                  pad(local.tm_mday), local.tm_mday, pad(month), month, pad(local.tm_hour), local.tm_hour,
                  pad(local.tm_min), local.tm_min, pad(local.tm_sec), local.tm_sec, milliseconds,
                  THREAD_POOL::get_thread_id());
}

std::string BASE_APPLICATION_FRAMEWORK::get_log_folder()
{
    std::string folder;
    host::user_folder(host::USER_FOLDER::LOGS, false, folder);
    folder += "/Halvercroft";
    // The names come from the settings file: one plain name each, or the
    // part is left out, so that a name cannot lead the log elsewhere.
    auto add = [&folder](const char* name) {
        if (name && DISK_MANAGER::is_plain_name(name) && name[0] != '.')
            folder += std::string("/") + name;
    };
    add(TARN_APPLICATION::get_application_name());
    add(TARN_APPLICATION::get_unique_data_folder());
    return folder;
}

bool BASE_APPLICATION_FRAMEWORK::open_log_file(const char* file_name, std::string& problem)
{
    if (!file_name || !DISK_MANAGER::is_plain_name(file_name))
    {
        problem = "no plain file name";
        return false;
    }
    // The user's log folder is made as any user folder is; below it every
    // part is the program's own, claimed by its rule: a file at one (it
    // may hold what someone wrote) is set aside and said, and the folder
    // made, where it left the program without a log.
    std::string top;
    host::user_folder(host::USER_FOLDER::LOGS, false, top);
    const int32_t made = host::folder_create_all(top);
    if (made != 0)
    {
        problem = "cannot make " + top + ": " + host::error_text(made);
        return false;
    }
    DISK_MANAGER place;
    if (!place.move_down(top.c_str(), 0, 1))
    {
        problem = "cannot enter " + top + ": " + DISK_MANAGER::not_a_folder_words(top, host::LOOK::THROUGH_LINKS);
        return false;
    }
    const std::string folder = get_log_folder();
    for (size_t start = top.size() + 1; start < folder.size();)
    {
        const size_t end = std::min(folder.find('/', start), folder.size());
        const std::string part = folder.substr(start, end - start);
        if (!place.claim_own_folder(OWN_FOLDER::LOG, part.c_str(), &problem))
            return false;
        start = end + 1;
    }
    const std::string path = folder + "/" + file_name;
    std::string cleared;
    int32_t opened;
    {
        // The writer's lock first, as a log call takes them.
        std::lock_guard<std::mutex> hold_writer(writer_lock);
        MUTEX_GUARD hold(debug_stream_lock);
        opened = log_file.open(path);
        cleared = log_file.take_cleared();
        if (opened != 0)
            problem = "cannot open " + path +
                      (log_file.in_the_way().empty() ? "" : " (" + log_file.in_the_way() + " stands there)") + ": " +
                      host::error_text(opened);
        else
        {
            if (!log_backlog.empty())
                append_to_log_file(log_backlog.data(), log_backlog.size());
            log_backlog.clear();
            log_backlog.shrink_to_fit();
        }
    }
    // What stood in the log's place and went is said in the log itself.
    size_t line_start = 0;
    for (size_t end; (end = cleared.find('\n', line_start)) != std::string::npos; line_start = end + 1)
        output_trace("%s", cleared.substr(line_start, end - line_start).c_str());
    return opened == 0;
}

void BASE_APPLICATION_FRAMEWORK::log_to_standard_error()
{
    // The writer's lock first, as a log call takes them.
    std::lock_guard<std::mutex> hold_writer(writer_lock);
    MUTEX_GUARD hold(debug_stream_lock);
    log_on_standard_error = true;
    std::fwrite(log_backlog.data(), 1, log_backlog.size(), stderr);
    std::fflush(stderr);
    log_backlog.clear();
    log_backlog.shrink_to_fit();
}

std::string BASE_APPLICATION_FRAMEWORK::get_log_file_path()
{
    MUTEX_GUARD hold(debug_stream_lock);
    return log_file.is_open() ? log_file.path() : std::string();
}

namespace
{
    // A line the log file writes itself, past its prefix of prefix bytes,
    // as every line of the log: one line, a control character in a path
    // shown as '?', a line cut at the buffer's end still ended. Its
    // length.
    size_t one_log_line(char* line, size_t prefix)
    {
        size_t told = std::strlen(line);
        if (told > prefix)
            told = prefix + host::mark_control_characters(line + prefix, told - 1 - prefix) + 1;
        if (told > 0)
            line[told - 1] = '\n';
        return told;
    }
}

void BASE_APPLICATION_FRAMEWORK::append_to_log_file(const char* text, size_t length)
{
    log_file.append(text, length);
    // What stood at the older file's name when the file was set aside, one
    // line each, as the other lines of the log (a trace would take the
    // locks held here again).
    const std::string cleared = log_file.take_cleared();
    size_t line_start = 0;
    for (size_t end; (end = cleared.find('\n', line_start)) != std::string::npos; line_start = end + 1)
    {
        char line[DEBUG_STREAM::MESSAGE_LIMIT + 2];
        get_ouput_string(line, sizeof line, "TRACE");
        const size_t prefix = std::strlen(line);
        std::snprintf(line + prefix, sizeof line - prefix, "%s\n",
                      cleared.substr(line_start, end - line_start).c_str());
        log_file.append(line, one_log_line(line, prefix));
    }
    std::string path;
    const int32_t failure = log_file.take_rotation_failure(path);
    if (failure == 0)
        return;
    char line[DEBUG_STREAM::MESSAGE_LIMIT + 2];
    get_ouput_string(line, sizeof line, "WARNING");
    const size_t prefix = std::strlen(line);
    std::snprintf(line + prefix, sizeof line - prefix,
                  "the log file %s could not be set aside as %s (%s: %s); its lines go on past its limit of %llu "
                  "bytes\n",
                  log_file.path().c_str(), log_file.older_path().c_str(), path.c_str(),
                  host::error_text(failure).c_str(), static_cast<unsigned long long>(log_file.size_limit()));
    log_file.append(line, one_log_line(line, prefix));
}

void BASE_APPLICATION_FRAMEWORK::write_line(const char* level, const char* message, void* user)
{
    BASE_APPLICATION_FRAMEWORK* framework = static_cast<BASE_APPLICATION_FRAMEWORK*>(user);
    if (!TARN_APPLICATION::get_instance())
        return;
    // The stream cuts a line at MESSAGE_LIMIT, so nothing past it is kept;
    // one more byte holds the log file's line end.
    char line[DEBUG_STREAM::MESSAGE_LIMIT + 2];
    MUTEX_GUARD hold(framework->debug_stream_lock);
    size_t length = 0;
    if (level)
    {
        get_ouput_string(line, DEBUG_STREAM::MESSAGE_LIMIT + 1, level);
        length = std::strlen(line);
    }
    std::snprintf(line + length, DEBUG_STREAM::MESSAGE_LIMIT + 1 - length, "%s", message);
    if (framework->debug_stream.options != 0)
        framework->debug_stream.write_to_stream(nullptr, 0, line, 1);

    // One call, one line in the file: line ends and other control
    // characters inside a message (texts from the server, file names) are
    // shown as '?', so that no text can make a line of its own.
    length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    length = host::mark_control_characters(line, length);
    line[length++] = '\n';
    if (framework->log_file.is_open())
        framework->append_to_log_file(line, length);
    else if (framework->log_on_standard_error)
    {
        std::fwrite(line, 1, length, stderr);
        std::fflush(stderr);
    }
    else if (framework->log_backlog.size() + length <= LOG_BACKLOG_LIMIT)
        framework->log_backlog.append(line, length);
}

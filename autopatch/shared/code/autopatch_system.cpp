// The auto-patch engine's start-up, connection, validation, message dispatch,
// error texts and shut-down. The downloads are in autopatch_downloads.cpp.
#include "autopatch/shared/code/autopatch_system.h"

#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/download_resume.h"
#include "autopatch/shared/code/engine_lines.h"
#include "autopatch/shared/code/installation.h"

#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/tcpip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

std::atomic<AUTOPATCH_SYSTEM*> AUTOPATCH_SYSTEM::instance{nullptr};
AUTOPATCH_SYSTEM::LIST_CALLBACK AUTOPATCH_SYSTEM::list_callback = nullptr;
void* AUTOPATCH_SYSTEM::list_callback_ptr = nullptr;

namespace
{
    std::atomic<AUTOPATCH_SYSTEM::CLOCK> test_clock{nullptr};
    std::atomic<AUTOPATCH_SYSTEM::PASS_HOOK> pass_hook{nullptr};
    std::atomic<uint32_t> retry_longest_ms{AUTOPATCH_SYSTEM::CONNECT_RETRY_LONGEST_MS};

    // The support site's host; the launcher sets it from its settings.
    std::mutex support_host_lock;
    std::string support_host = "support.quendale.com";

    void network_callback_entry(NETWORK_MANAGER&, NETWORK_CONNECTION, NETWORK_MESSAGE& message, void* user)
    {
        static_cast<AUTOPATCH_SYSTEM*>(user)->network_callback(message, user);
    }

    void user_callback_entry(NETWORK_MANAGER&, NETWORK_CONNECTION, void* user, uint8_t)
    {
        static_cast<AUTOPATCH_SYSTEM*>(user)->user_callback(user);
    }

    using LOG = BASE_APPLICATION_FRAMEWORK;

    // Why a connection could not be made, for the log and for the attempt
    // it counts (the engine's string, user).
    void trace_connect_failure(NETWORK_MANAGER&, const char* host, uint16_t port, int8_t error, void* user)
    {
        using SOCKET = HX_SOCKET::TCPIP_SOCKET;
        const char* why = error == SOCKET::HOST_NOT_FOUND   ? "the host name was not found"
                          : error == SOCKET::TIMED_OUT      ? "no answer in time"
                          : error == SOCKET::SOCKET_FAILED  ? "refused, or the network failed"
                          : error == SOCKET::CONNECT_FAILED ? "the connection failed"
                                                            : "the socket could not be made";
        char line[AUTOPATCH_SYSTEM::HOST_NAME_SIZE + 96];
        std::snprintf(line, sizeof line, "no connection to %s port %u: %s", host, unsigned{port}, why);
        LOG::output_trace("%s", line);
        if (user)
            *static_cast<std::string*>(user) = line;
    }

    void count_attempt(std::atomic<uint8_t>& attempts)
    {
        uint8_t value = attempts.load(std::memory_order_relaxed);
        if (value < 255)
            attempts.store(static_cast<uint8_t>(value + 1), std::memory_order_relaxed);
    }

    struct ERROR_ENTRY
    {
        const char* text;
        int article;
    };

    constexpr ERROR_ENTRY error_table[] = {
        {"Everything is working as expected.", 81},
        {"Unable to connect to the Quendale auto download server.", 73},
        {"Unable to allocate enough memory. Try shutting down other running applications and try again.", 74},
        {"The downloaded file appears to be corrupt. Please restart and try again.", 80},
        {"Unzipping the new version failed. This could be because the file was corrupted during download.", 75},
        {"Opening the new version package failed. This could be because the file was corrupted during download.", 76},
        {"Extracting the new files failed. This could be because the file was corrupted during download.", 77},
        {"The autopatch configuration file is missing from the new version. This could be because the file was "
         "corrupted during download.",
         78},
        {"The server has reported an unknown error. Please restart and try again.", 79},
    };
    constexpr ERROR_ENTRY unknown_error = {"An unknown internal error has occurred. Please restart and try again.", 81};

    const ERROR_ENTRY& error_entry(int32_t code)
    {
        if (code < 0 || code >= static_cast<int32_t>(std::size(error_table)))
            return unknown_error;
        return error_table[code];
    }
}

AUTOPATCH_SYSTEM::AUTOPATCH_SYSTEM(uint8_t connect_disabled) : connect_disabled(connect_disabled)
{
    clear();
}

AUTOPATCH_SYSTEM::~AUTOPATCH_SYSTEM()
{
    receiver.give_up();
    delete network_manager;
}

void AUTOPATCH_SYSTEM::startup(uint8_t connect_disabled)
{
    if (instance.load(std::memory_order_acquire))
        return;
    instance.store(new AUTOPATCH_SYSTEM(connect_disabled), std::memory_order_release);
}

AUTOPATCH_SYSTEM* AUTOPATCH_SYSTEM::get_instance()
{
    return instance.load(std::memory_order_acquire);
}

void AUTOPATCH_SYSTEM::internal_startup(uint8_t enabled, const char* host_name, uint16_t port)
{
    AUTOPATCH_SYSTEM* system = get_instance();
    if (!system)
        return;
    system->enabled = enabled;
    system->last_traffic = system->now();
    std::snprintf(system->host_name, sizeof system->host_name, "%s", host_name ? host_name : "");
    system->port = port;
    system->clear();
    // A folder of the game's data that cannot be had inside the
    // installation (a link at "add_ons", "client" or "skins" to a disk
    // that is not mounted) ends the run at once, with nothing repaired or
    // deleted: the game would be fetched again into nowhere, or into the
    // installation in place of the player's. The records are read as they
    // stand, and the disk's return finds them so.
    std::string problem = INSTALLATION::unmounted_data_folder();
    // What of a person's the start leaves is said once it knows whether an
    // install takes the name (which then says what it did there).
    engine_lines::hold();
    // Before the records are checked against the folders: a folder put
    // back here is the one the record names.
    if (problem.empty())
        INSTALLATION::remove_install_leftovers();
    ADD_ONS_MANAGER::startup(enabled);
    if (problem.empty())
        INSTALLATION::clean_version_list();

    // A download cut short keeps its archive for the next start; everything
    // else in "downloads" goes (what the archive is resumed for is decided
    // when the validation answer names it). A downloads folder that cannot
    // be had ends the run at once too: no archive could ever be fetched.
    // The stop's cause says it (the page, the launcher's console,
    // autopatch_run's result, the log's error line): a line of its own
    // said it twice.
    if (!problem.empty() || !download_files::keep_resumable_only(problem))
        system->set_error(AUTOPATCH_ERROR_EXTRACT, problem);

    system->validation_sent = 0;
    MUTEX_GUARD guard(system->cancel_lock);
    system->cancel.store(0, std::memory_order_relaxed);
}

void AUTOPATCH_SYSTEM::internal_shutdown()
{
    AUTOPATCH_SYSTEM* system = get_instance();
    if (!system)
        return;
    MUTEX_GUARD guard(system->cancel_lock);
    system->cancel.store(1, std::memory_order_relaxed);
}

void AUTOPATCH_SYSTEM::shutdown()
{
    AUTOPATCH_SYSTEM* system = instance.exchange(nullptr, std::memory_order_acq_rel);
    if (!system)
        return;
    engine_lines::hand_back();
    system->clear();
    system->connection = NETWORK_CONNECTION();
    delete system;
}

bool AUTOPATCH_SYSTEM::is_cancelled() const
{
    AUTOPATCH_SYSTEM* self = const_cast<AUTOPATCH_SYSTEM*>(this);
    MUTEX_GUARD guard(self->cancel_lock);
    return cancel.load(std::memory_order_relaxed) != 0;
}

uint32_t AUTOPATCH_SYSTEM::now() const
{
    CLOCK clock = test_clock.load(std::memory_order_relaxed);
    return clock ? clock() : get_ms_count();
}

void AUTOPATCH_SYSTEM::set_clock_for_tests(CLOCK clock)
{
    test_clock.store(clock, std::memory_order_relaxed);
}

uint32_t AUTOPATCH_SYSTEM::connect_retry_wait(uint8_t attempts_made)
{
    const uint32_t longest = retry_longest_ms.load(std::memory_order_relaxed);
    if (attempts_made == 0)
        return 0;
    uint32_t wait = CONNECT_RETRY_FIRST_MS;
    for (uint8_t i = 1; i < attempts_made && wait < longest; ++i)
        wait *= 2;
    return std::min(wait, longest);
}

void AUTOPATCH_SYSTEM::set_connect_retry_longest(uint32_t ms)
{
    retry_longest_ms.store(ms, std::memory_order_relaxed);
}

void AUTOPATCH_SYSTEM::count_failed_attempt(bool connected, const std::string& cause, bool said)
{
    count_attempt(connect_attempts);
    AUTOPATCH_ATTEMPT attempt;
    attempt.number = connect_attempts.load(std::memory_order_relaxed);
    attempt.connected = connected;
    attempt.cause = cause;
    attempt.said = said;
    {
        MUTEX_GUARD guard(status_lock);
        last_attempt = attempt;
    }
    tell_event(AUTOPATCH_EVENT::KIND::ATTEMPT_FAILED, attempt);
}

void AUTOPATCH_SYSTEM::set_event_listener(EVENT_LISTENER listener, void* user)
{
    event_listener = listener;
    event_user = user;
}

void AUTOPATCH_SYSTEM::tell_event(AUTOPATCH_EVENT::KIND kind, const AUTOPATCH_ATTEMPT& attempt,
                                  const std::string& words)
{
    if (!event_listener)
        return;
    AUTOPATCH_EVENT event;
    event.kind = kind;
    event.attempt = attempt;
    event.words = words;
    event_listener(event, event_user);
}

AUTOPATCH_ATTEMPT AUTOPATCH_SYSTEM::last_failed_attempt() const
{
    MUTEX_GUARD guard(status_lock);
    return last_attempt;
}

void AUTOPATCH_SYSTEM::attempt_failed(bool connected, const std::string& cause, bool said)
{
    count_failed_attempt(connected, cause, said);
    const uint8_t made = connect_attempts.load(std::memory_order_relaxed);
    const uint32_t wait = connect_retry_wait(made);
    retry_waiting = wait != 0;
    retry_at = now() + wait;
    // No attempt follows a run that has ended with an error.
    if (made < MAX_CONNECT_ATTEMPTS && wait != 0 &&
        error_code.load(std::memory_order_relaxed) == AUTOPATCH_ERROR_NONE)
        LOG::output_trace("the next connection attempt in %u ms", unsigned{wait});
}

void AUTOPATCH_SYSTEM::clear()
{
    retry_waiting = false;
    retry_at = 0;
    ending_cause.clear();
    connect_failure.clear();
    archive_node = nullptr;
    archive_asked = false;
    receiver.give_up();
    // The manager's destructor drops the connection and calls the
    // disconnect callback: unhook it first, a reset counts no attempt.
    if (network_manager)
        network_manager->disconnect_callback = nullptr;
    connection = NETWORK_CONNECTION();
    delete network_manager;
    network_manager = nullptr;
    receiver.drop_buffer();
    status.store(AUTOPATCH_STATUS_CONNECTING, std::memory_order_relaxed);
    download_allowed.store(0, std::memory_order_relaxed);
    connect_attempts.store(0, std::memory_order_relaxed);
    last_rate_time = 0;
    walk.clear();
    receiver.reset_run();
    archive_progress_base = 0;
    progress_done = 0;
    progress_last_offset = 0;
    progress_total = 0;
    {
        MUTEX_GUARD guard(status_lock);
        download_progress = 0;
        download_index = 0;
        download_count = 0;
        download_rate = 0.0;
        validated = 0;
        current_add_on = nullptr;
        error_cause.clear();
        error_code.store(AUTOPATCH_ERROR_NONE, std::memory_order_relaxed);
        last_attempt = AUTOPATCH_ATTEMPT();
    }
    ADD_ONS_MANAGER::shutdown();
    last_traffic = now();
}

void AUTOPATCH_SYSTEM::set_download_allowed(bool allowed)
{
    download_allowed.store(allowed ? 1 : 0, std::memory_order_relaxed);
}

bool AUTOPATCH_SYSTEM::is_connected() const
{
    return static_cast<bool>(connection);
}

void AUTOPATCH_SYSTEM::publish_for_tests(const AUTOPATCH_PROGRESS& values)
{
    {
        MUTEX_GUARD guard(status_lock);
        validated = values.validated;
        download_index = values.download_index;
        download_count = values.download_count;
        download_progress = values.download_progress;
        download_rate = values.download_rate;
        current_add_on = const_cast<ADD_ON*>(values.current_add_on);
    }
    error_code.store(values.error_code, std::memory_order_relaxed);
    status.store(values.status, std::memory_order_relaxed);
    connect_attempts.store(values.connect_attempts, std::memory_order_relaxed);
}

void AUTOPATCH_SYSTEM::set_progress_total_for_tests(uint32_t total_tenths)
{
    progress_total = total_tenths;
}

bool AUTOPATCH_SYSTEM::reset_archive_for_tests(ADD_ON* node)
{
    receiver.give_up();
    receiver.drop_buffer();
    if (!node)
        return true;
    DISK_MANAGER downloads;
    if (download_files::enter_downloads(downloads))
        download_files::remove_download(downloads, node->path);
    if (!receiver.start(*node))
        return false;
    publish_current(node);
    return true;
}

void AUTOPATCH_SYSTEM::publish_current(ADD_ON* node)
{
    MUTEX_GUARD guard(status_lock);
    current_add_on = node;
}

bool AUTOPATCH_SYSTEM::is_validated() const
{
    MUTEX_GUARD guard(status_lock);
    return validated != 0;
}

bool AUTOPATCH_SYSTEM::downloads_pending() const
{
    MUTEX_GUARD guard(status_lock);
    return download_index < download_count;
}

AUTOPATCH_PROGRESS AUTOPATCH_SYSTEM::get_progress() const
{
    AUTOPATCH_PROGRESS progress;
    {
        MUTEX_GUARD guard(status_lock);
        progress.validated = validated;
        progress.download_index = download_index;
        progress.download_count = download_count;
        progress.download_progress = download_progress;
        progress.download_rate = download_rate;
        progress.current_add_on = current_add_on;
    }
    progress.error_code = error_code.load(std::memory_order_relaxed);
    progress.status = status.load(std::memory_order_relaxed);
    progress.connect_attempts = connect_attempts.load(std::memory_order_relaxed);
    return progress;
}

void AUTOPATCH_SYSTEM::set_error(AUTOPATCH_ERROR_CODE code, const std::string& cause, const char* what)
{
    // A pass that meets the same failure again (a connection that is never
    // to be made) says it once.
    if (error_code.load(std::memory_order_relaxed) == code)
        return;
    // What was being done: an archive is downloaded only once it has been
    // asked for; before, its download is being prepared (its file, its
    // install's folders, the room it needs), and nothing was fetched.
    char archive[ADD_ON::PATH_SIZE + 60];
    if (!what && archive_node)
    {
        std::snprintf(archive, sizeof archive, "%s %s version %u",
                      archive_asked ? "downloading" : "preparing the download of", archive_node->path,
                      unsigned{archive_node->version});
        what = archive;
    }
    else if (!what)
        what = "the patch run";
    std::string replaced;
    {
        MUTEX_GUARD guard(status_lock);
        const int32_t standing = error_code.load(std::memory_order_relaxed);
        if (standing != AUTOPATCH_ERROR_NONE)
            replaced = "error " + std::to_string(standing) + " (" + get_error_str(standing) + "): " + error_cause;
    }
    // The cause is said where the stop is (the error page's "Cause:", the
    // failed run's line, autopatch_run's result, an undone error's line):
    // said here too, the log held it twice. An error this one replaces
    // never becomes the stop: it is said here, and this one's cause with
    // it, which a stop already shown would not say. Said before the code
    // is set, so that the log has it before the page's lines.
    if (replaced.empty())
        LOG::output_trace("%s failed with error %d (%s)", what, static_cast<int>(code), get_error_str(code));
    else
        LOG::output_trace("%s failed with error %d (%s): %s; it replaces %s", what, static_cast<int>(code),
                          get_error_str(code), cause.c_str(), replaced.c_str());
    // The code and its cause change together: get_stop never reads one
    // error's code with another's cause.
    MUTEX_GUARD guard(status_lock);
    error_cause = std::string(what) + " failed: " + cause;
    error_code.store(code, std::memory_order_relaxed);
}

void AUTOPATCH_SYSTEM::drop_error(const char* why)
{
    int32_t code = AUTOPATCH_ERROR_NONE;
    std::string cause;
    {
        MUTEX_GUARD guard(status_lock);
        code = error_code.load(std::memory_order_relaxed);
        if (code == AUTOPATCH_ERROR_NONE)
            return;
        cause.swap(error_cause);
        error_code.store(AUTOPATCH_ERROR_NONE, std::memory_order_relaxed);
    }
    // The log said the error when it was set: it says as plainly that it
    // no longer stands, or a failure and a success would share one log; a
    // program that said the error is told in the same words.
    const std::string line = "error " + std::to_string(code) + " (" + get_error_str(code) +
                             ") is undone, the run goes on: " + why + "; it was: " + cause;
    LOG::output_trace("%s", line.c_str());
    tell_event(AUTOPATCH_EVENT::KIND::ERROR_UNDONE, {}, line);
}

AUTOPATCH_STOP AUTOPATCH_SYSTEM::get_stop() const
{
    AUTOPATCH_STOP stop;
    MUTEX_GUARD guard(status_lock);
    stop.code = error_code.load(std::memory_order_relaxed);
    stop.cause = error_cause;
    return stop;
}

void AUTOPATCH_SYSTEM::tell(const char* line)
{
    write_to_console(line);
    // Through the trace, as every other line of the engine: the log's line
    // carries its level and time stamp (the console's stays as it is).
    LOG::output_trace("%s", line);
}

// ---- connection

bool AUTOPATCH_SYSTEM::connect()
{
    if (!network_manager)
    {
        network_manager = new NETWORK_MANAGER(1, 1);
        network_manager->connect_cancel = &cancel;
        network_manager->connect_failed_callback = trace_connect_failure;
        network_manager->connect_failed_user = &connect_failure;
    }
    if (connection)
        return true;
    status.store(AUTOPATCH_STATUS_CONNECTING, std::memory_order_relaxed);
    if (connect_attempts.load(std::memory_order_relaxed) >= MAX_CONNECT_ATTEMPTS)
    {
        char words[80];
        std::snprintf(words, sizeof words, "giving up: %u connection attempts failed", unsigned{MAX_CONNECT_ATTEMPTS});
        // Where the last one had a connection, what ended it is the cause
        // to look into, not the network.
        std::string cause = words;
        const AUTOPATCH_ATTEMPT last = last_failed_attempt();
        if (last.connected && !last.cause.empty())
            cause += "; the last: " + last.cause;
        set_error(AUTOPATCH_ERROR_CONNECT, cause);
        return false;
    }
    if (host_name[0] == 0 || port == 0)
    {
        // Settings that name no server can never connect: that is the
        // connection failure, reported at once (no attempt is counted),
        // not a splash that says "Connect attempt 1" for ever.
        set_error(AUTOPATCH_ERROR_CONNECT, std::string(NO_CONNECTION_ATTEMPTED) +
                                               (host_name[0] == 0 && port == 0 ? "no server host and port 0"
                                                : host_name[0] == 0            ? "no server host"
                                                                               : "the server port is 0"));
        return false;
    }
    if (is_cancelled())
        return false;
    // Compared by unsigned difference, so the wrap of the clock cannot
    // hold an attempt back for weeks.
    if (retry_waiting && static_cast<int32_t>(now() - retry_at) < 0)
        return false;
    retry_waiting = false;

    network_manager->connect_timeout = CONNECT_TIMEOUT_SECONDS;
    LOG::output_trace("connecting to %s port %u, attempt %u of %u", host_name, unsigned{port},
                      unsigned(connect_attempts.load(std::memory_order_relaxed)) + 1, unsigned{MAX_CONNECT_ATTEMPTS});
    connect_failure.clear();
    connection = network_manager->connect(host_name, port, network_callback_entry, this);
    if (!connection)
    {
        if (!connect_disabled)
            attempt_failed(false, connect_failure.empty()
                                      ? "no connection to " + std::string(host_name) + " port " + std::to_string(port)
                                      : connect_failure);
        else
            set_error(AUTOPATCH_ERROR_CONNECT, "the one connection attempt allowed failed");
        return false;
    }
    LOG::output_trace("connected to %s port %u", host_name, unsigned{port});
    status.store(AUTOPATCH_STATUS_CONNECTED, std::memory_order_relaxed);
    network_manager->disconnect_callback = user_callback_entry;
    network_manager->callback_user = this;
    AUTOPATCH_ATTEMPT made;
    made.number = static_cast<uint8_t>(connect_attempts.load(std::memory_order_relaxed) + 1);
    made.connected = true;
    tell_event(AUTOPATCH_EVENT::KIND::CONNECTED, made);
    return true;
}

void AUTOPATCH_SYSTEM::user_callback(void*)
{
    // Why the engine dropped it, when it did: one attempt, counted here.
    std::string why;
    why.swap(ending_cause);
    // An end before the list was validated is said on the console below.
    const bool before_list = validation_sent && !is_validated();
    // A stream cut short is not asked for again in this run: the stream's
    // loop ends the run with the connection failure, so no attempt is
    // counted or announced. What arrived stays in "downloads".
    if (receiver.streaming())
        LOG::output_trace("the connection to %s port %u dropped in the middle of a stream: the run ends without "
                          "another attempt, and the %u bytes held are kept for the next start to resume from",
                          host_name, unsigned{port}, receiver.held());
    else
    {
        char ended[HOST_NAME_SIZE + 64];
        std::snprintf(ended, sizeof ended, "the connection to %s port %u ended", host_name, unsigned{port});
        LOG::output_trace("%s", ended);
        attempt_failed(true, why.empty() ? std::string(ended) : why, before_list);
    }
    // An answer that never arrived, or was refused, is asked for again on
    // the next connection: otherwise only the ten-minute traffic limit
    // would end the run. The attempts bound the asking.
    if (before_list)
    {
        validation_sent = 0;
        char line[200];
        std::snprintf(line, sizeof line,
                      "AUTOPATCH_SYSTEM: the connection ended before the add-on list was validated; "
                      "connection attempts used: %u of %u\n",
                      unsigned(connect_attempts.load(std::memory_order_relaxed)), unsigned(MAX_CONNECT_ATTEMPTS));
        tell(line);
    }
    connection = NETWORK_CONNECTION();
    status.store(AUTOPATCH_STATUS_CONNECTING, std::memory_order_relaxed);
    // The part being received is lost; the archive is reopened and asked
    // for from its size after the reconnection.
    receiver.give_up();
}

void AUTOPATCH_SYSTEM::disconnect()
{
    if (connection && network_manager)
    {
        NETWORK_CONNECTION dropped = connection;
        network_manager->disconnect(dropped, 1);
    }
    connection = NETWORK_CONNECTION();
    status.store(AUTOPATCH_STATUS_CONNECTING, std::memory_order_relaxed);
}

// ---- validation

void AUTOPATCH_SYSTEM::send_validation_request()
{
    if (!enabled)
        return;
    ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
    if (!manager || !connect())
        return;
    NETWORK_MESSAGE message;
    bool written = (message << uint16_t(AUTOPATCH_MSG_VALIDATION_REQUEST)) && (message << AUTOPATCH_VERSION) &&
                   (message << static_cast<uint32_t>(manager->installed_add_ons.count));
    for (int32_t i = 0; written && i < manager->installed_add_ons.count; ++i)
        written = static_cast<ADD_ON*>(manager->installed_add_ons[i])->put_to_data_device(AUTOPATCH_VERSION, message);
    if (!written || !network_manager->send(connection, message, nullptr, nullptr, 0))
        return;
    LOG::output_trace("validation request sent: %d installed add-ons", static_cast<int>(manager->installed_add_ons.count));
    status.store(AUTOPATCH_STATUS_VALIDATION_SENT, std::memory_order_relaxed);
    validation_sent = 1;
    ++requests_sent;
    last_traffic = now();
    tell_event(AUTOPATCH_EVENT::KIND::VALIDATION_SENT);
}

bool AUTOPATCH_SYSTEM::send_available_list_request(LIST_CALLBACK callback, void* user)
{
    list_callback = callback;
    list_callback_ptr = user;
    if (!connect())
        return false;
    NETWORK_MESSAGE message;
    if (!(message << uint16_t(AUTOPATCH_MSG_LIST_REQUEST)) || !(message << AUTOPATCH_VERSION))
        return false;
    if (!network_manager->send(connection, message, nullptr, nullptr, 0))
        return false;
    last_traffic = now();
    return true;
}

bool AUTOPATCH_SYSTEM::read_id_and_version(NETWORK_MESSAGE& message, uint16_t& id, uint16_t& version)
{
    message.set_pos(0, 0);
    if (!(message >> id))
        return false;
    if (!(message >> version))
        version = 1000;
    if (version <= OLD_FORMAT_VERSION_LIMIT)
    {
        // No version word: the fields follow the id directly.
        message.set_pos(0, 0);
        message >> id;
    }
    return true;
}

std::string AUTOPATCH_SYSTEM::explain_refused_list(uint16_t version, NETWORK_MESSAGE& message, int64_t start)
{
    // Read again record by record, only to name what failed.
    message.set_pos(start, 0);
    int32_t count = 0;
    if (!(message >> count))
        return "the record count is cut short";
    char text[300];
    if (count < 0)
    {
        std::snprintf(text, sizeof text, "its record count is %d, below zero", static_cast<int>(count));
        return text;
    }
    if (count > ADD_ONS_MANAGER::MAX_AVAILABLE)
    {
        std::snprintf(text, sizeof text, "it lists %d records, more than %d", static_cast<int>(count),
                      static_cast<int>(ADD_ONS_MANAGER::MAX_AVAILABLE));
        return text;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        ADD_ON record;
        if (!record.get_from_data_device(version, message))
        {
            std::snprintf(text, sizeof text, "record %d of %d: %s", static_cast<int>(i + 1), static_cast<int>(count),
                          ADD_ON::get_read_failure());
            return text;
        }
    }
    return "the add-ons manager is not running";
}

bool AUTOPATCH_SYSTEM::handle_validate_response(uint16_t version, NETWORK_MESSAGE& message)
{
    ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
    if (!manager || !manager->set_available(version, message))
        return false;
    status.store(AUTOPATCH_STATUS_VALIDATED, std::memory_order_relaxed);

    auto needs_download = [](const ADD_ON& required, const ADD_ON& installed) {
        return !required.is_valid(0) || installed.version < required.minimum_version;
    };
    int32_t count = 0;
    {
        MUTEX_GUARD available(manager->available_lock);
        count = manager->available_add_ons.count;
        for (int32_t i = 0; i < count; ++i)
        {
            ADD_ON* required = static_cast<ADD_ON*>(manager->available_add_ons[i]);
            const ADD_ON* installed =
                manager->get_add_on(required->path, 0, static_cast<int32_t>(required->type));
            if (!installed)
                continue;
            if (needs_download(*required, *installed))
                required->set_invalid();
            for (int32_t c = 0; c < required->get_child_count(); ++c)
            {
                ADD_ON* child = required->get_child(c);
                for (int32_t k = 0; k < installed->get_child_count(); ++k)
                {
                    const ADD_ON* installed_child = installed->get_child(k);
                    if (!(*installed_child == *child))
                        continue;
                    if (needs_download(*child, *installed_child))
                        child->set_invalid();
                    break;
                }
            }
        }
    }

    LOG::output_trace("validation answer: %d add-ons to install", static_cast<int>(count));
    drop_unwanted_downloads();

    MUTEX_GUARD guard(status_lock);
    download_count = static_cast<uint16_t>(count);
    validated = 1;
    return true;
}

void AUTOPATCH_SYSTEM::network_callback(NETWORK_MESSAGE& message, void*)
{
    uint16_t id = 0;
    uint16_t version = 0;
    if (!read_id_and_version(message, id, version))
        return;
    last_traffic = now();

    const bool already_validated = is_validated();

    switch (id)
    {
    case AUTOPATCH_MSG_VALIDATION_RESPONSE:
    {
        // A second list would replace the records the download walk points
        // into; the first one stands for the whole run.
        if (already_validated)
        {
            write_to_console("AUTOPATCH_SYSTEM: an unasked validation response was ignored\n");
            break;
        }
        const int64_t records_start = message.get_pos();
        if (!handle_validate_response(version, message))
        {
            const std::string reason = explain_refused_list(version, message, records_start);
            char line[400];
            std::snprintf(line, sizeof line, "AUTOPATCH_SYSTEM: the validation answer was refused: %s\n", reason.c_str());
            tell(line);
            // One attempt, counted by the end of the connection, which says
            // why; an answer is refused as a connection that ends is.
            ending_cause = "the server's validation answer was refused: " + reason;
            disconnect();
            if (!ending_cause.empty())
            {
                // No connection was left to end.
                attempt_failed(true, ending_cause, true);
                ending_cause.clear();
            }
            return;
        }
        tell_event(AUTOPATCH_EVENT::KIND::VALIDATED);
        break;
    }
    case AUTOPATCH_MSG_LIST:
        if (already_validated)
        {
            write_to_console("AUTOPATCH_SYSTEM: an unasked add-on list was ignored\n");
            break;
        }
        if (ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance())
            manager->set_available(version, message);
        disconnect();
        if (list_callback)
            list_callback(list_callback_ptr);
        break;
    case AUTOPATCH_MSG_FILE_PART:
        handle_file_part(message);
        break;
    case AUTOPATCH_MSG_STREAM_START:
        handle_stream_start(message);
        break;
    default:
    {
        char cause[80];
        std::snprintf(cause, sizeof cause, "the server sent message %u, which no request asks for", unsigned{id});
        set_error(AUTOPATCH_ERROR_SERVER, cause);
        // The connection stays: one attempt, and no wait for the next.
        count_failed_attempt(true, cause);
        break;
    }
    }

    if (status.load(std::memory_order_relaxed) > AUTOPATCH_STATUS_VALIDATION_SENT)
    {
        if (!downloads_pending())
            status.store(AUTOPATCH_STATUS_COMPLETE, std::memory_order_relaxed);
    }
}

// ---- the pass

void AUTOPATCH_SYSTEM::set_pass_hook_for_tests(PASS_HOOK hook)
{
    pass_hook.store(hook, std::memory_order_relaxed);
}

void AUTOPATCH_SYSTEM::monitor()
{
    run_pass();
    // A run that failed, or has installed all it will, hands back the lines
    // held for installs that never said their own (a run that fails before
    // it knows what it installs installs nothing). An error is the run's
    // end only once the pass that set it is over: its archive's last part
    // may undo it within the pass (drop_error), and an install then says
    // what it does at its names after all; the launcher and autopatch_run
    // look at the error between passes.
    if (error_code.load(std::memory_order_relaxed) != AUTOPATCH_ERROR_NONE || (is_validated() && !downloads_pending()))
        engine_lines::hand_back();
}

void AUTOPATCH_SYSTEM::run_pass()
{
    if (PASS_HOOK hook = pass_hook.load(std::memory_order_relaxed))
        hook(*this);
    pass_start = now();
    if (!connect_disabled && !connect())
        return;
    if (connection)
    {
        const uint32_t requests_before = requests_sent;
        if (!validation_sent)
            send_validation_request();
        if (network_manager)
            pump_network(requests_before);
        update_download_rate();
    }

    if (download_allowed.load(std::memory_order_relaxed) && downloads_pending())
    {
        // A request the step queued goes out now, and its answer is waited
        // for briefly, rather than a tick later.
        const uint32_t requests_before = requests_sent;
        download_step();
        if (requests_sent != requests_before && connection && network_manager && !receiver.streaming())
            pump_network(requests_before);
        // A stream that the answer started is received now, not a tick later.
        if (receiver.streaming())
            download_step();
    }

    if (last_traffic != 0 && now() - last_traffic > TRAFFIC_TIMEOUT_MS)
    {
        connect_disabled = 1;
        char cause[80];
        std::snprintf(cause, sizeof cause, "giving up: nothing came from the server for %u s",
                      unsigned{TRAFFIC_TIMEOUT_MS / 1000});
        if (connection && network_manager)
        {
            ending_cause = cause + std::strlen("giving up: ");
            NETWORK_CONNECTION dropped = connection;
            network_manager->disconnect(dropped, 1);
            ending_cause.clear();
        }
        connection = NETWORK_CONNECTION();
        set_error(AUTOPATCH_ERROR_CONNECT, cause);
    }

    keep_download_on_its_way();
}

const char* AUTOPATCH_SYSTEM::stranded_download() const
{
    if (!download_allowed.load(std::memory_order_relaxed) || !is_validated() || !downloads_pending() ||
        error_code.load(std::memory_order_relaxed) != AUTOPATCH_ERROR_NONE || is_cancelled())
        return nullptr;
    if (!connection)
        return connect_disabled ? "it has no connection and no attempt is to be made" : nullptr;
    // The manager reads no connection that it holds for dead or in stream
    // mode, and tells its end only once: the engine would wait on it for
    // good.
    if (connection->dead.load(std::memory_order_relaxed) || !connection->socket || !connection->socket->is_open())
        return "its connection is closed";
    if (connection->stream_mode && !receiver.streaming())
        return "its connection waits in stream mode with no stream under way";
    return nullptr;
}

void AUTOPATCH_SYSTEM::keep_download_on_its_way()
{
    const char* why = stranded_download();
    if (!why)
        return;
    stranded_recoveries.fetch_add(1, std::memory_order_relaxed);
    const ADD_ON* node = nullptr;
    {
        MUTEX_GUARD guard(status_lock);
        node = current_add_on;
    }
    char stood[ADD_ON::PATH_SIZE + 160];
    std::snprintf(stood, sizeof stood, "the download of %s stood still: %s", node ? node->path : "?", why);
    LOG::output_trace("%s; its connection is made again", stood);
    if (!connection)
    {
        // Nothing to reconnect with: the run ends with the connection
        // failure rather than waiting for ever.
        set_error(AUTOPATCH_ERROR_CONNECT, why);
        return;
    }
    // A connection the manager still lists is dropped through it, which
    // tells the engine as any end does (an attempt counted, the archive
    // closed); one it no longer reads is let go here in the same way.
    NETWORK_CONNECTION dropped = connection;
    dropped->stream_mode = 0;
    ending_cause = stood;
    if (network_manager && !dropped->dead.load(std::memory_order_relaxed))
        network_manager->disconnect(dropped, 1);
    ending_cause.clear();
    receiver.set_streaming(false);
    if (!connection)
        return;
    connection = NETWORK_CONNECTION();
    status.store(AUTOPATCH_STATUS_CONNECTING, std::memory_order_relaxed);
    attempt_failed(true, stood);
    receiver.give_up();
}

bool AUTOPATCH_SYSTEM::lose_connection_untold_for_tests(bool closed)
{
    if (!connection || receiver.is_open() || receiver.streaming() ||
        !download_allowed.load(std::memory_order_relaxed) || !get_progress().downloads_pending())
        return false;
    if (closed)
        network_manager->add_socket_to_dead_queue(connection);
    else
        connection->stream_mode = 1;
    return true;
}

bool AUTOPATCH_SYSTEM::receiving_parts() const
{
    return receiver.is_open() && current_add_on && !receiver.streaming() &&
           error_code.load(std::memory_order_relaxed) == AUTOPATCH_ERROR_NONE;
}

bool AUTOPATCH_SYSTEM::awaiting_more() const
{
    if (connection && (connection->receive_length != 0 || connection->receive_count != 0))
        return true;
    MUTEX_GUARD guard(status_lock);
    return validation_sent && !validated;
}

void AUTOPATCH_SYSTEM::pump_network(uint32_t requests_seen)
{
    // The server answers a request within a millisecond or two on a good
    // link: a pass that asked for something, or that is still receiving,
    // waits a little for what follows instead of leaving it to the next
    // tick, within a few milliseconds so that the pass stays short. While
    // an archive arrives in parts the pass goes on part after part (each
    // answer asks for the next), within a longer bound and in short waits,
    // so that the link is busy for most of the tick and a shut-down is
    // still seen at once. A pass with nothing under way ends after one
    // round.
    const uint32_t start = get_ms_count();
    while (true)
    {
        const bool active = network_manager->monitor();
        network_manager->monitor_send();
        const bool asked = requests_sent != requests_seen;
        requests_seen = requests_sent;
        const bool parts = receiving_parts();
        // Bytes that arrived are only worth waiting on when more is due: an
        // answer not yet whole, or a frame begun. The validation answer
        // just handled, with nothing else asked for, ends the pass at once.
        if (!asked && !parts && !(active && awaiting_more()))
            return;
        uint32_t left = 0;
        if (parts)
        {
            const uint32_t elapsed = now() - pass_start;
            left = elapsed < DOWNLOAD_PASS_LIMIT_MS ? std::min(DOWNLOAD_PASS_LIMIT_MS - elapsed, PART_WAIT_SLICE_MS) : 0;
        }
        else
        {
            const uint32_t elapsed = get_ms_count() - start;
            left = elapsed < PASS_RECEIVE_LIMIT_MS ? PASS_RECEIVE_LIMIT_MS - elapsed : 0;
        }
        if (left == 0 || !connection || connection->dead || connection->stream_mode || receiver.streaming() ||
            is_cancelled() || network_manager->is_send_waiting())
            return;
        ++socket_wait_count;
        if (!network_manager->wait_for_data(connection, left) && !parts)
            return;
    }
}

// ---- errors

const char* AUTOPATCH_SYSTEM::get_error_str(int32_t code)
{
    return error_entry(code).text;
}

const char* AUTOPATCH_SYSTEM::get_error_url(int32_t code)
{
    thread_local char url[512];
    std::lock_guard<std::mutex> hold(support_host_lock);
    std::snprintf(url, sizeof url, "%s/index.php?_m=knowledgebase&_a=viewarticle&kbarticleid=%d&nav=0,4",
                  support_host.c_str(), error_entry(code).article);
    return url;
}

void AUTOPATCH_SYSTEM::set_support_host(const char* host)
{
    std::lock_guard<std::mutex> hold(support_host_lock);
    support_host = host ? host : "";
}

// ---- installed client versions (the installation's)

const char* AUTOPATCH_SYSTEM::get_current_version()
{
    return INSTALLATION::current_version();
}

void AUTOPATCH_SYSTEM::delete_version(const char* name)
{
    INSTALLATION::delete_version(name);
}

bool AUTOPATCH_SYSTEM::split_filename(const char* text, char* prefix, uint32_t& number)
{
    return INSTALLATION::split_filename(text, prefix, number);
}

// AUTOPATCH_SYSTEM: the client side of the auto-patch protocol. Driven pass
// after pass by the launcher's pool worker: it connects to the patch server,
// sends the installed add-ons for validation once per run, marks the list of
// add-ons the server requires, downloads their archives (in CRC-checked parts
// or as a raw stream), unpacks them into their install folders and records
// them. Failures the user must see become an AUTOPATCH_ERROR_CODE with a text
// and a support-article link, set in one step (set_error) with their cause.
// One archive's bytes, parts, stream and install are its ARCHIVE_RECEIVER's,
// which sees the engine as its ARCHIVE_RECEIVER_OWNER; the installation's
// claim and its version folders are INSTALLATION's.
//
// Threads: monitor and everything it calls run on one worker thread, but
// for the unpack of an archive, which runs on two threads of its own (one
// inflates, the other writes the files) that the worker feeds, waits for at
// the archive's end and joins whenever the unpack is dropped (UNPACK_PIPE;
// where the threads cannot be started, the worker unpacks itself). The
// fields are private. The main thread reads the published values through
// get_progress: error_code, status, connect_attempts (atomics) and, under
// one taking of status_lock, validated, download_index, download_count,
// current_add_on, the progress and the rate; the error's code with its
// cause through get_stop, under status_lock too (set_error changes both
// under it); it sets download_allowed
// (set_download_allowed) and calls internal_shutdown, which cancels a
// blocked connect or a running stream. What happens in the run is told as
// it happens, on the worker, to the one listener set before the first pass
// (set_event_listener).
#pragma once

#include "autopatch/shared/code/add_on.h"
#include "autopatch/shared/code/archive_receiver.h"
#include "autopatch/shared/code/autopatch_errors.h"
#include "autopatch/shared/code/installation.h"

#include "tarn_libs/modules/code/network/network_manager.h"
#include "tarn_libs/modules/code/threading/mutex.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class DATA_FILE;
class DISK_MANAGER;

enum AUTOPATCH_SYSTEM_STATUS : int32_t
{
    AUTOPATCH_STATUS_CONNECTING = 1,
    AUTOPATCH_STATUS_CONNECTED = 2,
    AUTOPATCH_STATUS_VALIDATION_SENT = 3,
    AUTOPATCH_STATUS_VALIDATED = 4,
    AUTOPATCH_STATUS_DOWNLOADING = 5,
    AUTOPATCH_STATUS_COMPLETE = 6
};

enum AUTOPATCH_MESSAGE_ID : uint16_t
{
    AUTOPATCH_MSG_LIST_REQUEST = 1000,
    AUTOPATCH_MSG_LIST = 1100,
    AUTOPATCH_MSG_VALIDATION_REQUEST = 1200,
    AUTOPATCH_MSG_VALIDATION_RESPONSE = 1300,
    AUTOPATCH_MSG_DOWNLOAD_REQUEST = 1400,
    AUTOPATCH_MSG_FILE_PART = 1500,
    AUTOPATCH_MSG_STREAM_START = 1800,
    AUTOPATCH_MSG_STREAM_ACCEPT = 1900
};

// What the launcher shows of a run, copied at one moment: the values
// status_lock guards are read under one taking of it, so the index, the
// count and the validated flag always belong together; the atomics are read
// alongside.
struct AUTOPATCH_PROGRESS
{
    uint8_t validated = 0;
    uint16_t download_index = 0;
    uint16_t download_count = 0;
    int16_t download_progress = 0;  // percent of the current download
    double download_rate = 0.0;     // kB/s
    // Points into the required list; read it only while that list stands
    // (the whole run, once validated).
    const ADD_ON* current_add_on = nullptr;
    int32_t error_code = AUTOPATCH_ERROR_NONE;
    int32_t status = AUTOPATCH_STATUS_CONNECTING;
    uint8_t connect_attempts = 0;

    // Validated, with archives still to fetch.
    bool downloads_pending() const { return download_index < download_count; }
    // Validated, and every archive of the required list fetched.
    bool all_downloaded() const { return validated != 0 && download_index >= download_count; }
};

// The run's error as a player is told it, read at one moment: its code and
// the cause shown beside the code's text, in the log's words ("" where
// there is no error).
struct AUTOPATCH_STOP
{
    int32_t code = AUTOPATCH_ERROR_NONE;
    std::string cause;
};

// The last connection attempt counted as failed, read at one moment: its
// number (the count it brought connect_attempts to), whether a connection
// had been made (it ended, or what the server sent was refused), and why, in
// the log's words; and whether the engine's console lines said it already
// (a refused validation answer, a connection that ended before the list was
// validated), so that a program that tells attempts does not say it again.
struct AUTOPATCH_ATTEMPT
{
    uint8_t number = 0;
    bool connected = false;
    std::string cause;
    bool said = false;
};

// What a run tells the program that watches it, as it happens and in that
// order (AUTOPATCH_SYSTEM::set_event_listener): the published values say
// where a run stands, not what passed between two looks at them.
struct AUTOPATCH_EVENT
{
    enum class KIND : uint8_t
    {
        CONNECTED,        // a connection is made; attempt.number is the attempt it is
        VALIDATION_SENT,  // the installed add-ons went to the server on it
        VALIDATED,        // the server's list is taken: the required add-ons are known
        ATTEMPT_FAILED,   // an attempt is counted as failed: attempt as last_failed_attempt gives it
        ERROR_UNDONE,     // the run's error is undone and the run goes on: words is the log's line
    };
    KIND kind = KIND::CONNECTED;
    AUTOPATCH_ATTEMPT attempt;
    std::string words;
};

// The receiver's owner privately: its failure step, cancel flag, clock and
// console stay the engine's own members, not its public surface.
class AUTOPATCH_SYSTEM final : private ARCHIVE_RECEIVER_OWNER
{
public:
    using LIST_CALLBACK = void (*)(void* user);
    // A test seam for the millisecond clock (null: get_ms_count).
    using CLOCK = uint32_t (*)();

    static constexpr uint8_t MAX_CONNECT_ATTEMPTS = 10;
    // The cause of a connection error of no host or port 0 begins with
    // these words, then says which it lacks; a program that knows where
    // they came from may say that in their place.
    static constexpr char NO_CONNECTION_ATTEMPTED[] = "no connection is attempted: ";
    // The attempts are spaced, so that a server restart or a short break in
    // the network does not use them all at once: after the n-th attempt
    // failed (or a connection ended), the next waits CONNECT_RETRY_FIRST_MS
    // doubled n - 1 times, at most the longest wait: 0.5, 1, 2 and 4 s, then
    // every 4 s, about half a minute for the ten. The first attempt does not
    // wait, and a pass does not wait either: it ends at once while the time
    // has not come.
    static constexpr uint32_t CONNECT_RETRY_FIRST_MS = 500;
    static constexpr uint32_t CONNECT_RETRY_LONGEST_MS = 4000;
    static constexpr int32_t CONNECT_TIMEOUT_SECONDS = 60;
    static constexpr uint32_t TRAFFIC_TIMEOUT_MS = 600000;
    static constexpr uint16_t OLD_FORMAT_VERSION_LIMIT = 1199;
    static constexpr uint32_t RECEIVE_BUFFER_SIZE = ARCHIVE_RECEIVER::RECEIVE_BUFFER_SIZE;
    static constexpr uint32_t RATE_INTERVAL_MS = 500;
    // A silent stream is waited on in slices of this length; a shut-down is
    // seen between two.
    static constexpr uint32_t STREAM_WAIT_SLICE_MS = 100;
    // How long one pass goes on receiving while the server answers the
    // request the pass sent at once.
    static constexpr uint32_t PASS_RECEIVE_LIMIT_MS = 5;
    // How long one pass goes on while an archive arrives in parts: part
    // after part, back to back, so that the link is not left idle for the
    // rest of the tick. The pass runs on the worker; the main thread shares
    // no lock with it for long during a download (the progress is published
    // under status_lock as each part arrives), so the bound only keeps the
    // launcher's own round (status, page) and a shut-down timely.
    static constexpr uint32_t DOWNLOAD_PASS_LIMIT_MS = 1000;
    // The longest single wait for a part answer inside such a pass: a
    // shut-down is seen between two.
    static constexpr uint32_t PART_WAIT_SLICE_MS = 20;
    // The receiver's bounds on a part (ARCHIVE_RECEIVER).
    static constexpr int PART_RETRY_LIMIT = ARCHIVE_RECEIVER::PART_RETRY_LIMIT;
    static constexpr int EMPTY_PART_LIMIT = ARCHIVE_RECEIVER::EMPTY_PART_LIMIT;
    static constexpr int MAX_WALK_LEVELS = 16;
    static constexpr int HOST_NAME_SIZE = 256;

    // The file whose lock claims the installation (INSTALLATION::claim).
    static constexpr const char* LOCK_FILE_NAME = INSTALLATION::LOCK_FILE_NAME;

    static void startup(uint8_t connect_disabled);
    static void internal_startup(uint8_t enabled, const char* host_name, uint16_t port);
    static AUTOPATCH_SYSTEM* get_instance();
    // Sets the cancel flag: a blocked connect or a running stream stops at
    // its next step. Safe from any thread.
    static void internal_shutdown();
    static void shutdown();

    // One pass of the worker.
    void monitor();
    bool connect();
    void send_validation_request();
    bool send_available_list_request(LIST_CALLBACK callback, void* user);
    void network_callback(NETWORK_MESSAGE& message, void* user);
    void user_callback(void* user);
    void disconnect();
    bool handle_validate_response(uint16_t version, NETWORK_MESSAGE& message);

    static const char* get_error_str(int32_t code);
    // The support article's link, without a scheme; in a per-thread buffer.
    static const char* get_error_url(int32_t code);
    // The host of the support site's links (a setting of the launcher).
    static void set_support_host(const char* host);
    // The installed client's version folders, which are INSTALLATION's:
    // "app_<version>" of the installed client, or ""; per-thread buffer.
    static const char* get_current_version();
    // Deletes the client folder name and the installed client record of
    // that version (add_ons.bin saved).
    void delete_version(const char* name);
    // prefix holds at least as many bytes as text.
    static bool split_filename(const char* text, char* prefix, uint32_t& number);
    void clear();

    // Downloads and unpacking.
    void download_step();
    void receive_stream();
    void handle_file_part(NETWORK_MESSAGE& message);
    void handle_stream_start(NETWORK_MESSAGE& message);
    // The archive is complete: its receiver checks it and puts it in the
    // install folder's place; then it is recorded and the walk goes on.
    bool unpack_downloaded_file();
    void set_progress_bar(uint32_t offset);
    int16_t get_current_download_progress() const;
    void update_download_rate();
    // The published values at one moment; any thread.
    AUTOPATCH_PROGRESS get_progress() const;
    // The error and what failed and why, read together, the cause in the
    // words of the log's line for that error ("downloading viredudi version
    // 3 failed: ..."): the launcher's error page shows it below the code's
    // text, and autopatch_run prints it. Every code has one: no code's text
    // says which server, file or folder the run stopped on (a connection
    // that was never made, a message no request asks for, a folder that
    // cannot be had). Any thread.
    AUTOPATCH_STOP get_stop() const;
    // The last attempt counted as failed ({} before any). Every failed
    // connection, connection that ended, refused validation answer and
    // message no request asks for counts one: the server sees as many
    // connections as the attempts that ended one. Any thread.
    AUTOPATCH_ATTEMPT last_failed_attempt() const;

    static void set_clock_for_tests(CLOCK clock);
    // The wait before the attempt after attempts_made attempts.
    static uint32_t connect_retry_wait(uint8_t attempts_made);
    // The longest wait between two attempts (CONNECT_RETRY_LONGEST_MS
    // unless set; 0: none). For tests of a server that is not there, and
    // autopatch_run's --retry-ms.
    static void set_connect_retry_longest(uint32_t ms);
    // A test seam: called at each check an unpack makes for the cancel
    // flag (on the unpack's own thread), with the count of checks so far
    // in this unpack.
    using UNPACK_HOOK = void (*)(uint32_t checks);
    static void set_unpack_hook_for_tests(UNPACK_HOOK hook);
    // A test seam: called on the worker as each pass begins, before the
    // pass touches the connection or the downloads.
    using PASS_HOOK = void (*)(AUTOPATCH_SYSTEM& system);
    static void set_pass_hook_for_tests(PASS_HOOK hook);
    // The program's listener for what happens in the run (null: none). Set
    // it before the worker's first pass and keep it until after the last:
    // it is called on the worker, holding none of the engine's locks, as
    // each event happens. It may write to the console, read the published
    // values and the add-ons manager's lists under their locks; it must
    // not call the worker's functions nor wait long.
    using EVENT_LISTENER = void (*)(const AUTOPATCH_EVENT& event, void* user);
    void set_event_listener(EVENT_LISTENER listener, void* user);

    // A download that may go on (allowed, validated, archives pending, no
    // error, no shut-down) always has a way on: a live connection, or none
    // and a connection attempt the next pass makes (or gives up with
    // error 1). Null when that holds; otherwise why not, for the log. The
    // end of every pass checks it, and a download found without a way on
    // drops what is left of its connection and counts it as one that
    // ended, so that the next attempt is made after the usual wait and the
    // archive resumes from what it holds. Worker only.
    const char* stranded_download() const;

    // Set by the launcher when it shows its download page: downloads start
    // only then. Any thread.
    void set_download_allowed(bool allowed);
    bool is_download_allowed() const { return download_allowed.load(std::memory_order_relaxed) != 0; }
    // A connection to the server is open. The worker's view: read it on
    // the thread that runs the passes.
    bool is_connected() const;
    // Times a pass waited on the socket for more; the worker's view.
    uint32_t socket_waits() const { return socket_wait_count; }

    // Test seams. Publishes values as a run would: those status_lock
    // guards under one taking of it, and the atomics alongside. The record
    // named is only read through the published pointer.
    void publish_for_tests(const AUTOPATCH_PROGRESS& values);
    // The bytes (in tenths) the bar counts to, as a new archive sets them.
    void set_progress_total_for_tests(uint32_t total_tenths);
    // For the fuzzer of the message handlers: drops the archive under way
    // and the receive buffer; given a record, removes what its download
    // left and opens its archive afresh as the download step would (false
    // when it cannot be opened).
    bool reset_archive_for_tests(ADD_ON* node);
    // The raw stream has begun; the receive buffer's size.
    bool in_stream() const { return receiver.streaming(); }
    uint32_t receive_buffer_size_for_tests() const { return receiver.buffer_size(); }
    // For a pass hook: the connection lost without the engine being told,
    // between two archives (a connection, downloads allowed and pending, no
    // archive open, no stream): closed, the socket closed and held for dead
    // by the manager, which tells no one; otherwise held by the manager in
    // stream mode, where it reads and sends nothing. False when the engine
    // is not between two archives. Worker only.
    bool lose_connection_untold_for_tests(bool closed);
    // Downloads found without a way on and put back on one.
    uint32_t stranded_recoveries_for_tests() const { return stranded_recoveries.load(std::memory_order_relaxed); }

private:
    // The published values.
    std::atomic<uint8_t> connect_attempts{0};
    std::atomic<int32_t> error_code{AUTOPATCH_ERROR_NONE};
    std::atomic<int32_t> status{AUTOPATCH_STATUS_CONNECTING};
    std::atomic<uint8_t> download_allowed{0};
    // Downloads found without a way on by the end of a pass, and put back
    // on one (stranded_download).
    std::atomic<uint32_t> stranded_recoveries{0};

    NETWORK_MANAGER* network_manager = nullptr;
    NETWORK_CONNECTION connection;
    ADD_ON* current_add_on = nullptr;  // guarded by status_lock
    uint8_t enabled = 0;
    uint8_t connect_disabled = 0;
    uint8_t validation_sent = 0;
    uint8_t validated = 0;  // guarded by status_lock
    uint32_t last_traffic = 0;
    int16_t download_progress = 0;  // guarded by status_lock
    double download_rate = 0.0;     // guarded by status_lock
    uint32_t last_rate_time = 0;
    mutable MUTEX status_lock;
    MUTEX cancel_lock;
    uint16_t download_index = 0;  // guarded by status_lock
    uint16_t download_count = 0;  // guarded by status_lock
    std::string error_cause;      // guarded by status_lock
    AUTOPATCH_ATTEMPT last_attempt;  // guarded by status_lock
    // Why the engine drops the connection it holds, for the attempt its
    // end counts (the disconnect callback); "" for an end it did not ask
    // for. Worker only.
    std::string ending_cause;
    // Why the last connect failed, from the network manager. Worker only.
    std::string connect_failure;
    // The archive the walk is at, and whether it was asked for in this run:
    // an error before its request failed its preparation, not its
    // download. Worker only.
    const ADD_ON* archive_node = nullptr;
    bool archive_asked = false;

    // The composite walk: per level, the indices of the children to fetch
    // (of the node chosen at the level above) and the position of the next.
    struct WALK_LEVEL
    {
        std::vector<int32_t> children;
        uint16_t position = 0;
    };
    std::vector<WALK_LEVEL> walk;  // empty: the record at download_index itself

    uint32_t progress_done = 0;
    uint32_t progress_last_offset = 0;
    uint32_t progress_total = 0;

    // progress_done when this run first opened the archive under way.
    uint32_t archive_progress_base = 0;
    // Requests (validation, downloads) queued so far: a pass that queued
    // one waits briefly for the answer.
    uint32_t requests_sent = 0;
    // Times a pass waited on the socket for more (worker only).
    uint32_t socket_wait_count = 0;

    char host_name[HOST_NAME_SIZE] = {};
    uint16_t port = 0;

    static LIST_CALLBACK list_callback;
    static void* list_callback_ptr;

    explicit AUTOPATCH_SYSTEM(uint8_t connect_disabled);
    ~AUTOPATCH_SYSTEM();

    // The archive under way: its bytes, parts, stream and install. It
    // reports through set_error, tell and the cancel flag, and names its
    // record for the launcher with publish_current.
    ARCHIVE_RECEIVER receiver{*this};

    // ARCHIVE_RECEIVER_OWNER. is_cancelled is safe from any thread.
    bool is_cancelled() const override;
    int32_t error() const override { return error_code.load(std::memory_order_relaxed); }
    void publish_current(ADD_ON* node) override;
    // Each read under status_lock.
    bool is_validated() const;
    bool downloads_pending() const;
    uint32_t now() const override;
    // Counts a failed attempt (or a connection that ended: connected), with
    // its cause, and sets when the next may be made. said: the console's
    // lines say it.
    void attempt_failed(bool connected, const std::string& cause, bool said = false);
    // Counts it without a wait (the connection stays).
    void count_failed_attempt(bool connected, const std::string& cause, bool said = false);
    // Tells the listener, when there is one.
    void tell_event(AUTOPATCH_EVENT::KIND kind, const AUTOPATCH_ATTEMPT& attempt = {}, const std::string& words = {});
    EVENT_LISTENER event_listener = nullptr;
    void* event_user = nullptr;
    // The pass's work; monitor ends it.
    void run_pass();
    // The error set before is undone (why, for the log): the code and its
    // cause go together, and the log says which error went.
    void drop_error(const char* why);
    // A retry is due only from this time (now()) on.
    bool retry_waiting = false;
    uint32_t retry_at = 0;
    // The one step that sets the run's error: the code with its cause,
    // and in the log what failed (what; or the archive the walk is at,
    // being downloaded or, not yet asked for, prepared; or the run) and
    // the code's text; the cause is said by the stop (get_stop's reader),
    // and here only with an error it replaces, which never becomes the
    // stop. A repeat of the error already set is not said again. The lines held
    // for installs are handed back at the end of the pass, once the error
    // still stands (an archive's last part may undo it). Worker only.
    void set_error(AUTOPATCH_ERROR_CODE code, const std::string& cause, const char* what = nullptr) override;
    // A line for the person at the console that the log keeps too, with
    // the stamp of every log line.
    void tell(const char* line) override;
    // Reads the id and the version word of a received body; false when the
    // id cannot be read.
    static bool read_id_and_version(NETWORK_MESSAGE& message, uint16_t& id, uint16_t& version);
    // Why a list that failed to read was refused: which record, which field.
    static std::string explain_refused_list(uint16_t version, NETWORK_MESSAGE& message, int64_t start);
    // Bytes in tenths of the archives the walk fetches for node.
    static uint32_t planned_tenths(const ADD_ON& node, int depth);
    // The node of the required list the walk stands on.
    ADD_ON* walk_node(ADD_ON* record) const;
    void advance();
    // A resumed archive failed its check: it goes, with its unpack, and the
    // next pass asks for it from its first byte.
    void restart_archive();
    // After validation: archives kept from an earlier start that this run
    // will not fetch, at the version and size the answer gives, go.
    void drop_unwanted_downloads();
    bool send_download_request(NETWORK_MESSAGE& message, uint16_t id, ADD_ON* node);
    // The server's answer for the archive under way does not fit the
    // archive its validation answer gave (why, for the log): error 8, and
    // the download ends with its checked bytes kept for a resume.
    void refuse_answer(const char* why);
    // Before an archive is asked for: the room it needs (what is still to
    // come, and as much again for its unpacked files) is free; otherwise
    // error 6, said with the folder and the sizes.
    bool room_for_archive(const ADD_ON& node, uint32_t held);
    // Waits (bounded) until the connection's queued frames are written.
    bool flush_send_queue();
    // The end of a pass: a download without a way on is put back on one.
    void keep_download_on_its_way();
    // The network rounds of one pass: receive, send, and, while the pass
    // asked for something or bytes keep arriving with more due, wait up to
    // PASS_RECEIVE_LIMIT_MS in all for more; while an archive arrives in
    // parts, up to DOWNLOAD_PASS_LIMIT_MS from the pass's start.
    void pump_network(uint32_t requests_seen);
    // An archive is being received in parts: its request is out and its
    // answer on the way.
    bool receiving_parts() const;
    // Something has begun to arrive or is due: a frame partly received, or
    // the validation answer.
    bool awaiting_more() const;

    // Set under cancel_lock; read by the connect wait as well.
    std::atomic<uint8_t> cancel{0};
    // When the pass under way started (now()).
    uint32_t pass_start = 0;

    static std::atomic<AUTOPATCH_SYSTEM*> instance;
};

// ARCHIVE_RECEIVER: one archive's download for the auto-patch engine. It
// keeps the archive's file in "downloads" (resumed from what an earlier
// connection or start kept), the part under way (held in the receive buffer,
// or in a part file when it is larger), the raw stream's counts and the
// install: the bytes unpacked into a staging folder as they arrive, checked
// whole at the archive's end and then put in the install folder's place. Its
// owner (the engine) reads the server's messages, walks the required list,
// keeps the progress and the run's error; the receiver sees the owner only
// through ARCHIVE_RECEIVER_OWNER, and reports a failure through its one
// failure step.
//
// Threads: the owner's worker only. The unpack runs on two threads of its
// own (UNPACK_PIPE: one inflates, the other writes the files), which the
// receiver feeds, waits for at the archive's end and joins whenever the
// unpack is dropped (the worker unpacks itself where they cannot be
// started); from those only the owner's is_cancelled is asked, by one at a
// time.
#pragma once

#include "autopatch/shared/code/autopatch_errors.h"

#include <cstdint>
#include <string>

class ADD_ON;
class DATA_FILE;
class DISK_MANAGER;
class TAR_STREAM;

// What a receiver needs of whoever runs the download.
class ARCHIVE_RECEIVER_OWNER
{
public:
    // The one step that sets the run's error: the code with its cause, the
    // stop's, and for the log what failed (null: the archive under way, or
    // its download's preparation before it is asked for).
    virtual void set_error(AUTOPATCH_ERROR_CODE code, const std::string& cause, const char* what = nullptr) = 0;
    // The run's error so far, AUTOPATCH_ERROR_NONE while all is well: a
    // failure already set is not overwritten, nor counted again.
    virtual int32_t error() const = 0;
    // A shut-down was asked for. Also asked on the unpack's threads.
    virtual bool is_cancelled() const = 0;
    // The millisecond clock.
    virtual uint32_t now() const = 0;
    // Names the record under way for whoever shows it (a start that fails
    // before it is asked for).
    virtual void publish_current(ADD_ON* node) = 0;
    // A line for the person at the console, kept in the log too.
    virtual void tell(const char* line) = 0;

protected:
    ~ARCHIVE_RECEIVER_OWNER() = default;
};

class ARCHIVE_RECEIVER
{
public:
    // The part held in memory while it arrives; a larger part goes on in
    // its file. A stream reads into at most as much.
    static constexpr uint32_t RECEIVE_BUFFER_SIZE = 1048576;
    // A part whose CRC fails this many times in a row at one offset is
    // taken for a corrupt download rather than asked for again for ever.
    static constexpr int PART_RETRY_LIMIT = 5;
    // Parts in a row that pass their check but bring no byte while more is
    // said to remain: the server is taken to be at fault (error 8).
    static constexpr int EMPTY_PART_LIMIT = 5;
    // Chunks in a row inside one part that bring no byte while more is
    // said to follow: such a part never ends (error 8). Our server never
    // sends an empty chunk; the bound leaves room for one that does now
    // and then.
    static constexpr int EMPTY_CHUNK_LIMIT = 16;

    explicit ARCHIVE_RECEIVER(ARCHIVE_RECEIVER_OWNER& owner);
    // Gives up the archive under way (its bytes stay for a resume).
    ~ARCHIVE_RECEIVER();
    ARCHIVE_RECEIVER(const ARCHIVE_RECEIVER&) = delete;
    ARCHIVE_RECEIVER& operator=(const ARCHIVE_RECEIVER&) = delete;

    // A new run: nothing is open, no stream under way, and no archive
    // counts as opened before.
    void reset_run();

    // ---- the start, from a held size
    // Opens node's archive: the bytes held for it are resumed when their
    // identity names exactly this record (bytes of another version would
    // only fail the check at the end); otherwise it starts again, what
    // stands at its names cleared or set aside (download_files::
    // remove_download) and its identity written first (error 6 when that
    // fails). Then the install begins (start_install): before anything is
    // asked for, every folder it writes is had, and the bytes held are
    // unpacked again. Where a folder cannot be had, error 6 with the
    // cause, and an archive that holds nothing goes with its identity. A
    // record that can never be installed (ADD_ON::uninstallable_reason: a
    // name of the add-ons root's own layout, the client at version 0) is
    // error 6 before anything is made. False when no archive is open.
    bool start(ADD_ON& node);
    // The last start was the first time this run opened that archive: the
    // bytes it holds were kept from an earlier start.
    bool first_open() const { return opened_first_time; }
    // The request for the archive is out (now: the owner's clock), for its
    // line in the log at the end.
    void asked(uint32_t now);
    bool is_open() const { return download_file != nullptr; }
    // Bytes kept in the archive file.
    uint32_t held() const;
    // What the server announced: the archive's size (the bytes held and
    // those still to come, the unpack's output limit) and its CRC-32.
    void expect(uint64_t size) { archive_expected = size; }
    void expect_crc(uint32_t crc) { archive_crc = crc; }
    // Closes the archive file; its bytes stay, and so does the unpack.
    void close_file();

    // ---- the server's counts
    // Every request starts them anew.
    void new_request();
    // A chunk of length bytes with remaining said to follow must fit the
    // archive the validation answer gave, and leave fewer to come than the
    // chunk before it, and a part may not go on for ever without a byte:
    // "" when it does, else why not.
    std::string refuse_chunk(uint32_t length, uint32_t remaining);
    // A part of part_bytes was kept with remaining to come: "" while parts
    // bring bytes, why not once too many in a row brought none.
    std::string refuse_kept_part(uint32_t part_bytes, uint32_t remaining);

    // ---- parts
    // Starts the part when none is under way. False when it cannot be held
    // (the error is set).
    bool begin_part();
    // Holds the next chunk of the part (in the buffer, or in the part file
    // once it outgrows it) and counts it into the part's CRC. False when it
    // cannot be kept (the error is set).
    bool take_chunk(const uint8_t* chunk, uint32_t length);
    // Bytes of the part under way so far.
    uint32_t part_received() const { return received_in_part; }
    // The part ended with its sender's CRC: true when it passed and was
    // appended to the archive (a part held in the buffer waits there to be
    // unpacked by unpack_held_part). A part that failed is counted; too
    // many at one offset are error 3.
    bool end_part(uint32_t part_crc);
    // Unpacks the checked part waiting in the buffer, if any.
    void unpack_held_part();

    // ---- the raw stream
    // The server offers the rest of the archive as a raw stream of size
    // bytes.
    void offer_stream(uint32_t size)
    {
        stream_size = size;
        stream_remaining = size;
    }
    // The stream's bytes arrive raw on the connection: from once its accept
    // is on the wire until it ends, fails or is given up.
    void set_streaming(bool on) { stream_mode = on ? 1 : 0; }
    bool streaming() const { return stream_mode != 0; }
    // Bytes the stream announced, and those still to come.
    uint32_t stream_total() const { return stream_size; }
    uint32_t stream_left() const { return stream_remaining; }
    // The buffer the stream is read into (made on first use, at most the
    // receive buffer's size and what is left of the stream); null when
    // there is no memory.
    uint8_t* stream_buffer();
    uint32_t buffer_size() const { return receive_buffer_size; }
    void drop_buffer();
    // Keeps the next bytes of the archive (appended to its file, from which
    // a resumed download restarts) and hands them to the unpack. False when
    // they could not be kept (error 6 is set); after a shut-down has stopped
    // the unpack they are dropped.
    bool take_bytes(const uint8_t* bytes, uint32_t count);
    // The same for the stream's next bytes (no more than are left), which
    // then count as arrived.
    bool take_stream_bytes(const uint8_t* bytes, uint32_t count);

    // ---- the end
    enum class END
    {
        INSTALLED,       // checked and in its place (the record is the owner's)
        STOPPED,         // a shut-down: nothing installed, no error
        FAILED,          // the error is set
        RESUME_DAMAGED,  // bytes kept from an earlier start failed the check
    };
    // The archive is complete (its file closed): checks its CRC and the
    // unpack's end, then puts the staging folder in the install folder's
    // place.
    END finish();
    // The install failed after all (its record could not be written):
    // error code with its cause (cause, else what the install met), and
    // the archive goes.
    void fail_install(int32_t code, const std::string& cause = std::string());
    // Closes the archive and part files; the unpack under way goes with
    // them (a resumed archive unpacks again from its first byte).
    void give_up();
    // The bytes kept from an earlier start failed their check: they go,
    // with the unpack, and the archive is asked for from its first byte.
    void restart();
    // The archive's bytes, or the unpack's, could not be written: error 6,
    // said with the path, the system's reason and the room the archive
    // still needs (its unpacked size from the gzip trailer when the
    // archive is whole, else estimated, and said so); the staging folder
    // goes at once and the archive's bytes so far stay for a resume.
    void fail_write(const std::string& path, int32_t result);

    // Called at each check an unpack makes for the cancel flag.
    using UNPACK_HOOK = void (*)(uint32_t checks);
    static void set_unpack_hook(UNPACK_HOOK hook);

private:
    struct INSTALL;

    // The unpack's stop function: the cancel flag (called on the unpack's
    // thread; counts the checks for the test hook).
    static bool unpack_stop(void* receiver);
    // The cancel flag alone, for the worker's waits on the unpack.
    static bool unpack_give_up(void* receiver);
    bool cancelled() const;
    bool open_part_file();
    void fail_part_check();
    // The halves of take_bytes: keep_bytes appends (the unpack started
    // first, so that a resumed archive replays only what it held before),
    // unpack_bytes feeds the unpack (crc_of_bytes: their CRC-32 if known).
    bool keep_bytes(const uint8_t* bytes, uint32_t count);
    void unpack_bytes(const uint8_t* bytes, uint32_t count, const uint32_t* crc_of_bytes = nullptr);
    // The unpack of the archive: its staging folder and the stream
    // unpacking into it; made by start, before the archive is asked for.
    // False when none is open afterwards: it could not be made (why in
    // start_problem), or the bytes held from an earlier start met a
    // shut-down or a full disk.
    bool start_install();
    // Deals with a failure the last bytes showed.
    void check_install();
    // Drops the unpack and its staging folder.
    void discard_install();
    // What the archive's files take unpacked, as far as it is known.
    struct UNPACKED
    {
        enum HOW
        {
            TRAILER,       // the whole archive's gzip trailer
            RATIO,         // the archive's size at the ratio made so far
            ARCHIVE_SIZE,  // nothing made yet: as much as the archive
        } how = ARCHIVE_SIZE;
        uint64_t bytes = 0;
        uint64_t made = 0, made_from = 0;  // for RATIO
    };
    // size: the archive's; held_bytes: what the archive file holds. The
    // unpack's threads must have stopped.
    UNPACKED unpacked_size(uint64_t size, uint64_t held_bytes) const;
    // Why the install failed, for the log.
    std::string describe_install_failure(int32_t code) const;
    // Says in the log which of the archive's entries were passed over (the
    // devices and pipes it holds), each with its type.
    void tell_skipped_entries(const TAR_STREAM& stream) const;
    // A client's program, in the staging folder stage, made executable;
    // false (said in the log) when the system refused.
    bool make_program_executable(DISK_MANAGER& stage) const;
    bool grow_buffer();

    ARCHIVE_RECEIVER_OWNER& owner;
    ADD_ON* node = nullptr;  // the archive's record
    DATA_FILE* download_file = nullptr;
    DATA_FILE* part_file = nullptr;
    INSTALL* install = nullptr;  // owned
    // Why the last install could not be begun (a folder it writes cannot
    // be had): the stop's cause, said by it alone; "" otherwise.
    std::string start_problem;
    uint8_t* receive_buffer = nullptr;
    uint32_t receive_buffer_size = 0;
    uint64_t archive_expected = 0;
    uint32_t archive_crc = 0;

    // CRC of the part received so far, kept while its chunks are written.
    uint32_t part_crc_running = 0;
    // A part is being received (its first chunk came).
    bool part_started = false;
    // The part's bytes are held in the receive buffer while they fit (a
    // part of the usual 1 MB does); once checked they are appended and
    // unpacked from there. A larger part goes on in the part file.
    bool part_fits = false;
    uint32_t part_held = 0;
    uint32_t received_in_part = 0;
    // Bytes of a checked part, kept in the archive file and waiting in the
    // receive buffer to be unpacked (after the next request is out).
    uint32_t unpack_pending = 0;
    // Failed checks in a row at one offset (the whole run).
    uint32_t part_failures = 0;
    uint32_t part_failure_offset = 0;
    // What the server said was still to come after the last part kept, and
    // after the last chunk of the part under way (UINT64_MAX: nothing yet
    // for this request): the count must fall with every chunk that brings
    // bytes, or the server is sending the same bytes again.
    uint64_t remaining_after_kept = UINT64_MAX;
    uint64_t remaining_after_chunk = UINT64_MAX;
    // Parts in a row that passed their check without a byte.
    uint32_t empty_parts = 0;
    // Chunks in a row of the part under way that brought no byte.
    uint32_t empty_chunks = 0;
    // Cancel checks made by the unpack under way.
    uint32_t unpack_checks = 0;
    // The record whose archive this run opened last, and whether that
    // archive held bytes kept from an earlier start when this run first
    // opened it.
    ADD_ON* opened_node = nullptr;
    bool resumed_from_earlier_start = false;
    bool opened_first_time = false;
    // When the archive was asked for and the bytes it held then.
    uint32_t asked_ms = 0;
    uint64_t held_before = 0;
    // The raw stream: the size it announced, the bytes still to come, and
    // whether its bytes are arriving.
    uint32_t stream_size = 0;
    uint32_t stream_remaining = 0;
    uint8_t stream_mode = 0;
};

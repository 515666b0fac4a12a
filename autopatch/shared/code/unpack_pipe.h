// UNPACK_PIPE: the unpack of an archive on two threads of its own, so that
// the patch worker receives the next bytes while the last ones are checked
// (CRC) and inflated on one thread, and the bytes inflated before them are
// written on the other. The worker hands bytes over in order through a few
// fixed buffers, and the inflating thread hands the tar's bytes on through
// a few more; whoever finds them all queued waits, so memory stays bounded
// whatever the archive's size and whichever stage is the slower.
//
// Threads: every member is called on the patch worker, which owns the pipe.
// While work is queued the pipe's threads alone touch the TAR_STREAM: the
// inflating one its inflating half, the writing one its unpacking half.
// After drain() returns, the worker may read it (crc, finish) until it
// queues more. The destructor stops both threads at the stream's next
// check and joins them. The stream's stop test is asked from both, one at
// a time, and no more once it has said stop.
#pragma once

#include "tarn_libs/modules/code/misc/tar_tools.h"
#include "tarn_libs/platform/code/disk_manager.h"

#include "host/tasks.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class UNPACK_PIPE final : private TAR_STREAM::OUTPUT
{
public:
    // The archive's bytes on their way to the inflating thread.
    static constexpr size_t BUFFER_SIZE = 1 << 20;
    static constexpr int BUFFER_COUNT = 4;
    // The tar's bytes on their way to the writing thread, which unpacks
    // them in slices (a stop is asked between slices).
    static constexpr size_t OUTPUT_SIZE = 1 << 20;
    static constexpr int OUTPUT_COUNT = 4;
    static constexpr size_t WRITE_SLICE = 128 * 1024;
    // How long one wait for a free buffer or the drain lasts before the
    // caller's give-up test is asked again.
    static constexpr int32_t WAIT_SLICE_MS = 20;

    // Asked while the worker waits: true gives the wait up (a shut-down).
    using GIVE_UP = bool (*)(void* user);

    // Takes over the stream's stop test: the pipe's own stop, then the one
    // the stream had.
    UNPACK_PIPE(TAR_STREAM& stream, GIVE_UP give_up, void* give_up_user);
    ~UNPACK_PIPE();
    UNPACK_PIPE(const UNPACK_PIPE&) = delete;
    UNPACK_PIPE& operator=(const UNPACK_PIPE&) = delete;

    // False when the threads could not be started (the caller unpacks on
    // its own thread then, as before).
    bool running() const { return started; }
    // Pipes made from now on start no threads, as when the system refuses
    // them: for tests of that fallback.
    static void run_without_threads_for_tests(bool without);
    // The destructor has asked the threads to stop: for tests that hold a
    // stage still and let it go only once the pipe is being dropped.
    bool stop_asked_for_tests() const { return stop_requested.load(std::memory_order_relaxed); }

    // Queues the next bytes of the archive (copied), with their CRC-32
    // when the caller knows it, and the archive's expected size for the
    // output limit. Waits while every buffer is queued; false when the
    // wait was given up (the bytes are then not queued).
    bool push(const uint8_t* bytes, size_t count, const uint32_t* crc_of_bytes, uint64_t expected_size);
    // Queues a read of the first count bytes of file name in folder, fed
    // in order before what is queued after it (a resumed archive's bytes).
    // A read that fails leaves them short, so the archive's CRC fails.
    void push_replay(const DISK_MANAGER& folder, const char* name, uint64_t count, uint64_t expected_size);
    // Waits until everything queued has been fed; false when given up.
    bool drain();

    // The stream's failure as of the last piece unpacked (read on the
    // worker): the writing thread's own, or the inflating thread's once
    // everything inflated before it is written; after drain(), that of
    // every piece fed. Nothing more is written into the target once it
    // shows.
    TAR_STREAM::FAILURE failure() const { return seen_failure.load(std::memory_order_acquire); }
    // The stream's system_error as of the last piece unpacked (a full disk
    // shows here while the stream is still the threads').
    int32_t system_error() const { return seen_system_error.load(std::memory_order_acquire); }

private:
    struct JOB
    {
        std::unique_ptr<uint8_t[]> buffer;  // null for a replay
        size_t count = 0;
        bool crc_known = false;
        uint32_t crc = 0;
        uint64_t expected_size = 0;
        // A replay: the file and how many of its bytes.
        DISK_MANAGER folder;
        std::string name;
        uint64_t replay = 0;
    };

    // What the inflating thread hands to the writing one: a buffer of the
    // tar's bytes, or (no buffer) the inflating half's failure after the
    // bytes it made before it.
    struct CHUNK
    {
        std::unique_ptr<uint8_t[]> buffer;
        size_t count = 0;
        TAR_STREAM::FAILURE failure = TAR_STREAM::FAILURE::NONE;
    };

    static void entry(void* pipe);
    static void write_entry(void* pipe);
    void run();
    void write();
    void feed(JOB& job);
    // Feeds bytes to the stream and notes its failure.
    void feed_bytes(const uint8_t* bytes, size_t count, const uint32_t* crc_of_bytes, uint64_t expected_size);
    void replay(JOB& job);
    // After a piece was fed: on one thread, its failure shows; on two, the
    // inflating half's failure goes to the writing thread, behind the
    // bytes made before it.
    void note_fed();
    // Hands the buffer being filled to the writing thread (lock held).
    void queue_filled();
    void unpack_chunk(CHUNK& chunk);
    // TAR_STREAM::OUTPUT, on the inflating thread.
    uint8_t* room(size_t& size) override;
    void hand_on(size_t count) override;
    static bool stop_test(void* pipe);
    // Waits (lock held) until ready holds; false when given up.
    template <class READY>
    bool wait_until(std::unique_lock<std::mutex>& hold, READY ready);

    TAR_STREAM& stream;
    TAR_TOOLS_STOP outer_stop;
    void* outer_stop_user;
    GIVE_UP give_up;
    void* give_up_user;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<JOB> queue;  // in order; the front is being fed while busy
    std::vector<std::unique_ptr<uint8_t[]>> free_buffers;
    int buffers_made = 0;
    bool busy = false;
    bool stopping = false;

    // The inflated side, under lock but for the buffer being filled, which
    // is the inflating thread's.
    std::deque<CHUNK> output;  // in order; the front is being written while writing
    std::vector<std::unique_ptr<uint8_t[]>> free_output;
    int output_made = 0;
    bool writing = false;
    std::unique_ptr<uint8_t[]> filling;
    size_t filled = 0;
    bool failure_handed_on = false;  // the inflating thread's
    // Inflated bytes were refused room by a stop: they never reach the tar.
    bool output_cut = false;
    // The writing thread's half failed: the inflating one stops.
    std::atomic<bool> unpack_failed{false};

    // The outer stop test is asked from both threads, one at a time.
    std::mutex stop_lock;
    std::atomic<bool> stop_requested{false};
    std::atomic<TAR_STREAM::FAILURE> seen_failure{TAR_STREAM::FAILURE::NONE};
    std::atomic<int32_t> seen_system_error{0};
    host::TASK thread;
    host::TASK writer;
    bool started = false;
};

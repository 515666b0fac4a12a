// The unpack of an archive on two threads of its own, inflating and
// writing, fed in order through a few fixed buffers each.
#include "autopatch/shared/code/unpack_pipe.h"

#include "tarn_libs/platform/code/data_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
    // A resumed archive's bytes are read again through this much.
    constexpr size_t REPLAY_CHUNK = 256 * 1024;

    std::atomic<bool> without_threads{false};
}

void UNPACK_PIPE::run_without_threads_for_tests(bool without)
{
    without_threads.store(without, std::memory_order_relaxed);
}

UNPACK_PIPE::UNPACK_PIPE(TAR_STREAM& stream, GIVE_UP give_up, void* give_up_user)
    : stream(stream), outer_stop(stream.stop), outer_stop_user(stream.stop_user), give_up(give_up),
      give_up_user(give_up_user)
{
    stream.stop = stop_test;
    stream.stop_user = this;
    if (without_threads.load(std::memory_order_relaxed))
        return;
    // The system's default stacks: zlib's inflate state lives on the heap.
    if (writer.start(write_entry, this, 0) != 0)
        return;
    stream.hand_output_to(this);
    if (thread.start(entry, this, 0) != 0)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
            changed.notify_all();
        }
        writer.join();
        stopping = false;
        stream.hand_output_to(nullptr);
        return;
    }
    started = true;
}

UNPACK_PIPE::~UNPACK_PIPE()
{
    stop_requested.store(true, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
        changed.notify_all();
    }
    if (started)
    {
        thread.join();
        writer.join();
        stream.hand_output_to(nullptr);
        // Bytes inflated but never written: the stream's halves no longer
        // agree, so it can only fail from here.
        bool lost = output_cut || filled > 0;
        for (const CHUNK& chunk : output)
            lost = lost || chunk.buffer;
        if (lost)
            stream.end_output(true);
    }
    stream.stop = outer_stop;
    stream.stop_user = outer_stop_user;
}

bool UNPACK_PIPE::stop_test(void* user)
{
    UNPACK_PIPE& pipe = *static_cast<UNPACK_PIPE*>(user);
    if (pipe.stop_requested.load(std::memory_order_relaxed))
        return true;
    if (!pipe.outer_stop)
        return false;
    std::lock_guard<std::mutex> hold(pipe.stop_lock);
    // Once the outer test has said stop it is not asked again: both stages
    // stop on that one answer.
    if (pipe.stop_requested.load(std::memory_order_relaxed))
        return true;
    if (!pipe.outer_stop(pipe.outer_stop_user))
        return false;
    pipe.stop_requested.store(true, std::memory_order_relaxed);
    return true;
}

void UNPACK_PIPE::entry(void* pipe)
{
    static_cast<UNPACK_PIPE*>(pipe)->run();
}

void UNPACK_PIPE::write_entry(void* pipe)
{
    static_cast<UNPACK_PIPE*>(pipe)->write();
}

void UNPACK_PIPE::run()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;)
    {
        changed.wait(hold, [&] { return stopping || !queue.empty(); });
        if (stopping)
        {
            // Dropped with the unpack: nothing queued is fed.
            queue.clear();
            changed.notify_all();
            return;
        }
        // The front stays queued while it is fed, so that push never adds
        // to it; a deque keeps references to it while others are added.
        JOB& job = queue.front();
        busy = true;
        hold.unlock();
        if (job.buffer)
            feed(job);
        else
            replay(job);
        hold.lock();
        if (job.buffer)
            free_buffers.push_back(std::move(job.buffer));
        queue.pop_front();
        // Nothing more to inflate for now: what was made goes to be
        // written, so that a drain ends.
        if (queue.empty() && filled > 0)
            queue_filled();
        busy = false;
        changed.notify_all();
    }
}

void UNPACK_PIPE::write()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;)
    {
        changed.wait(hold, [&] { return stopping || !output.empty(); });
        if (stopping)
            return;  // what is left is judged by the destructor
        CHUNK& chunk = output.front();
        writing = true;
        hold.unlock();
        unpack_chunk(chunk);
        hold.lock();
        if (chunk.buffer)
            free_output.push_back(std::move(chunk.buffer));
        output.pop_front();
        writing = false;
        if (stream.unpack_failure() != TAR_STREAM::FAILURE::NONE)
        {
            // Nothing more is written: the inflating thread stops at its
            // next room, and what it made is dropped.
            unpack_failed.store(true, std::memory_order_release);
            for (CHUNK& left : output)
                if (left.buffer)
                    free_output.push_back(std::move(left.buffer));
            output.clear();
        }
        changed.notify_all();
    }
}

void UNPACK_PIPE::unpack_chunk(CHUNK& chunk)
{
    if (chunk.buffer)
    {
        // In slices, so that a stop is seen within one.
        for (size_t at = 0; at < chunk.count; at += WRITE_SLICE)
            if (!stream.unpack_output(chunk.buffer.get() + at, std::min(WRITE_SLICE, chunk.count - at)))
                break;
    }
    else
        stream.end_output(false);
    seen_system_error.store(stream.system_error(), std::memory_order_release);
    const TAR_STREAM::FAILURE unpacked = stream.unpack_failure();
    if (unpacked != TAR_STREAM::FAILURE::NONE)
        seen_failure.store(unpacked, std::memory_order_release);
    else if (chunk.failure != TAR_STREAM::FAILURE::NONE)
        seen_failure.store(chunk.failure, std::memory_order_release);
}

void UNPACK_PIPE::queue_filled()
{
    CHUNK chunk;
    chunk.buffer = std::move(filling);
    chunk.count = filled;
    filled = 0;
    output.push_back(std::move(chunk));
    changed.notify_all();
}

uint8_t* UNPACK_PIPE::room(size_t& size)
{
    if (unpack_failed.load(std::memory_order_acquire))
        return nullptr;
    if (!filling)
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] {
            return stopping || unpack_failed.load(std::memory_order_relaxed) || !free_output.empty() ||
                   output_made < OUTPUT_COUNT;
        });
        if (stopping || unpack_failed.load(std::memory_order_relaxed))
        {
            output_cut = stopping;
            return nullptr;
        }
        if (!free_output.empty())
        {
            filling = std::move(free_output.back());
            free_output.pop_back();
        }
        else
        {
            filling.reset(new uint8_t[OUTPUT_SIZE]);
            ++output_made;
        }
        filled = 0;
    }
    size = OUTPUT_SIZE - filled;
    return filling.get() + filled;
}

void UNPACK_PIPE::hand_on(size_t count)
{
    filled += count;
    if (filled == OUTPUT_SIZE)
    {
        std::lock_guard<std::mutex> hold(lock);
        queue_filled();
    }
}

void UNPACK_PIPE::note_fed()
{
    if (!started)
    {
        seen_system_error.store(stream.system_error(), std::memory_order_release);
        seen_failure.store(stream.failure(), std::memory_order_release);
        return;
    }
    const TAR_STREAM::FAILURE inflated = stream.inflate_failure();
    if (inflated == TAR_STREAM::FAILURE::NONE || failure_handed_on)
        return;
    failure_handed_on = true;
    std::lock_guard<std::mutex> hold(lock);
    if (filled > 0)
        queue_filled();
    CHUNK chunk;
    chunk.failure = inflated;
    output.push_back(std::move(chunk));
    changed.notify_all();
}

void UNPACK_PIPE::feed(JOB& job)
{
    feed_bytes(job.buffer.get(), job.count, job.crc_known ? &job.crc : nullptr, job.expected_size);
}

void UNPACK_PIPE::feed_bytes(const uint8_t* bytes, size_t count, const uint32_t* crc_of_bytes, uint64_t expected_size)
{
    stream.set_expected_size(expected_size);
    if (crc_of_bytes)
        stream.feed(bytes, count, *crc_of_bytes);
    else
        stream.feed(bytes, count);
    note_fed();
}

void UNPACK_PIPE::replay(JOB& job)
{
    stream.set_expected_size(job.expected_size);
    DATA_FILE* held = job.folder.open_sole_data_file(job.name.data(), FILE_MODE_READ, BYTEORDER_BIG);
    if (held)
    {
        std::vector<uint8_t> chunk(REPLAY_CHUNK);
        uint64_t left = job.replay;
        // A stop in either half, or the pipe's own, ends the read: the
        // unpack is dropped then.
        auto stopped = [&] {
            return stop_requested.load(std::memory_order_relaxed) ||
                   stream.inflate_failure() == TAR_STREAM::FAILURE::STOPPED ||
                   (!started && stream.unpack_failure() == TAR_STREAM::FAILURE::STOPPED) ||
                   seen_failure.load(std::memory_order_acquire) == TAR_STREAM::FAILURE::STOPPED;
        };
        while (left > 0 && !stopped())
        {
            const int64_t want = static_cast<int64_t>(std::min<uint64_t>(left, chunk.size()));
            const int64_t got = held->read_data_block(chunk.data(), want);
            if (got <= 0)
                break;
            // Fed whole even after a failure: the CRC covers every byte.
            stream.feed(chunk.data(), static_cast<size_t>(got));
            left -= static_cast<uint64_t>(got);
        }
        DISK_MANAGER::close(held);
    }
    note_fed();
}

template <class READY>
bool UNPACK_PIPE::wait_until(std::unique_lock<std::mutex>& hold, READY ready)
{
    while (!ready())
    {
        if (give_up && give_up(give_up_user))
            return false;
        changed.wait_for(hold, std::chrono::milliseconds(WAIT_SLICE_MS));
    }
    return true;
}

bool UNPACK_PIPE::push(const uint8_t* bytes, size_t count, const uint32_t* crc_of_bytes, uint64_t expected_size)
{
    if (!started)
    {
        // No thread: unpacked here, as the worker did before the pipe.
        feed_bytes(bytes, count, crc_of_bytes, expected_size);
        return true;
    }
    // A known CRC covers all the bytes: it is used only when they go whole
    // into one buffer.
    const bool crc_whole = crc_of_bytes && count <= BUFFER_SIZE;
    std::unique_lock<std::mutex> hold(lock);
    while (count > 0)
    {
        // Bytes of unknown CRC join the last queued buffer while it is not
        // being fed and has room: a stream arrives in pieces of any size.
        if (!crc_whole && !queue.empty() && (queue.size() > 1 || !busy))
        {
            JOB& tail = queue.back();
            if (tail.buffer && !tail.crc_known && tail.count < BUFFER_SIZE)
            {
                const size_t n = std::min(BUFFER_SIZE - tail.count, count);
                std::memcpy(tail.buffer.get() + tail.count, bytes, n);
                tail.count += n;
                tail.expected_size = expected_size;
                bytes += n;
                count -= n;
                continue;
            }
        }
        if (!wait_until(hold, [&] { return stopping || !free_buffers.empty() || buffers_made < BUFFER_COUNT; }) ||
            stopping)
            return false;
        JOB job;
        if (!free_buffers.empty())
        {
            job.buffer = std::move(free_buffers.back());
            free_buffers.pop_back();
        }
        else
        {
            job.buffer.reset(new uint8_t[BUFFER_SIZE]);
            ++buffers_made;
        }
        job.count = std::min(BUFFER_SIZE, count);
        std::memcpy(job.buffer.get(), bytes, job.count);
        job.crc_known = crc_whole;
        job.crc = crc_whole ? *crc_of_bytes : 0;
        job.expected_size = expected_size;
        bytes += job.count;
        count -= job.count;
        queue.push_back(std::move(job));
        changed.notify_all();
    }
    return true;
}

void UNPACK_PIPE::push_replay(const DISK_MANAGER& folder, const char* name, uint64_t count, uint64_t expected_size)
{
    JOB job;
    job.folder = folder;
    job.name = name;
    job.replay = count;
    job.expected_size = expected_size;
    if (!started)
    {
        replay(job);
        return;
    }
    std::lock_guard<std::mutex> hold(lock);
    queue.push_back(std::move(job));
    changed.notify_all();
}

bool UNPACK_PIPE::drain()
{
    if (!started)
        return true;
    std::unique_lock<std::mutex> hold(lock);
    return wait_until(hold, [&] { return queue.empty() && !busy && output.empty() && !writing; });
}

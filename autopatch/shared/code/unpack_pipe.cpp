// The unpack of an archive on its own thread, fed in order through a few
// fixed buffers.
#include "autopatch/shared/code/unpack_pipe.h"

#include "tarn_libs/platform/code/data_file.h"

#include <algorithm>
#include <cstring>

namespace
{
    // A resumed archive's bytes are read again through this much.
    constexpr size_t REPLAY_CHUNK = 256 * 1024;
}

UNPACK_PIPE::UNPACK_PIPE(TAR_STREAM& stream, GIVE_UP give_up, void* give_up_user)
    : stream(stream), outer_stop(stream.stop), outer_stop_user(stream.stop_user), give_up(give_up),
      give_up_user(give_up_user)
{
    stream.stop = stop_test;
    stream.stop_user = this;
    // The system's default stack: zlib's inflate state lives on the heap.
    started = thread.start(entry, this, 0) == 0;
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
        thread.join();
    stream.stop = outer_stop;
    stream.stop_user = outer_stop_user;
}

bool UNPACK_PIPE::stop_test(void* user)
{
    UNPACK_PIPE& pipe = *static_cast<UNPACK_PIPE*>(user);
    return pipe.stop_requested.load(std::memory_order_relaxed) ||
           (pipe.outer_stop && pipe.outer_stop(pipe.outer_stop_user));
}

void UNPACK_PIPE::entry(void* pipe)
{
    static_cast<UNPACK_PIPE*>(pipe)->run();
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
        busy = false;
        changed.notify_all();
    }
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
    seen_system_error.store(stream.system_error(), std::memory_order_release);
    seen_failure.store(stream.failure(), std::memory_order_release);
}

void UNPACK_PIPE::replay(JOB& job)
{
    stream.set_expected_size(job.expected_size);
    DATA_FILE* held = job.folder.open_own_data_file(job.name.data(), FILE_MODE_READ, BYTEORDER_BIG);
    if (held)
    {
        std::vector<uint8_t> chunk(REPLAY_CHUNK);
        uint64_t left = job.replay;
        while (left > 0 && stream.failure() != TAR_STREAM::FAILURE::STOPPED)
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
    seen_system_error.store(stream.system_error(), std::memory_order_release);
    seen_failure.store(stream.failure(), std::memory_order_release);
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
    return wait_until(hold, [&] { return queue.empty() && !busy; });
}

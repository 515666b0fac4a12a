// Runs the auto-patch engine headless as the launcher does: on a worker of
// the thread pool, one monitor pass per tick, while another thread watches
// the published values. Used by the driver program, its tests and the
// benchmark.
#pragma once

#include "autopatch/shared/code/autopatch_system.h"

#include "tarn_libs/modules/code/threading/mutex.h"
#include "tarn_libs/modules/code/threading/thread_pool.h"
#include "tarn_libs/platform/code/platform.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class AUTOPATCH_RUNNER
{
public:
    static constexpr int32_t QUEUE_KEY = 0x41505431;  // one queue for the engine's worker

    // What a watcher sees of a run: what the engine publishes, and whether
    // the run has ended.
    struct SNAPSHOT : AUTOPATCH_PROGRESS
    {
        bool finished = false;
    };

    // Starts the pool (when none runs) and the engine, and puts the engine's
    // worker to work. tick_ms 0: passes back to back. listener (with user,
    // which outlives the runner) hears the run's events from the first pass
    // on.
    AUTOPATCH_RUNNER(const char* host, uint16_t port, uint32_t tick_ms, bool allow_download,
                     AUTOPATCH_SYSTEM::EVENT_LISTENER listener = nullptr, void* user = nullptr)
    {
        own_pool = THREAD_POOL::startup(0, nullptr, nullptr, nullptr) != nullptr;
        AUTOPATCH_SYSTEM::startup(0);
        system = AUTOPATCH_SYSTEM::get_instance();
        system->set_event_listener(listener, user);
        AUTOPATCH_SYSTEM::internal_startup(1, host, port);
        system->set_download_allowed(allow_download);
        this->tick_ms = tick_ms;
        THREAD_POOL::submit_request(new CALLBACK_REQUEST(work, this, nullptr), QUEUE_KEY, QUEUE_KEY);
    }

    // Cancels what the engine is waiting for, ends the worker, then the
    // engine, as the launcher ends.
    ~AUTOPATCH_RUNNER()
    {
        stop.store(true);
        AUTOPATCH_SYSTEM::internal_shutdown();
        THREAD_POOL::exit_threads();
        AUTOPATCH_SYSTEM::shutdown();
        if (own_pool)
            THREAD_POOL::shutdown();
    }

    AUTOPATCH_RUNNER(const AUTOPATCH_RUNNER&) = delete;
    AUTOPATCH_RUNNER& operator=(const AUTOPATCH_RUNNER&) = delete;

    // What the launcher's main thread reads, taken as the launcher takes it.
    SNAPSHOT snapshot() const
    {
        SNAPSHOT seen;
        static_cast<AUTOPATCH_PROGRESS&>(seen) = system->get_progress();
        seen.finished = finished.load();
        return seen;
    }

    // A run is over once validated with nothing pending, or on any error.
    static bool is_over(const SNAPSHOT& seen)
    {
        return seen.error_code != AUTOPATCH_ERROR_NONE ||
               (seen.validated && seen.download_index >= seen.download_count);
    }

    // Waits until the run is over or timeout_ms passed; watch (when given)
    // sees the values every step_ms and once more at the end. The end of
    // the run wakes the wait at once. True when the run is over.
    template <class WATCH>
    bool wait(uint32_t timeout_ms, uint32_t step_ms, WATCH watch)
    {
        const uint32_t start = get_ms_count();
        while (true)
        {
            const SNAPSHOT seen = snapshot();
            watch(seen);
            if (seen.finished)
                return true;
            if (get_ms_count() - start > timeout_ms)
                return false;
            std::unique_lock<std::mutex> hold(finish_lock);
            finish_signal.wait_for(hold, std::chrono::milliseconds(step_ms), [&] { return finished.load(); });
        }
    }
    bool wait(uint32_t timeout_ms)
    {
        return wait(timeout_ms, 5, [](const SNAPSHOT&) {});
    }

    // Passes made so far.
    uint32_t passes() const { return pass_count.load(); }

    AUTOPATCH_SYSTEM* system = nullptr;

private:
    static void work(CALLBACK_REQUEST& request, void*)
    {
        AUTOPATCH_RUNNER& runner = *static_cast<AUTOPATCH_RUNNER*>(request.user_data_1);
        while (!runner.stop.load() && !request.is_exiting_thread())
        {
            runner.system->monitor();
            runner.pass_count.fetch_add(1);
            if (is_over(runner.snapshot()))
                break;
            if (runner.tick_ms)
                tarn_sleep(runner.tick_ms);
        }
        {
            std::lock_guard<std::mutex> hold(runner.finish_lock);
            runner.finished.store(true);
        }
        runner.finish_signal.notify_all();
    }

    uint32_t tick_ms = 15;
    bool own_pool = false;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::mutex finish_lock;
    std::condition_variable finish_signal;
    std::atomic<uint32_t> pass_count{0};
};

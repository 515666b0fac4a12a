// POSIX and SDL backing of the shell services.
#include "host/shell.h"

#include "host/clock.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace host
{
    namespace
    {
        std::atomic<bool> test_clock_set{false};
        std::atomic<uint64_t> test_clock{0};
        std::atomic<uint64_t> test_clock_step{0};

        bool stepping()
        {
            return test_clock_set.load(std::memory_order_acquire) &&
                   test_clock_step.load(std::memory_order_relaxed) != 0;
        }
    }

    uint64_t uptime_ms()
    {
        if (test_clock_set.load(std::memory_order_acquire))
            return test_clock.fetch_add(test_clock_step.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return static_cast<uint64_t>(clock_ticks() / (CLOCK_TICKS_PER_SECOND / 1000));
    }

    void set_test_clock(uint64_t ms)
    {
        test_clock.store(ms, std::memory_order_relaxed);
        test_clock_set.store(true, std::memory_order_release);
    }

    void advance_test_clock(uint64_t ms)
    {
        test_clock.fetch_add(ms, std::memory_order_relaxed);
    }

    void set_test_clock_step(uint64_t ms)
    {
        test_clock_step.store(ms, std::memory_order_relaxed);
    }

    void clear_test_clock()
    {
        test_clock_set.store(false, std::memory_order_release);
        test_clock_step.store(0, std::memory_order_relaxed);
    }

    void sleep_for(uint64_t seconds, uint64_t nanoseconds)
    {
        // A loop that sleeps until the clock reaches a time would never
        // end under a clock that only a test moves.
        if (stepping())
        {
            test_clock.fetch_add(seconds * 1000 + (nanoseconds + 999999) / 1000000, std::memory_order_relaxed);
            return;
        }
        timespec duration{};
        duration.tv_sec = static_cast<time_t>(seconds);
        duration.tv_nsec = static_cast<long>(nanoseconds);
        nanosleep(&duration, nullptr);
    }

    void write_console(const char* text)
    {
        std::fputs(text, stdout);
    }

    void show_alert(const char* title, const char* message)
    {
        // What was written to the console before the alert stays before it.
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", title, message);
        std::fflush(stderr);
        if (headless() || !on_main_thread() || SDL_WasInit(SDL_INIT_VIDEO) == 0)
            return;
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, message, nullptr);
    }

    void exit_process(int status)
    {
        std::fflush(nullptr);
        _exit(status);
    }

    bool headless()
    {
        const char* flag = std::getenv("TARN_HEADLESS");
        return flag && *flag && !(flag[0] == '0' && flag[1] == '\0');
    }

    bool on_main_thread()
    {
        return gettid() == getpid();
    }
}

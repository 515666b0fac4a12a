// POSIX and SDL backing of the shell services.
#include "host/shell.h"

#include "host/clock.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

    uint64_t uptime_ns()
    {
        if (test_clock_set.load(std::memory_order_acquire))
            return test_clock.fetch_add(test_clock_step.load(std::memory_order_relaxed), std::memory_order_relaxed) *
                   1000000u;
        return static_cast<uint64_t>(clock_ticks() / (CLOCK_TICKS_PER_SECOND / 1000000000));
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

    namespace
    {
        void (*alert_box_for_tests)(const char*, const char*) = nullptr;

        bool off_screen_driver(const char* name)
        {
            return name && (std::strcmp(name, "dummy") == 0 || std::strcmp(name, "offscreen") == 0);
        }

        bool set(const char* variable)
        {
            const char* value = std::getenv(variable);
            return value && *value;
        }

        // A box can be shown, and a person can close it: never on the
        // off-screen drivers, never without a display to show it on.
        // Before video starts, SDL shows the box on its own connection.
        bool box_can_be_seen()
        {
            if (headless())
                return false;
            if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
                return !off_screen_driver(SDL_GetCurrentVideoDriver());
            if (off_screen_driver(std::getenv("SDL_VIDEODRIVER")))
                return false;
            return set("DISPLAY") || set("WAYLAND_DISPLAY");
        }
    }

    void set_alert_box_for_tests(void (*box)(const char* title, const char* message))
    {
        alert_box_for_tests = box;
    }

    void show_alert(const char* title, const char* message)
    {
        // What was written to the console before the alert stays before it.
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", title, message);
        std::fflush(stderr);
        if (!on_main_thread() || !box_can_be_seen())
            return;
        if (alert_box_for_tests)
            alert_box_for_tests(title, message);
        else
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

// POSIX backing of the shell services. The desktop's message box is a hook
// that host/alert_box.cpp (SDL) fills, so this file links no SDL.
#include "host/shell.h"

#include "host/alert_text.h"
#include "host/clock.h"
#include "host/log_file.h"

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

    void sleep_until_ns(int64_t deadline_ns)
    {
        if (test_clock_set.load(std::memory_order_acquire))
        {
            const int64_t left = deadline_ns - static_cast<int64_t>(uptime_ns());
            if (left > 0)
                sleep_for(static_cast<uint64_t>(left) / 1000000000u, static_cast<uint64_t>(left) % 1000000000u);
            return;
        }
        // uptime_ns() is CLOCK_MONOTONIC in nanoseconds (host/clock.cpp).
        timespec due{};
        due.tv_sec = static_cast<time_t>(deadline_ns / 1000000000);
        due.tv_nsec = static_cast<long>(deadline_ns % 1000000000);
        if (deadline_ns > 0)
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    }

    void write_console(const char* text)
    {
        // Out at once, whatever standard output is: the C library holds a
        // file's or a pipe's lines until the process ends, after a program
        // it started has written its own, and loses them when it is
        // killed. One lock for the text and its flush keeps the lines of
        // two threads whole and in the order they were said.
        flockfile(stdout);
        std::fputs(text, stdout);
        std::fflush(stdout);
        funlockfile(stdout);
    }

    void write_error_console(const char* text)
    {
        // What was written to standard output before stays before it.
        std::fflush(stdout);
        flockfile(stderr);
        std::fputs(text, stderr);
        std::fflush(stderr);
        funlockfile(stderr);
    }

    namespace
    {
        void (*alert_box_for_tests)(const char*, const char*) = nullptr;
        // Filled by use_desktop_alert_box (host/alert_box.cpp).
        std::atomic<bool (*)()> desktop_can_show{nullptr};
        std::atomic<void (*)(const char*, const char*)> desktop_box{nullptr};
        std::atomic<void (*)()> alert_wait_task{nullptr};

        // A byte mark_control_characters would mark (a TAB it keeps).
        bool holds_control_characters(const char* text)
        {
            for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at; ++at)
                if ((*at < 0x20 && *at != '\t') || *at == 0x7F || (*at == 0xC2 && at[1] >= 0x80 && at[1] <= 0x9F))
                    return true;
            return false;
        }
    }

    void set_alert_wait_task(void (*task)())
    {
        alert_wait_task.store(task);
    }

    void run_alert_wait_task()
    {
        if (void (*task)() = alert_wait_task.load())
            task();
    }

    void set_alert_box_for_tests(void (*box)(const char* title, const char* message))
    {
        alert_box_for_tests = box;
    }

    void set_desktop_alert_box(bool (*can_show)(), void (*box)(const char* title, const char* message))
    {
        desktop_can_show.store(can_show);
        desktop_box.store(box);
    }

    void show_alert(const char* title, const char* message)
    {
        // What was written to the console before the alert stays before it.
        std::fflush(stdout);
        // One line for each alert, whatever the box's own line ends, its
        // other control characters as the log shows them (a path in it
        // must not steer the terminal). A text without any is written as
        // it is: the alerts of a failed allocation make none.
        if (holds_control_characters(message))
            std::fprintf(stderr, "%s: %s\n", title, mark_control_characters(one_line_alert_text(message)).c_str());
        else
            std::fprintf(stderr, "%s: %s\n", title, message);
        std::fflush(stderr);
        if (!on_main_thread() || headless())
            return;
        bool (*can_show)() = desktop_can_show.load();
        void (*box)(const char*, const char*) = desktop_box.load();
        if (!can_show || !box || !can_show())
            return;
        if (alert_box_for_tests)
            alert_box_for_tests(title, message);
        else
            box(title, message);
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

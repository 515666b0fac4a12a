// Process-wide desktop services: the millisecond uptime clock (with a
// settable clock for tests), sleeping, the console, alerts and ending the
// process.
//
// Promises:
// - uptime_ms() is monotonic milliseconds since the machine started, unless
//   a test clock is set; any thread may call it.
// - show_alert() never blocks a headless run or a worker thread: it always
//   prints "title: message" to stderr, the message on one line
//   (one_line_alert_text, host/alert_text.h) and its control characters as
//   the log shows them (mark_control_characters), and shows a modal message
//   box, the message with its own line ends, only
//   on the main thread, with TARN_HEADLESS not set, in a program that
//   installed the desktop's box (host/alert_box.h), and when that box says
//   a display can show it.
// - exit_process() flushes the C streams and calls _exit: no static
//   destructors run while another thread may hold locks.
#pragma once

#include <cstdint>

namespace host
{
    uint64_t uptime_ms();
    // The same clock in nanoseconds, for waits to an exact time (a clock
    // truncated to milliseconds puts a deadline anywhere within one). Under
    // a test clock: its milliseconds times a million, moving as uptime_ms()
    // reads move it.
    uint64_t uptime_ns();

    // The test clock: while set, uptime_ms() answers it and only
    // advance_test_clock() moves it. Tests put it near the 32-bit wrap.
    void set_test_clock(uint64_t ms);
    void advance_test_clock(uint64_t ms);
    void clear_test_clock();
    // Step mode, for code that waits by polling the clock or sleeping:
    // while a test clock is set and step is not 0, each uptime_ms() read
    // answers the clock and then moves it on by step, and sleep_for moves
    // it on by the sleep's length (rounded up to a millisecond) at once
    // instead of sleeping. clear_test_clock ends step mode too.
    void set_test_clock_step(uint64_t ms);

    // nanosleep once; an interrupted sleep is not resumed. In the test
    // clock's step mode: no sleep, the clock moves instead.
    void sleep_for(uint64_t seconds, uint64_t nanoseconds);
    // Sleeps until uptime_ns() reaches deadline_ns (no sleep when it has).
    // On the real clock the deadline is absolute, so the time spent working
    // out the wait is not added to it: a loop of these keeps its cadence as
    // exactly as the system's timer allows. Under a test clock: sleep_for
    // what that clock says is left.
    void sleep_until_ns(int64_t deadline_ns);

    // Writes text to standard output as it is (no line end added), and
    // flushes it: a file or a pipe has it when it is said, in order with
    // what standard error (unbuffered) was told before and after.
    void write_console(const char* text);
    // The same on standard error, after what standard output was told.
    void write_error_console(const char* text);

    void show_alert(const char* title, const char* message);
    // The desktop's message box and its test of whether a display can show
    // one (null, null: none, the start of every program).
    void set_desktop_alert_box(bool (*can_show)(), void (*box)(const char* title, const char* message));
    // Test seam: replaces the desktop's message box (null puts it back),
    // where one is installed,
    // so a test sees when a box would be shown without one blocking it.
    void set_alert_box_for_tests(void (*box)(const char* title, const char* message));
    // Work of the program's that must not stand still while the desktop's
    // box waits for the player (null: none, the start of every program):
    // run on the main thread at each pump of that wait, at least every
    // 100 ms. It must not show a box or wait long. run_alert_wait_task is
    // the box's call.
    void set_alert_wait_task(void (*task)());
    void run_alert_wait_task();

    [[noreturn]] void exit_process(int status);

    // TARN_HEADLESS set to anything but "" or "0": no display is used even
    // when SDL could open one (alerts go to stderr, clipboard and cursor
    // stay in-process).
    bool headless();

    // The thread that started the process.
    bool on_main_thread();
}

// The window layer and the event loop on the off-screen driver, each against
// a reference measured in the same run:
// - presenting a whole 1024 x 758 back buffer, against copying its bytes;
// - the processor time of idle ticks (nothing drawn) over one second,
//   against a plain 15 ms sleep loop;
// - the regularity of the 15 ms ticks over one second, against sleeping to
//   absolute 15 ms deadlines;
// the last two in several samples, the sides taking turns.
#include "bench/bench_pictures.h"

#include "tarn_libs/platform/code/platform_main.h"
#include "testing/fake_windowed_app.h"

#include "host/clock.h"
#include "host/events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace
{
    constexpr int WIDTH = 1024, HEIGHT = 758;

    int next_tick_limit = 0;
    std::vector<int64_t> finished_ticks;

    // One window with a back buffer; ticks log their time (in nanoseconds)
    // and stop after a given count.
    class BENCH_APP : public FAKE_WINDOWED_APP
    {
    public:
        explicit BENCH_APP(int tick_limit)
        {
            on_monitor = [tick_limit, this](FAKE_WINDOWED_APP&) {
                tick_ns.push_back(host::clock_ticks());
                return static_cast<int>(tick_ns.size()) < tick_limit;
            };
        }
        ~BENCH_APP() override { finished_ticks = tick_ns; }
        std::vector<int64_t> tick_ns;
    };

    volatile uint32_t sink = 0;  // keeps the reference copy from being optimised away

    double cpu_seconds()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }

    void present_frame()
    {
        auto* app = new BENCH_APP(0);
        OPEN_GRAPHICS_SETTINGS settings;
        settings.width = WIDTH;
        settings.height = HEIGHT;
        void* window = app->open(0, settings);
        IMAGE& back_buffer = app->buffer(0);
        if (!window || app->last_open_size.width != WIDTH || app->last_open_size.height != HEIGHT)
        {
            std::printf("presentation: no %dx%d window could be opened\n", WIDTH, HEIGHT);
            TARN_APPLICATION::shutdown();
            return;
        }
        bench_support::fill_picture(back_buffer);
        const int frames = bench_support::scaled(200, 5);
        std::vector<uint32_t> target(static_cast<size_t>(WIDTH) * HEIGHT);
        // Sides take turns over seven samples; medians.
        const std::vector<double> times = bench_support::median_seconds_interleaved(
            7, 1,
            {[&] {
                 for (int i = 0; i < frames; ++i)
                 {
                     back_buffer.mark_dirty_area(0, 0, WIDTH - 1, HEIGHT - 1);
                     swap_screens(window, -1);
                 }
             },
             [&] {
                 for (int i = 0; i < frames; ++i)
                 {
                     for (int y = 0; y < HEIGHT; ++y)
                         std::memcpy(&target[static_cast<size_t>(y) * WIDTH], back_buffer.row(y), WIDTH * 4);
                     sink = sink + target[static_cast<size_t>(i)];
                 }
             }});
        const double ours = times[0], copy = times[1];
        std::printf("present %dx%d:   %.3f ms/frame\n", WIDTH, HEIGHT, 1000 * ours / frames);
        std::printf("memcpy of its rows: %.3f ms/frame\n", 1000 * copy / frames);
        std::printf("ratio present / memcpy: %s\n", bench_support::ratio_text(ours / copy).c_str());
        TARN_APPLICATION::shutdown();
    }

    const CORE_RUNTIME_CALLS no_core{
        [] { return HXCORE::RESULT(); },
        [] { return HXCORE::RESULT(); },
        [] {},
    };

    // Runs the real loop over the desktop's events for ticks ticks; the
    // tick times in nanoseconds.
    std::vector<int64_t> run_loop(int ticks)
    {
        next_tick_limit = ticks;
        finished_ticks.clear();
        char name[] = "bench";
        char* argv[] = {name, nullptr};
        host::start_events();
        run_platform_main(1, argv, host::desktop_events(), no_core);
        return finished_ticks;
    }

    struct SPREAD
    {
        double mean_ms, deviation_ms, worst_ms;
    };

    SPREAD spread(const std::vector<int64_t>& times, double target_ms)
    {
        std::vector<double> gaps;
        for (size_t i = 1; i < times.size(); ++i)
            gaps.push_back(static_cast<double>(times[i] - times[i - 1]) / 1e6);
        double sum = 0, square = 0, worst = 0;
        for (double g : gaps)
        {
            sum += g;
            square += (g - target_ms) * (g - target_ms);
            worst = std::max(worst, std::fabs(g - target_ms));
        }
        const double n = static_cast<double>(gaps.size());
        return {sum / n, std::sqrt(square / n), worst};
    }

    // The wake-up times of sleeps to absolute 15 ms deadlines.
    std::vector<int64_t> sleep_to_deadlines(int ticks)
    {
        std::vector<int64_t> times;
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (int i = 0; i < ticks; ++i)
        {
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            times.push_back(host::clock_ticks());
            next.tv_nsec += 15000000;
            if (next.tv_nsec >= 1000000000)
            {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
        }
        return times;
    }

    double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    // How late the ticks fired on average against their own schedule: tick
    // n is due a whole number of 15 ms steps after the second one (the first
    // comes at once, and the 15 ms timer is installed behind it); the least
    // late is taken as on time, so this is the spread of lateness, what a
    // deadline sleep's overshoot is for the reference.
    double mean_lateness_ms(const std::vector<int64_t>& times)
    {
        if (times.size() < 3)
            return 0.0;
        constexpr int64_t STEP = int64_t{TICK_MS} * 1000000;
        std::vector<int64_t> late;
        for (size_t i = 1; i < times.size(); ++i)
        {
            const int64_t since = times[i] - times[1];
            late.push_back(since - (since + STEP / 2) / STEP * STEP);
        }
        const int64_t least = *std::min_element(late.begin(), late.end());
        double sum = 0;
        for (const int64_t l : late)
            sum += static_cast<double>(l - least) / 1e6;
        return sum / static_cast<double>(late.size());
    }

    // Several one-second samples of each side, taking turns, so that a
    // change in the machine's load falls on both; medians are compared.
    void idle_ticks()
    {
        // A short run: one sample of a tenth of a second.
        const int SAMPLES = bench_support::sample_count(5);
        const int ticks = bench_support::scaled(1000, 100) / TICK_MS + 1;  // one second
        std::vector<double> our_cpu, plain_cpu, our_deviation, plain_deviation, our_worst, plain_worst, our_phase,
            plain_phase;
        size_t tick_count = 0;
        for (int sample = 0; sample < SAMPLES; ++sample)
        {
            const double cpu_before = cpu_seconds();
            const std::vector<int64_t> times = run_loop(ticks);
            our_cpu.push_back(cpu_seconds() - cpu_before);
            const double ref_before = cpu_seconds();
            const std::vector<int64_t> reference = sleep_to_deadlines(ticks);
            plain_cpu.push_back(cpu_seconds() - ref_before);

            const SPREAD loop = spread(times, TICK_MS);
            const SPREAD deadlines = spread(reference, TICK_MS);
            std::printf("  sample %d: tick gaps mean %.3f ms, deviation %.3f ms, worst %.3f ms; deadline sleeps "
                        "mean %.3f, deviation %.3f, worst %.3f\n",
                        sample + 1, loop.mean_ms, loop.deviation_ms, loop.worst_ms, deadlines.mean_ms,
                        deadlines.deviation_ms, deadlines.worst_ms);
            our_deviation.push_back(loop.deviation_ms);
            plain_deviation.push_back(deadlines.deviation_ms);
            our_worst.push_back(loop.worst_ms);
            plain_worst.push_back(deadlines.worst_ms);
            our_phase.push_back(mean_lateness_ms(times));
            plain_phase.push_back(mean_lateness_ms(reference));
            tick_count = times.size();
        }
        const double ours = median(our_cpu), plain = median(plain_cpu);
        std::printf("idle ticks: %zu a sample, processor %.2f ms (%.1f us/tick), median of %d\n", tick_count,
                    1000 * ours, 1e6 * ours / static_cast<double>(tick_count), SAMPLES);
        std::printf("sleep loop: processor %.2f ms\n", 1000 * plain);
        std::printf("ratio idle ticks / sleep loop (processor): %s\n", bench_support::ratio_text(plain > 0 ? ours / plain : 0.0).c_str());
        std::printf("tick gaps: deviation %.3f ms, worst %.3f ms off 15, late by %.3f ms (medians)\n",
                    median(our_deviation), median(our_worst), median(our_phase));
        std::printf("deadline sleeps: deviation %.3f ms, worst %.3f ms off 15, late by %.3f ms\n",
                    median(plain_deviation), median(plain_worst), median(plain_phase));
        const double plain_median = median(plain_deviation);
        std::printf("ratio tick deviation / deadline deviation: %s\n",
                    bench_support::ratio_text(plain_median > 0 ? median(our_deviation) / plain_median : 0.0).c_str());
    }
}

// The benchmark's own hook; the others are the library's fall-backs.
TARN_APPLICATION* TARN_APPLICATION::create(int16_t, char**)
{
    return new BENCH_APP(next_tick_limit);
}

int main()
{
    // No display is needed: the off-screen driver.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("TARN_HEADLESS", "1", 1);
    present_frame();
    idle_ticks();
    host::stop_desktop();
    return 0;
}

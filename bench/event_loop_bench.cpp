// The window layer and the event loop on the off-screen driver, each against
// a reference measured in the same run:
// - presenting a whole 1024 x 758 back buffer, against copying its bytes;
// - the processor time of idle ticks (nothing drawn) over one second,
//   against a plain 15 ms sleep loop;
// - the regularity of the 15 ms ticks over one second, against sleeping to
//   absolute 15 ms deadlines.
#include "bench/bench_support.h"

#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/platform_main.h"
#include "tarn_libs/platform/code/platform_windows.h"
#include "tarn_libs/platform/code/tarn_application.h"
#include "tarn_libs/platform/code/tarn_windowed_application.h"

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

    // One window with a back buffer; ticks log their time and stop after
    // a given count.
    class BENCH_APP : public TARN_APPLICATION, public TARN_WINDOWED_APPLICATION
    {
    public:
        bool monitor() override
        {
            tick_ns.push_back(host::clock_ticks());
            return static_cast<int>(tick_ns.size()) < tick_limit;
        }
        void handle_window_restored(void*) override {}
        void handle_window_minimised(void*) override {}
        void handle_window_resized(void*, OPEN_GRAPHICS_SIZES) override {}
        void handle_desktop_size_changed(OPEN_GRAPHICS_SIZES) override {}
        OPEN_GRAPHICS_SIZES get_window_minimum_size(void*) override { return {-1, -1}; }
        OPEN_GRAPHICS_SIZES get_window_maximum_size(void*) override { return {-1, -1}; }
        void handle_paint_window(void*, uint8_t) override {}
        void lock_backbuffer(int, int, uint8_t) override {}
        void unlock_backbuffer(int) override {}
        void set_focal_window(void*) override {}
        void* get_focal_window() override { return nullptr; }
        IMAGE* get_window_backbuffer(void* w) override { return w && w == window ? &back_buffer : nullptr; }
        void* get_data_for_back_buffer(IMAGE* image) override { return image == &back_buffer ? data : nullptr; }
        void set_data_for_back_buffer(IMAGE* image, void* d) override
        {
            if (image == &back_buffer)
                data = d;
        }
        IMAGE* get_backbuffer_from_index(char index) override { return index == 0 ? &back_buffer : nullptr; }
        void handle_window_closed(void*) override {}
        int get_window_index(void*) override { return 0; }
        bool get_is_full_screen() override { return false; }
        void set_is_full_screen(bool) override {}
        void handle_window_moved(void*, int16_t, int16_t) override {}
        bool is_floating_window(char) override { return false; }
        bool is_handle_to_floating_window(void*) override { return false; }
        bool is_display_mode_suitable(int16_t, int16_t, int16_t, int16_t) override { return true; }
        DISPLAY_SETTINGS get_display_settings() override { return {60, 32, WIDTH, HEIGHT}; }

        ~BENCH_APP() override
        {
            finished_ticks = tick_ns;
            if (window)
                close_window(window);
        }

        void* window = nullptr;
        IMAGE back_buffer;
        void* data = nullptr;
        int tick_limit = 0;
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
        auto* app = new BENCH_APP;
        OPEN_GRAPHICS_SETTINGS settings;
        settings.width = WIDTH;
        settings.height = HEIGHT;
        settings.window_index = 0;
        int16_t w = 0, h = 0;
        app->window = open_graphics(nullptr, settings, w, h);
        if (!app->window || w != WIDTH || h != HEIGHT)
        {
            std::printf("presentation: no %dx%d window could be opened\n", WIDTH, HEIGHT);
            TARN_APPLICATION::shutdown();
            return;
        }
        bench_support::fill_picture(app->back_buffer);
        const int frames = 200;
        const double ours = bench_support::best_seconds(5, [&] {
            for (int i = 0; i < frames; ++i)
            {
                app->back_buffer.mark_dirty_area(0, 0, WIDTH - 1, HEIGHT - 1);
                swap_screens(app->window, -1);
            }
        });
        std::vector<uint32_t> target(static_cast<size_t>(WIDTH) * HEIGHT);
        const double copy = bench_support::best_seconds(5, [&] {
            for (int i = 0; i < frames; ++i)
            {
                for (int y = 0; y < HEIGHT; ++y)
                    std::memcpy(&target[static_cast<size_t>(y) * WIDTH], app->back_buffer.row(y), WIDTH * 4);
                sink = sink + target[static_cast<size_t>(i)];
            }
        });
        std::printf("present %dx%d:   %.3f ms/frame\n", WIDTH, HEIGHT, 1000 * ours / frames);
        std::printf("memcpy of its rows: %.3f ms/frame\n", 1000 * copy / frames);
        std::printf("ratio present / memcpy: %.2f\n", ours / copy);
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

    void idle_ticks()
    {
        const int ticks = 1000 / TICK_MS + 1;  // one second
        const double cpu_before = cpu_seconds();
        const std::vector<int64_t> times = run_loop(ticks);
        const double ours = cpu_seconds() - cpu_before;
        const double ref_before = cpu_seconds();
        const std::vector<int64_t> reference = sleep_to_deadlines(ticks);
        const double plain = cpu_seconds() - ref_before;
        std::printf("idle ticks: %zu in %.3f s, processor %.2f ms (%.1f us/tick)\n", times.size(),
                    static_cast<double>(times.back() - times.front()) / 1e9, 1000 * ours,
                    1e6 * ours / static_cast<double>(times.size()));
        std::printf("sleep loop: processor %.2f ms\n", 1000 * plain);
        std::printf("ratio idle ticks / sleep loop (processor): %.2f\n", plain > 0 ? ours / plain : 0.0);

        const SPREAD loop = spread(times, TICK_MS);
        const SPREAD deadlines = spread(reference, TICK_MS);
        std::printf("tick gaps: mean %.3f ms, deviation %.3f ms, worst %.3f ms off 15\n", loop.mean_ms,
                    loop.deviation_ms, loop.worst_ms);
        std::printf("deadline sleeps: mean %.3f ms, deviation %.3f ms, worst %.3f ms off 15\n", deadlines.mean_ms,
                    deadlines.deviation_ms, deadlines.worst_ms);
        std::printf("ratio tick deviation / deadline deviation: %.2f\n",
                    deadlines.deviation_ms > 0 ? loop.deviation_ms / deadlines.deviation_ms : 0.0);
    }
}

TARN_APPLICATION* TARN_APPLICATION::create(int16_t, char**)
{
    auto* app = new BENCH_APP;
    app->tick_limit = next_tick_limit;
    return app;
}
bool TARN_APPLICATION::should_close()
{
    return true;
}
const char* TARN_APPLICATION::get_application_name()
{
    return "Quendale";
}
const char* TARN_APPLICATION::get_unique_data_folder()
{
    return nullptr;
}
const char* TARN_APPLICATION::get_unique_identifier()
{
    return nullptr;
}
const char* TARN_APPLICATION::get_instance_title()
{
    return "Benchmark";
}
bool TARN_APPLICATION::only_allow_one_instance()
{
    return false;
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

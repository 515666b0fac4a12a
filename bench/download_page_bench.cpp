// The launcher's download page (800 x 500, default skin) as its tick draws
// it: one window-manager pass after the whole window was marked for
// redrawing, against a memcpy of the same number of pixels; and one pass
// after the progress moved, which redraws the bar's region alone (and
// retitles the window), against the full repaint; and a pass with nothing
// changed. The launcher is the real
// application object on SDL's off-screen driver; its worker is kept out and
// the engine's progress is published by hand, as the pages' tests do.
#include "bench/ratio_reporter.h"

#include "launcher/code/download_page.h"
#include "launcher/code/launcher.h"
#include "launcher/code/launcher_seams.h"

#include "autopatch/shared/code/autopatch_system.h"

#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "testing/test_support.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

namespace
{
    constexpr int WIDTH = 800, HEIGHT = 500;

    LAUNCHER* launcher = nullptr;
    AUTOPATCH_SYSTEM* engine = nullptr;

    void publish(int16_t percent, double rate)
    {
        AUTOPATCH_PROGRESS published = engine->get_progress();
        published.validated = 1;
        published.download_index = 0;
        published.download_count = 3;
        published.download_progress = percent;
        published.download_rate = rate;
        published.current_add_on = nullptr;
        engine->publish_for_tests(published);
    }

    WM_WINDOW_MANAGER* wm() { return WM_WINDOW_MANAGER::get_instance(); }

    // The worker's passes do nothing: the bench publishes the values.
    struct IDLE_PASSES : LAUNCHER_SEAMS
    {
        void run_pass(AUTOPATCH_SYSTEM&) override {}
    };

    void BM_memcpy_800x500(benchmark::State& state)
    {
        std::vector<uint32_t> from(size_t(WIDTH) * HEIGHT, 0xFF808080u), to(from.size());
        for (auto _ : state)
        {
            std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
    }
    BENCHMARK(BM_memcpy_800x500);

    void BM_full_repaint(benchmark::State& state)
    {
        WM_SCREEN_OBJECT* area = wm()->get_page_manager(0)->get_area_object(0);
        for (auto _ : state)
        {
            area->mark_redraw_subarea(0, 0, WIDTH - 1, HEIGHT - 1, 0);
            wm()->monitor(1);
        }
    }
    BENCHMARK(BM_full_repaint);

    void BM_progress_bar_repaint(benchmark::State& state)
    {
        int16_t percent = 0;
        for (auto _ : state)
        {
            // A new position each pass, as a download moves the bar.
            percent = int16_t(percent % 99 + 1);
            publish(percent, 100.0 + percent);
            wm()->monitor(1);
        }
    }
    BENCHMARK(BM_progress_bar_repaint);

    // A pass with nothing changed: what every tick costs before drawing.
    void BM_quiet_pass(benchmark::State& state)
    {
        publish(50, 100.0);
        wm()->monitor(1);
        for (auto _ : state)
            wm()->monitor(1);
    }
    BENCHMARK(BM_quiet_pass);
}

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("TARN_HEADLESS", "1", 1);
    hx_testing::set_up_temp_home();
    int result = 1;
    {
        // An installation in the temporary home: the splash pictures and
        // the skin (with skin.bin) from the staged data, no settings.
        const std::string base = hx_testing::make_temp_dir("download_page_bench/launcher");
        const std::string data = base + "/data";
        std::filesystem::create_directories(data + "/config");
        for (const char* name : {"splash_screen.jpg", "please_wait_animation.png"})
            std::filesystem::copy_file(std::string(LAUNCHER_DATA_PATH) + "/" + name, data + "/" + name);
        std::filesystem::copy(std::string(LAUNCHER_DATA_PATH) + "/skins", data + "/skins",
                              std::filesystem::copy_options::recursive);
        hx_testing::write_file(data + "/config/launcher.cfg", "");
        DISK_MANAGER::set_base_folder_for_tests(base.c_str());
        IDLE_PASSES idle;
        auto app = std::make_unique<LAUNCHER>(false, false);
        launcher = app.get();
        engine = AUTOPATCH_SYSTEM::get_instance();
        for (int i = 0; i < 5 && engine; ++i)
            launcher->monitor();
        if (engine)
        {
            publish(0, 0.0);
            launcher->request_page(LAUNCHER_PAGE_DOWNLOAD);
            for (int i = 0; i < 4; ++i)
                launcher->monitor();
            // The worker reads the published values after its passes and
            // would act on them: it stays out while the bench holds the
            // engine's lock.
            MUTEX_GUARD worker_held(launcher->autopatch_lock);
            const bool ready = launcher->download_page != nullptr && wm()->get_page_manager(0) != nullptr &&
                               wm()->get_page_manager(0)->get_area_object(0) != nullptr;
            if (ready)
                result = hx_bench::run(argc, argv,
                                       {{"BM_full_repaint", "BM_memcpy_800x500"},
                                        {"BM_progress_bar_repaint", "BM_full_repaint"},
                                        {"BM_quiet_pass", "BM_full_repaint"}},
                                       5);
            else
                std::fprintf(stderr, "the download page was not shown\n");
            worker_held.unlock();
            publish(0, 0.0);
        }
        app.reset();
        DISK_MANAGER::set_base_folder_for_tests(nullptr);
    }
    return result;
}

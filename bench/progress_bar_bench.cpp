// A progress bar 400 pixels long on the launcher's 1024 x 758 window, moved
// through 10,000 positions with an immediate redraw each, as a long task on
// the main thread reports its steps: the redraws it makes (at most one per
// pixel of travel, so at most the bar's length) and its time, against the
// same positions each drawn and presented.
#include "bench/bench_support.h"

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/frameworks/base/windowed_application_framework.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_progress_bar.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/tarn_application.h"
#include "testing/winman_test_app.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    constexpr int STEPS = 10000;

    WM_WINDOW_MANAGER* wm() { return WM_WINDOW_MANAGER::get_instance(); }


    // Counts the bar's drawings.
    class COUNTED_BAR : public WM_PROGRESS_BAR
    {
    public:
        using WM_PROGRESS_BAR::WM_PROGRESS_BAR;
        void draw_object() override
        {
            ++draws;
            WM_PROGRESS_BAR::draw_object();
        }
        int draws = 0;
    };
}

int main()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("TARN_HEADLESS", "1", 1);
    auto* app = new WM_TEST_APP;
    auto* renderer = new TARN_3D::RENDER_MANAGER_NO_3D;
    TARN_3D::RENDER_MANAGER_BASE::singleton = renderer;
    WM_WINDOW_MANAGER::create();
    WM_WINDOW_MANAGER* manager = wm();
    int result = 0;
    uint8_t no_window = 0, changed = 0;
    if (!manager->add_window(0, 1, {1024, 758}, {1024, 758}, {1024, 758}))
        result = 1;
    manager->draw_window(0, 0, no_window, changed);
    manager->set_window_as_focal_window(static_cast<char>(0));
    WM_PAGE_MANAGER* pages = manager->get_page_manager(0);
    if (no_window || pages == nullptr)
        result = 1;
    if (result == 0)
    {
        pages->set_background_colour(COLOUR(0xFF203040));
        WM_STYLE_SET style;
        style.highlight_colour = COLOUR(0xFF20C040);
        style.bg_colour = COLOUR(0xFF404040);
        style.border_left_gap = style.border_right_gap = style.border_top_gap = style.border_bottom_gap = 5;
        auto* bar = new COUNTED_BAR(300, 360, 410, 30, nullptr, STEPS, style, 0, 0);  // 400 long
        pages->get_area_object(0)->add_object(bar, 0);
        manager->monitor(1);

        int draws = 0;
        const double ours = bench_support::best_seconds(3, [&] {
            bar->set_pos(0, 0);
            bar->draws = 0;
            for (int32_t i = 1; i <= STEPS; ++i)
                bar->set_pos(i, 1);
            draws = bar->draws;
        });
        // Every position drawn and presented, as a bar without the fill
        // test would do.
        const double every = bench_support::best_seconds(3, [&] {
            for (int32_t i = 1; i <= STEPS; ++i)
            {
                bar->pos = i;
                bar->force_draw_object();
                manager->blit_window(bar, 1);
            }
        });
        std::printf("%d positions on a 400-pixel bar: %d redraws (at most 400), %.2f ms (%.3f us per position)\n",
                    STEPS, draws, 1000 * ours, 1e6 * ours / STEPS);
        std::printf("every position drawn and presented: %.2f ms\n", 1000 * every);
        std::printf("ratio ours / every position: %s\n", bench_support::ratio_text(ours / every, "%.3f").c_str());
        if (draws > 400)
            result = 1;
    }
    WM_WINDOW_MANAGER::shutdown();
    WM_WINDOW_MANAGER::destroy();
    delete renderer;
    TARN_3D::RENDER_MANAGER_BASE::singleton = nullptr;
    delete app;
    return result;
}

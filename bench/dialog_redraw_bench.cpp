// Redrawing a 400 x 300 dialog over a page in a 1024 x 758 window at level
// 128 (the pixels beneath copied aside, the dialog drawn, copied aside and
// the pixels put back, then blended over them at its level) against the
// same dialog at level 255, drawn straight onto the back buffer. Each
// redraw goes through the page manager's drawing of the dirty region, as
// in the launcher's polling pass; the page beneath is redrawn either way.
#include "bench/bench_pictures.h"
#include "bench/bench_support.h"

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/frameworks/base/windowed_application_framework.h"
#include "tarn_libs/modules/code/winman/controls/wm_dialog.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/tarn_application.h"
#include "testing/winman_test_app.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    WM_WINDOW_MANAGER* wm() { return WM_WINDOW_MANAGER::get_instance(); }

    // A page object that paints a picture over its rectangle, so the page
    // beneath the dialog costs what a real page costs.
    class PICTURE : public WM_SCREEN_OBJECT
    {
    public:
        PICTURE() : WM_SCREEN_OBJECT(1, nullptr, nullptr, nullptr, 0), picture(1024, 758)
        {
            width = 1024;
            height = 758;
            bench_support::fill_picture(picture);
        }
        void draw_object() override
        {
            if (IMAGE* back = get_back_buffer(-1))
                back->copy(&picture, 0, 0, 0, 0, width, height, IMAGE_COPY_TYPE_OVERWRITE, 255);
        }
        IMAGE picture;
    };

    double ms_per_redraw(WM_DIALOG& dialog, WM_PAGE_MANAGER& pages, int redraws)
    {
        const double seconds = bench_support::best_seconds(5, [&] {
            for (int i = 0; i < redraws; ++i)
            {
                dialog.mark_redraw_subarea(dialog.x, dialog.y, static_cast<int16_t>(dialog.x + dialog.width - 1),
                                           static_cast<int16_t>(dialog.y + dialog.height - 1), 0);
                pages.check_for_draw();
            }
        });
        return 1000 * seconds / redraws;
    }
}

int main()
{
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("TARN_HEADLESS", "1", 0);
    auto* app = new WM_TEST_APP;
    auto* renderer = new TARN_3D::RENDER_MANAGER_NO_3D;
    TARN_3D::RENDER_MANAGER_BASE::singleton = renderer;
    WM_WINDOW_MANAGER::create();
    WM_WINDOW_MANAGER* manager = wm();
    int result = 1;
    uint8_t no_window = 0, changed = 0;
    if (manager && manager->add_window(0, 1, {1024, 758}, {1024, 758}, {1024, 758}))
        manager->draw_window(0, 0, no_window, changed);
    WM_PAGE_MANAGER* pages = manager ? manager->get_page_manager(0) : nullptr;
    if (pages != nullptr && !no_window)
    {
        WM_SCREEN_OBJECT& area = *pages->get_area_object(0);
        area.add_object(new PICTURE, 0);
        WM_STYLE_SET style;
        style.bg_colour = COLOUR(0xFFE0C020);
        style.border_left_gap = style.border_right_gap = style.border_top_gap = style.border_bottom_gap = 4;
        EFFECT_INFO effect;
        effect.drag_alpha = 128;
        auto* dialog = new WM_DIALOG(312, 229, 400, 300, nullptr, 0, style, style, style, &effect, 0);
        area.add_modal_object(dialog, 0);
        pages->check_for_draw();

        const int redraws = 200;
        dialog->alpha = 255;
        const double opaque = ms_per_redraw(*dialog, *pages, redraws);
        dialog->alpha = 128;
        const double partial = ms_per_redraw(*dialog, *pages, redraws);
        std::printf("dialog 400 x 300 redrawn over the page at level 255: %.3f ms/redraw\n", opaque);
        std::printf("  at level 128 (two copies and one blend more): %.3f ms/redraw\n", partial);
        std::printf("ratio level 128 / level 255: %s\n", bench_support::ratio_text(partial / opaque).c_str());
        result = 0;
    }
    WM_WINDOW_MANAGER::shutdown();
    WM_WINDOW_MANAGER::destroy();
    delete renderer;
    TARN_3D::RENDER_MANAGER_BASE::singleton = nullptr;
    delete app;
    return result;
}

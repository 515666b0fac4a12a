// One quiet pass of the window manager over a page of 200 controls: the
// pass the launcher runs every tick while nothing happens. Printed in ns per
// pass with the heap allocations it makes, against the least any pass must
// do: calling each control's monitor once from a plain list, measured in the
// same run with samples interleaved. Then the same quiet pass over a grid of
// 100 rows against one of 10,000, scrolled to the middle: only the rows in
// view should cost anything.
#include "bench/allocation_counter.h"
#include "bench/bench_support.h"

#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/platform/code/linux/platform_state.h"
#include "tarn_libs/platform/code/platform.h"
#include "testing/winman_test_app.h"

#include "host/video.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

using bench_support::allocations;

namespace
{
    // A control as plain as they come: a filled rectangle that can take
    // the focus.
    class FILLED : public WM_SCREEN_OBJECT
    {
    public:
        FILLED(int16_t px, int16_t py, int16_t w, int16_t h, COLOUR fill)
            : WM_SCREEN_OBJECT(1, nullptr, nullptr, nullptr, 0), colour(fill)
        {
            x = px;
            y = py;
            width = w;
            height = h;
            allowed_focus = 1;
        }
        void draw_object() override
        {
            if (IMAGE* back = get_back_buffer(-1))
                back->fill_rect(x, y, static_cast<int16_t>(x + width - 1), static_cast<int16_t>(y + height - 1), colour,
                                0);
        }
        COLOUR colour;
    };

    constexpr int COLUMNS = 20, ROWS = 10;  // 200 controls on 800 x 500

    std::vector<WM_SCREEN_OBJECT*> controls;

    void build_page(WM_PAGE_MANAGER& pages)
    {
        WM_SCREEN_OBJECT* area = pages.get_area_object(pages.current_area);
        for (int row = 0; row < ROWS; ++row)
            for (int column = 0; column < COLUMNS; ++column)
            {
                const COLOUR fill((row + column) % 2 != 0 ? 0xFF3A6EA5u : 0xFFE8EEF4u);
                auto* control = new FILLED(static_cast<int16_t>(column * 40 + 2), static_cast<int16_t>(row * 50 + 2), 36,
                                           46, fill);
                area->add_object(control, 0);
                controls.push_back(control);
            }
    }

    volatile long sink = 0;

    // A grid filling the window, rows of four controls, scrolled to the
    // middle; handed to the area, which deletes it.
    WM_GRID* build_grid(WM_SCREEN_OBJECT& area, int rows)
    {
        WM_STYLE_SET style;
        style.bg_colour = COLOUR(0xFF182838);
        style.border_left_gap = style.border_right_gap = style.border_top_gap = style.border_bottom_gap = 1;
        style.cell_left_gap = style.cell_right_gap = style.cell_top_gap = style.cell_bottom_gap = 1;
        style.x_spacing = style.y_spacing = 0;
        WM_STYLE_SET bar;
        bar.scrollbar_slider_width = 10;
        auto* grid = new WM_GRID(1, nullptr, nullptr, nullptr, 0);
        grid->setup(0, 0, 799, 499, 4, nullptr, style, bar);
        grid->row_height = 24;
        area.add_object(grid, 0);
        for (int r = 0; r < rows; ++r)
            for (int16_t c = 0; c < 4; ++c)
                grid->add_object(c, static_cast<int16_t>(r),
                                 new FILLED(0, 0, 1, 1, COLOUR(r % 2 ? 0xFF3A6EA5u : 0xFFE8EEF4u)));
        grid->set_scroll_to_position(grid->scroll_position.maximum.l / 2);
        return grid;
    }
}

int main()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("TARN_HEADLESS", "1", 1);
    platform_state() = PLATFORM_STATE{};
    host::set_test_desktop({0, 0, 1280, 800}, {0, 30, 1280, 770});
    new WM_TEST_APP;
    auto* renderer = new RECORDING_RENDER_MANAGER;
    TARN_3D::RENDER_MANAGER_BASE::singleton = renderer;
    WM_WINDOW_MANAGER::create();
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    uint8_t no_window = 0, changed = 0;
    if (!manager->add_window(0, 1, {800, 500}, {800, 500}, {800, 500}) ||
        (manager->draw_window(0, 0, no_window, changed), no_window))
    {
        std::fprintf(stderr, "bench_winman_pass: no window\n");
        return 1;
    }
    manager->set_window_as_focal_window(static_cast<char>(0));
    WM_PAGE_MANAGER* pages = manager->get_page_manager(0);
    pages->set_next_page(0, build_page, nullptr, nullptr, nullptr, 0, 0, nullptr);
    pages->change_page(0);
    // Built, drawn, presented and the focus given: after this, quiet.
    for (int i = 0; i < 10; ++i)
        manager->monitor(1);

    constexpr int PASSES = 20000;
    long pass_allocations = 0;
    platform_state().events_something_done = 0;  // set by any present
    const std::vector<double> best = bench_support::best_seconds_interleaved(
        7, {[&] {
                const long before = allocations.load();
                for (int i = 0; i < PASSES; ++i)
                    sink = sink + manager->monitor(1);
                pass_allocations = allocations.load() - before;
            },
            [&] {
                for (int i = 0; i < PASSES; ++i)
                    for (WM_SCREEN_OBJECT* control : controls)
                        sink = sink + control->monitor();
            }});

    const double ours = best[0] * 1e9 / PASSES, reference = best[1] * 1e9 / PASSES;
    std::printf("quiet pass over %zu controls: %.0f ns per pass, %.2f allocations per pass, %s\n", controls.size(),
                ours, static_cast<double>(pass_allocations) / PASSES,
                platform_state().events_something_done ? "PRESENTED (not quiet)" : "nothing presented");
    std::printf("each control's monitor from a plain list: %.0f ns\n", reference);
    std::printf("ratio (pass / plain monitors; the pass also walks areas, modals and focus): %s\n",
                bench_support::ratio_text(ours / reference).c_str());

    // The grid: the same quiet pass over 100 rows and over 10,000.
    WM_SCREEN_OBJECT* area = pages->get_area_object(pages->current_area);
    for (WM_SCREEN_OBJECT* control : controls)
        area->remove_object(control, 1, 0);
    controls.clear();
    constexpr int GRID_PASSES = 5000;
    double grid_ns[2] = {};
    long grid_allocations[2] = {};
    const int grid_rows[2] = {100, 10000};
    for (int g = 0; g < 2; ++g)
    {
        WM_GRID* grid = build_grid(*area, grid_rows[g]);
        for (int i = 0; i < 10; ++i)
            manager->monitor(1);
        platform_state().events_something_done = 0;
        const std::vector<double> t = bench_support::best_seconds_interleaved(7, {[&] {
            const long before = allocations.load();
            for (int i = 0; i < GRID_PASSES; ++i)
                sink = sink + manager->monitor(1);
            grid_allocations[g] = allocations.load() - before;
        }});
        grid_ns[g] = t[0] * 1e9 / GRID_PASSES;
        std::printf("quiet pass over a grid of %d rows (rows %d .. %d in view): %.0f ns per pass, %.2f allocations "
                    "per pass, %s\n",
                    grid_rows[g], grid->first_visible_row, grid->last_visible_row, grid_ns[g],
                    static_cast<double>(grid_allocations[g]) / GRID_PASSES,
                    platform_state().events_something_done ? "PRESENTED (not quiet)" : "nothing presented");
        area->remove_object(grid, 1, 0);
    }
    std::printf("ratio (10,000 rows / 100 rows): %s\n", bench_support::ratio_text(grid_ns[1] / grid_ns[0]).c_str());

    WM_WINDOW_MANAGER::shutdown();
    WM_WINDOW_MANAGER::destroy();
    delete renderer;
    TARN_3D::RENDER_MANAGER_BASE::singleton = nullptr;
    TARN_APPLICATION::shutdown();
    return 0;
}

// TEXT_BOX::refresh over 1000 lines, 64 KB of text with colour, style and
// link tags, in a 600-pixel multi-line box on the launcher's window: the
// time of one whole layout and the objects it allocates (operator new; the
// cells' texts come from the core allocator and are not counted), per
// refresh and per line.
#include "bench/allocation_counter.h"
#include "bench/bench_support.h"

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/winman/wm_grid.h"
#include "tarn_libs/modules/code/winman/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/tarn_application.h"
#include "testing/font_files.h"
#include "testing/winman_test_app.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

using bench_support::allocations;

namespace
{
    void add_style(const char* name, uint32_t fg, uint32_t flags)
    {
        auto* style = new WM_STYLE_SET;
        style->set_name(name);
        style->fg_colour = COLOUR(fg);
        style->bg_colour = COLOUR_INVISIBLE;
        style->flags = flags;
        style->font = 0;
        style->font_x_sz = style->font_y_sz = 14;
        style->border_left_gap = style->border_right_gap = style->border_top_gap = style->border_bottom_gap = 0;
        style->cell_left_gap = style->cell_right_gap = style->cell_top_gap = style->cell_bottom_gap = 0;
        style->x_spacing = style->y_spacing = 0;
        style->grid_scrollbar_width = 12;
        WM_PAGE_TOOL_MANAGER::get_instance()->style_sets.add(style);
    }

    // 1000 lines of about 64 characters: words, colour, style and link tags.
    std::string make_text()
    {
        std::string text;
        for (int line = 0; line < 1000; ++line)
        {
            char buffer[128];
            std::snprintf(buffer, sizeof buffer,
                          "%04d <:colour#4294901760>note<:colour#0> the <:style_on#bold>add-on<:default#> <site:url#x> ok",
                          line);
            std::string piece = buffer;
            piece.resize(63, ' ');
            text += piece + "\n";
        }
        return text;
    }
}

int main()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("TARN_HEADLESS", "1", 1);
    auto* app = new WM_TEST_APP;
    auto* renderer = new TARN_3D::RENDER_MANAGER_NO_3D;
    TARN_3D::RENDER_MANAGER_BASE::singleton = renderer;
    WM_WINDOW_MANAGER::create();
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    uint8_t no_window = 0, changed = 0;
    if (!manager->add_window(0, 1, {1024, 758}, {1024, 758}, {1024, 758}))
        return 1;
    manager->draw_window(0, 0, no_window, changed);
    WM_PAGE_MANAGER* pages = manager->get_page_manager(0);
    if (no_window || pages == nullptr)
        return 1;
    if (load_font_file(*FONT_MANAGER::get_instance(), "/usr/share/fonts/opentype/freefont/FreeMono.otf", 0) != 0)
        std::fprintf(stderr, "bench_text_box_refresh: FreeMono missing; widths are character counts\n");

    for (const char* name : {"TEXT_BOX_WORD", "TEXT_BOX_WORD_BOLD", "TEXT_BOX_WORD_ITALIC", "TEXT_BOX_WORD_BOLD_ITALIC",
                             "TEXT_BOX_GRID", "TEXT_BOX_SCROLLBAR", "TEXT_BOX_SEPARATOR", "TEXT_BOX_INFO"})
        add_style(name, 0xFFFFFFFF, 0);
    add_style("TEXT_BOX_BACKGROUND", 0xFFFFFFFF, WM_STYLE_SET::LEFT_JUSTIFY_TEXT);
    WM_PAGE_TOOL_MANAGER::get_instance()->sort_style_sets();

    const std::string text = make_text();
    auto* box = new TEXT_BOX(100, 100, 699, 599, text.c_str(), static_cast<int32_t>(text.size()), nullptr, 1, nullptr,
                             nullptr, nullptr, nullptr, 0);
    pages->get_area_object(0)->add_object(box, 0);
    manager->monitor(1);

    long per_refresh = 0;
    const double seconds = bench_support::best_seconds(5, [&] {
        const long before = allocations.load();
        box->refresh(0);
        per_refresh = allocations.load() - before;
    });
    std::printf("refresh of %zu bytes in %d rows: %.2f ms, %ld allocations (%.1f per row)\n", text.size(),
                box->grid != nullptr ? box->grid->row_count : 0, seconds * 1e3, per_refresh,
                box->grid != nullptr && box->grid->row_count > 0 ? static_cast<double>(per_refresh) / box->grid->row_count
                                                                 : 0.0);

    WM_WINDOW_MANAGER::shutdown();
    WM_WINDOW_MANAGER::destroy();
    delete renderer;
    TARN_3D::RENDER_MANAGER_BASE::singleton = nullptr;
    delete app;
    return 0;
}

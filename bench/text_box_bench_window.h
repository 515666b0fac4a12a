// What the text box benchmarks share: the launcher's 1024 x 758 window,
// drawn and focal, over the test application; FreeMono in font slot 0; and
// the text box's style sets in plain white 14-point text without gaps.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "testing/font_files.h"
#include "testing/winman_test_app.h"

#include <cstdio>
#include <cstdlib>

namespace text_box_bench
{
    inline void add_style(const char* name, uint32_t flags)
    {
        auto* style = new WM_STYLE_SET;
        style->set_name(name);
        style->fg_colour = COLOUR(0xFFFFFFFF);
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

    // Starts session and opens the window; its page manager, or null when
    // it could not be opened. name goes before the warning about a missing
    // font.
    inline WM_PAGE_MANAGER* open_window(WINMAN_SESSION& session, const char* name)
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("TARN_HEADLESS", "1", 1);
        session.start();
        WM_PAGE_MANAGER* pages = session.open_main_window(1024, 758);
        if (!pages)
            return nullptr;
        if (load_font_file(*FONT_MANAGER::get_instance(), "/usr/share/fonts/opentype/freefont/FreeMono.otf", 0) != 0)
            std::fprintf(stderr, "%s: FreeMono missing; widths are character counts\n", name);
        for (const char* style : {"TEXT_BOX_WORD", "TEXT_BOX_WORD_BOLD", "TEXT_BOX_WORD_ITALIC",
                                  "TEXT_BOX_WORD_BOLD_ITALIC", "TEXT_BOX_GRID", "TEXT_BOX_SCROLLBAR",
                                  "TEXT_BOX_SEPARATOR", "TEXT_BOX_INFO"})
            add_style(style, 0);
        add_style("TEXT_BOX_BACKGROUND", WM_STYLE_SET::LEFT_JUSTIFY_TEXT);
        WM_PAGE_TOOL_MANAGER::get_instance()->sort_style_sets();
        return pages;
    }
}

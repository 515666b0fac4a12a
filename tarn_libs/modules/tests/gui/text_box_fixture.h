// What the text box tests share: one drawn 800 x 500 window with the
// window manager and the test application, the fixed-width FreeMono in the
// default slot (every glyph one advance, so widths are multiples of it),
// style sets built in code, and pictures of the back buffer.
#pragma once

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/gui/text_box_word.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/linux/platform_state.h"
#include "tarn_libs/platform/code/tarn_application.h"
#include "testing/control_window.h"
#include "testing/font_files.h"
#include "testing/image_goldens.h"
#include "testing/window_input.h"
#include "testing/winman_test_app.h"

#include "host/shell.h"
#include "host/video.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// The window and its page, as the control tests of the window manager have
// them.
class TEXT_WINDOW_TEST : public ::testing::Test, public WINDOW_INPUT, public CONTROL_WINDOW
{
protected:
    void SetUp() override
    {
        session.start();
        app = session.app;
        renderer = session.renderer;
        manager = session.manager;
        pages = session.open_main_window();
        ASSERT_NE(pages, nullptr);
        back = manager->get_back_buffer(0);
        ASSERT_NE(back, nullptr);
        pages->set_background_colour(COLOUR(0xFF204060));
        fonts = FONT_MANAGER::get_instance();
        fonts->free_font(-1);
        fonts->default_font = 0;
        fonts->default_x_size = fonts->default_y_size = 18;
    }
    void TearDown() override
    {
        session.stop();
        fonts->free_font(-1);
    }

    void* input_window() override { return manager->get_window_handle(0); }
};

class TEXT_BOX_TEST : public TEXT_WINDOW_TEST
{
protected:
    static constexpr const char* FREE_MONO = "/usr/share/fonts/opentype/freefont/FreeMono.otf";
    static constexpr const char* FREE_SANS = "/usr/share/fonts/opentype/freefont/FreeSans.otf";

    void SetUp() override
    {
        TEXT_WINDOW_TEST::SetUp();
        ASSERT_EQ(load_font_file(*fonts, FREE_MONO, 0), 0);
        advance = fonts->get_string_width(0, SIZE, SIZE, "M", -1, 0);
        ASSERT_GT(advance, 0);
        ASSERT_EQ(fonts->get_string_width(0, SIZE, SIZE, "Mi .", -1, 0), 4 * advance) << "FreeMono is fixed-width";
        store = WM_PAGE_TOOL_MANAGER::get_instance();
        store->clear();
        TEXT_BOX::create_tag_object_callback = nullptr;
    }
    void TearDown() override
    {
        TEXT_BOX::create_tag_object_callback = nullptr;
        TEXT_WINDOW_TEST::TearDown();
        store->clear();
    }

    // The skin of the text box tests: plain words at SIZE, the styled
    // words in their own colours, a background with 4-pixel gaps (left
    // justified unless said), a grid without gaps.
    void add_text_box_skin(uint32_t background_flags = WM_STYLE_SET::LEFT_JUSTIFY_TEXT)
    {
        add_style("TEXT_BOX_WORD", [](WM_STYLE_SET& s) { word_style(s, 0xFFFFFFFF, 0); });
        add_style("TEXT_BOX_WORD_BOLD", [](WM_STYLE_SET& s) { word_style(s, 0xFFFFE040, 0); });
        add_style("TEXT_BOX_WORD_ITALIC", [](WM_STYLE_SET& s) { word_style(s, 0xFF80FFFF, 0); });
        add_style("TEXT_BOX_WORD_BOLD_ITALIC", [](WM_STYLE_SET& s) { word_style(s, 0xFFFF80FF, 0); });
        add_style("TEXT_BOX_BACKGROUND", [background_flags](WM_STYLE_SET& s) {
            s.bg_colour = COLOUR(0xFF102030);
            s.flags = background_flags;
            s.border_left_gap = s.border_right_gap = s.border_top_gap = s.border_bottom_gap = GAP;
            s.y_spacing = 2;
        });
        add_style("TEXT_BOX_GRID", [](WM_STYLE_SET& s) {
            s.bg_colour = COLOUR_INVISIBLE;
            s.flags = 0;
            s.border_left_gap = s.border_right_gap = s.border_top_gap = s.border_bottom_gap = 0;
            s.cell_left_gap = s.cell_right_gap = s.cell_top_gap = s.cell_bottom_gap = 0;
            s.x_spacing = s.y_spacing = 0;
        });
        add_style("TEXT_BOX_SCROLLBAR", [](WM_STYLE_SET& s) {
            s.grid_scrollbar_width = SCROLLBAR;
            s.scrollbar_slider_width = 10;
            s.scrollbar_button_width = 10;
        });
        add_style("TEXT_BOX_SEPARATOR", [](WM_STYLE_SET& s) {
            s.bg_colour = COLOUR(0xFFA0A0A0);
            s.font = 0;
            s.font_x_sz = s.font_y_sz = 2;
            s.border_left_gap = s.border_right_gap = s.border_top_gap = s.border_bottom_gap = 1;
        });
        add_style("TEXT_BOX_INFO", [](WM_STYLE_SET& s) { word_style(s, 0xFFC0C0C0, 0xFF000000); });
    }
    static void word_style(WM_STYLE_SET& s, uint32_t fg, uint32_t bg)
    {
        s.fg_colour = COLOUR(fg);
        s.bg_colour = COLOUR(bg);
        s.highlight_colour = COLOUR(0xFF4060C0);
        s.font = 0;
        s.font_x_sz = s.font_y_sz = SIZE;
        s.border_left_gap = s.border_right_gap = s.border_top_gap = s.border_bottom_gap = 0;
    }
    void add_style(const char* name, const std::function<void(WM_STYLE_SET&)>& shape)
    {
        auto* record = new WM_STYLE_SET;
        record->set_name(name);
        shape(*record);
        store->style_sets.add(record);
        store->sort_style_sets();
    }

    // A box whose lines are `columns` advances wide (the background's gaps
    // added), tall enough for `lines` rows.
    TEXT_BOX* make_box(const char* text, int32_t flags, int columns, int lines = 4, int32_t max_length = 0)
    {
        const int16_t w = static_cast<int16_t>(columns * advance + 2 * GAP);
        const int16_t h = static_cast<int16_t>(lines * SIZE + 2 * GAP);
        auto* box = new TEXT_BOX(20, 20, static_cast<int16_t>(20 + w - 1), static_cast<int16_t>(20 + h - 1), text,
                                 max_length, nullptr, flags, nullptr, nullptr, nullptr, nullptr, 0);
        area(0).add_object(box, 0);
        return box;
    }

    // A row as "text|text|...|" (each cell's text, the end cell last) and
    // its cells' laid-out widths in advances (the end cell left out), with
    // '.' for a width that is no whole number of advances.
    static std::string row_texts(const TEXT_BOX& box, int16_t row)
    {
        std::string out;
        const WM_GRID_ROW& line = *box.grid->rows[static_cast<size_t>(row)];
        for (int16_t c = 0; c < line.cell_count; ++c)
            out += std::string(static_cast<TEXT_BOX_WORD*>(line.cells[static_cast<size_t>(c)])->text) + "|";
        return out;
    }
    std::string row_widths(const TEXT_BOX& box, int16_t row) const
    {
        std::string out;
        const WM_GRID_ROW& line = *box.grid->rows[static_cast<size_t>(row)];
        for (int16_t c = 0; c + 1 < line.cell_count; ++c)
        {
            const int w = -line.ratios[static_cast<size_t>(c)];
            out += (c ? "," : "") + (w % advance == 0 ? std::to_string(w / advance) : std::string("."));
        }
        return out;
    }
    static TEXT_BOX_WORD* cell(const TEXT_BOX& box, int16_t column, int16_t row)
    {
        return static_cast<TEXT_BOX_WORD*>(box.grid->get_object(column, row));
    }

    static constexpr int16_t GAP = 4;
    static constexpr int16_t SCROLLBAR = 12;
    WM_PAGE_TOOL_MANAGER* store = nullptr;
};

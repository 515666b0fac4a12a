// What the GUI toolkit's control tests share: one drawn, focal 800 x 500
// window over the test application, the monospaced test font in slot 0, a
// skin store filled by the test with solid-colour style sets and
// constants, mouse input through the platform's event path, and pictures
// of the back buffer for a person to look at.
#pragma once

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/frameworks/base/windowed_application_framework.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/linux/platform_state.h"
#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform_windows.h"
#include "tarn_libs/platform/code/tarn_application.h"
#include "testing/control_window.h"
#include "testing/font_files.h"
#include "testing/image_goldens.h"
#include "testing/winman_test_app.h"

#include "host/events.h"
#include "host/shell.h"
#include "host/video.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class GUI_CONTROL_TEST : public ::testing::Test, public CONTROL_WINDOW
{
protected:
    static constexpr const char* MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

    void SetUp() override
    {
        session.start();
        host::set_test_clock(1000000);
        app = session.app;
        renderer = session.renderer;
        manager = session.manager;
        store->clear();
        fonts = FONT_MANAGER::get_instance();
        fonts->free_font(-1);
        ASSERT_EQ(load_font_file(*fonts, MONO, 0), 0);
        fonts->default_font = 0;
        fonts->default_x_size = SIZE;
        fonts->default_y_size = SIZE;
        advance = fonts->get_string_width(0, SIZE, SIZE, "a", -1, 0);
        ASSERT_GT(advance, 0);
        pages = session.open_main_window();
        ASSERT_NE(pages, nullptr);
        pages->set_background_colour(COLOUR(BACKDROP));
        back = manager->get_back_buffer(0);
        ASSERT_NE(back, nullptr);
        MOUSE::buttons = 0;
        MOUSE::x = MOUSE::y = -1;
        platform_state().mouse_x = platform_state().mouse_y = -1;
    }

    void TearDown() override
    {
        session.stop();
        store->clear();
        MOUSE::buttons = 0;
        fonts->free_font(-1);
    }

    // ---- the skin store
    // A style set of solid colours in the test font with the given border
    // gaps (all four the same), no cell gaps and no spacing.
    WM_STYLE_SET& add_style_set(const char* name, uint32_t background, int16_t gap = 0, uint32_t text = 0xFFFFFFFF)
    {
        auto* record = new WM_STYLE_SET;
        record->set_name(name);
        record->fg_colour = COLOUR(text);
        record->bg_colour = COLOUR(background);
        record->font = 0;
        record->font_x_sz = record->font_y_sz = SIZE;
        record->border_left_gap = record->border_right_gap = gap;
        record->border_top_gap = record->border_bottom_gap = gap;
        record->cell_left_gap = record->cell_right_gap = record->cell_top_gap = record->cell_bottom_gap = 0;
        record->x_spacing = record->y_spacing = 0;
        store->style_sets.add(record);
        store->sort_style_sets();
        return *record;
    }
    void add_constant(const char* name, int16_t value)
    {
        auto* record = new WM_PTM_CONSTANT_INFO;
        record->set_name(name);
        record->value = value;
        store->constants.add(record);
        store->sort_constants();
    }

    // ---- input, the way the desktop sends it
    void mouse(host::EVENT_KIND kind, int px, int py)
    {
        host::EVENT e;
        e.kind = kind;
        e.button = host::MOUSE_BUTTON_LEFT;
        e.x = px;
        e.y = py;
        e.window = manager->get_window_handle(0);
        dispatch_event(e);
    }
    void click(int px, int py)
    {
        mouse(host::EVENT_KIND::MOUSE_MOTION, px, py);
        pass();
        mouse(host::EVENT_KIND::MOUSE_DOWN, px, py);
        pass();
        mouse(host::EVENT_KIND::MOUSE_UP, px, py);
        pass();
    }

    static constexpr uint32_t BACKDROP = 0xFF204060;

    WM_PAGE_TOOL_MANAGER* store = WM_PAGE_TOOL_MANAGER::get_instance();
};

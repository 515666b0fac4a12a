// What the control tests share: one drawn 800 x 500 window, the monospaced
// test font in the default slot (every glyph the same advance, so text
// layout is exact), the test clock near the 32-bit wrap, input through the
// platform's event path; style sets built in code and pictures of the back
// buffer come with the window's parts (testing/control_window.h).
#pragma once

#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "testing/skin_fixture.h"
#include "tarn_libs/modules/tests/winman/wm_probe.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/linux/platform_state.h"
#include "tarn_libs/platform/code/mouse.h"
#include "testing/font_files.h"
#include "testing/image_goldens.h"
#include "testing/window_input.h"

#include "host/events.h"
#include "host/shell.h"

#include <cstdlib>
#include <string>

class CONTROL_TEST : public PAGE_TEST, public WINDOW_INPUT
{
public:
    static constexpr const char* MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    // 1 s before the 32-bit millisecond clock wraps.
    static constexpr uint64_t NEAR_WRAP = 0xFFFFFFFFull - 1000;

protected:
    void SetUp() override
    {
        PAGE_TEST::SetUp();
        fonts = FONT_MANAGER::get_instance();
        fonts->free_font(-1);
        ASSERT_EQ(load_font_file(*fonts, MONO, 0), 0);
        fonts->default_font = 0;
        fonts->default_x_size = 18;
        fonts->default_y_size = 18;
        advance = fonts->get_string_width(0, SIZE, SIZE, "a", -1, 0);
        ASSERT_GT(advance, 0);
        saved_delay = WM_SCREEN_OBJECT::hint_delay_time;
        WM_SCREEN_OBJECT::hint_style_set.clear();
        WM_SCREEN_OBJECT::hint_style_set.fg_colour = COLOUR(0xFF000000);
        WM_SCREEN_OBJECT::hint_style_set.bg_colour = COLOUR(0xFFFFFFC0);
        WM_SCREEN_OBJECT::hint_style_set.font_x_sz = SIZE;
        WM_SCREEN_OBJECT::hint_style_set.font_y_sz = SIZE;
        WM_SCREEN_OBJECT::hint_style_set.border_left_gap = 3;
        WM_SCREEN_OBJECT::hint_style_set.border_right_gap = 3;
        WM_SCREEN_OBJECT::hint_style_set.border_top_gap = 2;
        WM_SCREEN_OBJECT::hint_style_set.border_bottom_gap = 2;
        host::set_test_clock(NEAR_WRAP);
        open_window();
        pages->set_background_colour(COLOUR(0xFF204060));
        MOUSE::buttons = 0;
        MOUSE::x = MOUSE::y = -1;
        platform_state().mouse_x = platform_state().mouse_y = -1;
    }

    void TearDown() override
    {
        PAGE_TEST::TearDown();
        WM_SCREEN_OBJECT::hint_delay_time = saved_delay;
        WM_SCREEN_OBJECT::hint_style_set.clear();
        MOUSE::buttons = 0;
        fonts->free_font(-1);
    }

    // ---- input, the way the desktop sends it (WINDOW_INPUT)
    void* input_window() override { return manager->get_window_handle(0); }

    // ---- looking at pixels
    // The box of pixels in (x1, y1)-(x2, y2) that differ from colour.
    struct INK
    {
        int left = 10000, top = 10000, right = -1, bottom = -1;
        bool any() const { return right >= 0; }
    };
    INK ink(int x1, int y1, int x2, int y2, uint32_t colour) const
    {
        INK box;
        for (int py = y1; py <= y2; ++py)
            for (int px = x1; px <= x2; ++px)
                if (pixel(px, py) != colour)
                {
                    box.left = std::min(box.left, px);
                    box.right = std::max(box.right, px);
                    box.top = std::min(box.top, py);
                    box.bottom = std::max(box.bottom, py);
                }
        return box;
    }
    int16_t saved_delay = 500;
};

// What the control fixtures of the window-manager and GUI-toolkit suites
// hold alike: the window-manager session over the test application and its
// parts, window 0's page manager and back buffer, the font manager and the
// test font's advance, a plain style set, one pass, a pixel, and pictures
// of the back buffer for a person to look at (into $WM_PICTURE_DIR when it
// is set). A fixture derives from it beside ::testing::Test and fills the
// pointers in its SetUp.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "testing/image_goldens.h"
#include "testing/winman_test_app.h"

#include "host/shell.h"

#include <cstdint>
#include <cstdlib>
#include <string>

class CONTROL_WINDOW
{
public:
    // The test font's size in plain styles.
    static constexpr int16_t SIZE = 16;

    // A plain style: solid colours (white on dark blue), font slot 0 at
    // SIZE, the given border gaps on all four sides.
    static void plain_style(WM_STYLE_SET& style, int16_t gap = 2)
    {
        style.clear();
        style.fg_colour = COLOUR(0xFFFFFFFF);
        style.bg_colour = COLOUR(0xFF000080);
        style.font = 0;
        style.font_x_sz = style.font_y_sz = SIZE;
        style.border_left_gap = style.border_right_gap = style.border_top_gap = style.border_bottom_gap = gap;
    }

protected:
    WM_SCREEN_OBJECT& area(int i = 0) { return *pages->get_area_object(static_cast<int16_t>(i)); }
    // A pass of the whole window manager, presenting.
    WM_MESG pass() { return manager->monitor(1); }
    // One pass after the clock moved on by ms.
    WM_MESG pass_after(uint32_t ms)
    {
        host::advance_test_clock(ms);
        return pass();
    }
    uint32_t pixel(int px, int py) const { return back->row(py)[px].argb; }
    void save_picture(const char* name) const
    {
        if (const char* folder = std::getenv("WM_PICTURE_DIR"))
            image_goldens::write_png(*back, std::string(folder) + "/" + name + ".png");
    }

    WINMAN_SESSION session;
    WM_TEST_APP* app = nullptr;
    RECORDING_RENDER_MANAGER* renderer = nullptr;
    WM_WINDOW_MANAGER* manager = nullptr;
    WM_PAGE_MANAGER* pages = nullptr;
    IMAGE* back = nullptr;
    FONT_MANAGER* fonts = nullptr;
    // The test font's advance at SIZE, where a fixture loads it.
    int advance = 0;
};

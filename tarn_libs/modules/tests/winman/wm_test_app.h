// The window-manager tests' fixture: each test gets a fresh platform state,
// the test application (testing/winman_test_app.h), a recording render
// manager and a window manager.
#pragma once

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/frameworks/base/windowed_application_framework.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/linux/platform_state.h"
#include "tarn_libs/platform/code/platform_windows.h"
#include "tarn_libs/platform/code/tarn_application.h"
#include "testing/control_window.h"
#include "testing/image_goldens.h"
#include "testing/winman_test_app.h"

#include "host/shell.h"
#include "host/video.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// A pixel as the window shows it, 0xFFRRGGBB; 0 when it cannot be read.
inline uint32_t shown_pixel(void* handle, int x, int y)
{
    uint32_t rgb = 0;
    return host::read_window_pixel(handle, x, y, rgb) ? 0xFF000000u | rgb : 0;
}

// With WM_PICTURE_DIR set, what a window shows is written there as
// <name>.png for a person to look at (reading a whole window back takes
// seconds, so only then).
inline void save_window_picture(void* handle, const char* name)
{
    const char* folder = std::getenv("WM_PICTURE_DIR");
    if (folder == nullptr)
        return;
    IMAGE picture;
    const host::VIDEO_RECT bounds = host::window_bounds(handle);
    picture.reset(static_cast<int16_t>(bounds.w), static_cast<int16_t>(bounds.h));
    for (int y = 0; y < bounds.h; ++y)
        for (int x = 0; x < bounds.w; ++x)
            picture.row(y)[x] = COLOUR(shown_pixel(handle, x, y));
    image_goldens::write_png(picture, std::string(folder) + "/" + name + ".png");
}

// Each test: a fresh platform state and desktop, the test application, a
// recording render manager and a window manager; all gone afterwards.
class WINMAN_TEST : public ::testing::Test, public CONTROL_WINDOW
{
protected:
    static constexpr host::VIDEO_RECT DESKTOP{0, 0, 1280, 800};
    static constexpr host::VIDEO_RECT USABLE{0, 30, 1280, 770};

    void SetUp() override
    {
        session.start();
        host::set_test_desktop(DESKTOP, USABLE);
        app = session.app;
        renderer = session.renderer;
        manager = session.manager;
    }

    void TearDown() override
    {
        session.stop();
    }

    // Adds window index with one area at size, minimum and maximum the same
    // unless given.
    bool add(char index, OPEN_GRAPHICS_SIZES size, OPEN_GRAPHICS_SIZES minimum = {-2, -2},
             OPEN_GRAPHICS_SIZES maximum = {-2, -2})
    {
        if (minimum.width == -2)
            minimum = size;
        if (maximum.width == -2)
            maximum = size;
        return manager->add_window(index, 1, size, minimum, maximum) != 0;
    }

    // draw_window; false when the slot was empty.
    bool draw(char index, uint8_t hidden = 0, uint8_t* display_changed = nullptr)
    {
        uint8_t no_window = 0, changed = 0;
        manager->draw_window(index, hidden, no_window, changed);
        if (display_changed)
            *display_changed = changed;
        return !no_window;
    }

};

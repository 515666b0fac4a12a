// A small windowed application for the window-manager tests: it forwards
// the platform's window operations to WM_WINDOW_MANAGER the way the
// windowed framework does, so the platform finds back buffers, indices and
// focus through the manager. (The framework itself lies above the GUI
// toolkit, out of these tests' reach; without one running, the window
// manager takes the program's minimum window size from the framework's
// initial_min_window_dimensions, which set_min_size sets.) The fixture gives each test a fresh platform
// state, this application, a render manager and a window manager.
#pragma once

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/frameworks/windowed_application_framework.h"
#include "tarn_libs/modules/code/winman/wm_window_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/linux/platform_state.h"
#include "tarn_libs/platform/code/platform_windows.h"
#include "tarn_libs/platform/code/tarn_application.h"
#include "testing/image_goldens.h"

#include "host/shell.h"
#include "host/video.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

class WM_TEST_APP : public TARN_APPLICATION, public TARN_WINDOWED_APPLICATION
{
public:
    bool monitor() override { return true; }

    static WM_WINDOW_MANAGER* wm() { return WM_WINDOW_MANAGER::get_instance(); }
    static char index_of(void* handle) { return wm() ? static_cast<char>(wm()->get_window_index(handle)) : 0; }
    static WM_WINDOW* window_of(void* handle) { return handle && wm() ? wm()->get_window(index_of(handle)) : nullptr; }

    void handle_window_restored(void* handle) override
    {
        if (WM_WINDOW* w = window_of(handle))
            if (w->state == WM_WINDOW::HIDDEN || w->state == WM_WINDOW::MINIMISED)
                w->state = WM_WINDOW::SHOWN;
    }
    void handle_window_minimised(void* handle) override
    {
        if (WM_WINDOW* w = window_of(handle))
            w->minimise();
    }
    void handle_window_resized(void* handle, OPEN_GRAPHICS_SIZES size) override
    {
        resized_indices.push_back(index_of(handle));
        if (WM_WINDOW* w = window_of(handle); w && first_window_drawn)
            w->size = size;
    }
    void handle_desktop_size_changed(OPEN_GRAPHICS_SIZES size) override
    {
        if (wm())
            wm()->set_min_dimensions(0, size);
    }
    OPEN_GRAPHICS_SIZES get_window_minimum_size(void* handle) override
    {
        return handle && wm() ? wm()->get_min_dimensions(index_of(handle)) : OPEN_GRAPHICS_SIZES{-1, -1};
    }
    OPEN_GRAPHICS_SIZES get_window_maximum_size(void* handle) override
    {
        return handle && wm() ? wm()->get_max_dimensions(index_of(handle)) : OPEN_GRAPHICS_SIZES{-1, -1};
    }
    void handle_paint_window(void*, uint8_t) override {}
    void lock_backbuffer(int index, int thread, uint8_t flag) override
    {
        if (TARN_3D::RENDER_MANAGER_BASE* r = TARN_3D::RENDER_MANAGER_BASE::get())
            r->lock_backbuffer(index, thread, flag);
    }
    void unlock_backbuffer(int index) override
    {
        if (TARN_3D::RENDER_MANAGER_BASE* r = TARN_3D::RENDER_MANAGER_BASE::get())
            r->unlock_backbuffer(index);
    }
    void set_focal_window(void* handle) override
    {
        if (wm())
            wm()->set_window_as_focal_window(handle);
    }
    void* get_focal_window() override
    {
        return wm() && wm()->focal_window >= 0 ? wm()->get_window_handle(wm()->focal_window) : nullptr;
    }
    IMAGE* get_window_backbuffer(void* handle) override
    {
        return handle && wm() ? wm()->get_back_buffer(index_of(handle)) : nullptr;
    }
    void* get_data_for_back_buffer(IMAGE* image) override
    {
        return image && wm() ? wm()->get_back_buffer_data(static_cast<char>(wm()->get_window_index(image))) : nullptr;
    }
    void set_data_for_back_buffer(IMAGE* image, void* data) override
    {
        if (wm())
            wm()->set_back_buffer_data(image, data);
    }
    IMAGE* get_backbuffer_from_index(char index) override { return wm() ? wm()->get_back_buffer(index) : nullptr; }
    void handle_window_closed(void* handle) override
    {
        if (!handle || !wm())
            return;
        const char index = index_of(handle);
        if (index == WM_WINDOW_MANAGER::ALERTS_WINDOW)
            wm()->remove_window(index);
        else
            wm()->close_window(index);
    }
    int get_window_index(void* handle) override { return index_of(handle); }
    bool get_is_full_screen() override { return wm() && wm()->full_screen_active; }
    void set_is_full_screen(bool on) override
    {
        if (wm())
            wm()->full_screen_active = on;
    }
    void handle_window_moved(void* handle, int16_t x, int16_t y) override
    {
        if (WM_WINDOW* w = window_of(handle))
            if (w->state != WM_WINDOW::HIDDEN && w->state != WM_WINDOW::MINIMISED)
                w->set_coordinates(x, y);
    }
    bool is_floating_window(char index) override { return index == 3 || index == 4; }
    bool is_handle_to_floating_window(void* handle) override { return handle && index_of(handle) == 3; }
    bool is_display_mode_suitable(int16_t, int16_t, int16_t, int16_t) override { return true; }
    DISPLAY_SETTINGS get_display_settings() override { return WINDOWED_APPLICATION_FRAMEWORK::default_display_settings; }

    // The program's minimum window size, as the window manager reads it
    // without a framework; the fixture puts it back.
    void set_min_size(OPEN_GRAPHICS_SIZES size) { WINDOWED_APPLICATION_FRAMEWORK::initial_min_window_dimensions = size; }

    // The manager's index of each window the platform reported resized.
    std::vector<int> resized_indices;
};

// A render manager that counts what the window manager asks of it and can
// refuse back-buffer locks.
class RECORDING_RENDER_MANAGER : public TARN_3D::RENDER_MANAGER_NO_3D
{
public:
    bool lock_backbuffer(int index, THREAD_ID thread, uint8_t flag) override
    {
        locks.push_back(index);
        threads.push_back(thread);
        (void)flag;
        return refuse_index != index;
    }
    void unlock_backbuffer(int index) override { unlocks.push_back(index); }
    void add_window(WM_WINDOW&) const override { ++added; }
    void pause_render_thread() override { log += "pause "; }
    void resume_render_thread() override { log += "resume "; }
    void render_window(WM_WINDOW& window, bool flag) override
    {
        ++presented;
        RENDER_MANAGER_NO_3D::render_window(window, flag);
    }

    std::vector<int> locks, unlocks, threads;
    int refuse_index = -100;
    mutable int added = 0;
    int presented = 0;
    std::string log;
};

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
class WINMAN_TEST : public ::testing::Test
{
protected:
    static constexpr host::VIDEO_RECT DESKTOP{0, 0, 1280, 800};
    static constexpr host::VIDEO_RECT USABLE{0, 30, 1280, 770};

    void SetUp() override
    {
        TARN_APPLICATION::shutdown();
        platform_state() = PLATFORM_STATE{};
        host::set_test_desktop(DESKTOP, USABLE);
        TARN_WINDOWED_APPLICATION::use_external_rendering = 0;
        TARN_WINDOWED_APPLICATION::first_window_drawn = 0;
        app = new WM_TEST_APP;
        renderer = new RECORDING_RENDER_MANAGER;
        TARN_3D::RENDER_MANAGER_BASE::singleton = renderer;
        WM_WINDOW_MANAGER::create();
        manager = WM_WINDOW_MANAGER::get_instance();
    }

    void TearDown() override
    {
        WM_WINDOW_MANAGER::shutdown();
        WM_WINDOW_MANAGER::destroy();
        delete renderer;
        TARN_3D::RENDER_MANAGER_BASE::singleton = nullptr;
        TARN_APPLICATION::shutdown();
        WINDOWED_APPLICATION_FRAMEWORK::initial_min_window_dimensions = {1024, 758};
        host::set_test_desktop({}, {});
        host::clear_test_clock();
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

    WM_TEST_APP* app = nullptr;
    RECORDING_RENDER_MANAGER* renderer = nullptr;
    WM_WINDOW_MANAGER* manager = nullptr;
};

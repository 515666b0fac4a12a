// A small windowed application for programs that drive the window manager
// without its framework (tests and benchmarks): it forwards the platform's
// window operations to WM_WINDOW_MANAGER the way the windowed framework
// does, so the platform finds back buffers, indices and focus through the
// manager; and a render manager that counts what the manager asks of it.
#pragma once

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/frameworks/base/windowed_application_framework.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/linux/platform_state.h"
#include "tarn_libs/platform/code/platform_windows.h"
#include "tarn_libs/platform/code/tarn_application.h"

#include "host/shell.h"
#include "host/video.h"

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
    DISPLAY_SETTINGS get_display_settings() override
    {
        return WINDOWED_APPLICATION_FRAMEWORK::default_display_settings;
    }

    // The program's minimum window size, as the window manager reads it
    // without a framework (the framework itself lies above the GUI
    // toolkit); the window-manager tests' fixture puts it back.
    void set_min_size(OPEN_GRAPHICS_SIZES size)
    {
        WINDOWED_APPLICATION_FRAMEWORK::initial_min_window_dimensions = size;
    }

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

// The window manager running over the test application, as a windowed
// program runs it: a fresh platform state and a 1280 x 800 desktop, the
// application, a recording render manager and the manager; stop() takes
// them down and puts back what they changed. open_main_window() adds the
// usual 800 x 500 main window, drawn and focal.
class WINMAN_SESSION
{
public:
    void start()
    {
        TARN_APPLICATION::shutdown();
        platform_state() = PLATFORM_STATE{};
        host::set_test_desktop({0, 0, 1280, 800}, {0, 30, 1280, 770});
        TARN_WINDOWED_APPLICATION::use_external_rendering = 0;
        TARN_WINDOWED_APPLICATION::first_window_drawn = 0;
        app = new WM_TEST_APP;
        renderer = new RECORDING_RENDER_MANAGER;
        TARN_3D::RENDER_MANAGER_BASE::singleton = renderer;
        WM_WINDOW_MANAGER::create();
        manager = WM_WINDOW_MANAGER::get_instance();
    }

    void stop()
    {
        WM_WINDOW_MANAGER::shutdown();
        WM_WINDOW_MANAGER::destroy();
        delete renderer;
        renderer = nullptr;
        TARN_3D::RENDER_MANAGER_BASE::singleton = nullptr;
        TARN_APPLICATION::shutdown();
        app = nullptr;
        manager = nullptr;
        WINDOWED_APPLICATION_FRAMEWORK::initial_min_window_dimensions = {1024, 758};
        host::set_test_desktop({}, {});
        host::clear_test_clock();
    }

    // Window 0 (800 x 500 unless asked otherwise) with one area, drawn and
    // focal; its page manager, or null when it could not be opened.
    WM_PAGE_MANAGER* open_main_window(int16_t width = 800, int16_t height = 500)
    {
        if (!manager->add_window(0, 1, {width, height}, {width, height}, {width, height}))
            return nullptr;
        uint8_t no_window = 0, changed = 0;
        manager->draw_window(0, 0, no_window, changed);
        if (no_window)
            return nullptr;
        manager->set_window_as_focal_window(static_cast<char>(0));
        return manager->get_page_manager(0);
    }

    WM_TEST_APP* app = nullptr;
    RECORDING_RENDER_MANAGER* renderer = nullptr;
    WM_WINDOW_MANAGER* manager = nullptr;
};

// WINDOWED_APPLICATION_FRAMEWORK: the base framework made a windowed
// program. It owns the window manager and the one GUI_SKIN, and answers the
// platform's window operations by forwarding them to the window manager.
//
// Two libraries hold it. The statics that the window manager itself reads
// (the default display setting, the program's minimum window size) and the
// skin accessor live with the base framework (frameworks/base/), below the
// window manager; the window operations, which use the window manager and
// the skin, live in tarn_app_frameworks (frameworks/app/windowed_
// application_framework_windows.cpp), above the GUI toolkit.
//
// Main thread only: the platform's event loop and its ticks. With no
// window manager, a null handle or a handle that names no window, every
// window operation does nothing or answers its neutral value (0, null,
// false, 65535 x 65535 for the size questions).
#pragma once

#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/platform/code/tarn_windowed_application.h"

#include <cstdint>

class GUI_SKIN;

class WINDOWED_APPLICATION_FRAMEWORK : public TARN_WINDOWED_APPLICATION, public BASE_APPLICATION_FRAMEWORK
{
public:
    // Deletes the skin and destroys the window manager.
    ~WINDOWED_APPLICATION_FRAMEWORK() override;

    void handle_window_restored(void* window) override;
    void handle_window_minimised(void* window) override;
    // Ignored until the first window has been presented.
    void handle_window_resized(void* window, OPEN_GRAPHICS_SIZES size) override;
    void handle_desktop_size_changed(OPEN_GRAPHICS_SIZES size) override;
    OPEN_GRAPHICS_SIZES get_window_minimum_size(void* window) override;
    OPEN_GRAPHICS_SIZES get_window_maximum_size(void* window) override;
    // Brings the window's background and back buffer to the window's size
    // once per size; not immediate, nothing while the skin is not loaded.
    void handle_paint_window(void* window, uint8_t immediate) override;
    void lock_backbuffer(int window_index, int wait, uint8_t flag) override;
    void unlock_backbuffer(int window_index) override;
    void set_focal_window(void* window) override;
    void* get_focal_window() override;
    IMAGE* get_window_backbuffer(void* window) override;
    void* get_data_for_back_buffer(IMAGE* image) override;
    void set_data_for_back_buffer(IMAGE* image, void* data) override;
    IMAGE* get_backbuffer_from_index(char window_index) override;
    // The desktop-alerts window leaves the window manager; any other closes.
    void handle_window_closed(void* window) override;
    int get_window_index(void* window) override;
    bool get_is_full_screen() override;
    void set_is_full_screen(bool full_screen) override;
    void handle_window_moved(void* window, int16_t x, int16_t y) override;
    bool is_floating_window(char window_index) override;
    bool is_handle_to_floating_window(void* window) override;
    // 32 bits, at least the minimum window size, and not listed yet.
    bool is_display_mode_suitable(int16_t refresh_rate, int16_t bits, int16_t width, int16_t height) override;
    DISPLAY_SETTINGS get_display_settings() override;

    // True while there is no skin or it has not loaded.
    virtual bool abort_window_redraw();
    // The program lays out its window's areas (resized set after a size
    // change).
    virtual void initialize_areas(uint8_t resized, char window_index) = 0;

    // The running framework's skin; null while no windowed framework lives
    // (before its construction and from the start of its destruction).
    static GUI_SKIN* get_global_gui_skin();
    // A new skin into gui_skin (one already there is kept, not deleted:
    // for use after delete_global_gui_skin).
    void create_global_gui_skin();
    void delete_global_gui_skin();

    // The running windowed framework, or null.
    static WINDOWED_APPLICATION_FRAMEWORK* get_running();

    // The running framework's minimum window size; the initial 1024 x 758
    // without one, so that the window manager sizes its main window the
    // same with or without a framework. The setter does nothing without one.
    static OPEN_GRAPHICS_SIZES get_min_window_size();
    static void set_min_window_size(OPEN_GRAPHICS_SIZES size);
    // The running framework's minimum back to initial_min_window_dimensions;
    // nothing without one.
    static void update_initial_min_window_dimensions();
    static void set_default_display_settings(DISPLAY_SETTINGS settings);

    // 60 Hz, 32 bits, 1024 x 768 at program start.
    static DISPLAY_SETTINGS default_display_settings;
    // 1024 x 758 at program start, and again at the first construction.
    static OPEN_GRAPHICS_SIZES initial_min_window_dimensions;

    GUI_SKIN* gui_skin = nullptr;
    // Set once a paint has brought the window to its size; a size change
    // clears it.
    uint8_t window_painted = 0;
    char bit_depth = 0;
    // The smallest window the program accepts: 1024 x 758 whatever the
    // constructor is given.
    OPEN_GRAPHICS_SIZES min_window_size{1024, 758};

protected:
    // Registers the application object (base framework), creates the
    // window manager and the skin.
    WINDOWED_APPLICATION_FRAMEWORK(char bit_depth, OPEN_GRAPHICS_SIZES size);

private:
    // Set by the constructor, cleared by the destructor: the skin accessor
    // and the window manager's size questions need no type test of the
    // application object, and find nothing while it is being torn down.
    static WINDOWED_APPLICATION_FRAMEWORK* running;
    static bool constructed_before;
};

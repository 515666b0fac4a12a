// TARN_WINDOWED_APPLICATION: how the platform's window, input and
// presentation code reaches a windowed program's window manager. A windowed
// program's application class derives from it besides TARN_APPLICATION; the
// platform finds it on the registered application object by a cross-cast
// and does no window work when the object is not windowed.
//
// A window is the platform's window handle (host/video.h), passed as void*;
// the data of a back buffer is the surface that holds its pixels.
#pragma once

#include <cstdint>

class IMAGE;

// A width and height, or an x and y; -1 is "not set".
struct OPEN_GRAPHICS_SIZES
{
    int16_t width = -1;
    int16_t height = -1;
};

struct DISPLAY_SETTINGS
{
    uint16_t refresh_rate = 0;
    uint16_t colour_depth = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};

class TARN_WINDOWED_APPLICATION
{
public:
    virtual ~TARN_WINDOWED_APPLICATION();

    virtual void handle_window_restored(void* window) = 0;
    virtual void handle_window_minimised(void* window) = 0;
    virtual void handle_window_resized(void* window, OPEN_GRAPHICS_SIZES size) = 0;
    virtual void handle_desktop_size_changed(OPEN_GRAPHICS_SIZES size) = 0;
    // Members -1: no minimum.
    virtual OPEN_GRAPHICS_SIZES get_window_minimum_size(void* window) = 0;
    virtual OPEN_GRAPHICS_SIZES get_window_maximum_size(void* window) = 0;
    virtual void handle_paint_window(void* window, uint8_t flag) = 0;
    virtual void lock_backbuffer(int window_index, int wait, uint8_t flag) = 0;
    virtual void unlock_backbuffer(int window_index) = 0;
    virtual void set_focal_window(void* window) = 0;
    virtual void* get_focal_window() = 0;
    // Null: the window has none.
    virtual IMAGE* get_window_backbuffer(void* window) = 0;
    virtual void* get_data_for_back_buffer(IMAGE* image) = 0;
    virtual void set_data_for_back_buffer(IMAGE* image, void* data) = 0;
    virtual IMAGE* get_backbuffer_from_index(char window_index) = 0;
    virtual void handle_window_closed(void* window) = 0;
    virtual int get_window_index(void* window) = 0;
    virtual bool get_is_full_screen() = 0;
    virtual void set_is_full_screen(bool full_screen) = 0;
    virtual void handle_window_moved(void* window, int16_t x, int16_t y) = 0;
    virtual bool is_floating_window(char window_index) = 0;
    virtual bool is_handle_to_floating_window(void* window) = 0;
    virtual bool is_display_mode_suitable(int16_t refresh_rate, int16_t bits, int16_t width, int16_t height) = 0;
    virtual DISPLAY_SETTINGS get_display_settings() = 0;

    // The registered application object as a windowed one; null when there
    // is none or it is not windowed.
    static TARN_WINDOWED_APPLICATION* get_instance();

    // Set: swap_screens presents nothing (someone else renders).
    static uint8_t use_external_rendering;
    // Set by the window manager once its first window has been presented.
    static uint8_t first_window_drawn;
};

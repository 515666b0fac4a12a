// The program's windows: opening, re-configuring, presenting and closing
// them, each with a back buffer (an IMAGE whose 32-bit pixels live in a
// surface of the window layer), and the desktop's size. The window manager
// calls these on the main thread; the back buffer of a window and the
// surface of a back buffer are found through TARN_WINDOWED_APPLICATION.
#pragma once

#include "tarn_libs/platform/code/tarn_windowed_application.h"

#include <cstdint>

class IMAGE;
class PTRARRAY;
class UDisplayState;

struct OPEN_GRAPHICS_SETTINGS
{
    const char* title = nullptr;  // null: no title
    int16_t width = -1;           // -1: the desktop's
    int16_t height = -1;
    uint8_t full_screen = 0;
    uint8_t hidden = 0;
    uint8_t is_main_window = 0;  // not read here
    char window_index = -1;      // the window manager's index; -1 none
    OPEN_GRAPHICS_SIZES minimum;
    OPEN_GRAPHICS_SIZES maximum;  // not used in full-screen mode
    int16_t x = -1;  // content position; both -1 (or below 1): centred. Written back.
    int16_t y = -1;
    int16_t reserved[2] = {-1, -1};
};

// Opens a new window (window null) or re-configures window; returns it, or
// null when it could not be opened at that size or the application is not
// windowed. width and height receive the content size. The first window
// opened while there is no main window becomes the main window; failing to
// open that one is fatal.
void* open_graphics(void* window, OPEN_GRAPHICS_SETTINGS& settings, int16_t& width, int16_t& height);
void* open_graphics(void* window, const char* title, int16_t& width, int16_t& height, OPEN_GRAPHICS_SIZES size,
                    uint8_t full_screen);

// Binds image to a new black surface of width x height, all of it dirty;
// nothing when it already measures that and still has its surface.
void create_back_buffer(IMAGE* image, int16_t width, int16_t height);
// Copies the dirty rectangle of the window's back buffer to the screen and
// clears it. Without a window there is nothing to copy to.
void swap_screens(void* window, char window_index);
void close_window(void* window);
// Retitles an open window: the system's 8-bit text (Latin-1 with escape
// runs), as open_graphics takes it; null is the empty title. Nothing
// without a window.
void set_window_title(void* window, const char* title);
void show_window(void* window);
void hide_window(void* window);
void move_window(void* window, int16_t x, int16_t y, int16_t width, int16_t height);
void platform_bring_window_to_front(void* window, uint8_t minimised);
// Draws the user's attention: mode -1 until a window is activated or
// clicked, anything else briefly. Replaces an earlier request.
void notify_window(void* window, char mode);

OPEN_GRAPHICS_SIZES platform_get_desktop_size(uint8_t unused);
// The desktop size seen by the first open_graphics; -1 before it.
OPEN_GRAPHICS_SIZES platform_get_original_desktop_dimensions();
// Where windows may start: below the desktop's top panels.
OPEN_GRAPHICS_SIZES platform_get_window_start_positions();
// No display modes are listed on this platform.
void get_list_of_supported_display_settings(PTRARRAY& list);
void reset_display();

// The platform's full-screen state.
UDisplayState& platform_display_state();

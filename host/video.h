// Windows on the desktop: SDL windows whose pixels come from 32-bit
// back-buffer surfaces, presentation of a rectangle of such a surface, the
// desktop's geometry, full-screen mode and requests for the user's
// attention.
//
// Promises:
// - SDL video starts at the first call that needs it, never before, so a
//   program that opens no window needs no display.
// - Headless (TARN_HEADLESS set to anything but "" or "0", the one way to
//   ask for it): every call works the same against SDL's off-screen dummy
//   driver, whose window pixels read_window_pixel reads back.
// - Not headless and no display to be had (none answers, or SDL would only
//   start an off-screen driver, as SDL_VIDEODRIVER=dummy asks): the first
//   call that needs video says so on stderr and ends the process with
//   status 1, since windows nobody sees would wait for ever on a click.
// - A window handle is an SDL_Window*, a surface handle an SDL_Surface*;
//   above host/ both are opaque. A surface's pixels are 0xAARRGGBB words in
//   host order (IMAGE's layout) and are copied without blending.
// - Main thread only.
#pragma once

#include <cstdint>

namespace host
{
    struct VIDEO_RECT
    {
        int32_t x = 0, y = 0, w = 0, h = 0;
    };

    // Starts SDL video (and its events) once; false when a headless run
    // could not start the off-screen driver. Without a display and not
    // headless it does not return (see above).
    bool start_video();
    bool video_started();
    // Told the reason (the text after "no display could be opened") just
    // before start_video ends the process for want of a display, so that
    // a program can keep it in its log; null: nobody is.
    void set_no_display_reporter(void (*reporter)(const char* why));
    // An SDL video driver whose windows nobody sees ("dummy", "offscreen");
    // false for null.
    bool is_off_screen_driver(const char* driver);
    // The socket of the X display that this process's open windows are on,
    // for a wait that sleeps until the display has something to say; -1
    // with no window open or on a display reached otherwise.
    int display_socket();
    // Events that the display library has already read from that socket
    // (while it waited for an answer, say) and not yet handed to SDL: a
    // sleep on the socket would not see them.
    bool display_has_read_ahead();

    // The main display: its whole area, the part that panels and docks
    // leave free, and its bits per pixel. Start video when needed.
    VIDEO_RECT desktop_bounds();
    VIDEO_RECT usable_bounds();
    int32_t desktop_depth();
    // Test seam: fixed geometry in place of the display's; w 0 clears it.
    void set_test_desktop(const VIDEO_RECT& desktop, const VIDEO_RECT& usable);

    int32_t display_count();
    VIDEO_RECT display_bounds(int32_t display);
    // The display holding most of the window; 0 (the main one) when unknown.
    int32_t window_display(void* window);

    // A window that is not shown yet; title is UTF-8. Null on failure.
    void* create_window(const char* title, const VIDEO_RECT& content, bool borderless, bool resizable);
    void destroy_window(void* window);
    void show_window(void* window);
    void hide_window(void* window);
    void raise_window(void* window);
    void set_window_title(void* window, const char* title);
    // The window's title as UTF-8; "" without a window.
    const char* window_title(void* window);
    void set_window_style(void* window, bool borderless, bool resizable);
    void move_window(void* window, int32_t x, int32_t y);
    void resize_window(void* window, int32_t w, int32_t h);
    void set_window_minimum_size(void* window, int32_t w, int32_t h);
    // Position and size of the content area.
    VIDEO_RECT window_bounds(void* window);
    bool window_shown(void* window);

    // Full-screen at the display mode nearest to w x h, or back to a
    // window. False when the desktop refused.
    bool set_window_full_screen(void* window, bool on, int32_t w, int32_t h);
    // The size of the display mode the window takes in full-screen mode.
    VIDEO_RECT full_screen_size(void* window);

    // Drawing the user's attention: until the window gets the focus, or
    // briefly; cancel ends a request.
    enum class ATTENTION : uint8_t
    {
        NONE,
        BRIEFLY,
        UNTIL_FOCUSED,
        CANCELLED
    };
    void request_attention(void* window, ATTENTION how);
    // What was asked last (for tests: the dummy driver cannot flash).
    ATTENTION last_attention();

    // A back-buffer surface of w x h pixels; null when w or h is below 1 or
    // memory is short.
    void* create_surface(int32_t w, int32_t h);
    void free_surface(void* surface);
    uint32_t* surface_pixels(void* surface);
    int32_t surface_pitch(void* surface);  // bytes per row

    // Copies rect of surface to the same place in the window and shows it.
    bool present(void* window, void* surface, const VIDEO_RECT& rect);
    // A pixel as the window shows it, 0x00RRGGBB.
    bool read_window_pixel(void* window, int32_t x, int32_t y, uint32_t& rgb);
}

// Windows with back buffers on host/video: opening and re-configuring them,
// presenting dirty rectangles, closing, and the desktop's geometry.
#include "tarn_libs/platform/code/platform_windows.h"

#include "tarn_libs/platform/code/colour.h"
#include "tarn_libs/platform/code/escape_runs.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/linux/platform_state.h"
#include "tarn_libs/platform/code/linux/udisplaystate.h"
#include "tarn_libs/platform/code/platform.h"

#include "host/unicode.h"
#include "host/video.h"

#include <algorithm>
#include <string>

namespace
{
    // The system's 8-bit text (Latin-1 with escape runs) as the desktop's UTF-8.
    std::string title_text(const char* title)
    {
        return host::utf16_to_utf8(decode_escape_runs(title ? title : ""));
    }

    // Keeps the window's top on the usable part of the desktop and some of
    // it in view across.
    void constrain_to_screen(void* window)
    {
        const host::VIDEO_RECT usable = host::usable_bounds();
        const host::VIDEO_RECT bounds = host::window_bounds(window);
        const int32_t x = std::min(std::max(bounds.x, usable.x - bounds.w + 1), usable.x + usable.w - 1);
        const int32_t y = std::min(std::max(bounds.y, usable.y), usable.y + usable.h - 1);
        if (x != bounds.x || y != bounds.y)
            host::move_window(window, x, y);
    }
}

void select_window(void* window)
{
    host::raise_window(window);
    platform_state().front_window = window;
}

void end_attention_request()
{
    PLATFORM_STATE& state = platform_state();
    if (state.attention_pending)
        host::request_attention(state.attention_window, host::ATTENTION::CANCELLED);
    state.attention_pending = false;
    state.attention_window = nullptr;
}

UDisplayState& platform_display_state()
{
    static UDisplayState display_state(0);
    return display_state;
}

namespace
{
    // The content size open_graphics asks for: the request, the desktop's
    // for -1, within minimum and maximum, and in a window no taller than the
    // desktop's free area. False when no size meets the limits or an image
    // could not hold it.
    bool size_window(const OPEN_GRAPHICS_SETTINGS& settings, const host::VIDEO_RECT& desktop, bool full_screen,
                     int32_t& w, int32_t& h)
    {
        w = settings.width == -1 ? desktop.w : settings.width;
        h = settings.height == -1 ? desktop.h : settings.height;
        const OPEN_GRAPHICS_SIZES minimum = settings.minimum, maximum = settings.maximum;
        if (minimum.width != -1)
            w = std::max<int32_t>(w, minimum.width);
        if (minimum.height != -1)
            h = std::max<int32_t>(h, minimum.height);
        if (!full_screen)
        {
            if (maximum.width != -1)
                w = std::min<int32_t>(w, maximum.width);
            if (maximum.height != -1)
                h = std::min<int32_t>(h, maximum.height);
            h = std::min(h, host::usable_bounds().h);
        }

        if ((minimum.width != -1 && minimum.width > w) || (minimum.height != -1 && minimum.height > h))
            return false;
        if (!full_screen &&
            ((maximum.width != -1 && maximum.width < w) || (maximum.height != -1 && maximum.height < h)))
            return false;
        return w >= 1 && h >= 1 && w <= IMAGE::MAX_WIDTH && h <= IMAGE::MAX_HEIGHT;
    }

    // Where the content's top-left corner goes when the window is made.
    void place_window(const OPEN_GRAPHICS_SETTINGS& settings, const host::VIDEO_RECT& desktop, bool full_screen,
                      bool floating, int32_t w, int32_t h, int32_t& x, int32_t& y)
    {
        if (floating)
        {
            x = desktop.w + 1;  // just off the screen until the window manager moves it
            y = desktop.h + 1;
        }
        else if (full_screen)
            x = y = 0;
        else if (settings.x >= 1 && settings.y >= 1)
        {
            x = settings.x - 1;
            y = settings.y - 1;
        }
        else
        {
            x = (desktop.w - w) / 2;
            y = (desktop.h - h) / 2;
        }
    }

    // A requested position counts from 0, unlike the one of place_window
    // ("x - 1"); it is written back, and taken where the window fits.
    void move_to_requested_position(void* window, OPEN_GRAPHICS_SETTINGS& settings, const host::VIDEO_RECT& desktop,
                                    const host::VIDEO_RECT& content)
    {
        if (settings.x == -1 && settings.y == -1)
            return;
        int32_t wanted_x = std::max<int32_t>(settings.x, 0);
        int32_t wanted_y = std::max<int32_t>(settings.y, 0);
        settings.x = static_cast<int16_t>(wanted_x);
        settings.y = static_cast<int16_t>(wanted_y);
        if (wanted_x + content.w >= desktop.w)
            wanted_x = content.x;
        if (wanted_y + content.h >= desktop.h)
            wanted_y = content.y;
        if (wanted_x != content.x || wanted_y != content.y)
            host::move_window(window, wanted_x, wanted_y);
    }

    void set_desktop_minimum(void* window, const OPEN_GRAPHICS_SETTINGS& settings, bool full_screen, bool floating)
    {
        const OPEN_GRAPHICS_SIZES minimum = settings.minimum;
        if (!full_screen && !floating && minimum.width > 0 && minimum.height > 0)
            host::set_window_minimum_size(window, minimum.width, minimum.height);
    }

    // Makes the window (the main one when there is none yet, which must not
    // fail), or re-configures the given one to content. Null when a window
    // other than the main one could not be made.
    void* open_window(void* window, const OPEN_GRAPHICS_SETTINGS& settings, const host::VIDEO_RECT& content,
                      bool full_screen, bool floating, TARN_WINDOWED_APPLICATION& app)
    {
        PLATFORM_STATE& state = platform_state();
        const std::string title = title_text(settings.title);
        if (window == nullptr)
        {
            if (state.main_window == nullptr)
            {
                window = host::create_window(full_screen ? "" : title.c_str(), content, full_screen, !full_screen);
                if (window == nullptr)
                    fatal_error("open_graphics() - main window is invalid");
                state.main_window = window;
            }
            else
            {
                const bool bare = floating || full_screen;
                window = host::create_window(bare ? "" : title.c_str(), content, bare, !bare);
                if (window == nullptr)
                    return nullptr;
            }
        }
        else
        {
            host::hide_window(window);
            host::set_window_style(window, full_screen, !full_screen);
            if (!full_screen)
                host::set_window_title(window, title.c_str());
            // The desktop holds a window at the minimum it was given: a
            // smaller size asked for now would stop there, and the window
            // would stay larger than its back buffer.
            set_desktop_minimum(window, settings, full_screen, floating);
            host::move_window(window, content.x, content.y);
            host::resize_window(window, content.w, content.h);
            app.handle_window_restored(window);
            app.set_focal_window(window);
            return window;
        }
        set_desktop_minimum(window, settings, full_screen, floating);
        return window;
    }
}

void* open_graphics(void* window, OPEN_GRAPHICS_SETTINGS& settings, int16_t& width, int16_t& height)
{
    PLATFORM_STATE& state = platform_state();
    TARN_WINDOWED_APPLICATION* app = TARN_WINDOWED_APPLICATION::get_instance();
    if (app == nullptr)
        return nullptr;
    const bool full_screen = settings.full_screen != 0;
    if (app->get_is_full_screen())
    {
        platform_display_state().RestoreMode();
        app->set_is_full_screen(false);
    }

    // Until the window is open, width and height hold the desktop's size
    // (or, full screen, the size asked for): what a failure leaves there.
    const host::VIDEO_RECT desktop = host::desktop_bounds();
    width = static_cast<int16_t>(desktop.w);
    height = static_cast<int16_t>(desktop.h);
    if (state.first_pass)
    {
        state.first_pass = false;
        state.original_screen_x = width;
        state.original_screen_y = height;
    }

    int32_t w, h;
    const bool fits = size_window(settings, desktop, full_screen, w, h);
    if (full_screen)
    {
        width = static_cast<int16_t>(w);
        height = static_cast<int16_t>(h);
    }
    if (!fits)
        return nullptr;
    const bool floating = app->is_floating_window(settings.window_index);
    int32_t x, y;
    place_window(settings, desktop, full_screen, floating, w, h, x, y);

    const host::VIDEO_RECT content{x, y, w, h};
    window = open_window(window, settings, content, full_screen, floating, *app);
    if (window == nullptr)
        return nullptr;
    if (!full_screen && !floating)
        move_to_requested_position(window, settings, desktop, content);

    if (!settings.hidden)
        host::show_window(window);
    if (!floating)
        select_window(window);

    if (full_screen)
    {
        UDisplayState& display = platform_display_state();
        display.SetDevice(window);
        display.SetSize(static_cast<int16_t>(w), static_cast<int16_t>(h));
        display.SetDepth(32);
        display.ChangeMode();
        app->set_is_full_screen(true);
    }

    width = static_cast<int16_t>(w);
    height = static_cast<int16_t>(h);

    IMAGE* back_buffer = settings.window_index != -1 ? app->get_backbuffer_from_index(settings.window_index) : nullptr;
    if (back_buffer == nullptr)
        back_buffer = app->get_window_backbuffer(window);
    create_back_buffer(back_buffer, width, height);

    if (!full_screen && !floating)
        constrain_to_screen(window);
    select_window(window);
    if (window != state.main_window)
        app->handle_window_resized(window, OPEN_GRAPHICS_SIZES{width, height});
    return window;
}

void* open_graphics(void* window, const char* title, int16_t& width, int16_t& height, OPEN_GRAPHICS_SIZES size,
                    uint8_t full_screen)
{
    OPEN_GRAPHICS_SETTINGS settings;
    settings.title = title;
    settings.width = size.width;
    settings.height = size.height;
    settings.full_screen = full_screen;
    return open_graphics(window, settings, width, height);
}

void create_back_buffer(IMAGE* image, int16_t width, int16_t height)
{
    TARN_WINDOWED_APPLICATION* app = TARN_WINDOWED_APPLICATION::get_instance();
    if (image == nullptr || app == nullptr)
        return;
    void* old = app->get_data_for_back_buffer(image);
    // The same size keeps surface and pixels, but only while they are still
    // there: a closed window's back buffer keeps its size and lost both.
    if (image->width == width && image->height == height && old != nullptr && image->pixels != nullptr)
        return;
    if (old != nullptr)
        host::free_surface(old);
    void* surface = host::create_surface(width, height);
    if (surface == nullptr)
        fatal_error("create_back_buffer() - unable to allocate image buffer");

    image->reset(-1, -1);
    image->external_buffer = 1;
    image->width = width;
    image->height = height;
    image->pixels = reinterpret_cast<COLOUR*>(host::surface_pixels(surface));
    // The whole row length: no width limit beyond the image's own.
    image->stride = static_cast<int16_t>(host::surface_pitch(surface) / 4);
    image->set_active_area(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1));
    image->drawing_enabled = 1;
    image->clear(COLOUR_BLACK, 1);
    // A new buffer is shown whole at the next presentation.
    image->set_not_dirty();
    image->mark_dirty_area(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1));
    app->set_data_for_back_buffer(image, surface);
}

// The index only finds a back buffer, and a window is needed all the same.
void swap_screens(void* window, char)
{
    if (TARN_WINDOWED_APPLICATION::use_external_rendering)
        return;
    TARN_WINDOWED_APPLICATION* app = TARN_WINDOWED_APPLICATION::get_instance();
    if (app == nullptr || window == nullptr)
        return;
    IMAGE* back_buffer = app->get_window_backbuffer(window);
    if (back_buffer == nullptr || !back_buffer->is_dirty())
        return;
    // Nobody sees a hidden window (the launcher's main window behind its
    // splash): its pixels wait, still marked, for the first present after
    // it is shown, instead of going to the display for nothing.
    if (!host::window_shown(window))
        return;
    void* surface = app->get_data_for_back_buffer(back_buffer);
    if (surface == nullptr)
        return;
    const host::VIDEO_RECT rect{back_buffer->dirty_x1, back_buffer->dirty_y1,
                                back_buffer->dirty_x2 - back_buffer->dirty_x1 + 1,
                                back_buffer->dirty_y2 - back_buffer->dirty_y1 + 1};
    host::present(window, surface, rect);
    platform_state().events_something_done = 1;
    back_buffer->set_not_dirty();
}

void set_window_title(void* window, const char* title)
{
    if (window)
        host::set_window_title(window, title_text(title).c_str());
}

void close_window(void* window)
{
    if (window == nullptr)
        return;
    PLATFORM_STATE& state = platform_state();
    if (window == state.main_window)
    {
        state.main_window = nullptr;
        state.quit_handler_installed = false;
    }
    if (state.front_window == window)
        state.front_window = nullptr;
    if (state.attention_window == window)
        state.attention_window = nullptr;
    for (host::EVENT& held : state.held_events)
        if (held.window == window)
            held.window = nullptr;
    TARN_WINDOWED_APPLICATION* app = TARN_WINDOWED_APPLICATION::get_instance();
    if (app == nullptr)
        return;
    if (app->get_is_full_screen())
    {
        platform_display_state().RestoreMode();
        app->set_is_full_screen(false);
    }
    if (IMAGE* back_buffer = app->get_window_backbuffer(window))
    {
        back_buffer->pixels = nullptr;
        back_buffer->reset(-1, -1);
        if (void* surface = app->get_data_for_back_buffer(back_buffer))
        {
            host::free_surface(surface);
            app->set_data_for_back_buffer(back_buffer, nullptr);
        }
    }
    // The display state must not keep a window that is gone: its device
    // questions would ask the desktop about it.
    UDisplayState& display = platform_display_state();
    if (display.mFullScreenWindow == window)
        display.RestoreMode();
    if (display.mWindow == window)
        display.SetDevice(static_cast<void*>(nullptr));
    // Also without a back buffer: a closed window must not stay on the screen.
    host::destroy_window(window);
}

void show_window(void* window)
{
    host::show_window(window);
}

void hide_window(void* window)
{
    host::hide_window(window);
}

void move_window(void* window, int16_t x, int16_t y, int16_t width, int16_t height)
{
    if (window == nullptr)
        return;
    host::move_window(window, x, y);
    host::resize_window(window, width, height);
}

void platform_bring_window_to_front(void* window, uint8_t)
{
    if (window != nullptr)
        select_window(window);
}

void notify_window(void* window, char mode)
{
    end_attention_request();
    PLATFORM_STATE& state = platform_state();
    // The whole application is meant; the desktop flashes one window.
    void* target = window != nullptr ? window : state.main_window;
    if (mode == -1)
    {
        host::request_attention(target, host::ATTENTION::UNTIL_FOCUSED);
        state.attention_pending = true;
        state.attention_window = target;
    }
    else
        host::request_attention(target, host::ATTENTION::BRIEFLY);
}

OPEN_GRAPHICS_SIZES platform_get_desktop_size(uint8_t)
{
    const host::VIDEO_RECT desktop = host::desktop_bounds();
    return {static_cast<int16_t>(desktop.w), static_cast<int16_t>(desktop.h)};
}

OPEN_GRAPHICS_SIZES platform_get_original_desktop_dimensions()
{
    const PLATFORM_STATE& state = platform_state();
    return {state.original_screen_x, state.original_screen_y};
}

OPEN_GRAPHICS_SIZES platform_get_window_start_positions()
{
    const host::VIDEO_RECT usable = host::usable_bounds();
    return {static_cast<int16_t>(usable.x), static_cast<int16_t>(usable.y)};
}

void get_list_of_supported_display_settings(PTRARRAY&)
{
}

void reset_display()
{
}

// SDL backing of windows, back-buffer surfaces and presentation.
#include "host/video.h"

#include "host/events.h"
#include "host/log_file.h"
#include "host/shell.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace host
{
    namespace
    {
        // Keeps SDL windows and 32-bit surfaces behind opaque pointers and moves pixels from one
        // to the other. Calls that may come before any window exists go through start_video, which
        // starts SDL when it is not running and, outside headless runs, ends the process if no
        // visible display can be had. Pixels are drawn into a surface from create_surface, then
        // present copies a rectangle of it into the window's own surface and shows that part.
        // Calls taking a window accept null and then do nothing or return a neutral value. The ids
        // of open windows, the test geometry and the last attention request are shared between
        // calls without a lock.
        std::atomic<void (*)(const char*)> no_display_reporter{nullptr};

        // While true, the rectangles below replace SDL's answer in desktop_bounds, usable_bounds
        // and, for display 0, display_bounds. desktop_depth and display_count still ask SDL.
        bool test_desktop_set = false;
        VIDEO_RECT test_desktop, test_usable;
        // The last value given to request_attention, kept even when no flash was sent.
        ATTENTION attention = ATTENTION::NONE;
        // The SDL ids of the windows open now, oldest first (an id finds
        // nothing once video has been stopped under them).
        std::vector<Uint32> open_windows;

        SDL_Window* sdl(void* window)
        {
            return static_cast<SDL_Window*>(window);
        }

        // Override priority is needed because a hint of lower priority loses to an SDL_VIDEODRIVER
        // set in the environment.
        bool use_dummy_driver()
        {
            return SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE) == SDL_TRUE;
        }

        // For a person: what kept the display away.
        std::string why_no_display(bool started)
        {
            const char* named = std::getenv("SDL_VIDEODRIVER");
            // Checked first: with an off-screen driver asked for by name, the display variables
            // explain nothing.
            if (is_off_screen_driver(named))
                return std::string("SDL_VIDEODRIVER=") + named + " shows no window";
            const char* x11 = std::getenv("DISPLAY");
            const char* wayland = std::getenv("WAYLAND_DISPLAY");
            // A variable that is set but empty counts as not set.
            const bool x11_named = x11 && *x11, wayland_named = wayland && *wayland;
            if (!x11_named && !wayland_named)
                return "neither DISPLAY nor WAYLAND_DISPLAY is set";
            std::string text = x11_named ? std::string("DISPLAY ") + x11 : std::string();
            if (wayland_named)
                text += (text.empty() ? "WAYLAND_DISPLAY " : ", WAYLAND_DISPLAY ") + std::string(wayland);
            // With DISPLAY=:0 and SDL started on an off-screen driver the text is "DISPLAY :0: no
            // answer". When the start itself failed, SDL's own error follows the colon instead, so
            // no other SDL call may come between that failure and this line.
            return text + (started ? ": no answer" : std::string(": ") + SDL_GetError());
        }
    }

    // Only these exact lower-case names match, and null is tested before strcmp could read it.
    bool is_off_screen_driver(const char* driver)
    {
        return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
    }

    // Returns at once when video already runs, so callers put it in front of any SDL video call.
    // The hints are set before SDL_InitSubSystem, as the screen saver hint is read while video
    // starts. False can only come from the headless branch; the other one returns true or ends the
    // process.
    bool start_video()
    {
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
            return true;
        start_events();
        // A launcher must not keep the screen awake nor take the display
        // away from the compositor, which SDL does for games by default.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // Window surfaces straight in shared memory: a GPU renderer behind
        // them buys nothing for copied rectangles and can take seconds to
        // start (a software OpenGL stack without a GPU).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // A headless failure is handed back to the caller, without a message or an exit. If the
        // dummy driver cannot be selected, SDL is not started at all, so no real display is opened
        // by mistake.
        if (headless())
            return use_dummy_driver() && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // SDL itself settles on its off-screen driver when no display
        // answers, and takes the dummy one when SDL_VIDEODRIVER names it.
        // A program on either would show nobody anything and wait for ever
        // on a click: it ends here, saying why, before it does anything
        // else (the launcher has not connected yet).
        const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // The driver's name exists only after a successful start, and a start alone proves
        // nothing: the driver may still be an off-screen one.
        const char* driver = started ? SDL_GetCurrentVideoDriver() : nullptr;
        if (started && !is_off_screen_driver(driver))
            return true;
        const std::string why = why_no_display(started);
        // The variables' values are the user's text: shown as the log
        // shows them.
        std::fprintf(stderr, "video: no display could be opened (%s); set TARN_HEADLESS=1 to run without one\n",
                     mark_control_characters(why).c_str());
        // Loaded once into a local, so the pointer tested is the pointer called even if another
        // thread changes it in between. The reporter gets the raw reason, without the marking of
        // control characters done for stderr.
        if (void (*reporter)(const char*) = no_display_reporter.load())
            reporter(why.c_str());
        // Must not return: no value is left to give the caller.
        exit_process(1);
    }

    void set_no_display_reporter(void (*reporter)(const char* why))
    {
        no_display_reporter.store(reporter);
    }

    // Only asks; unlike start_video it never starts anything.
    bool video_started()
    {
        return SDL_WasInit(SDL_INIT_VIDEO) != 0;
    }

    // The test geometry is looked at first, so with it set this call needs no video. An all-zero
    // rectangle means the size could not be had.
    VIDEO_RECT desktop_bounds()
    {
        if (test_desktop_set)
            return test_desktop;
        SDL_DisplayMode mode{};
        if (!start_video() || SDL_GetDesktopDisplayMode(0, &mode) != 0)
            return {};
        return {0, 0, mode.w, mode.h};
    }

    // Falls back to the whole desktop when SDL cannot tell which part is free.
    VIDEO_RECT usable_bounds()
    {
        if (test_desktop_set)
            return test_usable;
        SDL_Rect r{};
        if (!start_video() || SDL_GetDisplayUsableBounds(0, &r) != 0)
            return desktop_bounds();
        return {r.x, r.y, r.w, r.h};
    }

    int32_t desktop_depth()
    {
        SDL_DisplayMode mode{};
        // 32 is also the answer when the display's mode cannot be read.
        if (!start_video() || SDL_GetDesktopDisplayMode(0, &mode) != 0)
            return 32;
        // 24-bit colour is stored in 32-bit words, as the original counted it.
        const int bits = SDL_BITSPERPIXEL(mode.format);
        return bits == 24 ? 32 : bits;
    }

    // A width of 0 or less switches back to the real display; the rectangles are still stored
    // then, but nobody reads them while the flag is false.
    void set_test_desktop(const VIDEO_RECT& desktop, const VIDEO_RECT& usable)
    {
        test_desktop_set = desktop.w > 0;
        test_desktop = desktop;
        test_usable = usable;
    }

    int32_t display_count()
    {
        // SDL reports an error as a negative count, which becomes 0 here.
        return start_video() ? std::max(SDL_GetNumVideoDisplays(), 0) : 0;
    }

    VIDEO_RECT display_bounds(int32_t display)
    {
        // Only display 0 has test geometry; other indexes go to SDL, and one it rejects gives an
        // all-zero rectangle.
        if (display == 0 && test_desktop_set)
            return test_desktop;
        SDL_Rect r{};
        if (!start_video() || SDL_GetDisplayBounds(display, &r) != 0)
            return {};
        return {r.x, r.y, r.w, r.h};
    }

    int32_t window_display(void* window)
    {
        // Both a null window and SDL's negative error value end up as display 0.
        const int display = window ? SDL_GetWindowDisplayIndex(sdl(window)) : -1;
        return display < 0 ? 0 : display;
    }

    void* create_window(const char* title, const VIDEO_RECT& content, bool borderless, bool resizable)
    {
        if (!start_video())
            return nullptr;
        // Created hidden, so nothing appears on the desktop before show_window.
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (borderless)
            flags |= SDL_WINDOW_BORDERLESS;
        if (resizable)
            flags |= SDL_WINDOW_RESIZABLE;
        SDL_Window* window =
            SDL_CreateWindow(title ? title : "", content.x, content.y, content.w, content.h, flags);
        // Appending keeps the list oldest first, the order x_display relies on. A failed creation
        // leaves no entry.
        if (window)
            open_windows.push_back(SDL_GetWindowID(window));
        return window;
    }

    void destroy_window(void* window)
    {
        if (!window)
            return;
        // The id has to be read before SDL_DestroyWindow frees the window it belongs to.
        std::erase(open_windows, SDL_GetWindowID(sdl(window)));
        SDL_DestroyWindow(sdl(window));
    }

#if defined(SDL_VIDEO_DRIVER_X11)
    namespace
    {
        // The X display of the oldest open window, or null.
        Display* x_display()
        {
            // Ids that no longer find a window are skipped. The first live window decides for all:
            // if it is not on X11 the answer is null, and later windows are not tried.
            for (const Uint32 id : open_windows)
            {
                SDL_Window* window = SDL_GetWindowFromID(id);
                if (!window)
                    continue;
                SDL_SysWMinfo info;
                // SDL compares this version with its own and refuses to fill the structure without
                // it.
                SDL_VERSION(&info.version);
                if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
                    return nullptr;
                return info.info.x11.display;
            }
            return nullptr;
        }
    }

    // The descriptor still belongs to Xlib: callers may wait on it but must not read from it or
    // close it.
    int display_socket()
    {
        Display* display = x_display();
        return display ? ConnectionNumber(display) : -1;
    }

    bool display_has_read_ahead()
    {
        Display* display = x_display();
        // QLength only counts what is already in Xlib's queue; it neither reads the socket nor
        // blocks.
        return display && QLength(display) > 0;
    }
#else
    // Without X11 support in SDL the answer is the same as with no window open, so callers need no
    // case of their own for it.
    int display_socket()
    {
        return -1;
    }

    bool display_has_read_ahead()
    {
        return false;
    }
#endif

    void show_window(void* window)
    {
        if (window)
            SDL_ShowWindow(sdl(window));
    }

    void hide_window(void* window)
    {
        if (window)
            SDL_HideWindow(sdl(window));
    }

    void raise_window(void* window)
    {
        if (window)
            SDL_RaiseWindow(sdl(window));
    }

    void set_window_title(void* window, const char* title)
    {
        if (window)
            SDL_SetWindowTitle(sdl(window), title ? title : "");
    }

    const char* window_title(void* window)
    {
        // The text belongs to the SDL window: copy it before the title changes or the window is
        // destroyed.
        return window ? SDL_GetWindowTitle(sdl(window)) : "";
    }

    void set_window_style(void* window, bool borderless, bool resizable)
    {
        if (!window)
            return;
        // SDL asks whether there is a border, the opposite of borderless, hence the swapped
        // values.
        SDL_SetWindowBordered(sdl(window), borderless ? SDL_FALSE : SDL_TRUE);
        SDL_SetWindowResizable(sdl(window), resizable ? SDL_TRUE : SDL_FALSE);
    }

    void move_window(void* window, int32_t x, int32_t y)
    {
        if (window)
            SDL_SetWindowPosition(sdl(window), x, y);
    }

    void resize_window(void* window, int32_t w, int32_t h)
    {
        // A size below 1 in either direction is ignored and the window keeps the size it has.
        if (window && w > 0 && h > 0)
            SDL_SetWindowSize(sdl(window), w, h);
    }

    void set_window_minimum_size(void* window, int32_t w, int32_t h)
    {
        // Zero does not lift an earlier minimum; it is ignored like any size below 1.
        if (window && w > 0 && h > 0)
            SDL_SetWindowMinimumSize(sdl(window), w, h);
    }

    // Without a window the result is all zeros, from VIDEO_RECT's default values.
    VIDEO_RECT window_bounds(void* window)
    {
        VIDEO_RECT r;
        if (window)
        {
            SDL_GetWindowPosition(sdl(window), &r.x, &r.y);
            SDL_GetWindowSize(sdl(window), &r.w, &r.h);
        }
        return r;
    }

    bool window_shown(void* window)
    {
        return window && (SDL_GetWindowFlags(sdl(window)) & SDL_WINDOW_SHOWN) != 0;
    }

    bool set_window_full_screen(void* window, bool on, int32_t w, int32_t h)
    {
        if (!window)
            return false;
        if (on)
        {
            // Format and refresh rate stay zero, which leaves them to SDL; only the size is asked
            // for. The mode is set before the switch so that the switch uses it, and if SDL
            // rejects it the window stays as it was. When on is false, w and h are not used.
            SDL_DisplayMode mode{};
            mode.w = w;
            mode.h = h;
            if (SDL_SetWindowDisplayMode(sdl(window), &mode) != 0)
                return false;
        }
        return SDL_SetWindowFullscreen(sdl(window), on ? SDL_WINDOW_FULLSCREEN : 0) == 0;
    }

    // Reports the mode SDL matched to the request, so the size can differ from the one given to
    // set_window_full_screen.
    VIDEO_RECT full_screen_size(void* window)
    {
        SDL_DisplayMode mode{};
        if (!window || SDL_GetWindowDisplayMode(sdl(window), &mode) != 0)
            return {};
        return {0, 0, mode.w, mode.h};
    }

    void request_attention(void* window, ATTENTION how)
    {
        // Recorded before the early return, so last_attention also answers for headless runs and
        // null windows.
        attention = how;
        if (!window || headless())
            return;
        // BRIEFLY keeps this default; NONE and CANCELLED both end a running request.
        SDL_FlashOperation operation = SDL_FLASH_BRIEFLY;
        if (how == ATTENTION::UNTIL_FOCUSED)
            operation = SDL_FLASH_UNTIL_FOCUSED;
        else if (how == ATTENTION::CANCELLED || how == ATTENTION::NONE)
            operation = SDL_FLASH_CANCEL;
        SDL_FlashWindow(sdl(window), operation);  // not every desktop can: silent then
    }

    ATTENTION last_attention()
    {
        return attention;
    }

    void* create_surface(int32_t w, int32_t h)
    {
        if (w < 1 || h < 1)
            return nullptr;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        // SDL turns alpha blending on for a new surface with an alpha channel. Left on, the blit
        // in present would mix pixels by their top byte instead of copying them.
        if (surface)
            SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
        return surface;
    }

    void free_surface(void* surface)
    {
        // SDL ignores null here. Pointers obtained from surface_pixels are invalid afterwards.
        SDL_FreeSurface(static_cast<SDL_Surface*>(surface));
    }

    // Points into the surface itself, so writes change what the next present copies. Step from row
    // to row by surface_pitch.
    uint32_t* surface_pixels(void* surface)
    {
        return surface ? static_cast<uint32_t*>(static_cast<SDL_Surface*>(surface)->pixels) : nullptr;
    }

    // Counted in bytes: divide by 4 before adding it to a uint32_t pointer.
    int32_t surface_pitch(void* surface)
    {
        return surface ? static_cast<SDL_Surface*>(surface)->pitch : 0;
    }

    // False means a null handle, an empty rectangle or an SDL failure. A rectangle lying wholly
    // outside either surface is no failure: nothing is drawn and the result is true.
    bool present(void* window, void* surface, const VIDEO_RECT& rect)
    {
        if (!window || !surface || rect.w < 1 || rect.h < 1)
            return false;
        // Fetched every time: a resize replaces the window's surface.
        SDL_Surface* target = SDL_GetWindowSurface(sdl(window));
        if (!target)
            return false;
        SDL_Surface* from = static_cast<SDL_Surface*>(surface);
        SDL_Rect source{rect.x, rect.y, rect.w, rect.h};
        SDL_Rect dest = source;
        const Uint32 shown_as = target->format->format;
        if ((shown_as == SDL_PIXELFORMAT_ARGB8888 || shown_as == SDL_PIXELFORMAT_RGB888) && !SDL_MUSTLOCK(target))
        {
            // The same words (an unused top byte, or the same alpha that an
            // unblended blit copies): plain row copies, which SDL's
            // general converter between the two does pixel by pixel.
            const SDL_Rect whole_from{0, 0, from->w, from->h}, whole_to{0, 0, target->w, target->h};
            // Source and destination share one position, so a single clipped rectangle serves
            // both. With both surfaces 100 x 100, {-10, 5, 50, 20} becomes {0, 5, 40, 20}: offset
            // 0, 160 bytes a row, rows 5 to 24. Without the clipping memcpy would run outside the
            // pixels.
            SDL_Rect clipped{};
            if (!SDL_IntersectRect(&source, &whole_from, &clipped) || !SDL_IntersectRect(&clipped, &whole_to, &dest))
                return true;
            const size_t offset = static_cast<size_t>(dest.x) * 4, bytes = static_cast<size_t>(dest.w) * 4;
            // Each side steps by its own pitch, as the two surfaces can differ in width.
            for (int row = dest.y; row < dest.y + dest.h; ++row)
                std::memcpy(static_cast<uint8_t*>(target->pixels) + static_cast<size_t>(row) * target->pitch + offset,
                            static_cast<const uint8_t*>(from->pixels) + static_cast<size_t>(row) * from->pitch + offset,
                            bytes);
        }
        else if (SDL_BlitSurface(from, &source, target, &dest) != 0)
            return false;
        // The blit clipped dest to both surfaces; show only what it drew.
        if (dest.w < 1 || dest.h < 1)
            return true;
        return SDL_UpdateWindowSurfaceRects(sdl(window), &dest, 1) == 0;
    }

    // Reads the window's SDL surface, which is what present writes, not the screen. On false, rgb
    // is left unchanged.
    bool read_window_pixel(void* window, int32_t x, int32_t y, uint32_t& rgb)
    {
        SDL_Surface* shown = window ? SDL_GetWindowSurface(sdl(window)) : nullptr;
        if (!shown || x < 0 || y < 0 || x >= shown->w || y >= shown->h)
            return false;
        // The window's format is the display's choice, so the pixel size is taken from it rather
        // than assumed to be 4.
        const int bytes = shown->format->BytesPerPixel;
        const uint8_t* at = static_cast<const uint8_t*>(shown->pixels) + static_cast<size_t>(y) * shown->pitch +
                            static_cast<size_t>(x) * bytes;
        // Zeroed first, because a pixel of fewer than 4 bytes fills only part of the word.
        uint32_t raw = 0;
        std::memcpy(&raw, at, std::min(bytes, 4));
        uint8_t r = 0, g = 0, b = 0;
        SDL_GetRGB(raw, shown->format, &r, &g, &b);
        // Red 0x12, green 0x34 and blue 0x56 give 0x00123456, whatever the window's own format.
        rgb = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
        return true;
    }
}

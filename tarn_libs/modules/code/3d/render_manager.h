// The render manager: the one object through which the window manager
// presents windows and guards their back buffers. The base answers every
// operation harmlessly; RENDER_MANAGER_NO_3D, the system's one renderer,
// presents a window by copying its back buffer's dirty rectangle to the
// screen, has no render thread, and keeps the animation library's resource
// loader alive exactly as long as itself.
//
// A manual singleton: the program stores the render manager it creates in
// HXCORE::MANUAL_SINGLETON<RENDER_MANAGER_BASE>::singleton and clears it
// when it deletes it (after the window manager's shutdown). Main thread only.
#pragma once

#include "hxlibs/hxcore/generic/patterns/singleton.h"
#include "hxlibs/hxcore/generic/strings/string.h"

#include <cstdint>

class WM_WINDOW;

namespace TARN_3D
{
    class RENDER_MANAGER_BASE : public HXCORE::MANUAL_SINGLETON<RENDER_MANAGER_BASE>
    {
    public:
        // Who asks for a back-buffer lock: 1 is the window manager's polling
        // pass on the main thread.
        using THREAD_ID = int32_t;

        RENDER_MANAGER_BASE() = default;
        RENDER_MANAGER_BASE(const RENDER_MANAGER_BASE&) = delete;
        RENDER_MANAGER_BASE& operator=(const RENDER_MANAGER_BASE&) = delete;

        virtual void render_window(WM_WINDOW& window, bool flag);
        virtual void add_window(WM_WINDOW& window) const;
        virtual void remove_window(WM_WINDOW& window) const;
        virtual void resize_window(WM_WINDOW& window) const;
        virtual bool get_use_3d_rendering() const;
        virtual bool is_3d_capable() const;
        virtual void monitor();
        // True: the window's back buffer may be drawn now. A renderer with
        // a thread of its own may refuse, and the pass skips the window.
        virtual bool lock_backbuffer(int window_index, THREAD_ID thread, uint8_t flag);
        virtual void unlock_backbuffer(int window_index);
        virtual void set_main_thread_rendering(uint8_t on);
        virtual void pause_render_thread();
        virtual void resume_render_thread();
        virtual void wait_for_render_loop(bool flag) const;
        // One empty string, made on first use and kept until the process
        // ends: no graphics hardware is reported.
        virtual const HXCORE::STRING& get_graphics_hardware() const;
        virtual ~RENDER_MANAGER_BASE();

        // The singleton, or null.
        static RENDER_MANAGER_BASE* get() { return singleton; }
    };

    class RENDER_MANAGER_NO_3D : public RENDER_MANAGER_BASE
    {
    public:
        // Lets the platform copy back buffers to the screen, and starts the
        // resource loader unless one is already running (which is kept).
        RENDER_MANAGER_NO_3D();
        // Destroys the resource loader, whoever started it, and clears its
        // singleton pointer.
        ~RENDER_MANAGER_NO_3D() override;

        // swap_screens with the window's handle and index; the flag is not
        // used.
        void render_window(WM_WINDOW& window, bool flag) override;
    };
}

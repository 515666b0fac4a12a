// The render manager's defaults and the plain back-buffer renderer.
#include "tarn_libs/modules/code/3d/render_manager.h"

#include "tarn_libs/modules/code/resource_loader/resource_loader.h"
#include "tarn_libs/modules/code/winman/core/wm_window.h"
#include "tarn_libs/platform/code/platform_windows.h"
#include "tarn_libs/platform/code/tarn_windowed_application.h"

namespace TARN_3D
{
    void RENDER_MANAGER_BASE::render_window(WM_WINDOW&, bool) {}
    void RENDER_MANAGER_BASE::add_window(WM_WINDOW&) const {}
    void RENDER_MANAGER_BASE::remove_window(WM_WINDOW&) const {}
    void RENDER_MANAGER_BASE::resize_window(WM_WINDOW&) const {}
    bool RENDER_MANAGER_BASE::get_use_3d_rendering() const { return false; }
    bool RENDER_MANAGER_BASE::is_3d_capable() const { return false; }
    void RENDER_MANAGER_BASE::monitor() {}
    // This answer grants each request at once and records nothing, so unlock_backbuffer has
    // nothing to release. A renderer that can refuse a lock must override both.
    bool RENDER_MANAGER_BASE::lock_backbuffer(int, THREAD_ID, uint8_t) { return true; }
    void RENDER_MANAGER_BASE::unlock_backbuffer(int) {}
    void RENDER_MANAGER_BASE::set_main_thread_rendering(uint8_t) {}
    void RENDER_MANAGER_BASE::pause_render_thread() {}
    void RENDER_MANAGER_BASE::resume_render_thread() {}
    void RENDER_MANAGER_BASE::wait_for_render_loop(bool) const {}

    const HXCORE::STRING& RENDER_MANAGER_BASE::get_graphics_hardware() const
    {
        // Never destroyed: callers may hold the reference until exit.
        static const HXCORE::STRING* const none = new HXCORE::STRING();
        return *none;
    }

    // The destructor is virtual, so deleting a renderer through a base pointer also runs
    // RENDER_MANAGER_NO_3D's destructor and with it the loader's cleanup.
    RENDER_MANAGER_BASE::~RENDER_MANAGER_BASE() = default;

    RENDER_MANAGER_NO_3D::RENDER_MANAGER_NO_3D()
    {
        TARN_WINDOWED_APPLICATION::use_external_rendering = 0;
        // A reference to the singleton pointer itself, not a copy of it: the assignment below is
        // what publishes the new loader.
        RESOURCE_LOADER*& loader = HXCORE::MANUAL_SINGLETON<RESOURCE_LOADER>::singleton;
        if (loader == nullptr)
            loader = new RESOURCE_LOADER();
    }

    RENDER_MANAGER_NO_3D::~RENDER_MANAGER_NO_3D()
    {
        RESOURCE_LOADER*& loader = HXCORE::MANUAL_SINGLETON<RESOURCE_LOADER>::singleton;
        // Deleting null does nothing, so a loader that is already gone and cleared needs no test
        // here. The pointer must be cleared after the delete: a RENDER_MANAGER_NO_3D made later
        // tests it for null to decide whether to start a loader.
        delete loader;
        loader = nullptr;
    }

    void RENDER_MANAGER_NO_3D::render_window(WM_WINDOW& window, bool)
    {
        swap_screens(window.get_handle(), window.get_window_index());
    }
}

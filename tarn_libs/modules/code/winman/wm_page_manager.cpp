// The page manager's life cycle and the frame of its polling pass.
#include "tarn_libs/modules/code/winman/wm_page_manager.h"

#include "tarn_libs/modules/code/winman/wm_window_manager.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/platform.h"

// Sets up one window's page state, sizing the typed-character buffer before it checks the area
// count, and presents that window at the end of a polling pass.
WM_PAGE_MANAGER::WM_PAGE_MANAGER(int16_t areas, int32_t keyboard_buffer_size, char window_index)
    : window(window_index)
{
    KEYBOARD keyboard;
    keyboard.set_buffer_sz(keyboard_buffer_size);
    if (areas < 1)
    {
        display_message("Error", "WM_PAGE_MANAGER::WM_PAGE_MANAGER() - invalid number of areas", 0);
        exit_app("Application was unable to continue");
    }
    area_count = areas;
}

WM_PAGE_MANAGER::~WM_PAGE_MANAGER() = default;

WM_MESG WM_PAGE_MANAGER::monitor(uint8_t blit)
{
    // Without a window manager nothing is presented, and the answer is 0 either way.
    if (blit)
        if (WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance())
            manager->blit_window(window, 0);
    return 0;
}

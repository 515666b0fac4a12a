// The dialog's close sequence.
#include "tarn_libs/modules/code/winman/wm_dialog.h"

#include "tarn_libs/modules/code/winman/wm_window_manager.h"

// Keeps a dialog's closing state and, through the base update, turns it into a request to leave
// the window's modal list, while destruction clears the manager's active-dialog pointer.
uint8_t WM_DIALOG::darken_background = 0;
uint8_t WM_DIALOG::grey_background = 0;

WM_DIALOG::WM_DIALOG(uint8_t visible, HANDLE_CALLBACK callback, void* data1, void* data2, char window_index)
    : WM_SCREEN_OBJECT(visible, callback, data1, data2, window_index)
{
    kind_flags |= KIND_DIALOG;
}

WM_DIALOG::~WM_DIALOG()
{
    // A dialog that isn't the active one must leave another's entry alone.
    if (WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance(); manager && manager->get_active_dialog(window) == this)
        manager->set_active_dialog(window, nullptr);
}

void WM_DIALOG::start_fade(uint8_t in)
{
    closing = in ? 0 : 1;
}

void WM_DIALOG::start_animation(uint8_t in)
{
    closing = in ? 0 : 1;
}

WM_MESG WM_DIALOG::update(uint8_t modals)
{
    const WM_MESG result = WM_SCREEN_OBJECT::update(modals);
    // A nonzero base result goes first, so closing waits for a later pass.
    if (result == 0 && closing && remove_when_closed)
        return 4;
    return result;
}

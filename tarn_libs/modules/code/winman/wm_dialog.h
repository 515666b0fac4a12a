// WM_DIALOG: a modal dialog. Only what the page manager's closing of a
// window's dialogs touches is here; the dialog's own drawing, dragging and
// effects live with the dialog controls.
#pragma once

#include "tarn_libs/modules/code/winman/wm_screen_object.h"

class WM_DIALOG : public WM_SCREEN_OBJECT
{
public:
    WM_DIALOG(uint8_t visible, HANDLE_CALLBACK callback, void* data1, void* data2, char window);
    ~WM_DIALOG() override;

    // Starts the fade in (1) or out (0); without effects it ends at once.
    virtual void start_fade(uint8_t in);
    // Starts the slide in (1) or out (0); without effects it ends at once.
    virtual void start_animation(uint8_t in);
    // A dialog that has finished closing asks to leave the modal list.
    WM_MESG update(uint8_t modals) override;

    // When set, a dialog's first draw darkens, or greys, the window behind
    // it; both 0 at start.
    static uint8_t darken_background;
    static uint8_t grey_background;

    uint8_t remove_when_closed = 0;
    uint8_t skip_effects = 0;
    uint8_t closing = 0;
    uint8_t defer_page_refresh = 0;
    uint8_t page_refresh_pending = 0;
};

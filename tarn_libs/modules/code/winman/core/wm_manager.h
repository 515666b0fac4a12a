// WM_MANAGER: the plain container object. Every page area holds one, and
// dialogs and the GUI toolkit use it as an inner container. It takes the
// window's size when it has none of its own and clips its children's
// drawing to itself.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"

class WM_MANAGER : public WM_SCREEN_OBJECT
{
public:
    explicit WM_MANAGER(char window);
    ~WM_MANAGER() override;

    // A width or height below 1 becomes the window's, then its minimum's.
    void init_size();
    void resize(int16_t new_width, int16_t new_height, uint8_t children) override;
    uint8_t can_have_focus() override { return 0; }
    int16_t get_width() override;
    int16_t get_height() override;
    void check_for_redraw() override;
    void draw_object() override {}
};

// WM_CHECK_BOX: a tick box with a text beside it, made of two buttons (a
// square box that shows "X" when checked, or its active images, and a
// label) that toggle the state on a click and report it through the check
// box's own handle callback. Main thread only.
#pragma once

#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"

#include <cstdint>

class WM_CHECK_BOX : public WM_SCREEN_OBJECT
{
public:
    WM_CHECK_BOX(int16_t x, int16_t y, WM_STYLE_SET& style, const char* text, HANDLE_CALLBACK callback, void* data1,
                 void* data2, char window);
    // The two further words become alt_data1 and alt_data2.
    WM_CHECK_BOX(int16_t x, int16_t y, WM_STYLE_SET& style, const char* text, HANDLE_CALLBACK callback, void* data1,
                 void* data2, void* alt_data1, void* alt_data2, char window);
    ~WM_CHECK_BOX() override;

    // Builds the two buttons as children and sizes the check box to them.
    void setup(int16_t x, int16_t y, const char* text, WM_STYLE_SET& style);
    // Does not call the handle callback.
    void set_checked(uint8_t state);

    // The box button's state callback: the check box's checked.
    static uint8_t activated_callback(void* check_box);
    // Both buttons' handle callback: toggles on a release.
    static WM_MESG callback(WM_SCREEN_OBJECT* sender, void* check_box, void* data2);

    // ---- virtual operations
    // The buttons keep their sizes and are centred down the new height.
    void resize(int16_t new_width, int16_t new_height, uint8_t with_children) override;
    // The check box is a focus stop while its buttons can take the focus
    // and none of them has it; taking it passes it to the box button (the
    // label when the box cannot).
    uint8_t can_have_focus() override;
    void take_focus(uint8_t forward) override;
    void draw_object() override {}

    uint8_t checked = 0;
    WM_BUTTON* box = nullptr;
    WM_BUTTON* label = nullptr;
    WM_STYLE_SET* label_style = nullptr;

private:
    void apply_images(WM_STYLE_SET& style);
    void show_state();
};

// WM_IMAGE: a picture the control owns, scaled to the control's size (or
// giving the control its own size), that reports clicks through its handle
// callback and shows one hint (WM_SINGLE_HINT_OBJECT). Main thread only.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/platform/code/image.h"

#include <cstdint>

class WM_IMAGE : public WM_SINGLE_HINT_OBJECT
{
public:
    // Bits of click_mode.
    static constexpr uint8_t CLICK_ON_PRESS = 0x1, CLICK_ON_RELEASE = 0x2;

    // The picture starts empty at width x height; its creator fills it.
    WM_IMAGE(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t visible, HANDLE_CALLBACK callback,
             void* data1, void* data2, uint8_t click_mode, char window);
    ~WM_IMAGE() override;

    // ---- virtual operations
    WM_MESG monitor() override;
    // A new size scales the picture with it.
    void resize(int16_t new_width, int16_t new_height, uint8_t with_children) override;
    void draw_object() override;

    IMAGE image;
    uint8_t left_was_down = 0;
    uint8_t click_mode = 0;
    uint8_t hovered = 0;
    uint8_t return_was_down = 0;
};

// WM_ANIMATION: a strip of frames played in a loop on the window's back
// buffer through a sprite: a frame step after a fixed delay on the frame
// clock, fades in and out over two rounds of the strip, a stop on the first
// or last frame, clicks through the handle callback and one hint
// (WM_SINGLE_HINT_OBJECT).
//
// Main thread only. Frame steps compare the frame clock by unsigned
// subtraction, so playing goes on across the clock's wrap.
#pragma once

#include "tarn_libs/modules/code/sprite.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/platform/code/image.h"

#include <cstdint>

enum ANIMATION_CALLBACK_TYPE : uint8_t
{
    ANIMATION_CALLBACK_ON_PRESS = 0,
    ANIMATION_CALLBACK_ON_RELEASE = 1,
    ANIMATION_CALLBACK_ON_BOTH = 2,
};

class WM_ANIMATION : public WM_SINGLE_HINT_OBJECT
{
public:
    // The strip (frames side by side) is copied; fewer than one frame is
    // fatal. The control is one frame in size at (x, y).
    WM_ANIMATION(int16_t x, int16_t y, const IMAGE* strip, int16_t frame_count, int16_t frame_delay, uint8_t visible,
                 HANDLE_CALLBACK callback, void* data1, void* data2, ANIMATION_CALLBACK_TYPE type, char window);
    ~WM_ANIMATION() override;

    // ---- virtual operations
    WM_MESG monitor() override;
    // One frame step when the delay has passed; 1 when it stepped.
    WM_MESG update(uint8_t modals) override;
    uint8_t can_have_focus() override { return 0; }
    // The current frame, centred in the control, saving what lies under it.
    void draw_object() override;

    // Declared before the sprite, which is made on it.
    IMAGE frames;
    SPRITE sprite;
    uint8_t clickable = 0;
    uint8_t button_was_down = 0;
    uint8_t playing = 1;
    uint8_t stop_at_first_frame = 0;
    uint8_t stop_at_last_frame = 0;
    uint8_t fade_in_on_restart = 0;
    uint8_t fade_in = 0;
    uint8_t fade_out = 0;
    double alpha = 255.0;
    uint8_t call_while_held = 0;
    int16_t click_x = -1, click_y = -1;
    int16_t frame_delay = 0;
    uint32_t last_frame_ms = 0;
    ANIMATION_CALLBACK_TYPE callback_type = ANIMATION_CALLBACK_ON_PRESS;
};

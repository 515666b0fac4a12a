// The animation control: frame steps and fades, clicks, hint and drawing.
#include "tarn_libs/modules/code/winman/controls/wm_animation.h"

#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/mouse.h"

namespace
{
    // Shows one frame of a strip at a time, steps and fades it by the clock, and reports clicks on
    // it. update moves the frame and alpha on and asks for a redraw, draw_object paints that state
    // into the window's back buffer, and monitor compares the mouse button with its last state to
    // decide on the callback.
    int16_t s16(int value) { return static_cast<int16_t>(value); }

    // The control's own copy of the strip, all 32 bits of each pixel.
    IMAGE* copy_strip(IMAGE& into, const IMAGE* strip)
    {
        // A null or empty strip leaves the image as it was. The pointer is returned so that the
        // copy can run in the initialiser list, before sprite is built from it.
        if (strip != nullptr && strip->width > 0 && strip->height > 0)
        {
            into.reset(strip->width, strip->height);
            into.copy(strip, 0, 0, 0, 0, strip->width, strip->height, IMAGE_COPY_TYPE_OVERWRITE, 255);
        }
        return &into;
    }
}

WM_ANIMATION::WM_ANIMATION(int16_t px, int16_t py, const IMAGE* strip, int16_t frame_count, int16_t delay,
                           uint8_t visible, HANDLE_CALLBACK callback, void* data1, void* data2,
                           ANIMATION_CALLBACK_TYPE type, char window_index)
    : WM_SINGLE_HINT_OBJECT(visible, callback, data1, data2, window_index), frames(-1, -1),
      sprite(get_back_buffer(window_index), copy_strip(frames, strip), frame_count), clickable(callback != nullptr),
      frame_delay(delay), callback_type(type)
{
    x = px;
    y = py;
    width = sprite.width;
    height = sprite.height;
    kind_flags |= KIND_ANIMATION;
}

WM_ANIMATION::~WM_ANIMATION()
{
    sprite.background.reset(-1, -1);
    frames.reset(-1, -1);
}

WM_MESG WM_ANIMATION::update(uint8_t)
{
    if (!shown || (!playing && !fade_in && !fade_out))
        return 0;
    // Unsigned subtraction: a step is due once more than the delay has
    // passed, also across the clock's wrap; a clock that went back steps at
    // once, as before.
    if (now_ms - last_frame_ms <= static_cast<uint32_t>(frame_delay < 0 ? 0 : frame_delay))
        return 0;
    // Set to now rather than moved on by the delay, so a late call takes one step and does not
    // catch up on missed ones.
    last_frame_ms = now_ms;
    sprite.frame = sprite.frame >= sprite.frame_count ? 1 : static_cast<int16_t>(sprite.frame + 1);

    // A full fade takes two runs through the strip: with 8 frames the step is 16, and alpha gets
    // from 0 to the limit in 16 steps.
    const double step = 256.0 / (2.0 * sprite.frame_count);
    if (fade_in)
    {
        alpha += step;
        if (alpha >= 255.0)
        {
            alpha = 255.0;
            fade_in = 0;
        }
    }
    else if (fade_out)
    {
        alpha -= step;
        if (alpha <= 0.0)
        {
            alpha = 0.0;
            fade_out = 0;
        }
    }
    request_draw(0, 0);
    // A requested stop waits for a running fade to end, then for its frame to come round.
    if (!fade_in && !fade_out &&
        ((stop_at_first_frame && sprite.frame == 1) || (stop_at_last_frame && sprite.frame == sprite.frame_count)))
        playing = stop_at_first_frame = stop_at_last_frame = 0;
    return WM_MESG_CHANGED;
}

WM_MESG WM_ANIMATION::monitor()
{
    const WM_MESG base = WM_SCREEN_OBJECT::monitor();
    if (base != 0 || !shown)
        return base;
    const int16_t mx = MOUSE::x, my = MOUSE::y;
    const uint8_t left = (MOUSE::buttons & 1u) ? 1 : 0;
    WM_MESG result = 0;
    if (clickable && is_in_it(mx, my))
    {
        if (WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance())
            manager->set_mouse_icon(left ? 2 : 1);
        // button_was_down is kept up to date outside the control too, so a button pressed
        // elsewhere and dragged in is no press. With call_while_held, each pass with the button
        // down counts again.
        if (left != button_was_down || (call_while_held && left))
        {
            const bool wanted = callback_type == ANIMATION_CALLBACK_ON_BOTH ||
                                (callback_type == ANIMATION_CALLBACK_ON_PRESS && left) ||
                                (callback_type == ANIMATION_CALLBACK_ON_RELEASE && !left);
            if (wanted && handle_callback)
            {
                // Relative to the control's corner, for the callback to read; both go back to -1
                // after the call.
                click_x = s16(mx - x);
                click_y = s16(my - y);
                result = handle_callback(this, handle_data1, handle_data2);
                click_x = click_y = -1;
            }
        }
    }
    button_was_down = left;
    if (result == 0)
        run_hint();
    return result;
}

void WM_ANIMATION::draw_object()
{
    // The window's back buffer may have been made again since construction.
    sprite.target = get_back_buffer(-1);
    if (sprite.target == nullptr || sprite.target->pixels == nullptr)
        return;
    // Centres the sprite: in a control 100 wide, a sprite 60 wide starts 20 to the right of x.
    sprite.move(s16(x + (width - sprite.width) / 2), s16(y + (height - sprite.height) / 2), sprite.frame);
    sprite.draw(1, static_cast<uint8_t>(alpha));
}

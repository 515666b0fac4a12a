// The image control: drawing to size, clicks by mouse and Return, its hint.
#include "tarn_libs/modules/code/winman/controls/wm_image.h"

#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/mouse.h"

namespace
{
    int16_t s16(int value) { return static_cast<int16_t>(value); }
}

WM_IMAGE::WM_IMAGE(int16_t px, int16_t py, int16_t w, int16_t h, uint8_t visible, HANDLE_CALLBACK callback,
                   void* data1, void* data2, uint8_t mode, char window_index)
    : WM_SINGLE_HINT_OBJECT(visible, callback, data1, data2, window_index), image(w, h), click_mode(mode)
{
    x = px;
    y = py;
    width = w;
    height = h;
    kind_flags |= KIND_IMAGE;
}

WM_IMAGE::~WM_IMAGE()
{
    image.reset(-1, -1);
}

void WM_IMAGE::resize(int16_t new_width, int16_t new_height, uint8_t with_children)
{
    if (new_width == width && new_height == height)
        return;
    WM_SCREEN_OBJECT::resize(new_width, new_height, with_children);
    image.resize(new_width, new_height, 1);
}

WM_MESG WM_IMAGE::monitor()
{
    const WM_MESG base = WM_SCREEN_OBJECT::monitor();
    if (base != 0 || !shown)
        return base;
    int16_t px = MOUSE::x, py = MOUSE::y;
    uint8_t left = (MOUSE::buttons & 1u) ? 1 : 0;
    KEYBOARD keyboard;
    const uint8_t ret = keyboard.get_key_value(KEY_RETURN);
    // While Return is held on the focused control (the key stays down until
    // someone reads it), the pointer does not count: a held key whose
    // release fell back to the mouse's state would never be released.
    if (!has_focus() || (!ret && !return_was_down))
    {
        if (is_in_it(px, py) != hovered)
        {
            hovered = !hovered;
            request_draw(0, 0);
        }
    }
    else
    {
        // Return on the focused control clicks its centre; the key is left
        // for others to see.
        px = s16(x + width / 2);
        py = s16(y + height / 2);
        left = ret;
    }

    WM_MESG result = 0;
    if (is_in_it(px, py) && left != left_was_down &&
        (((click_mode & CLICK_ON_PRESS) && left) || ((click_mode & CLICK_ON_RELEASE) && !left)))
        result = handle_callback ? handle_callback(this, handle_data1, handle_data2) : 0;

    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    if (handle_callback && hovered && manager && manager->focal_window == window)
        manager->set_mouse_icon(left ? 2 : 1);
    return_was_down = ret;
    left_was_down = left;

    if (result == 0)
        run_hint();
    return result;
}

void WM_IMAGE::draw_object()
{
    IMAGE* back = get_back_buffer(-1);
    if (back == nullptr || back->pixels == nullptr)
        return;
    if (width != 0 && width != -1 && height != 0 && height != -1)
    {
        if (image.width == 0 || image.height == 0)
            image.reset(width, height);
        else
            image.resize(width, height, 1);
    }
    else
    {
        width = image.width;
        height = image.height;
    }
    if (image.pixels == nullptr)
        return;
    back->copy(&image, 0, 0, s16(x + (width - image.width) / 2), s16(y + (height - image.height) / 2), image.width,
               image.height, IMAGE_COPY_TYPE_BLEND, 255);
}

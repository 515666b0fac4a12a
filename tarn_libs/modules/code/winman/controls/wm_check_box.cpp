// The check box: its two buttons, their geometry and the toggle.
#include "tarn_libs/modules/code/winman/controls/wm_check_box.h"

#include "tarn_libs/platform/code/font_manager.h"

#include <algorithm>

namespace
{
    int16_t s16(int value) { return static_cast<int16_t>(value); }
}

WM_CHECK_BOX::WM_CHECK_BOX(int16_t px, int16_t py, WM_STYLE_SET& style, const char* text, HANDLE_CALLBACK handler,
                           void* data1, void* data2, char window_index)
    : WM_SCREEN_OBJECT(style.visible, handler, data1, data2, window_index)
{
    setup(px, py, text, style);
    apply_images(style);
}

WM_CHECK_BOX::WM_CHECK_BOX(int16_t px, int16_t py, WM_STYLE_SET& style, const char* text, HANDLE_CALLBACK handler,
                           void* data1, void* data2, void* alt1, void* alt2, char window_index)
    : WM_SCREEN_OBJECT(style.visible, handler, data1, data2, window_index)
{
    alt_data1 = alt1;
    alt_data2 = alt2;
    setup(px, py, text, style);
    apply_images(style);
}

WM_CHECK_BOX::~WM_CHECK_BOX()
{
    // The buttons copied what they needed from the style at construction.
    delete label_style;
    label_style = nullptr;
}

void WM_CHECK_BOX::setup(int16_t px, int16_t py, const char* text, WM_STYLE_SET& style)
{
    checked = 0;
    FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
    const int fx = style.font_x_sz == -1 ? fonts->default_x_size : style.font_x_sz;
    const int fy = style.font_y_sz == -1 ? fonts->default_y_size : style.font_y_sz;
    const int gap = fx / 2;
    const int side = std::max(fy + 4, 10);

    box = new WM_BUTTON(px, s16(py + 2), s16(px + side - 1), s16(py + side - 1), style, "", nullptr, callback, this,
                        nullptr, 3, window, 1, 0);
    box->state_callback = activated_callback;
    box->state_data = this;
    box->activated = activated_callback(this);
    box->allowed_focus = 1;
    add_object(box, 0);

    label_style = new WM_STYLE_SET(style);
    label_style->flags &= ~static_cast<uint32_t>(WM_STYLE_SET::DONT_RESIZE_IMAGE);
    label_style->set_image_base_string(nullptr);
    label_style->border_top_gap = label_style->border_bottom_gap = s16(side - fy - 1);
    label = new WM_BUTTON(s16(px + box->width + gap), py, -1, -1, *label_style, text, nullptr, callback, this, nullptr,
                          3, window, 1, 0);
    add_object(label, 0);

    x = px;
    y = py;
    width = s16(label->width + gap + box->width);
    height = std::max(box->height, label->height);
}

void WM_CHECK_BOX::apply_images(WM_STYLE_SET& style)
{
    if (style.image_filename != nullptr)
        box->set_images(style.image_path, style.image_filename, label_style);
    if (style.flags & WM_STYLE_SET::DONT_RESIZE_IMAGE)
    {
        if (box->shown)
            box->request_draw(0, 0);
        box->caption.text_flags = WM_BUTTON::DONT_RESIZE_IMAGE;
    }
}

void WM_CHECK_BOX::show_state()
{
    if (box && !box->is_graphical())
        box->set_string(checked ? "X" : " ", 0);
    if (shown)
        request_draw(0, 0);
}

void WM_CHECK_BOX::set_checked(uint8_t state)
{
    checked = state;
    show_state();
}

uint8_t WM_CHECK_BOX::activated_callback(void* check_box)
{
    return static_cast<WM_CHECK_BOX*>(check_box)->checked;
}

WM_MESG WM_CHECK_BOX::callback(WM_SCREEN_OBJECT* sender, void* check_box, void*)
{
    auto* self = static_cast<WM_CHECK_BOX*>(check_box);
    // Both buttons call back for the press and the release (mask 3); only
    // a release over the button that was pressed toggles.
    if (!static_cast<WM_BUTTON*>(sender)->releasing)
        return 0;
    self->checked = !self->checked;
    self->show_state();
    if (self->handle_callback)
        return self->handle_callback(self, self->handle_data1, self->handle_data2);
    return 0;
}

void WM_CHECK_BOX::resize(int16_t new_width, int16_t new_height, uint8_t)
{
    width = new_width;
    height = new_height;
    for (WM_BUTTON* button : {box, label})
        if (button)
            button->move(button->x, s16(y + (height - button->height) / 2));
}

uint8_t WM_CHECK_BOX::can_have_focus()
{
    const bool focusable = (box && box->get_allowed_focus()) || (label && label->get_allowed_focus());
    const bool usable = (box && box->enabled) || (label && label->enabled);
    // While one of its buttons holds the focus the check box is no stop of
    // its own: Tab and Shift with Tab move past it, not onto it.
    const bool held = (box && box->has_focus()) || (label && label->has_focus());
    return focusable && usable && !held;
}

void WM_CHECK_BOX::take_focus(uint8_t forward)
{
    // The box button carries the focus: it shows it and Return toggles it.
    // Focus on the check box itself would show nothing and do nothing.
    for (WM_BUTTON* button : {box, label})
        if (button && button->can_have_focus())
        {
            button->take_focus(forward);
            return;
        }
}

// The text label, its drawing and flashing, and the hint protocol shared by
// every control with hint pop-ups.
#include "tarn_libs/modules/code/winman/controls/wm_script.h"

#include "tarn_libs/modules/code/winman/controls/wm_label_parts.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

namespace
{
    // The style set's run-time boxes a label takes (their order in
    // WM_STYLE_SET::runtime_boxes).
    constexpr int BOX_BASE = 0, BOX_UP = 1, BOX_FLASHING = 11;

    using wm_label::s16;

    // Worked out at compile time and passed to the shared wm_label helpers, which take a label's
    // flag bits from here rather than from WM_SCRIPT itself.
    constexpr wm_label::TEXT_BITS TEXT_BITS = wm_label::bits_of<WM_SCRIPT>();

    // Null for a parameter that does not hold text, so current_string() can return null too.
    const char* string_of(const PARAMETER& parameter)
    {
        return parameter.type == PARAMETER::TYPE_TEXT ? parameter.value.text : nullptr;
    }

    // buffer_index is the index of the last waiting character and is negative when there is none:
    // an index of 2 means 3 characters.
    int32_t waiting_characters()
    {
        return KEYBOARD::buffer != nullptr && KEYBOARD::buffer_index >= 0 ? KEYBOARD::buffer_index + 1 : 0;
    }
}

// ---- text and icon placement

void WM_LABEL_LAYOUT::place_text()
{
    // The near edge wins when both flags are set, and without either the text is centred between
    // the gaps. With origin 10, size 100, both gaps 5 and extent 40, near gives 15, far 64 and
    // centred 15 + 50 / 2 = 40. The press offset moves a near or far text, not a centred one.
    auto start = [](int origin, int size, int near_gap, int far_gap, int extent, bool near, bool far, int press) {
        if (near)
            return origin + near_gap + press;
        // The lower bound makes a text too long for its room start at the near gap and run over
        // the far side, so its beginning stays visible.
        if (far)
            return std::max(origin + near_gap, origin + size - far_gap - extent - 1 + press);
        return std::max(origin + near_gap, origin + near_gap + (size - near_gap - far_gap - extent) / 2);
    };
    tx = start(x, w, left, right, tw, left_justify, right_justify, press);
    // A negative gap may push the text out of the rectangle: then both gaps
    // of that axis count at least 0.
    if ((tx < x && left < 0) || (tx + tw > x + w && right < 0))
    {
        // These are the layout's own gaps, so icon_cell() later works with the corrected values as
        // well. With x 0 and left -5, a left-justified text moves from -5 to 0.
        left = std::max(left, 0);
        right = std::max(right, 0);
        tx = start(x, w, left, right, tw, left_justify, right_justify, press);
    }
    // The press offset counts across only, so down it is passed as 0.
    ty = start(y, h, top, bottom, th, top_align, bottom_align, 0);
    if ((ty < y && top < 0) || (ty + th > y + h && bottom < 0))
    {
        top = std::max(top, 0);
        bottom = std::max(bottom, 0);
        ty = start(y, h, top, bottom, th, top_align, bottom_align, 0);
    }
}

// Needs tx and ty from place_text(), and moves them when an attached icon needs room beside the
// text. The cell comes back in x1 to y2; side_h and side_v say whether a side flag decided that
// axis.
void WM_LABEL_LAYOUT::icon_cell(int iw, int ih, int xs, int ys, bool icon_left, bool icon_right, bool icon_top,
                                bool icon_bottom, bool attach, int& x1, int& y1, int& x2, int& y2, bool& side_h,
                                bool& side_v)
{
    // Across.
    side_h = icon_left || icon_right;
    if (icon_left)
    {
        if (!attach)
        {
            // Unattached, the cell is the strip of the left gap and the text stays put: x 10 and
            // left 20 give 10 to 30.
            x1 = x;
            x2 = x + left;
        }
        else
        {
            // A centred text moves by half of icon plus spacing, so that icon and text together
            // stay centred. With tx 40, iw 16 and xs 4, tx becomes 50 and the icon spans 30 to 46.
            // A right-justified text stays, as the icon grows into the free space on its left.
            if (left_justify)
                tx += iw + xs;
            else if (!right_justify)
                tx += (xs + iw) / 2;
            x2 = tx - xs;
            x1 = x2 - iw;
        }
    }
    else if (icon_right)
    {
        if (!attach)
        {
            x1 = x + w - right - 1;
            x2 = x + w - 1;
        }
        else
        {
            // The mirror of the left case: a left-justified text stays and a centred one moves
            // left by half. With tx 40, tw 40, iw 16 and xs 4, tx becomes 30, the text ends at 70
            // and the cell is 73 to 89.
            if (right_justify)
                tx -= iw + xs;
            else if (!left_justify)
                tx -= (xs + iw) / 2;
            const int te = tx + tw;
            x1 = te + xs - 1;
            x2 = te + xs + iw - 1;
        }
    }
    else if (!attach)
    {
        // With no side asked for, the cell is as wide as the whole label, or as the text alone
        // when attached.
        x1 = x;
        x2 = x + w - 1;
    }
    else
    {
        x1 = tx;
        x2 = tx + tw - 1;
    }

    // Down.
    side_v = icon_top || icon_bottom;
    // The same rules as across, with top winning over bottom when both are set.
    if (icon_top)
    {
        if (!attach)
        {
            y1 = y;
            y2 = y + top;
        }
        else
        {
            // A bottom-aligned text is left where it is, because the icon goes above it.
            if (top_align)
                ty += ih + ys;
            else if (!bottom_align)
                ty += (ys + ih) / 2;
            y2 = ty - ys;
            y1 = y2 - ih;
        }
    }
    else if (icon_bottom)
    {
        if (!attach)
        {
            y1 = y + h - bottom - 1;
            y2 = y + h - 1;
        }
        else
        {
            if (bottom_align)
                ty -= ih + ys;
            else if (!top_align)
                ty -= (ys + ih) / 2;
            const int tb = ty + th;
            y1 = tb + ys - 1;
            y2 = tb + ys + ih - 1;
        }
    }
    else if (std::abs(ih - th) < std::abs(ih - h))
    {
        // The cell takes whichever height is closer to the icon's. With th 12 and h 40, an icon 16
        // high takes the text line (4 against 24), one 32 high the whole label (20 against 8). A
        // tie takes the whole label.
        y1 = ty;
        y2 = ty + th - 1;
    }
    else
    {
        y1 = y;
        y2 = y + h - 1;
    }
}

// ---- the hint protocol

namespace
{
    // Lets the loops below visit both slots by index; the icon's is null for a control with a
    // single hint, so each result has to be tested.
    WM_HINT_SLOT* both(WM_HINT_SLOT& text, WM_HINT_SLOT* icon, int i) { return i == 0 ? &text : icon; }

    // Above the pointer, pushed back inside the back buffer.
    void place(WM_SCREEN_OBJECT& control, const WM_HINT_SLOT& slot, int16_t& px, int16_t& py)
    {
        // The slot must hold a pop-up here, as its size decides the position.
        const WM_SCRIPT& popup = *slot.hint;
        int x = slot.x;
        int y = slot.y - popup.height;
        if (const IMAGE* back = control.get_back_buffer(-1))
        {
            // In a back buffer 800 wide, a pop-up of 120 at x 750 would end at 870, so it moves to
            // 680.
            if (x + popup.width >= back->width)
                x = back->width - popup.width;
            if (y + popup.height >= back->height)
                y = back->height - popup.height;
        }
        // Clamped to 0 last, so a pop-up larger than the back buffer still shows its top left
        // corner.
        px = s16(std::max(x, 0));
        py = s16(std::max(y, 0));
    }
}

// The pop-up is not deleted: its slot keeps it for the next showing. Null is accepted, so callers
// need not test the slot first.
void wm_hint::take_down(WM_SCREEN_OBJECT& control, WM_SCRIPT* popup)
{
    if (popup == nullptr)
        return;
    popup->hide(0, 0);
    control.remove_modal_object(popup, 0, 0);
}

// The slot is passed by value, so these writes reach the control only if its fields refer to the
// control's own variables. The same holds for set_time() and run().
void wm_hint::set_text(WM_SCREEN_OBJECT& control, WM_HINT_SLOT slot, const char* text)
{
    if (slot.hint != nullptr)
    {
        // The slot is emptied before the pop-up is taken down and deleted, so nothing called on
        // the way can find a dying pop-up through it.
        WM_SCRIPT* old = slot.hint;
        slot.hint = nullptr;
        take_down(control, old);
        delete old;
    }
    // Null or empty text therefore just removes the hint.
    if (text == nullptr || *text == 0)
        return;
    // If the allocation fails, the control is left without a hint, which the rest of the protocol
    // accepts.
    auto* popup = new (std::nothrow) WM_SCRIPT(0, 0, -5, -3, WM_SCREEN_OBJECT::hint_style_set, text, control.window);
    if (popup == nullptr)
        return;
    control.set_area(0);
    // Has to follow the construction, since setup() resets owner to null. With an owner set,
    // monitor() treats the label as a pop-up.
    popup->owner = &control;
    popup->owned_elsewhere = 1;
    slot.hint = popup;
}

void wm_hint::set_time(WM_HINT_SLOT slot, uint32_t time, int16_t px, int16_t py)
{
    slot.time = time;
    slot.x = px;
    slot.y = py;
}

// Returns the pop-up's own string, not a copy: it must not be used after the hint is replaced or
// removed.
char* wm_hint::get_text(const WM_SCRIPT* popup)
{
    if (popup == nullptr || popup->text.type != PARAMETER::TYPE_TEXT)
        return nullptr;
    return popup->text.value.text;
}

// One step of the hint's life, run from the control's monitoring. Outside the control the pop-up
// goes and its times may pass to the object now under the pointer. Inside, one slot is chosen, its
// delay runs, and the pop-up then appears and follows the pointer. A slot x of -1 means the delay
// has not started.
void wm_hint::run(WM_SCREEN_OBJECT& control, WM_HINT_SLOT text, WM_HINT_SLOT* icon, int16_t icon_divide,
                  WM_HINT_SENDER sender)
{
    const int16_t mx = MOUSE::x, my = MOUSE::y;
    const uint32_t now = get_ms_count();
    const int16_t delay = WM_SCREEN_OBJECT::hint_delay_time;

    if (!control.is_in_it(mx, my))
    {
        // Inside the rectangle on a transparent pixel nothing changes, so
        // a skin's ragged edge does not restart the delay.
        if (mx == -1 || (mx >= control.x && mx <= control.x + control.width && my >= control.y &&
                         my <= control.y + control.height))
            return;
        // Read before the loops below reset the slots. Unless a label with an icon slot is
        // sending, the text's time stands for both.
        const uint32_t text_time = text.time;
        const uint32_t icon_time = sender == WM_HINT_SENDER::LABEL && icon ? icon->time : text.time;
        bool handed = false;
        for (int i = 0; i < 2; ++i)
        {
            WM_HINT_SLOT* slot = both(text, icon, i);
            // Only a pop-up that is showing is taken down and handed over; one still waiting for
            // its delay is merely reset below.
            if (slot == nullptr || slot->hint == nullptr || !slot->hint->is_modal_object())
                continue;
            take_down(control, slot->hint);
            if (handed || sender == WM_HINT_SENDER::NONE)
                continue;
            // At most one handover per call, even if both pop-ups were showing.
            handed = true;
            WM_PAGE_MANAGER* pages = control.get_page_manager();
            // A control that stores these values, as WM_HINT_PAIR::take_over() does, finds its
            // delay already used up and can show its own hint without a new wait. That pop-up
            // first appears by this control's corner, and the following pass moves it to the
            // pointer.
            if (WM_SCREEN_OBJECT* next = pages ? pages->find_object_at_pos(mx, my) : nullptr; next && next != &control)
                next->take_hint_over(text_time, icon_time, control.x, control.y);
        }
        for (int i = 0; i < 2; ++i)
            if (WM_HINT_SLOT* slot = both(text, icon, i))
            {
                // The -1 makes the next entry into the control start a fresh delay.
                slot->x = slot->y = -1;
                slot->time = 0;
            }
        return;
    }

    WM_HINT_SLOT* chosen = &text;
    WM_HINT_SLOT* other = icon;
    // The icon's hint is chosen at or left of the divide, and only if there is one; otherwise the
    // text's hint serves the whole control.
    if (icon != nullptr && icon->hint != nullptr && mx <= icon_divide)
    {
        chosen = icon;
        other = &text;
    }
    // This part has no hint of its own, so one left showing by the other part goes.
    if (chosen->hint == nullptr)
    {
        if (other != nullptr)
        {
            take_down(control, other->hint);
            other->time = 0;
        }
        return;
    }
    if (other != nullptr)
    {
        take_down(control, other->hint);
        // Crossing between icon and text carries the running delay along, so the second hint does
        // not wait again. The other time is then zeroed, so that it is taken over once and not at
        // each pass.
        if (other->time != 0)
        {
            chosen->time = other->time;
            chosen->x = other->x;
            chosen->y = other->y;
        }
        other->time = 0;
    }

    WM_SCRIPT* popup = chosen->hint;
    // A pop-up dismissed by a key or a click waits the whole delay again,
    // rather than coming straight back at the next pass.
    if (chosen->x == -1 || (MOUSE::buttons & 1u) || popup->dismissed)
    {
        // While the left button is held each pass comes through here, so the delay in effect
        // counts from its release.
        take_down(control, popup);
        popup->dismissed = 0;
        chosen->time = now;
        chosen->x = mx;
        chosen->y = my;
        return;
    }
    int16_t px = 0, py = 0;
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00 to
    // 0x200 is 0x300, or 768 ms. A negative delay never shows a hint.
    if (!popup->is_modal_object() && delay != WM_SCREEN_OBJECT::NEVER_HINT && delay >= 0 &&
        now - chosen->time > static_cast<uint32_t>(delay))
    {
        place(control, *chosen, px, py);
        // The mark against which the pop-up's monitor() detects newly typed characters.
        popup->characters_at_show = waiting_characters();
        control.add_modal_object(popup, 0);
        popup->request_draw(0, 0);
        popup->move(px, py);
        return;
    }
    // Also reached while the delay is still running. Moving the pointer updates the position but
    // not the time, so movement does not prolong the wait and the pop-up appears at the latest
    // place.
    if (chosen->x == mx && chosen->y == my)
        return;
    chosen->x = mx;
    chosen->y = my;
    place(control, *chosen, px, py);
    popup->move(px, py);
}

// ---- a label's or a button's two slots

void WM_HINT_PAIR::clear(WM_SCREEN_OBJECT& control)
{
    // Deletes both pop-ups, unlike take_down(), which keeps them for later.
    wm_hint::set_text(control, text_slot(), nullptr);
    wm_hint::set_text(control, icon_slot(), nullptr);
    hint_x = hint_y = icon_hint_x = icon_hint_y = -1;
    hint_time = icon_hint_time = 0;
}

void WM_HINT_PAIR::take_down(WM_SCREEN_OBJECT& control)
{
    wm_hint::take_down(control, hint);
    wm_hint::take_down(control, icon_hint);
    // The times can stay as they are, because run() restarts the delay when it sees an x of -1.
    hint_x = hint_y = icon_hint_x = icon_hint_y = -1;
}

void WM_HINT_PAIR::take_over(uint32_t text_time, uint32_t icon_time, int16_t px, int16_t py)
{
    wm_hint::set_time(text_slot(), text_time, px, py);
    wm_hint::set_time(icon_slot(), icon_time, px, py);
}

void WM_HINT_PAIR::run(WM_SCREEN_OBJECT& control, int16_t icon_divide, WM_HINT_SENDER sender)
{
    if (hint == nullptr && icon_hint == nullptr)
        return;
    // A local copy, because run() wants a pointer to the icon's slot; it only has to last for the
    // call.
    WM_HINT_SLOT icon = icon_slot();
    wm_hint::run(control, text_slot(), &icon, icon_divide, sender);
}

// ---- a control with one hint slot

WM_SINGLE_HINT_OBJECT::~WM_SINGLE_HINT_OBJECT()
{
    // The control owns its pop-up, and setting a null text deletes it.
    set_hint_text(nullptr);
}

void WM_SINGLE_HINT_OBJECT::set_hint_text(const char* hint_text)
{
    wm_hint::set_text(*this, slot(), hint_text);
}

void WM_SINGLE_HINT_OBJECT::hide(uint8_t modals, uint8_t with_children)
{
    // The pop-up is a modal object of its own, so it is taken down explicitly before the control
    // is hidden.
    wm_hint::take_down(*this, hint);
    hint_x = hint_y = -1;
    WM_SCREEN_OBJECT::hide(modals, with_children);
}

void WM_SINGLE_HINT_OBJECT::run_hint(WM_HINT_SENDER sender)
{
    // With no icon slot the divide of 0 is never looked at.
    if (hint != nullptr)
        wm_hint::run(*this, slot(), nullptr, 0, sender);
}

// ---- construction

WM_SCRIPT::WM_SCRIPT(int16_t x1, int16_t y1, int16_t x2, int16_t y2, WM_STYLE_SET& style, const char* label_text,
                     char window_index)
    : WM_SCREEN_OBJECT(style.visible, nullptr, nullptr, nullptr, window_index), text(label_text), flashing_text("")
{
    // The caches, flags and images come before setup(), which measures the label with the caption
    // and the main image box.
    image_box.cache = &WM_PAGE_TOOL_MANAGER::styleset_image_cache();
    flashing_image_box.cache = &WM_PAGE_TOOL_MANAGER::styleset_image_cache();
    caption.text_flags = wm_label::flags_from_style(style, TEXT_BITS);
    if (style.image_filename != nullptr)
        set_images(style.image_path, style.image_filename, &style);
    setup(x1, y1, x2, y2, label_text, style.font, style.font_x_sz, style.font_y_sz, style.fg_colour, style.bg_colour,
          style.border_left_gap, style.border_right_gap, style.border_top_gap, style.border_bottom_gap,
          style.x_spacing, style.y_spacing);
    // Must follow setup(), which resets the flashing text colour to invisible. A style colour with
    // alpha 0 leaves it so.
    if (style.flashing_text_colour.get_alpha() != 0)
    {
        if (shown)
            request_draw(0, 0);
        flash_text_colour = style.flashing_text_colour;
    }
}

WM_SCRIPT::~WM_SCRIPT()
{
    hints.clear(*this);
    // The saved boxes are allocated by recolour_from_saved() and belong to the label; they stay
    // null if it was never recoloured.
    for (IMAGE_BOX** saved : {&saved_image_box, &saved_flashing_image_box})
    {
        if (*saved == nullptr)
            continue;
        (*saved)->clear_images();
        delete *saved;
        *saved = nullptr;
    }
    clear_images();
    caption.icon.reset(-1, -1);
}

// Can be called again on an existing label, but drops its hints, owner, flashing state and
// flashing text colour, so those must be set afterwards.
void WM_SCRIPT::setup(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* measured, int8_t font_slot,
                      int16_t fx, int16_t fy, COLOUR text_col, COLOUR background, int16_t left, int16_t right,
                      int16_t top, int16_t bottom, int16_t xs, int16_t ys)
{
    // Comes first because set_size() below is given the caption with its font and gaps.
    wm_label::set_font_and_gaps(caption, font_slot, fx, fy, left, right, top, bottom, xs, ys);
    x = x1;
    y = y1;
    wm_label::set_size(*this, caption, x1, y1, x2, y2, measured, image_box);

    hints.clear(*this);
    owner = nullptr;
    text_colour = text_col;
    background_colour = background;
    flash_text_colour = COLOUR_INVISIBLE;
    flashing_on = 0;
    flash_mask = 0x400;
    kind_flags |= KIND_SCRIPT;
}

// ---- images and colours

uint8_t WM_SCRIPT::set_images(const char* folder, const char* name, WM_STYLE_SET* style)
{
    // Loaded run-time boxes take precedence, and folder and name are then ignored. The "up" box
    // stands in only when the main box has no valid images after the copy.
    if (style != nullptr && style->runtime_loaded)
    {
        if (style->runtime_boxes[BOX_BASE])
            image_box = *style->runtime_boxes[BOX_BASE];
        if (style->runtime_boxes[BOX_FLASHING])
            flashing_image_box = *style->runtime_boxes[BOX_FLASHING];
        if (!image_box.are_images_valid() && style->runtime_boxes[BOX_UP])
            image_box = *style->runtime_boxes[BOX_UP];
    }
    else if (name == nullptr)
    {
        clear_images();
        return 0;
    }
    else
    {
        // For a name "ok" this tries "ok", then "ok_up", and "ok_flashing" for the flashing box.
        image_box.load_images(folder, name, IMAGE_CACHE::OPEN_LOOK_UP_ONLY);
        if (!image_box.are_images_valid())
            image_box.load_images(folder, (std::string(name) + "_up").c_str(), IMAGE_CACHE::OPEN_LOOK_UP_ONLY);
        flashing_image_box.load_images(folder, (std::string(name) + "_flashing").c_str(),
                                       IMAGE_CACHE::OPEN_LOOK_UP_ONLY);
    }
    // Tells of the main box alone; without a flashing box, draw_object() keeps using the main one.
    return image_box.are_images_valid();
}

void WM_SCRIPT::clear_images()
{
    image_box.clear_images();
    flashing_image_box.clear_images();
}

void WM_SCRIPT::recolour_from_saved(IMAGE_BOX& box, IMAGE_BOX*& saved, COLOUR background, COLOUR text_col,
                                    COLOUR third, uint8_t three_colour)
{
    // The first call keeps a copy of the box as it was, and later calls start again from that
    // copy. Recolouring red and then blue thus gives the same result as blue alone.
    if (saved == nullptr)
    {
        saved = new IMAGE_BOX;
        saved->cache = &WM_PAGE_TOOL_MANAGER::styleset_image_cache();
        *saved = box;
    }
    else
        box = *saved;
    // Without three_colour only the background colour reaches the images; the other two are
    // ignored.
    if (three_colour)
        box.set_trialpha_colours(background, text_col, third);
    else
        box.recolour(background);
}

void WM_SCRIPT::set_colours(COLOUR background, COLOUR text_col, COLOUR third, uint8_t three_colour)
{
    // Kept even for a label without images, since draw_object() fills and writes with them; the
    // third colour matters to images only.
    background_colour = background;
    text_colour = text_col;
    if (image_box.are_images_valid())
        recolour_from_saved(image_box, saved_image_box, background, text_col, third, three_colour);
    if (shown)
        request_draw(0, 0);
}

void WM_SCRIPT::set_flashing_colours(COLOUR background, COLOUR text_col, COLOUR third, uint8_t three_colour)
{
    flash_background_colour = background;
    flash_text_colour = text_col;
    // The original tests the main box here too: a label without a main box
    // keeps its flashing box as it is.
    if (image_box.are_images_valid())
        recolour_from_saved(flashing_image_box, saved_flashing_image_box, background, text_col, third, three_colour);
    if (shown)
        request_draw(0, 0);
}

// ---- gaps

void WM_SCRIPT::calc_ygap_from_style_set(WM_STYLE_SET& style, int16_t& gap)
{
    gap = s16(style.get_object_top_gap() + style.get_object_bottom_gap());
}

void WM_SCRIPT::calc_xgap_from_style_set(WM_STYLE_SET& style, int16_t& gap)
{
    // A style gap of -1 means unset, and half the font width stands in for it. With a font 9 wide,
    // left 6 and right unset, the sum is 4 + 6 = 10; with both unset it is the full 9.
    const bool has_left = style.border_left_gap != -1, has_right = style.border_right_gap != -1;
    if (has_left && has_right)
    {
        gap = s16(style.border_left_gap + style.border_right_gap);
        return;
    }
    // The gap is left untouched here, so the caller must have given it a value beforehand.
    if (WM_WINDOW_MANAGER::get_instance() == nullptr)
        return;
    const int16_t fx = style.font_x_sz == -1 ? FONT_MANAGER::get_instance()->default_x_size : style.font_x_sz;
    if (!has_left && !has_right)
        gap = fx;
    else
        gap = s16(fx / 2 + (has_left ? style.border_left_gap : style.border_right_gap));
}

// ---- virtual operations

void WM_SCRIPT::hide(uint8_t modals, uint8_t with_children)
{
    hints.take_down(*this);
    WM_SCREEN_OBJECT::hide(modals, with_children);
}

// For a pop-up the owner's monitor() comes first, as that is where its delay, movement and removal
// are decided; any message from it ends the pass.
WM_MESG WM_SCRIPT::monitor()
{
    if (owner != nullptr)
    {
        // Only the topmost modal object is monitored: the pop-up passes the
        // pass on to its control first.
        if (const WM_MESG result = owner->monitor(); result != 0)
            return result;
        // Characters that were already waiting when the pop-up came up do
        // not dismiss it: nothing may ever read them on a page without a
        // text box, and the hint would then never stay.
        if (waiting_characters() > characters_at_show || (MOUSE::buttons & 3u))
        {
            // Makes the owner's next run() restart the delay. That matters for the second mouse
            // button, which closes the pop-up here but is not tested in run().
            dismissed = 1;
            hide(0, 0);
            return WM_MESG_REMOVE_MODAL;
        }
    }
    const WM_MESG result = WM_SCREEN_OBJECT::monitor();
    if (result != 0 || !shown)
        return result;
    // The icon's part reaches to its right edge plus the spacing: with icon_x2 26 and spacing 4, a
    // pointer at 30 still gets the icon's hint.
    hints.run(*this, s16(caption.icon_x2 + caption.x_spacing), WM_HINT_SENDER::LABEL);
    return 0;
}

WM_MESG WM_SCRIPT::update(uint8_t modals)
{
    // The flashing state is settled before the base class's update, so that whatever it does in
    // this pass sees the current one.
    wm_label::update_flashing(*this, flashing_text, flash_mask, flashing_on);
    return WM_SCREEN_OBJECT::update(modals);
}

uint8_t WM_SCRIPT::is_in_it(int16_t px, int16_t py)
{
    // The image box is passed on only when it holds images, whose transparent pixels can count as
    // outside the label.
    return wm_label::is_in_it(*this, px, py, image_box.are_images_valid() ? &image_box : nullptr);
}

const char* WM_SCRIPT::current_string() const
{
    return string_of(flashing_on ? flashing_text : text);
}

int16_t WM_SCRIPT::image_text_flags() const
{
    return wm_label::image_text_flags(caption, TEXT_BITS, true);
}

void WM_SCRIPT::draw_object()
{
    IMAGE* back = get_back_buffer(-1);
    if (back == nullptr || back->pixels == nullptr)
        return;
    // The drawing below is clipped to the label, so the caller's active area is kept here and put
    // back at the end; nothing may return in between.
    const int16_t saved[4] = {back->active_x1, back->active_y1, back->active_x2, back->active_y2};
    const int16_t x2 = s16(x + width - 1), y2 = s16(y + height - 1);
    back->add_rect_to_active_area(x, y, x2, y2);
    const int16_t label_area[4] = {back->active_x1, back->active_y1, back->active_x2, back->active_y2};

    // A flashing colour with alpha 0 counts as unset, and the normal one is used; the text colour
    // below follows the same rule.
    const COLOUR background =
        flashing_on && flash_background_colour.get_alpha() != 0 ? flash_background_colour : background_colour;
    if (image_box.are_images_valid())
    {
        // Valid images replace the background fill altogether, and a missing flashing box falls
        // back to the main one.
        IMAGE_BOX& box = flashing_on && flashing_image_box.are_images_valid() ? flashing_image_box : image_box;
        box.draw(x, y, x2, y2, back, 0, IMAGE_COPY_TYPE_BLEND);
    }
    else if (background.get_alpha() != 0)
        back->fill_rect(x, y, x2, y2, background, 1);

    const COLOUR colour = flashing_on && flash_text_colour.get_alpha() != 0 ? flash_text_colour : text_colour;
    const char* shown_text = current_string();

    wm_label::TEXT_LOOK look;
    look.text = shown_text;
    look.colour = colour;
    look.style = image_text_flags();
    look.reclip_before_icon = true;
    std::copy(saved, saved + 4, look.outer);
    // A nonzero result means the text did not fit. It leads to a hint only for a label that has
    // none and is not itself a pop-up, so a hint never gets a hint of its own.
    const uint8_t cut = wm_label::draw_text_and_icon(*this, caption, TEXT_BITS, back, label_area, look);
    back->set_active_area(saved[0], saved[1], saved[2], saved[3]);

    // A label too narrow for its text shows the whole text as its hint.
    if (cut && owner == nullptr && hints.hint == nullptr)
        set_hint_text(std::string(shown_text).c_str());
}

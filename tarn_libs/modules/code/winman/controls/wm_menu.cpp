// The menu button: opening and closing its pop-up, placing and flipping
// it, hover closing through the corridor, and the group ring.
#include "tarn_libs/modules/code/winman/controls/wm_menu.h"

#include "tarn_libs/modules/code/winman/controls/wm_floating_menu.h"
#include "tarn_libs/modules/code/winman/core/wm_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/mouse.h"

#include <algorithm>

// Read in setup() when a menu is built: 1 makes its button BUTTON_TYPE_PUSH and 2 makes it
// BUTTON_TYPE_HOVER_PRESS, while another value leaves the type the button already has. A later
// change does not reach a menu until its setup() runs.
uint8_t WM_MENU::menu_mode = 0;
EFFECT_INFO WM_MENU::default_menu_effect_info = {0, 0, 0, 0xE0};

namespace
{
    WM_WINDOW_MANAGER* wm() { return WM_WINDOW_MANAGER::get_instance(); }
    int16_t s16(int64_t value) { return static_cast<int16_t>(value); }
}

WM_MENU::WM_MENU(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* title_text, MENU_TYPE type,
                 WM_STYLE_SET& button_style, WM_STYLE_SET& popup_background, WM_STYLE_SET& item,
                 WM_STYLE_SET& alternate, WM_STYLE_SET& separator, WM_STYLE_SET* up, WM_STYLE_SET* down,
                 const EFFECT_INFO* effect_info, WM_STYLE_SET* sub_menu, char window_index, uint8_t match_width)
    : WM_BUTTON(x1, y1, x2, y2, button_style, title_text, nullptr, menu_callback, nullptr, nullptr,
                WM_BUTTON::EVENT_PRESS, window_index, 1, 0)
{
    // The base constructor was given null data, and menu_callback() returns at once on null, so
    // the menu hands itself over here.
    handle_data1 = this;
    // Must be set before setup(), which passes it on to the pop-up's constructor.
    match_parent_width = match_width;
    setup(type, popup_background, item, alternate, separator, up, down, effect_info, sub_menu);
}

WM_MENU::~WM_MENU()
{
    // Leaves the ring first, so that no neighbour keeps a link to a freed menu.
    remove_from_group();
    if (popup)
    {
        // An open pop-up is still on the window's modal list and has to come off it before it is
        // deleted.
        if (popup_open)
            remove_modal_object(popup, 0, 0);
        WM_FLOATING_MENU* gone = popup;
        popup = nullptr;
        delete gone;
    }
}

int16_t WM_MENU::popup_frame() const
{
    return popup && popup->contents ? s16(popup->width - popup->contents->width) : 0;
}

void WM_MENU::setup(MENU_TYPE type, WM_STYLE_SET& popup_background, WM_STYLE_SET& item, WM_STYLE_SET& alternate,
                    WM_STYLE_SET& separator, WM_STYLE_SET* up, WM_STYLE_SET* down, const EFFECT_INFO* effect_info,
                    WM_STYLE_SET* sub_menu)
{
    popup_open = 0;
    menu_type = type;
    owner = nullptr;
    open_callback = nullptr;
    open_data1 = open_data2 = nullptr;
    gap_x = gap_y = 0;
    leave_time = 0;
    group_next = group_prev = nullptr;
    // The pop-up starts at the menu's own corner; position_popup() at the end of setup() moves it
    // to its side.
    popup = new WM_FLOATING_MENU(x, y, nullptr, popup_background, popup_background, item, alternate, separator, 0, 1,
                                 up, down, effect_info ? effect_info : &default_menu_effect_info, sub_menu, window,
                                 match_parent_width);
    popup->parent_menu = this;
    // Inner width plus frame comes to the button's width: a button 100 wide and a frame of 6 give
    // 94.
    popup->min_inner_width = s16(width - popup_frame());
    // Closed until the first press opens it.
    popup->hide(0, 0);
    if (menu_mode == 1 || menu_mode == 2)
    {
        button_type = menu_mode == 2 ? BUTTON_TYPE_HOVER_PRESS : BUTTON_TYPE_PUSH;
        if (shown)
            request_draw(0, 0);
    }
    kind_flags |= KIND_MENU;
    position_popup();
}

// ---- opening and closing

void WM_MENU::open_popup()
{
    // Runs before the reset and the placement, so lines it changes are in place when the pop-up is
    // sized.
    if (open_callback)
        open_callback(this, open_data1, open_data2);
    // The pop-up can still be on the list, for instance when it is listed but not yet drawn, and
    // must not be added twice.
    if (!is_modal_object_of_window(popup))
        add_modal_object(popup, 0);
    popup->reset();
    popup->WM_DIALOG::clear();
    popup->request_draw(0, 0);
    position_popup();
    popup_open = 1;
}

// Only starts the closing. popup_open stays set until monitor() finds the pop-up no longer shown
// and takes it off the modal list.
void WM_MENU::close_popup(bool skip)
{
    if (skip)
        popup->skip_effects = 1;
    popup->remove_when_closed = popup->owned_elsewhere ? 0 : 1;
    popup->start_fade(0);
    // Set a second time so that the slide is skipped as well, whatever start_fade() left in the
    // flag.
    if (skip)
        popup->skip_effects = 1;
    popup->start_animation(0);
    popup->skip_effects = 0;
}

bool WM_MENU::is_modal_object_of_window(WM_SCREEN_OBJECT* object) const
{
    WM_WINDOW_MANAGER* manager = wm();
    return manager && wm_list_contains(manager->get_modal_screen_objects(window), object);
}

// Toggles the pop-up: one that is off the modal list or not yet drawn is opened, any other is
// closed with its effect.
WM_MESG WM_MENU::menu_callback(WM_SCREEN_OBJECT*, void* data, void*)
{
    auto* menu = static_cast<WM_MENU*>(data);
    if (menu == nullptr || menu->popup == nullptr)
        return 0;
    if (!menu->is_modal_object_of_window(menu->popup) || !menu->popup->drawn)
        menu->open_popup();
    else
        menu->close_popup(false);
    return 0;
}

// ---- placement

void WM_MENU::place_at_side()
{
    // With the menu at y 50, height 20, gap_y 2 and a pop-up 100 high, below gives 50 + 20 + 2 =
    // 72 and above gives 50 - 100 - 2 = -52. Nothing is tested against the page here;
    // position_popup() does that.
    const int16_t pw = popup->width, ph = popup->height;
    int16_t px = x, py = y;
    switch (menu_type)
    {
    case MENU_BELOW: py = s16(y + height + gap_y); break;
    case MENU_ABOVE: py = s16(y - ph - gap_y); break;
    case MENU_LEFT: px = s16(x - pw - gap_x); break;
    case MENU_RIGHT: px = s16(x + width + gap_x); break;
    }
    popup->WM_SCREEN_OBJECT::move(px, py);
    // Start and end of the slide are the same point, so update() sees the pop-up as having
    // arrived.
    popup->slide_start_x = popup->slide_end_x = px;
    popup->slide_start_y = popup->slide_end_y = py;
    // A caption that has an arrow on the menu's axis gets it turned to the side in use. A caption
    // without one keeps its flags.
    uint32_t arrow = 0;
    if (caption.text_flags & (UP_ARROW | DOWN_ARROW))
        arrow = menu_type == MENU_BELOW ? DOWN_ARROW : menu_type == MENU_ABOVE ? UP_ARROW : 0;
    if (caption.text_flags & (LEFT_ARROW | RIGHT_ARROW))
        arrow = menu_type == MENU_LEFT ? LEFT_ARROW : menu_type == MENU_RIGHT ? RIGHT_ARROW : arrow;
    if (arrow != 0)
    {
        const uint32_t axis = (arrow & (UP_ARROW | DOWN_ARROW)) ? (UP_ARROW | DOWN_ARROW) : (LEFT_ARROW | RIGHT_ARROW);
        caption.text_flags = (caption.text_flags & ~axis) | arrow;
        if (shown)
            request_draw(0, 0);
    }
    // Comes after the move and may change the size, which is why position_popup() reads width and
    // height only after this method.
    popup->calc_new_size();
}

void WM_MENU::position_popup()
{
    if (popup == nullptr)
        return;
    // A sub-menu keeps the direction of its cascade: one that lies left of its owner and would
    // open to the right opens to the left.
    if (owner)
    {
        if (menu_type == MENU_RIGHT && x < owner->x)
            menu_type = MENU_LEFT;
        else if (menu_type == MENU_LEFT && x > owner->x)
            menu_type = MENU_RIGHT;
    }
    int16_t ax1 = 0, ay1 = 0, ax2 = -1, ay2 = -1;
    if (WM_PAGE_MANAGER* pages = get_page_manager())
        pages->get_popup_area(ax1, ay1, ax2, ay2);
    // Two sides at most: a flip that does not fit either way keeps the
    // second side and lets the pop-up's own sizing keep it inside.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        place_at_side();
        // Flipping needs the present side to overflow and the opposite one to have room. With an
        // area of rows 0 to 479, a menu at y 450, height 20, no gap and a pop-up 100 high, bottom
        // is 570 and top is 350, so below becomes above.
        const int32_t pw = popup->width, ph = popup->height;
        const int32_t bottom = y + height + gap_y + ph, top = y - gap_y - ph;
        const int32_t left = x - pw - gap_x, right = x + width + gap_x + pw;
        MENU_TYPE flipped = menu_type;
        switch (menu_type)
        {
        case MENU_BELOW:
            if (bottom > ay2 && top > ay1)
                flipped = MENU_ABOVE;
            break;
        case MENU_ABOVE:
            if (bottom < ay2 && top < ay1)
                flipped = MENU_BELOW;
            break;
        case MENU_LEFT:
            if (left < ax1 && right < ax2)
                flipped = MENU_RIGHT;
            break;
        case MENU_RIGHT:
            if (left > ax1 && right > ax2)
                flipped = MENU_LEFT;
            break;
        }
        if (flipped == menu_type)
            return;
        // The flipped side is kept in menu_type, so the next placement starts from it and not from
        // the side given to setup().
        menu_type = flipped;
    }
}

// ---- groups

void WM_MENU::add_to_group(WM_MENU* other)
{
    // Leaving the old ring comes first, so passing null simply takes the menu out of its group.
    remove_from_group();
    if (other == nullptr || other == this)
        return;
    if (other->group_next != nullptr)
    {
        // Inserts this menu just before the other one: in a ring A, B, adding C to A gives A, B,
        // C.
        WM_MENU* before = other->group_prev;
        before->group_next = this;
        group_prev = before;
        group_next = other;
        other->group_prev = this;
    }
    else
    {
        group_next = group_prev = other;
        other->group_next = other->group_prev = this;
    }
}

void WM_MENU::remove_from_group()
{
    if (group_next == nullptr)
        return;
    WM_MENU* next = group_next;
    WM_MENU* prev = group_prev;
    group_next = group_prev = nullptr;
    if (next == prev)
    {
        // A ring of one is no group.
        next->group_next = next->group_prev = nullptr;
        return;
    }
    prev->group_next = next;
    next->group_prev = prev;
}

// A menu without a group gives null even when the point lies on it.
WM_MENU* WM_MENU::find_group_member_at_pos(int16_t px, int16_t py)
{
    if (group_next == nullptr)
        return nullptr;
    if (is_in_it(px, py))
        return this;
    for (WM_MENU* member = group_next; member && member != this; member = member->group_next)
        if (member->is_in_it(px, py))
            return member;
    return nullptr;
}

// ---- virtual operations

void WM_MENU::hide(uint8_t modals, uint8_t with_children)
{
    WM_BUTTON::hide(modals, with_children);
    // popup_open is left set; the next monitor() sees the hidden pop-up and finishes the closing.
    if (popup)
        popup->hide_with_popup_children();
}

WM_MESG WM_MENU::monitor()
{
    if (popup_open && popup && !popup->shown)
    {
        remove_modal_object(popup, 0, 0);
        popup_open = 0;
    }
    return WM_BUTTON::monitor();
}

WM_MESG WM_MENU::update(uint8_t modals)
{
    if (!shown)
        return 0;
    // The button's update turns the flashing text.
    if (const WM_MESG result = WM_BUTTON::update(modals); result != 0)
        return result;
    // Hover tracking waits until the pop-up has finished fading and sliding, so the pointer cannot
    // close it half-way.
    if (!popup_open || popup == nullptr || !popup->shown || popup->alpha != popup->fade_target ||
        popup->x != popup->slide_end_x || popup->y != popup->slide_end_y)
        return 0;
    const int16_t mx = MOUSE::x, my = MOUSE::y;
    if (is_in_it(mx, my) || popup->is_in_menu(mx, my))
    {
        leave_time = 0;
        return 0;
    }
    WM_MENU* member = nullptr;
    if (group_next)
        for (WM_MENU* m = group_next; m && m != this && member == nullptr; m = m->group_next)
            if (m->is_in_it(mx, my))
                member = m;
    // Switches to the neighbour by hand, since no press goes through its callback: this pop-up
    // closes without effect, then the neighbour's is opened without effect. Setting popup_open
    // lets the neighbour's own update() take over the tracking.
    if (member && member->enabled)
    {
        close_popup(true);
        wm_clear_press_state(*this);
        leave_time = 0;
        if (member->open_callback)
            member->open_callback(member, member->open_data1, member->open_data2);
        if (member->popup)
        {
            member->popup->hide(0, 0);
            member->popup->skip_effects = 1;
            if (!member->is_modal_object_of_window(member->popup))
                member->add_modal_object(member->popup, 0);
            member->popup->reset();
            member->popup->request_draw(0, 0);
            member->position_popup();
        }
        member->pressed = 1;
        member->popup_open = 1;
        member->request_draw(0, 0);
        return 0;
    }
    // Menus of other button types stay open when the pointer leaves; the switch to a neighbour
    // above applies to them too.
    if (button_type != BUTTON_TYPE_HOVER_PRESS)
        return 0;
    int32_t rx = popup->x, ry = popup->y, rw = popup->width, rh = popup->height;
    // Over a disabled neighbour the corridor is measured to that neighbour instead of to the
    // pop-up.
    if (member && !member->enabled)
    {
        rx = member->x;
        ry = member->y;
        rw = member->width;
        rh = member->height;
    }
    int32_t top = 0, bottom = 0;
    // The rows run from the upper of the two rectangles to the end of the lower, gap included. A
    // button at y 100, height 20, with a pop-up at y 122, height 80, gives 100 to 201.
    if (ry < y)
    {
        top = ry;
        bottom = y + height - 1;
    }
    else
    {
        top = y;
        bottom = ry + rh - 1;
    }
    const bool inside = my >= top && my <= bottom && mx >= rx - gap_x - 1 && mx <= rx + rw + gap_x + 1;
    if (inside)
    {
        leave_time = 0;
        return 0;
    }
    // Zero means the pointer is not away. The first pass outside only stamps the time: stamped at
    // 5000, the menu is still open at 5099 and closes at 5100.
    if (leave_time == 0)
        leave_time = now_ms;
    // Unsigned: the frame clock may wrap while the pointer is away.
    else if (now_ms - leave_time > HOVER_CLOSE_MS)
    {
        close_popup(false);
        wm_clear_press_state(*this);
        leave_time = 0;
    }
    return 0;
}

uint8_t WM_MENU::find_object(WM_SCREEN_OBJECT* object)
{
    // The pop-up and what it holds count as part of the menu.
    if (popup && (object == popup || popup->find_object(object)))
        return 1;
    return WM_BUTTON::find_object(object);
}

void WM_MENU::move(int16_t new_x, int16_t new_y)
{
    if (new_x == x && new_y == y)
        return;
    WM_BUTTON::move(new_x, new_y);
    position_popup();
}

void WM_MENU::resize(int16_t new_width, int16_t new_height, uint8_t children)
{
    if (new_width == width && new_height == height)
        return;
    WM_BUTTON::resize(new_width, new_height, children);
    if (popup)
    {
        const uint8_t was_shown = popup->shown;
        // The pop-up's least width follows the button, so it is set before the new size is worked
        // out.
        popup->min_inner_width = s16(width - popup_frame());
        popup->calc_new_size();
        if (was_shown)
            popup->request_draw(0, 0);
    }
    position_popup();
}

void WM_MENU::set_area(int16_t new_area)
{
    if (popup)
        popup->set_area(new_area);
    WM_BUTTON::set_area(new_area);
}

void WM_MENU::draw_object()
{
    // The pop-up is drawn as a modal object, never as part of the button.
    WM_FLOATING_MENU* const kept = popup;
    // Hidden from the base drawing for the length of the call, then put back.
    popup = nullptr;
    WM_BUTTON::draw_object();
    popup = kept;
}

// The floating menu: entries in a one-column grid, sizing and placement,
// the scroll buttons, per-pass input and the close rules.
#include "tarn_libs/modules/code/winman/controls/wm_floating_menu.h"

#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/core/wm_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_menu.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// Runs a pop-up menu as a dialog whose one-column grid holds an entry per row, with item_count
// giving the next free row. Adding an entry, scrolling or changing the title ends in
// calc_new_size, which measures the rows, works out which are visible, and resizes and places the
// dialog. The scroll buttons stand in the grid cells of the first and last visible rows while the
// entries they cover wait in up_displaced and down_displaced, so code that changes rows first
// calls clear_scrolling_buttons, and calc_new_size puts the buttons back at its end. Each monitor
// pass handles scroll input, then the entries, then the close rules. Closing climbs to the menus
// above through parent_menu and its owner.
EFFECT_INFO WM_FLOATING_MENU::default_floating_menu_effect_info = {0, 0, 0, 0xE0};

namespace
{
    WM_WINDOW_MANAGER* wm() { return WM_WINDOW_MANAGER::get_instance(); }
    // Narrows without clamping: a sum outside -32768 to 32767 comes back as a different number, so
    // callers must stay within range.
    int16_t s16(int64_t value) { return static_cast<int16_t>(value); }

    WM_STYLE_SET* copy_of(const WM_STYLE_SET* style) { return style ? new WM_STYLE_SET(*style) : nullptr; }

    // A font or size of -1 stands for the font manager's default. Null text or no font manager
    // measures as 0, which lets the sizing go on without text.
    int16_t text_width(int8_t font, int16_t fx, int16_t fy, const char* text)
    {
        FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
        if (text == nullptr || fonts == nullptr)
            return 0;
        return fonts->get_string_width(font == -1 ? fonts->default_font : font,
                                       fx == -1 ? fonts->default_x_size : fx, fy == -1 ? fonts->default_y_size : fy,
                                       text, -1, 0);
    }

    // What a row (or an opener) is to the menu; all null for none.
    WM_MENU_ITEM item_of(WM_SCREEN_OBJECT* obj) { return obj ? obj->menu_item() : WM_MENU_ITEM{}; }

    // A separator is known only by its label having no text, so a row added through add_script
    // with an empty string counts as one too.
    bool is_separator(WM_SCREEN_OBJECT* obj)
    {
        const WM_SCRIPT* label = item_of(obj).label;
        if (label == nullptr)
            return false;
        const char* text = label->current_string();
        return text == nullptr || text[0] == '\0';
    }
}

// Drops the press, hover and repeat tracking together, so a half-finished press cannot carry over
// into the next time the button is used. The redraw is asked for only while the button is shown.
void wm_clear_press_state(WM_BUTTON& button)
{
    button.pressed = 0;
    button.left_was_down = 0;
    button.pressed_inside = 0;
    button.mouse_was_over = 0;
    button.press_time = 0;
    button.repeating = 0;
    if (button.shown)
        button.request_draw(0, 0);
}

// ---- construction

WM_FLOATING_MENU::WM_FLOATING_MENU(int16_t px, int16_t py, const char* title_text, WM_STYLE_SET& background,
                                   WM_STYLE_SET& title_style, WM_STYLE_SET& item, WM_STYLE_SET& alternate,
                                   WM_STYLE_SET& separator, uint8_t drag, uint8_t owned, WM_STYLE_SET* up,
                                   WM_STYLE_SET* down, const EFFECT_INFO* effect_info, WM_STYLE_SET* sub_menu,
                                   char window_index, uint8_t match_width)
    : WM_DIALOG(px, py, 50, 50, title_text, 0, background, title_style, item,
                effect_info ? effect_info : &default_floating_menu_effect_info, window_index),
      allow_drag(drag), match_parent_width(match_width)
{
    owned_elsewhere = owned;
    // These five sets are the menu's own copies, freed in the destructor. The last three may stay
    // null; the code that uses up, down or sub-menu styles then falls back to another set or
    // passes the null on.
    alternate_style_set = copy_of(&alternate);
    separator_style_set = copy_of(&separator);
    up_style_set = copy_of(up);
    down_style_set = copy_of(down);
    sub_menu_style_set = copy_of(sub_menu);
    grid_style_set.clear();
    grid_style_set.bg_colour = COLOUR_INVISIBLE;
    grid_style_set.flags = WM_STYLE_SET::GRID_NO_SCROLLBAR;
    grid_style_set.y_spacing = 0;
    // The mouse button that opened the menu may still be down. Until it is up, its press and
    // release must not pick an entry or close the menu.
    wait_for_release = 1;
    reset_input();

    FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
    const int16_t font_h = style_set.font_y_sz != -1 ? style_set.font_y_sz : (fonts ? fonts->default_y_size : 0);
    // Font height plus cell gaps plus row spacing, where negative spacing counts as 0. A font of
    // 16 with a gap of 4 and spacing of 2 gives 22.
    const int16_t h = s16(font_h + WM_GRID::calc_y_cell_gap_from_style_set(style_set) +
                          (style_set.y_spacing >= 0 ? style_set.y_spacing : 0));
    grid = new WM_GRID(grid_style_set.visible, nullptr, nullptr, nullptr, window);
    grid->setup(0, 0, 49, 49, 1, nullptr, grid_style_set, grid_style_set);
    // Falls back to the grid's minimum when the style yields 0, and stays at 1 or more so that
    // each row has some height to scroll by.
    grid->row_height = std::max<int16_t>(
        1, s16((h != 0 ? h : WM_GRID::calc_min_row_height(grid_style_set, nullptr)) - grid_style_set.y_spacing));
    grid->allowed_focus = 0;
    add_object(grid, 1);
    calc_new_size();
    kind_flags |= KIND_FLOATING_MENU;
}

WM_FLOATING_MENU::~WM_FLOATING_MENU()
{
    hide(0, 0);
    set_childrens_allowed_focus(0);
    // Must come before the buttons are deleted: it takes them out of the grid and puts the
    // displaced entries back, so the grid is cleared with its real entries and holds no pointer to
    // a deleted button.
    clear_scrolling_buttons();
    delete up_button;
    delete down_button;
    up_button = down_button = nullptr;
    if (grid)
        grid->clear(0);
    delete alternate_style_set;
    delete separator_style_set;
    delete up_style_set;
    delete down_style_set;
    delete sub_menu_style_set;
}

// The close rules act on a key or button that was down last pass and is up now. A flag left set
// from an earlier showing would look like a release and close the menu at once.
void WM_FLOATING_MENU::reset_input()
{
    mouse_was_down = escape_was_down = return_was_down = 0;
    type_ahead_length = 0;
    type_ahead_time = 0;
    std::memset(type_ahead, 0, sizeof type_ahead);
}

// ---- entries

bool WM_FLOATING_MENU::add_row(WM_SCREEN_OBJECT* obj)
{
    // A scroll button standing in a row would be taken for an entry.
    clear_scrolling_buttons();
    obj->allowed_focus = 0;
    // The new entry goes in at row item_count. If the grid refuses it, the object is deleted here
    // and the count stays, so callers must drop their pointer and return null.
    if (grid->add_object(0, item_count, obj) == nullptr)
    {
        delete obj;
        return false;
    }
    ++item_count;
    return true;
}

WM_BUTTON* WM_FLOATING_MENU::add_button(const char* text, HANDLE_CALLBACK callback, void* data1, void* data2,
                                        uint8_t separator_before, WM_STYLE_SET* style, WM_STYLE_SET* alternate)
{
    if (text == nullptr || grid == nullptr)
        return nullptr;
    if (separator_before)
        add_seperator();
    // Styles alternate by style_row_count, which separators do not advance. For button, separator,
    // button the counts are 0 and 1, so the second button gets the alternate look although it
    // stands in row 2.
    WM_STYLE_SET& look = (style_row_count % 2 == 0) ? (style ? *style : item_style_set)
                                                    : (alternate ? *alternate : *alternate_style_set);
    auto* button = new WM_BUTTON(0, 0, s16(grid->width - 1), s16(grid->row_height - 1), look, text, nullptr,
                                 callback, data1, data2, WM_BUTTON::EVENT_RELEASE, window, 1, 0);
    button->release_without_press = 1;
    if (!add_row(button))
        return nullptr;
    ++style_row_count;
    calc_new_size();
    return button;
}

WM_SCRIPT* WM_FLOATING_MENU::add_script(const char* text, WM_STYLE_SET* style, WM_STYLE_SET* alternate)
{
    if (text == nullptr || grid == nullptr)
        return nullptr;
    WM_STYLE_SET& look = (style_row_count % 2 == 0) ? (style ? *style : item_style_set)
                                                    : (alternate ? *alternate : *alternate_style_set);
    auto* label = new WM_SCRIPT(0, 0, s16(grid->width - 1), s16(grid->row_height - 1), look, text, window);
    if (!add_row(label))
        return nullptr;
    ++style_row_count;
    calc_new_size();
    return label;
}

WM_MENU* WM_FLOATING_MENU::add_menu(const char* text, uint8_t separator_before, uint8_t show_arrow,
                                    WM_STYLE_SET* style, WM_STYLE_SET* alternate)
{
    if (text == nullptr || grid == nullptr)
        return nullptr;
    if (separator_before)
        add_seperator();
    const bool odd = style_row_count % 2 != 0;
    WM_STYLE_SET& face = odd ? *alternate_style_set : item_style_set;
    WM_STYLE_SET& first = style ? *style : item_style_set;
    WM_STYLE_SET& second = alternate ? *alternate : *alternate_style_set;
    // Swapped on odd rows, so that the pop-up's first row looks like this
    // row.
    auto* menu = new WM_MENU(0, 0, s16(grid->width - 1), s16(grid->row_height - 1), text, MENU_RIGHT, face,
                             sub_menu_style_set ? *sub_menu_style_set : style_set, odd ? second : first,
                             odd ? first : second, *separator_style_set, up_style_set, down_style_set,
                             &WM_MENU::default_menu_effect_info, nullptr, window, 0);
    menu->allowed_focus = 0;
    menu->gap_x = menu->gap_y = -8;
    if (show_arrow)
        menu->caption.text_flags |= WM_BUTTON::RIGHT_ARROW;
    menu->button_type = BUTTON_TYPE_HOVER_PRESS;
    // walk_linked and topmost_ancestor climb by this link. It is read from parent_menu once, as
    // the row is added, so a pop-up's parent_menu has to be set before its own sub-menu rows are.
    menu->owner = parent_menu ? static_cast<WM_SCREEN_OBJECT*>(parent_menu) : this;
    if (!add_row(menu))
        return nullptr;
    ++style_row_count;
    // Used by the pop-up's calc_new_size only if its match_parent_width is set; the pop-up is then
    // at least as wide inside as this grid.
    if (menu->popup)
        menu->popup->min_inner_width = grid->width;
    menu->position_popup();
    calc_new_size();
    if (menu->popup)
        menu->popup->hide(0, 0);
    wm_clear_press_state(*menu);
    return menu;
}

void WM_FLOATING_MENU::add_seperator()
{
    if (grid == nullptr)
        return;
    auto* label = new WM_SCRIPT(0, 0, s16(grid->width - 1), s16(grid->row_height - 1), *separator_style_set, "",
                                window);
    const IMAGE_BOX& box = label->image_box;
    // The row is as tall as the top, middle and bottom images stacked: pieces of 2, 4 and 2 give
    // 8. Missing pieces add nothing, and with no images at all the grid's minimum row height is
    // used.
    int16_t h = 0;
    for (const IMAGE* piece : {box.top_mid, box.mid_mid, box.bottom_mid})
        if (piece)
            h = s16(h + piece->height);
    if (h == 0)
        h = WM_GRID::calc_min_row_height(grid_style_set, nullptr);
    // The grid's row height is lent to the separator for this one add_row and then put back, so
    // later entries keep the normal height.
    const int16_t saved = grid->row_height;
    grid->row_height = h;
    add_row(label);
    grid->row_height = saved;
    calc_new_size();
}

// Looks behind the scroll buttons: if the up button stands in row 3, the grid cell holds the
// button but get_entry(3) returns the entry it covers. Rows outside 0 to item_count - 1 give null.
WM_SCREEN_OBJECT* WM_FLOATING_MENU::get_entry(int16_t row)
{
    if (grid == nullptr || row < 0 || row >= item_count)
        return nullptr;
    if (up_displaced && row == up_row)
        return up_displaced;
    if (down_displaced && row == down_row)
        return down_displaced;
    return grid->get_object(0, row);
}

WM_BUTTON* WM_FLOATING_MENU::get_button(int16_t row)
{
    return item_of(get_entry(row)).button;
}

WM_MENU* WM_FLOATING_MENU::get_menu(int16_t row)
{
    return item_of(get_entry(row)).sub_menu;
}

uint8_t WM_FLOATING_MENU::is_object_in_this_menu(WM_SCREEN_OBJECT* obj) const
{
    return obj != nullptr && grid != nullptr && obj->parent == grid;
}

// Covers the menu, its rows and, by recursion, the pop-ups of its sub-menu rows. A hidden menu
// answers 0 at once, which also ends the recursion at closed pop-ups.
uint8_t WM_FLOATING_MENU::is_in_menu(int16_t px, int16_t py)
{
    if (!shown)
        return 0;
    if (is_in_it(px, py))
        return 1;
    for (int16_t r = 0; r < item_count; ++r)
    {
        WM_SCREEN_OBJECT* obj = get_entry(r);
        if (obj == nullptr)
            continue;
        if (obj->shown && obj->is_in_it(px, py))
            return 1;
        if (WM_MENU* menu = get_menu(r); menu && menu->popup && menu->popup->is_in_menu(px, py))
            return 1;
    }
    return 0;
}

void WM_FLOATING_MENU::set_childrens_allowed_focus(uint8_t flag)
{
    for (int16_t r = 0; r < item_count; ++r)
        if (WM_BUTTON* button = get_button(r))
            button->allowed_focus = flag;
    if (grid)
        grid->allowed_focus = flag;
    // The scroll buttons are not entries, so get_button above does not reach them, and they have
    // to be switched here.
    for (WM_SCREEN_OBJECT* obj : {static_cast<WM_SCREEN_OBJECT*>(up_button),
                                  static_cast<WM_SCREEN_OBJECT*>(down_button), up_displaced, down_displaced})
        if (obj)
            obj->allowed_focus = flag;
}

// ---- scrolling

int16_t WM_FLOATING_MENU::row_height_of(int16_t row) const
{
    // The row is not checked, so it must exist in the grid.
    return s16(grid->rows[static_cast<size_t>(row)]->height + grid->grid_style.y_spacing);
}

// The position counts from the bottom: scroll_position.maximum shows the first row and 0 the last.
// With a maximum of 100, a value of 60 means 40 units are hidden above.
int32_t WM_FLOATING_MENU::get_scroll_position() const
{
    return grid ? grid->scroll_position.value.l : 0x7FFFFFFF;
}

// The buttons leave their rows before the position changes, and calc_new_size then finds the new
// first and last visible rows and stands the buttons there.
void WM_FLOATING_MENU::set_scroll_position(int32_t position)
{
    if (grid == nullptr)
        return;
    clear_scrolling_buttons();
    grid->set_scroll_to_position(position);
    if (grid->shown)
        grid->check_scrolling();
    calc_new_size();
}

void WM_FLOATING_MENU::auto_scroll_to_row(int16_t row, uint8_t centre)
{
    if (grid == nullptr)
        return;
    clear_scrolling_buttons();
    grid->set_scroll_to_row(row, centre);
    calc_new_size();
    if (up_button && grid->scroll_position.value.l == grid->scroll_position.maximum.l)
        wm_clear_press_state(*up_button);
    if (down_button && grid->scroll_position.value.l == 0)
        wm_clear_press_state(*down_button);
}

// Going down lowers the position by the height of the first visible row, so the row after it
// becomes the first: from 60, with a row 20 high, to 40. The result is held between 0 and the
// maximum.
void WM_FLOATING_MENU::scroll_by_rows(bool up)
{
    clear_scrolling_buttons();
    const int32_t value = grid->scroll_position.value.l, maximum = grid->scroll_position.maximum.l;
    if (up)
    {
        // The row above the first visible one, and any separators above it
        // too, so a separator never stands alone at the top.
        int32_t step = 0;
        int16_t r = s16(first_visible_row - 1);
        if (r >= 0)
        {
            step += row_height_of(r);
            while (r > 0 && is_separator(grid->get_object(0, s16(r - 1))))
                step += row_height_of(--r);
        }
        grid->set_scroll_to_position(std::min(maximum, value + step));
    }
    else if (first_visible_row < item_count)
        grid->set_scroll_to_position(std::max(0, value - row_height_of(first_visible_row)));
    grid->check_scrolling();
    calc_new_size();
    if (up_button && grid->scroll_position.value.l == grid->scroll_position.maximum.l)
        wm_clear_press_state(*up_button);
    if (down_button && grid->scroll_position.value.l == 0)
        wm_clear_press_state(*down_button);
}

// The second pointer is only a flag: make_scroll_button passes the menu for up and null for down.
WM_MESG WM_FLOATING_MENU::scrolling_callback(WM_SCREEN_OBJECT*, void* menu, void* up)
{
    auto* self = static_cast<WM_FLOATING_MENU*>(menu);
    if (self && self->grid)
        self->scroll_by_rows(up != nullptr);
    return 0;
}

// Each button is built on first need and then reused, so later calls only look it up. It stays
// owned by the menu, not by the row it stands in, and is freed in the destructor.
WM_BUTTON* WM_FLOATING_MENU::make_scroll_button(bool up)
{
    WM_BUTTON*& button = up ? up_button : down_button;
    if (button == nullptr)
    {
        WM_STYLE_SET* own = up ? up_style_set : down_style_set;
        button = new WM_BUTTON(0, 0, s16(grid->width - 1), s16(grid->row_height - 1), own ? *own : item_style_set,
                               up ? "^" : "v", nullptr, scrolling_callback, this, up ? this : nullptr,
                               WM_BUTTON::EVENT_PRESS | WM_BUTTON::EVENT_REPEAT, window, 1, 0);
        button->button_type = BUTTON_TYPE_HOVER_PRESS;
        button->allowed_focus = grid->allowed_focus;
    }
    return button;
}

void WM_FLOATING_MENU::check_for_scrolling_buttons()
{
    if (grid == nullptr)
        return;
    // Up is needed while the value is below the maximum, down while it is above 0. With a maximum
    // of 100, a value of 100 gives only down, 40 gives both and 0 only up.
    const int32_t value = grid->scroll_position.value.l, maximum = grid->scroll_position.maximum.l;
    if (maximum <= 0)
    {
        clear_scrolling_buttons();
        return;
    }
    auto stand = [this](bool up, int16_t row) {
        WM_BUTTON* button = make_scroll_button(up);
        WM_SCREEN_OBJECT*& displaced = up ? up_displaced : down_displaced;
        // The entry is saved before its cell is emptied, since clear_scrolling_buttons has no
        // other record of what to put back.
        displaced = grid->get_object(0, row);
        grid->rows[static_cast<size_t>(row)]->set_object(0, nullptr, 0);
        grid->add_object(0, row, button);
        if (grid->shown)
        {
            button->shown = 1;
            button->request_draw(0, 0);
        }
        (up ? up_row : down_row) = row;
    };
    // The null test matters when this runs twice in a row: a second stand would save the button
    // itself as the displaced entry and lose the real one.
    if (value != maximum && up_displaced == nullptr && first_visible_row < item_count)
        stand(true, first_visible_row);
    // If just one row is visible, the up button has already taken it and no down button is placed.
    if (value != 0 && down_displaced == nullptr && last_visible_row >= 0 && last_visible_row < item_count &&
        !(up_displaced && last_visible_row == up_row))
        stand(false, last_visible_row);
}

void WM_FLOATING_MENU::clear_scrolling_buttons()
{
    if (grid == nullptr)
        return;
    // Undoes what stand did. A null displaced entry means no button is standing, so repeated calls
    // do nothing. The button loses its parent but is kept for reuse.
    auto put_back = [this](WM_BUTTON* button, WM_SCREEN_OBJECT*& displaced, int16_t& row) {
        if (displaced == nullptr)
            return;
        WM_GRID_ROW& line = *grid->rows[static_cast<size_t>(row)];
        line.set_object(0, nullptr, 0);
        if (button)
        {
            button->parent = nullptr;
            wm_clear_press_state(*button);
        }
        grid->add_object(0, row, displaced);
        if (grid->shown)
        {
            displaced->shown = 1;
            displaced->request_draw(0, 0);
        }
        displaced = nullptr;
        row = -1;
    };
    put_back(up_button, up_displaced, up_row);
    put_back(down_button, down_displaced, down_row);
}

// ---- size and place

void WM_FLOATING_MENU::calc_new_size()
{
    if (grid == nullptr || contents == nullptr)
        return;
    // The measuring below reads the grid cells directly, and a scroll button left standing would
    // be measured instead of the entry it covers.
    clear_scrolling_buttons();

    int32_t W = 0;
    if (title)
        W = title_style_set.x_spacing + text_width(title_style_set.font, title_style_set.font_x_sz,
                                                   title_style_set.font_y_sz, title->current_string());
    W += style_set.border_left_gap + style_set.border_right_gap;

    int16_t ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0;
    if (WM_PAGE_MANAGER* pages = get_page_manager())
        pages->get_popup_area(ax1, ay1, ax2, ay2);
    const int32_t room = ay2 - ay1;
    // The height of the menu without rows. It is also the least height given to the resize further
    // down, so an empty menu still has its title and borders.
    const int32_t base_h = WM_GRID::calc_y_border_gap_from_style_set(grid_style_set) + get_title_height() +
                           style_set.border_bottom_gap + style_set.cell_bottom_gap;
    int32_t H = base_h;

    const int32_t maximum = grid->scroll_position.maximum.l, value = grid->scroll_position.value.l;
    // How much is hidden above the top edge. It is taken now because resizing the grid changes its
    // maximum, after which the old value would point to a different row.
    const int32_t offset = maximum > 0 ? maximum - value : 0;
    int32_t hidden = offset;
    first_visible_row = 0;
    const int32_t frame = width - contents->width;
    const int32_t grid_x = WM_GRID::calc_x_border_gap_from_style_set(grid_style_set) +
                           WM_GRID::calc_x_cell_gap_from_style_set(grid_style_set);
    int16_t last_fit = -1;
    bool fitting = true, all_fit = true;
    for (int16_t r = 0; r < item_count; ++r)
    {
        const int16_t h = row_height_of(r);
        if (hidden > 0)
        {
            // Hidden height is used up row by row. With 40 hidden and rows of 20, rows 0 and 1 use
            // it up and row 2 is the first visible. A row that is only partly hidden counts as
            // hidden: 30 gives row 2 as well.
            ++first_visible_row;
            hidden -= h;
        }
        const WM_MENU_ITEM entry = item_of(grid->get_object(0, r));
        int32_t need = 0;
        if (WM_SCRIPT* label = entry.label)
        {
            need = label->caption.left_gap + label->caption.right_gap +
                   text_width(item_style_set.font, item_style_set.font_x_sz, item_style_set.font_y_sz,
                              label->current_string());
        }
        else if (WM_BUTTON* button = entry.button)
        {
            need = button->caption.left_gap + button->caption.right_gap +
                   text_width(button->caption.font, button->caption.font_x_size, button->caption.font_y_size,
                              button->text);
            // An arrow is allowed as much width as the caption font is high.
            if (button->caption.text_flags & (WM_BUTTON::LEFT_ARROW | WM_BUTTON::RIGHT_ARROW))
                need += button->caption.font_y_size;
        }
        // Widths are taken from hidden rows too, before the test that skips them, so the menu does
        // not change width as it scrolls.
        W = std::max<int32_t>(W, need + grid_x + frame);
        if (r < first_visible_row || hidden > 0)
            continue;
        // Once a row does not fit, later ones are left out even if they are shorter, so the
        // visible rows have no gap. With a room of 100, a base height of 10 and rows of 20, four
        // rows reach 90 and the fifth would make 110.
        if (fitting && H + h > room)
        {
            fitting = false;
            all_fit = false;
        }
        if (fitting)
        {
            H += h;
            last_fit = r;
        }
    }
    if (!all_fit)
        // A separator is never the last row shown.
        while (last_fit > first_visible_row && is_separator(grid->get_object(0, last_fit)))
            H -= row_height_of(last_fit--);
    // Held at 0 or above, so an empty menu yields 0 instead of -1; check_for_scrolling_buttons
    // still compares it with item_count before using it as a row.
    last_visible_row = all_fit ? std::max<int16_t>(0, s16(item_count - 1)) : std::max<int16_t>(0, last_fit);
    const bool scrolling = first_visible_row > 0 || !all_fit;

    // min_inner_width leaves out the dialog's frame while W includes it, so the frame is added
    // before the two are compared.
    if (match_parent_width)
        W = std::max<int32_t>(W, min_inner_width + frame);

    int32_t keep_offset = offset;
    if (scrolling && first_visible_row < item_count && is_separator(grid->get_object(0, first_visible_row)))
    {
        // A separator at the top is moved into the hidden part: its height leaves H and joins the
        // offset. With an offset of 40 and a separator of 8, the offset becomes 48.
        const int16_t h = row_height_of(first_visible_row);
        keep_offset += h;
        H -= h;
        ++first_visible_row;
    }

    // The base class is named outright because this class's own resize calls calc_new_size and
    // would recurse.
    WM_DIALOG::resize(s16(W), s16(std::max<int32_t>(H, base_h)), 0);
    grid->move(contents->x, contents->y);
    grid->resize(contents->width, contents->height, 0);
    if (scrolling)
    {
        // The maximum has changed with the grid's size, so the position is rebuilt from the
        // distance to the top. A new maximum of 120 with 40 hidden gives 80.
        const int32_t new_max = grid->scroll_position.maximum.l;
        grid->set_scroll_to_position(std::max(0, new_max - keep_offset));
        grid->check_scrolling();
    }
    else if (grid->scroll_position.maximum.l <= 0)
        grid->set_scroll_to_position(0);

    // Left and top are corrected first, then right and bottom, so a menu larger than the area
    // sticks out at the left or top. With a right edge of 799, a width of 200 and x at 700, x
    // becomes 600.
    int16_t nx = std::max(get_x(), ax1), ny = std::max(get_y(), ay1);
    if (nx + width - 1 > ax2)
        nx = s16(ax2 - width + 1);
    if (ny + height - 1 > ay2)
        ny = s16(ay2 - height + 1);
    if (nx != get_x() || ny != get_y())
        WM_DIALOG::move(nx, ny);
    if (shown)
        request_draw(0, 0);
    // Has to be last, as it depends on the final scroll position and visible rows.
    check_for_scrolling_buttons();
}

// The size asked for is not applied: a differing size only triggers a new measurement, and the
// entries and title decide the result.
void WM_FLOATING_MENU::resize(int16_t new_width, int16_t new_height, uint8_t)
{
    if (new_width != width || new_height != height)
        calc_new_size();
}

void WM_FLOATING_MENU::set_title(const char* text)
{
    WM_DIALOG::set_title(text);
    calc_new_size();
}

// ---- clearing, hiding and closing

void WM_FLOATING_MENU::clear(uint8_t reset_effect)
{
    // Puts the displaced entries back first, so that the grid clears them with the rest and not
    // the two scroll buttons, which the menu keeps.
    clear_scrolling_buttons();
    if (grid)
    {
        grid->clear(1);
        grid->row_height = grid->row_height > 0 ? grid->row_height : 1;
    }
    item_count = style_row_count = 0;
    first_visible_row = last_visible_row = 0;
    mouse_was_down = escape_was_down = return_was_down = 0;
    if (reset_effect)
        WM_DIALOG::clear();
    calc_new_size();
}

void WM_FLOATING_MENU::reset()
{
    for (int16_t r = 0; r < item_count; ++r)
        if (WM_BUTTON* button = get_button(r))
            wm_clear_press_state(*button);
    reset_input();
    wait_for_release = 1;
}

void WM_FLOATING_MENU::hide(uint8_t modals, uint8_t with_children)
{
    WM_DIALOG::hide(modals, with_children);
    // A hidden menu's entries must not take keyboard focus. type_ahead_char allows it again when
    // typed text finds an entry.
    set_childrens_allowed_focus(0);
}

// Works from the inside out: the deepest pop-ups are hidden before the menus that opened them.
void WM_FLOATING_MENU::hide_with_popup_children()
{
    for (int16_t r = 0; r < item_count; ++r)
        if (WM_MENU* menu = get_menu(r); menu && menu->popup)
            menu->popup->hide_with_popup_children();
    hide(0, 0);
}

namespace
{
    void close_dialog(WM_DIALOG& dialog)
    {
        dialog.remove_when_closed = 0;
        dialog.start_fade(0);
        dialog.start_animation(0);
        dialog.skip_effects = 0;
    }

    // The menus above: hidden at once, or closed with their effect.
    void walk_linked(WM_MENU* parent, bool recursive, bool close)
    {
        // Cascades are a few levels deep; the bound only keeps a menu wired
        // into a ring by mistake from hanging the pass.
        for (int depth = 0; parent != nullptr && depth < 64; ++depth)
        {
            // The owner is the floating menu holding the row, or the
            // sub-menu row whose pop-up that menu is.
            const WM_MENU_ITEM owner = item_of(parent->owner);
            WM_FLOATING_MENU* next_menu = owner.menu;
            if (WM_MENU* button = owner.sub_menu)
            {
                // The row that led to the menu being closed would otherwise keep its pressed
                // state.
                wm_clear_press_state(*button);
                button->leave_time = 0;
            }
            if (next_menu == nullptr)
                return;
            if (close)
                close_dialog(*next_menu);
            else
                next_menu->hide(0, 0);
            if (!recursive)
                return;
            // Climbs from the menu just handled to the row that opened it, and ends where there is
            // no such row or its owner has no floating menu.
            parent = next_menu->parent_menu;
        }
    }
}

// Leaves this menu itself alone. Without recursive only the next menu above is hidden, otherwise
// the whole chain.
void WM_FLOATING_MENU::hide_linked_popup(uint8_t recursive)
{
    walk_linked(parent_menu, recursive != 0, false);
}

void WM_FLOATING_MENU::close_linked_popup(uint8_t recursive)
{
    walk_linked(parent_menu, recursive != 0, true);
}

// Returns this menu if none is above it, so callers compare the result with this before acting on
// an ancestor.
WM_FLOATING_MENU* WM_FLOATING_MENU::topmost_ancestor()
{
    WM_FLOATING_MENU* menu = this;
    for (int guard = 0; guard < 64 && menu->parent_menu && menu->parent_menu->owner; ++guard)
    {
        WM_FLOATING_MENU* above = menu->parent_menu->owner->menu_item().menu;
        if (above == nullptr)
            break;
        menu = above;
    }
    return menu;
}

void WM_FLOATING_MENU::close_sequence()
{
    // A menu owned elsewhere is closed but kept, which is why the block below prepares it for its
    // next showing; any other is marked for removal.
    remove_when_closed = owned_elsewhere ? 0 : 1;
    start_fade(0);
    start_animation(0);
    skip_effects = 0;
    if (owned_elsewhere)
    {
        for (int16_t r = 0; r < item_count; ++r)
            if (WM_BUTTON* button = get_button(r))
                wm_clear_press_state(*button);
        // With this cleared, the next pass that finds the menu shown arms wait_for_release again.
        was_shown = 0;
        wait_for_release = 1;
        reset_input();
    }
    close_linked_popup(1);
}

// ---- input

void WM_FLOATING_MENU::type_ahead_char(char c)
{
    const uint32_t now = get_ms_count();
    // Unsigned: the window survives the counter's wrap.
    if (type_ahead_length > 0 && now - type_ahead_time < TYPE_AHEAD_WINDOW_MS)
    {
        if (type_ahead_length < TYPE_AHEAD_MAX)
            type_ahead[type_ahead_length++] = c;
    }
    else
    {
        type_ahead[0] = c;
        type_ahead_length = 1;
    }
    // Updated even when the buffer is full, so the window runs from the latest key. A pause of
    // TYPE_AHEAD_WINDOW_MS or more starts a new prefix.
    type_ahead_time = now;
    for (int16_t r = 0; r < item_count; ++r)
    {
        const WM_BUTTON* button = item_of(get_entry(r)).button;
        if (button == nullptr)
            continue;
        const char* text = button->text;
        if (text == nullptr)
            continue;
        bool match = true;
        // The end-of-text test comes first, so an entry shorter than the typed prefix fails there
        // and nothing past its end is read.
        for (int8_t i = 0; i < type_ahead_length && match; ++i)
            match = text[i] != '\0' &&
                    std::tolower(static_cast<unsigned char>(text[i])) == static_cast<unsigned char>(type_ahead[i]);
        if (!match)
            continue;
        if (!grid->allowed_focus)
            set_childrens_allowed_focus(1);
        // Scrolled before the focus is given, so the row is in view by the time it becomes the
        // focused one.
        auto_scroll_to_row(r, 1);
        grid->give_child_object_focus(0, r);
        return;
    }
}

WM_MESG WM_FLOATING_MENU::monitor()
{
    WM_WINDOW_MANAGER* manager = wm();
    if (shown && !was_shown)
        wait_for_release = 1;
    was_shown = shown;
    if (!shown || manager == nullptr)
        return 0;

    KEYBOARD keyboard;
    if (grid && manager->is_object_on_focal_window(this))
    {
        step_from_scroll_buttons();
        if (const char c = keyboard.get_char(); c != 0)
            type_ahead_char(c);
        if (MOUSE::wheel_pos != 0 && is_in_it(MOUSE::x, MOUSE::y))
            scroll_by_wheel();
    }

    // A focused entry takes Return as its press and clears the key's state
    // (its next pass is the release), so the key is read before the entries
    // see it: the menu still learns that Return went down.
    const uint8_t return_before = keyboard.get_key_value(KEY_RETURN);
    const WM_MESG result = monitor_entries(*manager);

    const uint8_t escape = keyboard.get_key_value(KEY_ESCAPE);
    const uint8_t ret = return_before || keyboard.get_key_value(KEY_RETURN);
    const uint8_t down = (MOUSE::buttons & 3u) ? 1 : 0;
    // At most one close rule runs per pass. Each tests shown again because the entries have just
    // had their pass and may have hidden the menu.
    if (shown && escape_was_down && !escape)
        close_sequence();
    else if (shown && return_was_down && !ret)
        choose_focused_entry();
    else if (shown && !wait_for_release && !down && mouse_was_down && !is_in_title_bar(MOUSE::x, MOUSE::y))
        close_on_release(MOUSE::x, MOUSE::y);

    // Cleared only after the close rules. In the pass where the opening press is let go,
    // wait_for_release is still set, so that release closes nothing; the next click counts.
    if (!down)
        wait_for_release = 0;
    mouse_was_down = down;
    escape_was_down = escape;
    return_was_down = ret;
    if (escape || ret)
        keyboard.get_code();
    return result;
}

void WM_FLOATING_MENU::step_from_scroll_buttons()
{
    if (up_button && up_button->has_focus())
    {
        // Saved first, since scrolling resets up_row. If the up button covers row 3, scrolling up
        // uncovers that row, and the focus moves from the button to the entry there.
        const int16_t row = up_row;
        scroll_by_rows(true);
        if (WM_SCREEN_OBJECT* obj = get_entry(row); obj && obj->can_have_focus())
            obj->take_focus(0);
    }
    else if (down_button && down_button->has_focus())
    {
        const int16_t row = down_row;
        scroll_by_rows(false);
        if (WM_SCREEN_OBJECT* obj = get_entry(row); obj && obj->can_have_focus())
            obj->take_focus(0);
    }
}

void WM_FLOATING_MENU::scroll_by_wheel()
{
    int32_t notches = MOUSE::wheel_pos;
    // A displaced entry means there is still something to scroll to. calc_new_size refreshes this
    // on each step, so spare notches are dropped at either end.
    while (notches > 0 && up_displaced)
    {
        scroll_by_rows(true);
        --notches;
    }
    while (notches < 0 && down_displaced)
    {
        scroll_by_rows(false);
        ++notches;
    }
    // The row after the first visible one is used, because the up button may be covering the
    // first.
    if (WM_SCREEN_OBJECT* obj = get_entry(s16(first_visible_row + 1)); obj && obj->can_have_focus())
        obj->take_focus(0);
    MOUSE::wheel_pos = 0;
}

WM_MESG WM_FLOATING_MENU::monitor_entries(WM_WINDOW_MANAGER& manager)
{
    const uint8_t buttons = MOUSE::buttons;
    // While waiting, the entries are shown the lowest button bit as up. MOUSE::buttons is shared
    // state, so the real value is put back after the pass.
    if (wait_for_release)
        MOUSE::buttons = static_cast<uint8_t>(MOUSE::buttons & ~1u);
    draggable = allow_drag && !wait_for_release;
    // The previous active menu is restored afterwards, so a pop-up running inside its parent's
    // pass does not leave itself registered in the parent's place.
    WM_FLOATING_MENU* const outer = manager.get_active_menu(window);
    manager.set_active_menu(window, this);
    const WM_MESG result = WM_DIALOG::monitor();
    // Fetched again instead of using the reference, as the entries' callbacks run inside the pass
    // and the manager may be gone by now.
    if (WM_WINDOW_MANAGER* still = wm(); still != nullptr)
        still->set_active_menu(window, outer);
    MOUSE::buttons = buttons;
    return result;
}

// Runs when Return comes up. Without a focused entry it closes like Escape; otherwise this menu
// and those above are hidden at once, without the closing effect.
void WM_FLOATING_MENU::choose_focused_entry()
{
    int16_t column = 0, row = 0;
    if (grid == nullptr || !grid->find_focal_child_object(column, row, 1))
    {
        close_sequence();
        return;
    }
    hide(0, 0);
    hide_linked_popup(1);
    if (!owned_elsewhere)
        close_requested = 1;
    if (parent_menu)
        wm_clear_press_state(*parent_menu);
}

void WM_FLOATING_MENU::close_on_release(int16_t mx, int16_t my)
{
    if (parent_menu && !parent_menu->is_in_it(mx, my) && parent_menu->is_in_child(mx, my))
        return;
    bool on_row = false;
    for (int16_t r = 0; r < item_count && !on_row; ++r)
    {
        // Reads the cell itself, not get_entry, so that a standing scroll button is recognised as
        // such and a click on it leaves the menu open.
        WM_SCREEN_OBJECT* obj = grid->get_object(0, r);
        if (obj == nullptr || !obj->shown || !obj->is_in_it(mx, my))
            continue;
        on_row = true;
        if (item_of(obj).sub_menu || obj == up_button || obj == down_button)
            continue;
        hide(0, 0);
        hide_linked_popup(1);
        if (!owned_elsewhere)
            close_requested = 1;
        // The menus in between are only hidden; the top one, if nothing else owns it, is also
        // asked to close.
        if (WM_FLOATING_MENU* top = topmost_ancestor(); top != this && !top->owned_elsewhere)
            top->close_requested = 1;
        if (parent_menu)
            wm_clear_press_state(*parent_menu);
    }
    // A release inside the menu but on no row, such as on its border, does nothing. Only one
    // outside the menu and its open pop-ups closes it.
    if (!on_row && !is_in_menu(mx, my))
        close_sequence();
}

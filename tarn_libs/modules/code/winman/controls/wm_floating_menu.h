// WM_FLOATING_MENU: the pop-up menu. A dialog whose contents hold one
// single-column grid, one row per entry (buttons, labels, sub-menu rows and
// separators). It sizes itself to its widest entry and to as many rows as
// the window shows, puts "^" and "v" buttons in place of the rows at the
// cut when the rest does not fit, answers typed letters, the wheel,
// Escape, Return and clicks, and closes itself with the menus above it.
//
// Promises:
// - Main thread only, within the polling pass.
// - The menu owns its grid (and so its entries), its scroll buttons and its
//   style-set copies. A menu owned elsewhere (a menu button's pop-up, a
//   context menu) only hides when it closes; one that is not is removed
//   from its window's modal list and deleted by the window manager.
// - The type-ahead window is measured by unsigned subtraction of
//   get_ms_count, so it keeps working across the counter's wrap.
#pragma once

#include "tarn_libs/modules/code/winman/controls/wm_dialog.h"

#include <cstdint>

class WM_BUTTON;
class WM_GRID;
class WM_MENU;
class WM_SCRIPT;
class WM_WINDOW_MANAGER;

class WM_FLOATING_MENU : public WM_DIALOG
{
public:
    static constexpr uint32_t TYPE_AHEAD_WINDOW_MS = 1000;
    static constexpr int8_t TYPE_AHEAD_MAX = 10;
    static EFFECT_INFO default_floating_menu_effect_info;

    WM_FLOATING_MENU(int16_t x, int16_t y, const char* title, WM_STYLE_SET& background, WM_STYLE_SET& title_style,
                     WM_STYLE_SET& item, WM_STYLE_SET& alternate, WM_STYLE_SET& separator, uint8_t allow_drag,
                     uint8_t owned_elsewhere, WM_STYLE_SET* up, WM_STYLE_SET* down, const EFFECT_INFO* effect,
                     WM_STYLE_SET* sub_menu, char window, uint8_t match_parent_width);
    ~WM_FLOATING_MENU() override;

    // ---- entries; null for a null text or without a grid
    WM_BUTTON* add_button(const char* text, HANDLE_CALLBACK callback, void* data1, void* data2,
                          uint8_t separator_before, WM_STYLE_SET* style, WM_STYLE_SET* alternate);
    WM_SCRIPT* add_script(const char* text, WM_STYLE_SET* style, WM_STYLE_SET* alternate);
    WM_MENU* add_menu(const char* text, uint8_t separator_before, uint8_t show_arrow, WM_STYLE_SET* style,
                      WM_STYLE_SET* alternate);
    void add_seperator();
    // The row's entry (the displaced one where a scroll button stands) when
    // it is of that kind; null otherwise or out of range.
    WM_BUTTON* get_button(int16_t row);
    WM_MENU* get_menu(int16_t row);
    // The entry of a row, looking through a scroll button.
    WM_SCREEN_OBJECT* get_entry(int16_t row);

    uint8_t is_object_in_this_menu(WM_SCREEN_OBJECT* obj) const;
    uint8_t is_in_menu(int16_t px, int16_t py);
    void set_childrens_allowed_focus(uint8_t flag);
    int32_t get_scroll_position() const;
    void set_scroll_position(int32_t position);
    void auto_scroll_to_row(int16_t row, uint8_t centre);
    void clear(uint8_t reset_effect);
    void reset();
    void hide_with_popup_children();
    void hide_linked_popup(uint8_t recursive);
    void close_linked_popup(uint8_t recursive);
    void calc_new_size();
    void check_for_scrolling_buttons();
    void clear_scrolling_buttons();
    static WM_MESG scrolling_callback(WM_SCREEN_OBJECT* sender, void* menu, void* up);

    // ---- virtual operations
    void hide(uint8_t modals, uint8_t with_children) override;
    WM_MESG monitor() override;
    void resize(int16_t new_width, int16_t new_height, uint8_t children) override;
    void set_title(const char* text) override;
    WM_MENU_ITEM menu_item() override { return {.menu = this}; }

    // ---- fields
    WM_GRID* grid = nullptr;
    int16_t item_count = 0;
    int16_t style_row_count = 0;
    int16_t first_visible_row = 0;
    int16_t last_visible_row = 0;
    int16_t min_inner_width = 0;
    WM_STYLE_SET grid_style_set;
    WM_STYLE_SET* alternate_style_set = nullptr;
    WM_STYLE_SET* separator_style_set = nullptr;
    WM_STYLE_SET* up_style_set = nullptr;
    WM_STYLE_SET* down_style_set = nullptr;
    WM_STYLE_SET* sub_menu_style_set = nullptr;
    uint8_t mouse_was_down = 0;
    uint8_t escape_was_down = 0, return_was_down = 0;
    uint8_t wait_for_release = 1;
    uint8_t was_shown = 0;
    uint8_t allow_drag = 0;
    WM_SCREEN_OBJECT* up_displaced = nullptr;
    WM_SCREEN_OBJECT* down_displaced = nullptr;
    WM_BUTTON* up_button = nullptr;
    WM_BUTTON* down_button = nullptr;
    int16_t up_row = -1, down_row = -1;
    WM_MENU* parent_menu = nullptr;
    uint32_t type_ahead_time = 0;
    int8_t type_ahead_length = 0;
    char type_ahead[TYPE_AHEAD_MAX] = {};
    uint8_t match_parent_width = 0;

private:
    // Adds obj as the next row; false (obj deleted) when the grid refuses.
    bool add_row(WM_SCREEN_OBJECT* obj);
    int16_t row_height_of(int16_t row) const;
    // Input bytes and type-ahead back to a fresh menu's.
    void reset_input();
    void close_sequence();
    // The row's scroll button, or null.
    WM_BUTTON* make_scroll_button(bool up);
    void scroll_by_rows(bool up);
    void type_ahead_char(char c);
    WM_FLOATING_MENU* topmost_ancestor();
    // The steps of monitor. A focused scroll button scrolls a row and
    // hands the focus to the row it stood for; the wheel scrolls as far as
    // there is more and focuses the top row.
    void step_from_scroll_buttons();
    void scroll_by_wheel();
    // The entries' pass, with the menu as its window's active one and the
    // left button hidden until the press that opened the menu is released.
    WM_MESG monitor_entries(WM_WINDOW_MANAGER& manager);
    // Return released: the focused entry was chosen and the menu goes
    // (without one the menu closes).
    void choose_focused_entry();
    // A click released at mx, my: on an entry it goes with the menu chain,
    // outside the menu it closes the menu; on a sub-menu's opener, a scroll
    // button or the opener's other parts nothing happens.
    void close_on_release(int16_t mx, int16_t my);
};

// The press state of a button as a fresh one has it (pressed,
// left_was_down, pressed_inside, mouse_was_over, press_time, repeating),
// redrawn when shown.
void wm_clear_press_state(WM_BUTTON& button);

// WM_MENU: a button that owns a floating menu as its pop-up, opens and
// closes it when pressed, places it on one side of itself (flipping to the
// other side when it does not fit), closes it when the pointer wanders off
// a hover-opened menu, and joins other menus in a ring in which moving the
// pointer from one open menu onto a neighbour switches the pop-up at once.
//
// Promises:
// - Main thread only, within the polling pass.
// - The menu owns its pop-up (created with owned_elsewhere set, so the
//   window manager never deletes it); while open the pop-up is one of the
//   menu's modal objects, and it comes off the list when it has hidden.
// - Hover times are measured by unsigned subtraction of the frame clock.
#pragma once

#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_dialog.h"

#include <cstdint>

class WM_FLOATING_MENU;

enum MENU_TYPE : int32_t
{
    MENU_BELOW = 0,
    MENU_ABOVE = 1,
    MENU_LEFT = 2,
    MENU_RIGHT = 3,
};

class WM_MENU : public WM_BUTTON
{
public:
    static uint8_t menu_mode;
    static EFFECT_INFO default_menu_effect_info;
    // Leaving the hover corridor for longer than this closes the pop-up.
    static constexpr uint32_t HOVER_CLOSE_MS = 99;

    WM_MENU(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* text, MENU_TYPE type,
            WM_STYLE_SET& button_style, WM_STYLE_SET& popup_background, WM_STYLE_SET& item,
            WM_STYLE_SET& alternate, WM_STYLE_SET& separator, WM_STYLE_SET* up, WM_STYLE_SET* down,
            const EFFECT_INFO* effect, WM_STYLE_SET* sub_menu, char window, uint8_t match_parent_width);
    ~WM_MENU() override;

    void setup(MENU_TYPE type, WM_STYLE_SET& popup_background, WM_STYLE_SET& item, WM_STYLE_SET& alternate,
               WM_STYLE_SET& separator, WM_STYLE_SET* up, WM_STYLE_SET* down, const EFFECT_INFO* effect,
               WM_STYLE_SET* sub_menu);
    static WM_MESG menu_callback(WM_SCREEN_OBJECT* sender, void* menu, void* unused);
    void position_popup();

    void add_to_group(WM_MENU* other);
    void remove_from_group();
    WM_MENU* find_group_member_at_pos(int16_t px, int16_t py);

    // ---- virtual operations
    void hide(uint8_t modals, uint8_t with_children) override;
    WM_MESG monitor() override;
    WM_MESG update(uint8_t modals) override;
    uint8_t find_object(WM_SCREEN_OBJECT* object) override;
    void move(int16_t new_x, int16_t new_y) override;
    void resize(int16_t new_width, int16_t new_height, uint8_t children) override;
    void set_area(int16_t new_area) override;
    void draw_object() override;
    WM_MENU_ITEM menu_item() override { return {.button = this, .sub_menu = this, .menu = popup}; }

    // ---- fields
    uint8_t popup_open = 0;
    WM_FLOATING_MENU* popup = nullptr;
    MENU_TYPE menu_type = MENU_BELOW;
    WM_SCREEN_OBJECT* owner = nullptr;
    HANDLE_CALLBACK open_callback = nullptr;
    void* open_data1 = nullptr;
    void* open_data2 = nullptr;
    int16_t gap_x = 0, gap_y = 0;
    uint8_t match_parent_width = 0;
    uint32_t leave_time = 0;
    WM_MENU* group_next = nullptr;
    WM_MENU* group_prev = nullptr;

private:
    // The pop-up's frame: its width minus its contents' width.
    int16_t popup_frame() const;
    void place_at_side();
    // Closed with its effect, or at once with skip.
    void close_popup(bool skip);
    void open_popup();
    bool is_modal_object_of_window(WM_SCREEN_OBJECT* object) const;
};

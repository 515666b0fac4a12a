// WM_BUTTON: the clickable control: a text (and optional icon) on a skin
// box chosen from eleven state boxes, or on plain colours, that reports
// presses, releases, auto-repeats and releases outside through its handle
// callback, works with the Return key while it has the focus, and shows
// hints as the label does (wm_script.h).
//
// Promises:
// - Main thread only, within the polling pass.
// - Auto-repeat times are compared by unsigned subtraction of the frame
//   clock, so a held button keeps repeating across the clock's wrap.
// - The button owns its text, its hint pop-ups and its icon; its boxes hold
//   references in WM_PAGE_TOOL_MANAGER::styleset_image_cache().
#pragma once

#include "tarn_libs/modules/code/image_box.h"
#include "tarn_libs/modules/code/param.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"

#include <cstdint>

class KEYBOARD;

enum BUTTON_TYPE : uint8_t
{
    BUTTON_TYPE_PUSH = 0,
    BUTTON_TYPE_HOVER_PRESS = 2,  // resting the pointer on it is a press, leaving it a release
};

class WM_BUTTON : public WM_SCREEN_OBJECT
{
public:
    // The state boxes, in this order; no state draws the dragging box.
    enum BOX : int
    {
        BOX_UP,
        BOX_DOWN,
        BOX_DISABLED,
        BOX_OVER,
        BOX_ACTIVE_UP,
        BOX_ACTIVE_DOWN,
        BOX_ACTIVE_DISABLED,
        BOX_ACTIVE_OVER,
        BOX_HIGHLIGHTED,
        BOX_FLASHING,
        BOX_DRAGGING,
        BOX_COUNT
    };
    // Events of event_mask.
    static constexpr uint8_t EVENT_PRESS = 1, EVENT_RELEASE = 2, EVENT_REPEAT = 4, EVENT_RELEASE_OUTSIDE = 8;
    // Bits of caption.text_flags.
    static constexpr uint32_t LEFT_JUSTIFY = 0x1, RIGHT_JUSTIFY = 0x2, TOP_ALIGN = 0x4, BOTTOM_ALIGN = 0x8,
                              LEFT_ARROW = 0x10, RIGHT_ARROW = 0x20, UP_ARROW = 0x40, DOWN_ARROW = 0x80,
                              OWNER_SHADING = 0x100, SHADOW = 0x1000, INSET = 0x2000, ICON_LEFT = 0x4000,
                              ICON_RIGHT = 0x8000, ICON_TOP = 0x10000, ICON_BOTTOM = 0x20000, ICON_ATTACH = 0x40000,
                              WRAP = 0x80000, DONT_RESIZE_IMAGE = 0x100000, DONT_MASK_CLICK = 0x200000;

    static uint32_t auto_repeat_threshhold;  // ms before the first auto-repeat
    static uint32_t auto_repeat_rate;        // ms between later ones
    static uint8_t mouseovers_enabled;       // 0: the over boxes are never drawn

    // Negative x2 or y2 size the button to its text. A null text is an
    // empty title.
    WM_BUTTON(int16_t x1, int16_t y1, int16_t x2, int16_t y2, WM_STYLE_SET& style, const char* text,
              const char* hint_text, HANDLE_CALLBACK callback, void* data1, void* data2, uint8_t event_mask,
              char window, uint8_t responds, uint8_t owner_shading);
    ~WM_BUTTON() override;

    void setup(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* text, COLOUR background, COLOUR active,
               COLOUR highlight, BUTTON_TYPE type, int8_t font, int16_t font_x_size, int16_t font_y_size,
               int16_t left_gap, int16_t right_gap, int16_t top_gap, int16_t bottom_gap, int16_t x_spacing,
               int16_t y_spacing, uint8_t event_mask);
    // 0 for a null text. With fit, a button not wider than the text (in the
    // default font and sizes) + 1 widens to that.
    uint8_t set_string(const char* new_text, uint8_t fit);
    char* get_title_text() const { return text; }
    // 1 when the up and down boxes are valid.
    uint8_t set_images(const char* folder, const char* name, WM_STYLE_SET* style);
    void clear_images();
    uint8_t is_graphical() const { return boxes[BOX_UP].are_images_valid() && boxes[BOX_DOWN].are_images_valid(); }
    void set_colours(COLOUR background, COLOUR text_colour, COLOUR third, uint8_t three_colour);

    // The text slot's pop-up (hints.icon_slot() for the icon's); null or
    // "" removes it.
    void set_hint_text(const char* hint_text) { wm_hint::set_text(*this, hints.text_slot(), hint_text); }
    char* get_hint_text() const { return wm_hint::get_text(hints.hint); }

    // ---- virtual operations
    void hide(uint8_t modals, uint8_t with_children) override;
    WM_MESG monitor() override;
    WM_MESG update(uint8_t modals) override;
    uint8_t is_in_it(int16_t px, int16_t py) override;
    uint8_t is_dragging() override { return 0; }
    uint8_t can_have_focus() override { return enabled && get_allowed_focus(); }
    void draw_object() override;
    void take_hint_over(uint32_t text_time, uint32_t icon_time, int16_t px, int16_t py) override
    {
        hints.take_over(text_time, icon_time, px, py);
    }
    WM_MENU_ITEM menu_item() override { return {.button = this}; }

    // ---- fields
    uint16_t shading = 0x10;
    char* text = nullptr;
    COLOUR background_colour = COLOUR_INVISIBLE;
    COLOUR active_colour = COLOUR_INVISIBLE, active_text_colour = COLOUR_INVISIBLE;
    COLOUR highlight_colour = COLOUR_INVISIBLE;
    COLOUR text_colour = COLOUR_BLACK;
    COLOUR highlight_text_colour = COLOUR_INVISIBLE;
    COLOUR mouse_over_colour = COLOUR_INVISIBLE, mouse_over_text_colour = COLOUR_INVISIBLE;
    COLOUR flash_text_colour = COLOUR_INVISIBLE;
    COLOUR underline_colour = COLOUR_INVISIBLE, mouse_over_underline_colour = COLOUR_INVISIBLE;
    uint8_t pressed = 0;
    uint8_t left_was_down = 0, right_was_down = 0;
    uint8_t pressed_inside = 0;
    uint8_t release_without_press = 0;
    uint8_t enabled = 1;
    uint8_t mouse_was_over = 0;
    uint8_t (*state_callback)(void* data) = nullptr;
    void* state_data = nullptr;
    BUTTON_TYPE button_type = BUTTON_TYPE_PUSH;
    WM_CAPTION caption;
    WM_HINT_PAIR hints;
    uint8_t event_mask = 0;
    uint8_t releasing = 0;
    uint8_t return_was_down = 0;
    uint8_t responds = 1;
    PARAMETER flashing_text;
    uint8_t flashing_on = 0;
    uint16_t flash_mask = 0x400;
    uint32_t press_time = 0;
    uint8_t repeating = 0;
    IMAGE_BOX boxes[BOX_COUNT];

private:
    // The steps of monitor. What a pass reads of the mouse and of Return
    // (Return on the focused button stands for a click on it).
    struct PASS_INPUT
    {
        uint8_t left = 0, right = 0, over = 0;
        bool hover_press = false;
        uint8_t return_down = 0;
    };
    PASS_INPUT read_input(KEYBOARD& keyboard);
    // The state callback's answer shown.
    void follow_state_callback();
    // A redraw when the pointer comes or goes and the button shows it.
    void note_hover(uint8_t over);
    // The press, release, release outside or repeat of this pass, or 0.
    uint8_t next_event(const PASS_INPUT& in);
    // The handle callback's answer to the event (changed when it has none).
    WM_MESG respond(uint8_t ev, const PASS_INPUT& in, KEYBOARD& keyboard);
    // The push button let go, the pointer's icon, the state for the next pass.
    void end_pass(const PASS_INPUT& in);

    int16_t image_text_flags(bool effects) const;
    IMAGE_BOX* box_to_draw(bool hovered);
};

// WM_SCRIPT: the text label (one line or a wrapped block, over a skin box
// or a fill, with an optional icon) and, made in the shared hint style
// set, the hint pop-up of every control. The hint protocol that every
// control with hint slots runs (timers, hand-over to the next control,
// placement), the text and icon fields the button shares (WM_CAPTION) and
// their placement (WM_LABEL_LAYOUT) live here once; the drawing, sizing and
// hit test built on them are shared through wm_label_parts.h.
//
// Promises:
// - Main thread only, within the polling pass; nothing is locked.
// - A label owns its pop-ups, the saved box copies and its icon pixels; a
//   pop-up is owned by its control (owned_elsewhere), is on the modal list
//   only while it shows, and is deleted only by that control.
// - Hint times are compared by unsigned subtraction, so hints keep working
//   across the wrap of get_ms_count.
#pragma once

#include "tarn_libs/modules/code/image_box.h"
#include "tarn_libs/modules/code/param.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"

#include <cstdint>

class WM_SCRIPT;

// One hint slot of a control, as references to the control's own fields.
struct WM_HINT_SLOT
{
    WM_SCRIPT*& hint;
    uint32_t& time;
    int16_t& x;
    int16_t& y;
};

// Which of its times a control hands on when the pointer leaves it for a
// button or a label whose hint then shows without a new delay.
enum class WM_HINT_SENDER : uint8_t
{
    LABEL,   // the text slot's time to the text slot, the icon slot's to the icon slot
    BUTTON,  // the text slot's time to both
    SINGLE,  // the one slot's time to both
    NONE,    // nothing: the next control waits its own delay (the scroll bar)
};

namespace wm_hint
{
    // Replaces the slot's pop-up: the old one goes; a non-empty text makes
    // a new one in WM_SCREEN_OBJECT::hint_style_set, owned by control.
    void set_text(WM_SCREEN_OBJECT& control, WM_HINT_SLOT slot, const char* text);
    // A running hint handed on from another control: its start time and
    // the pointer position it started at.
    void set_time(WM_HINT_SLOT slot, uint32_t time, int16_t px, int16_t py);
    // The pop-up's text, or null (no pop-up, or its text is no string).
    char* get_text(const WM_SCRIPT* hint);
    // Hides the pop-up and takes it off control's modal list.
    void take_down(WM_SCREEN_OBJECT& control, WM_SCRIPT* hint);
    // The hint protocol for one pass, after the control's base monitor
    // answered 0; icon is null for a control with one slot. icon_divide:
    // the pointer at or left of it chooses the icon slot.
    void run(WM_SCREEN_OBJECT& control, WM_HINT_SLOT text, WM_HINT_SLOT* icon, int16_t icon_divide,
             WM_HINT_SENDER sender);
}

// Where a label's (or a button's) text starts inside its rectangle, and
// its icon's cell. Divisions truncate toward zero.
struct WM_LABEL_LAYOUT
{
    // In: the rectangle, the four gaps (a negative one may be raised to 0
    // by place_text), the text's size, and the alignment.
    int x = 0, y = 0, w = 0, h = 0;
    int left = 0, right = 0, top = 0, bottom = 0;
    int tw = 0, th = 0;
    bool left_justify = false, right_justify = false, top_align = false, bottom_align = false;
    // Added to the start of left-justified text and to the right-justified
    // candidate (the button's press offset).
    int press = 0;
    // Out: the text's top-left corner.
    int tx = 0, ty = 0;

    void place_text();
    // The icon's cell (inclusive corners, as the table of the label gives
    // them); moves tx or ty for an icon attached to the text. side_h and
    // side_v tell on which axes a side was chosen.
    void icon_cell(int iw, int ih, int xs, int ys, bool icon_left, bool icon_right, bool icon_top, bool icon_bottom,
                   bool attach, int& x1, int& y1, int& x2, int& y2, bool& side_h, bool& side_v);
};

// The two hint slots of a label or a button, the text's and the icon's,
// with their pop-ups' life and the protocol's pass. The control passes
// itself in: it owns the pop-ups and they go on its window's modal list.
struct WM_HINT_PAIR
{
    WM_SCRIPT* hint = nullptr;
    uint32_t hint_time = 0;
    int16_t hint_x = -1, hint_y = -1;
    WM_SCRIPT* icon_hint = nullptr;
    uint32_t icon_hint_time = 0;
    int16_t icon_hint_x = -1, icon_hint_y = -1;

    WM_HINT_SLOT text_slot() { return {hint, hint_time, hint_x, hint_y}; }
    WM_HINT_SLOT icon_slot() { return {icon_hint, icon_hint_time, icon_hint_x, icon_hint_y}; }
    // Both pop-ups deleted, both slots as new.
    void clear(WM_SCREEN_OBJECT& control);
    // Both pop-ups hidden and off the modal list, positions -1; kept.
    void take_down(WM_SCREEN_OBJECT& control);
    // A running hint handed on from another control: the start times of
    // the text and the icon slot and the pointer position they started at.
    void take_over(uint32_t text_time, uint32_t icon_time, int16_t px, int16_t py);
    // The protocol's pass, once the control's base monitor answered 0;
    // the pointer at or left of icon_divide chooses the icon slot.
    void run(WM_SCREEN_OBJECT& control, int16_t icon_divide, WM_HINT_SENDER sender);
};

// A control with one hint slot (the image, the animation and the scroll
// bar): the slot's fields, its pop-up's life with the control, and the
// protocol's pass.
class WM_SINGLE_HINT_OBJECT : public WM_SCREEN_OBJECT
{
public:
    using WM_SCREEN_OBJECT::WM_SCREEN_OBJECT;
    ~WM_SINGLE_HINT_OBJECT() override;

    // Null or "" removes the pop-up.
    void set_hint_text(const char* hint_text);
    char* get_hint_text() const { return wm_hint::get_text(hint); }

    // The pop-up goes down with the control.
    void hide(uint8_t modals, uint8_t with_children) override;

    WM_SCRIPT* hint = nullptr;
    uint32_t hint_time = 0;
    int16_t hint_x = -1, hint_y = -1;

protected:
    // The hint protocol for one pass, once the control's own monitor
    // answered 0; sender says whether a running hint is handed on.
    void run_hint(WM_HINT_SENDER sender = WM_HINT_SENDER::SINGLE);

private:
    WM_HINT_SLOT slot() { return {hint, hint_time, hint_x, hint_y}; }
};

// What the label and the button both carry to place and draw their text
// and icon: the font and its sizes, the four gaps and two spacings, the
// text and icon options (text_flags, in each control's own bits), the icon
// and where it was last drawn across. The drawing, sizing and hit test
// built on it are shared through wm_label_parts.h.
struct WM_CAPTION
{
    int8_t font = 0;
    int16_t font_x_size = 0, font_y_size = 0;
    int16_t left_gap = 0, right_gap = 0, top_gap = 0, bottom_gap = 0;
    int16_t x_spacing = 0, y_spacing = 0;
    int16_t icon_x1 = 0, icon_x2 = 0;
    uint32_t text_flags = 0;
    IMAGE icon;
};

class WM_SCRIPT : public WM_SCREEN_OBJECT
{
public:
    // Bits of caption.text_flags, from the style set's option keys.
    static constexpr uint32_t LEFT_JUSTIFY = 0x1, RIGHT_JUSTIFY = 0x2, TOP_ALIGN = 0x4, BOTTOM_ALIGN = 0x8,
                              SHADOW = 0x10, INSET = 0x20, ICON_LEFT = 0x40, ICON_RIGHT = 0x80, ICON_TOP = 0x100,
                              ICON_BOTTOM = 0x200, ICON_ATTACH = 0x400, WRAP = 0x800, DONT_RESIZE_IMAGE = 0x1000;

    // A negative x2 or y2 sizes the label to its text.
    WM_SCRIPT(int16_t x1, int16_t y1, int16_t x2, int16_t y2, WM_STYLE_SET& style, const char* text, char window);
    ~WM_SCRIPT() override;

    // -1 for the font or a size: the font manager's default; -1 for a gap:
    // 0 (x_spacing the left gap, y_spacing the top gap). text only serves
    // to measure the width; it is not stored.
    void setup(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* text, int8_t font, int16_t font_x_size,
               int16_t font_y_size, COLOUR text_colour, COLOUR background_colour, int16_t left_gap, int16_t right_gap,
               int16_t top_gap, int16_t bottom_gap, int16_t x_spacing, int16_t y_spacing);
    // Whether image_box is valid afterwards.
    uint8_t set_images(const char* folder, const char* name, WM_STYLE_SET* style);
    void clear_images();
    uint8_t is_graphical() const { return image_box.are_images_valid(); }
    // Recolourings start from the boxes as they were before the first one,
    // so they never stack.
    void set_colours(COLOUR background, COLOUR text_colour, COLOUR third, uint8_t three_colour);
    void set_flashing_colours(COLOUR background, COLOUR text_colour, COLOUR third, uint8_t three_colour);

    // The text slot's pop-up (hints.icon_slot() for the icon's); null or
    // "" removes it.
    void set_hint_text(const char* hint_text) { wm_hint::set_text(*this, hints.text_slot(), hint_text); }
    char* get_hint_text() const { return wm_hint::get_text(hints.hint); }

    // The inner space a label in style takes across and down (the floating
    // menu sizes itself with them); gap is left alone across when there is
    // no window manager and a gap of the style is -1.
    static void calc_xgap_from_style_set(WM_STYLE_SET& style, int16_t& gap);
    static void calc_ygap_from_style_set(WM_STYLE_SET& style, int16_t& gap);

    // ---- virtual operations
    void hide(uint8_t modals, uint8_t with_children) override;
    WM_MESG monitor() override;
    WM_MESG update(uint8_t modals) override;
    uint8_t is_in_it(int16_t px, int16_t py) override;
    uint8_t can_have_focus() override { return 0; }
    uint8_t hide_on_screen_refresh() override { return owner != nullptr; }
    void draw_object() override;
    void take_hint_over(uint32_t text_time, uint32_t icon_time, int16_t px, int16_t py) override
    {
        hints.take_over(text_time, icon_time, px, py);
    }
    WM_MENU_ITEM menu_item() override { return {.label = this}; }

    // The string the label shows now (the flashing text in the flashing
    // phase); null when the parameter holds no string.
    const char* current_string() const;

    // ---- fields
    PARAMETER text;
    PARAMETER flashing_text;
    uint8_t flashing_on = 0;
    COLOUR text_colour = COLOUR_BLACK;
    COLOUR background_colour = COLOUR_INVISIBLE;
    COLOUR flash_background_colour = COLOUR_INVISIBLE;
    COLOUR flash_text_colour = COLOUR_INVISIBLE;
    WM_CAPTION caption;
    WM_HINT_PAIR hints;
    uint16_t flash_mask = 0x400;
    WM_SCREEN_OBJECT* owner = nullptr;
    IMAGE_BOX image_box;
    IMAGE_BOX flashing_image_box;
    IMAGE_BOX* saved_image_box = nullptr;
    IMAGE_BOX* saved_flashing_image_box = nullptr;

    // A pop-up only: the typed characters waiting when it came up (older
    // ones do not dismiss it), and whether a key or a click dismissed it
    // (its control then waits the whole delay again).
    int32_t characters_at_show = 0;
    uint8_t dismissed = 0;

private:
    // The IMAGE text-drawing bits of text_flags.
    int16_t image_text_flags() const;
    static void recolour_from_saved(IMAGE_BOX& box, IMAGE_BOX*& saved, COLOUR background, COLOUR text_colour,
                                    COLOUR third, uint8_t three_colour);
};

// WM_SCROLLBAR: a horizontal or vertical bar, with or without end buttons,
// that shows a PARAMETER (its "slew var") as the place of a slider and
// changes it when the user drags the slider, presses the bar beside it or
// an end button (with auto-repeat), turns the wheel over it or presses keys
// while it has the focus. Drawn from fifteen skin boxes, or plain colours.
// Every value change, the user's or anyone else's, reaches the owner's
// handle callback once.
//
// Promises:
// - Main thread only, within the polling pass.
// - Auto-repeat times are compared by unsigned subtraction of the frame
//   clock, so a held button keeps repeating across the clock's wrap.
// - A bar with no room for its slider, or a parameter whose limits have
//   met, keeps its slider at the start of the track and ignores drags: no
//   position or drag divides by zero.
// - The bar does not own its slew var; its boxes hold references in
//   WM_PAGE_TOOL_MANAGER::styleset_image_cache().
#pragma once

#include "tarn_libs/modules/code/image_box.h"
#include "tarn_libs/modules/code/param.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"

#include <cstdint>

class WM_SCRIPT;
class WM_WINDOW_MANAGER;

enum SCROLLBAR_TYPE : int32_t
{
    SCROLLBAR_HORIZONTAL = 0,
    SCROLLBAR_HORIZONTAL_BUTTONS = 1,  // "less" at the left, "more" at the right
    SCROLLBAR_VERTICAL = 2,
    SCROLLBAR_VERTICAL_BUTTONS = 3,    // "more" at the top, "less" at the bottom
};

// The kinds of step. On a horizontal bar the maximum is at the right; on a
// vertical one at the top.
enum SCROLLBAR_BUTTON_DOWN_TYPE : int32_t
{
    SCROLLBAR_STEP_NONE = 0,
    SCROLLBAR_LINE_MORE = 1,
    SCROLLBAR_LINE_LESS = 2,
    SCROLLBAR_PAGE_MORE = 3,
    SCROLLBAR_PAGE_LESS = 4,
};

class WM_SCROLLBAR : public WM_SINGLE_HINT_OBJECT
{
public:
    enum BOX : int
    {
        BOX_BAR,
        BOX_BAR_DISABLED,
        BOX_BAR_OVER,
        BOX_SLIDER_UP,
        BOX_SLIDER_DOWN,
        BOX_SLIDER_DISABLED,
        BOX_SLIDER_OVER,
        BOX_LESS_UP,
        BOX_LESS_DOWN,
        BOX_LESS_DISABLED,
        BOX_LESS_OVER,
        BOX_MORE_UP,
        BOX_MORE_DOWN,
        BOX_MORE_DISABLED,
        BOX_MORE_OVER,
        BOX_COUNT
    };
    static constexpr int16_t MIN_SLIDER_LENGTH = 6;

    // The signed change of the value for one step.
    using STEP_HOOK = int32_t (*)(WM_SCROLLBAR* bar, SCROLLBAR_BUTTON_DOWN_TYPE kind);

    static uint32_t button_auto_repeat_threshhold;  // ms before a held button or bar repeats
    static uint32_t button_auto_repeat_rate;        // ms between later repeats

    // Type, lengths and colours from the style set (its "sb_horizontal" and
    // "sb_with_buttons" flags).
    WM_SCROLLBAR(int16_t x1, int16_t y1, int16_t x2, int16_t y2, PARAMETER* slew_var, WM_STYLE_SET& style,
                 HANDLE_CALLBACK callback, void* data1, void* data2, char window);
    ~WM_SCROLLBAR() override;

    // A missing slew var, one of the pointer type or one whose minimum is
    // not below its maximum ends the program.
    void setup(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t slider_length, int16_t button_length,
               PARAMETER* slew_var, SCROLLBAR_TYPE type, uint8_t flags, COLOUR bar_colour, COLOUR colour2,
               COLOUR colour3, COLOUR colour4);
    // Whether the bar is graphical afterwards.
    uint8_t set_images(const char* folder, const char* base_name, WM_STYLE_SET* style);
    void clear_images();
    uint8_t is_graphical() const;
    // The track from the rectangle and the lengths; a slider length below
    // MIN_SLIDER_LENGTH (a grid sets its own) is raised to it first.
    void set_travel();
    int32_t get_max_travel() const;
    void move_slew_var(SCROLLBAR_BUTTON_DOWN_TYPE kind);

    // Where the slider's reference point stands for a value: its right end
    // on a horizontal bar (the slider covers P - S .. P - 1), its top on a
    // vertical one (P .. P + S - 1). cut: the offset along the track is
    // taken as a 16-bit number, as drawing and redraw decisions take it.
    int32_t slider_position(int32_t value, bool cut) const;
    int32_t get_value() const;

    // ---- virtual operations
    WM_MESG monitor() override;
    WM_MESG update(uint8_t modals) override;
    void move(int16_t new_x, int16_t new_y) override;
    void resize(int16_t new_width, int16_t new_height, uint8_t children) override;
    uint8_t can_have_focus() override { return enabled && get_allowed_focus(); }
    void draw_object() override;

    // ---- fields
    SCROLLBAR_TYPE scrollbar_type = SCROLLBAR_VERTICAL;
    PARAMETER* slew_var = nullptr;
    int32_t last_value = 0;
    int32_t travel = 0;
    int32_t travel_start = 0;
    int32_t grab_offset = 0;
    int16_t slider_length = MIN_SLIDER_LENGTH;
    int16_t button_length = 0;
    COLOUR bar_colour, colour2, colour3, colour4;
    uint8_t flags = 0;
    uint8_t dragging = 0;
    uint8_t was_down = 0;
    int32_t line_step = 1, page_step = 1;
    uint8_t enabled = 1;
    uint32_t press_time = 0;
    SCROLLBAR_BUTTON_DOWN_TYPE held = SCROLLBAR_STEP_NONE;
    uint8_t repeating = 0;
    STEP_HOOK step_hook = nullptr;
    uint8_t changed = 0;
    int16_t wheel_step = 1;
    uint8_t bar_over = 0, slider_over = 0, less_over = 0, more_over = 0;
    uint8_t pressed_outside = 0;
    IMAGE_BOX boxes[BOX_COUNT];

private:
    bool horizontal() const
    {
        return scrollbar_type == SCROLLBAR_HORIZONTAL || scrollbar_type == SCROLLBAR_HORIZONTAL_BUTTONS;
    }
    bool with_buttons() const
    {
        return scrollbar_type == SCROLLBAR_HORIZONTAL_BUTTONS || scrollbar_type == SCROLLBAR_VERTICAL_BUTTONS;
    }
    void set_value(int64_t value);
    // The steps of monitor: the wheel; the keys of the focused bar; the
    // pointer (true when the bar must be drawn again), and a press on the
    // bar, its step buttons or its slider within it; the value's change
    // drawn and reported to the handle callback; the pointer's icon.
    void follow_wheel();
    void follow_keys();
    bool follow_pointer(int16_t mx, int16_t my);
    bool follow_press(int16_t mx, int16_t my);
    // What a press at A along the bar steps, the slider's start at P.
    SCROLLBAR_BUTTON_DOWN_TYPE step_at(int32_t A, int32_t P) const;
    // The held slider follows the pointer at A along the bar.
    void drag_to(int32_t A);
    WM_MESG report_value(bool must_redraw);
    void show_pointer_icon(WM_WINDOW_MANAGER& manager);
    // The over flags for the pointer; true when one changed.
    bool update_over_flags(int16_t mx, int16_t my);
    // Where a press on the slider was taken, until the pointer moves.
    int32_t press_along = 0;
    uint8_t drag_moved = 0;
};

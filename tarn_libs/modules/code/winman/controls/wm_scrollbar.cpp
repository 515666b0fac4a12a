// The scrollbar: set-up, the track and slider geometry, its per-pass input
// (pointer zones, wheel, keys, presses, drags, auto-repeat), the report of
// value changes and its drawing.
#include "tarn_libs/modules/code/winman/controls/wm_scrollbar.h"

#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <limits>
#include <string>

// Milliseconds a button or track press must be exceeded by before its first repeat; the rate below
// is the wait for later repeats. With 500 and 60, a press at 1000 steps at once, again on the
// first pass after 1500, then on the first pass more than 60 ms after that.
uint32_t WM_SCROLLBAR::button_auto_repeat_threshhold = 500;
uint32_t WM_SCROLLBAR::button_auto_repeat_rate = 60;

namespace
{
    // Keeps the low 16 bits and does not clamp, so coordinates must already fit the 16-bit range.
    int16_t s16(int64_t value) { return static_cast<int16_t>(value); }

    // The style set's run-time box behind each box (their order in
    // WM_STYLE_SET::runtime_boxes), and the names they load.
    constexpr int RUNTIME_FIRST = 16;
    // Indexed by the same number as boxes, so the order must follow the BOX_ constants or a
    // picture lands on the wrong part. A base name "skin" gives "skin_bar" for the first box.
    constexpr const char* SUFFIX_OF[WM_SCROLLBAR::BOX_COUNT] = {
        "_bar",       "_bar_disabled", "_bar_over",     "_slider_up",    "_slider_down",
        "_slider_disabled", "_slider_over", "_less_up", "_less_down",    "_less_disabled",
        "_less_over", "_more_up",      "_more_down",    "_more_disabled", "_more_over"};

    // Relies on the button boxes forming the tail of the order, from BOX_LESS_UP on; a new track
    // or slider box has to go before them.
    bool is_button_box(int box) { return box >= WM_SCROLLBAR::BOX_LESS_UP; }
    bool visible(COLOUR colour) { return colour.get_alpha() != 0; }

    // Callers continue as if the bad case cannot occur, so this must not return; the unreachable
    // mark makes a return from exit_app undefined behaviour.
    [[noreturn]] void fatal(const char* text)
    {
        display_message("Error", text, 0);
        exit_app("Application was unable to continue");
        __builtin_unreachable();
    }

    // Strictly between, as every pointer zone is.
    bool between(int low, int value, int high) { return low < value && value < high; }
}

// ---- construction

WM_SCROLLBAR::WM_SCROLLBAR(int16_t x1, int16_t y1, int16_t x2, int16_t y2, PARAMETER* slew, WM_STYLE_SET& style,
                           HANDLE_CALLBACK callback, void* data1, void* data2, char window_index)
    : WM_SINGLE_HINT_OBJECT(style.visible, callback, data1, data2, window_index)
{
    // The boxes get the shared style-set cache before set_images below can load anything.
    for (IMAGE_BOX& box : boxes)
        box.cache = &WM_PAGE_TOOL_MANAGER::styleset_image_cache();
    SCROLLBAR_TYPE type = SCROLLBAR_VERTICAL;
    const bool with = style.flags & WM_STYLE_SET::SB_WITH_BUTTONS;
    if (style.flags & WM_STYLE_SET::SB_HORIZONTAL)
        type = with ? SCROLLBAR_HORIZONTAL_BUTTONS : SCROLLBAR_HORIZONTAL;
    else
        type = with ? SCROLLBAR_VERTICAL_BUTTONS : SCROLLBAR_VERTICAL;
    // Must run before set_images, which uses the type chosen above to decide whether the button
    // boxes are needed.
    setup(x1, y1, x2, y2, style.scrollbar_slider_width, style.scrollbar_button_width, slew, type, 0, style.bg_colour,
          style.active_colour, style.active_colour, style.fg_colour);
    if (style.image_filename != nullptr)
        set_images(style.image_path, style.image_filename, &style);
}

WM_SCROLLBAR::~WM_SCROLLBAR()
{
    clear_images();
}

void WM_SCROLLBAR::setup(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t slider, int16_t button,
                         PARAMETER* slew, SCROLLBAR_TYPE type, uint8_t setup_flags, COLOUR bar, COLOUR second,
                         COLOUR third, COLOUR fourth)
{
    if (slew == nullptr)
        fatal("WM_SCROLLBAR::setup() - slew var invalid");
    if (slew->type == PARAMETER::TYPE_POINTER)
        fatal("WM_SCROLLBAR::setup() - slew var invalid type");
    // Equal limits are refused as well, because the range between them is the divisor when a value
    // is turned into a position. The limits can still meet later, so slider_position and drag_to
    // test them again.
    if (slew->get_long(slew->minimum) >= slew->get_long(slew->maximum))
        fatal("WM_SCROLLBAR::setup() - slew var invalid");
    slew_var = slew;
    x = std::min(x1, x2);
    y = std::min(y1, y2);
    // The corners are inclusive and may come in either order. Corners 10 and 109 give a width of
    // 100; equal corners give the smallest size, 7.
    width = s16(std::max(std::abs(x2 - x1), 6) + 1);
    height = s16(std::max(std::abs(y2 - y1), 6) + 1);
    slider_length = std::max(slider, MIN_SLIDER_LENGTH);
    button_length = button;
    scrollbar_type = type;
    flags = setup_flags;
    bar_colour = bar;
    colour2 = second;
    colour3 = third;
    colour4 = fourth;
    // Starting from the present value keeps the first pass from reporting a change that nobody
    // made. slew_var has to be set before this.
    last_value = get_value();
    dragging = was_down = 0;
    held = SCROLLBAR_STEP_NONE;
    press_time = 0;
    changed = 0;
    bar_over = slider_over = less_over = more_over = 0;
    pressed_outside = 0;
    // The hook and the steps below go back to their defaults here, so a control that wants its own
    // must set them after setup.
    step_hook = nullptr;
    set_hint_text(nullptr);
    enabled = 1;
    line_step = page_step = 1;
    wheel_step = 1;
    hint_x = hint_y = -1;
    // Comes after the position, size, lengths and type are stored, since the track is worked out
    // from all of them.
    set_travel();
    kind_flags |= KIND_SCROLLBAR;
}

// Takes the boxes from the style set when it has them loaded, otherwise from files named after
// base_name. The answer tells whether the bar will be drawn with images or in plain colours.
uint8_t WM_SCROLLBAR::set_images(const char* folder, const char* base_name, WM_STYLE_SET* style)
{
    if (style != nullptr && style->runtime_loaded)
    {
        // A missing run-time box, or a button box on a bar without buttons, leaves the bar's own
        // box as it was.
        for (int i = 0; i < BOX_COUNT; ++i)
            if (!is_button_box(i) || with_buttons())
                if (IMAGE_BOX* from = style->runtime_boxes[RUNTIME_FIRST + i])
                    boxes[i] = *from;
    }
    else if (base_name == nullptr)
    {
        clear_images();
        return 0;
    }
    else
    {
        for (int i = 0; i < BOX_COUNT; ++i)
        {
            // Clearing the unused button boxes keeps images from an earlier load from staying
            // behind.
            if (is_button_box(i) && !with_buttons())
                boxes[i].clear_images();
            else
                boxes[i].load_images(folder, (std::string(base_name) + SUFFIX_OF[i]).c_str(),
                                     IMAGE_CACHE::OPEN_LOOK_UP_ONLY);
        }
    }
    return is_graphical();
}

void WM_SCROLLBAR::clear_images()
{
    for (IMAGE_BOX& box : boxes)
        box.clear_images();
}

// The normal and pressed images are required, because draw_object uses them without testing them.
// The disabled and hover images are optional. One missing required image turns the whole bar to
// plain colours.
uint8_t WM_SCROLLBAR::is_graphical() const
{
    auto valid = [this](int i) { return boxes[i].are_images_valid(); };
    if (!valid(BOX_BAR) || !valid(BOX_SLIDER_UP) || !valid(BOX_SLIDER_DOWN))
        return 0;
    if (with_buttons())
        return valid(BOX_LESS_UP) && valid(BOX_LESS_DOWN) && valid(BOX_MORE_UP) && valid(BOX_MORE_DOWN);
    return 1;
}

// ---- geometry

void WM_SCROLLBAR::set_travel()
{
    // Repeats the clamp of setup, so a slider_length changed directly is still raised to the
    // minimum at the next move or resize.
    slider_length = std::max(slider_length, MIN_SLIDER_LENGTH);
    const int32_t S = slider_length, B = button_length;
    switch (scrollbar_type)
    {
    case SCROLLBAR_HORIZONTAL:
        // Across, a slider position is the column just right of the slider, hence the added S;
        // down, it is the slider's top row. With x 10, width 100 and S 20, travel_start is 30 and
        // travel 80: the slider covers 10..29 at the minimum and 90..109 at the maximum.
        travel_start = x + S;
        travel = width - S;
        break;
    case SCROLLBAR_HORIZONTAL_BUTTONS:
        travel_start = x + S + B;
        // Can be zero or negative on a short bar: width 30, S 20 and B 10 give -10. Code that
        // divides by travel has to test it first.
        travel = width - S - 2 * B;
        break;
    case SCROLLBAR_VERTICAL:
        travel_start = y;
        travel = height - S;
        break;
    case SCROLLBAR_VERTICAL_BUTTONS:
        travel_start = y + B;
        travel = height - S - 2 * B;
        break;
    default: fatal("WM_SCROLLBAR::set_travel() - slew var invalid");
    }
}

// The track length between the buttons with the slider's length still included, unlike travel. A
// width of 100 with buttons of 10 gives 80.
int32_t WM_SCROLLBAR::get_max_travel() const
{
    switch (scrollbar_type)
    {
    case SCROLLBAR_HORIZONTAL: return width;
    case SCROLLBAR_HORIZONTAL_BUTTONS: return width - 2 * button_length;
    case SCROLLBAR_VERTICAL: return height;
    case SCROLLBAR_VERTICAL_BUTTONS: return height - 2 * button_length;
    }
    return 0;
}

int32_t WM_SCROLLBAR::get_value() const
{
    return slew_var ? slew_var->get_long(slew_var->value) : 0;
}

// Turns a value into a slider position, the inverse of drag_to. A value beyond the limits gives a
// position beyond the track, as nothing is clamped here. cut narrows the offset to 16 bits;
// drawing and hover tests both ask for it, so they agree on where the slider is.
int32_t WM_SCROLLBAR::slider_position(int32_t value, bool cut) const
{
    if (slew_var == nullptr)
        return travel_start;
    const int64_t low = slew_var->get_long(slew_var->minimum), high = slew_var->get_long(slew_var->maximum);
    // A bar too short for its slider, or limits that have met, would
    // divide by zero: the slider stays at the start of the track.
    if (travel <= 0 || high <= low)
        return travel_start;
    // Down the screen the maximum is at the top, so the distance is measured from high. With
    // travel 80, limits 0 and 100 and value 25, the offset is 20 across and 60 down. The 64-bit
    // product cannot overflow.
    int64_t along = int64_t{travel} * (horizontal() ? value - low : high - value) / (high - low);
    if (cut)
        along = static_cast<int16_t>(along);
    return static_cast<int32_t>(travel_start + along);
}

// Clamps to the 32-bit range so that callers can add steps in 64 bits without wrapping. The
// parameter's own limits are not applied here, and slew_var must not be null.
void WM_SCROLLBAR::set_value(int64_t value)
{
    value = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    slew_var->set(slew_var->value, static_cast<int32_t>(value));
}

// MORE raises the value and LESS lowers it, whatever the bar's direction. A step_hook replaces the
// line and page steps altogether: its result is added with its sign, and 0 leaves the value alone.
void WM_SCROLLBAR::move_slew_var(SCROLLBAR_BUTTON_DOWN_TYPE kind)
{
    if (slew_var == nullptr)
        return;
    int64_t change = 0;
    if (step_hook)
        change = step_hook(this, kind);
    else
        switch (kind)
        {
        case SCROLLBAR_LINE_MORE: change = line_step; break;
        case SCROLLBAR_LINE_LESS: change = -int64_t{line_step}; break;
        case SCROLLBAR_PAGE_MORE: change = page_step; break;
        case SCROLLBAR_PAGE_LESS: change = -int64_t{page_step}; break;
        default: return;
        }
    set_value(get_value() + change);
}

void WM_SCROLLBAR::move(int16_t new_x, int16_t new_y)
{
    if (new_x == x && new_y == y)
        return;
    // travel_start is a window position, not an offset within the bar, so it must be worked out
    // again once x and y have changed.
    WM_SCREEN_OBJECT::move(new_x, new_y);
    set_travel();
}

void WM_SCROLLBAR::resize(int16_t new_width, int16_t new_height, uint8_t with_children)
{
    if (new_width == width && new_height == height)
        return;
    WM_SCREEN_OBJECT::resize(new_width, new_height, with_children);
    set_travel();
}

// ---- input

bool WM_SCROLLBAR::update_over_flags(int16_t mx, int16_t my)
{
    const int X = x, Y = y, W = width, H = height, B = button_length, S = slider_length;
    // Uses the last reported value, as draw_object does, so the pointer is tested against the
    // slider as it is drawn.
    const int P = slider_position(last_value, true);
    const bool graphical = is_graphical();
    uint8_t on_slider = 0, on_bar = 0, on_less = 0, on_more = 0;
    if (horizontal())
    {
        // The outermost rows do not count: with Y 0 and H 20, rows 1 to 18 are inside.
        const bool rows = between(Y, my, Y + H - 1);
        on_slider = between(P - S, mx, P - 1) && rows;
        // With button images the bar's zone stops at the buttons; in plain colours it runs under
        // them, so bar_over and a button's flag can both be set.
        on_bar = (graphical && with_buttons() ? between(X + B, mx, X + W - B - 1) : between(X, mx, X + W - 1)) &&
                 rows;
        if (with_buttons() && graphical)
        {
            on_less = between(X, mx, X + B - 1) && rows;
            on_more = between(X + W - B, mx, X + W - 1) && rows;
        }
        else if (with_buttons())
        {
            const bool inner = between(Y + 2, my, Y + H - 3);
            on_less = between(X + 2, mx, X + B + 1) && inner;
            on_more = between(X + W - B - 3, mx, X + W - 3) && inner;
        }
    }
    else
    {
        const bool columns = between(X, mx, X + W - 1);
        on_slider = columns && between(P, my, P + S - 1);
        on_bar = columns &&
                 (graphical && with_buttons() ? between(Y + B, my, Y + H - B - 1) : between(Y, my, Y + H - 1));
        if (with_buttons() && graphical)
        {
            // On a vertical bar the less button is at the bottom and the more button at the top,
            // matching the maximum at the top.
            on_less = columns && between(Y + H - B, my, Y + H - 1);
            on_more = columns && between(Y, my, Y + B - 1);
        }
        else if (with_buttons())
        {
            const bool inner = between(X + 2, mx, X + W - 3);
            on_less = inner && between(Y + H - B - 2, my, Y + H - 3);
            on_more = inner && between(Y + 2, my, Y + B + 1);
        }
    }
    // Compared before the old flags are overwritten, so the caller redraws when a zone is entered
    // or left and not on every pass.
    const bool differ = on_slider != slider_over || on_bar != bar_over || on_less != less_over || on_more != more_over;
    slider_over = on_slider;
    bar_over = on_bar;
    less_over = on_less;
    more_over = on_more;
    return differ;
}

WM_MESG WM_SCROLLBAR::monitor()
{
    if (const WM_MESG base = WM_SCREEN_OBJECT::monitor(); base != 0 || !shown)
        return base;
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    // Tells code run during this pass whether the value already differed on entry from the last
    // one reported; report_value clears it.
    changed = get_value() != last_value;
    const int16_t mx = MOUSE::x, my = MOUSE::y;
    if (enabled && update_over_flags(mx, my))
        request_draw(0, 0);

    // The wheel, only over the bar that holds its focus.
    if (enabled && wheel_step > 0 && manager && manager->has_mouse_wheel_focus(this))
        follow_wheel();
    if (has_focus())
        follow_keys();
    const bool must_redraw = follow_pointer(mx, my);

    // Runs after wheel, keys and pointer, so their combined effect in one pass makes a single
    // callback.
    const WM_MESG result = report_value(must_redraw);
    if (enabled && manager)
        show_pointer_icon(*manager);
    if (result != 0)
        return result;
    // The bar hands no running hint on when the pointer leaves it.
    run_hint(WM_HINT_SENDER::NONE);
    return 0;
}

void WM_SCROLLBAR::follow_wheel()
{
    // The platform counts the wheel in 32 bits; the bar reads a 16-bit number.
    const int16_t d = static_cast<int16_t>(MOUSE::wheel_pos);
    // Taken off the shared counter so that the same turn is not applied again on the next pass. A
    // count of -2 with a wheel_step of 3 changes the value by -6.
    MOUSE::wheel_pos = 0;
    if (const int32_t change = int32_t{d} * wheel_step; change != 0)
        set_value(int64_t{get_value()} + change);
}

void WM_SCROLLBAR::follow_keys()
{
    const int64_t low = slew_var->get_long(slew_var->minimum), high = slew_var->get_long(slew_var->maximum);
    KEYBOARD keyboard;
    const KEY_TYPE key = keyboard.get_code();
    const bool control = keyboard.get_key_value(KEY_CONTROL) != 0;
    // Arrow and page keys go through move_slew_var and so respect step_hook; Home and End set a
    // limit directly.
    if (horizontal())
        switch (key)
        {
        case KEY_HOME: set_value(low); break;
        case KEY_END: set_value(high); break;
        case KEY_LEFT: move_slew_var(control ? SCROLLBAR_PAGE_LESS : SCROLLBAR_LINE_LESS); break;
        case KEY_RIGHT: move_slew_var(control ? SCROLLBAR_PAGE_MORE : SCROLLBAR_LINE_MORE); break;
        default: break;
        }
    else
        switch (key)
        {
        // Home means the top of the bar, which is the maximum here. Without Control, Home and End
        // do nothing on a vertical bar.
        case KEY_HOME:
            if (control)
                set_value(high);
            break;
        case KEY_END:
            if (control)
                set_value(low);
            break;
        case KEY_PAGE_UP: move_slew_var(SCROLLBAR_PAGE_MORE); break;
        case KEY_PAGE_DOWN: move_slew_var(SCROLLBAR_PAGE_LESS); break;
        case KEY_UP: move_slew_var(control ? SCROLLBAR_PAGE_MORE : SCROLLBAR_LINE_MORE); break;
        case KEY_DOWN: move_slew_var(control ? SCROLLBAR_PAGE_LESS : SCROLLBAR_LINE_LESS); break;
        default: break;
        }
}

bool WM_SCROLLBAR::follow_pointer(int16_t mx, int16_t my)
{
    bool must_redraw = false;
    const uint8_t left = (MOUSE::buttons & 1u) ? 1 : 0;
    if (!enabled)
    {
        // A disabled bar ignores the pointer; a press or drag under way
        // ends as if released.
        must_redraw = dragging || held;
        dragging = 0;
        held = SCROLLBAR_STEP_NONE;
    }
    else if (!left)
    {
        // Releasing a pressed part changes its look even when the value stays the same, so a
        // redraw is asked for.
        must_redraw = dragging || held;
        pressed_outside = 0;
        dragging = 0;
        held = SCROLLBAR_STEP_NONE;
    }
    else if (!is_in_it(mx, my) && !dragging)
    {
        // A press that began elsewhere stays ignored until release, even if the pointer is then
        // moved onto the bar. A button or track press that began on the bar is kept when the
        // pointer slips off: its repeats pause and go on when the pointer returns.
        if (!was_down)
            pressed_outside = 1;
    }
    else if (!pressed_outside)
        must_redraw = follow_press(mx, my);
    // Stored last, because the code above needs the previous pass's state to recognise a new
    // press.
    was_down = left;
    return must_redraw;
}

bool WM_SCROLLBAR::follow_press(int16_t mx, int16_t my)
{
    take_focus(0);
    bool must_redraw = false;
    const int32_t A = horizontal() ? mx : my;
    const int32_t S = slider_length;
    // Uses the current value, not last_value, as the wheel or a key may have changed it earlier in
    // this pass.
    const int32_t P = slider_position(get_value(), false);
    const int32_t end = travel_start + travel;
    if (held == SCROLLBAR_STEP_NONE && !dragging)
    {
        // The kind of step is fixed at the press. Repeats keep using it, so a held page step goes
        // on even after the slider has passed the pointer.
        if (const SCROLLBAR_BUTTON_DOWN_TYPE kind = step_at(A, P); kind != SCROLLBAR_STEP_NONE)
        {
            held = kind;
            press_time = now_ms;
            repeating = 0;
            move_slew_var(kind);
            must_redraw = true;
        }
    }
    // Reached with no step chosen when the press is on the slider itself. Testing was_down limits
    // the start of a drag to the pass in which the button went down.
    if (held == SCROLLBAR_STEP_NONE && !was_down)
    {
        const bool on_track = horizontal() ? (my >= y && my < y + height && A >= travel_start - S && A <= end)
                                           : (mx >= x && mx < x + width && A >= travel_start && A <= end + S);
        if (on_track)
        {
            // The slider is held where it was pressed, and moves only
            // when the pointer does.
            dragging = 1;
            drag_moved = 0;
            press_along = A;
            // Keeps the distance between the pointer and the slider position, so the slider does
            // not jump to the pointer. Pressed at 45 with the position at 50, the offset is 5;
            // moving to 48 puts it at 53.
            grab_offset = P - A;
            must_redraw = true;
        }
    }
    if (dragging)
        drag_to(A);
    if (held != SCROLLBAR_STEP_NONE)
    {
        // Unsigned subtraction: the frame clock wraps after 49.7 days.
        const uint32_t wait = repeating ? button_auto_repeat_rate : button_auto_repeat_threshhold;
        // However late the pass comes, it makes one step and the wait starts afresh from now;
        // missed repeats are not made up.
        if (now_ms - press_time > wait)
        {
            press_time = now_ms;
            repeating = 1;
            move_slew_var(held);
            must_redraw = true;
        }
    }
    return must_redraw;
}

SCROLLBAR_BUTTON_DOWN_TYPE WM_SCROLLBAR::step_at(int32_t A, int32_t P) const
{
    // The slider covers P - S .. P - 1 across, P .. P + S - 1 down; a press
    // just beside it is a press on the bar.
    const int32_t S = slider_length;
    const int32_t end = travel_start + travel;
    if (horizontal())
    {
        // Tested before the page step, since a point on the less button is also left of the
        // slider. With x 10, width 100, S 20, B 10 and P 70, the slider covers 50..69: a press at
        // 15 is a line less, at 30 a page less, at 80 a page more and at 105 a line more.
        if (scrollbar_type == SCROLLBAR_HORIZONTAL_BUTTONS && A < travel_start - S)
            return SCROLLBAR_LINE_LESS;
        if (A < P - S)
            return SCROLLBAR_PAGE_LESS;
        if (scrollbar_type == SCROLLBAR_HORIZONTAL_BUTTONS && A > end)
            return SCROLLBAR_LINE_MORE;
        if (A > P - 1)
            return SCROLLBAR_PAGE_MORE;
        return SCROLLBAR_STEP_NONE;
    }
    // Above the slider means more on a vertical bar, as the value grows upwards.
    if (scrollbar_type == SCROLLBAR_VERTICAL_BUTTONS && A < travel_start)
        return SCROLLBAR_LINE_MORE;
    if (A < P)
        return SCROLLBAR_PAGE_MORE;
    if (scrollbar_type == SCROLLBAR_VERTICAL_BUTTONS && A > end + S)
        return SCROLLBAR_LINE_LESS;
    if (A > P + S - 1)
        return SCROLLBAR_PAGE_LESS;
    return SCROLLBAR_STEP_NONE;
}

void WM_SCROLLBAR::drag_to(int32_t A)
{
    const int64_t low = slew_var->get_long(slew_var->minimum), high = slew_var->get_long(slew_var->maximum);
    // Until the pointer moves, the value is left exactly as it is, since going from value to pixel
    // and back would round it. Once drag_moved is set, returning to the starting point still sets
    // the value.
    if (!(drag_moved || A != press_along) || travel <= 0 || high <= low)
        return;
    drag_moved = 1;
    const int32_t end = travel_start + travel;
    int64_t T = int64_t{A} + grab_offset;
    // Positions within two pixels of an end snap to it, which makes the exact limits easy to
    // reach. With a track from 30 to 110, 31 becomes 30 and 109 becomes 110.
    if (T < travel_start + 2)
        T = travel_start;
    if (T > end - 2)
        T = end;
    // With travel 80, limits 0 and 100 and T 20 pixels along, this gives 25: the value is 25
    // across and 75 down. The division truncates.
    const int64_t along = (T - travel_start) * (high - low) / travel;
    set_value(horizontal() ? low + along : low + (high - low) - along);
}

WM_MESG WM_SCROLLBAR::report_value(bool must_redraw)
{
    WM_MESG result = 0;
    const int32_t value = get_value();
    if (value == last_value)
    {
        if (must_redraw && shown)
            request_draw(0, 0);
    }
    else
    {
        // A change too small to move the slider by a pixel is reported but not redrawn. Across 80
        // pixels for 0 to 1000, values 500 and 505 both sit at offset 40.
        if ((must_redraw || slider_position(value, true) != slider_position(last_value, true)) && shown)
            request_draw(0, 0);
        // The callback still sees the old last_value. The value stored afterwards is the one read
        // before the call, so a change made by the callback itself is reported on a later pass.
        // The bar is written to after the call, so the callback must not delete it.
        result = handle_callback ? handle_callback(this, handle_data1, handle_data2) : 0;
        last_value = value;
    }
    changed = 0;
    return result;
}

void WM_SCROLLBAR::show_pointer_icon(WM_WINDOW_MANAGER& manager)
{
    // The first match wins: a drag or a held press keeps its icon wherever the pointer is, and the
    // slider is asked before the bar because its zone lies over the bar's.
    if (dragging)
        manager.set_mouse_icon(4);
    else if (held)
        manager.set_mouse_icon(2);
    else if (slider_over)
        manager.set_mouse_icon(3);
    else if (bar_over || less_over || more_over)
        manager.set_mouse_icon(1);
}

WM_MESG WM_SCROLLBAR::update(uint8_t modals)
{
    if (const WM_MESG base = WM_SCREEN_OBJECT::update(modals); base != 0)
        return base;
    if (!shown)
        return 0;
    WM_MESG result = 0;
    // Shares last_value with report_value, so a change already reported by monitor is not reported
    // again here.
    if (const int32_t value = get_value(); value != last_value)
    {
        // Changed by someone else (a grid scrolling itself): reported once.
        if (slider_position(value, true) != slider_position(last_value, true))
            request_draw(0, 0);
        result = handle_callback ? handle_callback(this, handle_data1, handle_data2) : 0;
        last_value = value;
    }
    changed = 0;
    return result;
}

// ---- drawing

void WM_SCROLLBAR::draw_object()
{
    IMAGE* back = get_back_buffer(-1);
    if (back == nullptr || back->pixels == nullptr)
        return;
    const int X = x, Y = y, W = width, H = height, B = button_length, S = slider_length;
    const int P = slider_position(last_value, true);
    const bool focused = has_focus();
    // One part of the bar for drawing: its rectangle with inclusive corners, the box for each
    // state, and its present state.
    struct PART
    {
        bool shown;
        int x1, y1, x2, y2;
        BOX normal, down, disabled, over;
        bool pressed, hovered;
        void place(int left, int top, int right, int bottom)
        {
            x1 = left;
            y1 = top;
            x2 = right;
            y2 = bottom;
        }
    };
    PART less{with_buttons(), 0, 0, 0, 0, BOX_LESS_UP, BOX_LESS_DOWN, BOX_LESS_DISABLED, BOX_LESS_OVER,
              held == SCROLLBAR_LINE_LESS, less_over != 0};
    PART more{with_buttons(), 0, 0, 0, 0, BOX_MORE_UP, BOX_MORE_DOWN, BOX_MORE_DISABLED, BOX_MORE_OVER,
              held == SCROLLBAR_LINE_MORE, more_over != 0};
    // The bar names its normal box as the pressed one too, as it has no pressed look. Its
    // rectangle is cut down below when there are buttons.
    PART bar{true, X, Y, X + W - 1, Y + H - 1, BOX_BAR, BOX_BAR, BOX_BAR_DISABLED, BOX_BAR_OVER, false, bar_over != 0};
    PART slider{true, 0, 0, 0, 0, BOX_SLIDER_UP, BOX_SLIDER_DOWN, BOX_SLIDER_DISABLED, BOX_SLIDER_OVER,
                dragging != 0, slider_over != 0};
    if (scrollbar_type == SCROLLBAR_HORIZONTAL_BUTTONS)
    {
        less.place(X, Y, X + B - 1, Y + H - 1);
        more.place(X + W - B, Y, X + W - 1, Y + H - 1);
        bar.place(X + B, Y, X + W - B - 1, Y + H - 1);
    }
    else if (scrollbar_type == SCROLLBAR_VERTICAL_BUTTONS)
    {
        more.place(X, Y, X + W - 1, Y + B - 1);
        less.place(X, Y + H - B, X + W - 1, Y + H - 1);
        bar.place(X, Y + B, X + W - 1, Y + H - B - 1);
    }
    if (horizontal())
        slider.place(P - S, Y, P - 1, Y + H - 1);
    else
        slider.place(X, P, X + W - 1, P + S - 1);

    if (is_graphical())
    {
        // The slider comes last so that it is painted over the bar.
        for (const PART* part : {&less, &more, &bar, &slider})
        {
            if (!part->shown)
                continue;
            BOX chosen = part->normal;
            // Disabled goes before pressed, and pressed before hover. Without a disabled image, a
            // disabled bar falls through to the other looks. Focus gives the hover look to all
            // shown parts that have that image, not just the one under the pointer.
            if (!enabled && boxes[part->disabled].are_images_valid())
                chosen = part->disabled;
            else if (part->pressed)
                chosen = part->down;
            else if ((focused || part->hovered) && boxes[part->over].are_images_valid())
                chosen = part->over;
            boxes[chosen].draw(s16(part->x1), s16(part->y1), s16(part->x2), s16(part->y2), back, 0,
                               IMAGE_COPY_TYPE_BLEND);
        }
        return;
    }

    // Plain colours: the bar in its colour, the slider and the buttons'
    // arrows in the fourth colour, a pressed or pointed-at part in the
    // active colour. Transparent colours are not painted.
    if (visible(bar_colour))
        back->fill_rect(s16(X), s16(Y), s16(X + W - 1), s16(Y + H - 1), bar_colour, 1);
    auto lit = [this](const PART& part) { return enabled && (part.pressed || part.hovered) && visible(colour2); };
    for (const PART* part : {&less, &more})
    {
        // The two-pixel margin on each side leaves B - 4 pixels, so below 5 there is nothing to
        // paint.
        if (!part->shown || B < 5)
            continue;
        const int x1 = part->x1 + 2, y1 = part->y1 + 2, x2 = part->x2 - 2, y2 = part->y2 - 2;
        if (lit(*part))
            back->fill_rect(s16(x1), s16(y1), s16(x2), s16(y2), colour2, 1);
        if (!visible(colour4))
            continue;
        // A solid triangle, one span per row or column, pointing the way
        // the button moves the slider.
        const bool is_more = part == &more;
        const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
        // Half the smaller inner side, at least one span. A 16 by 16 button has a 12 by 12 inside,
        // so n is 6 and the spans are 1, 3, 5, 7, 9 and 11 pixels long.
        const int n = std::max(1, std::min(x2 - x1 + 1, y2 - y1 + 1) / 2);
        for (int k = 0; k < n; ++k)
        {
            // k = 0 is the tip; the span grows by one pixel each side.
            const int tip = n / 2;
            // tip shifts the triangle by half its depth so that it sits around the centre. The
            // more arrow points right or up, the less arrow left or down.
            if (horizontal())
            {
                const int column = is_more ? cx + tip - k : cx - tip + k;
                back->fill_rect(s16(column), s16(cy - k), s16(column), s16(cy + k), colour4, 1);
            }
            else
            {
                const int row = is_more ? cy - tip + k : cy + tip - k;
                back->fill_rect(s16(cx - k), s16(row), s16(cx + k), s16(row), colour4, 1);
            }
        }
    }
    const COLOUR slider_colour = lit(slider) ? colour2 : colour4;
    // With no travel there is no room for the slider to move, and it is left out of the plain
    // drawing.
    if (visible(slider_colour) && travel > 0)
        back->fill_rect(s16(slider.x1), s16(slider.y1), s16(slider.x2), s16(slider.y2), slider_colour, 1);
}

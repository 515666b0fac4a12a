// The button: construction from a style set, its per-pass input (mouse,
// Return key, auto-repeat, hover-press), hints and drawing.
#include "tarn_libs/modules/code/winman/controls/wm_button.h"

#include "tarn_libs/modules/code/winman/controls/wm_label_parts.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

// Shared by all buttons. next_event tests for more than these times: a press seen at 1000 first
// repeats in a pass at 1301 or later, and if that pass comes at 1310, the next repeat needs 1341
// or later.
uint32_t WM_BUTTON::auto_repeat_threshhold = 300;
uint32_t WM_BUTTON::auto_repeat_rate = 30;
uint8_t WM_BUTTON::mouseovers_enabled = 1;

namespace
{
    using wm_label::s16;

    constexpr wm_label::TEXT_BITS TEXT_BITS = wm_label::bits_of<WM_BUTTON>();

    // The style set's run-time box behind each state box (their order in
    // WM_STYLE_SET::runtime_boxes), and the bare name's.
    constexpr int RUNTIME_BASE = 0;
    // Slot 10 has no state box here, so the last two skip it: BOX_FLASHING (9) takes slot 11 and
    // BOX_DRAGGING (10) slot 12. A new BOX value needs its entry at the same position here and in
    // SUFFIX_OF.
    constexpr int RUNTIME_OF[WM_BUTTON::BOX_COUNT] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};
    constexpr const char* SUFFIX_OF[WM_BUTTON::BOX_COUNT] = {
        "_up",           "_down",         "_disabled",          "_over",        "_active_up", "_active_down",
        "_active_disabled", "_active_over", "_highlighted", "_flashing", "_dragging"};

    // Turns any fully transparent colour into COLOUR_INVISIBLE, whatever its other channels hold.
    COLOUR if_visible(COLOUR colour) { return colour.get_alpha() != 0 ? colour : COLOUR_INVISIBLE; }
    bool visible(COLOUR colour) { return colour.get_alpha() != 0; }
}

// ---- construction

WM_BUTTON::WM_BUTTON(int16_t x1, int16_t y1, int16_t x2, int16_t y2, WM_STYLE_SET& style, const char* title,
                     const char* hint_text, HANDLE_CALLBACK callback, void* data1, void* data2, uint8_t mask,
                     char window_index, uint8_t responds_to_input, uint8_t owner_shading)
    : WM_SCREEN_OBJECT(style.visible, callback, data1, data2, window_index), flashing_text("")
{
    // The cache is set before set_images below, which loads through these boxes.
    for (IMAGE_BOX& box : boxes)
        box.cache = &WM_PAGE_TOOL_MANAGER::styleset_image_cache();
    caption.text_flags = wm_label::flags_from_style(style, TEXT_BITS);
    if (style.flags & WM_STYLE_SET::DONT_MASK_CLICK)
        caption.text_flags |= DONT_MASK_CLICK;
    if (owner_shading)
        caption.text_flags |= OWNER_SHADING;
    // The images come before setup, because setup sizes the button with boxes[BOX_UP].
    if (style.image_filename != nullptr)
        set_images(style.image_path, style.image_filename, &style);
    // draw_object fills an activated button with active_colour without testing that it is visible,
    // so a style without one falls back to the background here.
    const COLOUR active = visible(style.active_colour) ? style.active_colour : style.bg_colour;
    setup(x1, y1, x2, y2, title, style.bg_colour, active, style.highlight_colour, BUTTON_TYPE_PUSH, style.font,
          style.font_x_sz, style.font_y_sz, style.border_left_gap, style.border_right_gap, style.border_top_gap,
          style.border_bottom_gap, style.x_spacing, style.y_spacing, mask);
    // From here on the style's values overwrite the defaults that setup has just written; moved
    // above setup they would be lost. Bit 0 of shading is the pressed look and starts clear (0x11
    // becomes 0x10). Without a border shading is 0, which also turns off the pressed shift of the
    // text.
    shading = (style.flags & WM_STYLE_SET::DRAW_BORDER) ? static_cast<uint16_t>(style.shading_flags & ~1u) : 0;
    text_colour = style.fg_colour;
    highlight_text_colour = if_visible(style.highlight_text_colour);
    mouse_over_colour = if_visible(style.mouse_over_colour);
    mouse_over_text_colour = if_visible(style.mouse_over_text_colour);
    flash_text_colour = if_visible(style.flashing_text_colour);
    active_text_colour = if_visible(style.active_text_colour);
    underline_colour = if_visible(style.underline_colour);
    mouse_over_underline_colour = if_visible(style.mouse_over_underline_colour);
    // This has to follow setup, which clears the hints.
    if (hint_text != nullptr)
        set_hint_text(hint_text);
    responds = responds_to_input;
}

WM_BUTTON::~WM_BUTTON()
{
    hints.clear(*this);
    delete[] text;
    text = nullptr;
    // The base destructor takes the button off its window's modal list.
    clear_images();
    caption.icon.reset(-1, -1);
}

// Puts the button into a known state: size, title, input state and default colours. Calling it
// again drops the hints, the state callback and the optional colours, so callers set those
// afterwards. The images, responds and state_data are left as they are.
void WM_BUTTON::setup(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* title, COLOUR background,
                      COLOUR active, COLOUR highlight, BUTTON_TYPE type, int8_t font_slot, int16_t fx, int16_t fy,
                      int16_t left, int16_t right, int16_t top, int16_t bottom, int16_t xs, int16_t ys,
                      uint8_t mask)
{
    wm_label::set_font_and_gaps(caption, font_slot, fx, fy, left, right, top, bottom, xs, ys);
    // Callers treat the text as optional: a missing one is an empty title
    // rather than the end of the program.
    if (title == nullptr)
        title = "";
    // The size depends on the font and gaps stored in the caption just above.
    wm_label::set_size(*this, caption, x1, y1, x2, y2, title, boxes[BOX_UP]);
    x = x1;
    y = y1;

    hints.clear(*this);
    pressed = left_was_down = right_was_down = pressed_inside = release_without_press = releasing = 0;
    return_was_down = flashing_on = 0;
    enabled = 1;
    shading = 0x10;
    state_callback = nullptr;
    button_type = type;
    event_mask = mask;
    background_colour = background;
    active_colour = active;
    highlight_colour = highlight;
    text_colour = COLOUR_BLACK;
    active_text_colour = highlight_text_colour = mouse_over_colour = mouse_over_text_colour = COLOUR_INVISIBLE;
    flash_text_colour = underline_colour = mouse_over_underline_colour = COLOUR_INVISIBLE;
    flash_mask = 0x400;
    // The title is not null here, so a failure means that the copy could not be allocated.
    if (!set_string(title, 0))
    {
        display_message("Error", "WM_BUTTON::setup() - unable to set title", 0);
        exit_app("Application was unable to continue");
    }
    kind_flags |= KIND_BUTTON;
}

// ---- text, images and colours

uint8_t WM_BUTTON::set_string(const char* new_text, uint8_t fit)
{
    if (new_text == nullptr)
        return 0;
    if (shown)
        request_draw(0, 0);
    const size_t length = std::strlen(new_text);
    // The old text stays in place until the copy is complete. A failed allocation therefore leaves
    // the title unchanged, and new_text may point into the button's own text.
    char* copy = new (std::nothrow) char[length + 1];
    if (copy == nullptr)
        return 0;
    std::memcpy(copy, new_text, length + 1);
    delete[] text;
    text = copy;
    if (fit)
    {
        FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
        const int wide = fonts->get_string_width(fonts->default_font, fonts->default_x_size, fonts->default_y_size,
                                                 text, -1, 0);
        // This can widen the button but leaves a wider one alone: with a text 80 wide, a width of
        // 81 or less is refitted and 82 stays. The height is not touched.
        if (width <= wide + 1)
            width = wm_label::fitted_width(wide + 1, x);
    }
    return 1;
}

// Fills the boxes from the style's run-time boxes if it has them loaded, otherwise from image
// names built with the suffixes. A null name without run-time boxes clears the images, and the
// button is then drawn in plain colours.
uint8_t WM_BUTTON::set_images(const char* folder, const char* name, WM_STYLE_SET* style)
{
    if (style != nullptr && style->runtime_loaded)
    {
        // A state without a run-time box keeps whatever box the button already had.
        for (int i = 0; i < BOX_COUNT; ++i)
            if (IMAGE_BOX* from = style->runtime_boxes[RUNTIME_OF[i]])
                boxes[i] = *from;
        // The up and down boxes alone fall back to the bare box, since is_graphical needs both.
        // The other states may stay invalid: box_to_draw tests them before use.
        for (int i : {BOX_UP, BOX_DOWN})
            if (!boxes[i].are_images_valid() && style->runtime_boxes[RUNTIME_BASE])
                boxes[i] = *style->runtime_boxes[RUNTIME_BASE];
    }
    else if (name == nullptr)
    {
        clear_images();
        return 0;
    }
    else
    {
        for (int i = 0; i < BOX_COUNT; ++i)
        {
            // For the name "ok" the up box tries "ok_up" and then plain "ok", while the over box
            // tries "ok_over" and stays invalid if that fails.
            boxes[i].load_images(folder, (std::string(name) + SUFFIX_OF[i]).c_str(), IMAGE_CACHE::OPEN_LOOK_UP_ONLY);
            if ((i == BOX_UP || i == BOX_DOWN) && !boxes[i].are_images_valid())
                boxes[i].load_images(folder, name, IMAGE_CACHE::OPEN_LOOK_UP_ONLY);
        }
    }
    return is_graphical();
}

void WM_BUTTON::clear_images()
{
    for (IMAGE_BOX& box : boxes)
        box.clear_images();
}

void WM_BUTTON::set_colours(COLOUR background, COLOUR text_col, COLOUR third, uint8_t three_colour)
{
    background_colour = active_colour = background;
    text_colour = text_col;
    // The loop ends at BOX_HIGHLIGHTED, so the flashing and dragging boxes keep their own colours.
    if (is_graphical())
        for (int i = BOX_UP; i <= BOX_HIGHLIGHTED; ++i)
        {
            if (three_colour)
                boxes[i].set_trialpha_colours(background, text_col, third);
            else
                boxes[i].recolour(background);
        }
    if (shown)
        request_draw(0, 0);
}

// ---- virtual operations

void WM_BUTTON::hide(uint8_t modals, uint8_t with_children)
{
    hints.take_down(*this);
    WM_SCREEN_OBJECT::hide(modals, with_children);
}

WM_MESG WM_BUTTON::update(uint8_t modals)
{
    wm_label::update_flashing(*this, flashing_text, flash_mask, flashing_on);
    return WM_SCREEN_OBJECT::update(modals);
}

uint8_t WM_BUTTON::is_in_it(int16_t px, int16_t py)
{
    // The up box is the mask in every state, so the clickable shape does not change with the box
    // being drawn. A plain button or DONT_MASK_CLICK passes no mask.
    const bool masked = is_graphical() && !(caption.text_flags & DONT_MASK_CLICK);
    return wm_label::is_in_it(*this, px, py, masked ? &boxes[BOX_UP] : nullptr);
}

// One polling pass: read the input, let the base class go first, then turn the change since the
// last pass into at most one event, answer it and store the state for the next pass.
WM_MESG WM_BUTTON::monitor()
{
    KEYBOARD keyboard;
    PASS_INPUT in = read_input(keyboard);
    if (in.hover_press)
    {
        // Inert while really pressed.
        if (in.left && in.over)
            return 0;
        // Hovering is turned into a left button for next_event. When the pointer arrives, left
        // goes from 0 to 1 and gives a press; when it leaves, left goes from 1 to 0 and gives a
        // release, although over is then 0. pressed is set here because respond and end_pass
        // change it for push buttons only.
        pressed = in.over;
        in.left = in.over;
    }

    if (const WM_MESG result = WM_SCREEN_OBJECT::monitor(); result != 0)
    {
        // The base class has used this pass. The mouse state is still stored, so a button held
        // down now is not taken for a new press later, and clearing pressed_inside drops a press
        // that was under way.
        left_was_down = in.left;
        right_was_down = in.right;
        pressed_inside = 0;
        return result;
    }
    if (!shown)
        return 0;

    // Hints and the state callback run before the enabled test, so a disabled button still shows
    // its hint and follows its state.
    hints.run(*this, s16(caption.icon_x2 + caption.x_spacing), WM_HINT_SENDER::BUTTON);
    follow_state_callback();
    if (!enabled)
        return 0;

    note_hover(in.over);
    const WM_MESG result = respond(next_event(in), in, keyboard);
    end_pass(in);
    return result;
}

WM_BUTTON::PASS_INPUT WM_BUTTON::read_input(KEYBOARD& keyboard)
{
    PASS_INPUT in;
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    in.left = (MOUSE::buttons & 1u) ? 1 : 0;
    in.right = (MOUSE::buttons & 2u) ? 1 : 0;
    // A click that went to another window is not this button's.
    if ((in.left || in.right) && manager && manager->current_window != window)
        in.left = in.right = 0;
    in.over = is_in_it(MOUSE::x, MOUSE::y);
    in.hover_press = button_type == BUTTON_TYPE_HOVER_PRESS;

    // Return on the focused button: its going down is a press, the pass
    // that sees it up again (get_code clears it) the release.
    in.return_down = keyboard.get_key_value(KEY_RETURN);
    // Return overrides the mouse and the hover-press rule. The pass with the key down gives left =
    // 1 over the button, and the pass that finds it up gives left = 0, still over it, so
    // next_event sees an ordinary press and release wherever the pointer is.
    if (has_focus())
    {
        if (in.return_down)
        {
            keyboard.get_code();
            in.over = 1;
            in.left = 1;
            in.right = 0;
            in.hover_press = false;
        }
        else if (return_was_down)
        {
            in.over = 1;
            in.left = 0;
            in.right = 0;
            in.hover_press = false;
        }
    }
    return_was_down = in.return_down;
    return in;
}

void WM_BUTTON::follow_state_callback()
{
    if (!state_callback)
        return;
    // Polled on each pass that gets this far, so a change made elsewhere shows without the owner
    // asking for a redraw.
    const uint8_t now_active = state_callback(state_data);
    if (now_active != activated)
    {
        activated = now_active;
        request_draw(0, 0);
    }
}

void WM_BUTTON::note_hover(uint8_t over)
{
    if (over == mouse_was_over)
        return;
    // Stored even when no redraw follows, because draw_object reads it whenever it next runs.
    mouse_was_over = over;
    const bool shows_hover = (boxes[BOX_OVER].are_images_valid() && mouseovers_enabled) ||
                             visible(mouse_over_colour) || visible(mouse_over_text_colour) ||
                             visible(mouse_over_underline_colour);
    if ((handle_callback || alt_handle_callback) && shows_hover)
        request_draw(0, 0);
}

// Events come from changes against left_was_down. A button pressed elsewhere and dragged onto this
// one gives no press, and its release counts only with release_without_press. Where several tests
// match, the later one wins.
uint8_t WM_BUTTON::next_event(const PASS_INPUT& in)
{
    uint8_t ev = 0;
    if (in.left != left_was_down && (in.over || in.hover_press))
    {
        if (!in.left)
        {
            if (pressed_inside || release_without_press)
            {
                repeating = 0;
                press_time = 0;
                pressed_inside = 0;
                ev = EVENT_RELEASE;
            }
        }
        else
        {
            // Starts the repeat clock. In this same pass now_ms - press_time is 0, so a repeat
            // cannot replace the press.
            press_time = now_ms;
            pressed_inside = 1;
            repeating = 0;
            take_focus(0);
            ev = EVENT_PRESS;
        }
    }
    // A press inside, a move off and a release: the block above skips it because over is 0, and
    // this one reports it if the mask asks for it. Otherwise end_pass drops the press silently.
    if ((event_mask & EVENT_RELEASE_OUTSIDE) && !in.over && left_was_down && !in.left && pressed_inside)
    {
        pressed_inside = 0;
        ev = EVENT_RELEASE_OUTSIDE;
    }
    if ((event_mask & EVENT_REPEAT) && (in.left || in.hover_press) && in.over &&
        (pressed_inside || release_without_press))
    {
        // Unsigned subtraction: the frame clock wraps after 49.7 days.
        const uint32_t wait = repeating ? auto_repeat_rate : auto_repeat_threshhold;
        // Across the wrap, a press_time of 0xFFFFFFF0 and a now_ms of 0x10 give 0x20, or 32 ms,
        // which is past the later wait of 30.
        if (now_ms - press_time > wait)
        {
            // Counting restarts from this pass, not from when the repeat was due, so a slow pass
            // gives one repeat and no burst to catch up.
            press_time = now_ms;
            repeating = 1;
            ev = EVENT_REPEAT;
        }
    }
    return ev;
}

WM_MESG WM_BUTTON::respond(uint8_t ev, const PASS_INPUT& in, KEYBOARD& keyboard)
{
    WM_MESG result = 0;
    if (!responds || ev == 0)
        return result;
    // Set before the callback and whatever the mask says, so the button looks pressed even if its
    // owner did not ask for presses.
    if (button_type == BUTTON_TYPE_PUSH)
        pressed = in.left;
    if (event_mask & ev)
    {
        // releasing is set only while the callback runs; WM_CHECK_BOX::callback reads it to tell
        // the release from the press.
        releasing = ev == EVENT_RELEASE || ev == EVENT_RELEASE_OUTSIDE;
        // The callback must leave the button alive: this method and end_pass go on using its
        // fields.
        result = handle_callback ? handle_callback(this, handle_data1, handle_data2) : 0;
        releasing = 0;
        // A callback's 0 is not passed on, so an event in the mask always ends the pass with a
        // non-zero message.
        if (result == 0)
            result = WM_MESG_CHANGED;
    }
    // Asked again because the callback may have changed the state; a toggled check box is then
    // drawn right in this pass's redraw.
    if (state_callback)
        activated = state_callback(state_data);
    if (shown)
        request_draw(0, 0);
    if (in.return_down)
        keyboard.set_key_value(KEY_RETURN, 0);
    return result;
}

void WM_BUTTON::end_pass(const PASS_INPUT& in)
{
    // Catches the push button let go with no event answered, as when the release falls outside and
    // the mask leaves that out. After an answered release respond has already cleared pressed.
    if (button_type == BUTTON_TYPE_PUSH && !in.left && pressed)
    {
        pressed_inside = 0;
        pressed = 0;
        if (shown)
            request_draw(0, 0);
    }
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    if (responds && in.over && manager && manager->focal_window == window)
    {
        if (pressed)
            manager->set_mouse_icon(2);
        else if (handle_callback || alt_handle_callback)
            manager->set_mouse_icon(1);
    }
    right_was_down = in.right;
    // Stored last, since next_event compares against the previous pass.
    left_was_down = in.left;
    if (!in.left)
        pressed_inside = 0;
}

// ---- drawing

int16_t WM_BUTTON::image_text_flags(bool effects) const
{
    return wm_label::image_text_flags(caption, TEXT_BITS, effects);
}

// The first match wins: flashing, highlighted, the active boxes, then disabled, down, over and up.
// A missing active box falls through to the next: an activated, pressed button with just up, down
// and active-up images shows active-up, not down. The up and down boxes go untested because
// draw_object calls this for graphical buttons only.
IMAGE_BOX* WM_BUTTON::box_to_draw(bool hovered)
{
    auto valid = [this](int i) { return boxes[i].are_images_valid(); };
    const bool down = shading & 1u;
    const bool over_box = hovered && mouseovers_enabled;
    if (flashing_on && valid(BOX_FLASHING))
        return &boxes[BOX_FLASHING];
    if (pressed && valid(BOX_HIGHLIGHTED))
        return &boxes[BOX_HIGHLIGHTED];
    if (activated)
    {
        if (!enabled && valid(BOX_ACTIVE_DISABLED))
            return &boxes[BOX_ACTIVE_DISABLED];
        if (down && valid(BOX_ACTIVE_DOWN))
            return &boxes[BOX_ACTIVE_DOWN];
        if (over_box && valid(BOX_ACTIVE_OVER))
            return &boxes[BOX_ACTIVE_OVER];
        if (valid(BOX_ACTIVE_UP))
            return &boxes[BOX_ACTIVE_UP];
    }
    if (!enabled && valid(BOX_DISABLED))
        return &boxes[BOX_DISABLED];
    if (down)
        return &boxes[BOX_DOWN];
    if (over_box && valid(BOX_OVER))
        return &boxes[BOX_OVER];
    return &boxes[BOX_UP];
}

void WM_BUTTON::draw_object()
{
    IMAGE* back = get_back_buffer(-1);
    if (back == nullptr || back->pixels == nullptr)
        return;
    const int16_t saved[4] = {back->active_x1, back->active_y1, back->active_x2, back->active_y2};
    const int16_t x2 = s16(x + width - 1), y2 = s16(y + height - 1);
    back->add_rect_to_active_area(x, y, x2, y2);
    // The clip area as narrowed to the button is kept, to be set again for the arrows after the
    // text is drawn.
    const int16_t button_area[4] = {back->active_x1, back->active_y1, back->active_x2, back->active_y2};
    // The focus counts as hovering, so a button reached by keyboard gets the mouse-over look.
    const bool hovered = mouse_was_over || has_focus();

    // For the fill, pressed beats activated, which beats hovered. The text colour below ranks
    // differently: mouse-over wins, then flashing, pressed and active. A hovered, pressed button
    // can thus have the highlight fill with the mouse-over text.
    COLOUR fill = hovered && visible(mouse_over_colour) ? mouse_over_colour : background_colour;
    if (activated)
        fill = active_colour;
    if (pressed && visible(highlight_colour))
        fill = highlight_colour;
    COLOUR colour = activated && visible(active_text_colour) ? active_text_colour : text_colour;
    if (pressed && visible(highlight_text_colour))
        colour = highlight_text_colour;
    if (flashing_on && visible(flash_text_colour))
        colour = flash_text_colour;
    if (hovered && visible(mouse_over_text_colour))
        colour = mouse_over_text_colour;
    COLOUR underline = COLOUR_INVISIBLE;
    if (handle_callback || alt_handle_callback)
        underline = hovered && visible(mouse_over_underline_colour) ? mouse_over_underline_colour : underline_colour;
    // Must come before box_to_draw, which picks the down box by this bit. With OWNER_SHADING the
    // owner sets the bit itself.
    if (!(caption.text_flags & OWNER_SHADING))
        shading = static_cast<uint16_t>((shading & ~1u) | (pressed ? 1u : 0u));

    if (is_graphical())
        box_to_draw(hovered)->draw(x, y, x2, y2, back,
                                   static_cast<uint8_t>((caption.text_flags & DONT_RESIZE_IMAGE) != 0),
                                   IMAGE_COPY_TYPE_BLEND);
    else if (visible(fill))
        back->fill_rect(x, y, x2, y2, fill, 1);

    const bool looks_pressed = (caption.text_flags & OWNER_SHADING) ? (shading & 1u) : pressed;
    // The shift of the text and arrows, one pixel right and down, while pressed.
    int p = (shading & 0x10) && looks_pressed ? 1 : 0;
    if (!enabled)
    {
        p = 0;
        // A disabled button's text keeps a quarter of its opacity: an alpha of 200 becomes 50.
        colour.set_alpha(colour.get_alpha() / 4);
    }

    const char* flash = flashing_text.type == PARAMETER::TYPE_TEXT ? flashing_text.value.text : nullptr;
    const char* shown_text = flashing_on ? flash : text;
    wm_label::TEXT_LOOK look;
    look.text = shown_text;
    look.colour = colour;
    look.underline = underline;
    look.style = image_text_flags(enabled != 0);
    look.press = p;
    std::copy(saved, saved + 4, look.outer);
    const uint8_t cut = wm_label::draw_text_and_icon(*this, caption, TEXT_BITS, back, button_area, look);

    back->set_active_area(button_area[0], button_area[1], button_area[2], button_area[3]);
    struct ARROW
    {
        uint32_t flag;
        SCROBJ_ARROW_TYPE type;
        int x1, y1, x2, y2;
        const IMAGE& image;
        const IMAGE& disabled_image;
    };
    const int h = height;
    // At x = 0 with width 100, height 20 and no shift, the left arrow spans 0 to 9, the right one
    // 86 to 97, and the up and down arrows share the square from 80 to 99.
    const ARROW arrows[] = {
        {LEFT_ARROW, SCROBJ_ARROW_LEFT, x + p, y + p, x + p + h / 2 - 1, y + p + h - 1, left_arrow_image,
         disabled_left_arrow_image},
        {RIGHT_ARROW, SCROBJ_ARROW_RIGHT, x + width + p - h / 2 - 4, y + p, x + width + p - 3, y + p + h - 1,
         right_arrow_image, disabled_right_arrow_image},
        {UP_ARROW, SCROBJ_ARROW_UP, x + width + p - h, y + p, x + width + p - 1, y + p + h - 1, up_arrow_image,
         disabled_up_arrow_image},
        {DOWN_ARROW, SCROBJ_ARROW_DOWN, x + width + p - h, y + p, x + width + p - 1, y + p + h - 1,
         down_arrow_image, disabled_down_arrow_image},
    };
    for (const ARROW& a : arrows)
    {
        if (!(caption.text_flags & a.flag))
            continue;
        // An arrow without an image is drawn as lines, and a line in a
        // transparent colour is fatal: such an arrow would show nothing.
        if (enabled && (visible(colour) || a.image.width > 0))
            draw_arrow(s16(a.x1), s16(a.y1), s16(a.x2), s16(a.y2), colour, a.type, 1, -1, -1);
        else if (!enabled && a.disabled_image.width > 0)
        {
            draw_arrow(s16(a.x1 + 1), s16(a.y1 + 1), s16(a.x2 + 1), s16(a.y2 + 1), COLOUR_INVISIBLE, a.type, 0, -1,
                       -1);
            draw_arrow(s16(a.x1), s16(a.y1), s16(a.x2), s16(a.y2), COLOUR_INVISIBLE, a.type, 0, -1, -1);
        }
    }
    // Gives the caller back its clip area; a return added after the narrowing above would have to
    // do the same.
    back->set_active_area(saved[0], saved[1], saved[2], saved[3]);

    // Text that was cut short becomes the hint, unless the button already has one.
    if (cut && hints.hint == nullptr)
        set_hint_text(shown_text);
}

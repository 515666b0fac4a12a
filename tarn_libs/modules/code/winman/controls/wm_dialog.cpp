// The dialog: set-up, fades and slides, drawing at partial opacity,
// dragging and the close sequence.
#include "tarn_libs/modules/code/winman/controls/wm_dialog.h"

#include "tarn_libs/modules/code/winman/core/wm_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <new>

uint8_t WM_DIALOG::drag_contents = 1;
uint8_t WM_DIALOG::darken_background = 0;
uint8_t WM_DIALOG::grey_background = 0;
WM_DIALOG* WM_DIALOG::active_dialog = nullptr;
EFFECT_INFO WM_DIALOG::default_dialog_effect_info;

namespace
{
    WM_WINDOW_MANAGER* wm() { return WM_WINDOW_MANAGER::get_instance(); }
    // Positions are worked out in int or int64_t and narrowed here at the end; a value outside the
    // int16_t range would not survive.
    int16_t s16(int64_t value) { return static_cast<int16_t>(value); }
    // A gap of -1 stands for unset and counts as 0.
    int16_t gap(int16_t value) { return value == -1 ? 0 : value; }

    // The outline of a drag. draw_xor_rect ends the program for a
    // transparent colour, so the outline is left out rather than drawn in
    // one.
    constexpr COLOUR OUTLINE_COLOUR = COLOUR_WHITE;

    // False when there is no manager or the manager has no size for the window. Callers start w
    // and h at 0 and give up on false, apart from resize, which can still do part of its work.
    bool window_size(char window, int16_t& w, int16_t& h)
    {
        WM_WINDOW_MANAGER* manager = wm();
        return manager != nullptr && manager->get_layout_size(window, w, h);
    }
}

// ---- construction

WM_DIALOG::WM_DIALOG(int16_t px, int16_t py, int16_t w, int16_t h, const char* title_text, uint8_t defer,
                     WM_STYLE_SET& background, WM_STYLE_SET& title_style, WM_STYLE_SET& item_style,
                     const EFFECT_INFO* effect_info, char window_index)
    : WM_SCREEN_OBJECT(background.visible, nullptr, nullptr, nullptr, window_index), defer_page_refresh(defer),
      style_set(background), title_style_set(title_style), item_style_set(item_style)
{
    image_box.cache = &WM_PAGE_TOOL_MANAGER::styleset_image_cache();
    // The Escape that opened the dialog must not reach it.
    if (KEYBOARD::code == KEY_ESCAPE)
    {
        KEYBOARD keyboard;
        keyboard.get_code();
    }
    setup(px, py, w, h, title_text, effect_info);
    if (style_set.image_filename != nullptr)
        set_images(style_set.image_path, style_set.image_filename, &style_set);
    being_dragged = 0;
    allowed_focus = 0;
    page_refresh_pending = 0;
}

WM_DIALOG::~WM_DIALOG()
{
    // Runs while this is still the window's active dialog, as the steps below clear that role. A
    // refresh that was put off for the dialog is handed to the page manager in here.
    hide(0, 0);
    fade_image.reset(-1, -1);
    scratch.reset(-1, -1);
    clear_images();
    if (WM_WINDOW_MANAGER* manager = wm(); manager && manager->get_active_dialog(window) == this)
        manager->set_active_dialog(window, nullptr);
    if (active_dialog == this)
        active_dialog = nullptr;
}

void WM_DIALOG::setup(int16_t px, int16_t py, int16_t w, int16_t h, const char* title_text,
                      const EFFECT_INFO* effect_info)
{
    x = px;
    y = py;
    width = w;
    height = h;
    button_was_down = 0;
    int16_t window_w = 0, window_h = 0;
    // Leaves before the title and contents exist and before draggable is set, which is why
    // lay_out, add_object and in_drag_area test those pointers for null.
    if (!window_size(window, window_w, window_h))
        return;
    // Tests the argument, since x already holds the -1. A dialog 300 wide in a window of 800 gets
    // x = 250.
    if (px == -1)
        x = s16((window_w - width) / 2);
    if (py == -1)
        y = s16((window_h - height) / 2);
    drag_active = 0;
    draggable = 1;
    // Changes the dialog's own copy of the style, not the caller's. lay_out subtracts these gaps
    // without testing for -1, so they have to be cleared here first.
    for (int16_t* field : {&style_set.border_left_gap, &style_set.border_right_gap, &style_set.border_top_gap,
                           &style_set.border_bottom_gap, &style_set.cell_left_gap, &style_set.cell_right_gap,
                           &style_set.cell_top_gap, &style_set.cell_bottom_gap})
        *field = gap(*field);
    const int16_t bl = style_set.border_left_gap, br = style_set.border_right_gap, bt = style_set.border_top_gap,
                  bb = style_set.border_bottom_gap;

    title = nullptr;
    if (title_text != nullptr)
    {
        title = new (std::nothrow) WM_SCRIPT(bl, bt, s16(width - br - 1), -1, title_style_set, title_text, window);
        if (title == nullptr)
        {
            display_message("Error", "WM_DIALOG::setup() - unable to allocate title", 0);
            exit_app("Application was unable to continue");
        }
        WM_SCREEN_OBJECT::add_object(title, 1);
    }

    const int16_t cl = style_set.cell_left_gap, cr = style_set.cell_right_gap, cb = style_set.cell_bottom_gap;
    // The cell's top gap counts only under a title. With a height of 200, borders of 2, cell gaps
    // of 5 and a title 20 high, top is 25, the contents start at 27 and are 200 - 27 - 2 - 5 = 166
    // high. lay_out repeats this sum, so the two must change together.
    const int16_t top = title ? s16(style_set.cell_top_gap + title->height) : 0;
    contents = new WM_MANAGER(window);
    // A container without a size takes the window's: one that does not fit
    // keeps a single pixel instead.
    contents->width = std::max<int16_t>(1, s16(width - bl - br - cl - cr));
    contents->height = std::max<int16_t>(1, s16(height - (top + bt) - bb - cb));
    contents->x = s16(bl + cl);
    contents->y = s16(top + bt);
    // The base version is named on purpose: contents is already set, so the dialog's own
    // add_object would forward the container to itself.
    WM_SCREEN_OBJECT::add_object(contents, 1);

    // Copied, so a later change to the default leaves this dialog as it is. It must be in place
    // before clear(), which reads the flags and the effect time.
    effect = effect_info ? *effect_info : default_dialog_effect_info;
    clear();
    remove_when_closed = 0;
    kind_flags |= KIND_DIALOG;
}

uint8_t WM_DIALOG::set_images(const char* path, const char* name, WM_STYLE_SET* style)
{
    // A style loaded at run time brings its own boxes, and path and name are then ignored. If its
    // first box is null, the present image_box stays as it was.
    if (style != nullptr && style->runtime_loaded)
    {
        // The first run-time box is the base name's.
        if (IMAGE_BOX* base = style->runtime_boxes[0])
            image_box = *base;
    }
    else if (name == nullptr)
    {
        clear_images();
        return 0;
    }
    else
        image_box.load_images(path, name, IMAGE_CACHE::OPEN_LOOK_UP_ONLY);
    return is_graphical();
}

void WM_DIALOG::clear_images()
{
    image_box.clear_images();
}

// ---- title and layout

int16_t WM_DIALOG::get_title_height() const
{
    // The offset of the contents from the dialog's top: a border of 2, a cell gap of 5 and a title
    // of 20 give 27, and without a title just the 2. The -1 tests matter when setup left early and
    // did not clear the gaps.
    int16_t h = style_set.border_top_gap == -1 ? 0 : style_set.border_top_gap;
    if (title)
        h = s16(h + gap(style_set.cell_top_gap) + title->height);
    return h;
}

uint8_t WM_DIALOG::is_in_title_bar(int16_t px, int16_t py)
{
    return title ? title->is_in_it(px, py) : 0;
}

uint8_t WM_DIALOG::in_drag_area(int16_t px, int16_t py)
{
    if (is_in_title_bar(px, py))
        return 1;
    const bool inside = px >= x && px < x + width && py >= y && py < y + height;
    // Asks about the children of contents, not its own rectangle, so the empty space between
    // controls also starts a drag.
    return inside && (contents == nullptr || !contents->is_in_child(px, py));
}

void WM_DIALOG::set_title(const char* text)
{
    // A dialog made without a title cannot be given one later; the text is dropped.
    if (title == nullptr)
        return;
    if (title->shown)
        title->request_draw(0, 0);
    title->text.set(title->text.value, text ? text : "");
}

// Places the children in window coordinates, where setup gave them relative to the dialog. resize
// and each draw at a non-zero level call it.
void WM_DIALOG::lay_out()
{
    const int16_t bl = style_set.border_left_gap, br = style_set.border_right_gap, bt = style_set.border_top_gap,
                  bb = style_set.border_bottom_gap;
    if (title)
    {
        title->move(s16(x + bl), s16(y + bt));
        title->resize(s16(width - bl - br), title->height, 0);
    }
    if (contents)
    {
        // Read after the title's resize, so a height that changed with the new width moves the
        // contents too.
        const int16_t top = title ? s16(style_set.cell_top_gap + title->height) : 0;
        contents->move(s16(x + bl + style_set.cell_left_gap), s16(y + bt + top));
        const int16_t inner_w = s16(width - bl - br - style_set.cell_left_gap - style_set.cell_right_gap);
        const int16_t inner_h = s16(height - (top + bt) - bb - style_set.cell_bottom_gap);
        contents->resize(std::max<int16_t>(1, inner_w), std::max<int16_t>(1, inner_h), 0);
    }
}

// The target is looked up on each call, so an object has to be removed under the same object_area
// it was added with. The base list is used only while there are no contents.
void WM_DIALOG::add_object(WM_SCREEN_OBJECT* object, uint8_t relative)
{
    if (WM_MANAGER* target = object_area ? object_area : contents)
        target->add_object(object, relative);
    else
        WM_SCREEN_OBJECT::add_object(object, relative);
}

void WM_DIALOG::remove_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative)
{
    if (WM_MANAGER* target = object_area ? object_area : contents)
        target->remove_object(object, delete_it, relative);
    else
        WM_SCREEN_OBJECT::remove_object(object, delete_it, relative);
}

// ---- effects

void WM_DIALOG::start_fade(uint8_t target)
{
    // Starts from the present level, so a fade that interrupts another goes on without a jump.
    fade_from = alpha;
    fade_target = target;
    effect_start_ms = 0;
    // The long time applies only when both ends are non-zero. With the default settings, 255 to
    // the drag level 192 takes 2000 ms, while 0 to 255 takes 150 ms.
    effect_duration = target != 0 && alpha != 0 ? effect.level_fade_time : effect.effect_time;
    if (alpha < target)
    {
        const uint16_t animated = alpha == 0 ? EFFECT_FADE_IN : EFFECT_FADE_UP;
        // Without the flag for this direction the level jumps at once; update then finds alpha
        // equal to fade_target and has no fade to run.
        if (!(effect.flags & animated))
            alpha = target;
    }
    else if (alpha > target)
    {
        const uint16_t animated = target == 0 ? EFFECT_FADE_OUT : EFFECT_FADE_DOWN;
        if (!(effect.flags & animated))
            alpha = target;
    }
    if (skip_effects)
        alpha = target;
    if (shown)
        request_draw(0, 0);
}

// Sets the two ends of a slide and puts the dialog at its start: from the off position to the
// resting place when opening, the reverse when closing. Fade and slide share one clock and
// duration, and the closing case reads the fade's state, so start_fade has to come first.
void WM_DIALOG::start_animation(uint8_t open)
{
    // Slides move the dialog outside the window: the base move, unclamped.
    if (sliding())
        WM_SCREEN_OBJECT::move(slide_end_x, slide_end_y);
    // Equal ends mean no slide, so sliding() is false if the function returns below.
    slide_start_x = slide_end_x = x;
    slide_start_y = slide_end_y = y;
    if (skip_effects || !(effect.flags & (open ? EFFECT_SLIDE_IN : EFFECT_SLIDE_OUT)))
        return;
    opening = open;
    effect_start_ms = 0;
    effect_duration = effect.effect_time;
    int16_t window_w = 0, window_h = 0;
    if (!window_size(window, window_w, window_h))
        return;
    // For a dialog 300 wide at x = 100 in a window of 800, the left side gives -300 from outside
    // and -200 otherwise; the right side gives 800 or 400. One flag from each axis makes a
    // diagonal slide, and with no side flag the off position is the resting place.
    const bool outside = effect.flags & EFFECT_FROM_OUTSIDE;
    int16_t off_x = x, off_y = y;
    if (effect.flags & EFFECT_SIDE_LEFT)
        off_x = outside ? s16(-width) : s16(x - width);
    else if (effect.flags & EFFECT_SIDE_RIGHT)
        off_x = outside ? window_w : s16(x + width);
    if (effect.flags & EFFECT_SIDE_TOP)
        off_y = outside ? s16(-height) : s16(y - height);
    else if (effect.flags & EFFECT_SIDE_BOTTOM)
        off_y = outside ? window_h : s16(y + height);
    if (open)
    {
        slide_start_x = off_x;
        slide_start_y = off_y;
    }
    else
    {
        slide_end_x = off_x;
        slide_end_y = off_y;
        // A dialog already faded out would slide unseen.
        if (alpha == 0 && fade_target == 0)
            alpha = fade_target = 255;
    }
    WM_SCREEN_OBJECT::move(slide_start_x, slide_start_y);
    if (shown)
        request_draw(0, 0);
}

void WM_DIALOG::close_for_page_change()
{
    // Makes update answer WM_MESG_REMOVE_MODAL once the closing effects have ended. skip_effects
    // is cleared last, so it holds for this close alone.
    remove_when_closed = 1;
    start_fade(0);
    start_animation(0);
    skip_effects = 0;
}

uint8_t WM_DIALOG::keep_page_refresh()
{
    if (!defer_page_refresh)
        return 0;
    // Only notes the refresh; hide carries it out. The 1 tells the caller that the dialog has
    // taken it over.
    page_refresh_pending = 1;
    return 1;
}

void WM_DIALOG::clear()
{
    effect_start_ms = 0;
    alpha = 0;
    // Equal ends drop any slide in progress, so start_animation below does not first jump to an
    // old end.
    slide_start_x = slide_start_y = slide_end_x = slide_end_y = -1;
    skip_effects = 0;
    fade_from = 0;
    fade_target = 255;
    effect_duration = effect.effect_time;
    opening = 1;
    if (!(effect.flags & EFFECT_FADE_IN))
        alpha = 255;
    if (shown)
        request_draw(0, 0);
    start_animation(1);
}

// Advances the running fade and slide by the clock and hides the dialog when a close has finished.
// A child's non-zero result ends the pass before that; the effects are computed from elapsed time,
// so the next pass catches up.
WM_MESG WM_DIALOG::update(uint8_t modals)
{
    if (!shown && !being_dragged)
        return 0;
    WM_MESG result = WM_SCREEN_OBJECT::update(modals);
    if (result != 0)
        return result;

    if (alpha != fade_target || x != slide_end_x || y != slide_end_y)
    {
        // The first pass after a start only stamps the clock, so the effect begins with 0 ms
        // elapsed.
        if (effect_start_ms == 0)
            effect_start_ms = now_ms;
        // Unsigned: an effect that began before the clock's wrap still runs
        // its whole length.
        const uint32_t elapsed = now_ms - effect_start_ms;
        // A duration of 0 goes to the other branch, which also keeps the divisions below from
        // dividing by zero.
        if (elapsed < effect_duration)
        {
            // Signed and 64 bits wide because the differences can be negative. Halfway through 150
            // ms, a fade from 0 to 255 gives 0 - 75 * (0 - 255) / 150 = 127, and a slide from -300
            // to 250 gives -300 + 75 * 550 / 150 = -25.
            const int64_t e = elapsed, d = effect_duration;
            if (alpha != fade_target)
                alpha = static_cast<uint8_t>(fade_from - e * (fade_from - fade_target) / d);
            int16_t nx = x, ny = y;
            if (x != slide_end_x)
                nx = s16(slide_start_x + e * (slide_end_x - slide_start_x) / d);
            if (y != slide_end_y)
                ny = s16(slide_start_y + e * (slide_end_y - slide_start_y) / d);
            WM_SCREEN_OBJECT::move(nx, ny);
        }
        else
        {
            alpha = fade_target;
            WM_SCREEN_OBJECT::move(slide_end_x, slide_end_y);
        }
        result = WM_MESG_CHANGED;
        request_draw(0, 0);
    }

    // The two ends stay different after a slide has arrived, so sliding() still tells a finished
    // closing slide from a dialog at rest.
    const bool closing_slide_ended = sliding() && !opening;
    // Waits until the last step has been drawn, unless the dialog lies outside the redraw area,
    // where no draw would come.
    if ((drawn || !is_in_redraw_area()) && alpha == fade_target && x == slide_end_x && y == slide_end_y &&
        (fade_target == 0 || closing_slide_ended))
    {
        // A closing slide started at the resting place. Going back there and making the ends equal
        // lets the next show open from the right spot.
        WM_SCREEN_OBJECT::move(slide_start_x, slide_start_y);
        slide_end_x = slide_start_x;
        slide_end_y = slide_start_y;
        hide(0, 0);
        // Otherwise the dialog is only hidden and the caller is not asked to remove it.
        if (remove_when_closed)
            result = WM_MESG_REMOVE_MODAL;
    }
    return result;
}

// ---- position and size

int16_t WM_DIALOG::get_x()
{
    if (!sliding())
        return x;
    // An opening slide ends at the resting place, a closing one starts from it.
    return opening ? slide_end_x : slide_start_x;
}

int16_t WM_DIALOG::get_y()
{
    if (!sliding())
        return y;
    return opening ? slide_end_y : slide_start_y;
}

void WM_DIALOG::move(int16_t new_x, int16_t new_y)
{
    int16_t window_w = 0, window_h = 0;
    if (!window_size(window, window_w, window_h))
        return;
    new_x = std::max<int16_t>(new_x, 1);
    // A dialog 300 wide asked to go to x = 600 in a window of 800 gets 499, so its last column is
    // 798 and column 799 stays free.
    if (new_x + width >= window_w)
        new_x = s16(window_w - width - 1);
    new_y = std::max<int16_t>(new_y, 1);
    if (new_y + height >= window_h)
        new_y = s16(window_h - height - 1);
    if (new_x == get_x() && new_y == get_y())
        return;
    if (!sliding())
    {
        WM_SCREEN_OBJECT::move(new_x, new_y);
        slide_start_x = slide_end_x = new_x;
        slide_start_y = slide_end_y = new_y;
        return;
    }
    // In mid-slide the new place is the new resting end; the slide goes on
    // from there.
    const int16_t dx = s16(new_x - get_x()), dy = s16(new_y - get_y());
    const bool outside = effect.flags & EFFECT_FROM_OUTSIDE;
    int16_t& rest_x = opening ? slide_end_x : slide_start_x;
    int16_t& rest_y = opening ? slide_end_y : slide_start_y;
    int16_t& off_x = opening ? slide_start_x : slide_end_x;
    int16_t& off_y = opening ? slide_start_y : slide_end_y;
    rest_x = s16(rest_x + dx);
    rest_y = s16(rest_y + dy);
    // An off position beside the dialog moves along with it; one at the window's edge does not
    // depend on where the dialog rests and stays.
    if (!outside)
    {
        off_x = s16(off_x + dx);
        off_y = s16(off_y + dy);
    }
    WM_SCREEN_OBJECT::move(s16(x + dx), s16(y + dy));
}

void WM_DIALOG::resize(int16_t new_width, int16_t new_height, uint8_t)
{
    if (new_width == width && new_height == height)
        return;
    if (sliding())
    {
        // The off end of the slide follows the new size; the resting end
        // stays where the dialog will stand.
        int16_t& off_x = opening ? slide_start_x : slide_end_x;
        int16_t& off_y = opening ? slide_start_y : slide_end_y;
        // Needs the old width and height, so this comes before the base resize. An off position on
        // the left lies one width away from the dialog: growing from 300 to 340 puts it 40 further
        // left.
        const int16_t dw = s16(new_width - width), dh = s16(new_height - height);
        int16_t window_w = 0, window_h = 0;
        const bool known = window_size(window, window_w, window_h);
        if (!(effect.flags & EFFECT_FROM_OUTSIDE))
        {
            if (effect.flags & EFFECT_SIDE_LEFT)
                off_x = s16(off_x - dw);
            else if (effect.flags & EFFECT_SIDE_RIGHT)
                off_x = s16(off_x + dw);
            if (effect.flags & EFFECT_SIDE_TOP)
                off_y = s16(off_y - dh);
            else if (effect.flags & EFFECT_SIDE_BOTTOM)
                off_y = s16(off_y + dh);
        }
        else if (known)
        {
            if (effect.flags & EFFECT_SIDE_LEFT)
                off_x = s16(-new_width);
            else if (effect.flags & EFFECT_SIDE_RIGHT)
                off_x = s16(new_width + window_w);
            if (effect.flags & EFFECT_SIDE_TOP)
                off_y = s16(-new_height);
            else if (effect.flags & EFFECT_SIDE_BOTTOM)
                off_y = s16(new_height + window_h);
        }
    }
    // The base is told to leave the children alone, whatever the caller passed, because lay_out
    // sizes them from the new rectangle.
    WM_SCREEN_OBJECT::resize(new_width, new_height, 0);
    lay_out();
}

void WM_DIALOG::centre_x()
{
    int16_t window_w = 0, window_h = 0;
    if (!window_size(window, window_w, window_h))
        return;
    // Takes the slide's end for the other axis, so an opening slide keeps the row it is heading
    // for and not the one it is passing.
    move(s16((window_w - width) / 2), slide_end_y);
    if (shown)
        request_draw(0, 0);
}

void WM_DIALOG::centre_y()
{
    int16_t window_w = 0, window_h = 0;
    if (!window_size(window, window_w, window_h))
        return;
    move(slide_end_x, s16((window_h - height) / 2));
    if (shown)
        request_draw(0, 0);
}

// ---- showing and hiding

void WM_DIALOG::hide(uint8_t modals, uint8_t with_children)
{
    // Drops any effect at once: the dialog goes to its resting place, the slide's ends become
    // equal and the fade counts as finished.
    if (sliding())
        WM_SCREEN_OBJECT::move(opening ? slide_end_x : slide_start_x, opening ? slide_end_y : slide_start_y);
    skip_effects = 0;
    slide_start_x = slide_end_x = x;
    slide_start_y = slide_end_y = y;
    alpha = fade_target;
    // Greying and darkening reach beyond the dialog's rectangle, so the whole area has to be
    // redrawn to take them away.
    if (shown && (grey_background || darken_background))
        mark_entire_redraw_area();
    if (page_refresh_pending)
    {
        page_refresh_pending = 0;
        // The page manager defers refreshes while this dialog is its
        // window's active dialog, which it still is: asked with deferring
        // on, the refresh would only be deferred again.
        if (WM_PAGE_MANAGER* pages = get_page_manager())
        {
            const uint8_t defer = defer_page_refresh;
            defer_page_refresh = 0;
            for (int32_t i = 0; i < pages->area_count; ++i)
                pages->refresh_page_next_monitor(i);
            defer_page_refresh = defer;
        }
    }
    WM_SCREEN_OBJECT::hide(modals, with_children);
}

// ---- drawing

void WM_DIALOG::draw_xor_outline(int16_t px, int16_t py)
{
    IMAGE* back = get_back_buffer(-1);
    if (back == nullptr || back->pixels == nullptr || OUTLINE_COLOUR.get_alpha() == 0)
        return;
    // Drawing the same outline a second time restores the pixels, and monitor removes it that way.
    // The corners are inclusive, hence the -1.
    back->draw_xor_rect(px, py, s16(px + width - 1), s16(py + height - 1), OUTLINE_COLOUR);
}

// Draws the dialog and its children. At a partial level they are drawn at full strength first and
// then blended over the saved background as one picture, so the controls do not show the panel
// through themselves.
void WM_DIALOG::check_for_redraw()
{
    WM_WINDOW_MANAGER* manager = wm();
    IMAGE* back = get_back_buffer(-1);
    // A closed dialog stays on its window's modal list, and redrawing the
    // page beneath it must not open it again.
    if (!shown || manager == nullptr || back == nullptr || back->pixels == nullptr || width < 1 || height < 1)
        return;
    // The active area is narrowed and widened below; the caller gets it back as it was.
    const int16_t saved[4] = {back->active_x1, back->active_y1, back->active_x2, back->active_y2};
    auto restore = [&] { back->set_active_area(saved[0], saved[1], saved[2], saved[3]); };

    if (shown && (grey_background || darken_background) && !(kind_flags & KIND_FLOATING_MENU) && is_modal_object())
    {
        // The first draw treats the whole window; later draws only what
        // is being redrawn, over the page drawn afresh beneath.
        if (grey_background)
        {
            if (!drawn)
                back->set_active_area(0, 0, s16(back->width - 1), s16(back->height - 1));
            back->make_grey();
            restore();
        }
        if (darken_background)
        {
            if (!drawn)
                back->set_active_area(0, 0, s16(back->width - 1), s16(back->height - 1));
            back->darken_rect(0, 0, s16(back->width - 1), s16(back->height - 1), 50);
            restore();
        }
    }

    // Seen only inside the rectangle it rests in, as if drawn out from
    // under its own edge; one sliding in from outside is seen anywhere.
    int16_t rx = x, ry = y;
    if (sliding() && !(effect.flags & EFFECT_FROM_OUTSIDE))
    {
        rx = get_x();
        ry = get_y();
    }
    back->add_rect_to_active_area(rx, ry, s16(rx + width - 1), s16(ry + height - 1));

    if (!drawn && is_in_redraw_area())
    {
        // Every show replays the opening effect.
        start_fade(255);
        request_draw(0, 0);
        start_animation(1);
        skip_effects = 0;
    }

    const bool partial = alpha > 0 && alpha < 255;
    int16_t dirty[4] = {-1, -1, -1, -1};
    if (partial)
    {
        dirty[0] = back->dirty_x1;
        dirty[1] = back->dirty_y1;
        dirty[2] = back->dirty_x2;
        dirty[3] = back->dirty_y2;
        // With the mark cleared, is_dirty() further down tells whether this dialog or its children
        // drew anything. The earlier dirty area is kept in the array and merged back at the end.
        back->set_not_dirty();
        scratch.reset(width, height);
        scratch.copy(back, x, y, 0, 0, width, height, IMAGE_COPY_TYPE_OVERWRITE, 255);
    }

    if (alpha == 0)
    {
        // Nothing is drawn at level 0, but it must count as drawn: update waits for that before it
        // hides a dialog that has faded out.
        draw_pending = 0;
        drawn = 1;
    }
    else
        WM_SCREEN_OBJECT::check_for_redraw();

    if (partial)
    {
        if (back->is_dirty())
        {
            // The dialog as drawn goes aside, the pixels beneath come back,
            // and the dialog is blended over them at its level.
            fade_image.reset(width, height);
            fade_image.copy(back, x, y, 0, 0, width, height, IMAGE_COPY_TYPE_OVERWRITE, 255);
            back->copy(&scratch, 0, 0, x, y, width, height, IMAGE_COPY_TYPE_OVERWRITE, 255);
            fade_image.realpha(alpha, 0, 0);
            back->copy(&fade_image, 0, 0, x, y, width, height, IMAGE_COPY_TYPE_BLEND, 255);
        }
        if (dirty[0] != -1)
            back->mark_dirty_area(dirty[0], dirty[1], dirty[2], dirty[3]);
    }
    restore();
}

void WM_DIALOG::draw_object()
{
    if (alpha == 0)
        return;
    IMAGE* back = get_back_buffer(-1);
    if (back != nullptr && back->pixels != nullptr)
    {
        const int16_t x2 = s16(x + width - 1), y2 = s16(y + height - 1);
        // A valid skin takes the place of the fill, and a fully transparent background colour
        // draws nothing.
        if (is_graphical())
            image_box.draw(x, y, x2, y2, back, 0, IMAGE_COPY_TYPE_BLEND);
        else if (style_set.bg_colour.get_alpha() != 0)
            back->fill_rect(x, y, x2, y2, style_set.bg_colour, 1);
    }
    lay_out();
}

// ---- input

void WM_DIALOG::close_from_monitor(bool redraw)
{
    effect_start_ms = 0;
    // Differs from close_for_page_change here: update hides the dialog at the end but does not ask
    // for its removal, so it can be shown again.
    remove_when_closed = 0;
    fade_target = 0;
    effect_duration = effect.effect_time;
    fade_from = alpha;
    if (!(effect.flags & EFFECT_FADE_OUT) || skip_effects)
        alpha = 0;
    if (redraw && shown)
        request_draw(0, 0);
    start_animation(0);
    skip_effects = 0;
}

WM_MESG WM_DIALOG::monitor()
{
    WM_WINDOW_MANAGER* manager = wm();
    if ((!shown && !being_dragged) || manager == nullptr)
        return 0;
    // Read before the drag handling, where letting go of the button sets the target back to 255. A
    // dialog that was closing still passes no input to its controls in this pass.
    const uint8_t target_at_entry = fade_target;
    const int16_t mx = MOUSE::x, my = MOUSE::y;
    const uint8_t left = (MOUSE::buttons & 1u) && manager->is_object_on_focal_window(this) ? 1 : 0;

    if (!left)
    {
        being_dragged = 0;
        if (drag_active)
        {
            // The drag has ended: the level goes back up, and in outline mode the outline is
            // erased and the dialog moves there in one step.
            drag_active = 0;
            start_fade(255);
            if (!drag_contents)
            {
                if (outline_shown)
                    draw_xor_outline(outline_x, outline_y);
                outline_shown = 0;
                move(outline_x, outline_y);
            }
        }
    }
    else if (!drag_active)
    {
        // Only a fresh press starts a drag; a button already held when the pointer reaches the
        // dialog does not.
        if (!button_was_down && draggable && in_drag_area(mx, my))
        {
            drag_active = 1;
            being_dragged = 1;
            outline_x = x;
            outline_y = y;
            // Keeps the grabbed point under the pointer: a dialog at 100 grabbed at 130 has offset
            // -30, so a pointer at 150 puts it at 120.
            drag_offset_x = s16(x - mx);
            drag_offset_y = s16(y - my);
            start_fade(effect.drag_alpha);
            // No outline yet: on the dialog's own edge it would be drawn
            // over by the dialog at its drag level in this pass, and taking
            // it away at the first move would then leave its trace.
            outline_shown = 0;
        }
    }
    else
    {
        const int16_t nx = s16(mx + drag_offset_x), ny = s16(my + drag_offset_y);
        // The outline is compared with where it stands, so one dragged
        // back to the start follows the pointer there too.
        const bool moved = drag_contents ? (nx != x || ny != y) : (nx != outline_x || ny != outline_y);
        if (moved)
        {
            being_dragged = 1;
            if (!drag_contents)
            {
                // The old outline has to be erased at its old place before outline_x and outline_y
                // change.
                if (outline_shown)
                    draw_xor_outline(outline_x, outline_y);
                outline_x = nx;
                outline_y = ny;
                draw_xor_outline(outline_x, outline_y);
                outline_shown = 1;
            }
            else
                move(nx, ny);
        }
    }
    button_was_down = left;

    // While dragging or closing, the controls are not monitored.
    if (drag_active || !shown || target_at_entry == 0)
        return 0;
    // Kept and put back, so a dialog monitored from within another leaves the outer one active
    // again.
    WM_DIALOG* const outer = active_dialog;
    active_dialog = this;
    const WM_MESG result = WM_SCREEN_OBJECT::monitor();
    active_dialog = outer;
    if (result == WM_MESG_CLOSE_DIALOG)
    {
        close_from_monitor(true);
        // The close message stops here; update finishes the close over the following passes.
        return 0;
    }
    if (!shown && !being_dragged)
    {
        // A control hid the dialog while it was being monitored. The closing state is set without
        // asking for a draw, since nothing is on show.
        close_from_monitor(false);
        return 0;
    }
    return result;
}

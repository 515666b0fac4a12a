// The list box: lines with data words, the selection and its report, the
// face text, and the wheel over the closed box.
#include "tarn_libs/modules/code/winman/controls/wm_list_box.h"

#include "tarn_libs/modules/code/winman/controls/wm_floating_menu.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/mouse.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Keeps the face of a closed box in step with one chosen line of its popup menu and reports
// changes of choice to a callback. The choice is a path of three row numbers: top level, sub-menu,
// sub-menu within that, with -1 for a level not used. Clicks, the wheel and the setters store a
// path and refresh the face and selected_data at once, but do not call the selection callback
// themselves. monitor() does that, by comparing the path with the last reported one, and notify
// decides whether a difference is announced or just recorded.
EFFECT_INFO WM_LIST_BOX::default_list_box_effect_info = {EFFECT_FADE_OUT | EFFECT_SLIDE_OUT, 200, 200, 0xE0};

namespace
{
    int16_t s16(int64_t value) { return static_cast<int16_t>(value); }

    // The menu bit rules an entry out even when it has the button bit as well. The casts to
    // WM_BUTTON in visit_lines and flatten rest on this test.
    bool is_line(WM_SCREEN_OBJECT* obj)
    {
        return obj && (obj->kind_flags & WM_SCREEN_OBJECT::KIND_BUTTON) && !(obj->kind_flags & WM_SCREEN_OBJECT::KIND_MENU);
    }

    // The absolute difference of two data words, exact for any pair: the
    // words are pointer-sized, and a 32-bit difference would overflow.
    uint64_t distance(void* a, void* b)
    {
        // The order is decided on signed values but the subtraction is unsigned, where wrapping is
        // defined: 5 and -3 give 8, and the two extremes of the signed range give UINT64_MAX.
        const int64_t x = static_cast<int64_t>(reinterpret_cast<intptr_t>(a));
        const int64_t y = static_cast<int64_t>(reinterpret_cast<intptr_t>(b));
        return x >= y ? static_cast<uint64_t>(x) - static_cast<uint64_t>(y)
                      : static_cast<uint64_t>(y) - static_cast<uint64_t>(x);
    }

    // The caller owns the copy and frees it with delete[]. Null stays null, which
    // set_readout_string later shows as an empty face.
    char* copy_text(const char* text)
    {
        if (text == nullptr)
            return nullptr;
        const size_t n = std::strlen(text) + 1;
        char* copy = new char[n];
        std::memcpy(copy, text, n);
        return copy;
    }
}

// The unnamed fifth argument is ignored. The menu starts with an empty caption because setup()
// puts the face text in once the lines exist.
WM_LIST_BOX::WM_LIST_BOX(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t, int16_t initial,
                         const char* const* lines, int16_t count, const char* readout_text,
                         WM_STYLE_SET& button_style, WM_STYLE_SET& popup_background, WM_STYLE_SET& title_style,
                         WM_STYLE_SET& item, WM_STYLE_SET& alternate, WM_STYLE_SET* up, WM_STYLE_SET* down,
                         HANDLE_CALLBACK callback, void* data1, void* data2, const EFFECT_INFO* effect_info,
                         char window_index)
    : WM_MENU(x1, y1, x2, y2, "", MENU_BELOW, button_style, popup_background, item, alternate, item, up, down,
              effect_info ? effect_info : &default_list_box_effect_info, nullptr, window_index, 1),
      selection_callback(callback), callback_data1(data1), callback_data2(data2), title_style_set(title_style)
{
    setup(initial, lines, count, readout_text);
}

namespace
{
    // One object serves every call and is cleared each time, so nothing written to it outlasts the
    // next call. It is static because the constructor below passes it on by reference.
    WM_STYLE_SET& default_title_style()
    {
        static WM_STYLE_SET style;
        style.clear();
        return style;
    }
}

// Takes a different order of styles and forwards to the constructor above. The two unnamed styles
// are ignored, a null item or alternate falls back to button_style, and the up and down styles are
// passed as null.
WM_LIST_BOX::WM_LIST_BOX(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t unused, int16_t initial,
                         const char* const* lines, int16_t count, const char* readout_text,
                         WM_STYLE_SET& button_style, WM_STYLE_SET&, WM_STYLE_SET& popup_background, WM_STYLE_SET&,
                         WM_STYLE_SET* item, HANDLE_CALLBACK callback, void* data1, void* data2,
                         WM_STYLE_SET* alternate, const EFFECT_INFO* effect_info, char window_index)
    : WM_LIST_BOX(x1, y1, x2, y2, unused, initial, lines, count, readout_text, button_style, popup_background,
                  default_title_style(), item ? *item : button_style, alternate ? *alternate : button_style, nullptr,
                  nullptr, callback, data1, data2, effect_info, window_index)
{
}

WM_LIST_BOX::~WM_LIST_BOX()
{
    delete[] readout;
    readout = nullptr;
}

// A wanted row beyond the end settles on the last one: initial 7 with three lines becomes 2.
void WM_LIST_BOX::setup(int16_t initial, const char* const* lines, int16_t count, const char* readout_text)
{
    refresh_readout = 0;
    line_count = 0;
    show_icon = 1;
    // Must be read before the first face update: a readout halves the alpha of text_colour, and
    // reading it afterwards would keep the faded colour as the normal one.
    normal_text_colour = text_colour;
    kind_flags |= KIND_LIST_BOX;
    delete[] readout;
    readout = copy_text(readout_text);
    // Left unclamped until the lines are in, since clamping against a line_count of 0 would turn
    // any row into -1.
    selection = initial;
    sub_selection = sub_sub_selection = -1;
    for (int16_t i = 0; lines != nullptr && i < count; ++i)
        internal_add_line(lines[i], nullptr, 0);
    clamp_selection();
    sub_selection = sub_sub_selection = -1;
    update_current_selection();
    if (shown)
        request_draw(0, 0);
    // Whatever difference the next monitor() finds is then recorded as reported without calling
    // the callback.
    notify = 0;
}

// With five rows, 9 becomes 4 and -1 becomes 0, so a box with rows always has a top-level row
// selected; -1 remains for an empty box. The two sub rows are not checked here.
void WM_LIST_BOX::clamp_selection()
{
    selection = line_count > 0 ? std::clamp<int16_t>(selection, 0, s16(line_count - 1)) : -1;
}

WM_BUTTON* WM_LIST_BOX::internal_add_line(const char* text, void* data, uint8_t has_data)
{
    if (text == nullptr || popup == nullptr)
        return nullptr;
    const int16_t index = line_count;
    // has_data tells a genuine null word from no word at all. Without one the line carries its own
    // row number, so the third row gets 2 and can be found by it in set_selection_from_data.
    void* word = has_data ? data : reinterpret_cast<void*>(static_cast<intptr_t>(index));
    WM_BUTTON* line = popup->add_button(text, list_box_selection_callback, this, word, 0, nullptr, nullptr);
    if (line == nullptr)
        return nullptr;
    position_popup();
    ++line_count;
    // The selected row may be set before its line exists, as setup() does, so the face is
    // refreshed when that line arrives.
    if (index == selection || index == sub_selection || index == sub_sub_selection)
        update_current_selection();
    return line;
}

// The sub-menu takes a top-level row of its own and is counted like a line; what is later put
// inside it does not change line_count.
WM_MENU* WM_LIST_BOX::add_menu(const char* text, uint8_t separator_before, uint8_t show_arrow)
{
    if (text == nullptr || popup == nullptr)
        return nullptr;
    WM_MENU* menu = popup->add_menu(text, separator_before, show_arrow, nullptr, nullptr);
    if (menu == nullptr)
        return nullptr;
    position_popup();
    ++line_count;
    return menu;
}

// A title uses up a row number too: after a line, a title and another line, the two lines carry
// the default words 0 and 2.
void WM_LIST_BOX::add_title(const char* text)
{
    if (text == nullptr || popup == nullptr)
        return;
    if (popup->add_script(text, &title_style_set, &title_style_set) == nullptr)
        return;
    position_popup();
    ++line_count;
}

// The callback waits for the next monitor() and runs only if the path differs from the reported
// one. When several changes come before that pass, the last one's silent decides.
void WM_LIST_BOX::set_current_selection(int16_t new_selection, uint8_t silent, int16_t sub, int16_t sub_sub)
{
    selection = new_selection;
    clamp_selection();
    sub_selection = sub;
    sub_sub_selection = sub_sub;
    update_current_selection();
    if (shown)
        request_draw(0, 0);
    notify = silent ? 0 : 1;
}

namespace
{
    // Calls visit(line, row, sub, sub_sub) for every line in search order
    // (top level, then each sub-menu's lines, then theirs) until it answers
    // true.
    template <typename VISIT>
    bool visit_lines(WM_FLOATING_MENU& top, VISIT visit)
    {
        // The -1s stand for the levels a line does not have, so a visitor can store its three
        // numbers as a selection path unchanged.
        for (int16_t r = 0; r < top.item_count; ++r)
            if (WM_SCREEN_OBJECT* obj = top.get_entry(r); is_line(obj) && visit(static_cast<WM_BUTTON*>(obj), r, -1, -1))
                return true;
        for (int16_t r = 0; r < top.item_count; ++r)
        {
            WM_MENU* menu = top.get_menu(r);
            if (menu == nullptr || menu->popup == nullptr)
                continue;
            WM_FLOATING_MENU& inner = *menu->popup;
            for (int16_t s = 0; s < inner.item_count; ++s)
                if (WM_SCREEN_OBJECT* obj = inner.get_entry(s);
                    is_line(obj) && visit(static_cast<WM_BUTTON*>(obj), r, s, -1))
                    return true;
            for (int16_t s = 0; s < inner.item_count; ++s)
            {
                // The search ends at this third level, matching the three row fields a selection
                // has.
                WM_MENU* deeper = inner.get_menu(s);
                if (deeper == nullptr || deeper->popup == nullptr)
                    continue;
                for (int16_t t = 0; t < deeper->popup->item_count; ++t)
                    if (WM_SCREEN_OBJECT* obj = deeper->popup->get_entry(t);
                        is_line(obj) && visit(static_cast<WM_BUTTON*>(obj), r, s, t))
                        return true;
            }
        }
        return false;
    }
}

// Finds the line by its address rather than its data word, so lines with equal words stay
// distinct. Choosing the line already reported sets notify but causes no callback, because
// monitor() sees no difference.
WM_MESG WM_LIST_BOX::list_box_selection_callback(WM_SCREEN_OBJECT* line, void* list_box, void*)
{
    auto* box = static_cast<WM_LIST_BOX*>(list_box);
    if (box == nullptr || box->popup == nullptr)
        return 0;
    visit_lines(*box->popup, [&](WM_BUTTON* candidate, int16_t r, int16_t s, int16_t t) {
        if (candidate != line)
            return false;
        box->selection = r;
        box->clamp_selection();
        box->sub_selection = s;
        box->sub_sub_selection = t;
        box->update_current_selection();
        box->request_draw(0, 0);
        box->notify = 1;
        return true;
    });
    return 0;
}

// Returns 0 and leaves the selection alone when nothing matches. Of several lines with the same
// word, the first in search order wins.
uint8_t WM_LIST_BOX::set_selection_from_data(void* data, uint8_t silent, uint8_t nearest)
{
    if (popup == nullptr)
        return 0;
    int16_t found[3] = {-1, -1, -1};
    bool hit = visit_lines(*popup, [&](WM_BUTTON* line, int16_t r, int16_t s, int16_t t) {
        if (line->handle_data2 != data)
            return false;
        found[0] = r;
        found[1] = s;
        found[2] = t;
        return true;
    });
    if (!hit && nearest)
    {
        uint64_t best = UINT64_MAX;
        // This visitor answers false throughout so that every line is compared. A tie keeps the
        // earlier line: with words 10 and 20, a search for 15 settles on 10.
        visit_lines(*popup, [&](WM_BUTTON* line, int16_t r, int16_t, int16_t) {
            const uint64_t d = distance(line->handle_data2, data);
            if (!hit || d < best)
            {
                best = d;
                found[0] = r;
                hit = true;
            }
            return false;
        });
    }
    if (!hit)
        return 0;
    selection = found[0];
    clamp_selection();
    sub_selection = found[1];
    sub_sub_selection = found[2];
    update_current_selection();
    if (shown)
        request_draw(0, 0);
    notify = silent ? 0 : 1;
    return 1;
}

// Null has two meanings, told apart by points_nowhere: false when the top-level row holds no line,
// true when a sub path leads to none.
WM_BUTTON* WM_LIST_BOX::chosen_line(bool& points_nowhere)
{
    points_nowhere = false;
    if (popup == nullptr)
        return nullptr;
    if (sub_selection < 0)
        return popup->get_button(selection);
    WM_MENU* menu = popup->get_menu(selection);
    WM_BUTTON* line = nullptr;
    if (menu && menu->popup)
    {
        if (sub_sub_selection < 0)
            line = menu->popup->get_button(sub_selection);
        else if (WM_MENU* deeper = menu->popup->get_menu(sub_selection); deeper && deeper->popup)
            line = deeper->popup->get_button(sub_sub_selection);
    }
    points_nowhere = line == nullptr;
    return line;
}

void WM_LIST_BOX::update_current_selection()
{
    bool nowhere = false;
    WM_BUTTON* line = chosen_line(nowhere);
    // A broken sub path drops the data but leaves the face as it was, whereas a top-level row
    // without a line shows the readout.
    if (nowhere)
    {
        selected_data = nullptr;
        return;
    }
    if (line == nullptr)
    {
        selected_data = nullptr;
        set_readout_string(readout, 1);
        return;
    }
    selected_data = line->handle_data2;
    if (show_icon)
    {
        // Resized to the line's icon before copying, so a line without an icon also clears the one
        // left by the previous line.
        caption.icon.reset(line->caption.icon.width, line->caption.icon.height);
        if (line->caption.icon.width > 0 && line->caption.icon.pixels != nullptr)
            caption.icon.copy(&line->caption.icon, 0, 0, 0, 0, line->caption.icon.width, line->caption.icon.height,
                              IMAGE_COPY_TYPE_OVERWRITE, 255);
        if (shown)
            request_draw(0, 0);
    }
    set_readout_string(line->text, 0);
}

void WM_LIST_BOX::set_readout_string(const char* text, uint8_t is_readout)
{
    if (text == nullptr)
    {
        set_string("", 0);
        return;
    }
    FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
    // A font or size of -1 is resolved for measuring only; the caption keeps its -1.
    const int8_t slot = caption.font == -1 && fonts ? fonts->default_font : caption.font;
    const int16_t fx = caption.font_x_size == -1 && fonts ? fonts->default_x_size : caption.font_x_size;
    const int16_t fy = caption.font_y_size == -1 && fonts ? fonts->default_y_size : caption.font_y_size;
    // A width of 100 with gaps of 4 and 6 leaves 90. If the gaps exceed the width, the room is
    // negative and the loop below stops at an empty string.
    const int32_t room = width - caption.left_gap - caption.right_gap;
    std::string fitted(text);
    // Cut from the end, without an ellipsis, until it fits.
    while (!fitted.empty() && fonts && fonts->get_string_width(slot, fx, fy, fitted.c_str(), -1, 0) > room)
        fitted.pop_back();
    // A readout is drawn at half opacity, 255 becoming 127. Working from normal_text_colour keeps
    // repeated readouts from fading further.
    if (is_readout)
        text_colour = COLOUR((normal_text_colour.argb & 0x00FFFFFFu) |
                             (static_cast<uint32_t>(normal_text_colour.get_alpha() / 2) << 24));
    else
        text_colour = normal_text_colour;
    if (shown)
        request_draw(0, 0);
    set_string(fitted.c_str(), 0);
}

// ---- per pass

void WM_LIST_BOX::flatten(WM_FLOATING_MENU& menu, int depth, std::vector<void*>& out)
{
    // A sub-menu's lines appear in place of its row, so the wheel steps through them as displayed:
    // A, a menu of B and C, then D gives A B C D, where visit_lines would go A D B C.
    for (int16_t r = 0; r < menu.item_count; ++r)
    {
        WM_SCREEN_OBJECT* obj = menu.get_entry(r);
        if (is_line(obj))
            out.push_back(static_cast<WM_BUTTON*>(obj)->handle_data2);
        else if (WM_MENU* sub = menu.get_menu(r); sub && sub->popup && depth < 2)
            flatten(*sub->popup, depth + 1, out);
    }
}

WM_MESG WM_LIST_BOX::monitor()
{
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    if (manager == nullptr)
        return 0;
    // Taken before the base pass so that the moment of opening can be seen. The popup scrolls to
    // the selection just then, and later passes leave its scroll position alone.
    const uint8_t was_open = popup_open;
    WM_MESG result = WM_MENU::monitor();
    if (!was_open && popup_open && popup)
        popup->auto_scroll_to_row(selection, 1);

    if (enabled && result == 0)
    {
        const bool over = is_in_it(MOUSE::x, MOUSE::y);
        if (over)
        {
            // The first pass over the box only claims the wheel and discards movement made before,
            // which would otherwise shift the selection.
            if (manager->get_mouse_wheel_focus(window) != this)
            {
                manager->set_mouse_wheel_focus(window, this);
                MOUSE::wheel_pos = 0;
            }
            else if (MOUSE::wheel_pos != 0 && popup)
            {
                std::vector<void*> data;
                flatten(*popup, 0, data);
                const int32_t n = static_cast<int32_t>(data.size());
                if (n > 0)
                {
                    // Stays at the first line if selected_data is not in the list.
                    int32_t k = 0;
                    for (int32_t i = 0; i < n; ++i)
                        if (data[static_cast<size_t>(i)] == selected_data)
                        {
                            k = i;
                            break;
                        }
                    const int32_t w = MOUSE::wheel_pos;
                    // Positive movement goes towards the top and both ends stop it: from index 2
                    // of four lines, 3 gives 0 and -3 gives 3.
                    const int32_t at = w > 0 ? std::max(k - w, 0) : std::min(k - w, n - 1);
                    set_selection_from_data(data[static_cast<size_t>(at)], 0, 0);
                }
                MOUSE::wheel_pos = 0;
            }
        }
        else if (manager->get_mouse_wheel_focus(window) == this)
        {
            // Given up only if this box holds it, so another control's claim is left alone.
            manager->set_mouse_wheel_focus(window, nullptr);
            MOUSE::wheel_pos = 0;
        }
    }

    // Compared after the wheel step, so a wheel change is reported in this same pass.
    // refresh_readout alone renews the face without a callback.
    const bool changed = selection != reported_selection || sub_selection != reported_sub_selection ||
                         sub_sub_selection != reported_sub_sub_selection;
    if (changed || refresh_readout)
    {
        refresh_readout = 0;
        update_current_selection();
        if (changed)
        {
            if (notify && selection_callback)
            {
                // The callback sees left_was_down as 1 however the selection came about, and the
                // real state is put back afterwards. The box must still exist when the callback
                // returns, since its fields are written next.
                const uint8_t held = left_was_down;
                left_was_down = 1;
                result = selection_callback(this, callback_data1, callback_data2);
                left_was_down = held;
            }
            // Read after the callback, so a selection the callback itself makes counts as reported
            // and does not trigger another call.
            reported_selection = selection;
            reported_sub_selection = sub_selection;
            reported_sub_sub_selection = sub_sub_selection;
        }
    }
    return result;
}

// The refit starts from the line's full text, so widening the box brings back letters cut at the
// old width.
void WM_LIST_BOX::resize(int16_t new_width, int16_t new_height, uint8_t children)
{
    WM_MENU::resize(new_width, new_height, children);
    // The face text is fitted to the new width at the next pass.
    refresh_readout = 1;
}

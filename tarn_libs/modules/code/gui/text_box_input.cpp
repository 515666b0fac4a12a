// TEXT_BOX's frame of input: focus, the pointer (click, drag, shift-click,
// the context menu), the keys (moves, deleting, shortcuts, typing with its
// filters and substitutions), the hint and the info line's timed message.
#include "tarn_libs/modules/code/gui/text_box.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/text_box_word.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_floating_menu.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform.h"

#include <cstring>

namespace
{
    // A null text counts as length 0, so callers can measure an unset text or substitution without
    // checking it first.
    int32_t length_of(const char* text) { return text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0; }

    // The info line's message stays this long.
    constexpr uint32_t INFO_MESSAGE_MS = 1000;

    // Shift is read through three key values and one of them is enough. Callers share this test so
    // that dragging, navigation and the redo shortcut agree on what held shift means.
    bool shift_held(const KEYBOARD& keys)
    {
        return keys.get_key_value(KEY_SHIFT) || keys.get_key_value(KEY_SHIFT_SPARE) ||
               keys.get_key_value(KEY_SHIFT_HELD);
    }

    // The oldest queued character, or 0 when none is queued.
    char pending_char()
    {
        // A negative buffer_index means an empty queue, which is also how focus() discards waiting
        // characters. The character is only looked at here; handle_focused_input takes it off the
        // queue later.
        if (KEYBOARD::buffer_index < 0 || KEYBOARD::buffer == nullptr)
            return 0;
        return KEYBOARD::buffer[0];
    }
}

// The grid can be wider than the lines laid out in it: the strip from wrap_width onward, where a
// scrollbar may stand, does not count as text. Without a grid no point is inside.
bool TEXT_BOX::in_text_area(int16_t px, int16_t py)
{
    return grid != nullptr && grid->is_in_me(px, py) && px < grid->get_x() + wrap_width;
}

void TEXT_BOX::show_caret_or_selection()
{
    // Caret and highlight exclude each other. A selection is shown in read-only boxes too, but the
    // caret needs FLAG_EDITABLE.
    if (!has_selection())
    {
        if (flags & FLAG_EDITABLE)
            show_cursor();
    }
    else
    {
        hide_cursor();
        show_selection();
    }
}

void TEXT_BOX::close_context_menu()
{
    if (context_menu == nullptr)
        return;
    WM_FLOATING_MENU* menu = context_menu;
    // The member is cleared before the menu is removed and deleted, so nothing that runs during
    // the removal can reach the dying menu through this box.
    context_menu = nullptr;
    // The menu may already have left the modal objects by itself, so it is removed only if it is
    // still one of them; it is deleted in either case.
    if (menu->is_modal_object())
        remove_modal_object(menu, 0, 0);
    delete menu;
}

void TEXT_BOX::take_focus(uint8_t)
{
    // The window manager's "forward" is no click. A box the player can only
    // read keeps its view: its caret's move to the end and a selection of
    // everything would scroll away the lines it shows.
    focus(0, !(flags & FLAG_EDITABLE));
}

// Gives the box the focus and sets up caret and selection. by_click leaves both to the pointer
// code that follows in the same frame; otherwise the caret goes to the end and a selectable box
// selects everything, unless keep_view is set. Does nothing if the box already has the focus or
// cannot take it.
void TEXT_BOX::focus(uint8_t by_click, bool keep_view)
{
    if (has_focus() || !can_have_focus())
        return;
    // A box without a grid has not been laid out yet. refresh() can still return without building
    // one, for example when the width is below 2; the focus is then not taken and waiting
    // characters are dropped.
    if (grid == nullptr)
    {
        refresh(0);
        if (grid == nullptr)
        {
            KEYBOARD::buffer_index = -1;
            return;
        }
        // A box laid out only now had no text under the pointer, so the click is handled like
        // focus from elsewhere.
        by_click = 0;
    }
    // The base call has to come before the refresh below, because refresh() picks the box's own
    // text over default_text by asking has_focus().
    WM_SCREEN_OBJECT::take_focus(by_click);
    if (default_text != nullptr && default_text[0] != '\0')
    {
        // The default text was on show, so the layout is rebuilt for the box's own text. Grid and
        // info line are children of the background and go with its objects; their pointers must be
        // null, or refresh() would reuse the old grid instead of building one with the prefix.
        if (background != nullptr)
            background->clear_objects(0, 0, 1);
        info_line = nullptr;
        grid = nullptr;
        refresh(0);
    }
    if (grid != nullptr)
    {
        if (!by_click && !keep_view)
        {
            move_cursor_to_text_end();
            if (!(flags & FLAG_SELECTABLE))
            {
                hide_selection();
                clear_selection();
            }
            else
            {
                hide_selection();
                select_all();
            }
        }
        show_caret_or_selection();
    }
    // Characters typed before the focus arrived were not meant for this box. After a click they
    // are kept.
    if (!by_click)
        KEYBOARD::buffer_index = -1;
}

// Handles the held left button in three cases: with shift the selection is extended to the
// pointer, on the first frame of a press the caret is placed and the old selection dropped, and on
// later frames the selection follows the drag.
void TEXT_BOX::select_with_pointer(int16_t px, int16_t py)
{
    KEYBOARD keys;
    int16_t column = 0, row = 0, x = 0;
    int32_t chr = 0;
    if (shift_held(keys))
    {
        if (!(flags & FLAG_SELECTABLE) || !find_nearest_char(px, py, column, row, x, chr))
            return;
        // The old highlight is hidden while its ends are still stored; update_selection then
        // replaces them.
        hide_selection();
        update_selection(column, row, x, chr, 1);
        show_caret_or_selection();
        return;
    }
    // left_was_down comes from the previous frame, so it is false only on the frame in which the
    // press begins.
    if (!left_was_down)
    {
        hide_selection();
        clear_selection();
        if (find_nearest_char(px, py, column, row, x, chr))
        {
            hide_cursor();
            move_cursor(column, row, x, chr);
        }
        if (flags & FLAG_EDITABLE)
            show_cursor();
        return;
    }
    // A pointer that has not moved since the last frame changes nothing, so a plain click held for
    // several frames stays a caret and does not turn into a selection.
    if ((px == last_mouse_x && py == last_mouse_y) || !(flags & FLAG_SELECTABLE) ||
        !find_nearest_char(px, py, column, row, x, chr))
        return;
    hide_selection();
    update_selection(column, row, x, chr, 0);
    show_caret_or_selection();
}

void TEXT_BOX::open_context_menu(int16_t px, int16_t py)
{
    static int32_t POPUP = -1, TITLE = -1, ITEM = -1, ALTERNATE = -1, SEPARATOR = -1;
    WM_STYLE_SET* popup = GUI_SKIN::get_style_set("FLOATING_MENU_POPUP", nullptr, &POPUP);
    WM_STYLE_SET* title = GUI_SKIN::get_style_set("FLOATING_MENU_TITLE", nullptr, &TITLE);
    WM_STYLE_SET* item = GUI_SKIN::get_style_set("FLOATING_MENU_ITEM", nullptr, &ITEM);
    WM_STYLE_SET* alternate = GUI_SKIN::get_style_set("FLOATING_MENU_ITEM_ALTERNATE", nullptr, &ALTERNATE);
    WM_STYLE_SET* separator = GUI_SKIN::get_style_set("FLOATING_MENU_SEPARATOR", nullptr, &SEPARATOR);
    // If one style is missing no menu is opened, and a menu that is already open stays, since it
    // is closed only after this test.
    if (popup == nullptr || title == nullptr || item == nullptr || alternate == nullptr || separator == nullptr)
        return;
    // The rows hold this box's address: the box keeps the menu and deletes
    // it before it goes, so a choice never reaches a deleted box.
    close_context_menu();
    context_menu = new WM_FLOATING_MENU(px, py, nullptr, *popup, *title, *item, *alternate, *separator, 1, 1, nullptr,
                                        nullptr, nullptr, nullptr, window, 0);
    const bool editable = (flags & FLAG_EDITABLE) != 0, password = (flags & FLAG_PASSWORD) != 0;
    const bool selected = has_selection();
    // The layout ends the text with an empty end cell, the last cell of the last row. A selection
    // covers everything when it runs from row 0, column 0, character 0 to character 0 of that
    // cell.
    const bool all_selected =
        selected && grid != nullptr && selection_start_row == 0 && selection_start_column == 0 &&
        selection_start_char == 0 && selection_end_row == grid->row_count - 1 &&
        selection_end_column == grid->rows.back()->cell_count - 1 && selection_end_char == 0;
    struct MENU_ITEM
    {
        const char* text;
        intptr_t code;
        uint8_t separator;
        bool disabled;
    };
    // The codes 1 to 6 tell handle_callback which row was chosen. A password box offers neither
    // its text nor its history, so only Paste and Select All can be enabled there. Undo is off at
    // history position 0 and Redo at a negative one.
    const MENU_ITEM items[] = {
        {"Undo", 1, 0, !editable || password || history.count == 0 || history_position == 0},
        {"Redo", 2, 0, !editable || password || history.count == 0 || history_position < 0},
        {"Cut", 3, 1, !editable || !selected || password},
        {"Copy", 4, 0, !selected || password},
        {"Paste", 5, 0, !editable || !is_text_in_clipboard()},
        {"Select All", 6, 1, !(flags & FLAG_SELECTABLE) || all_selected},
    };
    for (const MENU_ITEM& entry : items)
    {
        // The code travels as a pointer-sized value in the first data argument and this box in the
        // second.
        WM_BUTTON* button = context_menu->add_button(entry.text, TEXT_BOX::handle_callback,
                                                     reinterpret_cast<void*>(entry.code), this, entry.separator,
                                                     nullptr, nullptr);
        if (button != nullptr && entry.disabled)
        {
            button->enabled = 0;
            if (button->shown)
                button->request_draw(0, 0);
        }
    }
    add_modal_object(context_menu, 0);
}

// The key only selects a search method, which is called through a member pointer from the caret or
// from the moving end of the selection. The answer is 0 on every path, whether or not the caret
// moved.
WM_MESG TEXT_BOX::navigate(int32_t key, bool shift, bool control)
{
    using FIND = uint8_t (TEXT_BOX::*)(int16_t, int16_t, int16_t, int32_t, int16_t&, int16_t&, int16_t&, int32_t&);
    FIND find = nullptr;
    bool to_start = false;  // with a selection and no shift: which end the caret goes to
    switch (key)
    {
    case KEY_LEFT:
        find = control ? &TEXT_BOX::find_previous_word : &TEXT_BOX::find_previous_char;
        to_start = true;
        break;
    case KEY_RIGHT:
        find = control ? &TEXT_BOX::find_next_word : &TEXT_BOX::find_next_char;
        break;
    case KEY_UP:
        find = &TEXT_BOX::find_previous_line;
        to_start = true;
        break;
    case KEY_DOWN:
        find = &TEXT_BOX::find_next_line;
        break;
    case KEY_HOME:
        find = control ? &TEXT_BOX::find_text_start : &TEXT_BOX::find_line_start;
        to_start = !control;
        break;
    case KEY_END:
        find = control ? &TEXT_BOX::find_text_end : &TEXT_BOX::find_line_end;
        break;
    default:
        return 0;
    }
    int16_t column = 0, row = 0, x = 0;
    int32_t chr = 0;
    if (!shift)
    {
        // Without shift a selection is collapsed and no search is made. With characters 3 to 7
        // selected, Left puts the caret at 3 and Right at 7. The caret moves before
        // clear_selection, while the ends are still there to read.
        if (has_selection())
        {
            hide_cursor();
            if (to_start)
                move_cursor(selection_start_column, selection_start_row, selection_start_x, selection_start_char);
            else
                move_cursor(selection_end_column, selection_end_row, selection_end_x, selection_end_char);
            if (flags & FLAG_EDITABLE)
                show_cursor();
            hide_selection();
            clear_selection();
            return 0;
        }
        // A negative cursor_column means there is no caret, the state refresh() leaves behind. A
        // search that finds nothing, such as Left at the start of the text, leaves the caret where
        // it is.
        if (cursor_column < 0 || !(this->*find)(cursor_column, cursor_row, cursor_x, cursor_char, column, row, x, chr))
            return 0;
        hide_cursor();
        move_cursor(column, row, x, chr);
        if (flags & FLAG_EDITABLE)
            show_cursor();
        return 0;
    }
    if (!(flags & FLAG_SELECTABLE) || cursor_column < 0)
        return 0;
    // With shift the search starts from the end of the selection that the caret is on:
    // cursor_at_selection_start tells which. Without a selection it starts at the caret.
    bool found = false;
    if (!has_selection())
        found = (this->*find)(cursor_column, cursor_row, cursor_x, cursor_char, column, row, x, chr);
    else if (cursor_at_selection_start)
        found = (this->*find)(selection_start_column, selection_start_row, selection_start_x, selection_start_char,
                              column, row, x, chr);
    else
        found = (this->*find)(selection_end_column, selection_end_row, selection_end_x, selection_end_char, column,
                              row, x, chr);
    if (!found)
        return 0;
    hide_selection();
    update_selection(column, row, x, chr, 0);
    show_caret_or_selection();
    return 0;
}

// Deletes the selection if there is one, otherwise the character after the caret (forward) or
// before it. In plain text with the caret at index 5, Delete passes 5 and 6 to delete_range and
// Backspace 4 and 5.
WM_MESG TEXT_BOX::delete_text(bool forward)
{
    if (!(flags & FLAG_EDITABLE))
        return 0;
    int32_t start = -1, end = -1;
    if (has_selection())
        edit_range(start, end);
    else
    {
        int16_t column = 0, row = 0, x = 0;
        int32_t chr = 0;
        if (cursor_column < 0)
            return 0;
        int32_t caret = -1, other = -1;
        get_text_index_from_char(cursor_column, cursor_row, cursor_x, cursor_char, caret);
        if (forward)
        {
            if (!find_next_char(cursor_column, cursor_row, cursor_x, cursor_char, column, row, x, chr))
                return 0;
            get_text_index_from_char(column, row, x, chr, other);
            start = caret;
            end = other;
        }
        else
        {
            if (!find_previous_char(cursor_column, cursor_row, cursor_x, cursor_char, column, row, x, chr))
                return 0;
            get_text_index_from_char(column, row, x, chr, other);
            start = other;
            end = caret;
        }
    }
    // An index that could not be worked out stays at -1, and nothing is deleted then.
    if (start < 0 || end < start)
        return 0;
    return delete_range(start, end);
}

// Runs the filters first, then replaces the selection or inserts at the caret, tries the
// substitutions, lays the text out again and reports the change. A refused character returns 0
// before the text or the history is touched.
WM_MESG TEXT_BOX::type_char(char c)
{
    if (!(flags & FLAG_EDITABLE))
        return 0;
    const auto u = static_cast<unsigned char>(c);
    // Where mark-up is on, the layout reads '<' as the possible start of a tag, so angle brackets
    // cannot be typed.
    if ((c == '<' || c == '>') && !(flags & FLAG_NO_MARKUP))
        return 0;
    const bool selected = has_selection();
    if (c == ' ')
    {
        // The typed space will replace the selection, so the place to judge is the selection's
        // start and, further down, its end; without a selection both are the caret.
        const int16_t column = selected ? selection_start_column : cursor_column;
        const int16_t row = selected ? selection_start_row : cursor_row;
        const int16_t x = selected ? selection_start_x : cursor_x;
        const int32_t chr = selected ? selection_start_char : cursor_char;
        if (!(flags & FLAG_KEEP_LEADING_SPACE) && column == 0 && row == 0 && x == 0 && chr == 0)
            return 0;
        const int16_t end_column = selected ? selection_end_column : cursor_column;
        const int16_t end_row = selected ? selection_end_row : cursor_row;
        const int16_t end_x = selected ? selection_end_x : cursor_x;
        const int32_t end_chr = selected ? selection_end_char : cursor_char;
        // The end of the text is character 0 of the last row's last cell. With this flag a space
        // typed there is refused.
        if ((flags & FLAG_TRIM_TRAILING_SPACES) && grid != nullptr && end_row == grid->row_count - 1 &&
            end_column == grid->rows.back()->cell_count - 1 && end_x == 0 && end_chr == 0)
            return 0;
    }
    // strchr also finds the terminating zero of valid_chars, so a zero character has to be turned
    // away separately.
    if (valid_chars != nullptr && (u == 0 || std::strchr(valid_chars, c) == nullptr))
        return 0;
    int32_t start = -1, end = -1;
    edit_range(start, end);
    const int32_t length = length_of(text);
    // With neither selection nor caret the character is appended to the text.
    if (start < 0)
        start = end = length;
    // The characters about to be replaced count as free room. With a limit of 10 and 10 characters
    // present, typing over 3 selected ones passes, since 7 is below 10; with nothing selected it
    // is refused.
    if (length - (end - start) >= max_text_length)
        return 0;

    // Recorded once the filters have passed and before the text changes, so the step holds the
    // state before the character and before a substitution it may trigger.
    record_history_step();
    replace_range(start, end, &c, 1);
    const int32_t i = start;

    if ((flags & FLAG_SUBSTITUTIONS) && substitution_array.count > 0)
    {
        // Records are tried in array order and the first match ends the search, so one typed
        // character triggers at most one substitution.
        for (int32_t n = 0; n < substitution_array.count; ++n)
        {
            auto* record = static_cast<TEXT_BOX_SUBSTITUTION*>(substitution_array[n]);
            if (record == nullptr)
                continue;
            const int32_t f = length_of(record->from_text), r = length_of(record->to_text);
            const int32_t now = length_of(text);
            // An empty pattern would match everywhere, and a replacement that would push the text
            // over its limit is passed over in favour of later records.
            if (f == 0 || now - f + r > max_text_length)
                continue;
            // Only matches that contain the new character are looked for. For a pattern of 3 and
            // the character at index 7, s runs over 5, 6 and 7; the same pattern elsewhere in the
            // text is left alone.
            for (int32_t s = i - f + 1; s <= i; ++s)
            {
                if (s < 0 || s + f > now || std::memcmp(text + s, record->from_text, static_cast<size_t>(f)) != 0)
                    continue;
                replace_range(s, s + f, record->to_text, r);
                // refresh() rebuilds the cells and forgets the caret, so the caret is placed
                // afterwards, just behind the replacement, and the change is reported last.
                refresh(0);
                place_cursor_at_index(s + r);
                return call_change_callback();
            }
        }
    }
    refresh(0);
    place_cursor_at_index(i + 1);
    return call_change_callback();
}

// Moving and deleting go by the key code and come first. Shortcuts and typing go by the waiting
// character, with the shortcuts tested before the read-only check so that copying and selecting
// work in a box that cannot be edited.
WM_MESG TEXT_BOX::handle_keys()
{
    KEYBOARD keys;
    const int32_t code = KEYBOARD::code;
    const bool shift = shift_held(keys);
    const bool control = keys.get_key_value(KEY_CONTROL) != 0;
    switch (code)
    {
    case KEY_LEFT:
    case KEY_RIGHT:
    case KEY_UP:
    case KEY_DOWN:
    case KEY_HOME:
    case KEY_END:
        return navigate(code, shift, control);
    case KEY_DELETE:
        return delete_text(true);
    case KEY_BACKSPACE:
        return delete_text(false);
    default:
        break;
    }
    const char c = pending_char();
    const bool command = keys.get_key_value(KEY_COMMAND) != 0;
    const bool password = (flags & FLAG_PASSWORD) != 0;
    if (command && (c == 'a' || c == 'A'))
        return handle_select_all_request();
    // A password box swallows the copy shortcut, as it does cut, undo and redo below, so it does
    // not fall through and get typed as a letter.
    if (command && (c == 'c' || c == 'C'))
        return password ? 0 : handle_copy_request();
    if ((command && (c == 'v' || c == 'V')) || (code == KEY_INSERT && keys.get_key_value(KEY_SHIFT_HELD)))
        return handle_paste_request();
    if (command && (c == 'x' || c == 'X'))
        return password ? 0 : handle_cut_request();
    // Redo has to be tested before undo, whose condition also holds while shift is down.
    if (command && (c == 'z' || c == 'Z') && shift)
        return password ? 0 : handle_redo_request();
    if (command && (c == 'z' || c == 'Z'))
        return password ? 0 : handle_undo_request();
    const bool is_return = keys.get_key_value(KEY_RETURN) != 0;
    // Stops both control characters and the 0 that stands for an empty queue. The unsigned cast
    // keeps characters from 0x80 up from looking negative and being dropped.
    if (!is_return && static_cast<unsigned char>(c) < 0x20)
        return 0;
    if (!(flags & FLAG_EDITABLE))
        return 0;
    if (is_return)
    {
        if (flags & FLAG_RETURN_CALLBACK)
        {
            // The flag is set only while the callback runs, so code called from it can tell that
            // Return was the cause.
            in_return_callback = 1;
            WM_MESG result = 0;
            if (WM_SCREEN_OBJECT::handle_callback != nullptr)
                result = WM_SCREEN_OBJECT::handle_callback(this, handle_data1, handle_data2);
            in_return_callback = 0;
            // The history is emptied after the callback, so undo cannot reach back to steps from
            // before Return was handled.
            history.clear();
            history_position = -1;
            return result;
        }
        if (!(flags & FLAG_MULTI_LINE))
            return 0;
        // Return always breaks the line, even when its character has not
        // (or no longer) reached the queue.
        return type_char(c >= 0x20 || c == '\n' ? c : '\n');
    }
    return type_char(c);
}

// One frame of the box. Presses are compared with the previous frame, focus is gained or lost,
// input is handled, and the frame's state is stored for the next comparison. The outside latches
// are updated even while the box is disabled or hidden.
WM_MESG TEXT_BOX::monitor()
{
    // The context menu's style sets are looked up when it opens, not on
    // every pass: a quiet window's tick walks every text box.
    const int16_t px = MOUSE::x, py = MOUSE::y;
    const bool left = (MOUSE::buttons & 1u) != 0, right = (MOUSE::buttons & 2u) != 0;

    const bool outside = !in_text_area(px, py);
    latch_presses_outside(left, right, outside);
    // had_focus is the previous frame's value, so this runs once when the focus leaves rather than
    // on every frame without it.
    if (!has_focus() && had_focus)
        follow_focus_loss();

    WM_MESG result = 0;
    if (enabled && shown)
    {
        result = WM_SCREEN_OBJECT::monitor();
        if (result != 0)
            return result;
        // True only in the frame in which the button goes down over the text; a held button or a
        // press that began elsewhere does not count.
        const bool left_click = left && !left_press_outside && !left_was_down && !outside;
        const bool right_click = right && !right_press_outside && !right_was_down && !outside;
        bool skip = false;
        if (!has_focus() && can_have_focus() && (left_click || right_click))
        {
            // focus(1) leaves the caret for the pointer code below to put under the click. With
            // FLAG_FOCUS_AT_END and some text, focus(0) chooses the caret or selection itself, and
            // skip keeps this frame's click from undoing that.
            if (length_of(text) == 0 || !(flags & FLAG_FOCUS_AT_END))
                focus(1);
            else
            {
                focus(0);
                skip = true;
            }
        }
        // The callback takes the place of this frame's text input, though the focus may already
        // have been taken. The frame is remembered before returning, so holding the button does
        // not count as a new click.
        if (left_click && (flags & FLAG_CLICK_CALLBACK))
        {
            result = call_click_callback();
            remember_frame(px, py, left, right);
            return result;
        }
        if (has_focus() && !skip)
            result = handle_focused_input(px, py, left, right, outside);
        request_text_pointer(px, py);
    }

    remember_frame(px, py, left, right);
    if (result == 0 && hint != nullptr)
        wm_hint::run(*this, WM_HINT_SLOT{hint, hint_time, hint_mouse_x, hint_mouse_y}, nullptr, 0,
                     WM_HINT_SENDER::SINGLE);
    expire_info_message();
    return result;
}

// Marks a press that began outside the text, so that dragging into the text neither selects nor
// opens the menu. The mark is cleared one frame after the release: right down outside sets it, the
// release over the text still sees it and opens nothing, and the next frame with the button up
// clears it.
void TEXT_BOX::latch_presses_outside(bool left, bool right, bool outside)
{
    if (left && !left_was_down && outside)
        left_press_outside = 1;
    else if (!left && !left_was_down)
        left_press_outside = 0;
    if (right && !right_was_down && outside)
        right_press_outside = 1;
    else if (!right && !right_was_down)
        right_press_outside = 0;
}

void TEXT_BOX::follow_focus_loss()
{
    // The focus can leave without a take_focus that redraws this box (a
    // dialog hands it straight to its button): the ring goes all the same.
    if (shown && !(flags & FLAG_EDITABLE))
        request_draw(0, 0);
    // Without a default text the same layout stays valid, and only the caret and highlight have to
    // go.
    if (default_text == nullptr || default_text[0] == '\0')
    {
        hide_cursor();
        hide_selection();
        return;
    }
    // refresh() shows default_text once the box has no focus. The old grid and info line go with
    // the background's objects, and the null pointers make it build new ones.
    if (background != nullptr)
        background->clear_objects(0, 0, 1);
    info_line = nullptr;
    grid = nullptr;
    refresh(0);
}

// in_click_callback is set only during the call. The base class name is spelled out because
// TEXT_BOX has its own handle_callback, used by the menu rows, which would hide the callback
// stored in the base object.
WM_MESG TEXT_BOX::call_click_callback()
{
    WM_MESG result = 0;
    in_click_callback = 1;
    if (WM_SCREEN_OBJECT::handle_callback != nullptr)
        result = WM_SCREEN_OBJECT::handle_callback(this, handle_data1, handle_data2);
    in_click_callback = 0;
    return result;
}

// Chooses one kind of input per frame: a held left button comes first, then the release of the
// right button, and the keys are handled only while both buttons are up.
WM_MESG TEXT_BOX::handle_focused_input(int16_t px, int16_t py, bool left, bool right, bool outside)
{
    WM_MESG result = 0;
    if (left && !left_press_outside && !outside)
        select_with_pointer(px, py);
    else if (!right && right_was_down && !right_press_outside && grid != nullptr && grid->is_in_me(px, py) &&
             px < grid->get_x() + wrap_width)
    {
        // The menu opens when the right button is released, not when it is pressed, and only if
        // the press began over the text.
        if (flags & FLAG_CONTEXT_MENU)
        {
            open_context_menu(px, py);
            result = WM_MESG_CHANGED;
        }
    }
    else if (!left && !right)
        result = handle_keys();
    // The frame's input is used up; a lone shift key stays for the frames
    // after.
    KEYBOARD keys;
    if ((KEYBOARD::buffer_index >= 0 && pending_char() != 0) || KEYBOARD::code != KEY_SHIFT_HELD)
        keys.get_code();
    // Runs in every focused frame, also when a button kept handle_keys from running, so characters
    // typed during a drag are not saved up and inserted afterwards.
    keys.get_char();
    return result;
}

void TEXT_BOX::request_text_pointer(int16_t px, int16_t py)
{
    if (is_in_me(px, py) && grid != nullptr && grid->is_in_me(px, py) && px <= grid->get_x() + wrap_width - 1 &&
        can_have_focus())
    {
        // The manager can be absent, in which case the pointer keeps its icon.
        if (WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance())
            manager->set_mouse_icon(5);
    }
}

// Must come after the frame's input: presses, releases, drags and focus loss are all found by
// comparing with these values, and storing them earlier would make every frame look unchanged.
void TEXT_BOX::remember_frame(int16_t px, int16_t py, bool left, bool right)
{
    left_was_down = left;
    right_was_down = right;
    last_mouse_x = px;
    last_mouse_y = py;
    had_focus = has_focus();
}

// Puts the normal text back once a message has been up for INFO_MESSAGE_MS. With a 32-bit clock, a
// message set at 4294967000 and checked at 704 after the wrap gives a difference of 1000, so it
// expires on time.
void TEXT_BOX::expire_info_message()
{
    // Unsigned subtraction: the millisecond clock wraps.
    if (info_line != nullptr && info_message[0] != '\0' && get_ms_count() - info_message_time >= INFO_MESSAGE_MS)
    {
        info_message[0] = '\0';
        // refresh() keeps info_text up to date even while a message covers it, so it can be shown
        // again without a new layout.
        info_line->text.set(info_line->text.value, info_text);
        if (info_line->shown)
            info_line->request_draw(0, 0);
    }
}

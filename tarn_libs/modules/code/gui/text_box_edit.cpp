// TEXT_BOX's editing requests: the undo history (one full copy of the text
// per edit, as the box has always kept it), the clipboard, select all, the
// dispatcher of the context menu and of "callback" tags, and the inserts
// that program code makes.
#include "tarn_libs/modules/code/gui/text_box.h"

#include "hxlibs/hxcore/generic/memory/memory.h"
#include "tarn_libs/modules/code/gui/text_box_word.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
    // Treats the box's text as one reallocated buffer addressed by byte index. A user edit turns
    // the selection or caret into indices with edit_range, records a history step, splices the
    // buffer in replace_range, then refreshes and places the caret again before the change
    // callback runs. Undo, redo and the recording step share history_position: -1 means the
    // current text is not in the history, any other value is the entry being shown. Inserts from
    // program code use the same splice but record no step and do not run the change callback.
    int32_t length_of(const char* text) { return text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0; }

    // Paste reads at most this much before it knows the room left.
    constexpr int32_t PASTE_PROBE_SIZE = 4096;
}

// Must run before the text changes, since it saves the state to return to. After an undo, the
// entry at history_position already holds the current text, so no copy is added; only the entries
// above it, the redo branch, are dropped.
void TEXT_BOX::record_history_step()
{
    if (history_position == -1)
    {
        const int32_t length = length_of(text);
        char* copy = new char[static_cast<size_t>(length) + 1];
        if (length != 0)
            std::memcpy(copy, text, static_cast<size_t>(length));
        copy[length] = '\0';
        history.add(copy);
        return;
    }
    // Runs from the top down so that a removal does not shift the entries still to be removed.
    for (int32_t i = history.count - 1; i > history_position; --i)
        history.remove(i);
    history_position = -1;
}

WM_MESG TEXT_BOX::call_change_callback()
{
    // The qualified name picks the callback pointer of the base class, which TEXT_BOX's own
    // handle_callback would otherwise hide.
    if (!(flags & FLAG_CHANGE_CALLBACK) || WM_SCREEN_OBJECT::handle_callback == nullptr)
        return 0;
    return WM_SCREEN_OBJECT::handle_callback(this, handle_data1, handle_data2);
}

// Replaces bytes start to end (end excluded) with count bytes of insert; a null insert just
// deletes. In "hello", replacing 1 to 3 with "XYZ" moves "lo" from 3 to 4 and gives "hXYZlo". The
// insert must not point into text, which the reallocation may move.
void TEXT_BOX::replace_range(int32_t start, int32_t end, const char* insert, int32_t count)
{
    const int32_t length = length_of(text);
    start = std::max(0, std::min(start, length));
    end = std::max(start, std::min(end, length));
    count = insert != nullptr ? std::max(0, count) : 0;
    const int32_t new_length = length - (end - start) + count;
    if (count > end - start)
        text = static_cast<char*>(HXCORE::MEMORY_LIBC::reallocate(text, static_cast<size_t>(new_length) + 1));
    // A newly allocated buffer has no terminator yet, and the move below copies the one at the end
    // of the old text.
    if (length == 0 && text != nullptr)
        text[0] = '\0';
    // The extra byte carries the terminator along; the two ranges can overlap, hence memmove.
    std::memmove(text + start + count, text + end, static_cast<size_t>(length - end) + 1);
    if (count != 0)
        std::memcpy(text + start, insert, static_cast<size_t>(count));
}

void TEXT_BOX::place_cursor_at_index(int32_t index)
{
    int16_t column = cursor_column, row = cursor_row, x = cursor_x;
    int32_t chr = cursor_char;
    get_char_from_text_index(index, column, row, x, chr);
    move_cursor(column, row, x, chr);
    show_cursor();
}

// Without a selection both indices are the caret's, an empty range. Callers preset them to -1 so
// that an index left unset can be recognised.
void TEXT_BOX::edit_range(int32_t& start, int32_t& end)
{
    if (has_selection())
    {
        get_text_index_from_char(selection_start_column, selection_start_row, selection_start_x,
                                 selection_start_char, start);
        get_text_index_from_char(selection_end_column, selection_end_row, selection_end_x, selection_end_char, end);
    }
    else
    {
        get_text_index_from_char(cursor_column, cursor_row, cursor_x, cursor_char, start);
        end = start;
    }
}

void TEXT_BOX::move_cursor_to_text_end()
{
    if (grid == nullptr || grid->row_count < 1)
        return;
    move_cursor(static_cast<int16_t>(grid->rows.back()->cell_count - 1), static_cast<int16_t>(grid->row_count - 1), 0,
                0);
}

WM_MESG TEXT_BOX::handle_undo_request()
{
    if (!(flags & FLAG_EDITABLE) || history.count == 0 || history_position == 0)
        return 0;
    // The first undo stores the current text as well, so that redo can come back to it. With
    // entries A, B and text C the history becomes A, B, C and position 1 shows B; the next undo
    // shows A at position 0, where undo stops.
    if (history_position == -1)
    {
        record_history_step();
        history_position = history.count - 2;
    }
    else
        --history_position;
    set_text(static_cast<const char*>(history[history_position]), 0);
    return call_change_callback();
}

WM_MESG TEXT_BOX::handle_redo_request()
{
    if (!(flags & FLAG_EDITABLE) || history.count == 0 || history_position == -1)
        return 0;
    ++history_position;
    set_text(static_cast<const char*>(history[history_position]), 0);
    // Reaching the last entry means the text is the newest again. Its copy is removed, because the
    // next edit or undo will record that text itself.
    if (history_position == history.count - 1)
    {
        history.remove(history_position);
        history_position = -1;
    }
    return call_change_callback();
}

WM_MESG TEXT_BOX::handle_copy_request()
{
    if (!has_selection())
        return 0;
    int32_t start = -1, end = -1;
    edit_range(start, end);
    const int32_t length = length_of(text);
    if (start < 0 || end < start || end > length)
        return 0;
    // Cleaning works on a copy, so the box's own text keeps its characters.
    std::vector<char> piece(text + start, text + end);
    piece.push_back('\0');
    remove_invalid_chars(piece.data());
    set_clipboard_text(piece.data());
    return 0;
}

WM_MESG TEXT_BOX::handle_cut_request()
{
    if (!(flags & FLAG_EDITABLE) || !has_selection())
        return 0;
    handle_copy_request();
    int32_t start = -1, end = -1;
    edit_range(start, end);
    if (start < 0)
        return 0;
    return delete_range(start, end);
}

WM_MESG TEXT_BOX::delete_range(int32_t start, int32_t end)
{
    record_history_step();
    replace_range(start, end, nullptr, 0);
    refresh(0);
    place_cursor_at_index(start);
    return call_change_callback();
}

WM_MESG TEXT_BOX::handle_paste_request()
{
    if (!(flags & FLAG_EDITABLE) || !is_text_in_clipboard())
        return 0;
    // This first read only tells whether anything is left to paste after cleaning; the inserted
    // text comes from the second read.
    std::vector<char> probe(PASTE_PROBE_SIZE, '\0');
    if (!get_clipboard_text(probe.data(), PASTE_PROBE_SIZE))
        return 0;
    remove_invalid_chars(probe.data());
    if (probe[0] == '\0')
        return 0;

    int32_t start = -1, end = -1;
    edit_range(start, end);
    const int32_t length = length_of(text);
    if (start < 0)
        start = end = length;
    // The selected text is about to be replaced, so it counts as free: with a maximum of 100, a
    // length of 95 and 10 selected, the room is 15.
    const int32_t room = max_text_length - (length - (end - start));
    if (room <= 0)
        return 0;

    // Read again with the room as the limit, so that a long clipboard text
    // is cut before it is cleaned, as the room counts characters read.
    std::vector<char> pasted(static_cast<size_t>(room) + 1, '\0');
    int32_t count = 0;
    if (get_clipboard_text(pasted.data(), room + 1))
    {
        remove_invalid_chars(pasted.data());
        count = length_of(pasted.data());
        // The probe had usable characters, so an empty result here means that none of them lay
        // within the room.
        if (count == 0 && info_line != nullptr)
        {
            std::snprintf(info_message, sizeof info_message, "%s", "Pasted text is too big");
            info_message_time = get_ms_count();
        }
    }
    if (count > 0)
    {
        // Each refused character is swapped for one '?', so count and the caret position after the
        // paste stay right.
        if (valid_chars != nullptr)
            for (int32_t i = 0; i < count; ++i)
                if (std::strchr(valid_chars, pasted[static_cast<size_t>(i)]) == nullptr)
                    pasted[static_cast<size_t>(i)] = '?';
        record_history_step();
        replace_range(start, end, pasted.data(), count);
    }
    refresh(0);
    place_cursor_at_index(start + count);
    return call_change_callback();
}

WM_MESG TEXT_BOX::handle_select_all_request()
{
    if (!(flags & FLAG_SELECTABLE))
        return 0;
    hide_cursor();
    move_cursor_to_text_end();
    hide_selection();
    select_all();
    show_caret_or_selection();
    return 0;
}

WM_MESG TEXT_BOX::handle_callback(WM_SCREEN_OBJECT* sender, void* data1, void* data2)
{
    auto* box = static_cast<TEXT_BOX*>(data2);
    if (box == nullptr)
        return 0;
    switch (reinterpret_cast<intptr_t>(data1))
    {
    case 1:
        return box->handle_undo_request();
    case 2:
        return box->handle_redo_request();
    case 3:
        return box->handle_cut_request();
    case 4:
        return box->handle_copy_request();
    case 5:
        return box->handle_paste_request();
    case 6:
        return box->handle_select_all_request();
    // The sender's values can be read from the box only while the callback runs; afterwards they
    // return to -1. This path does not depend on FLAG_CHANGE_CALLBACK.
    case TAG_CALLBACK_CODE:
    {
        box->in_tag_callback = 1;
        box->tag_callback_value1 = sender != nullptr ? sender->user_value1 : -1;
        box->tag_callback_value2 = sender != nullptr ? sender->user_value2 : -1;
        WM_MESG result = 0;
        if (box->WM_SCREEN_OBJECT::handle_callback != nullptr)
            result = box->WM_SCREEN_OBJECT::handle_callback(box, box->handle_data1, box->handle_data2);
        box->tag_callback_value2 = -1;
        box->in_tag_callback = 0;
        box->tag_callback_value1 = -1;
        return result;
    }
    default:
        return 0;
    }
}

// Returns 1 only when text was spliced into existing text; filling an empty box through set_text
// returns 0, as does a refusal.
uint8_t TEXT_BOX::add_text(const char* more, uint8_t at_caret)
{
    if (more == nullptr)
        return 0;
    const int32_t length = length_of(text);
    if (length == 0)
    {
        set_text(more, 0);
        return 0;
    }
    const int32_t count = length_of(more);
    // With a maximum of 100, adding 20 to 90 is refused under FLAG_HARD_MAXIMUM; otherwise the
    // maximum rises to 110.
    if (length + count > max_text_length)
    {
        if (flags & FLAG_HARD_MAXIMUM)
            return 0;
        max_text_length = length + count;
    }
    int32_t index = length;
    if (at_caret)
    {
        // A box whose caret was never placed (one that is not editable)
        // takes the text at its end rather than at an undefined place.
        get_text_index_from_char(cursor_column, cursor_row, cursor_x, cursor_char, index);
        if (cursor_column < 0 || index < 0 || index > length)
            index = length;
    }
    replace_range(index, index, more, count);
    refresh(0);
    if (flags & FLAG_EDITABLE)
    {
        // The caret goes to the end of the whole text, even when the insert was made in the
        // middle.
        move_cursor_to_text_end();
        if (has_focus())
            show_cursor();
    }
    return 1;
}

uint8_t TEXT_BOX::insert_text(const char* more)
{
    return add_text(more, 1);
}

uint8_t TEXT_BOX::append_text(const char* more)
{
    return add_text(more, 0);
}

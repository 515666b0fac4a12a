// TEXT_BOX: the toolkit's text control: a text with optional inline
// mark-up, wrapped into lines, scrolled, and (with the flags) selectable,
// editable and a single-line entry field. Everything visible is a child:
// a background label, in it a WM_GRID whose rows are the lines and whose
// cells are TEXT_BOX_WORDs, and optionally an information line and a
// prefix word; the box itself draws only the ring that shows the keyboard
// focus on a box that is not editable. text_box.cpp holds the object, its
// properties and that ring, text_box_layout.cpp the layout (refresh) and
// everything that reads the grid.
//
// Promises:
// - Main thread only; nothing is locked. substitution_array and
//   create_tag_object_callback are process-wide and unguarded.
// - The box owns its texts, the tag records, the history texts and the
//   hint; the background (and with it every laid-out object) is a child
//   and goes with the box.
// - Text from outside (server-sent descriptions) may carry any mark-up:
//   every tag part is cut to 255 characters, every cell to 1023, the
//   lines to 1001 rows; nothing fails.
#pragma once

#include "tarn_libs/modules/code/gui/text_box_markup.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "tarn_libs/platform/code/ptrarray.h"

#include <cstdint>

class TEXT_BOX;
class TEXT_BOX_WORD;
class WM_FLOATING_MENU;
class WM_GRID;
class WM_SCRIPT;

struct TEXT_BOX_SUBSTITUTION
{
    char from_text[256] = {};
    char to_text[256] = {};
};

class TEXT_BOX : public WM_SCREEN_OBJECT
{
public:
    static constexpr int32_t FLAG_MULTI_LINE = 0x1;
    static constexpr int32_t FLAG_SELECTABLE = 0x2;
    static constexpr int32_t FLAG_EDITABLE = 0x4;
    static constexpr int32_t FLAG_CONTEXT_MENU = 0x8;
    static constexpr int32_t FLAG_SUBSTITUTIONS = 0x10;
    static constexpr int32_t FLAG_PASSWORD = 0x20;
    static constexpr int32_t FLAG_CHANGE_CALLBACK = 0x40;
    static constexpr int32_t FLAG_RETURN_CALLBACK = 0x80;
    static constexpr int32_t FLAG_NO_MARKUP = 0x100;
    static constexpr int32_t FLAG_NO_AUTO_SIZE = 0x200;
    static constexpr int32_t FLAG_CLICK_CALLBACK = 0x400;
    static constexpr int32_t FLAG_FOCUS_AT_END = 0x800;
    static constexpr int32_t FLAG_KEEP_LEADING_SPACE = 0x1000;
    static constexpr int32_t FLAG_TRIM_TRAILING_SPACES = 0x2000;
    static constexpr int32_t FLAG_INFO_LINE = 0x4000;
    static constexpr int32_t FLAG_JUSTIFY = 0x8000;
    static constexpr int32_t FLAG_HARD_MAXIMUM = 0x10000;

    // Limits of the layout.
    static constexpr int32_t MAX_CELL_CHARS = 1023;
    static constexpr int16_t LAST_LINE_ROW = 999;  // row 1000 holds only the final end cell
    static constexpr int32_t INDENT_DEPTH = 10;
    // The handle callback code of a "callback" tag's button.
    static constexpr intptr_t TAG_CALLBACK_CODE = 7;

    using TAG_OBJECT_HOOK = WM_SCREEN_OBJECT* (*)(TEXT_BOX& box, char* style_prefix, TEXT_BOX_TAG& tag, char* word,
                                                  COLOUR& fg, char style, int16_t font_x_delta, int16_t font_y_delta,
                                                  uint8_t enabled, char window_index);

    // x2 or y2 negative: fitted to the laid-out text, unless
    // FLAG_NO_AUTO_SIZE (then 0). A maximum below 1 is 256.
    TEXT_BOX(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* text, int32_t max_text_length,
             const char* valid_chars, int32_t flags, const char* style_prefix, HANDLE_CALLBACK callback,
             void* data1, void* data2, char window_index);
    ~TEXT_BOX() override;

    // ---- properties (text_box.cpp); each lays the text out again
    // force 0: the same text again does nothing. Null is the empty text.
    void set_text(const char* new_text, uint8_t force);
    void set_prefix_text(const char* new_text);
    void set_default_text(const char* new_text);
    // The hint shows the text without its mark-up; the caller's text is
    // left as it is.
    void set_hint_text(const char* new_text);
    char* get_hint_text() const;
    void set_icon_image(IMAGE& image);
    void clear_icon_image();
    IMAGE* get_icon_image();
    void set_enabled(uint8_t flag);
    // allowed_focus stays what the constructor decided.
    void set_flags(int32_t new_flags);
    // Never below the current text's length.
    void set_max_text_length(int32_t length);
    // The change of the font's sizes the text starts with, as the size
    // tags give it (each limited to -10..10), with or without mark-up: a
    // text read as it stands can be drawn smaller too. A "default" tag
    // goes back to it.
    void set_font_size_deltas(int16_t x_delta, int16_t y_delta);
    uint8_t get_valid() const { return grid != nullptr; }

    // ---- scrolling (text_box_layout.cpp): the grid's scroll value, 0 the
    // end of the text; nothing or false without a grid.
    int32_t get_scroll_position() const;
    void set_scroll_position(int32_t value);
    void set_scroll_to_bottom();
    void set_scroll_to_top();
    bool get_scrolled_to_bottom() const;
    bool get_scrolled_to_top() const;
    bool get_scrolling() const;

    // ---- virtual operations
    void hide(uint8_t modals, uint8_t children) override;
    // One frame of pointer and keyboard input (text_box_input.cpp).
    WM_MESG monitor() override;
    // The focus moved here by the keyboard or the window manager (Tab,
    // Shift with Tab, a page's first control): in an editable box the
    // caret goes to the end, and a selectable text is selected whole; a
    // box that is not editable keeps its view, caret and selection.
    void take_focus(uint8_t forward) override;
    void resize(int16_t new_width, int16_t new_height, uint8_t children) override;
    uint8_t can_have_focus() override { return enabled && get_allowed_focus(); }
    // The children, then the focus ring over their edge: FOCUS_RING_WIDTH
    // pixels along the inside of the box's rectangle, in the active colour
    // of its TEXT_BOX_BACKGROUND style, while the box has the keyboard
    // focus and is not editable (an editable box shows its caret). A style
    // without an active colour draws none; one with gaps of at least the
    // ring's width keeps its text off the ring.
    void check_for_redraw() override;
    static constexpr int16_t FOCUS_RING_WIDTH = 1;

    // ---- helpers
    // A word style for the mark-up state; a colour of 0 keeps the style's.
    void set_style_set(COLOUR& fg, COLOUR& bg, char style, int16_t font_x_delta, int16_t font_y_delta,
                       WM_STYLE_SET& out);
    // Cleans text in place for this box's flags (null: nothing).
    void remove_invalid_chars(char* text);

    // ---- layout (text_box_layout.cpp); the argument has no effect
    void refresh(long unused = 0);
    void create_text_box_words(int16_t row, int16_t start, int16_t stretch_after, PTRARRAY& cells, uint8_t justify);

    static void add_substitution(TEXT_BOX_SUBSTITUTION& substitution);
    static void delete_substitution(TEXT_BOX_SUBSTITUTION& substitution);
    static void delete_tag_callback(void* record);
    static void delete_substitution_callback(void* record);
    static void delete_history_text_callback(void* record);
    // The buttons of "callback" tags call this with code 7 and the box. Its
    // name hides the base's handle_callback field inside the box: the
    // box's own callback is WM_SCREEN_OBJECT::handle_callback there.
    static WM_MESG handle_callback(WM_SCREEN_OBJECT* sender, void* data1, void* data2);

    // ---- caret and selection (text_box_cursor.cpp). A position is
    // (column, row, x, char) in the grid; the navigation members return
    // false when there is no move, and their out-parameters are then not
    // to be used.
    uint8_t find_text_start(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column,
                            int16_t& new_row, int16_t& new_x, int32_t& new_char);
    uint8_t find_line_start(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column,
                            int16_t& new_row, int16_t& new_x, int32_t& new_char);
    uint8_t find_line_end(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column, int16_t& new_row,
                          int16_t& new_x, int32_t& new_char);
    uint8_t find_text_end(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column, int16_t& new_row,
                          int16_t& new_x, int32_t& new_char);
    uint8_t find_previous_char(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column,
                               int16_t& new_row, int16_t& new_x, int32_t& new_char);
    uint8_t find_next_char(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column,
                           int16_t& new_row, int16_t& new_x, int32_t& new_char);
    uint8_t find_previous_word(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column,
                               int16_t& new_row, int16_t& new_x, int32_t& new_char);
    uint8_t find_next_word(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column,
                           int16_t& new_row, int16_t& new_x, int32_t& new_char);
    uint8_t find_previous_line(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column,
                               int16_t& new_row, int16_t& new_x, int32_t& new_char);
    uint8_t find_next_line(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column,
                           int16_t& new_row, int16_t& new_x, int32_t& new_char);
    // The caret position under a window point, clamped to the visible
    // text; false without a grid, without rows, or on a tie between two
    // allowed cells around a no_caret cell.
    uint8_t find_nearest_char(int16_t x, int16_t y, int16_t& column, int16_t& row, int16_t& x_in_cell,
                              int32_t& chr);
    // Out-parameters untouched when no cell holds the index; at a row
    // boundary the later row wins.
    void get_char_from_text_index(int32_t index, int16_t& column, int16_t& row, int16_t& x, int32_t& chr);
    void get_text_index_from_char(int16_t column, int16_t row, int16_t x, int32_t chr, int32_t& index);
    void move_cursor(int16_t column, int16_t row, int16_t x, int32_t chr);
    void show_cursor();
    void hide_cursor();
    void update_selection(int16_t column, int16_t row, int16_t x, int32_t chr, uint8_t keep);
    void clear_selection();
    void select_all();
    void show_selection();
    void hide_selection();
    bool has_selection() const { return selection_start_column >= 0; }

    // ---- editing requests and undo (text_box_edit.cpp); each returns
    // the change callback's result, or 0 when nothing was asked of it.
    WM_MESG handle_undo_request();
    WM_MESG handle_redo_request();
    WM_MESG handle_cut_request();
    WM_MESG handle_copy_request();
    WM_MESG handle_paste_request();
    WM_MESG handle_select_all_request();
    // For program code: no history step, no change callback. Null gives
    // false; into an empty box the text is set and the result is false.
    // Without a caret the text goes to the end.
    uint8_t insert_text(const char* more);
    uint8_t append_text(const char* more);

    static TAG_OBJECT_HOOK create_tag_object_callback;
    static PTRARRAY substitution_array;

    // ---- fields
    char style_prefix[256] = {};
    char* text = nullptr;
    int32_t max_text_length = 256;
    char* valid_chars = nullptr;  // array new
    int32_t flags = 0;
    // set_font_size_deltas.
    int16_t base_font_x_delta = 0, base_font_y_delta = 0;
    char* default_text = nullptr;
    char* prefix_text = nullptr;
    WM_SCRIPT* background = nullptr;
    WM_GRID* grid = nullptr;
    WM_SCRIPT* info_line = nullptr;
    char info_text[256] = {};
    char info_message[256] = {};
    uint32_t info_message_time = 0;
    WM_SCRIPT* hint = nullptr;
    int16_t hint_mouse_x = -1, hint_mouse_y = -1;
    uint32_t hint_time = 0;
    uint8_t overflow_tested = 0;
    int16_t wrap_width = 0;
    uint8_t auto_width = 0, auto_height = 0;
    PTRARRAY tags;
    int16_t cursor_column = -1, cursor_row = -1, cursor_x = -1;
    int32_t cursor_char = -1;
    int16_t selection_start_column = -1, selection_start_row = -1, selection_start_x = -1;
    int32_t selection_start_char = -1;
    int16_t selection_end_column = -1, selection_end_row = -1, selection_end_x = -1;
    int32_t selection_end_char = -1;
    uint8_t cursor_at_selection_start = 0;
    uint8_t left_press_outside = 0, right_press_outside = 0;
    uint8_t left_was_down = 0, right_was_down = 0;
    int16_t last_mouse_x = -1, last_mouse_y = -1;
    uint8_t had_focus = 0;
    PTRARRAY history;
    int32_t history_position = -1;
    uint8_t enabled = 1;
    uint8_t in_return_callback = 0, in_click_callback = 0, in_tag_callback = 0;
    int32_t tag_callback_value1 = -1, tag_callback_value2 = -1;
    // The open context menu, owned by the box (its rows hold the box's
    // address): deleted before another opens and with the box.
    WM_FLOATING_MENU* context_menu = nullptr;

private:
    // Deletes the background's children and forgets the grid and the
    // information line.
    void clear_layout();
    // Rebuilds the whole tree.
    void rebuild();
    // After a property change: the caret to the end of an editable text.
    void end_of_text_cursor_step();
    // The steps of refresh (text_box_layout.cpp).
    struct LAYOUT_STYLES
    {
        WM_STYLE_SET *word, *info, *background, *grid, *scrollbar;
    };
    LAYOUT_STYLES layout_styles() const;
    // The grid in the background, with the prefix word of a single-line
    // box or the information line of a multi-line one.
    void build_grid(const LAYOUT_STYLES& styles, bool own_text);
    // The text's words and tags into the grid's rows; the laid-out
    // length.
    int32_t lay_out_text(const char* laid_out);
    // A multi-line text taller than the grid narrows the wrap width by the
    // scrollbar's room, once; one that fits has the whole room, where
    // may_widen: true when it is to be laid out again. A laid-out box
    // keeps its width for the next text, laid out again only where the
    // width was not its own.
    bool fit_wrap_width(const WM_STYLE_SET& scrollbar_style, bool may_widen);
    // The width the grid gives a row's cells: inside its border gaps, and
    // left of a scrollbar of that width (0: none).
    int16_t row_room(int32_t scrollbar_width) const;
    // The auto-sized sides to the laid-out cells; the layout is dropped.
    void fit_size_to_text();
    void forget_caret_and_selection();
    void show_characters_remaining(int32_t laid_out_length);
    // Reads the focus, the flags and the skin: drawing changes no state.
    void draw_focus_ring();
    // Editing helpers (text_box_edit.cpp).
    void record_history_step();
    WM_MESG call_change_callback();
    // Replaces text[start, end) by count bytes of insert (null: none).
    void replace_range(int32_t start, int32_t end, const char* insert, int32_t count);
    // Removes text[start, end) as one undo step, the caret left at start.
    WM_MESG delete_range(int32_t start, int32_t end);
    // The caret to a text index, shown.
    void place_cursor_at_index(int32_t index);
    // The selection's text indexes, or the caret's for both.
    void edit_range(int32_t& start, int32_t& end);
    void move_cursor_to_text_end();
    uint8_t add_text(const char* more, uint8_t at_caret);
    // Input helpers (text_box_input.cpp).
    // by_click 1: the click that focuses the box places the caret itself;
    // 0: the caret goes to the end, everything selected in a selectable
    // box, unless keep_view leaves caret, selection and view as they were.
    void focus(uint8_t by_click, bool keep_view = false);
    bool in_text_area(int16_t px, int16_t py);
    void show_caret_or_selection();
    void select_with_pointer(int16_t px, int16_t py);
    void open_context_menu(int16_t px, int16_t py);
    void close_context_menu();
    WM_MESG handle_keys();
    // The steps of monitor: a press that begins outside the text area
    // never acts in it; the frame after the focus went; the click
    // callback; the pointer, the context menu or the keys of a focused
    // box, the frame's input then used up; the text pointer over the text;
    // the frame's pointer and focus kept for the next; the info line's
    // message gone after its time.
    void latch_presses_outside(bool left, bool right, bool outside);
    void follow_focus_loss();
    WM_MESG call_click_callback();
    WM_MESG handle_focused_input(int16_t px, int16_t py, bool left, bool right, bool outside);
    void request_text_pointer(int16_t px, int16_t py);
    void remember_frame(int16_t px, int16_t py, bool left, bool right);
    void expire_info_message();
    WM_MESG navigate(int32_t key, bool shift, bool control);
    WM_MESG delete_text(bool forward);
    WM_MESG type_char(char c);
    // Size from a corner; negative without FLAG_NO_AUTO_SIZE: 32767 and
    // the auto flag.
    void store_size(int16_t origin, int16_t corner, int16_t& size, uint8_t& automatic) const;

    friend struct TEXT_BOX_LAYOUT;
};

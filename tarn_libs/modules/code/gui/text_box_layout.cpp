// TEXT_BOX::refresh: the text read character by character into words,
// space runs and mark-up tags, wrapped into lines and placed into the rows
// of the box's grid; then the scrollbar's room, the auto-size and the
// information line. Also everything else of the box that reads the grid.
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/gui/text_box_word.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
    int16_t s16(int32_t value) { return static_cast<int16_t>(value); }

    bool is_space_cell(const TEXT_BOX_WORD* cell) { return cell != nullptr && cell->text[0] == ' '; }

    // Gives a cell width 0 (a space run at a wrapped line's end or start).
    void shrink(TEXT_BOX_WORD* cell) { cell->resize(0, cell->height, 1); }
}

// One pass of the layout: the reading state of the Part's "layout state".
struct TEXT_BOX_LAYOUT
{
    explicit TEXT_BOX_LAYOUT(TEXT_BOX& owner, const char* laid_out)
        : box(owner), text(laid_out), cells(64)
    {
        multi_line = (box.flags & TEXT_BOX::FLAG_MULTI_LINE) != 0;
        editable = (box.flags & TEXT_BOX::FLAG_EDITABLE) != 0;
        password = (box.flags & TEXT_BOX::FLAG_PASSWORD) != 0;
        markup = (box.flags & TEXT_BOX::FLAG_NO_MARKUP) == 0;
        static int32_t TEXT_BOX_WORD_INDEX = -1;
        plain_style = *GUI_SKIN::get_style_set("TEXT_BOX_WORD", box.style_prefix, &TEXT_BOX_WORD_INDEX);
        x_delta = box.base_font_x_delta;
        y_delta = box.base_font_y_delta;
        rebuild_style();
    }
    ~TEXT_BOX_LAYOUT()
    {
        // Cells of a line never placed (the line limit) are not the grid's.
        for (int32_t i = 0; i < cells.count; ++i)
            delete static_cast<TEXT_BOX_WORD*>(cells[i]);
    }

    TEXT_BOX& box;
    const char* text;
    bool multi_line, editable, password, markup;
    WM_STYLE_SET plain_style;
    WM_STYLE_SET word_style;
    COLOUR fg = COLOUR_INVISIBLE, bg = COLOUR_INVISIBLE;
    uint8_t style_bits = 0;
    int16_t x_delta = 0, y_delta = 0;
    int16_t indents[TEXT_BOX::INDENT_DEPTH] = {};
    int32_t depth = 0;
    int16_t row = 0;
    int32_t x = 0;
    int16_t line_indent = 0;
    TEXT_BOX_WORD* previous = nullptr;
    bool began_by_wrapping = false;
    PTRARRAY cells;
    bool stopped = false;  // the line limit was reached
    // Set once a '<' did not begin a complete tag: no later one can.
    bool tags_possible = true;

    // The word being collected, with the text index of each character.
    char word[TEXT_BOX::MAX_CELL_CHARS + 1] = {};
    int32_t positions[TEXT_BOX::MAX_CELL_CHARS] = {};
    int32_t word_length = 0;
    bool word_is_space = false;

    void rebuild_style() { box.set_style_set(fg, bg, static_cast<char>(style_bits), x_delta, y_delta, word_style); }
    int16_t stretch_after() const { return depth > 0 ? indents[depth - 1] : 0; }
    int32_t avail() const { return box.wrap_width - line_indent; }

    // ---- lines
    // Ends the line: an end cell, the line placed, the next row begun.
    // False when the line limit stops reading.
    bool line_break(bool soft, int32_t start_index, int32_t end_index, uint8_t end_no_caret)
    {
        auto* end = new TEXT_BOX_WORD(0, 0, -1, -1, word_style, "", box.window);
        end->start_index = start_index;
        end->end_index = end_index;
        end->enabled = box.enabled;
        end->no_caret = end_no_caret;
        cells.add(end);
        place_line(soft);
        line_indent = stretch_after();
        x = 0;
        previous = nullptr;
        began_by_wrapping = soft;
        if (row > TEXT_BOX::LAST_LINE_ROW)
        {
            stopped = true;
            return false;
        }
        return true;
    }
    void place_line(bool justify)
    {
        box.create_text_box_words(row, line_indent, stretch_after(), cells, justify ? 1 : 0);
        cells.count = 0;  // the grid owns them now
        ++row;
    }
    // A soft break before a cell that does not fit: a space run left at
    // the line's end takes no room.
    bool wrap_before(int32_t start_index, int32_t end_index, uint8_t end_no_caret)
    {
        if (is_space_cell(previous) && !editable)
            shrink(previous);
        return line_break(true, start_index, end_index, end_no_caret);
    }
    void place_on_line(TEXT_BOX_WORD* cell)
    {
        if (previous == nullptr && began_by_wrapping && is_space_cell(cell) && !editable)
            shrink(cell);
        cell->enabled = box.enabled;
        cells.add(cell);
        x += cell->width;
        previous = cell;
    }

    // ---- words
    // Places the collected word; answers where reading goes on (next,
    // unless the word was cut to fit a line).
    int32_t flush(int32_t next)
    {
        const int32_t length = word_length;
        word[length] = '\0';
        word_length = 0;
        auto* cell = new TEXT_BOX_WORD(0, 0, -1, -1, word_style, word, box.window);
        cell->start_index = positions[0];
        cell->end_index = next - 1;
        // A letter fits where its ink does: a glyph may reach past its
        // advance, and past the row's room it would run under the
        // scrollbar or be cut at the grid's edge; most end before it.
        if (!multi_line || x + cell->reach.end <= avail())
        {
            place_on_line(cell);
            return next;
        }
        // A run too wide for any line fills the line it begins on, unless
        // not one letter of it fits there (a blank near the line's end):
        // then it begins the next line, as a word that does not fit does.
        const bool too_wide = length >= 2 && cell->reach.end > avail();
        if (!too_wide || (x > 0 && x + cell->get_text_reach(1) > avail()))
        {
            if (!wrap_before(cell->start_index, cell->start_index, 0))
            {
                delete cell;
                return next;
            }
            if (!too_wide || cell->reach.end <= avail())
            {
                place_on_line(cell);
                return next;
            }
        }
        // As much as fits (at least one character), the rest on the next
        // line. Prefix reaches only grow, so the longest prefix that fits
        // is found by halving: cutting one character at a time measures a
        // 1023-character run a thousand times per line of hostile text.
        int32_t low = 1, high = length - 1;
        while (low < high)
        {
            const int32_t middle = (low + high + 1) / 2;
            if (x + cell->get_text_reach(middle) <= avail())
                low = middle;
            else
                high = middle - 1;
        }
        const int32_t keep = low, width = cell->get_text_width(keep);
        cell->truncate_text(keep);
        cell->resize(s16(width), cell->height, 1);
        cell->end_index = positions[keep - 1];
        if (is_space_cell(cell) && !editable)
            shrink(cell);
        place_on_line(cell);
        const int32_t resume = positions[keep];
        line_break(true, resume, resume, 0);
        return resume;
    }

    // ---- tags
    void separator(const text_box_markup::SPAN& span)
    {
        static int32_t TEXT_BOX_SEPARATOR_INDEX = -1;
        WM_STYLE_SET* style = GUI_SKIN::get_style_set("TEXT_BOX_SEPARATOR", box.style_prefix, &TEXT_BOX_SEPARATOR_INDEX);
        const int32_t right = std::max<int32_t>(box.wrap_width - x - line_indent - 1, 0);
        auto* rule = new WM_SCRIPT(0, 0, s16(right), -1, *style, "", box.window);
        auto* holder = new TEXT_BOX_WORD(0, 0, rule->width - 1, rule->height - 1, plain_style, "", box.window);
        holder->add_object(rule, 1);
        holder->start_index = span.open;
        holder->end_index = span.close;
        place_on_line(holder);
    }

    // The callback tag's button reports to the box with code 7.
    void wire_callback(WM_SCREEN_OBJECT* object, const TEXT_BOX_TAG& tag)
    {
        long first = 0, second = 0;
        if (!(object->kind_flags & WM_SCREEN_OBJECT::KIND_BUTTON) || std::strcmp(tag.type, "callback") != 0 ||
            std::sscanf(tag.value, "%ld,%ld", &first, &second) != 2)
            return;
        auto* button = static_cast<WM_BUTTON*>(object);
        button->button_type = static_cast<BUTTON_TYPE>(2);
        button->handle_callback = &TEXT_BOX::handle_callback;
        button->handle_data1 = reinterpret_cast<void*>(TEXT_BOX::TAG_CALLBACK_CODE);
        button->handle_data2 = &box;
        button->user_value1 = static_cast<int32_t>(first);
        button->user_value2 = static_cast<int32_t>(second);
    }

    TEXT_BOX_WORD* make_holder(TEXT_BOX_TAG& tag, char* piece, const text_box_markup::SPAN& span, bool later)
    {
        WM_SCREEN_OBJECT* object = nullptr;
        if (TEXT_BOX::create_tag_object_callback != nullptr)
            object = TEXT_BOX::create_tag_object_callback(box, box.style_prefix, tag, piece, fg,
                                                          static_cast<char>(style_bits), x_delta, y_delta,
                                                          box.enabled, box.window);
        if (object == nullptr)
        {
            auto* plain = new TEXT_BOX_WORD(0, 0, -1, -1, word_style, piece, box.window);
            plain->enabled = box.enabled;
            object = plain;
        }
        wire_callback(object, tag);
        auto* holder = new TEXT_BOX_WORD(0, 0, 0, 0, plain_style, piece[0] == ' ' ? " " : "", box.window);
        holder->resize(object->width, object->height, 0);
        holder->add_object(object, 1);
        holder->start_index = span.open;
        holder->end_index = span.close;
        holder->no_caret = later ? 1 : 0;
        return holder;
    }

    // The shown text's words, each the hook's object (or a plain word) in
    // a holder cell. False when the line limit stops reading.
    bool object_tag(TEXT_BOX_TAG& tag, const text_box_markup::SPAN& span)
    {
        std::vector<char> shown;
        for (const char* c = tag.shown; *c != '\0'; ++c)
            if (!(*c >= 1 && *c <= 31))
                shown.push_back(*c);
        const int32_t total = static_cast<int32_t>(shown.size());
        char piece[TEXT_BOX::MAX_CELL_CHARS + 1];
        bool first = true;
        for (int32_t at = 0; at < total || (first && total == 0);)
        {
            int32_t length = 0;
            while (at + length < total && length < TEXT_BOX::MAX_CELL_CHARS &&
                   (length == 0 || (shown[static_cast<size_t>(at + length)] == ' ') == (shown[static_cast<size_t>(at)] == ' ')))
                ++length;
            bool shortened = false;
            for (;;)
            {
                // An empty shown text has no buffer at all: copy nothing.
                std::copy_n(shown.begin() + at, length, piece);
                piece[length] = '\0';
                TEXT_BOX_WORD* holder = make_holder(tag, piece, span, !first);
                const int32_t w = holder->width;
                if (!multi_line || x + w <= avail())
                {
                    place_on_line(holder);
                    if (shortened && !wrap_after(span))
                        return false;
                    break;
                }
                if (!shortened && w <= avail())
                {
                    if (!wrap_before(span.open, span.close, 1))
                    {
                        delete holder;
                        return false;
                    }
                    place_on_line(holder);
                    break;
                }
                if (length < 2)
                {
                    if (!shortened && !wrap_before(span.open, span.close, 1))
                    {
                        delete holder;
                        return false;
                    }
                    place_on_line(holder);
                    if (shortened && !wrap_after(span))
                        return false;
                    break;
                }
                delete holder;
                --length;
                shortened = true;
            }
            at += length;
            first = false;
        }
        return true;
    }
    bool wrap_after(const text_box_markup::SPAN& span) { return line_break(true, span.open, span.close, 1); }

    // Handles the tag at text[at]; answers where reading goes on, or -1
    // when the '<' is an ordinary character.
    int32_t tag_at(int32_t at)
    {
        auto* tag = new TEXT_BOX_TAG;
        text_box_markup::SPAN span;
        if (!tags_possible || !text_box_markup::parse_tag(text, at, password, *tag, span))
        {
            delete tag;
            tags_possible = false;
            return -1;
        }
        box.tags.add(tag);
        using KIND = TEXT_BOX_TAG_KIND;
        switch (text_box_markup::kind_of(tag->type))
        {
        case KIND::FG_COLOUR: fg = COLOUR(text_box_markup::colour_value(tag->value)); break;
        case KIND::BG_COLOUR: bg = COLOUR(text_box_markup::colour_value(tag->value)); break;
        case KIND::STYLE_ON: style_bits = static_cast<uint8_t>(style_bits | text_box_markup::style_bit(tag->value)); break;
        case KIND::STYLE_OFF: style_bits = static_cast<uint8_t>(style_bits & ~text_box_markup::style_bit(tag->value)); break;
        case KIND::STYLE: style_bits = text_box_markup::style_value(tag->value); break;
        case KIND::FONT_X_SIZE: x_delta = text_box_markup::font_delta(tag->value); break;
        case KIND::FONT_Y_SIZE: y_delta = text_box_markup::font_delta(tag->value); break;
        case KIND::DEFAULT:
            depth = 0;
            style_bits = 0;
            x_delta = box.base_font_x_delta;
            y_delta = box.base_font_y_delta;
            fg = bg = COLOUR_INVISIBLE;
            break;
        case KIND::FIX_INDENT:
            if (depth < TEXT_BOX::INDENT_DEPTH)
                indents[depth++] = s16(x + line_indent);
            return span.next;
        case KIND::UNFIX_INDENT:
            if (depth > 0)
                --depth;
            return span.next;
        case KIND::SEPARATOR: separator(span); return span.next;
        case KIND::OBJECT: object_tag(*tag, span); return span.next;
        }
        rebuild_style();
        return span.next;
    }

    // Reads the whole text (or up to the line limit); answers the index
    // where reading stopped.
    int32_t read()
    {
        int32_t i = 0;
        for (;;)
        {
            char c = text[i];
            if (c == '\n' && !multi_line)
                c = ' ';
            else if (c >= 1 && c <= 31 && c != '\n')
            {
                ++i;
                continue;
            }
            const bool space = c == ' ';
            if (word_length > 0 && (c == '\0' || c == '\n' || (c == '<' && markup) || space != word_is_space ||
                                    word_length >= TEXT_BOX::MAX_CELL_CHARS))
            {
                const int32_t resume = flush(i);
                if (stopped)
                    return i;
                if (resume != i)
                {
                    i = resume;
                    continue;
                }
            }
            if (c == '\0')
                return i;
            if (c == '<' && markup)
            {
                const int32_t next = tag_at(i);
                if (stopped)
                    return i;
                if (next >= 0)
                {
                    i = next;
                    continue;
                }
            }
            if (c == '\n')
            {
                if (!line_break(false, i, i, 0))
                    return i;
                ++i;
                continue;
            }
            if (word_length == 0)
                word_is_space = space;
            positions[word_length] = i;
            word[word_length++] = password ? '*' : c;
            ++i;
            // A '<' that is a character stands alone at the start of a cell,
            // and what follows joins it as usual.
        }
    }
};

void TEXT_BOX::create_text_box_words(int16_t row, int16_t start, int16_t stretch_after, PTRARRAY& cells,
                                     uint8_t justify)
{
    static int32_t TEXT_BOX_BACKGROUND_INDEX = -1;
    const WM_STYLE_SET* background_style =
        GUI_SKIN::get_style_set("TEXT_BOX_BACKGROUND", style_prefix, &TEXT_BOX_BACKGROUND_INDEX);
    const int32_t n = cells.count;
    if (n <= 0 || grid == nullptr)
        return;
    auto cell_at = [&cells](int32_t i) { return static_cast<TEXT_BOX_WORD*>(cells[i]); };

    // A line is placed by how far its letters' ink reaches as well as by
    // its advances: a slanted last letter centred or set right by its
    // advance alone ran under the scrollbar or was cut at the box's edge.
    int32_t widths = 0, reach = 0;
    for (int32_t i = 0; i < n - 1; ++i)
    {
        const TEXT_BOX_WORD* cell = cell_at(i);
        reach = std::max<int32_t>(reach, widths + cell->width + cell->ink_right);
        widths += cell->width;
    }
    int32_t offset = start;
    if (!(background_style->flags & WM_STYLE_SET::LEFT_JUSTIFY_TEXT))
    {
        int32_t free = std::max<int32_t>(wrap_width - start - reach, 0);
        if (!(background_style->flags & WM_STYLE_SET::RIGHT_JUSTIFY_TEXT))
            free /= 2;
        offset = start + free;
    }

    std::vector<int16_t> entries(static_cast<size_t>(n));
    for (int32_t i = 0; i < n - 1; ++i)
        entries[static_cast<size_t>(i)] = s16(-cell_at(i)->width);
    entries[static_cast<size_t>(n - 1)] = 1;

    if ((flags & FLAG_JUSTIFY) && justify)
    {
        std::vector<bool> stretchable(static_cast<size_t>(n), false);
        int32_t count = 0, before = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            const TEXT_BOX_WORD* cell = cell_at(i);
            if (cell->text[0] == ' ' && cell->width != 0 && before > stretch_after)
            {
                stretchable[static_cast<size_t>(i)] = true;
                ++count;
            }
            before += cell->width;
        }
        if (count > 0)
        {
            // Stretched until the ink reaches the line's end; the shares
            // move the last letters right, never their ink past them.
            int32_t total = reach;
            for (int32_t i = 0; i < n; ++i)
                if (stretchable[static_cast<size_t>(i)])
                {
                    const int32_t share = std::max<int32_t>(wrap_width - start - total, 0) / count--;
                    entries[static_cast<size_t>(i)] = s16(entries[static_cast<size_t>(i)] - share);
                    total += share;
                }
            entries[static_cast<size_t>(n - 1)] = 0;
        }
    }

    grid->set_current_layout(s16(n), entries.data());
    for (int32_t i = 0; i < n; ++i)
        grid->add_object(s16(i), row, cell_at(i));
    if (offset != 0 && row < grid->row_count)
    {
        WM_GRID_ROW& line = *grid->rows[static_cast<size_t>(row)];
        line.x_offset = s16(offset);
        for (int16_t c = 0; c < line.cell_count; ++c)
            if (WM_SCREEN_OBJECT* object = line.cells[static_cast<size_t>(c)])
            {
                int16_t x1, y1, x2, y2;
                grid->get_cell_coords(c, row, x1, y1, x2, y2);
                object->move(x1, y1);
            }
        if (grid->shown)
            grid->request_draw(0, 0);
    }
}

void TEXT_BOX::refresh(long)
{
    const LAYOUT_STYLES styles = layout_styles();
    const bool own_text = has_focus() || default_text == nullptr || *default_text == '\0';
    const char* laid_out = own_text ? text : default_text;
    const int32_t remembered = grid != nullptr ? grid->scroll_position.value.l : 2147483647;

    int32_t stop = 0;
    bool may_widen = true;
    for (;;)
    {
        if (width < 2 || height < 2 || background == nullptr)
            return;
        if (grid == nullptr)
            build_grid(styles, own_text);
        else
            grid->clear(1);
        stop = lay_out_text(laid_out);
        const int16_t laid_out_width = wrap_width;
        if (fit_wrap_width(*styles.scrollbar, may_widen))
        {
            // Once narrowed, never widened again: the two could take turns.
            may_widen = may_widen && wrap_width > laid_out_width;
            continue;
        }
        if (auto_width || auto_height)
        {
            fit_size_to_text();
            continue;
        }
        break;
    }

    forget_caret_and_selection();
    grid->scroll_position.set(grid->scroll_position.value, remembered);
    if (grid->shown)
        grid->check_scrolling();
    show_characters_remaining(stop);
}

TEXT_BOX::LAYOUT_STYLES TEXT_BOX::layout_styles() const
{
    static int32_t TEXT_BOX_WORD_INDEX = -1, TEXT_BOX_INFO_INDEX = -1, TEXT_BOX_BACKGROUND_INDEX = -1,
                   TEXT_BOX_GRID_INDEX = -1, TEXT_BOX_SCROLLBAR_INDEX = -1;
    LAYOUT_STYLES styles;
    styles.word = GUI_SKIN::get_style_set("TEXT_BOX_WORD", style_prefix, &TEXT_BOX_WORD_INDEX);
    styles.info = GUI_SKIN::get_style_set("TEXT_BOX_INFO", style_prefix, &TEXT_BOX_INFO_INDEX);
    styles.background = GUI_SKIN::get_style_set("TEXT_BOX_BACKGROUND", style_prefix, &TEXT_BOX_BACKGROUND_INDEX);
    styles.grid = GUI_SKIN::get_style_set("TEXT_BOX_GRID", style_prefix, &TEXT_BOX_GRID_INDEX);
    styles.scrollbar = GUI_SKIN::get_style_set("TEXT_BOX_SCROLLBAR", style_prefix, &TEXT_BOX_SCROLLBAR_INDEX);
    return styles;
}

void TEXT_BOX::build_grid(const LAYOUT_STYLES& styles, bool own_text)
{
    const bool multi_line = (flags & FLAG_MULTI_LINE) != 0;
    const int16_t L = background->caption.left_gap, R = background->caption.right_gap,
                  T = background->caption.top_gap, B = background->caption.bottom_gap, W = width, H = height;
    TEXT_BOX_WORD measure(0, 0, -1, -1, *styles.word, " ", window);
    int16_t row_height = measure.height;
    int16_t x1 = L, y1 = T, x2 = s16(W - R - 1), y2 = s16(H - B - 1);
    if (!multi_line)
    {
        row_height = s16(std::min<int32_t>(measure.height + 8, H - T - B));
        y1 = s16(T + (H - T - B - row_height) / 2);
        y2 = s16(y1 + row_height - 1);
        if (own_text && prefix_text != nullptr && *prefix_text != '\0')
        {
            WM_STYLE_SET faded;
            COLOUR none = COLOUR_INVISIBLE;
            set_style_set(none, none, text_box_markup::STYLE_FADED, 0, 0, faded);
            auto* prefix = new TEXT_BOX_WORD(L, y1, -1, y2, faded, prefix_text, window);
            prefix->enabled = enabled;
            background->add_object(prefix, 1);
            x1 = s16(L + prefix->width + measure.width);
        }
    }
    else if (flags & FLAG_INFO_LINE)
    {
        info_line = new WM_SCRIPT(L, 0, s16(W - R - 1), -1, *styles.info, "Info will go here...", window);
        info_line->move(L, s16(H - B - info_line->height));
        background->add_object(info_line, 1);
        y2 = s16(H - B - info_line->height - styles.background->y_spacing - 1);
    }
    grid = new WM_GRID(styles.grid->visible, nullptr, nullptr, nullptr, window);
    grid->setup(x1, y1, x2, y2, 1, nullptr, *styles.grid, *styles.scrollbar);
    grid->lines = 0;
    const bool from_cell = row_height != 0;
    if (!from_cell)
        row_height = WM_GRID::calc_min_row_height(grid->grid_style, nullptr);
    // A multi-line box's cells are the measuring cell's height, the y
    // spacing going between the rows: taken out of the cells, it cut the
    // accents above capitals and the descenders' last row.
    const WM_STYLE_SET& lines = grid->grid_style;
    grid->row_height = multi_line && from_cell
                           ? s16(std::max<int32_t>(row_height + lines.cell_top_gap + lines.cell_bottom_gap, 1))
                           : s16(std::max<int32_t>(row_height - lines.y_spacing, 1));
    background->add_object(grid, 1);
    wrap_width = row_room(0);
}

int16_t TEXT_BOX::row_room(int32_t scrollbar_width) const
{
    // The grid places a row's cells from its left border gap and ends
    // them at its right one; its scrollbar takes the grid's scrollbar
    // width and one column more (WM_GRID::arrange_scrollbar). The grid's
    // width alone let a full line's last letter run under the bar.
    const WM_STYLE_SET& lines = grid->grid_style;
    const int32_t room = grid->width - lines.border_left_gap - lines.border_right_gap -
                         (scrollbar_width > 0 ? scrollbar_width + 1 : 0);
    return s16(std::max<int32_t>(room, 1));
}

int32_t TEXT_BOX::lay_out_text(const char* laid_out)
{
    tags.clear();
    TEXT_BOX_LAYOUT pass(*this, laid_out);
    const int32_t stop = pass.read();
    // The final end cell; after the line limit it stands alone in row 1000.
    auto* end = new TEXT_BOX_WORD(0, 0, -1, -1, pass.word_style, "", window);
    end->start_index = end->end_index = stop;
    end->enabled = enabled;
    pass.cells.add(end);
    pass.place_line(false);
    return stop;
}

bool TEXT_BOX::fit_wrap_width(const WM_STYLE_SET& scrollbar_style, bool may_widen)
{
    if (!(flags & FLAG_MULTI_LINE) || grid->row_count == 0)
        return false;
    const int32_t bottom = grid->rows.back()->bottom - grid->grid_style.y_spacing;
    if (bottom <= grid->height - grid->grid_style.border_top_gap - grid->grid_style.border_bottom_gap)
    {
        // A text that fits has no bar: the room an earlier text's bar took
        // (a text or letter size set since) is the lines' again. Kept, it
        // broke every line a bar's width early with no bar beside them.
        const int16_t whole = row_room(0);
        if (!may_widen || wrap_width >= whole)
            return false;
        wrap_width = whole;
        return true;
    }
    // The bar is where the grid puts it, by its own style's width; the
    // scrollbar's style may name another.
    const int32_t available =
        row_room(std::max(grid->grid_style.grid_scrollbar_width, scrollbar_style.grid_scrollbar_width));
    if (available >= wrap_width)
        return false;
    wrap_width = s16(available);
    return true;
}

void TEXT_BOX::fit_size_to_text()
{
    const int16_t L = background->caption.left_gap, R = background->caption.right_gap,
                  T = background->caption.top_gap, B = background->caption.bottom_gap;
    int32_t new_width = width, new_height = height;
    if (auto_width)
    {
        new_width = L + R;
        for (const WM_GRID_ROW* line : grid->rows)
            for (int16_t c = 0; c + 1 < line->cell_count; ++c)
                if (const WM_SCREEN_OBJECT* cell = line->cells[static_cast<size_t>(c)])
                    new_width = std::max<int32_t>(new_width, L + cell->x + cell->width - grid->x + R);
        auto_width = 0;
    }
    if (auto_height)
    {
        new_height = T + B;
        for (const WM_GRID_ROW* line : grid->rows)
            for (int16_t c = 0; c < line->cell_count; ++c)
                if (const WM_SCREEN_OBJECT* cell = line->cells[static_cast<size_t>(c)])
                    new_height = std::max<int32_t>(new_height, T + cell->y + cell->height - grid->y + B);
        auto_height = 0;
    }
    width = s16(new_width);
    height = s16(new_height);
    clear_layout();
    background->resize(width, height, 1);
}

void TEXT_BOX::forget_caret_and_selection()
{
    cursor_column = cursor_row = cursor_x = -1;
    cursor_char = -1;
    selection_start_column = selection_start_row = selection_start_x = -1;
    selection_start_char = -1;
    selection_end_column = selection_end_row = selection_end_x = -1;
    selection_end_char = -1;
    cursor_at_selection_start = 0;
}

void TEXT_BOX::show_characters_remaining(int32_t laid_out_length)
{
    if (info_line == nullptr)
        return;
    std::snprintf(info_text, sizeof info_text, "%ld characters remaining",
                  static_cast<long>(max_text_length) - static_cast<long>(laid_out_length));
    info_line->text.set(info_line->text.value, info_message[0] != '\0' ? info_message : info_text);
    if (info_line->shown)
        info_line->request_draw(0, 0);
}

void TEXT_BOX::end_of_text_cursor_step()
{
    if (grid == nullptr || !(flags & FLAG_EDITABLE) || grid->row_count == 0)
        return;
    const int16_t last_row = s16(grid->row_count - 1);
    move_cursor(s16(grid->rows.back()->cell_count - 1), last_row, 0, 0);
    if (has_focus() && cursor_column >= 0)
        show_cursor();
}

int32_t TEXT_BOX::get_scroll_position() const
{
    return grid != nullptr ? grid->scroll_position.value.l : 0;
}

void TEXT_BOX::set_scroll_position(int32_t value)
{
    if (grid == nullptr)
        return;
    grid->scroll_position.set(grid->scroll_position.value, value);
    if (grid->shown)
        grid->check_scrolling();
}

void TEXT_BOX::set_scroll_to_bottom()
{
    set_scroll_position(0);
}

void TEXT_BOX::set_scroll_to_top()
{
    if (grid != nullptr)
        set_scroll_position(grid->scroll_position.maximum.l);
}

bool TEXT_BOX::get_scrolled_to_bottom() const
{
    return grid != nullptr && grid->scroll_position.value.l == 0;
}

bool TEXT_BOX::get_scrolled_to_top() const
{
    return grid != nullptr && grid->scroll_position.value.l == grid->scroll_position.maximum.l;
}

bool TEXT_BOX::get_scrolling() const
{
    if (grid == nullptr || grid->row_count == 0)
        return false;
    const int32_t bottom = grid->rows.back()->bottom - grid->grid_style.y_spacing;
    return bottom > grid->height - grid->grid_style.border_top_gap - grid->grid_style.border_bottom_gap;
}

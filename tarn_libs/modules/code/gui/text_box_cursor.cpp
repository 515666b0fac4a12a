// TEXT_BOX's caret and selection: positions in the laid-out grid, the moves
// of the navigation keys, the hit test of a pointer position, and the
// caret and selection marks drawn by the cells.
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/gui/text_box_word.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/core/wm_window.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"

#include <algorithm>
#include <cstring>

namespace
{
    int16_t s16(int32_t v) { return static_cast<int16_t>(v); }

    // Answers 0 for a null grid or a row outside it, so callers may write cells - 1 without a test
    // of their own. The result is then -1, which no column passes, and loops over such a row run
    // zero times.
    int16_t cells_in(const WM_GRID* grid, int32_t row)
    {
        if (grid == nullptr || row < 0 || row >= grid->row_count)
            return 0;
        return grid->rows[static_cast<size_t>(row)]->cell_count;
    }

    // Every read of the grid in this code goes through here, and a null result is how the callers
    // learn that a position has no cell. The cast is unchecked: it relies on the grid holding
    // nothing but TEXT_BOX_WORDs.
    TEXT_BOX_WORD* cell_at(const WM_GRID* grid, int32_t column, int32_t row)
    {
        if (grid == nullptr || row < 0 || row >= grid->row_count || column < 0 || column >= cells_in(grid, row))
            return nullptr;
        return static_cast<TEXT_BOX_WORD*>(grid->get_object(s16(column), s16(row)));
    }

    // One caret place, written twice: chr counts the characters of the cell's text before it, and
    // x is the pixel width of those characters from the cell's left edge. The two must be set
    // together. All fields at -1 mean no position.
    struct POSITION
    {
        int16_t column = -1, row = -1, x = -1;
        int32_t chr = -1;
    };

    // Reading order: row, then column, then character. x is left out because it follows from chr.
    // Two equal positions give false both ways round, which is how update_selection notices that
    // its two ends have met.
    bool before(const POSITION& a, const POSITION& b)
    {
        if (a.row != b.row)
            return a.row < b.row;
        if (a.column != b.column)
            return a.column < b.column;
        return a.chr < b.chr;
    }

    // Steps 3 to 5 of the line moves and the hit test: where the caret goes
    // for a target x inside this cell; false when the target lies right of
    // all the cell's text (a cell widened by justification).
    bool place_in_cell(const WM_GRID* grid, TEXT_BOX_WORD& cell, int16_t column, int16_t row, int32_t target,
                       POSITION& out)
    {
        // Both edges are inclusive pixels, hence the - 1: a cell at x 100 that is 10 wide covers
        // 100 to 109.
        const int32_t left = cell.get_x();
        const int32_t right = left + cell.get_width() - 1;
        // The last cell of a row is its end cell, with a single caret place at its start, whatever
        // part of it was hit. From here on a next column therefore exists, so the column + 1 used
        // below is valid.
        if (column >= cells_in(grid, row) - 1)
        {
            out = {column, row, 0, 0};
            return true;
        }
        const int32_t length = static_cast<int32_t>(std::strlen(cell.text));
        if (length == 0)
        {
            // An empty cell inside a row has two places, its own start and the start of the next
            // cell, and the nearer one wins. For a cell covering 100 to 109, target 104 stays here
            // (4 against 5) and 105 goes to the next cell (5 against 4).
            if (target - left <= right - target)
                out = {column, row, 0, 0};
            else
                out = {s16(column + 1), row, 0, 0};
            return true;
        }
        // Finds the character under the target by measuring ever longer beginnings of the text,
        // then picks the nearer side of it. With left 100 and widths of 8 and 16 for one and two
        // characters, target 110 falls in the second one (108 to 115). It is 2 from the left side
        // and 5 from the right, so the result is chr 1, x 8.
        for (int32_t i = 1; i <= length; ++i)
        {
            const int32_t after = left + cell.get_text_width(i) - 1;
            if (target > after)
                continue;
            const int32_t before_left = left + cell.get_text_width(i - 1);
            const int32_t l = target - before_left;
            const int32_t r = after - target;
            // The place after a cell's last character is always written as the start of the next
            // cell, so chr never equals the length and one place does not get two spellings. In
            // the middle of a character, at equal distances, the caret goes to the right side.
            if (l < r)
                out = {column, row, s16(cell.get_text_width(i - 1)), i - 1};
            else if (i == length)
                out = {s16(column + 1), row, 0, 0};
            else
                out = {column, row, s16(cell.get_text_width(i)), i};
            return true;
        }
        return false;
    }

    // The cell before or after (column, row) in reading order, across row
    // ends; false at either end of the text.
    bool step_cell(const WM_GRID* grid, int16_t& column, int16_t& row, bool forward)
    {
        if (forward)
        {
            if (column < cells_in(grid, row) - 1)
                ++column;
            else if (row < grid->row_count - 1)
            {
                ++row;
                column = 0;
            }
            else
                return false;
        }
        else if (column > 0)
            --column;
        else if (row > 0)
        {
            // If the row above had no cells the column would become -1. cell_at then answers null,
            // and the search in find_nearest_char stops there.
            --row;
            column = s16(cells_in(grid, row) - 1);
        }
        else
            return false;
        return true;
    }

    // The window's is-in-me region, put back however the search ends.
    class REGION_GUARD
    {
    public:
        // Keeps a copy of the region on entry and writes it back in the destructor, so a return or
        // break inside the scope cannot leave the window with the narrowed region. Copying is
        // forbidden because each copy would write the region back once more.
        explicit REGION_GUARD(WM_REGION& region) : region(region), saved(region) {}
        ~REGION_GUARD() { region = saved; }
        REGION_GUARD(const REGION_GUARD&) = delete;
        REGION_GUARD& operator=(const REGION_GUARD&) = delete;

    private:
        WM_REGION& region;
        WM_REGION saved;
    };
}

// The four find_ moves to a start or an end leave the out-parameters alone and return 0 when the
// caret already stands there. A position of -1 also counts as being at the start here, since the
// tests are for less than 1.
uint8_t TEXT_BOX::find_text_start(int16_t column, int16_t row, int16_t, int32_t chr, int16_t& new_column,
                                  int16_t& new_row, int16_t& new_x, int32_t& new_char)
{
    if (row < 1 && column < 1 && chr < 1)
        return 0;
    new_column = new_row = new_x = 0;
    new_char = 0;
    return 1;
}

uint8_t TEXT_BOX::find_line_start(int16_t column, int16_t row, int16_t, int32_t chr, int16_t& new_column,
                                  int16_t& new_row, int16_t& new_x, int32_t& new_char)
{
    // chr is tested as well as the column, so a caret in the middle of the row's first cell still
    // moves to the front of it.
    if (column < 1 && chr < 1)
        return 0;
    new_column = new_x = 0;
    new_row = row;
    new_char = 0;
    return 1;
}

uint8_t TEXT_BOX::find_line_end(int16_t column, int16_t row, int16_t, int32_t, int16_t& new_column, int16_t& new_row,
                                int16_t& new_x, int32_t& new_char)
{
    // The end of a line is the start of its end cell, column cells - 1. For a row that does not
    // exist cells is 0, the comparison is with -1, and the answer is no move.
    const int16_t cells = cells_in(grid, row);
    if (column >= cells - 1)
        return 0;
    new_column = s16(cells - 1);
    new_row = row;
    new_x = 0;
    new_char = 0;
    return 1;
}

uint8_t TEXT_BOX::find_text_end(int16_t column, int16_t row, int16_t, int32_t, int16_t& new_column, int16_t& new_row,
                                int16_t& new_x, int32_t& new_char)
{
    // Without a grid rows is 0, so any position from -1 up passes the test below and the function
    // returns before it computes a row of -1.
    const int16_t rows = grid != nullptr ? grid->row_count : 0;
    if (row >= rows - 1 && column >= cells_in(grid, row) - 1)
        return 0;
    new_row = s16(rows - 1);
    new_column = s16(cells_in(grid, new_row) - 1);
    new_x = 0;
    new_char = 0;
    return 1;
}

namespace
{
    // One step of the caret from the cell it stands in to the position
    // before or after; false where the text ends that way.
    using CELL_STEP = bool (*)(const WM_GRID* grid, TEXT_BOX_WORD& cell, const POSITION& at, POSITION& next);

    bool step_back(const WM_GRID* grid, TEXT_BOX_WORD& cell, const POSITION& at, POSITION& next)
    {
        // Inside a cell the caret goes back one character. The end cell and empty cells have only
        // chr 0, so they fall through to the cell before.
        if (at.column < cells_in(grid, at.row) - 1 && cell.text[0] != '\0' && at.chr > 0)
            next = {at.column, at.row, s16(cell.get_text_width(at.chr - 1)), at.chr - 1};
        else if (at.column > 0)
        {
            TEXT_BOX_WORD* previous = cell_at(grid, at.column - 1, at.row);
            if (previous == nullptr)
                return false;
            // The start of this cell is the same place as the end of the previous one, so one step
            // back must land before that cell's last character. From the cell after "abc" the
            // caret goes to chr 2, not 3. An empty previous cell gives chr 0.
            const int32_t length = static_cast<int32_t>(std::strlen(previous->text));
            const int32_t last = length > 0 ? length - 1 : 0;
            next = {s16(at.column - 1), at.row, s16(previous->get_text_width(last)), last};
        }
        else if (at.row < 1)
            return false;
        else
            next = {s16(cells_in(grid, at.row - 1) - 1), s16(at.row - 1), 0, 0};
        return true;
    }

    bool step_forward(const WM_GRID* grid, TEXT_BOX_WORD& cell, const POSITION& at, POSITION& next)
    {
        const int16_t cells = cells_in(grid, at.row);
        const int32_t length = static_cast<int32_t>(std::strlen(cell.text));
        // The last character of a cell steps to the start of the next cell, not to chr == length,
        // in keeping with place_in_cell. With a length of 3 the places are 0, 1, 2 and then column
        // + 1, chr 0.
        if (at.column < cells - 1 && length > 0 && at.chr < length - 1)
            next = {at.column, at.row, s16(cell.get_text_width(at.chr + 1)), at.chr + 1};
        else if (at.column < cells - 1)
            next = {s16(at.column + 1), at.row, 0, 0};
        else if (at.row >= grid->row_count - 1)
            return false;
        else
            next = {0, s16(at.row + 1), 0, 0};
        return true;
    }

    // Both character moves: steps until the caret lands where it may stand
    // and the text index has changed. skip_empty: an empty cell without a
    // caret is passed over too (moving forward).
    uint8_t char_move(TEXT_BOX& box, CELL_STEP step, bool skip_empty, POSITION at, int16_t& new_column,
                      int16_t& new_row, int16_t& new_x, int32_t& new_char)
    {
        const WM_GRID* grid = box.grid;
        if (grid == nullptr)
            return 0;
        // Each pass moves strictly one way through the grid, so the loop ends at the latest where
        // the step function finds no further place.
        for (;;)
        {
            TEXT_BOX_WORD* cell = cell_at(grid, at.column, at.row);
            if (cell == nullptr)
                return 0;
            POSITION next;
            if (!step(grid, *cell, at, next))
                return 0;
            TEXT_BOX_WORD* landed = cell_at(grid, next.column, next.row);
            if (landed == nullptr)
                return 0;
            int32_t from = -1, to = -1;
            box.get_text_index_from_char(at.column, at.row, at.x, at.chr, from);
            box.get_text_index_from_char(next.column, next.row, next.x, next.chr, to);
            // The out-parameters are written before the landing place is judged. After a return of
            // 0 they may therefore hold a place that was rejected, and callers must look at the
            // result first.
            new_column = next.column;
            new_row = next.row;
            new_x = next.x;
            new_char = next.chr;
            // Neighbouring grid places can stand for the same text index, for example on the two
            // sides of a row end. Stopping there would make a key press appear to do nothing, so
            // the walk goes on until the index differs. A cell with no_caret is passed over in the
            // same loop, but an empty one only when skip_empty is set.
            if ((landed->no_caret && (skip_empty || landed->text[0] != '\0')) || to == from)
            {
                at = next;
                continue;
            }
            return 1;
        }
    }
}

uint8_t TEXT_BOX::find_previous_char(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column,
                                     int16_t& new_row, int16_t& new_x, int32_t& new_char)
{
    // Moving back, an empty no_caret cell is accepted as a landing place as long as the text index
    // changes; find_next_char passes over such cells.
    return char_move(*this, step_back, false, {column, row, x, chr}, new_column, new_row, new_x, new_char);
}

uint8_t TEXT_BOX::find_next_char(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column,
                                 int16_t& new_row, int16_t& new_x, int32_t& new_char)
{
    return char_move(*this, step_forward, true, {column, row, x, chr}, new_column, new_row, new_x, new_char);
}

namespace
{
    using CHAR_STEP = uint8_t (TEXT_BOX::*)(int16_t, int16_t, int16_t, int32_t, int16_t&, int16_t&, int16_t&,
                                            int32_t&);

    // Both word moves: character steps until the first character of a word,
    // an empty cell or a row start; row ends are passed over.
    uint8_t word_move(TEXT_BOX& box, CHAR_STEP step, POSITION at, int16_t& new_column, int16_t& new_row,
                      int16_t& new_x, int32_t& new_char)
    {
        // Tells "no move at all" from "moved, then reached the end of the text". In the second
        // case the last place stepped to is the answer, so the next word from the last word is the
        // end of the text.
        bool first = true;
        for (;;)
        {
            POSITION p;
            if (!(box.*step)(at.column, at.row, at.x, at.chr, p.column, p.row, p.x, p.chr))
                return first ? 0 : 1;
            first = false;
            new_column = p.column;
            new_row = p.row;
            new_x = p.x;
            new_char = p.chr;
            at = p;
            TEXT_BOX_WORD* cell = cell_at(box.grid, p.column, p.row);
            if (cell == nullptr)
                return 1;
            // Empty cells and row starts stop the walk without a look at spaces, except for the
            // row's end cell. A blank line holds only its end cell, so both word moves pass over
            // it.
            if (cell->text[0] == '\0' || (p.column < 1 && p.chr < 1))
            {
                if (p.column == cells_in(box.grid, p.row) - 1)
                    continue;
                return 1;
            }
            POSITION q;
            // The character before is looked up with find_previous_char in both directions, so the
            // walks forward and backward agree on where words begin.
            if (!box.find_previous_char(p.column, p.row, p.x, p.chr, q.column, q.row, q.x, q.chr))
                return 1;
            TEXT_BOX_WORD* q_cell = cell_at(box.grid, q.column, q.row);
            const bool space_before = q_cell != nullptr && q.chr >= 0 &&
                                      q.chr < static_cast<int32_t>(std::strlen(q_cell->text)) &&
                                      q_cell->text[q.chr] == ' ';
            const bool space_here = p.chr >= 0 && p.chr < static_cast<int32_t>(std::strlen(cell->text)) &&
                                    cell->text[p.chr] == ' ';
            // A word begins where a space is followed by something else. In "go home" the walk
            // forward from 0 passes 1 and 2 and stops at 3, and the walk back from 5 passes 4 and
            // stops at 3 too. In a run of spaces only the character after the last one qualifies.
            if (space_before && !space_here)
                return 1;
        }
    }
}

uint8_t TEXT_BOX::find_previous_word(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column,
                                     int16_t& new_row, int16_t& new_x, int32_t& new_char)
{
    return word_move(*this, &TEXT_BOX::find_previous_char, {column, row, x, chr}, new_column, new_row, new_x,
                     new_char);
}

uint8_t TEXT_BOX::find_next_word(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column,
                                 int16_t& new_row, int16_t& new_x, int32_t& new_char)
{
    return word_move(*this, &TEXT_BOX::find_next_char, {column, row, x, chr}, new_column, new_row, new_x, new_char);
}

namespace
{
    // Line moves: the character boundary of the other row nearest to the
    // caret's pixel column.
    uint8_t line_move(const WM_GRID* grid, int16_t column, int16_t row, int16_t x, int16_t target_row,
                      int16_t& new_column, int16_t& new_row, int16_t& new_x, int32_t& new_char)
    {
        TEXT_BOX_WORD* cell = cell_at(grid, column, row);
        if (cell == nullptr)
            return 0;
        // The target is the caret's present pixel column, taken afresh for each move. No earlier
        // column is remembered, so after passing through a row that placed the caret further left,
        // the next move goes on from there.
        const int32_t target = cell->get_x() + x;
        const int16_t cells = cells_in(grid, target_row);
        for (int16_t c = 0; c < cells; ++c)
        {
            TEXT_BOX_WORD* candidate = cell_at(grid, c, target_row);
            if (candidate == nullptr)
                continue;
            const int32_t left = candidate->get_x();
            if (target < left || target > left + candidate->get_width() - 1)
                continue;
            POSITION out;
            // A cell widened by justification can contain the target and still offer no place for
            // it; the search then tries the remaining cells. If none takes the target the caret
            // does not move.
            if (!place_in_cell(grid, *candidate, c, target_row, target, out))
                continue;
            new_column = out.column;
            new_row = out.row;
            new_x = out.x;
            new_char = out.chr;
            return 1;
        }
        return 0;
    }
}

uint8_t TEXT_BOX::find_previous_line(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column,
                                     int16_t& new_row, int16_t& new_x, int32_t& new_char)
{
    if (grid == nullptr)
        return 0;
    // On the first row the move up becomes a move to the line's start, and find_next_line likewise
    // goes to the line's end on the last row. Pressed again there, both return 0.
    if (row < 1)
        return find_line_start(column, row, x, chr, new_column, new_row, new_x, new_char);
    return line_move(grid, column, row, x, s16(row - 1), new_column, new_row, new_x, new_char);
}

uint8_t TEXT_BOX::find_next_line(int16_t column, int16_t row, int16_t x, int32_t chr, int16_t& new_column,
                                 int16_t& new_row, int16_t& new_x, int32_t& new_char)
{
    if (grid == nullptr)
        return 0;
    if (row >= grid->row_count - 1)
        return find_line_end(column, row, x, chr, new_column, new_row, new_x, new_char);
    return line_move(grid, column, row, x, s16(row + 1), new_column, new_row, new_x, new_char);
}

uint8_t TEXT_BOX::find_nearest_char(int16_t x, int16_t y, int16_t& column, int16_t& row, int16_t& x_in_cell,
                                    int32_t& chr)
{
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    if (manager == nullptr || grid == nullptr || grid->row_count < 1)
        return 0;
    WM_REGION* region = manager->get_is_in_me_region(window);
    if (region == nullptr)
        return 0;
    // The visible range comes from the grid and is checked before use, since the rows and cells
    // below are looked up from it.
    const int16_t first = grid->first_visible_row;
    const int16_t last = grid->last_visible_row;
    if (first < 0 || last < first || last >= grid->row_count)
        return 0;
    TEXT_BOX_WORD* first_cell = cell_at(grid, 0, first);
    TEXT_BOX_WORD* first_end = cell_at(grid, cells_in(grid, first) - 1, first);
    TEXT_BOX_WORD* last_end = cell_at(grid, cells_in(grid, last) - 1, last);
    if (first_cell == nullptr || first_end == nullptr || last_end == nullptr)
        return 0;
    // The point is pulled into the visible text, so a pointer beyond the edge, as in a drag, still
    // finds a cell. The sideways limits come from the first visible row: if its cells cover 20 to
    // 219, x 300 becomes 219. The lower limit is the bottom of the last visible row's end cell.
    int32_t px = x, py = y;
    px = std::max<int32_t>(px, first_cell->get_x());
    px = std::min<int32_t>(px, first_end->get_x() + first_end->get_width() - 1);
    py = std::max<int32_t>(py, first_cell->get_y());
    py = std::min<int32_t>(py, last_end->get_y() + last_end->get_height() - 1);

    POSITION hit;
    bool found = false;
    {
        // Cells scrolled out of the grid's inside must not answer.
        REGION_GUARD guard(*region);
        const WM_STYLE_SET& gs = grid->grid_style;
        // The edges are inclusive and leave out the border gaps: a grid at x 10, 100 wide, with a
        // right gap of 2 gets 107 as its right edge. The region is the window manager's own, so it
        // must be back in its old state before anything else tests a hit; the guard's block ends
        // right after the search.
        region->left = s16(grid->get_x() + gs.border_left_gap);
        region->top = s16(grid->get_y() + gs.border_top_gap);
        region->right = s16(grid->get_x() + grid->get_width() - gs.border_right_gap - 1);
        region->bottom = s16(grid->get_y() + grid->get_height() - gs.border_bottom_gap - 1);
        for (int16_t r = first; r <= last && !found; ++r)
        {
            const int16_t cells = cells_in(grid, r);
            for (int16_t c = 0; c < cells && !found; ++c)
            {
                TEXT_BOX_WORD* cell = cell_at(grid, c, r);
                if (cell == nullptr || !cell->is_in_me(s16(px), s16(py)))
                    continue;
                found = place_in_cell(grid, *cell, c, r, px, hit);
            }
        }
    }
    if (!found)
        return 0;
    // This may be the cell after the one under the pointer, because place_in_cell moves on to the
    // next column for a hit near a cell's end. That is why no_caret is tested only now.
    TEXT_BOX_WORD* landed = cell_at(grid, hit.column, hit.row);
    if (landed == nullptr)
        return 0;
    if (!landed->no_caret)
    {
        column = hit.column;
        row = hit.row;
        x_in_cell = hit.x;
        chr = hit.chr;
        return 1;
    }

    // The nearest cell on either side in which the caret may stand,
    // measured in pixels along the text.
    int32_t back_distance = 0, forward_distance = 0;
    // Both distances run from the start of the landed cell to the start of the cell found. Going
    // back, the found cell's own width is therefore included; going forward it is not. With an
    // allowed cell of 30 before and a forbidden one of 12 under the pointer, back is 30 and
    // forward 12, so the cell after is chosen.
    POSITION back_at, forward_at;
    bool back_found = false, forward_found = false;
    {
        int16_t c = hit.column, r = hit.row;
        for (;;)
        {
            if (!step_cell(grid, c, r, false))
                break;
            TEXT_BOX_WORD* cell = cell_at(grid, c, r);
            if (cell == nullptr)
                break;
            back_distance += cell->get_width();
            if (!cell->no_caret)
            {
                back_at = {c, r, 0, 0};
                back_found = true;
                break;
            }
        }
    }
    {
        int16_t c = hit.column, r = hit.row;
        for (;;)
        {
            TEXT_BOX_WORD* current = cell_at(grid, c, r);
            if (current == nullptr)
                break;
            forward_distance += current->get_width();
            if (!step_cell(grid, c, r, true))
                break;
            TEXT_BOX_WORD* cell = cell_at(grid, c, r);
            if (cell == nullptr)
                break;
            if (!cell->no_caret)
            {
                forward_at = {c, r, 0, 0};
                forward_found = true;
                break;
            }
        }
    }
    POSITION chosen;
    if (back_found && forward_found)
    {
        if (back_distance == forward_distance)
            return 0;
        chosen = back_distance < forward_distance ? back_at : forward_at;
    }
    else if (back_found)
        chosen = back_at;
    else if (forward_found)
        chosen = forward_at;
    else
        return 0;
    column = chosen.column;
    row = chosen.row;
    x_in_cell = chosen.x;
    chr = chosen.chr;
    return 1;
}

void TEXT_BOX::get_char_from_text_index(int32_t index, int16_t& column, int16_t& row, int16_t& x, int32_t& chr)
{
    if (grid == nullptr)
        return;
    for (int16_t r = 0; r < grid->row_count; ++r)
    {
        const int16_t cells = cells_in(grid, r);
        for (int16_t c = 0; c < cells; ++c)
        {
            TEXT_BOX_WORD* cell = cell_at(grid, c, r);
            // Both ends of a cell's index range count as inside it, so an index on a border can
            // match two cells. Cells with no_caret never answer.
            if (cell == nullptr || cell->no_caret || cell->start_index > index || index > cell->end_index)
                continue;
            column = c;
            row = r;
            // For a cell that starts at index 10, index 12 gives chr 2 and the pixel width of its
            // first two characters.
            chr = index - cell->start_index;
            x = s16(cell->get_text_width(chr));
            // Leaves only the loop over columns: within a row the first matching cell wins, while
            // a match in a later row overwrites the result.
            break;
        }
    }
}

void TEXT_BOX::get_text_index_from_char(int16_t column, int16_t row, int16_t, int32_t chr, int32_t& index)
{
    // The inverse of get_char_from_text_index: start index 10 and chr 2 give 12. A position
    // without a cell gives -1; chr itself is not checked against the cell's length.
    TEXT_BOX_WORD* cell = cell_at(grid, column, row);
    index = cell != nullptr ? cell->start_index + chr : -1;
}

// Stores the position and scrolls it into view, but draws no caret. The mark sits in the cell, and
// hide_cursor finds that cell through these fields, so it has to run before the move and
// show_cursor after it; otherwise the old cell keeps its caret.
void TEXT_BOX::move_cursor(int16_t column, int16_t row, int16_t x, int32_t chr)
{
    cursor_column = column;
    cursor_row = row;
    cursor_x = x;
    cursor_char = chr;
    if (grid == nullptr || grid->row_count < 1)
        return;
    const WM_STYLE_SET& gs = grid->grid_style;
    const int32_t content = grid->rows.back()->bottom - gs.y_spacing;
    // Only a text taller than the grid's inside is scrolled. The first and last rows go right to
    // the ends of the scroll range; a row between them scrolls only when it is outside the visible
    // rows, so the view stays still while the caret moves within it.
    if (content > grid->get_height() - gs.border_top_gap - gs.border_bottom_gap)
    {
        if (row == 0)
            set_scroll_to_top();
        else if (row == grid->row_count - 1)
            set_scroll_to_bottom();
        else if (row < grid->first_visible_row || row > grid->last_visible_row)
            grid->set_scroll_to_row(row, 0);
    }
    if (flags & FLAG_MULTI_LINE)
        return;
    TEXT_BOX_WORD* cell = cell_at(grid, column, row);
    if (cell == nullptr)
        return;
    // A single-line box slides its one row sideways just far enough to bring the caret back to the
    // edge it crossed. With an inside of 10 to 109 and the caret at 130, change is -21, and the
    // row's x_offset drops by 21.
    const int32_t caret = cell->get_x() + x;
    const int32_t left = grid->get_x() + gs.border_left_gap;
    const int32_t right = grid->get_x() + grid->get_width() - gs.border_right_gap - 1;
    int32_t change = 0;
    if (caret < left)
        change = left - caret;
    else if (caret > right)
        change = right - caret;
    if (change == 0)
        return;
    grid->rows[0]->x_offset = s16(grid->rows[0]->x_offset + change);
    if (grid->shown)
        grid->request_draw(0, 0);
}

void TEXT_BOX::show_cursor()
{
    if (cursor_column < 0)
        return;
    if (TEXT_BOX_WORD* cell = cell_at(grid, cursor_column, cursor_row))
    {
        // The mark is set even in a cell that is not shown; only the request to draw depends on
        // that. In hide_cursor the value -1 takes the mark away.
        cell->caret_x = cursor_x;
        if (cell->shown)
            cell->request_draw(0, 0);
    }
}

void TEXT_BOX::hide_cursor()
{
    if (cursor_column < 0)
        return;
    if (TEXT_BOX_WORD* cell = cell_at(grid, cursor_column, cursor_row))
    {
        cell->caret_x = -1;
        if (cell->shown)
            cell->request_draw(0, 0);
    }
}

// The cursor fields serve as the fixed end and the point as the moving one. With the caret in
// column 3, a point in column 1 selects 1 to 3 and sets cursor_at_selection_start; a later point
// in column 5 with keep 0 selects 3 to 5 and clears it. Only the bounds change here, not the marks
// in the cells.
void TEXT_BOX::update_selection(int16_t column, int16_t row, int16_t x, int32_t chr, uint8_t keep)
{
    const POSITION point{column, row, x, chr};
    const POSITION caret{cursor_column, cursor_row, cursor_x, cursor_char};
    const bool point_first = before(point, caret);
    const bool caret_first = before(caret, point);
    auto set_start = [this](const POSITION& p) {
        selection_start_column = p.column;
        selection_start_row = p.row;
        selection_start_x = p.x;
        selection_start_char = p.chr;
    };
    auto set_end = [this](const POSITION& p) {
        selection_end_column = p.column;
        selection_end_row = p.row;
        selection_end_x = p.x;
        selection_end_char = p.chr;
    };
    if (!has_selection())
    {
        if (point_first)
        {
            set_start(point);
            set_end(caret);
            cursor_at_selection_start = 1;
        }
        else if (caret_first)
        {
            set_start(caret);
            set_end(point);
            cursor_at_selection_start = 0;
        }
        return;
    }
    if (point_first)
    {
        // With keep set only the end on the point's side moves, and the other bound stays as it
        // was instead of being put at the caret.
        set_start(point);
        if (!keep)
            set_end(caret);
        cursor_at_selection_start = 1;
    }
    else if (caret_first)
    {
        set_end(point);
        if (!keep)
            set_start(caret);
        cursor_at_selection_start = 0;
    }
    else
    {
        // Back at the anchor: nothing is selected any more.
        set_start({-1, -1, -1, -1});
        set_end({-1, -1, -1, -1});
        cursor_at_selection_start = 0;
    }
}

// Forgets the bounds only. hide_selection needs them to find the marked cells, so it must run
// first, or those cells stay drawn as selected.
void TEXT_BOX::clear_selection()
{
    if (!has_selection())
        return;
    selection_start_column = selection_start_row = selection_start_x = -1;
    selection_start_char = -1;
    selection_end_column = selection_end_row = selection_end_x = -1;
    selection_end_char = -1;
    cursor_at_selection_start = 0;
}

void TEXT_BOX::select_all()
{
    // A single row with nothing but its end cell has no text to select, and any old selection is
    // dropped.
    if (grid == nullptr || (grid->row_count < 2 && cells_in(grid, 0) < 2))
    {
        clear_selection();
        return;
    }
    selection_start_column = selection_start_row = selection_start_x = 0;
    selection_start_char = 0;
    // The selection ends at the start of the last row's end cell, which is the end of the text.
    // The caret fields are not touched.
    selection_end_row = s16(grid->row_count - 1);
    selection_end_column = s16(cells_in(grid, selection_end_row) - 1);
    selection_end_x = 0;
    selection_end_char = 0;
    cursor_at_selection_start = 0;
}

namespace
{
    // Every selected cell with the span it draws selected.
    template <typename VISIT>
    void walk_selection(const TEXT_BOX& box, VISIT visit)
    {
        // The bounds are inclusive. From row 1, column 2 to row 3, column 4 it visits row 1 from
        // column 2 to its end cell, all of row 2, and columns 0 to 4 of row 3. Showing and hiding
        // share this walk, so with unchanged bounds they reach the same cells.
        for (int16_t r = box.selection_start_row; r <= box.selection_end_row; ++r)
        {
            const int16_t from = r == box.selection_start_row ? box.selection_start_column : 0;
            const int16_t to = r == box.selection_end_row ? box.selection_end_column : s16(cells_in(box.grid, r) - 1);
            for (int16_t c = from; c <= to; ++c)
            {
                TEXT_BOX_WORD* cell = cell_at(box.grid, c, r);
                if (cell == nullptr)
                    continue;
                const bool is_start = r == box.selection_start_row && c == box.selection_start_column;
                const bool is_end = r == box.selection_end_row && c == box.selection_end_column;
                // A cell between the bounds is selected over its full width, pixels 0 to width -
                // 1. The two tests below are independent because one cell can hold both the start
                // and the end.
                int16_t start_x = 0, end_x = s16(cell->get_width() - 1);
                if (is_start)
                    start_x = box.selection_start_x;
                if (is_end)
                    end_x = box.selection_end_x;
                visit(*cell, start_x, end_x);
            }
        }
    }
}

void TEXT_BOX::show_selection()
{
    if (!has_selection())
        return;
    walk_selection(*this, [](TEXT_BOX_WORD& cell, int16_t start_x, int16_t end_x) {
        cell.selection_start_x = start_x;
        cell.selection_end_x = end_x;
        if (cell.shown)
            cell.request_draw(0, 0);
    });
}

void TEXT_BOX::hide_selection()
{
    if (!has_selection())
        return;
    walk_selection(*this, [](TEXT_BOX_WORD& cell, int16_t, int16_t) {
        // -1 in both fields is the cell's state without a selected span.
        cell.selection_start_x = cell.selection_end_x = -1;
        if (cell.shown)
            cell.request_draw(0, 0);
    });
}

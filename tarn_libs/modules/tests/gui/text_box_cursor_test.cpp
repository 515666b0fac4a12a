// TEXT_BOX's caret positions: the navigation moves on a fixed-width layout,
// the hit test from a window point, text index round trips and the
// selection's transitions.
#include "tarn_libs/modules/tests/gui/text_box_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    class TextBoxCursor : public TEXT_BOX_TEST
    {
    protected:
        // The base set-up runs before the skin is added, so each test starts with a skin in place.
        // A test that needs another one clears the store first.
        void SetUp() override
        {
            TEXT_BOX_TEST::SetUp();
            add_text_box_skin();
        }
    };

    using MOVE = uint8_t (TEXT_BOX::*)(int16_t, int16_t, int16_t, int32_t, int16_t&, int16_t&, int16_t&, int32_t&);

    // A start position, and the position expected after the move. The to_ fields count just where
    // moves is true; the rows that stay put hold zeros there, and these are not compared.
    struct MOVE_CASE
    {
        MOVE move;
        const char* name;
        int16_t column, row;
        int32_t chr;
        bool moves;
        int16_t to_column, to_row;
        int32_t to_char;
        const char* why;
    };

    // Puts a position into one text, so that a failed comparison shows column, row and character
    // together.
    std::string where(int c, int r, long ch)
    {
        return "(" + std::to_string(c) + "," + std::to_string(r) + "," + std::to_string(ch) + ")";
    }

    // The pixel width of the cell's text before the character, which the moves take beside the
    // character index. The cell is used without a null check, so column and row must exist in the
    // grid.
    int16_t x_of(TEXT_BOX& box, int16_t column, int16_t row, int32_t chr)
    {
        auto* cell = static_cast<TEXT_BOX_WORD*>(box.grid->get_object(column, row));
        return static_cast<int16_t>(cell->get_text_width(chr));
    }
}

TEST_F(TextBoxCursor, NavigationMovesOnTwoRows)
{
    // Row 0: "one" " " "two" end; row 1: "three" end.
    TEXT_BOX* box = make_box("one two\nthree", TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_EDITABLE, 40);
    // row_texts ends each cell with '|', so this row has four cells: "one", a space, "two" and the
    // empty end cell in column 3. The table below relies on these columns, hence the assertion.
    ASSERT_EQ(row_texts(*box, 0), "one| |two||");
    ASSERT_EQ(row_texts(*box, 1), "three||");
    using T = TEXT_BOX;
    // The place between two cells is written as the start of the later one: stepping on from
    // (0,0,2) gives (1,0,0) and never (0,0,3). Vertical moves go by pixels. The space in row 0
    // begins three characters in, so the move down lands on character 3 of "three", and the move
    // up from there returns to the space.
    const MOVE_CASE cases[] = {
        {&T::find_next_char, "next char", 0, 0, 1, true, 0, 0, 2, "inside a word"},
        {&T::find_next_char, "next char", 0, 0, 2, true, 1, 0, 0, "no position after a cell's last character"},
        {&T::find_next_char, "next char", 2, 0, 2, true, 3, 0, 0, "into the row's end cell"},
        {&T::find_next_char, "next char", 3, 0, 0, true, 0, 1, 0, "from a row end to the next row's start"},
        {&T::find_next_char, "next char", 1, 1, 0, false, 0, 0, 0, "at the text end"},
        {&T::find_previous_char, "previous char", 1, 0, 0, true, 0, 0, 2, "to the last character of the cell before"},
        {&T::find_previous_char, "previous char", 0, 1, 0, true, 3, 0, 0, "from a row start to the row end above"},
        {&T::find_previous_char, "previous char", 0, 0, 0, false, 0, 0, 0, "at the text start"},
        {&T::find_next_word, "next word", 0, 0, 1, true, 2, 0, 0, "over the space to the next word"},
        {&T::find_next_word, "next word", 2, 0, 1, true, 0, 1, 0, "passes the row end, stops at the row start"},
        {&T::find_next_word, "next word", 1, 1, 0, false, 0, 0, 0, "at the text end"},
        {&T::find_previous_word, "previous word", 2, 0, 1, true, 2, 0, 0, "to the start of its own word"},
        {&T::find_previous_word, "previous word", 2, 0, 0, true, 0, 0, 0, "from a word start to the word before"},
        {&T::find_previous_word, "previous word", 0, 1, 0, true, 2, 0, 0, "passes the row end above"},
        {&T::find_previous_word, "previous word", 0, 0, 0, false, 0, 0, 0, "at the text start"},
        {&T::find_next_line, "next line", 1, 0, 0, true, 0, 1, 3, "the same pixel column below"},
        {&T::find_next_line, "next line", 0, 1, 2, true, 1, 1, 0, "last row: to its end"},
        {&T::find_next_line, "next line", 1, 1, 0, false, 0, 0, 0, "last row, at its end"},
        {&T::find_previous_line, "previous line", 0, 1, 3, true, 1, 0, 0, "the same pixel column above"},
        {&T::find_previous_line, "previous line", 2, 0, 1, true, 0, 0, 0, "first row: to its start"},
        {&T::find_previous_line, "previous line", 0, 0, 0, false, 0, 0, 0, "first row, at its start"},
        {&T::find_line_start, "line start", 2, 0, 1, true, 0, 0, 0, "to the row start"},
        {&T::find_line_start, "line start", 0, 1, 0, false, 0, 0, 0, "already there"},
        {&T::find_line_end, "line end", 0, 0, 0, true, 3, 0, 0, "to the end cell"},
        {&T::find_line_end, "line end", 3, 0, 0, false, 0, 0, 0, "already there"},
        {&T::find_text_start, "text start", 0, 1, 2, true, 0, 0, 0, "to the text start"},
        {&T::find_text_start, "text start", 0, 0, 0, false, 0, 0, 0, "already there"},
        {&T::find_text_end, "text end", 0, 0, 0, true, 1, 1, 0, "to the end cell of the last row"},
        {&T::find_text_end, "text end", 1, 1, 0, false, 0, 0, 0, "already there"},
    };
    for (const MOVE_CASE& c : cases)
    {
        // -9 is no valid position, so an output the move forgot to write fails the comparison.
        int16_t column = -9, row = -9, x = -9;
        int32_t chr = -9;
        const uint8_t moved =
            (box->*c.move)(c.column, c.row, x_of(*box, c.column, c.row, c.chr), c.chr, column, row, x, chr);
        const std::string label = std::string(c.name) + " from " + where(c.column, c.row, c.chr) + ": " + c.why;
        ASSERT_EQ(moved != 0, c.moves) << label;
        // On a move that returns false just the return value is checked; nothing is claimed about
        // the outputs.
        if (!c.moves)
            continue;
        EXPECT_EQ(where(column, row, chr), where(c.to_column, c.to_row, c.to_char)) << label;
        EXPECT_EQ(x, x_of(*box, column, row, chr)) << label << ": x is the width before the character";
    }
}

TEST_F(TextBoxCursor, VerticalMoveIntoNoCellDoesNotMove)
{
    // Centred lines: the short second row starts right of the first row's
    // start, so a caret at the very left has no cell below it.
    store->clear();
    add_text_box_skin(0);
    TEXT_BOX* box = make_box("abcdefgh\nab", TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_EDITABLE, 8);
    ASSERT_EQ(box->grid->row_count, 2);
    int16_t column = -9, row = -9, x = -9;
    int32_t chr = -9;
    // With centred lines "ab" is six characters shorter than the first row and so starts three
    // characters in. Position 0 has nothing beneath it, while position 4 lies over "ab".
    EXPECT_FALSE(box->find_next_line(0, 0, 0, 0, column, row, x, chr));
    EXPECT_TRUE(box->find_next_line(0, 0, x_of(*box, 0, 0, 4), 4, column, row, x, chr)) << "the middle has cells";
}

TEST_F(TextBoxCursor, TextIndexRoundTripAndRowBoundary)
{
    TEXT_BOX* box = make_box("one two\nthree", TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_EDITABLE, 40);
    // Seven characters, one line feed and five characters make 13, and the position after the last
    // character counts too. Index 7 is the end of row 0 and index 8 the start of row 1.
    for (int32_t index = 0; index <= 13; ++index)
    {
        int16_t column = -1, row = -1, x = -1;
        int32_t chr = -1;
        box->get_char_from_text_index(index, column, row, x, chr);
        // Preset to -2 because -1 is what the call itself writes when it finds no cell.
        int32_t back = -2;
        box->get_text_index_from_char(column, row, x, chr, back);
        EXPECT_EQ(back, index) << "index " << index;
    }
    // A word wrapped over rows: index 4 ends row 0 and starts row 1.
    TEXT_BOX* wrapped = make_box("abcdefghij", TEXT_BOX::FLAG_MULTI_LINE, 4);
    int16_t column = -1, row = -1, x = -1;
    int32_t chr = -1;
    wrapped->get_char_from_text_index(4, column, row, x, chr);
    EXPECT_EQ(where(column, row, chr), where(0, 1, 0)) << "the later row wins";
    // A marker to show that an index beyond the text leaves the output alone. The opposite
    // direction differs: for a column that does not exist it writes -1.
    column = 7;
    wrapped->get_char_from_text_index(99, column, row, x, chr);
    EXPECT_EQ(column, 7) << "no cell holds the index: nothing written";
    int32_t index = 0;
    wrapped->get_text_index_from_char(9, 0, 0, 0, index);
    EXPECT_EQ(index, -1);
}

TEST_F(TextBoxCursor, NearestCharUnderThePointer)
{
    TEXT_BOX* box = make_box("one two\nthree", TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_SELECTABLE, 40, 6);
    pass();
    auto* one = static_cast<TEXT_BOX_WORD*>(box->grid->get_object(0, 0));
    auto* three = static_cast<TEXT_BOX_WORD*>(box->grid->get_object(0, 1));
    // Two pixels below the top of each cell, so that the point lies inside its row.
    const int16_t y0 = static_cast<int16_t>(one->get_y() + 2), y1 = static_cast<int16_t>(three->get_y() + 2);
    const int16_t left = one->get_x();
    const int a = advance;
    struct HIT
    {
        int px, py;
        bool found;
        int column, row;
        long chr;
        const char* why;
    };
    // The caret goes to the nearer edge of the character under the point. One pixel before the end
    // of 'o' it lands behind it, at character 1. One pixel before the end of "one" the place
    // behind the last character is the start of the next cell, (1,0,0). Points outside the text
    // are drawn to the closest row and cell instead of failing.
    const HIT cases[] = {
        {left + 1, y0, true, 0, 0, 0, "left half of 'o'"},
        {left + a - 1, y0, true, 0, 0, 1, "right half of 'o'"},
        {left + 3 * a - 1, y0, true, 1, 0, 0, "right half of the cell's last character: the next cell"},
        {left + 30 * a, y0, true, 3, 0, 0, "right of the text: the end cell"},
        {left + 30 * a, y1, true, 1, 1, 0, "right of the last row's text: its end cell"},
        {left + 1, y1 + 200, true, 0, 1, 0, "below the last row: treated as in it"},
        {left - 50, y0 - 50, true, 0, 0, 0, "above and left: clamped to the first cell"},
    };
    for (const HIT& c : cases)
    {
        int16_t column = -9, row = -9, x = -9;
        int32_t chr = -9;
        const uint8_t found = box->find_nearest_char(static_cast<int16_t>(c.px), static_cast<int16_t>(c.py), column,
                                                     row, x, chr);
        ASSERT_EQ(found != 0, c.found) << c.why;
        if (c.found)
        {
            EXPECT_EQ(where(column, row, chr), where(c.column, c.row, c.chr)) << c.why;
        }
    }
    // The window's region is put back after every search.
    WM_REGION* region = manager->get_is_in_me_region(0);
    // A copy by value, since region points to the live object that the search may change.
    const WM_REGION before = *region;
    int16_t column = 0, row = 0, x = 0;
    int32_t chr = 0;
    box->find_nearest_char(static_cast<int16_t>(left + 1), y0, column, row, x, chr);
    EXPECT_EQ(region->left, before.left);
    EXPECT_EQ(region->top, before.top);
    EXPECT_EQ(region->right, before.right);
    EXPECT_EQ(region->bottom, before.bottom);
}

TEST_F(TextBoxCursor, NearestCharAroundCellsWithoutCaret)
{
    // "a" then seven cells the caret may not enter, then "cd": the cells'
    // widths decide which side is nearer.
    TEXT_BOX* box = make_box("a x y z cd", TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_SELECTABLE, 40, 6);
    pass();
    ASSERT_EQ(row_texts(*box, 0), "a| |x| |y| |z| |cd||");
    auto cell = [&](int16_t c) { return static_cast<TEXT_BOX_WORD*>(box->grid->get_object(c, 0)); };
    // Columns 1 to 7 are closed to the caret, which leaves "a" in column 0, "cd" in column 8 and
    // the end cell behind it.
    for (int16_t c = 1; c <= 7; ++c)
        cell(c)->no_caret = 1;
    const int16_t y = static_cast<int16_t>(cell(0)->get_y() + 2);
    struct HIT
    {
        int16_t column;
        bool found;
        int to_column;
        const char* why;
    };
    // The cells in between are one character wide, so with a fixed-width font distances can be
    // counted in cells. Column 2 is two from "a" and six from "cd", column 6 is the reverse, and
    // column 4 is four from both, which the search answers with false.
    const HIT cases[] = {
        {2, true, 0, "two cells back, six forward: 'a'"},
        {6, true, 8, "nearer to 'cd'"},
        {4, false, 0, "equal distances: no move"},
    };
    for (const HIT& c : cases)
    {
        int16_t column = -9, row = -9, x = -9;
        int32_t chr = -9;
        const uint8_t found = box->find_nearest_char(static_cast<int16_t>(cell(c.column)->get_x() + 1), y, column,
                                                     row, x, chr);
        ASSERT_EQ(found != 0, c.found) << c.why;
        if (c.found)
        {
            EXPECT_EQ(where(column, row, chr), where(c.to_column, 0, 0)) << c.why;
        }
    }
}

TEST_F(TextBoxCursor, NoGridOrNoRowsFindsNothing)
{
    TEXT_BOX* box = make_box("ab", TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_SELECTABLE, 10);
    pass();
    WM_GRID* grid = box->grid;
    // The grid is taken away only for the one call and put back afterwards. The check in between
    // is an EXPECT, which carries on after a failure, so the box gets its grid back either way.
    box->grid = nullptr;
    int16_t column = -9, row = -9, x = -9;
    int32_t chr = -9;
    EXPECT_FALSE(box->find_nearest_char(30, 30, column, row, x, chr));
    box->grid = grid;
}

TEST_F(TextBoxCursor, SelectionFollowsThePointFromTheAnchor)
{
    TEXT_BOX* box = make_box("one two three", TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_SELECTABLE, 40);
    // Writes the selection as "start-end" followed by the side the cursor is on, or "none".
    auto selection = [&] {
        if (!box->has_selection())
            return std::string("none");
        return where(box->selection_start_column, box->selection_start_row, box->selection_start_char) + "-" +
               where(box->selection_end_column, box->selection_end_row, box->selection_end_char) +
               (box->cursor_at_selection_start ? " start" : " end");
    };
    box->move_cursor(2, 0, x_of(*box, 2, 0, 1), 1);  // anchor inside "two"
    struct STEP
    {
        int16_t column;
        int32_t chr;
        uint8_t keep;
        const char* expected;
        const char* why;
    };
    // The steps build on one another on the same box, so their order matters. Step three leaves
    // the start at (0,0,1). Step four goes past the anchor with keep set, so that start remains;
    // without keep the selection would begin at the anchor (2,0,1), as it does in step two.
    const STEP steps[] = {
        {2, 1, 0, "none", "the anchor itself selects nothing"},
        {4, 2, 0, "(2,0,1)-(4,0,2) end", "after the anchor: the end moves"},
        {0, 1, 0, "(0,0,1)-(2,0,1) start", "before the anchor: the start moves, the end back to the anchor"},
        {4, 0, 1, "(0,0,1)-(4,0,0) end", "keep: the start stays"},
        {2, 1, 0, "none", "back to the anchor: cleared"},
    };
    for (const STEP& s : steps)
    {
        box->update_selection(s.column, 0, x_of(*box, s.column, 0, s.chr), s.chr, s.keep);
        EXPECT_EQ(selection(), s.expected) << s.why;
    }
    box->select_all();
    // The five cells "one", space, "two", space and "three" come before the end cell, which is
    // therefore column 5.
    EXPECT_EQ(selection(), "(0,0,0)-(5,0,0) end");
    box->show_selection();
    auto* two = static_cast<TEXT_BOX_WORD*>(box->grid->get_object(2, 0));
    // Showing the selection writes a pixel range into each covered cell. "two" is covered
    // completely, from 0 to its width less one, so the end is inclusive. Hiding puts the start
    // back to -1, the mark for no selection in the cell.
    EXPECT_EQ(two->selection_start_x, 0);
    EXPECT_EQ(two->selection_end_x, two->get_width() - 1);
    box->hide_selection();
    EXPECT_EQ(two->selection_start_x, -1);
    box->clear_selection();
    EXPECT_EQ(selection(), "none");

    TEXT_BOX* empty = make_box("", TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_SELECTABLE, 40);
    // With no text, start and end would be the same place, and that counts as no selection.
    empty->select_all();
    EXPECT_FALSE(empty->has_selection()) << "select all on an empty box";
}

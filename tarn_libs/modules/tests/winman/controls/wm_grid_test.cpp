// The grid: column layout from ratios, new rows and the scroll position,
// cells that are not taken or are added again, deleting rows, the
// scrollbar's steps, the fixed top row, keeping the focus in view, filler
// lines and slack, the scrollbar appearing, the header never painted over,
// stripes, arrow keys, the drag auto-scroll across the clock's wrap, row
// selection, dividers, and Tab over cells of rows in view.
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"

#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_check_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_image.h"
#include "tarn_libs/modules/code/winman/controls/wm_list_box.h"
#include "tarn_libs/modules/tests/winman/controls/wm_control_fixture.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace
{
    // Counts the calls of heard, which the grids get as their callback. SetUp sets it back to 0
    // because it outlives a single test, and the row selection test reads it to tell one call from
    // several.
    int calls = 0;
    WM_MESG heard(WM_SCREEN_OBJECT*, void*, void*)
    {
        ++calls;
        return 0;
    }

    // The four colours differ from each other so that one pixel read back from the screen tells
    // which layer painted it. They are written as alpha, red, green, blue, and all four are
    // opaque.
    constexpr uint32_t PAGE = 0xFF204060;   // the page background
    constexpr uint32_t GRID_BG = 0xFF000080;
    constexpr uint32_t HEADER = 0xFFFF0000;
    constexpr uint32_t ROW = 0xFF00C000;

    // A cell that says it is being dragged while told so.
    class DRAGGED : public PROBE
    {
    public:
        using PROBE::PROBE;
        // Answers from a plain flag, so a test can start and end the dragged state by itself,
        // apart from the mouse button that it presses and releases separately.
        uint8_t is_dragging() override { return dragging; }
        uint8_t dragging = 0;
    };

    // The grid at (100, 50), 200 x 102: borders of 1, so the body is
    // 101 .. 298 across and 51 .. 150 down (V = 100); rows of 20 without
    // spacing; a scrollbar 15 wide.
    class Grid : public CONTROL_TEST
    {
    protected:
        void SetUp() override
        {
            CONTROL_TEST::SetUp();
            pass();
            calls = 0;
            plain_style(gstyle, 1);
            // With no gaps and no spacing, the distance from row to row is exactly the row height.
            // Five rows of 20 then fill the body of 100, and the numbers in the tests below follow
            // from that.
            gstyle.cell_left_gap = gstyle.cell_right_gap = gstyle.cell_top_gap = gstyle.cell_bottom_gap = 0;
            gstyle.x_spacing = gstyle.y_spacing = 0;
            gstyle.grid_scrollbar_width = 15;
            gstyle.highlight_colour = COLOUR(0xFFFFFF00);
            gstyle.flags = 0;
            // Keys are process-wide: none is left over from another test.
            KEYBOARD::code = KEY_NONE;
            // A key still marked as held would act on the grid in the first pass of the next test,
            // so the whole table is cleared along with the last key code.
            std::fill(std::begin(KEYBOARD::key_value), std::end(KEYBOARD::key_value), 0);
            plain_style(sstyle, 0);
            sstyle.bg_colour = COLOUR(0xFF404040);
            sstyle.active_colour = COLOUR(0xFFE0E000);
            sstyle.fg_colour = COLOUR(0xFFC0C0C0);
            sstyle.scrollbar_slider_width = 10;
            sstyle.flags = 0;
        }

        // Makes a grid with inclusive corners: a height of 102 gives a bottom edge of 50 + 102 - 1
        // = 151, and the body is two pixels less. Tests that need other flags or gaps change
        // gstyle before calling this, since the style is handed over in setup. The area gets the
        // grid, and no test deletes it.
        WM_GRID* make(int16_t height = 102, int16_t columns = 1, const int16_t* ratios = nullptr)
        {
            auto* g = new WM_GRID(1, heard, nullptr, nullptr, 0);
            g->setup(100, 50, 299, static_cast<int16_t>(50 + height - 1), columns, ratios, gstyle, sstyle);
            // Set before any row is added, so the rows come out 20 high. A test that wants another
            // height changes it on the returned grid before filling it.
            g->row_height = 20;
            area(0).add_object(g, 0);
            return g;
        }
        // Puts a probe of one pixel into a cell and leaves its place and size to the grid. The
        // probe may take the focus, which the Tab and arrow key tests need. Once add_object
        // returns the object it belongs to the grid, which deletes it when the cell is replaced or
        // the row is deleted.
        PROBE* cell(WM_GRID& g, int16_t column, int16_t row, uint32_t colour = ROW)
        {
            auto* p = new PROBE(0, 0, 1, 1, COLOUR(colour), "r" + std::to_string(row));
            p->allowed_focus = 1;
            EXPECT_EQ(g.add_object(column, row, p), p);
            return p;
        }
        // Fills column 0 from row 0 down, so the index in the returned list equals the row number.
        // That holds until rows are deleted: afterwards the pointers of deleted rows dangle and
        // the later ones sit further up in the grid.
        std::vector<PROBE*> fill(WM_GRID& g, int count)
        {
            std::vector<PROBE*> made;
            for (int r = 0; r < count; ++r)
                made.push_back(cell(g, 0, static_cast<int16_t>(r)));
            return made;
        }
        // The scroll value runs against the reading direction: it is the maximum minus the content
        // pixels scrolled out above the body. With 10 rows the maximum is 100, so 100 shows row 0
        // on top, 80 shows row 1 on top, and 0 is the end.
        int32_t value(const WM_GRID& g) const { return g.scroll_position.value.l; }
        int32_t maximum(const WM_GRID& g) const { return g.scroll_position.maximum.l; }
        WM_SCREEN_OBJECT* focal() { return manager->get_focal_object(0); }

        WM_STYLE_SET gstyle, sstyle;
    };

    TEST(GridRow, ColumnsFromRatiosWithAndWithoutTheScrollbar)
    {
        // Positive ratios are shares and negative ones are fixed widths in pixels. In the first
        // case borders of 1 leave 198; less the fixed 40 that is 158, and a third of it, rounded
        // down, is 52. The cells are 1 to 52, 53 to 92, and the rest up to 198. With the bar's 15
        // taken off, 143 remain to share, so the first cell is 47 wide.
        struct CASE
        {
            const char* why;
            int16_t width;
            std::vector<int16_t> ratios;
            // The gaps and the spacing count only between cells. In the second case 98 pixels are
            // usable and 3 + 1 + 2 = 6 lie between the two cells, so each is (98 - 6) / 2 = 46
            // wide: 1 to 46 and 53 to 98. With the bar 77 are left, and the last cell gets the odd
            // pixel.
            int16_t cell_gap_left, cell_gap_right, x_spacing;
            std::vector<std::pair<int, int>> plain, with_bar;
        } cases[] = {
            {"shares and a fixed 40: the last cell takes the rest", 200, {1, -40, 2}, 0, 0, 0,
             {{1, 52}, {53, 92}, {93, 198}}, {{1, 47}, {48, 87}, {88, 183}}},
            {"gaps and spacing between two equal shares", 100, {1, 1}, 2, 3, 1, {{1, 46}, {53, 98}}, {{1, 38}, {45, 83}}},
            {"three equal shares round cumulatively", 101, {1, 1, 1}, 0, 0, 0, {{1, 33}, {34, 66}, {67, 99}},
             {{1, 28}, {29, 56}, {57, 84}}},
            {"a cell squeezed to nothing keeps one pixel", 30, {-40, 1}, 0, 0, 0, {{1, 40}, {41, 41}},
             {{1, 40}, {41, 41}}},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            WM_STYLE_SET style;
            style.border_left_gap = style.border_right_gap = 1;
            style.cell_left_gap = c.cell_gap_left;
            style.cell_right_gap = c.cell_gap_right;
            style.x_spacing = c.x_spacing;
            style.grid_scrollbar_width = 15;
            WM_GRID_ROW row;
            // The row works out its layout without a grid around it. Both variants are computed in
            // this one call, so a grid can switch between them when its scrollbar comes or goes.
            row.set_layout(c.width, static_cast<int16_t>(c.ratios.size()), c.ratios.data(), style);
            ASSERT_EQ(row.cell_count, static_cast<int16_t>(c.ratios.size()));
            for (size_t i = 0; i < c.ratios.size(); ++i)
            {
                // The first index chooses the layout: 0 is without the scrollbar, 1 is with it.
                // Both ends of a cell are inclusive.
                EXPECT_EQ(row.cell_x1[0][i], c.plain[i].first) << "cell " << i;
                EXPECT_EQ(row.cell_x2[0][i], c.plain[i].second) << "cell " << i;
                EXPECT_EQ(row.cell_x1[1][i], c.with_bar[i].first) << "cell " << i << " with the bar";
                EXPECT_EQ(row.cell_x2[1][i], c.with_bar[i].second) << "cell " << i << " with the bar";
            }
            // Left without a value on purpose of the check below: get_coords has to write all four
            // even for a column it refuses, and their bitwise OR is zero only when each of them is
            // zero.
            int16_t x1, y1, x2, y2;
            row.get_coords(static_cast<int16_t>(c.ratios.size()), 0, x1, y1, x2, y2);
            EXPECT_EQ(x1 | y1 | x2 | y2, 0) << "a column out of range is all zero";
        }
    }

    TEST_F(Grid, NewRowsKeepRowZeroOnTopAndCountTheRowsInView)
    {
        WM_GRID* g = make();
        fill(*g, 10);
        EXPECT_EQ(g->row_count, 10);
        // Ten rows of 20 make 200 of content, and the body shows 100 of it, so 100 is the furthest
        // the content can move.
        EXPECT_EQ(maximum(*g), 100) << "200 of content in a body of 100";
        EXPECT_EQ(value(*g), 100) << "the maximum shows row 0 at the top";
        EXPECT_EQ(g->first_visible_row, 0);
        EXPECT_EQ(g->last_visible_row, 5) << "row 5's top lies on the body's bottom edge";
        pass();
        EXPECT_EQ(g->last_visible_row, 5);
        // last_visible_row and is_row_visible answer different questions. The first may name a row
        // that merely touches the body's edge, here row 5 with its top at 51 + 5 * 20 = 151, one
        // pixel past the body. The second holds only for a row that lies wholly in the body.
        EXPECT_TRUE(g->is_row_visible(4));
        EXPECT_FALSE(g->is_row_visible(5)) << "only part of it shows";
        int32_t y1 = 0, y2 = 0;
        ASSERT_TRUE(g->get_row_y_pos(5, y1, y2));
        EXPECT_EQ(y1, 151);
        EXPECT_EQ(y2, 170);
    }

    TEST_F(Grid, ContentTallerThan32767PixelsScrollsToItsLastRow)
    {
        WM_GRID* g = make();
        // 2000 rows of 20 are 40000 pixels, more than a signed 16-bit number holds, so content
        // positions need 32 bits even though the screen positions of the objects are small.
        for (int16_t r = 0; r < 2000; ++r)
            g->add_object(0, r, new WM_SCREEN_OBJECT(1, nullptr, nullptr, nullptr, 0));
        EXPECT_EQ(maximum(*g), 2000 * 20 - 100);
        g->set_scroll_to_position(0);
        pass();
        EXPECT_EQ(g->first_visible_row, 1995);
        EXPECT_EQ(g->last_visible_row, 1999);
        EXPECT_TRUE(g->is_row_visible(1999));
        // The last row starts at 39980 in the content. With 39900 scrolled out it lands at 51 + 80
        // = 131 and ends at 150, the last line of the body.
        EXPECT_EQ(g->get_object(0, 1999)->y, 131) << "the last row sits on the body's bottom";
    }

    // The row count is 16 bits: row 32766 is the last one it can hold, and
    // a row beyond it is refused at once, with nothing made (a floating
    // menu's or list box's 32768th entry asks for it).
    TEST_F(Grid, RowsBeyondWhatTheCountCanHoldAreRefused)
    {
        WM_GRID* g = make();
        auto* refused = new PROBE(0, 0, 1, 1, COLOUR(ROW), "refused");
        // Row 32767 would need a count of 32768, one more than a signed 16-bit count can hold. The
        // refusal has to come before any row is made, which the two checks after it confirm.
        EXPECT_EQ(g->add_object(0, INT16_MAX, refused), nullptr) << "an empty grid";
        EXPECT_EQ(g->row_count, 0);
        EXPECT_TRUE(g->rows.empty());

        // One object in a far row makes all the rows before it as well, so this single call takes
        // the count from 0 to 32767 and leaves the others with empty cells.
        PROBE* last = cell(*g, 0, INT16_MAX - 1);
        EXPECT_EQ(g->row_count, INT16_MAX);
        EXPECT_EQ(g->get_object(0, INT16_MAX - 1), last);

        EXPECT_EQ(g->add_object(0, INT16_MAX, refused), nullptr) << "a full grid";
        EXPECT_EQ(g->row_count, INT16_MAX);
        EXPECT_EQ(g->rows.size(), static_cast<size_t>(INT16_MAX));
        // The same probe was offered twice and refused twice. A refused object stays with the
        // caller, which is why the test has to delete it itself.
        EXPECT_TRUE(PROBE::is_alive(refused)) << "the caller keeps what was not taken";
        delete refused;
    }

    TEST_F(Grid, AListBoxTakesItsCellLikeTheOtherControls)
    {
        WM_GRID* g = make(102, 2);
        // The label in column 0 serves as the measure: the list box must get the same top and
        // height from the shared row, and a place further right from its own column.
        WM_SCRIPT* label = g->add_script(0, 0, "Size", gstyle);
        ASSERT_NE(label, nullptr);
        const char* lines[] = {"Small", "Large"};
        WM_LIST_BOX* list = g->add_list_box(1, 0, 0, 1, lines, 2, "", gstyle, gstyle, gstyle, gstyle, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(g->get_object(1, 0), list);
        EXPECT_EQ(list->y, label->y) << "the same row";
        EXPECT_EQ(list->height, label->height);
        EXPECT_GT(list->x, label->x) << "the second column";
        EXPECT_EQ(list->window, g->window);
        // A cell that does not exist: nothing made, nothing left behind.
        EXPECT_EQ(g->add_list_box(4, 0, 0, 0, lines, 2, "", gstyle, gstyle, gstyle, gstyle, nullptr, nullptr,
                                  nullptr, nullptr, nullptr),
                  nullptr);
        pass();
    }

    TEST_F(Grid, ACellOutsideTheRowIsNotTakenAndTheCellsOwnObjectSurvivesBeingAddedAgain)
    {
        WM_GRID* g = make(102, 2);
        PROBE* first = cell(*g, 0, 0);

        // The caller keeps what the grid did not take (ASan sees a leak
        // otherwise).
        auto* outside = new PROBE(0, 0, 1, 1, COLOUR(ROW), "outside");
        EXPECT_EQ(g->add_object(2, 0, outside), nullptr);
        EXPECT_EQ(g->get_object(2, 0), nullptr);
        EXPECT_TRUE(PROBE::is_alive(outside));
        delete outside;
        // Row 1 does not exist yet and column 5 never will in a grid of two columns. The count
        // staying at 1 shows that the column is checked before a row is added for it.
        EXPECT_EQ(g->add_script(5, 1, "x", gstyle), nullptr) << "nothing is made for a cell that does not exist";
        EXPECT_EQ(g->row_count, 1);

        // The cell's own object again: re-placed, not deleted.
        EXPECT_EQ(g->add_object(0, 0, first), first);
        ASSERT_TRUE(PROBE::is_alive(first));
        EXPECT_EQ(g->get_object(0, 0), first);
        pass();
        EXPECT_GT(first->draws, 0);

        // Another object in the same cell replaces and deletes the old one.
        PROBE* second = cell(*g, 0, 0);
        EXPECT_FALSE(PROBE::is_alive(first));
        EXPECT_EQ(g->get_object(0, 0), second);
        // Both start at -1 because the expected answer is 0, 0: had get_object_cell not written
        // them, the checks would not pass by chance.
        int16_t row = -1, column = -1;
        EXPECT_TRUE(g->get_object_cell(second, row, column, 0));
        EXPECT_EQ(row, 0);
        EXPECT_EQ(column, 0);
    }

    TEST_F(Grid, DeletingTheFirstRowMovesTheRestUpAndScrollsToTheTop)
    {
        WM_GRID* g = make();
        std::vector<PROBE*> p = fill(*g, 10);
        // Starting from the far end makes the return to the top visible. At the top already, the
        // value would sit at the maximum whether or not the deletion scrolled.
        g->set_scroll_to_position(0);
        pass();
        ASSERT_GE(g->first_visible_row, 4);
        g->delete_rows(0, 0);
        EXPECT_FALSE(PROBE::is_alive(p[0]));
        EXPECT_EQ(g->row_count, 9);
        for (int16_t r = 0; r < 9; ++r)
            EXPECT_EQ(g->get_object(0, r), p[static_cast<size_t>(r + 1)]) << "row " << r;
        // Nine rows of 20 make 180, so the maximum drops to 80. The value must follow it, since
        // the top position is defined by the maximum and not by a number of its own.
        EXPECT_EQ(maximum(*g), 80);
        EXPECT_EQ(value(*g), 80) << "back at the top";
        pass();
        EXPECT_EQ(g->first_visible_row, 0);
        EXPECT_EQ(p[1]->y, 51) << "the old row 1 is drawn at the body top";
        // The last row given may lie beyond the end: rows 3 to 8 go and three remain. Their 60
        // pixels are less than the body's 100, and the maximum stops at 0 instead of going
        // negative.
        g->delete_rows(3, 100);
        EXPECT_EQ(g->row_count, 3);
        EXPECT_EQ(maximum(*g), 0);
    }

    TEST_F(Grid, ScrollbarStepsAreExactRowsAndAlignAPartRow)
    {
        WM_GRID* g = make();
        fill(*g, 10);
        pass();
        ASSERT_NE(g->scrollbar, nullptr);
        // The movement callback is static and receives only the scrollbar, so this pointer is its
        // way back to the grid.
        EXPECT_EQ(g->scrollbar->alt_data1, g);
        struct CASE
        {
            const char* why;
            // The change is added to the scroll value, so a negative one moves further down the
            // rows. At an offset of 85, row 4 has lost its top 5 pixels: a line up gives +5 to
            // align it at 80, and a line down gives -15 to bring row 5, at 100, to the top. A page
            // down from 0 gives -80, because row 4 is the last one wholly in view.
            int32_t offset;  // content pixels scrolled out above the body
            SCROLLBAR_BUTTON_DOWN_TYPE kind;
            int32_t change;
        } cases[] = {
            {"page down from the top brings the bottom row (4) to the top", 0, SCROLLBAR_PAGE_LESS, -80},
            {"page up from there returns to the top exactly", 80, SCROLLBAR_PAGE_MORE, 80},
            {"line down brings the next row to the top", 0, SCROLLBAR_LINE_LESS, -20},
            {"line up first aligns a row partly scrolled out", 85, SCROLLBAR_LINE_MORE, 5},
            {"line up on an aligned row shows the row above", 80, SCROLLBAR_LINE_MORE, 20},
            {"line down from a part row aligns the next one", 85, SCROLLBAR_LINE_LESS, -15},
            {"line up at the top asks for nothing", 0, SCROLLBAR_LINE_MORE, 0},
            {"an unknown kind asks for nothing", 40, SCROLLBAR_STEP_NONE, 0},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            // Each case starts from its own position, so the order of the cases does not matter.
            // The callback's answer is compared as returned and is not applied here.
            g->set_scroll_to_position(100 - c.offset);
            EXPECT_EQ(WM_GRID::scrollbar_movement_callback(g->scrollbar, c.kind), c.change);
        }
    }

    TEST_F(Grid, ScrollToRowMovesOnlyWhatIsNeeded)
    {
        WM_GRID* g = make();
        fill(*g, 10);
        pass();
        // The calls build on one another: each starts from the position the previous one left, so
        // a step put in between changes the numbers that follow.
        g->set_scroll_to_row(2, 0);
        EXPECT_EQ(value(*g), 100) << "a visible row moves nothing";
        g->set_scroll_to_row(7, 0);
        EXPECT_EQ(value(*g), 60) << "row 7's bottom comes to where row 5's was";
        EXPECT_EQ(g->first_visible_row, 2);
        // Row 8 has its middle at 170 in the content. Putting that in the middle of the body would
        // take an offset of 120, beyond the 100 there is, so the grid stops at its end.
        g->set_scroll_to_row(8, 1);
        EXPECT_EQ(value(*g), 0) << "centring one of the last rows scrolls to the end";
        // From the end the first visible row is 5. Row 1 lies four rows above it, so the value
        // grows by 4 * 20 = 80.
        g->set_scroll_to_row(1, 0);
        EXPECT_EQ(value(*g), 80) << "a row above comes to the first visible row's place";
        EXPECT_EQ(g->first_visible_row, 1);
        EXPECT_TRUE(g->is_row_visible(1));
        g->set_scroll_to_row(10, 0);
        EXPECT_EQ(value(*g), 80) << "a row out of range is ignored";
    }

    struct FIXED_TOP_CASE
    {
        const char* why;
        uint32_t flags;
        int32_t offset;
        std::vector<bool> visible;  // rows 0 .. 6
    };
    // The fixed row covers 51 to 70 of the body. Scrolled by 20, row 1 would lie exactly there and
    // is hidden, while rows 2 to 5 fill 71 to 150. Scrolled by 10 without a fixed row, row 0 is
    // cut at the top and row 5 at the bottom, so neither counts.
    const FIXED_TOP_CASE fixed_top_cases[] = {
        {"plain, at the top", 0, 0, {true, true, true, true, true, false, false}},
        {"fixed top row, at the top", WM_STYLE_SET::GRID_FIX_TOP_ROW, 0, {false, true, true, true, true, false, false}},
        {"fixed, scrolled by one row: row 1 is under the header", WM_STYLE_SET::GRID_FIX_TOP_ROW, 20,
         {false, false, true, true, true, true, false}},
        {"plain, scrolled by 10", 0, 10, {false, true, true, true, true, false, false}},
    };

    // GoogleTest looks this function up by the type of the parameter and uses it to name the case
    // in its output. Without it a struct is printed as raw bytes.
    void PrintTo(const FIXED_TOP_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    class GridFixedTopRow : public Grid, public ::testing::WithParamInterface<FIXED_TOP_CASE>
    {
    };

    TEST_P(GridFixedTopRow, AFixedTopRowIsNeverCountedVisible)
    {
        const FIXED_TOP_CASE& c = GetParam();
        SCOPED_TRACE(c.why);
        // The flags have to be in the style before make hands it to the grid.
        gstyle.flags = c.flags;
        WM_GRID* g = make();
        fill(*g, 10);
        g->set_scroll_to_position(100 - c.offset);
        pass();
        for (int16_t r = 0; r < 7; ++r)
            EXPECT_EQ(g->is_row_visible(r) != 0, c.visible[static_cast<size_t>(r)]) << "row " << r;
    }
    INSTANTIATE_TEST_SUITE_P(Cases, GridFixedTopRow, ::testing::ValuesIn(fixed_top_cases));

    TEST_F(Grid, TheFocusFollowsIntoViewWhenItsRowScrollsOut)
    {
        WM_GRID* g = make();
        std::vector<PROBE*> p = fill(*g, 10);
        pass();
        p[1]->take_focus(0);
        ASSERT_EQ(focal(), p[1]);
        // The two scrolls go in opposite directions to cover both searches: first the focus is
        // above the rows in view and moves to the topmost of them, then it is below and moves to
        // the lowest.
        g->set_scroll_to_position(0);  // rows 5 .. 9 in view
        pass();
        EXPECT_EQ(focal(), p[5]) << "the nearest visible row below, same column";
        g->set_scroll_to_position(100);
        pass();
        EXPECT_EQ(focal(), p[4]) << "and the nearest above when it lies below the middle";
    }

    TEST_F(Grid, TabVisitsOnlyTheCellsOfRowsInView)
    {
        // A probe outside the grid, added before it, so that it gets the first focus and stands
        // before the cells in the Tab order. It shows that Tab leaves the grid after the last row
        // in view and enters again at the first.
        auto* before = new PROBE(10, 10, 20, 20, COLOUR(ROW), "before");
        before->allowed_focus = 1;
        area(0).add_object(before, 0);
        WM_GRID* g = make();
        std::vector<PROBE*> p = fill(*g, 10);
        g->set_scroll_to_position(40);  // rows 3 .. 7 wholly in view
        pass();
        ASSERT_EQ(focal(), before) << "the pass gave the window's first candidate the focus";
        // An offset of 60 puts row 3 on top, and five rows fit. Rows 0 to 2 and 8 to 9 exist and
        // could take the focus, but are passed over because they are out of view.
        std::vector<WM_SCREEN_OBJECT*> expected = {p[3], p[4], p[5], p[6], p[7], before, p[3]};
        for (size_t i = 0; i < expected.size(); ++i)
        {
            key(host::KEY::TAB);
            pass();
            EXPECT_EQ(focal(), expected[i]) << "Tab " << i + 1;
        }
    }

    struct FILLER_CASE
    {
        const char* why;
        int16_t height;
        std::vector<int> tops, heights;
    };
    // The body holds as many whole lines as fit, and rows that are lacking count as filler lines.
    // In 117 pixels five lines of 20 leave 17: each line gets 3 and the first two get one more, so
    // they are 24, 24, 23, 23, 23 high and the three rows start at 51, 75 and 99.
    const FILLER_CASE filler_cases[] = {
        {"3 rows in 100: two filler lines, no slack", 102, {51, 71, 91}, {20, 20, 20}},
        {"3 rows in 110: 10 of slack, 2 to each of the 5 lines", 112, {51, 73, 95}, {22, 22, 22}},
        {"3 rows in 117: 17 over 5 lines, the first two get one more", 119, {51, 75, 99}, {24, 24, 23}},
    };

    void PrintTo(const FILLER_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    class GridFillerLines : public Grid, public ::testing::WithParamInterface<FILLER_CASE>
    {
    };

    TEST_P(GridFillerLines, ShortGridsGetFillerLinesAndSpreadTheirSlack)
    {
        const FILLER_CASE& c = GetParam();
        SCOPED_TRACE(c.why);
        WM_GRID* g = make(c.height);
        std::vector<PROBE*> p = fill(*g, 3);
        pass();
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(p[i]->y, c.tops[i]) << "row " << i;
            EXPECT_EQ(p[i]->height, c.heights[i]) << "row " << i;
        }
        EXPECT_EQ(g->scrollbar, nullptr);
    }
    INSTANTIATE_TEST_SUITE_P(Cases, GridFillerLines, ::testing::ValuesIn(filler_cases));

    // Each with only used lines drawn, and without.
    class GridLinesMode : public Grid, public ::testing::WithParamInterface<bool>
    {
    };

    TEST_P(GridLinesMode, LinesModePaintsFillerLinesUnlessOnlyUsedLinesAreDrawn)
    {
        const bool only_used = GetParam();
        SCOPED_TRACE(only_used ? "only used lines" : "every line");
        gstyle.flags = WM_STYLE_SET::GRID_TYPE_LINES | (only_used ? uint32_t{WM_STYLE_SET::GRID_ONLY_DRAW_USED_LINES} : 0u);
        // The temporary list lives until the end of this statement, so its pointer is good for the
        // whole of make but not after it. Column 0 takes 101 to 150, and column 1 stays empty so
        // that the background can be read there.
        WM_GRID* g = make(102, 2, std::vector<int16_t>{-50, 1}.data());
        fill(*g, 3);
        pass();
        EXPECT_EQ(pixel(200, 60), GRID_BG) << "the empty cell of a used line";
        // With lines of 20 from 51 on, y 130 belongs to the fourth line, while only three rows
        // exist. y 60 above belongs to row 0.
        EXPECT_EQ(pixel(200, 130), only_used ? PAGE : GRID_BG) << "a filler line";
        EXPECT_EQ(pixel(100, 130), PAGE) << "no background under the border in lines mode";
    }
    INSTANTIATE_TEST_SUITE_P(Cases, GridLinesMode, ::testing::Bool());

    TEST_F(Grid, TheScrollbarAppearsWhenTheRowsOutgrowTheBodyAndTheCellsMakeRoom)
    {
        WM_GRID* g = make();
        // Three rows of 30 make 90 and fit in 100; the fourth makes 120. Adding and deleting that
        // one row therefore crosses the limit in both directions.
        g->row_height = 30;
        std::vector<PROBE*> p = fill(*g, 3);
        pass();
        EXPECT_EQ(g->scrollbar, nullptr) << "90 of content fits in 100";
        EXPECT_EQ(p[0]->x + p[0]->width - 1, 298);
        p.push_back(cell(*g, 0, 3));
        pass();
        ASSERT_NE(g->scrollbar, nullptr);
        EXPECT_EQ(g->scrollbar->x, 283);
        EXPECT_EQ(g->scrollbar->y, 51);
        EXPECT_EQ(g->scrollbar->height, 100);
        EXPECT_EQ(g->scrollbar->wheel_step, 15) << "half the row height";
        for (PROBE* probe : p)
            EXPECT_EQ(probe->x + probe->width - 1, 283) << "the right edge moves left by the bar's width";
        EXPECT_NE(pixel(290, 52), PAGE) << "the bar is drawn";
        EXPECT_NE(pixel(290, 52), ROW);

        // Deleting the row deletes its probe too, so the last entry of p must not be used from
        // here on.
        g->delete_rows(3, 3);
        pass();
        EXPECT_EQ(g->scrollbar, nullptr) << "gone once the rows fit again";
        EXPECT_EQ(p[0]->x + p[0]->width - 1, 298);
    }

    TEST_F(Grid, ScrolledRowsNeverPaintOverTheFixedHeader)
    {
        gstyle.flags = WM_STYLE_SET::GRID_FIX_TOP_ROW;
        WM_GRID* g = make();
        cell(*g, 0, 0, HEADER);
        std::vector<PROBE*> p = {nullptr};
        for (int16_t r = 1; r < 10; ++r)
            p.push_back(cell(*g, 0, r));
        // Each offset leaves a row partly behind the header, which covers 51 to 70: at 10 it is
        // row 1 from 61 on, at 30 row 2 from 61 on, and at 95 row 5 from 56 on. Offsets of whole
        // rows would not test the cut through a row.
        for (int32_t offset : {10, 30, 95})
        {
            SCOPED_TRACE(offset);
            g->set_scroll_to_position(100 - offset);
            pass();
            EXPECT_EQ(g->get_object(0, 0)->y, 51) << "the header's objects stay at the body top";
            // Looks for a pixel in the header band that is not in the header's colour. One is
            // enough to show that a scrolled row was painted over it.
            const INK foreign = ink(101, 51, 282, 70, HEADER);
            EXPECT_FALSE(foreign.any()) << "header band painted at " << foreign.left << ", " << foreign.top;
            EXPECT_EQ(pixel(150, 72), ROW) << "rows show below the header";
        }
        EXPECT_EQ(pixel(290, 60), HEADER) << "the header reaches over the scrollbar's column";
        ASSERT_NE(g->scrollbar, nullptr);
        EXPECT_EQ(g->scrollbar->y, 71) << "the bar starts below the header";
        save_picture("grid_fixed_header");
    }

    TEST_F(Grid, StripesFollowTheirRowsDistanceFromTheFirstVisibleRow)
    {
        skin_fixture::SKIN_FOLDER skin;
        // Three slices across, as tall as a line, so a box fills its line.
        for (const char* part : {"_left", "_mid", "_right"})
        {
            skin.write((std::string("stripe") + part).c_str(), 4, 20, 0xFF303030);
            skin.write((std::string("stripe_alternate") + part).c_str(), 4, 20, 0xFF606060);
        }
        // The path and the base name have to be set before the cache is loaded, because they say
        // which files to load. The files must exist by then as well.
        gstyle.set_image_path(skin.relative);
        gstyle.set_image_base_string("stripe");
        gstyle.load_runtime_image_cache();
        gstyle.flags = WM_STYLE_SET::GRID_TYPE_LINES;
        WM_GRID* g = make(102, 2, std::vector<int16_t>{-30, 1}.data());
        ASSERT_TRUE(g->is_graphical());
        fill(*g, 10);
        pass();
        save_picture("grid_stripes");
        // Column 1 is empty, so the line's box shows there. (The boxes
        // come out a shade darker than their files; which is which is what
        // counts here.)
        const uint32_t base = pixel(200, 60), alternate = pixel(200, 80);
        EXPECT_NE(base, PAGE);
        EXPECT_NE(alternate, PAGE);
        EXPECT_NE(base, alternate) << "line 1 alternates";
        EXPECT_EQ(pixel(200, 100), base) << "line 2";
        // The alternation is counted from the first visible row and not from the row's number.
        // After one row of scrolling the picture keeps its pattern, and row 1 changes from the
        // alternate box to the base box.
        g->set_scroll_to_position(80);  // one row down: row 1 is now on top
        pass();
        EXPECT_EQ(pixel(200, 60), base) << "row 1, now first, takes the base box";
        EXPECT_EQ(pixel(200, 80), alternate);
        gstyle.clear_runtime_cache();
    }

    TEST_F(Grid, ArrowKeysMoveTheFocusAndScrollTheTargetIntoView)
    {
        WM_GRID* g = make();
        std::vector<PROBE*> p = fill(*g, 10);
        g->arrow_keys_move_focus = 1;
        pass();
        p[0]->take_focus(0);
        // Down to row 4 the target is already wholly in view. Row 5 is not, so that step alone
        // scrolls, by 20 from 100 to 80.
        for (int i = 1; i <= 5; ++i)
        {
            key(host::KEY::DOWN);
            pass();
            EXPECT_EQ(focal(), p[static_cast<size_t>(i)]) << "Down " << i;
        }
        EXPECT_EQ(value(*g), 80) << "row 5 scrolled up by its height into view";
        EXPECT_TRUE(g->is_row_visible(5));
        key(host::KEY::UP);
        pass();
        EXPECT_EQ(focal(), p[4]);
        EXPECT_EQ(value(*g), 80) << "a visible target scrolls nothing";
        key(host::KEY::RIGHT);
        pass();
        EXPECT_EQ(focal(), p[4]) << "no cell to the right: the focus stays, the key is used";
        EXPECT_EQ(value(*g), 80);

        // Keys the cells do not take scroll the grid under the pointer.
        g->arrow_keys_move_focus = 0;
        move_to(150, 100);
        pass();
        struct STEP
        {
            int32_t key;
            int32_t value;
        } steps[] = {{host::KEY::DOWN, 60}, {host::KEY::PAGE_DOWN, 0}, {host::KEY::HOME, 100},
                     {host::KEY::PAGE_DOWN, 20}, {host::KEY::UP, 40}, {host::KEY::END, 0}};
        // Starting at 80, Down takes 20 off and gives 60. Page Down would take off 80 and stops at
        // 0. Home gives 100, Page Down then has room for its full 80 and gives 20, Up adds 20, and
        // End returns to 0. Ending at 0 matters for the check after the loop, where Home would
        // move the value if the grid took it.
        for (const STEP& s : steps)
        {
            key(s.key);
            pass();
            EXPECT_EQ(value(*g), s.value) << "key " << s.key;
        }
        move_to(500, 300);
        pass();
        key(host::KEY::HOME);
        pass();
        EXPECT_EQ(value(*g), 0) << "not over the grid: the keys are not its own";
    }

    TEST_F(Grid, CellsUnderTheBordersCannotBeHitWhileTheGridIsMonitored)
    {
        gstyle.border_top_gap = 6;  // the body starts at y 56
        WM_GRID* g = make();
        std::vector<PROBE*> p = fill(*g, 10);
        // The thicker top border makes the body smaller, so the maximum is no longer 100 and is
        // read from the grid. Ten pixels scrolled out put row 0 at 56 - 10 = 46.
        g->set_scroll_to_position(maximum(*g) - 10);  // row 0 spans 46 .. 65
        pass();
        struct CASE
        {
            int py;
            bool hit;
            const char* why;
        } cases[] = {{52, false, "over row 0 but under the top border"}, {60, true, "over row 0 in the body"}};
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            int answer = -1;
            // The question is asked from inside the cell's own monitoring, because the restriction
            // to the body holds only while the grid monitors its cells. An answer still at -1
            // means that the cell was not monitored at all.
            p[0]->on_monitor = [&] {
                answer = p[0]->is_in_it(150, static_cast<int16_t>(c.py));
                return WM_MESG{0};
            };
            pass();
            EXPECT_EQ(answer, c.hit ? 1 : 0);
        }
        // The function refers to variables of the loop that are gone by now, so it must not be
        // left on the probe for another pass.
        p[0]->on_monitor = nullptr;
        EXPECT_EQ(manager->get_is_in_me_region(0)->left, -1) << "the window's rectangle is given back";
    }

    TEST_F(Grid, TheWheelOverTheGridScrollsByHalfARow)
    {
        WM_GRID* g = make();
        fill(*g, 10);
        pass();
        ASSERT_NE(g->scrollbar, nullptr);
        auto wheel = [this](int steps) {
            host::EVENT e;
            e.kind = host::EVENT_KIND::MOUSE_WHEEL;
            e.y = steps;
            send(e);
        };
        move_to(150, 100);
        pass();
        EXPECT_EQ(manager->get_mouse_wheel_focus(0), g->scrollbar) << "the pointer over the grid";
        wheel(-1);
        pass();
        EXPECT_EQ(value(*g), 90) << "one step down: half of a 20-pixel row";
        // Two steps up would give 90 + 20 = 110, and the value stops at its maximum of 100.
        wheel(2);
        pass();
        EXPECT_EQ(value(*g), 100);
        move_to(500, 300);
        pass();
        EXPECT_EQ(manager->get_mouse_wheel_focus(0), nullptr) << "given back when the pointer leaves";
        wheel(-3);
        pass();
        EXPECT_EQ(value(*g), 100) << "the wheel elsewhere leaves the grid";
    }

    TEST_F(Grid, DraggingOverTheTopRowScrollsAfterHalfASecondThenEveryTenthAcrossTheClockWrap)
    {
        WM_GRID* g = make();
        for (int16_t r = 0; r < 20; ++r)
            if (r == 3)
            {
                auto* d = new DRAGGED(0, 0, 1, 1, COLOUR(ROW), "dragged");
                g->add_object(0, r, d);
            }
            else
                cell(*g, 0, r);
        // The value 0 shows rows 15 to 19, with 300 as the maximum. Row 3 stays out of view for
        // the whole test, so the grid must notice a dragged cell even when its row is not shown.
        g->set_scroll_to_position(0);  // the dragged cell is far out of view
        pass();
        // Steps then fall 50 ms off the hundreds, so one timer wraps while
        // the clock has not yet.
        pass_after(50);
        auto* dragged = static_cast<DRAGGED*>(g->get_object(0, 3));
        dragged->dragging = 1;
        move_to(150, 55);
        press(150, 55);
        pass();
        ASSERT_EQ(value(*g), 0);
        // The first scroll waits 500 ms and is checked one millisecond to either side, so both a
        // shorter and a longer delay would fail.
        pass_after(499);
        EXPECT_EQ(value(*g), 0) << "not before 500 ms";
        pass_after(1);
        EXPECT_EQ(value(*g), 20) << "one row up at 500 ms";
        // The clock wraps 1000 ms after the fixture's start.
        for (int step = 2; step <= 8; ++step)
        {
            // The check after 40 ms is there for the step whose due time lies past the wrap. The
            // due time has then become a small number while the clock is still large, and a plain
            // comparison of the two would scroll at once. Comparing the time elapsed gives the
            // right answer on both sides of the wrap.
            pass_after(40);
            EXPECT_EQ(value(*g), 20 * (step - 1)) << "step " << step << " early";
            pass_after(59);
            EXPECT_EQ(value(*g), 20 * (step - 1)) << "step " << step << " early";
            pass_after(1);
            EXPECT_EQ(value(*g), 20 * step) << "step " << step;
        }
        move_to(150, 100);
        pass();
        pass_after(1000);
        EXPECT_EQ(value(*g), 160) << "out of the zone the scrolling stops";
        // y 140 lies in the bottom row of the body, the counterpart of y 55 in the top row. Coming
        // into this zone starts a new wait of 500 ms, and the value then falls by 20 because the
        // grid moves down.
        move_to(150, 140);
        pass();
        pass_after(500);
        EXPECT_EQ(value(*g), 140) << "the lower zone scrolls down";
        // The probe still says it is being dragged, so the value standing still here is due to the
        // mouse button alone.
        release(150, 140);
        pass();
        pass_after(1000);
        EXPECT_EQ(value(*g), 140) << "nothing is dragged once the button is up";
        dragged->dragging = 0;
    }

    TEST_F(Grid, ClickingARowSelectsItOncePerPress)
    {
        WM_GRID* g = make();
        fill(*g, 10);
        g->select_rows = 1;
        pass();
        calls = 0;
        // The row follows from the distance to the body's top: (96 - 51) / 20 gives 2, and for y
        // 116 further down it gives 3.
        press(150, 96);  // row 2
        pass();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(g->selected_row, 2);
        EXPECT_TRUE(g->rows[2]->highlighted);
        pass();
        EXPECT_EQ(calls, 1) << "holding the button calls nothing more";
        release(150, 96);
        pass();
        press(150, 96);
        pass();
        EXPECT_EQ(calls, 1) << "the selected row again calls nothing";
        release(150, 96);
        pass();
        press(150, 116);  // row 3
        pass();
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(g->selected_row, 3);
        EXPECT_FALSE(g->rows[2]->highlighted);
        EXPECT_TRUE(g->rows[3]->highlighted);
        release(150, 116);
        pass();
        press(500, 300);
        pass();
        EXPECT_EQ(g->selected_row, 3) << "a press elsewhere keeps the selection";
        release(500, 300);
        pass();
        g->clear(1);
        EXPECT_EQ(g->selected_row, -1);
    }

    // Each with the dividers' colour opaque, and transparent.
    class GridDividers : public Grid, public ::testing::WithParamInterface<uint32_t>
    {
    };

    TEST_P(GridDividers, DividersInATransparentColourAreSkipped)
    {
        const int16_t thirds[] = {1, 1, 1};
        const uint32_t fg = GetParam();
        SCOPED_TRACE(fg);
        gstyle.flags = WM_STYLE_SET::GRID_COLUMN_DIVIDERS;
        gstyle.fg_colour = COLOUR(fg);
        WM_GRID* g = make(102, 3, thirds);
        cell(*g, 0, 0);
        pass();  // a transparent line would end the program here
        // The top byte is the alpha. When it is 0 no divider is drawn, and the grid's background
        // is expected in its place.
        const uint32_t expected = fg >> 24 ? fg : GRID_BG;
        // Three equal columns of 66 start at 101, 167 and 233. A divider takes the first pixel
        // after a column, and 166, the last pixel of column 0, keeps the background. y 120 is
        // below the only row, so no cell covers the line.
        EXPECT_EQ(pixel(167, 120), expected) << "after column 0";
        EXPECT_EQ(pixel(233, 120), expected) << "after column 1";
        EXPECT_EQ(pixel(166, 120), GRID_BG);
    }
    INSTANTIATE_TEST_SUITE_P(Cases, GridDividers, ::testing::Values(0xFFFFFFFFu, 0x00FFFFFFu));

    TEST_F(Grid, ResizingWithLinesSharesTheBodyAmongThem)
    {
        WM_GRID* g = make();
        fill(*g, 3);
        g->lines = 5;
        // The new body is 202 - 2 = 200 high, and five lines share it at 40 each. The row height
        // is worked out from the number of lines and replaces the 20 set before. The bottoms add
        // up from the top of the content, not of the screen.
        g->resize(200, 202, 0);
        EXPECT_EQ(g->row_height, 40);
        for (int r = 0; r < 3; ++r)
        {
            EXPECT_EQ(g->rows[static_cast<size_t>(r)]->height, 40);
            EXPECT_EQ(g->rows[static_cast<size_t>(r)]->bottom, 40 * (r + 1));
        }
        EXPECT_EQ(g->last_visible_row, 2);
    }

    // The grid as a person sees it: labels, buttons, check boxes and
    // pictures in rows, scrolled part way, with its scrollbar
    // (WM_PICTURE_DIR).
    TEST_F(Grid, APictureOfMixedRowsScrolledPartWay)
    {
        skin_fixture::SKIN_FOLDER skin;
        IMAGE art(32, 32);
        art.clear(COLOUR(0xFF3070C0), 1);
        art.fill_rect(8, 8, 23, 23, COLOUR(0xFFF0C040), 0);
        skin.write("art", art);
        gstyle.y_spacing = 2;
        gstyle.cell_left_gap = gstyle.cell_right_gap = 2;
        gstyle.cell_top_gap = gstyle.cell_bottom_gap = 1;
        gstyle.bg_colour = COLOUR(0xFF182838);
        gstyle.highlight_colour = COLOUR(0xFF305070);
        gstyle.flags = WM_STYLE_SET::GRID_COLUMN_DIVIDERS;
        gstyle.fg_colour = COLOUR(0xFF506070);
        WM_STYLE_SET text;
        plain_style(text, 2);
        // An alpha of 0 leaves the background of the labels undrawn, so the row's own colour,
        // highlighted or not, shows behind the text.
        text.bg_colour = COLOUR(0);
        WM_STYLE_SET button;
        plain_style(button, 2);
        button.bg_colour = COLOUR(0xFF406080);
        const int16_t ratios[] = {-40, 2, 1};
        auto* g = new WM_GRID(1, heard, nullptr, nullptr, 0);
        g->setup(100, 50, 419, 251, 3, ratios, gstyle, sstyle);
        g->row_height = 28;
        g->select_rows = 1;
        area(0).add_object(g, 0);
        for (int16_t r = 0; r < 12; ++r)
        {
            ASSERT_NE(g->add_image(0, r, skin.folder, "art.png", nullptr, nullptr, nullptr), nullptr);
            const std::string label = "Add-on " + std::to_string(r + 1);
            ASSERT_NE(g->add_script(1, r, label.c_str(), text), nullptr);
            if (r % 2)
                ASSERT_NE(g->add_button(2, r, "Get", button, heard, nullptr, nullptr, 2), nullptr);
            else
            {
                auto* box = new WM_CHECK_BOX(0, 0, button, "On", heard, nullptr, nullptr, 0);
                ASSERT_EQ(g->add_object(2, r, box), box);
            }
        }
        pass();
        // An offset of 45 is more than one row and less than two, so the topmost row in the
        // picture is cut.
        g->set_scroll_to_position(maximum(*g) - 45);
        press(250, 120);
        pass();
        release(250, 120);
        pass();
        ASSERT_NE(g->scrollbar, nullptr);
        EXPECT_GT(g->selected_row, 0);
        // Without the lines mode the grid's background also reaches under its border, unlike in
        // the lines mode test, where the page shows at this column.
        EXPECT_EQ(pixel(100, 120), 0xFF182838u) << "the border";
        EXPECT_NE(pixel(300, 150), PAGE);
        save_picture("grid_mixed_rows");
    }
}

namespace
{
    // Left and Right between the cells of a row skip a cell that cannot take
    // the focus and stop at the row's ends; the grid finds the cell object
    // under a point, itself where no cell is.
    TEST_F(Grid, LeftAndRightSkipACellWithoutFocusAndPointsFindTheirCell)
    {
        const int16_t thirds[] = {1, 1, 1};
        WM_GRID* g = make(102, 3, thirds);
        PROBE* p[2][3];
        for (int16_t r = 0; r < 2; ++r)
            for (int16_t c = 0; c < 3; ++c)
                p[r][c] = cell(*g, c, r);
        // The middle cell of the top row is the only one that refuses the focus. Left and Right
        // have to pass over it, and Up from the cell below it has nowhere to go and leaves the
        // focus where it is.
        p[0][1]->allowed_focus = 0;
        g->arrow_keys_move_focus = 1;
        pass();
        p[0][0]->take_focus(0);
        pass();
        ASSERT_EQ(focal(), p[0][0]);
        const struct
        {
            int32_t key;
            int row, column;
            const char* why;
        } steps[] = {
            {host::KEY::RIGHT, 0, 2, "over the cell that takes no focus"},
            {host::KEY::RIGHT, 0, 2, "no cell further right"},
            {host::KEY::LEFT, 0, 0, "back over it"},
            {host::KEY::LEFT, 0, 0, "no cell further left"},
            {host::KEY::DOWN, 1, 0, ""},
            {host::KEY::RIGHT, 1, 1, "the next cell when it takes the focus"},
            {host::KEY::UP, 1, 1, "the cell above takes no focus"},
            {host::KEY::RIGHT, 1, 2, ""},
            {host::KEY::LEFT, 1, 1, ""},
        };
        for (const auto& s : steps)
        {
            key(s.key);
            pass();
            EXPECT_EQ(focal(), p[s.row][s.column]) << s.why;
            // The key is used up even when the focus could not move, so it does not go on to
            // scroll something or act elsewhere.
            EXPECT_EQ(KEYBOARD::code, KEY_NONE) << "the grid used the key: " << s.why;
        }

        for (int16_t r = 0; r < 2; ++r)
            for (int16_t c = 0; c < 3; ++c)
            {
                // The middle of each cell is taken from where the grid placed the object. The cell
                // that takes no focus is among them: finding an object under a point does not
                // depend on whether it can be focused.
                PROBE* o = p[r][c];
                EXPECT_EQ(g->find_object_at_pos(static_cast<int16_t>(o->get_x() + o->get_width() / 2),
                                                static_cast<int16_t>(o->get_y() + o->get_height() / 2)),
                          o)
                    << "cell " << c << "," << r;
            }
        // Two rows of 20 end at y 90, so this point is inside the grid but on no cell. The next
        // one is left of the grid's edge at x 100 and finds nothing.
        EXPECT_EQ(g->find_object_at_pos(150, 140), g) << "below the rows: the grid itself";
        EXPECT_EQ(g->find_object_at_pos(50, 60), nullptr) << "beside the grid";
        g->hide(0, 1);
        EXPECT_EQ(g->find_object_at_pos(static_cast<int16_t>(p[0][0]->get_x() + 2),
                                        static_cast<int16_t>(p[0][0]->get_y() + 2)),
                  nullptr)
            << "a hidden grid finds nothing";
    }
}

// TEXT_BOX's lines and their room: a line takes a letter exactly when the
// letter's ink fits left of the scrollbar or the box's edge, and a centred,
// right-set or justified line is placed by its ink too. The boxes have the
// error page's cause style: FreeSans at the skin's 13 pixels made two
// smaller by the box's own deltas, a grid with border gaps of 1 and a bar
// 10 wide, here drawn in no colour so that ink under it shows. Ink is
// measured by drawing a text alone and reading its pixels, never by the
// layout's own measure.
#include "tarn_libs/modules/code/winman/controls/wm_scrollbar.h"
#include "tarn_libs/modules/tests/gui/text_box_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace
{
    // Dark letters on a light box, as on the page: every pixel a glyph
    // covers at all, however little, is changed by the blend.
    constexpr uint32_t BOX = 0xFFF0F4F8, TEXT = 0xFF202020;
    // The skin's size, the cause's two smaller.
    constexpr int16_t FONT = 13, CAUSE = FONT - 2, BAR = 10;
    constexpr int8_t UPRIGHT = 0, SLANTED = 1;
    constexpr const char* OBLIQUE = "/usr/share/fonts/opentype/freefont/FreeSansOblique.otf";

    // One past the last column a text's ink covers, drawn alone from pen
    // x 0; 0 for none.
    struct INK
    {
        int end = 0;
    };

    class TextBoxRoom : public TEXT_BOX_TEST
    {
    protected:
        void SetUp() override
        {
            TEXT_BOX_TEST::SetUp();
            fonts->free_font(0);
            ASSERT_EQ(load_font_file(*fonts, FREE_SANS, UPRIGHT), UPRIGHT);
            ASSERT_EQ(load_font_file(*fonts, OBLIQUE, SLANTED), SLANTED);
        }

        // The cause's skin, its lines set by alignment (a background
        // style's flags) in the font given; no gaps around the grid, as on
        // the page.
        void cause_skin(uint32_t alignment, int8_t font)
        {
            store->clear();
            add_text_box_skin(alignment);
            for (int32_t i = 0; i < store->style_sets.count; ++i)
            {
                auto* style = static_cast<WM_STYLE_SET*>(store->style_sets[i]);
                if (std::strncmp(style->name, "TEXT_BOX_WORD", 13) == 0)
                {
                    style->font = font;
                    style->font_x_sz = style->font_y_sz = FONT;
                    style->fg_colour = COLOUR(TEXT);
                    style->bg_colour = COLOUR_INVISIBLE;
                }
                if (std::strcmp(style->name, "TEXT_BOX_BACKGROUND") == 0)
                {
                    style->bg_colour = COLOUR(BOX);
                    style->border_left_gap = style->border_right_gap = style->border_top_gap =
                        style->border_bottom_gap = 0;
                }
                if (std::strcmp(style->name, "TEXT_BOX_GRID") == 0)
                {
                    style->border_left_gap = style->border_right_gap = style->border_top_gap =
                        style->border_bottom_gap = 1;
                    style->grid_scrollbar_width = BAR;
                    style->y_spacing = 2;
                }
                if (std::strcmp(style->name, "TEXT_BOX_SCROLLBAR") == 0)
                {
                    style->grid_scrollbar_width = BAR;
                    style->bg_colour = style->fg_colour = style->active_colour = COLOUR_INVISIBLE;
                }
            }
        }

        // A box as the page makes the cause's: its text read as it stands,
        // its letters at size (the skin's FONT changed by the box's deltas).
        TEXT_BOX* cause_box(const std::string& text, int width, int height, int32_t more_flags = 0)
        {
            auto* box = new TEXT_BOX(40, 40, static_cast<int16_t>(40 + width - 1), static_cast<int16_t>(40 + height - 1),
                                     text.c_str(), 0, nullptr,
                                     TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_NO_MARKUP | more_flags, nullptr,
                                     nullptr, nullptr, nullptr, 0);
            box->set_font_size_deltas(static_cast<int16_t>(size - FONT), static_cast<int16_t>(size - FONT));
            area(0).add_object(box, 0);
            pass();
            return box;
        }

        INK ink_of(const std::string& text, int8_t font) const
        {
            constexpr int W = 1400, H = 40, PEN = 40;
            auto alone = std::make_unique<IMAGE>(int16_t{W}, int16_t{H});
            alone->fill_rect(0, 0, W - 1, H - 1, COLOUR(BOX), 0);
            alone->process_and_render_string(PEN, 10, COLOUR(TEXT), COLOUR_INVISIBLE, COLOUR_INVISIBLE, font, size,
                                             size, text.c_str(), 0, -1, 0);
            INK ink;
            for (int py = 0; py < H; ++py)
                for (int px = 0; px < W; ++px)
                    if (alone->row(py)[px].argb != BOX)
                        ink.end = std::max(ink.end, px - PEN + 1);
            return ink;
        }

        int16_t size = CAUSE;

        // The room of a row's cells: from the grid's left border gap to the
        // bar, or to the right border gap without one.
        static int room_left(TEXT_BOX& box) { return box.grid->get_x() + 1; }
        static int room_right(TEXT_BOX& box)
        {
            WM_SCROLLBAR* bar = box.grid->scrollbar;
            return bar != nullptr ? bar->get_x() : box.grid->get_x() + box.grid->width - 1;
        }

        // The rows wholly in view, and each one's last cell with letters.
        template <typename VISIT>
        void for_rows_in_view(TEXT_BOX& box, VISIT visit)
        {
            WM_GRID& grid = *box.grid;
            for (int16_t r = grid.first_visible_row; r <= grid.last_visible_row && r < grid.row_count; ++r)
            {
                const WM_GRID_ROW& line = *grid.rows[static_cast<size_t>(r)];
                const TEXT_BOX_WORD* last = nullptr;
                for (int16_t c = 0; c + 1 < line.cell_count; ++c)
                    if (line.ratios[static_cast<size_t>(c)] < 0)
                        last = static_cast<const TEXT_BOX_WORD*>(line.cells[static_cast<size_t>(c)]);
                if (last != nullptr && last->y >= grid.get_y() && last->y + last->height <= grid.get_y() + grid.height)
                    visit(r, *last);
            }
        }

        // Whether a word's last letter is drawn whole where the box drew the
        // word: the word drawn alone over the box's colour matches the
        // screen over that letter's columns, at the height the cell draws
        // its text (searched, not taken from the cell's code).
        bool last_letter_whole(const TEXT_BOX_WORD& word, int8_t font) const
        {
            const std::string text = word.text;
            constexpr int PEN = 20, TOP = 10, W = 1200, H = 40;
            auto alone = std::make_unique<IMAGE>(int16_t{W}, int16_t{H});
            alone->fill_rect(0, 0, W - 1, H - 1, COLOUR(BOX), 0);
            alone->process_and_render_string(PEN, TOP, COLOUR(TEXT), COLOUR_INVISIBLE, COLOUR_INVISIBLE, font, size,
                                             size, text.c_str(), 0, -1, 0);
            const std::string before = text.substr(0, text.size() - 1);
            const int from = PEN + fonts->get_string_width(font, size, size, before.c_str(), -1, 0);
            const INK ink = ink_of(text, font);
            // The text's rows: the lines above and below are left out.
            int ink_top = H, ink_bottom = -1;
            for (int py = 0; py < H; ++py)
                for (int px = 0; px < W; ++px)
                    if (alone->row(py)[px].argb != BOX)
                    {
                        ink_top = std::min(ink_top, py);
                        ink_bottom = std::max(ink_bottom, py);
                    }
            for (int top = word.y - 4; top <= word.y + word.height; ++top)
            {
                bool same = true;
                for (int py = ink_top; py <= ink_bottom && same; ++py)
                    for (int px = from; px < PEN + ink.end && same; ++px)
                    {
                        const int sx = word.x + px - PEN, sy = top + py - TOP;
                        const uint32_t drawn = sy >= 0 && sy < back->height && sx >= 0 && sx < back->width
                                                   ? pixel(sx, sy)
                                                   : BOX;
                        same = drawn == alone->row(py)[px].argb;
                    }
                if (same)
                    return true;
            }
            return false;
        }

        // Every column from the room's right end to the box's: none holds
        // a pixel of ink, in the grid's rows.
        int ink_past_room(TEXT_BOX& box) const
        {
            int found = 0;
            for (int py = box.grid->get_y(); py < box.grid->get_y() + box.grid->height; ++py)
                for (int px = room_right(box); px < box.x + box.width; ++px)
                    found += pixel(px, py) != BOX;
            return found;
        }

        // Steps through the whole text a row at a time, checking each view.
        template <typename CHECK>
        void scroll_through(TEXT_BOX& box, CHECK check)
        {
            for (int step = 0; step < 100; ++step)
            {
                check();
                if (box.get_scrolled_to_bottom() || ::testing::Test::HasFatalFailure())
                    return;
                box.set_scroll_position(box.get_scroll_position() - box.grid->row_height);
                pass();
            }
            ADD_FAILURE() << "the text's end was not reached";
        }
    };
}

// A blank followed by a run longer than a line (a path in a cause): where
// not one letter of the run fits after the blank, the run begins the next
// line. Before, at least one letter stayed on the line: the "W" ran half
// under the scrollbar and read "V", and without a bar it was cut at the
// grid's edge. The blank is moved across the line's last columns two
// pixels at a time, so that each place it can end is met.
TEST_F(TextBoxRoom, ARunLongerThanALineBeginsTheNextOneWhereNotOneLetterFitsAfterABlank)
{
    cause_skin(0, UPRIGHT);
    // The page's cause box: 452 wide, two rows tall or six.
    for (const bool bar : {true, false})
    {
        int moved = 0;
        for (int narrow = 0; narrow <= 16; ++narrow)
        {
            SCOPED_TRACE((bar ? "beside the bar, " : "without a bar, ") + std::to_string(narrow) + " narrow letters");
            const std::string run = std::string(60, 'W') + "/launcher.cfg";
            const std::string text =
                std::string(46, 'W') + " " + std::string(static_cast<size_t>(narrow), 'l') + " " + run;
            TEXT_BOX* box = cause_box(text, 452, bar ? 40 : 100);
            ASSERT_EQ(box->grid->scrollbar != nullptr, bar);
            // The first row ended at the blank, the run begins the second.
            if (cell(*box, 0, 1)->start_index == static_cast<int32_t>(text.size() - run.size()) && moved++ == 0)
                save_picture(bar ? "text_box_run_after_a_blank_beside_the_bar" : "text_box_run_after_a_blank");
            scroll_through(*box, [&] {
                EXPECT_EQ(ink_past_room(*box), 0) << "ink under the bar or past the room";
                for_rows_in_view(*box, [&](int16_t r, const TEXT_BOX_WORD& last) {
                    EXPECT_TRUE(last_letter_whole(last, UPRIGHT)) << "row " << r << " ends \"" << last.text << "\"";
                });
            });
            area(0).remove_object(box, 1, 0);
        }
        EXPECT_GE(moved, 2) << "no blank ended where the run's first letter had no room";
    }
}

// Centred, right-set and justified lines of slanted letters (a slanted
// face standing in for the skin's), at the cause's size and the message's,
// each in a room as wide as its ink and a pixel or two wider: the line is
// placed by how far its last letter's ink reaches. Placed by
// the advances alone, the last letter ran under the bar or was cut at the
// box's edge ("launcher.cfg" drawn as "launcher.cf").
TEST_F(TextBoxRoom, CentredRightSetAndJustifiedSlantedLinesKeepTheirLastLetterWhole)
{
    constexpr uint32_t CENTRED = 0, RIGHT = WM_STYLE_SET::RIGHT_JUSTIFY_TEXT, LEFT = WM_STYLE_SET::LEFT_JUSTIFY_TEXT;
    const struct
    {
        uint32_t alignment;
        int32_t flags;
        int16_t size;
        const char* line;
        const char* why;
    } cases[] = {
        {CENTRED, 0, CAUSE, "the launcher cannot install", "centred"},
        {CENTRED, 0, FONT, "/data/config/launcher.cfg", "centred"},
        {RIGHT, 0, CAUSE, "the launcher will not start", "set_right"},
        {RIGHT, 0, FONT, "/data/config/launcher.cfg", "set_right"},
        {LEFT, TEXT_BOX::FLAG_JUSTIFY, CAUSE, "Sammlungen des Haushalts", "justified"},
        {LEFT, TEXT_BOX::FLAG_JUSTIFY, FONT, "the settings in /data/config/launcher.cfg", "justified"},
    };
    for (const auto& c : cases)
        for (const bool bar : {true, false})
            for (int spare = 0; spare <= 2; ++spare)
            {
                SCOPED_TRACE(std::string(c.why) + " \"" + c.line + "\" at " + std::to_string(c.size) +
                             (bar ? " beside the bar" : "") + ", " + std::to_string(spare) + " spare columns");
                cause_skin(c.alignment, SLANTED);
                size = c.size;
                const INK ink = ink_of(c.line, SLANTED);
                ASSERT_GT(ink.end, fonts->get_string_width(SLANTED, size, size, c.line, -1, 0))
                    << "the last letter's ink reaches past its advance";
                // Each line ends in the line's last word; a justified one is
                // followed by its first, which has no room left beside it.
                const std::string line_text = c.line, last_word = line_text.substr(line_text.rfind(' ') + 1);
                const std::string line =
                    line_text + (c.flags ? " " + line_text.substr(0, line_text.find(' ')) : "") + "\n";
                std::string text;
                for (int i = 0; i < (bar ? 4 : 1); ++i)
                    text += line;
                // The room: the grid's border gaps, and the bar's columns.
                const int width = ink.end + spare + 2 + (bar ? BAR + 1 : 0);
                TEXT_BOX* box = cause_box(text, width, bar ? 40 : 60, c.flags);
                ASSERT_EQ(box->grid->scrollbar != nullptr, bar);
                ASSERT_EQ(room_right(*box) - room_left(*box), ink.end + spare);
                std::string first_row = row_texts(*box, 0);
                first_row.erase(std::remove(first_row.begin(), first_row.end(), '|'), first_row.end());
                const bool one_row = first_row.substr(0, first_row.find_last_not_of(' ') + 1) == line_text;
                EXPECT_TRUE(one_row) << "the line does not fit the room its ink needs: " << first_row;
                if (spare == 0)
                    save_picture(("text_box_slanted_" + std::string(c.why) + "_" + std::to_string(c.size) +
                                  (bar ? "_bar" : ""))
                                     .c_str());
                int lines = 0;
                scroll_through(*box, [&] {
                    EXPECT_EQ(ink_past_room(*box), 0) << "ink under the bar or past the room";
                    for_rows_in_view(*box, [&](int16_t r, const TEXT_BOX_WORD& last) {
                        if (last.text != last_word)
                            return;
                        ++lines;
                        EXPECT_TRUE(last_letter_whole(last, SLANTED)) << "row " << r;
                        // Set right or justified: the ink ends at the room's end.
                        int rightmost = -1;
                        for (int py = last.y; py < last.y + last.height; ++py)
                            for (int px = last.x; px < box->x + box->width; ++px)
                                if (pixel(px, py) != BOX)
                                    rightmost = std::max(rightmost, px);
                        if (c.alignment != CENTRED)
                        {
                            EXPECT_EQ(rightmost, room_right(*box) - 1) << "row " << r;
                        }
                    });
                });
                EXPECT_GE(lines, one_row ? (bar ? 4 : 1) : 0);
                area(0).remove_object(box, 1, 0);
            }
}

// The cause's lines fill their room: in 85 causes of the page's style, a
// folder name one letter longer each time, in a box that needs the bar and
// in a taller one that does not, every line wrapped inside a run
// would not take its next letter, and every line wrapped at a blank would
// not take the next word (its first letter, for a run too long for any
// line), the ink of each measured alone. Before, the layout kept room for
// the furthest any letter of a run reaches past its advance, and lines in
// such a table broke a letter early. In the taller box the longer causes
// need the bar at the skin's size, where the box lays them out first, and
// not at the cause's: the bar's width stayed out of their lines.
TEST_F(TextBoxRoom, TheCausesLinesAreAsFullAsTheirRoomAllows)
{
    cause_skin(0, UPRIGHT);
    const std::string letters = "abcdefghijklmnopqrstuvwxyzW";
    int checked_runs = 0, checked_words = 0, without_bar = 0;
    for (const int height : {40, 58})
        for (int n = 0; n < 85; ++n)
        {
            std::string name;
            for (int i = 0; i < n; ++i)
                name += letters[static_cast<size_t>(i) % letters.size()];
            const std::string text = "Cause: the launcher's settings /home/" + name +
                                     "/Quendale-Installation-vom-Fr\xFChjahr-2019/data/config/launcher.cfg is a "
                                     "folder, not a file: it cannot be read, and the launcher cannot go on without it.";
            TEXT_BOX* box = cause_box(text, 452, height);
            ASSERT_EQ(box->grid->scrollbar == nullptr, height > 40);
            without_bar += box->grid->scrollbar == nullptr;
            const int room = room_right(*box) - room_left(*box);
            for (int16_t r = 0; r + 1 < box->grid->row_count; ++r)
            {
                SCOPED_TRACE("a box " + std::to_string(height) + " tall, a name of " + std::to_string(n) +
                             " letters, row " + std::to_string(r));
                const size_t begin = static_cast<size_t>(cell(*box, 0, r)->start_index);
                const int16_t end_cell = static_cast<int16_t>(box->grid->rows[static_cast<size_t>(r)]->cell_count - 1);
                const size_t next = static_cast<size_t>(cell(*box, end_cell, r)->start_index);
                // The row as drawn: the blanks at a wrapped row's ends take
                // no room.
                const size_t first = text.find_first_not_of(' ', begin);
                const size_t last = text.find_last_not_of(' ', next - 1);
                ASSERT_TRUE(first < next && last >= first) << text.substr(begin, next - begin);
                const std::string shown = text.substr(first, last + 1 - first);
                EXPECT_LE(ink_of(shown, UPRIGHT).end, room) << "\"" << shown << "\" runs past its room";
                // What the row did not take.
                const size_t word = text.find_first_not_of(' ', next);
                const size_t word_end = std::min(text.find(' ', word), text.size());
                const bool in_run = word == next && text[next - 1] != ' ';
                const bool too_long = ink_of(text.substr(word, word_end - word), UPRIGHT).end > room;
                const size_t taken = in_run || too_long ? word + 1 : word_end;
                EXPECT_GT(ink_of(text.substr(first, taken - first), UPRIGHT).end, room)
                    << "\"" << shown << "\" had room for \"" << text.substr(next, taken - next) << "\"";
                (in_run ? checked_runs : checked_words) += 1;
            }
            area(0).remove_object(box, 1, 0);
        }
    EXPECT_GT(checked_runs, 80) << "lines cut inside a run";
    EXPECT_GT(checked_words, 170) << "lines wrapped at a blank";
    EXPECT_EQ(without_bar, 85);
}

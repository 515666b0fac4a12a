// TEXT_BOX's layout: the text read into words, space runs and tags,
// wrapped into grid rows; each case a small text and the rows it must give
// (cell texts, laid-out widths in advances of the fixed-width font).
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_scrollbar.h"
#include "tarn_libs/modules/tests/gui/text_box_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
    class TextBoxLayout : public TEXT_BOX_TEST
    {
    protected:
        void SetUp() override
        {
            TEXT_BOX_TEST::SetUp();
            add_text_box_skin();
            hook_words().clear();
        }

        static std::vector<std::string>& hook_words()
        {
            static std::vector<std::string> words;
            return words;
        }
        // Records each word and answers a plain word in the link colour.
        static WM_SCREEN_OBJECT* link_hook(TEXT_BOX& box, char* prefix, TEXT_BOX_TAG&, char* word, COLOUR&, char,
                                           int16_t, int16_t, uint8_t enabled, char window)
        {
            hook_words().push_back(word);
            static int32_t cache = -1;
            WM_STYLE_SET style = *GUI_SKIN::get_style_set("TEXT_BOX_WORD", prefix, &cache);
            style.fg_colour = COLOUR(LINK);
            auto* link = new TEXT_BOX_WORD(0, 0, -1, -1, style, word, window);
            link->enabled = enabled;
            (void)box;
            return link;
        }

        static constexpr uint32_t LINK = 0xFF60A0FF;
    };

    struct ROWS
    {
        const char* text;
        int32_t flags;
        int columns;  // line width in advances
        std::vector<std::string> texts;
        std::vector<std::string> widths;
        const char* why;
    };
}

TEST_F(TextBoxLayout, RowsAndCellsOfSmallTexts)
{
    constexpr int32_t M = TEXT_BOX::FLAG_MULTI_LINE, E = TEXT_BOX::FLAG_EDITABLE;
    const ROWS cases[] = {
        {"one  two", M, 40, {"one|  |two||"}, {"3,2,3"}, "words and a two-space run, then the end cell"},
        {"one  two", M, 5, {"one|  ||", "two||"}, {"3,0", "3"}, "a run ending a wrapped line takes no room"},
        {"one  two", M, 4, {"one||", "  |two||"}, {"3", "0,3"}, "a run beginning a wrapped line takes no room"},
        {"one  two", M | E, 5, {"one|  ||", "two||"}, {"3,2", "3"}, "editable: the run keeps its width"},
        {"one  two", M | E, 4, {"one||", "  ||", "two||"}, {"3", "2", "3"}, "editable: the run keeps its width and line"},
        {"\n  word", M, 20, {"|", "  |word||"}, {"", "2,4"}, "spaces after LF keep their width"},
        {"abcdefghij", M, 4, {"abcd||", "efgh||", "ij||"}, {"4", "4", "2"}, "a word split over lines"},
        {"ab abcdefgh", M, 6, {"ab| |abc||", "defgh||"}, {"2,1,3", "5"}, "the split fills the current line first"},
        {"one\ntwo three", 0, 4, {"one| |two| |three||"}, {"3,1,3,1,5"}, "single-line: LF is a space, no wrap"},
        {"a\tb", M, 20, {"ab||"}, {"2"}, "control characters are skipped"},
        {"<a:b:url#v>", M, 20, {"||"}, {"3"}, "two colons: a holder for the plain word 'a:b'"},
        {"x <y z", M, 20, {"x| |<y| |z||"}, {"1,1,2,1,1"}, "a '<' without a tag is a character"},
        {"a<b:c#d", M, 20, {"a|<b:c#d||"}, {"1,6"}, "no '>': the '<' begins its own cell"},
        {"<x:colour#255>ab", M, 20, {"ab||"}, {"2"}, "a built-in tag shows nothing"},
        {"<x:colour#255>'s ab", M, 20, {" |ab||"}, {"1,2"}, "and absorbs a possessive"},
        {"ab<:fix_indent#>", M, 20, {"ab||"}, {"2"}, "indent tags show nothing"},
        {"ab", M | TEXT_BOX::FLAG_NO_MARKUP, 20, {"ab||"}, {"2"}, "no mark-up"},
        {"a<b:c#d>", M | TEXT_BOX::FLAG_NO_MARKUP, 20, {"a<b:c#d>||"}, {"8"}, "no mark-up: tags are text"},
        {"ab c", M | TEXT_BOX::FLAG_PASSWORD, 20, {"**|*|*||"}, {"2,1,1"}, "password: every character a star"},
        {"", M, 20, {"|"}, {""}, "an empty text: one end cell"},
    };
    for (const ROWS& c : cases)
    {
        TEXT_BOX* box = make_box(c.text, c.flags, c.columns, 8);
        ASSERT_TRUE(box->get_valid()) << c.why;
        ASSERT_EQ(box->grid->row_count, static_cast<int16_t>(c.texts.size())) << c.why;
        for (int16_t r = 0; r < box->grid->row_count; ++r)
        {
            EXPECT_EQ(row_texts(*box, r), c.texts[static_cast<size_t>(r)]) << c.why << ", row " << r;
            EXPECT_EQ(row_widths(*box, r), c.widths[static_cast<size_t>(r)]) << c.why << ", row " << r;
        }
        area(0).remove_object(box, 1, 0);
    }
}

TEST_F(TextBoxLayout, IndexesOfCells)
{
    TEXT_BOX* box = make_box("ab  <x:colour#1>cd\nef", TEXT_BOX::FLAG_MULTI_LINE, 40);
    struct CELL_INDEX
    {
        int16_t column, row;
        int32_t start, end;
    } const cells[] = {
        {0, 0, 0, 1},   // ab
        {1, 0, 2, 3},   // the two spaces
        {2, 0, 16, 17}, // cd, after the tag
        {3, 0, 18, 18}, // end cell: the LF
        {0, 1, 19, 20}, // ef
        {1, 1, 21, 21}, // final end cell: where reading stopped
    };
    for (const auto& c : cells)
    {
        TEXT_BOX_WORD* word = cell(*box, c.column, c.row);
        ASSERT_NE(word, nullptr);
        EXPECT_EQ(word->start_index, c.start) << c.column << "," << c.row;
        EXPECT_EQ(word->end_index, c.end) << c.column << "," << c.row;
    }
    ASSERT_EQ(box->tags.count, 1);
    EXPECT_STREQ(static_cast<TEXT_BOX_TAG*>(box->tags[0])->value, "1");
}

TEST_F(TextBoxLayout, LongRunsAndTheLineLimit)
{
    // 1500 characters in a single-line box: cells of 1023 and 477.
    const std::string run(1500, 'x');
    TEXT_BOX* wide = make_box(run.c_str(), 0, 32000 / advance - 1, 1, 2000);
    ASSERT_EQ(wide->grid->row_count, 1);
    EXPECT_EQ(std::strlen(cell(*wide, 0, 0)->text), 1023u);
    EXPECT_EQ(std::strlen(cell(*wide, 1, 0)->text), 477u);
    EXPECT_EQ(cell(*wide, 1, 0)->start_index, 1023);
    area(0).remove_object(wide, 1, 0);

    // More than 1000 lines: rows 0 to 999, then row 1000 with the end cell.
    std::string lines;
    for (int i = 0; i < 1005; ++i)
        lines += "a\n";
    TEXT_BOX* tall = make_box(lines.c_str(), TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_INFO_LINE, 10, 6, 5000);
    ASSERT_EQ(tall->grid->row_count, 1001);
    EXPECT_EQ(row_texts(*tall, 999), "a||");
    EXPECT_EQ(row_texts(*tall, 1000), "|");
    // Reading stopped at the LF that ended row 999.
    EXPECT_EQ(cell(*tall, 0, 1000)->start_index, 1999);
    EXPECT_STREQ(tall->info_text, "3001 characters remaining");
    EXPECT_TRUE(tall->get_scrolling());
}

TEST_F(TextBoxLayout, ColoursStylesAndDefault)
{
    TEXT_BOX* box = make_box("<:colour#4294901760>red <:colour#0>own <:style_on#bold>b <:style_on#italic>bi "
                             "<:style_off#bold>i <:style#4>f<:default#>p",
                             TEXT_BOX::FLAG_MULTI_LINE, 60);
    struct WANT
    {
        int16_t column;
        const char* text;
        uint32_t fg;
    } const wants[] = {
        {0, "red", 0xFFFF0000}, {2, "own", 0xFFFFFFFF}, {4, "b", 0xFFFFE040}, {6, "bi", 0xFFFF80FF},
        {8, "i", 0xFF80FFFF},   {10, "f", 0x7FFFFFFF},  {11, "p", 0xFFFFFFFF},
    };
    for (const WANT& w : wants)
    {
        TEXT_BOX_WORD* word = cell(*box, w.column, 0);
        ASSERT_NE(word, nullptr) << w.text;
        EXPECT_STREQ(word->text, w.text);
        EXPECT_EQ(word->style.fg_colour.argb, w.fg) << w.text;
    }
    // A font size change limited to 10 reaches the following words.
    TEXT_BOX* sized = make_box("<:font_y_size#50>big", TEXT_BOX::FLAG_MULTI_LINE, 60);
    EXPECT_EQ(cell(*sized, 0, 0)->style.font_y_sz, SIZE + 10);
}

// The font-size tag across gives the words after it the style's x size
// plus its number, limited to -10..10, and the words are measured at it;
// the y size has its own tag, and "default" or 0 takes the change back.
TEST_F(TextBoxLayout, FontSizeTagAcross)
{
    struct CASE
    {
        const char* text;
        int16_t x_size, y_size;  // of "MMMM"
        const char* why;
    } const cases[] = {
        {"<:font_x_size#4>MMMM", SIZE + 4, SIZE, "wider"},
        {"<:font_x_size#-3>MMMM", SIZE - 3, SIZE, "narrower"},
        {"<:font_x_size#50>MMMM", SIZE + 10, SIZE, "limited to 10"},
        {"<:font_x_size#-50>MMMM", SIZE - 10, SIZE, "limited to -10"},
        {"<:font_x_size#x>MMMM", SIZE, SIZE, "no number: no change"},
        {"<:font_x_size#6><:font_y_size#2>MMMM", SIZE + 6, SIZE + 2, "each size has its own tag"},
        {"<:font_y_size#2>MMMM", SIZE, SIZE + 2, "the y tag leaves x alone"},
        {"<:font_x_size#6><:default#>MMMM", SIZE, SIZE, "default takes it back"},
        {"<:font_x_size#6><:font_x_size#0>MMMM", SIZE, SIZE, "0 takes it back"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        TEXT_BOX* box = make_box(c.text, TEXT_BOX::FLAG_MULTI_LINE, 60);
        const TEXT_BOX_WORD* word = cell(*box, 0, 0);
        ASSERT_NE(word, nullptr);
        EXPECT_STREQ(word->text, "MMMM");
        EXPECT_EQ(word->style.font_x_sz, c.x_size);
        EXPECT_EQ(word->style.font_y_sz, c.y_size);
        EXPECT_EQ(word->width, fonts->get_string_width(0, c.x_size, c.y_size, "MMMM", -1, 0));
        area(0).remove_object(box, 1, 0);
    }
    // Measured at its size: the wider word is wider than the plain one.
    EXPECT_GT(fonts->get_string_width(0, SIZE + 4, SIZE, "MMMM", -1, 0), 4 * advance);
}

// The box's own size change is where its text starts, mark-up or not: a
// text read as it stands (a '<' in it a character, no tag a link) is drawn
// smaller all the same, measured at that size. A size tag replaces it and
// "default" comes back to it; each is limited to -10..10 as a tag is.
TEST_F(TextBoxLayout, TheBoxsOwnSizeChangeHoldsWithOrWithoutMarkup)
{
    TEXT_BOX::create_tag_object_callback = link_hook;
    struct WORD
    {
        int16_t column;
        const char* text;
        int16_t x_size, y_size;
    };
    struct CASE
    {
        const char* text;
        int32_t flags;
        int16_t x_delta, y_delta;
        std::vector<WORD> words;  // on the first row
        const char* why;
    } const cases[] = {
        {"a<b:url#c> MMMM", TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_NO_MARKUP, -2, -2,
         {{0, "a<b:url#c>", SIZE - 2, SIZE - 2}, {2, "MMMM", SIZE - 2, SIZE - 2}},
         "without mark-up: the '<' is text, smaller"},
        {"MMMM<:font_x_size#4>MMMM<:default#>MMMM", TEXT_BOX::FLAG_MULTI_LINE, -2, -3,
         {{0, "MMMM", SIZE - 2, SIZE - 3}, {1, "MMMM", SIZE + 4, SIZE - 3}, {2, "MMMM", SIZE - 2, SIZE - 3}},
         "with mark-up: a tag replaces it, default comes back to it"},
        {"MMMM", TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_NO_MARKUP, -50, 50, {{0, "MMMM", SIZE - 10, SIZE + 10}},
         "limited to -10..10"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        TEXT_BOX* box = make_box(c.text, c.flags, 60);
        box->set_font_size_deltas(c.x_delta, c.y_delta);
        for (const WORD& w : c.words)
        {
            const TEXT_BOX_WORD* word = cell(*box, w.column, 0);
            ASSERT_NE(word, nullptr) << w.column;
            EXPECT_STREQ(word->text, w.text);
            EXPECT_EQ(word->style.font_x_sz, w.x_size) << w.text;
            EXPECT_EQ(word->style.font_y_sz, w.y_size) << w.text;
            EXPECT_EQ(word->width, fonts->get_string_width(0, w.x_size, w.y_size, w.text, -1, 0)) << w.text;
        }
        area(0).remove_object(box, 1, 0);
    }
    EXPECT_TRUE(hook_words().empty()) << "a word of the plain text became a tag's";
}

TEST_F(TextBoxLayout, IndentsAndTheirLimit)
{
    // The indent is where the tag stood; the next line starts there.
    TEXT_BOX* box = make_box("ab<:fix_indent#>cd efgh ijkl", TEXT_BOX::FLAG_MULTI_LINE, 6);
    ASSERT_EQ(box->grid->row_count, 3);
    EXPECT_EQ(row_texts(*box, 0), "ab|cd| ||");
    EXPECT_EQ(row_texts(*box, 1), "efgh||") << "4 advances after the indent of 2: the space wraps";
    EXPECT_EQ(row_widths(*box, 2), "0,4");
    EXPECT_EQ(box->grid->rows[1]->x_offset, 2 * advance);
    EXPECT_EQ(box->grid->rows[2]->x_offset, 2 * advance);

    // Ten indents stack; the eleventh is ignored.
    std::string text;
    for (int i = 0; i < 11; ++i)
        text += "a<:fix_indent#>";
    text += " " + std::string(12, 'x');
    TEXT_BOX* deep = make_box(text.c_str(), TEXT_BOX::FLAG_MULTI_LINE, 20);
    ASSERT_GE(deep->grid->row_count, 2);
    EXPECT_EQ(deep->grid->rows[1]->x_offset, 10 * advance);

    // An unfix with nothing stacked does nothing; unfix pops.
    TEXT_BOX* popped = make_box("<:unfix_indent#>ab<:fix_indent#>c<:unfix_indent#>d efgh", TEXT_BOX::FLAG_MULTI_LINE, 6);
    ASSERT_EQ(popped->grid->row_count, 2);
    EXPECT_EQ(popped->grid->rows[1]->x_offset, 0);
}

TEST_F(TextBoxLayout, AlignmentAndJustification)
{
    // Centred when the background is neither left nor right justified.
    store->clear();
    add_text_box_skin(0);
    TEXT_BOX* centred = make_box("ab", TEXT_BOX::FLAG_MULTI_LINE, 10);
    EXPECT_EQ(centred->grid->rows[0]->x_offset, 4 * advance);
    store->clear();
    add_text_box_skin(WM_STYLE_SET::RIGHT_JUSTIFY_TEXT);
    TEXT_BOX* right = make_box("ab", TEXT_BOX::FLAG_MULTI_LINE, 10);
    EXPECT_EQ(right->grid->rows[0]->x_offset, 8 * advance);
    store->clear();
    add_text_box_skin();

    // Justified: a wrapped line fills the width exactly, earlier spaces
    // taking the smaller shares; the last line is not stretched.
    TEXT_BOX* box = make_box("a b c dddd", TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_JUSTIFY, 7);
    box->resize(static_cast<int16_t>(box->width + 3), box->height, 0);
    ASSERT_EQ(box->grid->row_count, 2);
    const WM_GRID_ROW& line = *box->grid->rows[0];
    int total = 0;
    for (int16_t c = 0; c + 1 < line.cell_count; ++c)
        total -= line.ratios[static_cast<size_t>(c)];
    EXPECT_EQ(total, box->wrap_width);
    EXPECT_LE(-line.ratios[1], -line.ratios[3]) << "the first space takes the smaller share";
    EXPECT_EQ(line.ratios[5], 0) << "the space at the break takes nothing";
    EXPECT_EQ(line.ratios.back(), 0);
    EXPECT_EQ(row_widths(*box, 1), "4") << "the last line as it is";
}

TEST_F(TextBoxLayout, SeparatorFillsTheRestOfTheLine)
{
    TEXT_BOX* box = make_box("ab<:separator#>cd", TEXT_BOX::FLAG_MULTI_LINE, 10);
    ASSERT_EQ(box->grid->row_count, 2);
    EXPECT_EQ(row_widths(*box, 0), "2,8");
    TEXT_BOX_WORD* holder = cell(*box, 1, 0);
    EXPECT_EQ(holder->start_index, 2);
    EXPECT_EQ(holder->end_index, 14);
    ASSERT_EQ(holder->children.count, 1) << "the rule is the holder's child";
    EXPECT_EQ(row_texts(*box, 1), "cd||") << "the next word no longer fits";
}

TEST_F(TextBoxLayout, HookIsAskedForEachWordAndAgainForShorterOnes)
{
    // Without a hook: plain words.
    TEXT_BOX* plain = make_box("<go there:url#v>", TEXT_BOX::FLAG_MULTI_LINE, 20);
    EXPECT_EQ(row_widths(*plain, 0), "2,1,5");

    TEXT_BOX::create_tag_object_callback = link_hook;
    TEXT_BOX* box = make_box("see <go there:url#v>'s now", TEXT_BOX::FLAG_MULTI_LINE, 20);
    hook_words().clear();
    box->refresh(0);
    EXPECT_EQ(hook_words(), (std::vector<std::string>{"go", " ", "there's"}));
    EXPECT_EQ(row_widths(*box, 0), "3,1,2,1,7,1,3");
    EXPECT_EQ(cell(*box, 2, 0)->no_caret, 0) << "the tag's first word";
    EXPECT_EQ(cell(*box, 4, 0)->no_caret, 1) << "later words";
    EXPECT_STREQ(cell(*box, 3, 0)->text, " ") << "a holder of spaces holds a space";

    // A word too long for the line is asked again, one character shorter
    // each time, and the rest continues on the next line.
    hook_words().clear();
    TEXT_BOX* narrow = make_box("<abcdef:url#v>", TEXT_BOX::FLAG_MULTI_LINE, 4);
    hook_words().clear();
    narrow->refresh(0);
    EXPECT_EQ(hook_words(), (std::vector<std::string>{"abcdef", "abcde", "abcd", "ef"}));
    ASSERT_EQ(narrow->grid->row_count, 2);
    EXPECT_EQ(row_widths(*narrow, 0), "4");
    EXPECT_EQ(row_widths(*narrow, 1), "2");
    EXPECT_EQ(cell(*narrow, 1, 0)->no_caret, 1) << "the end cell of a break inside a tag";
}

namespace
{
    WM_SCREEN_OBJECT* button_hook(TEXT_BOX&, char* prefix, TEXT_BOX_TAG&, char* word, COLOUR&, char, int16_t,
                                  int16_t, uint8_t, char window)
    {
        static int32_t cache = -1;
        return new WM_BUTTON(0, 0, -1, -1, *GUI_SKIN::get_style_set("TEXT_BOX_WORD", prefix, &cache), word, nullptr,
                             nullptr, nullptr, nullptr, 2, window, 1, 0);
    }
    WM_SCREEN_OBJECT* only_child(WM_SCREEN_OBJECT* holder)
    {
        WM_OBJECT_SNAPSHOT walk(&holder->children);
        return walk.size() == 1 ? walk.at(0) : nullptr;
    }
    struct CALLS
    {
        int count = 0;
        int32_t first = 0, second = 0;
        uint8_t tag = 0;
    };
    WM_MESG box_callback(WM_SCREEN_OBJECT* sender, void* data1, void*)
    {
        auto* box = static_cast<TEXT_BOX*>(sender);
        auto* calls = static_cast<CALLS*>(data1);
        ++calls->count;
        calls->first = box->tag_callback_value1;
        calls->second = box->tag_callback_value2;
        calls->tag = box->in_tag_callback;
        return 5;
    }
}

TEST_F(TextBoxLayout, CallbackTagButtonsReportToTheBox)
{
    TEXT_BOX::create_tag_object_callback = button_hook;
    CALLS calls;
    auto* box = new TEXT_BOX(20, 20, 400, 100, "<Retry:callback#12,-3> <Other:url#x>", 0, nullptr, 1, nullptr,
                             box_callback, &calls, nullptr, 0);
    area(0).add_object(box, 0);
    auto* holder = cell(*box, 0, 0);
    ASSERT_EQ(holder->children.count, 1);
    WM_SCREEN_OBJECT* object = only_child(holder);
    auto* button = static_cast<WM_BUTTON*>(object);
    EXPECT_EQ(button->button_type, 2);
    EXPECT_EQ(button->user_value1, 12);
    EXPECT_EQ(button->user_value2, -3);
    ASSERT_EQ(button->handle_callback, &TEXT_BOX::handle_callback);
    EXPECT_EQ(button->handle_callback(button, button->handle_data1, button->handle_data2), 5);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.first, 12);
    EXPECT_EQ(calls.second, -3);
    EXPECT_EQ(calls.tag, 1);
    EXPECT_EQ(box->in_tag_callback, 0) << "only while the callback runs";
    EXPECT_EQ(box->tag_callback_value1, -1);

    auto* other = static_cast<WM_BUTTON*>(only_child(cell(*box, 2, 0)));
    EXPECT_NE(other->handle_callback, &TEXT_BOX::handle_callback) << "only \"callback\" tags";
}

TEST_F(TextBoxLayout, ScrollbarRoomAndScrolling)
{
    // Lines that overflow the box narrow the wrap width by the scrollbar.
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "word ";
    TEXT_BOX* box = make_box(text.c_str(), TEXT_BOX::FLAG_MULTI_LINE, 10, 2);
    // Left of the bar, which the grid places by its own style's width
    // (here the default, wider than the scrollbar style's) and one column.
    ASSERT_GE(box->grid->grid_style.grid_scrollbar_width, SCROLLBAR);
    EXPECT_EQ(box->wrap_width, 10 * advance - box->grid->grid_style.grid_scrollbar_width - 1);
    EXPECT_TRUE(box->get_scrolling());
    EXPECT_TRUE(box->get_scrolled_to_top()) << "a new layout shows the start of the text";
    EXPECT_GT(box->get_scroll_position(), 0);
    pass();
    save_picture("text_box_scrolling");
    EXPECT_EQ(box->grid->first_visible_row, 0);
    // A layout again keeps the place.
    box->set_scroll_to_bottom();
    box->set_text(text.c_str(), 1);
    EXPECT_TRUE(box->get_scrolled_to_bottom());
    box->set_scroll_to_top();
    EXPECT_TRUE(box->get_scrolled_to_top());
    box->set_scroll_to_bottom();
    EXPECT_TRUE(box->get_scrolled_to_bottom());
    EXPECT_EQ(box->get_scroll_position(), 0);

    TEXT_BOX* fits = make_box("word", TEXT_BOX::FLAG_MULTI_LINE, 10, 2);
    EXPECT_EQ(fits->wrap_width, 10 * advance);
    EXPECT_FALSE(fits->get_scrolling());
}

// A long path in a box that needs its scrollbar, as the error page's cause
// has it: the skin's grid with its border gaps of 1 and a bar 10 wide, the
// bar here drawn in no colour, so that a letter under it would show. Every
// line of the path is filled to its room, and no glyph pixel falls in the
// bar's columns: the wrap width was the grid's width less the bar's, which
// left the last letter of a full line three columns and its ink under the
// bar.
TEST_F(TextBoxLayout, ALinesLettersKeepClearOfTheScrollbar)
{
    constexpr uint32_t BACKGROUND = 0xFF102030;
    constexpr int16_t FONT = 11, BAR = 10;
    fonts->free_font(0);
    ASSERT_EQ(load_font_file(*fonts, FREE_SANS, 0), 0);
    for (int32_t i = 0; i < store->style_sets.count; ++i)
    {
        auto* style = static_cast<WM_STYLE_SET*>(store->style_sets[i]);
        if (std::strcmp(style->name, "TEXT_BOX_WORD") == 0)
        {
            style->font_x_sz = style->font_y_sz = FONT;
            style->bg_colour = COLOUR_INVISIBLE;
        }
        if (std::strcmp(style->name, "TEXT_BOX_GRID") == 0)
        {
            style->border_left_gap = style->border_right_gap = style->border_top_gap = style->border_bottom_gap = 1;
            style->grid_scrollbar_width = BAR;
        }
        if (std::strcmp(style->name, "TEXT_BOX_SCROLLBAR") == 0)
        {
            style->grid_scrollbar_width = BAR;
            style->bg_colour = style->fg_colour = style->active_colour = COLOUR_INVISIBLE;
        }
    }
    // One run of letters without a space (a path), cut into full lines,
    // and words of every length after it.
    std::string text = "Cause: /home/player/";
    for (int i = 0; i < 40; ++i)
        text += std::string("Wide-Folder-") + char('A' + i % 26) + "mw/";
    for (int i = 1; i < 60; ++i)
        text += " " + std::string(static_cast<size_t>(i % 11 + 1), static_cast<char>('a' + i % 26)) + "W";
    auto* box = new TEXT_BOX(40, 40, 339, 119, text.c_str(), 0, nullptr,
                             TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_NO_MARKUP, nullptr, nullptr, nullptr, nullptr,
                             0);
    area(0).add_object(box, 0);
    pass();
    save_picture("text_box_scrollbar_clear");
    ASSERT_TRUE(box->get_scrolling());
    WM_SCROLLBAR* bar = box->grid->scrollbar;
    ASSERT_NE(bar, nullptr);
    const int bar_left = bar->get_x(), bar_right = bar->get_x() + bar->width - 1;
    ASSERT_EQ(bar_right, box->grid->get_x() + box->grid->width - 2) << "inside the grid's right border gap";

    // Every row in view, scrolled through the whole text.
    int nearest = 1 << 20;  // the closest any ink comes to the bar
    for (int step = 0; step < 40 && !HasFailure(); ++step)
    {
        for (int py = box->grid->get_y(); py < box->grid->get_y() + box->grid->height; ++py)
        {
            for (int px = bar_left; px <= bar_right; ++px)
                ASSERT_EQ(pixel(px, py), BACKGROUND) << "ink under the bar at " << px << "," << py << ", step " << step;
            for (int px = bar_left - 1; px > bar_left - 40; --px)
                if (pixel(px, py) != BACKGROUND)
                {
                    nearest = std::min(nearest, bar_left - px);
                    break;
                }
        }
        if (box->get_scrolled_to_bottom())
            break;
        box->set_scroll_position(box->get_scroll_position() - box->grid->row_height);
        pass();
    }
    EXPECT_TRUE(box->get_scrolled_to_bottom()) << "the whole text was looked at";
    EXPECT_LE(nearest, 3) << "the lines run up to the bar";
}

TEST_F(TextBoxLayout, PictureOfRichText)
{
    TEXT_BOX::create_tag_object_callback = link_hook;
    const char* text = "<:style_on#bold>Update ready<:default#> - read the "
                       "<:colour#4294901760>warning<:colour#0> first.<:separator#>\n"
                       "<:fix_indent#>- <:fix_indent#>An <:style_on#italic>indented<:style_off#italic> item that wraps "
                       "under its own start.<:unfix_indent#><:unfix_indent#>\n"
                       "<:style#3>Bold italic<:default#>, <:style_on#faded>faded<:default#> and a "
                       "<support site:url#host/kb>'s link.";
    auto* box = new TEXT_BOX(40, 40, 439, 239, text, 0, nullptr, 1, nullptr, nullptr, nullptr, nullptr, 0);
    area(0).add_object(box, 0);
    pass();
    save_picture("text_box_rich_text");

    // The separator's rule is drawn, the link word in its colour.
    bool link_ink = false, red_ink = false;
    for (int py = 40; py < 240; ++py)
        for (int px = 40; px < 440; ++px)
        {
            link_ink = link_ink || pixel(px, py) == LINK;
            const uint32_t p = pixel(px, py);
            red_ink = red_ink || (((p >> 16) & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40);
        }
    EXPECT_TRUE(link_ink);
    EXPECT_TRUE(red_ink);
}

TEST_F(TextBoxLayout, DefaultTextAndPrefixWord)
{
    // Without focus an empty box lays out its default text.
    TEXT_BOX* box = make_box("", TEXT_BOX::FLAG_MULTI_LINE, 20);
    box->set_default_text("type here");
    EXPECT_EQ(row_texts(*box, 0), "type| |here||");
    box->set_text("mine", 0);
    EXPECT_EQ(row_texts(*box, 0), "type| |here||") << "the default text shows while the box has no focus";
    box->set_default_text(nullptr);
    EXPECT_EQ(row_texts(*box, 0), "mine||");

    // A single-line box with a prefix: a faded word in front, the grid
    // after it and one space.
    TEXT_BOX* entry = make_box("name", 0, 20, 1);
    const int16_t plain_start = entry->grid->x;
    entry->set_prefix_text("To:");
    EXPECT_EQ(entry->grid->x, plain_start + 4 * advance);
    EXPECT_EQ(entry->wrap_width, 16 * advance);
    WM_OBJECT_SNAPSHOT walk(&entry->background->children);
    TEXT_BOX_WORD* prefix = nullptr;
    for (int32_t i = 0; i < walk.size(); ++i)
        if (walk.at(i) != entry->grid)
            prefix = static_cast<TEXT_BOX_WORD*>(walk.at(i));
    ASSERT_NE(prefix, nullptr);
    EXPECT_STREQ(prefix->text, "To:");
    EXPECT_EQ(prefix->style.fg_colour.argb, 0x7FFFFFFFu) << "faded";
}

TEST_F(TextBoxLayout, PasswordHidesTagTextsToo)
{
    TEXT_BOX::create_tag_object_callback = link_hook;
    TEXT_BOX* box = make_box("pw <secret word:url#v>'s", TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_PASSWORD, 40);
    hook_words().clear();
    box->refresh(0);
    EXPECT_EQ(hook_words(), (std::vector<std::string>{"***********'s"})) << "the shown text as stars, one word";
    EXPECT_EQ(row_texts(*box, 0), "**|*|||");
}

// Any patch server can send a description whose object tag has empty
// parts: the empty shown text gives one empty holder, with or without the
// hook, and nothing reads from an empty buffer.
TEST_F(TextBoxLayout, ObjectTagsWithEmptyParts)
{
    const ROWS cases[] = {
        {"x<:url#y>", TEXT_BOX::FLAG_MULTI_LINE, 20, {"x|||"}, {"1,0"}, "empty shown text after a word"},
        {"<:#>", TEXT_BOX::FLAG_MULTI_LINE, 20, {"||"}, {"0"}, "every part empty"},
        {"<a:#>", TEXT_BOX::FLAG_MULTI_LINE, 20, {"||"}, {"1"}, "empty type and value"},
        {"<:url#>", TEXT_BOX::FLAG_MULTI_LINE, 20, {"||"}, {"0"}, "empty shown text and value"},
        {"Watch <:url#y> matches", TEXT_BOX::FLAG_MULTI_LINE, 30, {"Watch| || |matches||"}, {"5,1,0,1,7"},
         "a server's add-on description"},
    };
    for (const bool hooked : {false, true})
    {
        TEXT_BOX::create_tag_object_callback = hooked ? link_hook : nullptr;
        for (const ROWS& c : cases)
        {
            TEXT_BOX* box = make_box(c.text, c.flags, c.columns);
            hook_words().clear();
            box->refresh(0);
            ASSERT_TRUE(box->get_valid()) << c.why;
            ASSERT_EQ(box->grid->row_count, static_cast<int16_t>(c.texts.size())) << c.why;
            EXPECT_EQ(row_texts(*box, 0), c.texts[0]) << c.why << (hooked ? ", hooked" : "");
            EXPECT_EQ(row_widths(*box, 0), c.widths[0]) << c.why << (hooked ? ", hooked" : "");
            if (hooked)
            {
                EXPECT_EQ(hook_words().size(), 1u) << c.why << ": the hook is asked once, for the tag's one word";
            }
            area(0).remove_object(box, 1, 0);
        }
    }
}

TEST_F(TextBoxLayout, HostileTextIsCutNeverOverrun)
{
    TEXT_BOX::create_tag_object_callback = link_hook;
    std::string many_opens(20000, '<');
    std::string colons;
    for (int i = 0; i < 10000; ++i)
        colons += "<:";
    const std::string long_parts = "<" + std::string(600, 's') + ":" + std::string(600, 't') + "#" +
                                   std::string(600, 'v') + ">";
    std::string indents;
    for (int i = 0; i < 50; ++i)
        indents += "<:fix_indent#>x";
    const std::string wide_word = "<" + std::string(3000, 'w') + ":url#v>";
    const struct
    {
        std::string text;
        const char* why;
    } cases[] = {
        {many_opens, "only '<', no tag anywhere"},
        {colons, "colons without a hash"},
        {long_parts, "every part longer than its record"},
        {indents, "more indents than the stack"},
        {wide_word, "an object word wider than any line"},
        {std::string(60000, 'q'), "one run of 60000 characters in a narrow box"},
        {std::string("\x01\x02\x1f<\x7f:\x80#\xff>\r\n\t", 13), "control and high bytes"},
    };
    for (const auto& c : cases)
    {
        TEXT_BOX* box = make_box(c.text.c_str(), TEXT_BOX::FLAG_MULTI_LINE, 8, 4, 100000);
        ASSERT_TRUE(box->get_valid()) << c.why;
        EXPECT_LE(box->grid->row_count, 1001) << c.why;
        for (int32_t i = 0; i < box->tags.count; ++i)
        {
            const auto* tag = static_cast<const TEXT_BOX_TAG*>(box->tags[i]);
            EXPECT_LE(std::strlen(tag->shown), 255u) << c.why;
            EXPECT_LE(std::strlen(tag->type), 255u) << c.why;
            EXPECT_LE(std::strlen(tag->value), 255u) << c.why;
        }
        area(0).remove_object(box, 1, 0);
    }
}

// The accents above capitals draw whole on every line, the first one
// included: a box as the launcher's descriptions have it (FreeSans at 13
// pixels, 2 pixels between the lines), lines of "Équipes engagées".
// Each line's first word must look as the word drawn on its own, accent
// and descenders whole; the lines are 15 pixels (13 and the 2 rows the
// accents rise above the text) plus the spacing apart.
TEST_F(TextBoxLayout, AccentedCapitalsDrawWholeOnEveryLine)
{
    constexpr uint32_t BACKGROUND = 0xFF102030, TEXT = 0xFFFFE040;
    constexpr int16_t FONT = 13, SPACING = 2;
    fonts->free_font(0);
    ASSERT_EQ(load_font_file(*fonts, FREE_SANS, 0), 0);
    for (int32_t i = 0; i < store->style_sets.count; ++i)
    {
        auto* style = static_cast<WM_STYLE_SET*>(store->style_sets[i]);
        if (std::strcmp(style->name, "TEXT_BOX_WORD") == 0)
        {
            style->font_x_sz = style->font_y_sz = FONT;
            style->fg_colour = COLOUR(TEXT);
        }
        if (std::strcmp(style->name, "TEXT_BOX_GRID") == 0)
            style->y_spacing = SPACING;
    }
    const char* line = "\xC9quipes engag\xE9\x65s";
    // Four lines in a box with room for three: while the lines fit, the
    // grid spreads its spare height over them, and the description's
    // lines do not fit.
    const std::string text = std::string(line) + "\n" + line + "\n" + line + "\n" + line;
    auto* box = new TEXT_BOX(40, 40, 339, 96, text.c_str(), 0, nullptr, TEXT_BOX::FLAG_MULTI_LINE, nullptr, nullptr,
                             nullptr, nullptr, 0);
    area(0).add_object(box, 0);
    pass();
    save_picture("text_box_accented_capitals");
    ASSERT_EQ(box->grid->row_count, 4);
    ASSERT_TRUE(box->get_scrolling());

    // The first word on its own, its ink's bounds relative to where it
    // was drawn.
    auto alone = std::make_unique<IMAGE>(int16_t{120}, int16_t{60});
    alone->fill_rect(0, 0, 119, 59, COLOUR(BACKGROUND), 0);
    alone->process_and_render_string(10, 20, COLOUR(TEXT), COLOUR_INVISIBLE, COLOUR_INVISIBLE, 0, FONT, FONT,
                                     "\xC9quipes", 0, -1, 0);
    int left = 119, right = 0, top = 59, bottom = 0;
    for (int py = 0; py < 60; ++py)
        for (int px = 0; px < 120; ++px)
            if (alone->row(py)[px].argb != BACKGROUND)
            {
                left = std::min(left, px), right = std::max(right, px);
                top = std::min(top, py), bottom = std::max(bottom, py);
            }
    ASSERT_EQ(top, 20 - 1) << "\xC9's accent rises a row above the text (\xC0's 2)";
    ASSERT_GT(bottom, 20 + 9) << "q and p reach below the baseline";

    // The grid starts at 44 (the background's 4-pixel gap).
    struct LINE
    {
        int16_t row;
        int cell_y;       // the line's cells: 15 rows tall
        int accent_top;   // the É's topmost ink
        const char* why;
    } const lines[] = {
        {0, 44, 45, "the first line: the accent below the box's top edge"},
        {1, 61, 62, "15 + 2 pixels further down"},
        {2, 78, 79, "and again"},
    };
    for (const LINE& l : lines)
    {
        TEXT_BOX_WORD* word = cell(*box, 0, l.row);
        ASSERT_STREQ(word->text, "\xC9quipes");
        EXPECT_EQ(word->y, l.cell_y) << l.why;
        EXPECT_EQ(word->height, FONT + 2) << l.why;
        // The accent's top row has ink in the text's colour range (over
        // the background, toward the text colour), the row above none.
        bool ink = false, above = false;
        for (int px = word->x; px < word->x + word->width; ++px)
        {
            const uint32_t p = pixel(px, l.accent_top);
            ink = ink || (p != BACKGROUND && ((p >> 16) & 0xFF) > 0x60 && (p & 0xFF) <= 0x40);
            above = above || pixel(px, l.accent_top - 1) != BACKGROUND;
        }
        EXPECT_TRUE(ink) << l.why;
        EXPECT_FALSE(above) << l.why;
        // And the whole word, accent and descenders, as drawn alone.
        const int dx = word->x - 10, dy = l.accent_top - top;
        int differing = 0;
        for (int py = top; py <= bottom; ++py)
            for (int px = left; px <= right; ++px)
                differing += pixel(px + dx, py + dy) != alone->row(py)[px].argb;
        EXPECT_EQ(differing, 0) << l.why;
    }
    // Nothing above the grid's first row, between the box's top and it.
    for (int py = 40; py < 44; ++py)
        for (int px = 44; px < 200; ++px)
            ASSERT_EQ(pixel(px, py), BACKGROUND) << px << "," << py;
}

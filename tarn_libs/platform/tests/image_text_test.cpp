// IMAGE text: glyph placement, escapes, background and underline, effects,
// and the single- and multi-line layouts. FreeType decides the glyph shapes;
// the tests check what the layout does with them, pixel for pixel, against
// the same pieces drawn where the layout must put them.
#include "tarn_libs/platform/code/image.h"

#include "tarn_libs/platform/code/font_manager.h"
#include "testing/font_files.h"
#include "testing/image_goldens.h"
#include "testing/image_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
    // The paths are absolute, so the tests need the DejaVu fonts installed in this place on the
    // machine that runs them.
    const char* const DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char* const MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    constexpr uint32_t BLACK = 0xFF000000, WHITE = 0xFFFFFFFF;
    // SIZE is handed over for both size arguments of a font call, and it doubles as the line pitch
    // in the multi-line expectations, where line n starts at y1 + n * SIZE.
    constexpr int16_t SIZE = 20;

    // Expected images are built by the same drawing code as the tested ones: a test draws with a
    // layout or an effect on one canvas, puts the plain pieces at worked-out places on another,
    // and compares the pixels. The first test ties plain drawing to the glyph bitmaps themselves,
    // so the comparisons rest on something outside the text code.
    class Text : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The pointer is set before the assertions below because gtest runs TearDown even when
            // a fatal assertion stops SetUp, and TearDown uses it.
            fonts = FONT_MANAGER::get_instance();
            fonts->free_font(-1);
            sans = load_font_file(*fonts, DEJAVU, -1);
            mono = load_font_file(*fonts, MONO, -1);
            // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a
            // font id of -1.
            ASSERT_GE(sans, 0);
            ASSERT_GE(mono, 0);
            // Every glyph of the monospaced font has the same advance.
            a = fonts->get_string_width(mono, SIZE, SIZE, "a", -1, 0);
            // The tables below place pieces at multiples of a and count "..." as three advances
            // and "-" as one. If a font broke that, their expected positions would be wrong, so it
            // is checked before any test runs.
            ASSERT_EQ(fonts->get_string_width(mono, SIZE, SIZE, "...", -1, 0), 3 * a);
            ASSERT_EQ(fonts->get_string_width(mono, SIZE, SIZE, "-", -1, 0), a);
        }
        void TearDown() override { fonts->free_font(-1); }

        static std::unique_ptr<IMAGE> canvas(int width = 200, int height = 120)
        {
            auto image = make_filled(width, height, BLACK);
            // Filling the image may count as a change, so the mark is cleared here. Whatever dirty
            // rectangle a test reads later then comes from the drawing it made itself.
            image->set_not_dirty();
            return image;
        }

        // What a text drawn by itself at (x, y) looks like.
        void draw(IMAGE& image, int x, int y, const char* text, int8_t font, int32_t count = -1,
                  COLOUR fg = COLOUR(WHITE), COLOUR bg = COLOUR_INVISIBLE, COLOUR ul = COLOUR_INVISIBLE,
                  int16_t style = 0)
        {
            // The call goes through escape handling and effects, unlike the direct render_string
            // calls in the glyph tests. A count of -1 draws the whole text, and the invisible
            // default colours leave out the box and the underline.
            image.process_and_render_string(static_cast<int16_t>(x), static_cast<int16_t>(y), fg, bg, ul, font, SIZE,
                                            SIZE, text, style, count, 0);
        }

        FONT_MANAGER* fonts = nullptr;
        int8_t sans = -1, mono = -1;
        int a = 0;
    };
}

TEST_F(Text, GlyphPixelsFollowTheBitmapAndBaseline)
{
    auto image = canvas(40, 40);
    image->render_string(3, 2, COLOUR(WHITE), COLOUR_INVISIBLE, COLOUR_INVISIBLE, 0, sans, SIZE, SIZE, "A", -1, 0);

    // The glyph at (w - 1) x (h - 1), its top row at y + h + descent - top - 1.
    FONT_GLYPH* glyph = fonts->get_font_ptr(sans)->get_glyph('A', 0);
    ASSERT_NE(glyph, nullptr);
    ASSERT_EQ(glyph->x_size, SIZE - 1);
    // The multiplication comes before the integer division. Dividing first would truncate the
    // ratio, which is smaller than one in size, to 0 and lose the descent.
    const int descent = SIZE * glyph->descender / glyph->line_height;
    const int gx = 3 + glyph->left, gy = 2 + SIZE + descent - glyph->top - 1;
    auto expected = canvas(40, 40);
    // Rows of the bitmap are pitch bytes apart, which can be more than width, so the index uses
    // pitch while the loop stops at width. Each byte is the coverage and serves as the mix amount.
    for (int j = 0; j < glyph->rows; ++j)
        for (int i = 0; i < glyph->width; ++i)
            expected->row(gy + j)[gx + i].mix(COLOUR(WHITE), glyph->data[j * glyph->pitch + i]);
    EXPECT_EQ(pixels_of(*image), pixels_of(*expected));
    // This RECT lists both x values before both y values. For this glyph it runs from 3 to 3 +
    // advance and from 2 to 22, the cell and not the tighter ink of the letter.
    EXPECT_EQ(dirty_of(*image), (RECT{3, 3 + glyph->advance, 2, 2 + SIZE})) << "the glyph's cell";
}

TEST_F(Text, TranslucentTextScalesCoverage)
{
    auto image = canvas(40, 40);
    image->render_string(3, 2, COLOUR(0x80FFFFFF), COLOUR_INVISIBLE, COLOUR_INVISIBLE, 0, sans, SIZE, SIZE, "I", -1, 0);
    FONT_GLYPH* glyph = fonts->get_font_ptr(sans)->get_glyph('I', 0);
    const int descent = SIZE * glyph->descender / glyph->line_height;
    const int gx = 3 + glyph->left, gy = 2 + SIZE + descent - glyph->top - 1;
    // The stem of an I is fully covered: amount 128 * 255 / 255.
    ASSERT_EQ(glyph->data[(glyph->rows / 2) * glyph->pitch + glyph->width / 2], 255);
    // The pixel read here is the one under the bitmap byte checked above, since both use the
    // middle column and row. Alpha 0x80 is 128 and coverage 255 leaves it whole, so the blend
    // amount must be 128.
    EXPECT_EQ(pixel(*image, gx + glyph->width / 2, gy + glyph->rows / 2), COLOUR::blend(BLACK, 0x80FFFFFF, 128));
}

// A clip rectangle through the glyphs keeps exactly the unclipped text's
// pixels inside it and the canvas outside, in every drawing mode.
TEST_F(Text, TheClipRectangleCutsGlyphsAtItsEdges)
{
    // Both corners belong to the rectangle, so 199 and 119 are the last column and row of the
    // default canvas, and {12, 13, 14, 15} is three pixels by three.
    struct CLIP
    {
        int16_t x1, y1, x2, y2;
        const char* what;
    } clips[] = {
        {9, 0, 199, 119, "left edge through the first glyph"},
        {0, 14, 199, 119, "top edge through the glyphs"},
        {0, 0, 30, 20, "right and bottom edges through the glyphs"},
        {12, 13, 14, 15, "a few pixels inside one glyph"},
        {150, 80, 199, 119, "away from the text"},
    };
    struct LOOK
    {
        COLOUR fg;
        int16_t style;
        const char* what;
    } looks[] = {{COLOUR(WHITE), 0, "opaque"},
                 {COLOUR(0x80FFFFFF), 0, "translucent"},
                 {COLOUR(WHITE), TEXT_STYLE_CHISELED, "chiselled"}};
    for (const LOOK& look : looks)
        for (const CLIP& clip : clips)
        {
            SCOPED_TRACE(std::string(look.what) + ", " + clip.what);
            auto whole = canvas();
            // The reference is drawn with no clip rectangle set. Using the same text, place and
            // look makes the clip the one difference between the two images.
            draw(*whole, 5, 3, "WAVE", sans, -1, look.fg, COLOUR_INVISIBLE, COLOUR_INVISIBLE, look.style);
            auto cut = canvas();
            // The area has to be set before drawing, since it limits what the following call may
            // write.
            cut->set_active_area(clip.x1, clip.y1, clip.x2, clip.y2);
            draw(*cut, 5, 3, "WAVE", sans, -1, look.fg, COLOUR_INVISIBLE, COLOUR_INVISIBLE, look.style);
            int inside_drawn = 0;
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 200; ++x)
                {
                    const bool inside = x >= clip.x1 && x <= clip.x2 && y >= clip.y1 && y <= clip.y2;
                    const uint32_t expected = inside ? pixel(*whole, x, y) : BLACK;
                    // A fatal assertion ends the test at the first wrong pixel. With EXPECT, one
                    // bad clip could print up to 24000 failures.
                    ASSERT_EQ(pixel(*cut, x, y), expected) << x << ", " << y;
                    // Counting the pixels that are inside and not black shows that the comparison
                    // had text to look at; two black areas would agree whatever the clipping did.
                    inside_drawn += inside && expected != BLACK;
                }
            // The row that lies away from the text is recognised by its x1 of 150. Moving that
            // rectangle in the table means changing this condition too.
            if (clip.x1 != 150)
            {
                EXPECT_GT(inside_drawn, 0) << "the clip rectangle holds some text";
            }
        }
}

// Measuring draws nothing and marks nothing dirty, and the rectangle it
// reports holds every pixel the same drawing changes, for plain text,
// effects, a background box and an underline; a single-line box is marked
// dirty only inside the clip rectangle.
TEST_F(Text, MeasuringReportsWhereTheTextWouldDrawAndDrawsNothing)
{
    struct CASE
    {
        COLOUR bg, ul;
        int16_t style;
        const char* what;
    } cases[] = {
        {COLOUR_INVISIBLE, COLOUR_INVISIBLE, 0, "plain"},
        {COLOUR_INVISIBLE, COLOUR_INVISIBLE, TEXT_STYLE_SHADOW, "shadowed"},
        {COLOUR(0xFF336699), COLOUR_INVISIBLE, TEXT_STYLE_OUTLINE, "outlined"},
        {COLOUR(0xFF336699), COLOUR(0xFFFF0000), 0, "background box and underline"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto drawn = canvas();
        drawn->draw_single_line_string(20, 30, 180, 70, COLOUR(WHITE), c.bg, c.ul, sans, SIZE, SIZE, "jWy, Q", c.style,
                                       nullptr);
        auto measured = canvas();
        TEXT_BOUNDS bounds;
        // While this pointer is set, the same drawing call reports its extent into bounds and
        // leaves the pixels alone. It is set just around the one call under test.
        measured->measured_text = &bounds;
        measured->draw_single_line_string(20, 30, 180, 70, COLOUR(WHITE), c.bg, c.ul, sans, SIZE, SIZE, "jWy, Q",
                                          c.style, nullptr);
        // bounds is declared after the image and so is destroyed first. Clearing the pointer keeps
        // the image from holding the address of a dead object.
        measured->measured_text = nullptr;
        EXPECT_EQ(pixels_of(*measured), pixels_of(*canvas())) << "nothing drawn";
        EXPECT_FALSE(measured->is_dirty());
        ASSERT_FALSE(bounds.empty());
        TEXT_BOUNDS changed;
        // The true extent is gathered from the finished image: every pixel that is no longer black
        // is added as a rectangle of one pixel, so changed ends up as the smallest box around the
        // ink, the background and the underline.
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                if (pixel(*drawn, x, y) != BLACK)
                    changed.add(x, y, x, y);
        ASSERT_FALSE(changed.empty());
        // These four checks ask that the reported box contains the changed one, which is what a
        // caller needs when it reserves or repaints that space. Equality is not asked for, because
        // a glyph's cell is usually larger than its ink.
        EXPECT_LE(bounds.x1, changed.x1);
        EXPECT_LE(bounds.y1, changed.y1);
        EXPECT_GE(bounds.x2, changed.x2);
        EXPECT_GE(bounds.y2, changed.y2);
        // Tight to what is drawn: no more than a glyph cell's slack.
        EXPECT_GE(bounds.x1, changed.x1 - SIZE);
        EXPECT_LE(bounds.x2, changed.x2 + SIZE);
    }

    auto clipped = canvas();
    clipped->set_active_area(50, 40, 90, 60);
    clipped->draw_single_line_string(20, 30, 180, 70, COLOUR(WHITE), COLOUR_INVISIBLE, COLOUR_INVISIBLE, sans, SIZE,
                                     SIZE, "jWy, Q", 0, nullptr);
    // The text box spans x 20 to 180, so a mark that ignored the clip rectangle would fail both x
    // checks, whose limits are 50 - 20 = 30 and 90 + 20 = 110. The allowance of SIZE leaves room
    // for glyph cells that are cut by the clip edge.
    const RECT dirty = dirty_of(*clipped);
    EXPECT_GE(dirty.x1, 50 - SIZE);
    EXPECT_LE(dirty.x2, 90 + SIZE) << "the box beyond the clip rectangle is not marked";
    EXPECT_GE(dirty.y1, 40 - SIZE);
    EXPECT_LE(dirty.y2, 60 + SIZE);
}

TEST_F(Text, EscapesAndCounts)
{
    // A \x01 switches the code mode on and off, and within it four hex digits name one character:
    // 0041 is A and 0042 is B. The literals are split because a C++ hex escape swallows every hex
    // digit after it; "\x01D" in one piece would be the single character 0x1D.
    struct CASE
    {
        const char* text;
        int32_t count;
        const char* same_as;
    } cases[] = {
        {"A\x01,0041,0042\x01" "D", -1, "AABD"},
        {"A\x01,0041,0042\x01" "D", 3, "AAB"},  // toggles and commas are not glyphs
        {"\x01" "004,0042\x01" "C", -1, "BC"},  // three digits and their comma draw nothing
        {"ABC", 0, ""},
    };
    for (const CASE& c : cases)
    {
        auto image = canvas();
        // With a count of 3 the first text gives A, then A and B from their codes, and stops
        // before D. Had the toggles, commas or digits used up the count, fewer letters would
        // appear.
        draw(*image, 5, 5, c.text, sans, c.count);
        auto expected = canvas();
        draw(*expected, 5, 5, c.same_as, sans);
        EXPECT_EQ(pixels_of(*image), pixels_of(*expected)) << c.same_as;
    }
}

TEST_F(Text, NeverTouchesTheLastColumnOrRow)
{
    auto image = canvas(30, 30);
    // Big glyphs over the whole image.
    image->render_string(-4, 0, COLOUR(WHITE), COLOUR_INVISIBLE, COLOUR_INVISIBLE, 0, sans, 48, 48, "WM", -1, 0);
    int drawn = 0;
    for (int i = 0; i < 30; ++i)
    {
        EXPECT_EQ(pixel(*image, 29, i), BLACK) << "last column, row " << i;
        EXPECT_EQ(pixel(*image, i, 29), BLACK) << "last row, column " << i;
        // Here i runs along row 28, the last row that may be drawn. Without this count an image
        // with no text at all would pass the two checks above.
        drawn += pixel(*image, i, 28) != BLACK;
    }
    EXPECT_GT(drawn, 0) << "the row before the last is drawn";
}

TEST_F(Text, BackgroundBoxesAndUnderline)
{
    const int adv_a = fonts->get_string_width(sans, SIZE, SIZE, "A", -1, 0);
    const COLOUR blue(0xFF0000FF);
    auto image = canvas(60, 40);
    // The text colour is invisible, so what shows is the box alone and the loop can ask for one
    // flat colour without knowing the glyph's shape.
    draw(*image, 2, 3, "A", sans, -1, COLOUR_INVISIBLE, blue);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
        {
            // Both ends are included, which gives adv_a + 1 columns and, with SIZE 20, the 21 rows
            // from 3 to 23.
            const bool in_box = x >= 2 && x <= 2 + adv_a && y >= 3 && y <= 3 + SIZE;
            ASSERT_EQ(pixel(*image, x, y), in_box ? 0xFF0000FFu : BLACK) << "one pixel wider and taller, " << x << "," << y;
        }

    // Neighbouring boxes overlap by one column: a translucent box there is
    // blended twice.
    auto two = canvas(60, 40);
    // The first box covers columns 2 to 2 + adv_a and the second starts at 2 + adv_a, so that
    // column is shared. An opaque colour would hide the double blend; alpha 0x80 makes it visible.
    draw(*two, 2, 3, "AA", sans, -1, COLOUR_INVISIBLE, COLOUR(0x800000FF));
    EXPECT_EQ(pixel(*two, 2, 3), COLOUR::blend(BLACK, 0x800000FF, 128));
    EXPECT_EQ(pixel(*two, 2 + adv_a, 3), COLOUR::blend(COLOUR::blend(BLACK, 0x800000FF, 128), 0x800000FF, 128));

    // The underline: row y + h + descent, from x to x + advance - 1.
    FONT_GLYPH* glyph = fonts->get_font_ptr(sans)->get_glyph('A', 0);
    const int row_y = 3 + SIZE + SIZE * glyph->descender / glyph->line_height;
    auto underlined = canvas(60, 40);
    draw(*underlined, 2, 3, "A", sans, -1, COLOUR_INVISIBLE, COLOUR_INVISIBLE, COLOUR(0xFFFF0000));
    // Unlike the box, the underline has no extra column. It covers adv_a pixels and ends at 1 +
    // adv_a, so the underline of a following glyph would start right beside it without overlap.
    for (int x = 0; x < 60; ++x)
        EXPECT_EQ(pixel(*underlined, x, row_y), x >= 2 && x <= 1 + adv_a ? 0xFFFF0000u : BLACK) << x;
}

TEST_F(Text, Effects)
{
    const COLOUR bg(0xFF3060C0), ul(0xFFFF0000), fg(0xFFE0E0E0);
    struct CASE
    {
        int16_t style;
        COLOUR background;
        // Each entry carries a function that builds the expected picture from simpler draws. The
        // functions capture the colours by reference, which holds because they are called within
        // this test, while those locals are alive.
        std::function<void(IMAGE&)> same_as;
        const char* why;
    } cases[] = {
        {TEXT_STYLE_OUTLINE, COLOUR_INVISIBLE,
         [&](IMAGE& i) { draw(i, 20, 20, "Ag", sans, -1, fg, COLOUR_INVISIBLE, ul); },
         "outline with an invisible background is plain text"},
        {TEXT_STYLE_INSET, bg,
         [&](IMAGE& i) { draw(i, 20, 20, "Ag", sans, -1, fg, COLOUR_INVISIBLE, ul, TEXT_STYLE_INSET); },
         "inset never draws the background"},
        {TEXT_STYLE_SHADOW | TEXT_STYLE_INSET | TEXT_STYLE_OUTLINE, bg,
         [&](IMAGE& i) { draw(i, 20, 20, "Ag", sans, -1, fg, bg, ul, TEXT_STYLE_SHADOW); },
         "the first effect bit wins"},
        {TEXT_STYLE_SHADOW, bg,
         [&](IMAGE& i) {
             // Alpha 0x32 is 50. The shadow pass comes first so that the text lies over it, and it
             // takes the background box along, which is why the second pass has none.
             draw(i, 22, 22, "Ag", sans, -1, COLOUR(0x32000000), bg);
             draw(i, 20, 20, "Ag", sans, -1, fg, COLOUR_INVISIBLE, ul);
         },
         "shadow: black at alpha 50 with the background, offset (2, 2); then the text"},
        {TEXT_STYLE_INSET, COLOUR_INVISIBLE,
         [&](IMAGE& i) {
             draw(i, 19, 19, "Ag", sans, -1, COLOUR(0x64000000));
             draw(i, 20, 20, "Ag", sans, -1, fg, COLOUR_INVISIBLE, ul);
         },
         "inset of light text: black at alpha 100, up and left"},
        {TEXT_STYLE_OUTLINE, bg,
         [&](IMAGE& i) {
             // The eight offsets are the points whose horizontal and vertical distances add up to
             // 2, a diamond around the text. Their number matters even with an opaque colour,
             // because the soft edges of overlapping passes build up. The underline is drawn again
             // in each pass, in its own colour.
             const int offsets[8][2] = {{-2, 0}, {-1, -1}, {0, -2}, {1, -1}, {2, 0}, {1, 1}, {0, 2}, {-1, 1}};
             for (const auto& o : offsets)
                 draw(i, 20 + o[0], 20 + o[1], "Ag", sans, -1, bg, COLOUR_INVISIBLE, ul);
             draw(i, 20, 20, "Ag", sans, -1, fg, COLOUR_INVISIBLE, ul);
         },
         "outline: eight passes in the background colour"},
    };
    for (const CASE& c : cases)
    {
        auto image = canvas(80, 60);
        draw(*image, 20, 20, "Ag", sans, -1, fg, c.background, ul, c.style);
        auto expected = canvas(80, 60);
        c.same_as(*expected);
        EXPECT_EQ(pixels_of(*image), pixels_of(*expected)) << c.why;
    }
}

TEST_F(Text, ChiselledShiftsLightnessOfCoveredPixelsOnly)
{
    // The value is static and so shared by all images. It is put back right after the drawing and
    // before any check, so a failing check cannot leave it changed for later tests.
    const double saved = IMAGE::chiseled_light_blend_value;
    IMAGE::chiseled_light_blend_value = 0;  // a pass with shift 0 draws in the (invisible) colour
    // A middle grey is used because it can visibly become darker; on the usual black canvas a drop
    // in lightness would change nothing.
    auto image = make_filled(40, 40, 0xFF808080);
    draw(*image, 3, 3, "I", sans, -1, COLOUR_INVISIBLE, COLOUR_INVISIBLE, COLOUR_INVISIBLE, TEXT_STYLE_CHISELED);
    IMAGE::chiseled_light_blend_value = saved;

    FONT_GLYPH* glyph = fonts->get_font_ptr(sans)->get_glyph('I', 0);
    int covered = 0;
    for (size_t i = 0; i < glyph->data_size(); ++i)
        covered += glyph->data[i] != 0;
    int changed = 0, full = 0;
    for (uint32_t value : pixels_of(*image))
    {
        changed += value != 0xFF808080u;
        // 128 / 255 is about 0.502; less 0.2 that leaves 0.302, and times 255 it is 77, or 0x4D.
        // Pixels of full coverage reach this value, while partly covered ones stop somewhere
        // between.
        full += value == 0xFF4D4D4Du;  // lightness 128 / 255 - 0.2, as grey 77
    }
    EXPECT_EQ(changed, covered) << "uncovered pixels of the glyph box keep their colour";
    EXPECT_GT(full, 0);
}

TEST_F(Text, SingleLine)
{
    const int16_t left_top = TEXT_STYLE_LEFT | TEXT_STYLE_TOP;
    struct PIECE
    {
        int x;
        const char* text;
    };
    struct CASE
    {
        const char* text;
        // The box is box * a + extra pixels wide. "abcdefgh" in 6 advances and 1 pixel has room
        // for three glyphs and the three of "...", while 4 advances less 1 pixel is just too
        // narrow for one glyph and "...".
        int box;  // in glyph advances, plus extra pixels
        int extra;
        int16_t style;
        std::vector<PIECE> expected;
        int dx;  // pixels added to every piece
        bool truncated;
        const char* why;
    } cases[] = {
        {"abcdefgh", 6, 1, left_top, {{0, "abc"}, {3, "..."}}, 0, true, "cut: the glyphs that fit with \"...\""},
        {"abcdefgh", 8, 0, left_top, {{0, "abcdefgh"}}, 0, false, "the rest fits exactly (W + R = B): whole"},
        {"abcdefgh", 4, -1, left_top, {}, 0, false, "narrower than a glyph and \"...\": nothing"},
        {"  ab", 10, 0, left_top, {{0, "ab"}}, 0, false, "leading blanks are dropped"},
        {"abc", 10, 0, TEXT_STYLE_RIGHT | TEXT_STYLE_TOP, {{7, "abc"}}, -1, false, "right: x2 - W"},
        {"abcdefgh", 6, 1, TEXT_STYLE_RIGHT | TEXT_STYLE_TOP, {{0, "abc"}, {3, "..."}}, 0, true,
         "right and cut: x2 - W - E"},
    };
    for (const CASE& c : cases)
    {
        // x2 is the last column inside the box, hence the - 1. If a were 12, a box of 6 with extra
        // 1 would be 73 pixels wide and run from 10 to 82.
        const int x1 = 10, y1 = 5, x2 = x1 + c.box * a + c.extra - 1;
        auto image = canvas();
        uint8_t truncated = 0;
        image->draw_single_line_string(x1, y1, static_cast<int16_t>(x2), 60, COLOUR(WHITE), COLOUR_INVISIBLE,
                                       COLOUR_INVISIBLE, mono, SIZE, SIZE, c.text, c.style, &truncated);
        auto expected = canvas();
        // Right alignment starts the text at x2 - W. For "abc" in 10 advances that is 10 + 10a - 1
        // - 3a, or 7 advances less one pixel, so its dx is -1. In the cut case the extra pixel
        // cancels the - 1, and the text starts exactly at x1.
        for (const PIECE& piece : c.expected)
            draw(*expected, x1 + c.dx + piece.x * a, y1, piece.text, mono);
        EXPECT_EQ(pixels_of(*image), pixels_of(*expected)) << c.why;
        // The flag starts at 0 and must become 1 when the text is cut. The box too narrow for
        // anything draws nothing, yet it is expected to leave the flag at 0.
        EXPECT_EQ(truncated, c.truncated) << c.why;
        // This holds even where no glyph is drawn, or where the text stands at the far right, so
        // the mark must come from the box and not from the ink.
        EXPECT_EQ(dirty_of(*image).x1, x1) << "the whole box is marked: " << c.why;
        EXPECT_EQ(dirty_of(*image).y2, 60) << "the whole box is marked: " << c.why;
    }

    // Centred both ways.
    auto image = canvas();
    image->draw_single_line_string(10, 5, 10 + 20 * a - 1, 44, COLOUR(WHITE), COLOUR_INVISIBLE, COLOUR_INVISIBLE, mono,
                                   SIZE, SIZE, "abc", 0, nullptr);
    auto expected = canvas();
    // Adding 0.5 before the cast rounds to the nearest pixel. Vertically the box 5 to 44 has 40
    // rows, so (40 - 20) * 0.5 + 0.5 + 5 = 15.5 becomes 15.
    draw(*expected, static_cast<int>((20 * a - 3 * a) * 0.5 + 0.5 + 10), static_cast<int>((40 - SIZE) * 0.5 + 0.5 + 5),
         "abc", mono);
    EXPECT_EQ(pixels_of(*image), pixels_of(*expected));

    // With the underline visible, leading blanks are kept (and underlined).
    auto underlined = canvas();
    underlined->draw_single_line_string(10, 5, 10 + 10 * a - 1, 60, COLOUR(WHITE), COLOUR_INVISIBLE, COLOUR(0xFFFF0000),
                                        mono, SIZE, SIZE, "  ab", left_top, nullptr);
    auto kept = canvas();
    draw(*kept, 10, 5, "  ab", mono, -1, COLOUR(WHITE), COLOUR_INVISIBLE, COLOUR(0xFFFF0000));
    EXPECT_EQ(pixels_of(*underlined), pixels_of(*kept));
}

TEST_F(Text, MultiLine)
{
    struct PIECE
    {
        int line, x;  // x in glyph advances
        const char* text;
    };
    struct CASE
    {
        const char* text;
        // In most cases the spare pixel in extra lets a text and its "-" or "..." fit together:
        // "abcd" and "-" need 5 advances in a box of 5 advances and 1 pixel.
        int box, extra, lines;
        std::vector<PIECE> expected;
        const char* why;
    } cases[] = {
        {"abc def", 5, 1, 4, {{0, 0, "abc"}, {1, 0, "def"}}, "broken at the blank, which is dropped"},
        {"abcdefgh", 5, 1, 4, {{0, 0, "abcd"}, {0, 4, "-"}, {1, 0, "efgh"}}, "a long word broken with \"-\""},
        {"abc-defgh", 5, 1, 4, {{0, 0, "abc-"}, {1, 0, "defgh"}}, "broken after a hyphen, none added"},
        {"abc def", 3, 1, 4, {{0, 0, "ab"}, {0, 2, "-"}, {1, 0, "c"}, {2, 0, "def"}},
         "the blank that does not fit is no break point: the word is hyphenated"},
        {"ab\ncd\nef\ngh", 10, 0, 2, {{0, 0, "ab"}, {1, 0, "cd"}}, "more line breaks than lines: no \"...\""},
        {"aaaa bbbb cccc", 6, 1, 2, {{0, 0, "aaaa"}, {1, 0, "bbb"}, {1, 3, "..."}}, "\"...\" on the last line"},
        {"aaaa bbb", 6, 1, 2, {{0, 0, "aaaa"}, {1, 0, "bbb"}}, "the rest fits on the last line"},
        {"abc", 1, -1, 2, {{1, 0, "..."}}, "narrower than a glyph: empty lines, \"...\" alone at the end"},
        {"  ab\n  cd", 10, 0, 3, {{0, 0, "ab"}, {1, 0, "cd"}}, "leading blanks of every line are dropped"},
    };
    for (const CASE& c : cases)
    {
        const int x1 = 10, y1 = 4;
        auto image = canvas(200, 140);
        // The height is the wanted number of lines and about half a line more. That is too little
        // for another line, so the lines column is really the number that fits.
        image->draw_multi_line_string(x1, y1, static_cast<int16_t>(x1 + c.box * a + c.extra - 1),
                                      static_cast<int16_t>(y1 + c.lines * SIZE + SIZE / 2), COLOUR(WHITE),
                                      COLOUR_INVISIBLE, COLOUR_INVISIBLE, mono, SIZE, SIZE, c.text,
                                      TEXT_STYLE_LEFT | TEXT_STYLE_TOP);
        auto expected = canvas(200, 140);
        for (const PIECE& piece : c.expected)
            draw(*expected, x1 + piece.x * a, y1 + piece.line * SIZE, piece.text, mono);
        EXPECT_EQ(pixels_of(*image), pixels_of(*expected)) << c.why;
    }
}

TEST_F(Text, MultiLinePlacement)
{
    // Two lines in a box of five line heights: centred, and at the bottom.
    struct CASE
    {
        int16_t style;
        // The box runs from y 4 to 103, 100 rows for 40 rows of text. Centred, that gives 60 * 0.5
        // + 0.5 + 4 = 34.5, cut to 34; at the bottom it gives y2 - 2 * SIZE = 63.
        int first_y;
    } cases[] = {
        {TEXT_STYLE_LEFT, static_cast<int>((5 * SIZE - 2 * SIZE) * 0.5 + 0.5 + 4)},
        {TEXT_STYLE_LEFT | TEXT_STYLE_BOTTOM, 4 + 5 * SIZE - 1 - 2 * SIZE},
    };
    for (const CASE& c : cases)
    {
        auto image = canvas(200, 140);
        image->draw_multi_line_string(10, 4, 10 + 10 * a - 1, 4 + 5 * SIZE - 1, COLOUR(WHITE), COLOUR_INVISIBLE,
                                      COLOUR_INVISIBLE, mono, SIZE, SIZE, "ab\ncd", c.style);
        auto expected = canvas(200, 140);
        draw(*expected, 10, c.first_y, "ab", mono);
        draw(*expected, 10, c.first_y + SIZE, "cd", mono);
        EXPECT_EQ(pixels_of(*image), pixels_of(*expected)) << c.style;
    }
}

// The line breaking alone, as the label and text boxes use it: no image,
// lines given by where they start, how many glyphs they draw and how wide.
TEST_F(Text, MultiLineLayoutWithoutDrawing)
{
    struct LINE
    {
        // An index into the original text, so characters dropped at a break show up as gaps: "abc
        // def" gives lines at 0 and 4, and the blank at 3 belongs to neither.
        size_t start;
        // The width leaves out the mark. "abcd" followed by "-" counts as 4 advances here, and
        // mark_width reports the fifth.
        int32_t count, width;  // width in glyph advances
        char mark;             // '-', '.' for "..." or 0
    };
    struct CASE
    {
        const char* text;
        int box, extra, lines;
        bool keep_blanks;
        std::vector<LINE> expected;
        const char* why;
    } cases[] = {
        {"abc def", 5, 1, 4, false, {{0, 3, 3, 0}, {4, 3, 3, 0}}, "the blank at the break belongs to no line"},
        {"abcdefgh", 5, 1, 4, false, {{0, 4, 4, '-'}, {4, 4, 4, 0}}, "a long word broken with \"-\""},
        {"abc-defgh", 5, 1, 4, false, {{0, 4, 4, 0}, {4, 5, 5, 0}}, "broken after a hyphen"},
        {"aaaa bbbb cccc", 6, 1, 2, false, {{0, 4, 4, 0}, {5, 3, 3, '.'}}, "cut on the last line"},
        {"ab\ncd\nef", 10, 0, 2, false, {{0, 2, 2, 0}, {3, 2, 2, 0}}, "more line breaks than lines"},
        {"  ab", 10, 0, 2, false, {{2, 2, 2, 0}}, "leading blanks dropped"},
        {"  ab", 10, 0, 2, true, {{0, 4, 4, 0}}, "leading blanks kept for an underline"},
        {"ab\n", 10, 0, 3, false, {{0, 2, 2, 0}}, "a final line break adds no empty line"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The layout takes a width and a height, not corner positions, so no - 1 is needed as in
        // the drawing tests.
        const TEXT_LAYOUT layout = IMAGE::layout_multi_line_string(c.box * a + c.extra, c.lines * SIZE + SIZE / 2,
                                                                   mono, SIZE, SIZE, c.text, c.keep_blanks);
        // The sizes are checked with a fatal assertion because the loop below indexes layout.lines
        // by the number of expected lines.
        ASSERT_EQ(layout.lines.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            const TEXT_LINE& line = layout.lines[i];
            const LINE& want = c.expected[i];
            EXPECT_EQ(line.start, want.start) << i;
            EXPECT_EQ(line.count, want.count) << i;
            EXPECT_EQ(line.width, want.width * a) << i;
            EXPECT_EQ(line.hyphen, want.mark == '-') << i;
            EXPECT_EQ(line.ellipsis, want.mark == '.') << i;
            EXPECT_EQ(layout.mark_width(line), want.mark == '-' ? a : want.mark == '.' ? 3 * a : 0) << i;
        }
    }

    // Nothing to lay out.
    EXPECT_TRUE(IMAGE::layout_multi_line_string(100, 100, mono, SIZE, SIZE, "", false).lines.empty());
    EXPECT_TRUE(IMAGE::layout_multi_line_string(100, 100, mono, SIZE, SIZE, nullptr, false).lines.empty());
    // Font id 99 stands for a font that is not loaded, and the next check passes a size of 0. Both
    // must give an empty layout instead of a failure.
    EXPECT_TRUE(IMAGE::layout_multi_line_string(100, 100, 99, SIZE, SIZE, "ab", false).lines.empty());
    EXPECT_TRUE(IMAGE::layout_multi_line_string(100, 100, mono, 0, SIZE, "ab", false).lines.empty());

    // Drawing a layout is drawing the text.
    const char* const text = "Extraordinarily long words";
    auto whole = canvas(200, 140);
    whole->draw_multi_line_string(4, 4, 70, 90, COLOUR(WHITE), COLOUR_INVISIBLE, COLOUR_INVISIBLE, sans, SIZE, SIZE,
                                  text, TEXT_STYLE_RIGHT);
    auto parts = canvas(200, 140);
    // The size of the layout has to match the box by hand: 70 - 4 + 1 = 67 columns and 90 - 4 + 1
    // = 87 rows. Blanks are not kept, as the underline is invisible. With other values the lines
    // could break elsewhere and the two images would differ.
    parts->draw_multi_line_layout(4, 4, 70, 90, COLOUR(WHITE), COLOUR_INVISIBLE, COLOUR_INVISIBLE, sans, SIZE, SIZE,
                                  text, TEXT_STYLE_RIGHT,
                                  IMAGE::layout_multi_line_string(67, 87, sans, SIZE, SIZE, text, false));
    EXPECT_EQ(pixels_of(*parts), pixels_of(*whole));
}

TEST_F(Text, FormattedTextAndSingleCharacters)
{
    auto image = canvas();
    // The arguments are formatted in printf style before drawing, so the result must match the
    // finished text "42-x".
    image->draw_text(5, 5, COLOUR(WHITE), COLOUR_INVISIBLE, COLOUR_INVISIBLE, sans, SIZE, SIZE, "%d-%s", 42, "x");
    auto expected = canvas();
    draw(*expected, 5, 5, "42-x", sans);
    EXPECT_EQ(pixels_of(*image), pixels_of(*expected));

    auto one = canvas();
    one->draw_char(5, 5, COLOUR(WHITE), COLOUR_INVISIBLE, COLOUR_INVISIBLE, sans, SIZE, SIZE, 'Q', 0);
    auto q = canvas();
    draw(*q, 5, 5, "Q", sans);
    EXPECT_EQ(pixels_of(*one), pixels_of(*q));

    // A formatted text longer than the buffer is cut, not overrun.
    const std::string huge(20000, 'i');
    auto long_text = canvas();
    long_text->draw_text(0, 0, COLOUR(WHITE), COLOUR_INVISIBLE, COLOUR_INVISIBLE, sans, SIZE, SIZE, "%s", huge.c_str());
    EXPECT_TRUE(long_text->is_dirty());
}

// The whole output of the cases above, locked as golden images drawn with
// DejaVu Sans.
TEST_F(Text, Goldens)
{
    const COLOUR white(WHITE), none = COLOUR_INVISIBLE;
    const int16_t left_top = TEXT_STYLE_LEFT | TEXT_STYLE_TOP;
    const char* const fit = "Fits exactly";
    // The right edge is set so that the box is exactly as wide as the text, W columns from 4 to 4
    // + W - 1. One column less would turn this into a case of cut text.
    const int16_t fit_right = static_cast<int16_t>(4 + fonts->get_string_width(sans, SIZE, SIZE, fit, -1, 0) - 1);
    struct CASE
    {
        const char* name;
        // This member shares its name with the fixture's helper, but inside the lambdas draw still
        // means the helper, since they are written in the test body and not in the struct.
        std::function<void(IMAGE&)> draw;
    } cases[] = {
        {"text_count_3", [&](IMAGE& i) { draw(i, 4, 4, "A\x01,0041,0042\x01" "D", sans, 3); }},
        {"text_escapes", [&](IMAGE& i) { draw(i, 4, 4, "A\x01,0041,0042\x01" "D", sans); }},
        {"text_outline_invisible_background",
         [&](IMAGE& i) { draw(i, 4, 4, "Ag", sans, -1, white, none, none, TEXT_STYLE_OUTLINE); }},
        {"text_outline", [&](IMAGE& i) { draw(i, 4, 4, "Ag", sans, -1, white, COLOUR(0xFF3060C0), none, TEXT_STYLE_OUTLINE); }},
        {"text_single_line_cut",
         [&](IMAGE& i) {
             i.draw_single_line_string(4, 4, 100, 40, white, none, none, sans, SIZE, SIZE, "Hello wide world", left_top,
                                       nullptr);
         }},
        {"text_single_line_exact_fit",
         [&](IMAGE& i) {
             i.draw_single_line_string(4, 4, fit_right, 40, white, none, none, sans, SIZE, SIZE, fit, left_top, nullptr);
         }},
        {"text_multi_line_hyphen",
         [&](IMAGE& i) {
             i.draw_multi_line_string(4, 4, 70, 90, white, none, none, sans, SIZE, SIZE, "Extraordinarily", left_top);
         }},
        {"text_multi_line_more_breaks_than_lines",
         [&](IMAGE& i) {
             // The box has 2 * SIZE = 40 rows, from 4 to 43, exactly enough for two of the four
             // lines.
             i.draw_multi_line_string(4, 4, 150, 4 + 2 * SIZE - 1, white, none, none, sans, SIZE, SIZE,
                                      "one\ntwo\nthree\nfour", left_top);
         }},
    };
    for (const CASE& c : cases)
    {
        // The size is part of the stored pictures, so changing it, or a position or text above,
        // calls for new golden images.
        auto image = canvas(160, 96);
        c.draw(*image);
        // The case name is also the file name of its golden image without .png, so renaming a case
        // means renaming its file.
        image_goldens::expect_matches(*image, c.name);
    }
}

// The goldens are found beside this file wherever the build lies: the
// compiler cache names the source relative to the build folder, which CI
// puts outside the checkout for one of its builds.
TEST(ImageTextGoldens, AreFoundBesideTheTestWhereverTheBuildLies)
{
    const std::string expected =
        hx_testing::source_root() + "/tarn_libs/platform/tests/goldens/text_multi_line_hyphen.png";
    // The path must equal the expected one in full, and the next check asks that the file is
    // there. Equality alone would also hold if both sides were built from the same wrong root.
    EXPECT_EQ(image_goldens::golden_path("text_multi_line_hyphen"), expected);
    EXPECT_TRUE(hx_testing::path_exists(expected)) << expected;
}

// A slanted glyph's ink right of its advance is marked dirty with it: a
// window that presents only its dirty rectangle shows the whole letter.
TEST_F(Text, ASlantedGlyphsInkIsMarkedDirty)
{
    const int8_t oblique = load_font_file(*fonts, "/usr/share/fonts/opentype/freefont/FreeSansOblique.otf", -1);
    ASSERT_GE(oblique, 0);
    auto image = canvas();
    draw(*image, 20, 10, "l", oblique);
    // The scan keeps the rightmost column that is not black, or -1 if nothing was drawn, in which
    // case the next assertion fails.
    int right = -1;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
            if (pixel(*image, x, y) != BLACK)
                right = std::max(right, x);
    // The comparison is strict because a plain cell is already marked up to x + advance, as the
    // first test shows. Ink must reach beyond that column, or the last check would pass without
    // the overhang being taken into account.
    ASSERT_GT(right, 20 + fonts->get_string_width(oblique, SIZE, SIZE, "l", -1, 0)) << "ink past the advance";
    ASSERT_TRUE(image->is_dirty());
    EXPECT_GE(image->dirty_x2, right);
}

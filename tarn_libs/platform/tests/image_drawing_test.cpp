// IMAGE lines, shapes, fills and clearing, pixel by pixel.
#include "tarn_libs/platform/code/image.h"

#include "testing/image_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace
{
    // Lines, polygons, rectangles, fills and clearing are run on tiny images and compared pixel by
    // pixel. Most tests start from a black canvas with its dirty mark cleared, make one call, and
    // check the result as a character picture or as raw values, often together with the dirty
    // rectangle. Several tests narrow the active area first, since drawing is cut to it. The last
    // test covers misuse that ends the process, and the states in which the same calls quietly do
    // nothing.
    constexpr uint32_t BLACK = 0xFF000000, WHITE = 0xFFFFFFFF;

    // Compares an image with a picture drawn in characters: '.' is the
    // background, other characters name colours in the legend.
    void expect_picture(const IMAGE& image, const std::vector<std::string>& picture,
                        const std::map<char, uint32_t>& legend, const char* why)
    {
        // The height must match before the loop, because the rows index the picture. A failed
        // ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(image.height, static_cast<int>(picture.size())) << why;
        for (int y = 0; y < image.height; ++y)
        {
            std::string actual;
            for (int x = 0; x < image.width; ++x)
            {
                // A colour missing from the legend stays '?', so an unexpected value shows up in
                // the failure text instead of passing as background.
                char found = '?';
                for (const auto& [symbol, value] : legend)
                    if (pixel(image, x, y) == value)
                        found = symbol;
                actual += found;
            }
            // Comparing whole rows as strings also catches an image of the wrong width.
            EXPECT_EQ(actual, picture[static_cast<size_t>(y)]) << why << ", row " << y;
        }
    }

    const std::map<char, uint32_t> INK = {{'.', BLACK}, {'#', WHITE}};

    // After set_not_dirty the dirty rectangle reads -1 in all four fields until something is
    // marked.
    std::unique_ptr<IMAGE> canvas(int width, int height)
    {
        auto image = make_filled(width, height, BLACK);
        image->set_not_dirty();
        return image;
    }
}

TEST(Drawing, HorizontalAndVerticalLineWidths)
{
    // The rows drawn are 2 - width / 2 to 2 + width / 2, with division rounding towards zero.
    // Width 2 gives rows 1 to 3, width -1 gives row 2 alone, and width -2 gives 3 to 1, which is
    // empty and marks nothing.
    struct CASE
    {
        int width;
        std::vector<std::string> picture;
        RECT dirty;
    } cases[] = {
        {2, {".....", ".###.", ".###.", ".###.", "....."}, {1, 3, 1, 4}},
        {1, {".....", ".....", ".###.", ".....", "....."}, {1, 3, 2, 3}},
        {0, {".....", ".....", ".###.", ".....", "....."}, {1, 3, 2, 3}},
        {-1, {".....", ".....", ".###.", ".....", "....."}, {1, 3, 2, 3}},
        {-2, {".....", ".....", ".....", ".....", "....."}, {-1, -1, -1, -1}},
    };
    for (const CASE& c : cases)
    {
        auto image = canvas(5, 5);
        // The two x values come first, then the row. They are passed in falling order, and the
        // line still covers columns 1 to 3.
        image->draw_horizontal_line(3, 1, 2, COLOUR(WHITE), static_cast<int16_t>(c.width));
        expect_picture(*image, c.picture, INK, "horizontal");
        EXPECT_EQ(dirty_of(*image), c.dirty) << "the dirty band has one row more than drawn, width " << c.width;
    }

    // The vertical line marks its rows as given, before cutting them.
    auto image = canvas(5, 6);
    // The active area is rows 2 to 3 over the full width, so two of the six pixels of the line
    // survive.
    image->set_active_area(0, 2, 4, 3);
    image->draw_vertical_line(2, 0, 5, COLOUR(WHITE), 1);
    expect_picture(*image, {".....", ".....", "..#..", "..#..", ".....", "....."}, INK, "vertical, clipped");
    // Across the line the mark is again one wider than what is drawn: column 2 is written, 2 to 3
    // is marked.
    EXPECT_EQ(dirty_of(*image), (RECT{2, 3, 0, 5}));
}

TEST(Drawing, PlotLine)
{
    // The smaller distance is added up per step, and the line moves sideways once the sum reaches
    // the longer one. From (0, 0) to (1, 2) the sum is 1 after row 0 and 2 after row 1, so x
    // becomes 1 in row 2. Walking the same line from (1, 2) without ordering the ends would put x
    // = 1 in row 1 as well, hence the reversed case.
    struct CASE
    {
        int x1, y1, x2, y2, width;
        std::vector<std::string> picture;
        const char* why;
    } cases[] = {
        {0, 0, 1, 2, 1, {"#....", "#....", ".#...", ".....", "....."}, "the first step only after a whole length"},
        {1, 2, 0, 0, 1, {"#....", "#....", ".#...", ".....", "....."}, "endpoints are ordered first"},
        {1, 0, 2, 2, 3, {"###..", "###..", ".###.", ".....", "....."}, "width 3: the same line at x -1, 0, +1"},
        {0, 0, 4, 1, 1, {"####.", "....#", ".....", ".....", "....."}, "shallow"},
        {0, 0, 4, 1, 2, {"#####", "....#", ".....", ".....", "....."}, "width 2: offsets -1 and 0 across"},
        {0, 3, 3, 0, 1, {"...#.", "..#..", ".#...", "#....", "....."}, "a diagonal counts as shallow"},
        {1, 1, 1, 3, 1, {".....", ".#...", ".#...", ".#...", "....."}, "vertical"},
    };
    for (const CASE& c : cases)
    {
        auto image = canvas(5, 5);
        image->plot_line(static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1), static_cast<int16_t>(c.x2),
                         static_cast<int16_t>(c.y2), COLOUR(WHITE), static_cast<int16_t>(c.width));
        expect_picture(*image, c.picture, INK, c.why);
    }

    // These two calls return quietly for a transparent colour, whereas draw_horizontal_line,
    // plot_triangle and draw_rect treat it as fatal.
    auto image = canvas(5, 5);
    image->plot_line(0, 0, 4, 4, COLOUR_INVISIBLE, 1);
    image->plot_anti_aliased_line(0, 0, 4, 3, COLOUR_INVISIBLE, 1);
    EXPECT_FALSE(image->is_dirty()) << "a transparent line draws nothing and is no error";
}

TEST(Drawing, AntiAliasedLine)
{
    // Width 2 from (0, 0) to (10, 5): per column a partial pixel above, a
    // full one, and a partial one below; the end column is not drawn.
    auto image = canvas(12, 8);
    image->plot_anti_aliased_line(0, 0, 10, 5, COLOUR(WHITE), 2);
    // Mixing over black gives 255 * 127 / 256 = 126 = 0x7E, rounded down.
    const uint32_t half = 0xFF7E7E7E;  // white at amount 127 over black
    // The line is at y = x / 2. In column 3 that is 1.5, so row 1 is full and the half left over
    // gives rows 0 and 2 an amount of 127 each. In column 4 the fraction is 0, so the row above is
    // full and the one below gets nothing.
    struct CASE
    {
        int x;
        std::vector<uint32_t> column;
    } cases[] = {
        {0, {WHITE, BLACK, BLACK, BLACK, BLACK, BLACK, BLACK, BLACK}},  // y = 0: the row above is outside
        {1, {WHITE, half, BLACK, BLACK, BLACK, BLACK, BLACK, BLACK}},
        {3, {half, WHITE, half, BLACK, BLACK, BLACK, BLACK, BLACK}},
        {4, {BLACK, WHITE, WHITE, BLACK, BLACK, BLACK, BLACK, BLACK}},  // y = 2.0: the one below gets amount 0
        {9, {BLACK, BLACK, BLACK, half, WHITE, half, BLACK, BLACK}},
        {10, {BLACK, BLACK, BLACK, BLACK, BLACK, BLACK, BLACK, BLACK}},
    };
    for (const CASE& c : cases)
    {
        std::vector<uint32_t> column;
        for (int y = 0; y < 8; ++y)
            column.push_back(pixel(*image, c.x, y));
        EXPECT_EQ(column, c.column) << "column " << c.x;
    }
    // The mark spans both endpoints, so it includes column 10, which is not drawn.
    EXPECT_EQ(dirty_of(*image), (RECT{0, 10, 0, 5}));

    // The active area's last column and row count as outside.
    auto clipped = canvas(12, 8);
    // Column 3 is inside the active area but is still skipped here: (3, 1) is white in the
    // unclipped image above and stays black in this one.
    clipped->set_active_area(0, 0, 3, 7);
    clipped->plot_anti_aliased_line(0, 0, 10, 5, COLOUR(WHITE), 2);
    EXPECT_EQ(pixel(*clipped, 2, 1), WHITE);
    EXPECT_EQ(pixel(*clipped, 3, 1), BLACK);

    // A steep line is the shallow one mirrored across the diagonal, drawn
    // from either end.
    for (bool reversed : {false, true})
    {
        // The canvas has its sides swapped too, so pixel (x, y) here must equal pixel (y, x) of
        // the shallow line.
        auto steep = canvas(8, 12);
        if (reversed)
            steep->plot_anti_aliased_line(5, 10, 0, 0, COLOUR(WHITE), 2);
        else
            steep->plot_anti_aliased_line(0, 0, 5, 10, COLOUR(WHITE), 2);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(pixel(*steep, x, y), pixel(*image, y, x)) << "at " << x << ", " << y << " reversed "
                                                                    << reversed;
    }
}

TEST(Drawing, TrianglesAndPolygons)
{
    auto triangle = canvas(6, 6);
    // Row y runs from column 0 to 4 - y, giving two pixels in row 3. Row 4, which holds just the
    // vertex (0, 4), is left out.
    triangle->plot_triangle(0, 0, 4, 0, 0, 4, COLOUR(WHITE));
    expect_picture(*triangle, {"#####.", "####..", "###...", "##....", "......", "......"}, INK,
                   "rows up to half a pixel above the bottom vertex");

    // The plain fill: a row counts each edge at its lower end, not its upper
    // one, so the top row of the square is not filled.
    const int16_t sx[] = {1, 4, 4, 1}, sy[] = {1, 1, 4, 4};
    // The points are two parallel arrays and a count; the last argument chooses smoothing. Both
    // side columns, 1 and 4, are filled, so only the top row is lost.
    auto square = canvas(6, 6);
    square->fill_polygon(sx, sy, 4, COLOUR(WHITE), 0);
    expect_picture(*square, {"......", "......", ".####.", ".####.", ".####.", "......"}, INK, "plain fill");

    // Anti-aliased: the top sample row lies on the edge, so the top pixels
    // have 12 of 16 samples (amount 12 * 16 - 1 = 191).
    const int16_t ax[] = {0, 4, 4, 0}, ay[] = {0, 0, 4, 4};
    auto smooth = canvas(6, 6);
    smooth->fill_polygon(ax, ay, 4, COLOUR(WHITE), 1);
    // An amount of 191 over black gives 255 * 191 / 256 = 190 = 0xBE. Full pixels have 16 * 16 - 1
    // = 255 and come out white. Unlike in the plain fill, the column and row at coordinate 4 stay
    // black.
    const std::map<char, uint32_t> legend = {{'.', BLACK}, {'#', WHITE}, {'+', 0xFFBEBEBE}};
    expect_picture(*smooth, {"++++..", "####..", "####..", "####..", "......", "......"}, legend, "anti-aliased");
    EXPECT_EQ(dirty_of(*smooth), (RECT{0, 3, 0, 3}));

    // Too few or too many points draw nothing.
    std::vector<int16_t> many_x(40000, 2), many_y(40000, 2);
    many_x[1] = 5;
    many_y[2] = 5;
    auto untouched = canvas(6, 6);
    untouched->fill_polygon(ax, ay, 2, COLOUR(WHITE), 0);
    untouched->fill_polygon(many_x.data(), many_y.data(), 40000, COLOUR(WHITE), 0);
    untouched->fill_polygon(many_x.data(), many_y.data(), 40000, COLOUR(WHITE), 1);
    EXPECT_FALSE(untouched->is_dirty());
    EXPECT_EQ(pixels_of(*untouched), std::vector<uint32_t>(36, BLACK));
}

TEST(Drawing, RectangleOutlines)
{
    // The sides argument is a bit mask, with 15 for all four. On the 3 x 3 rectangle, width 2
    // draws the outlines 1 to 5 and 2 to 4 and leaves (3, 3) open; width 3 adds the outline 3 to
    // 3, which fills it.
    struct CASE
    {
        RECT active;
        int x1, y1, x2, y2, width, sides;
        std::vector<std::string> picture;
        const char* why;
    } cases[] = {
        {{0, 6, 0, 6}, 1, 1, 4, 3, 1, 15, {".......", ".####..", ".#..#..", ".####..", ".......", ".......", "......."},
         "all sides, corners on the vertical sides"},
        {{0, 6, 0, 6}, 4, 3, 1, 1, 1, 0x04 | 0x01, {".......", ".###...", ".#.....", ".#.....", ".......", ".......", "......."},
         "top and left only; corners in any order"},
        {{2, 6, 0, 6}, 0, 1, 5, 4, 1, 15, {".......", "..####.", ".....#.", ".....#.", "..####.", ".......", "......."},
         "the left side is clipped away; top and bottom reach the clip edge"},
        {{0, 6, 0, 6}, 2, 2, 4, 4, 2, 15, {".......", ".#####.", ".#####.", ".##.##.", ".#####.", ".#####.", "......."},
         "width 2: the rectangle grown by one, and itself"},
        {{0, 6, 0, 6}, 2, 2, 4, 4, 3, 15, {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."},
         "width 3: centred, grown by one and shrunk by one"},
    };
    for (const CASE& c : cases)
    {
        auto image = canvas(7, 7);
        // RECT holds x1, x2, y1, y2, while set_active_area takes x1, y1, x2, y2, so the fields are
        // passed by name.
        image->set_active_area(static_cast<int16_t>(c.active.x1), static_cast<int16_t>(c.active.y1),
                               static_cast<int16_t>(c.active.x2), static_cast<int16_t>(c.active.y2));
        image->draw_rect(static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1), static_cast<int16_t>(c.x2),
                         static_cast<int16_t>(c.y2), COLOUR(WHITE), static_cast<int16_t>(c.width), c.sides);
        expect_picture(*image, c.picture, INK, c.why);
    }

    // A translucent outline blends each pixel once, corners included.
    auto image = canvas(4, 4);
    image->draw_rect(0, 0, 3, 3, COLOUR(0x80FFFFFF), 1, 15);
    // One mix over black gives 255 * 128 / 256 = 127 = 0x7F. A corner drawn by both of its sides
    // would be mixed twice and come out lighter.
    const uint32_t once = 0xFF7F7F7F;
    EXPECT_EQ(pixel(*image, 0, 0), once);
    EXPECT_EQ(pixel(*image, 1, 0), once);
    EXPECT_EQ(pixel(*image, 1, 1), BLACK);
}

TEST(Drawing, XorRectangleUndoesItself)
{
    // The starting alphas vary so that the change to 255 can be seen on the border and its absence
    // on the inside.
    auto image = make_image(4, 3, {0x00102030, 0x80405060, 0xFF708090, 0x01A0B0C0,  //
                                   0xFF111111, 0xFF222222, 0xFF333333, 0xFF444444,  //
                                   0x40555555, 0x80666666, 0xC0777777, 0xFF888888});
    const std::vector<uint32_t> before = pixels_of(*image);
    image->draw_xor_rect(0, 0, 3, 2, COLOUR(0xFF0F0F0F));
    // Each channel is flipped by itself: 0x40 ^ 0x0F = 0x4F, 0x50 gives 0x5F and 0x60 gives 0x6F.
    EXPECT_EQ(pixel(*image, 1, 0), 0xFF4F5F6Fu) << "the top side is XORed and made opaque";
    EXPECT_EQ(pixel(*image, 0, 0), 0xFF102030u) << "corners are flipped twice: colour kept, alpha 255";
    EXPECT_EQ(pixel(*image, 1, 1), 0xFF222222u) << "the inside is untouched";
    // The second call swaps the corners and must hit exactly the same pixels, or some colours
    // would stay flipped.
    image->draw_xor_rect(3, 2, 0, 0, COLOUR(0xFF0F0F0F));
    // Alpha is masked out of the comparison because the first call has already overwritten it on
    // the border.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(pixels_of(*image)[i] & 0x00FFFFFFu, before[i] & 0x00FFFFFFu) << i;
    EXPECT_EQ(pixel(*image, 0, 0), 0xFF102030u) << "the alphas stay 255";
}

TEST(Drawing, Fills)
{
    auto image = canvas(4, 2);
    image->fill_rect(0, 0, 1, 1, COLOUR(0x80FFFFFF), 0);
    // The corners are given in reverse here, and the fill still covers the right half.
    image->fill_rect(3, 1, 2, 0, COLOUR(0x80FFFFFF), 1);
    EXPECT_EQ(pixel(*image, 0, 0), 0x80FFFFFFu) << "without blending the translucent colour is stored";
    EXPECT_EQ(pixel(*image, 3, 1), 0xFF7F7F7Fu) << "with blending it is mixed in";

    // A blended fill mixes each pixel as mix() does at every alpha and
    // solid threshold: clear leaves it, solid replaces it.
    struct THRESHOLD_GUARD
    {
        uint8_t saved = COLOUR::alpha_solid_threshold;
        ~THRESHOLD_GUARD() { COLOUR::alpha_solid_threshold = saved; }
    } guard;
    // The alphas sit on both sides of each threshold: 199, 200 and 201 around 200, and 254 and 255
    // at the upper end.
    for (const uint8_t threshold : {uint8_t(255), uint8_t(200)})
        for (const uint32_t alpha : {0u, 1u, 128u, 199u, 200u, 201u, 254u, 255u})
        {
            COLOUR::alpha_solid_threshold = threshold;
            auto target = canvas(3, 2);
            // This fill stores the translucent background unblended. Its dirty mark is then
            // cleared, so the check below sees the second fill alone.
            target->fill_rect(0, 0, 2, 1, COLOUR(0x80304050u), 0);
            target->set_not_dirty();
            const COLOUR colour((alpha << 24) | 0xC0A020u);
            // The expected value comes from mix() itself, so the fill has to agree with it and not
            // with fixed numbers.
            COLOUR expected(0x80304050u);
            expected.mix(colour, static_cast<uint8_t>(alpha));
            target->fill_rect(0, 0, 2, 1, colour, 1);
            EXPECT_EQ(pixels_of(*target), std::vector<uint32_t>(6, expected.argb))
                << "alpha " << alpha << ", threshold " << int(threshold);
            // The whole rectangle is marked even at alpha 0, where no pixel changes.
            EXPECT_EQ(dirty_of(*target), (RECT{0, 2, 0, 1})) << "alpha " << alpha;
        }

    // Gradients: channels c1 + k (c2 - c1) / span, k counted from x1 even
    // when the left columns are cut off.
    auto gradient = canvas(12, 2);
    // The first three columns are cut off. If k were counted from the clip edge, column 3 would be
    // black instead of 76 = 0x4C.
    gradient->set_active_area(3, 0, 11, 1);
    gradient->fill_hfaded_rect(0, 0, 10, 1, COLOUR(BLACK), COLOUR(WHITE));
    EXPECT_EQ(pixel(*gradient, 5, 0), 0xFF7F7F7Fu) << "255 * 5 / 10";
    EXPECT_EQ(pixel(*gradient, 3, 1), 0xFF4C4C4Cu) << "255 * 3 / 10";
    EXPECT_EQ(pixel(*gradient, 10, 0), WHITE);
    EXPECT_EQ(pixel(*gradient, 11, 0), BLACK);
    EXPECT_EQ(dirty_of(*gradient), (RECT{3, 10, 0, 1}));

    // Alpha fades along with the colours, so each row is blended by a different amount. Falling
    // channels round towards zero as well: 255 - 255 * 2 / 4 = 255 - 127 = 128.
    auto vertical = canvas(2, 5);
    vertical->fill_vfaded_rect(0, 0, 1, 4, COLOUR(0xFF0000FF), COLOUR(0x00FF0000));
    // Row 2 of 4: alpha 255 - 127 = 128, red 127, blue 128, blended by its own alpha.
    EXPECT_EQ(pixel(*vertical, 1, 2), COLOUR::blend(BLACK, 0x807F0080, 128));

    // With x1 equal to x2 the span is 0, and the gradient formula would divide by it.
    auto thin = canvas(3, 3);
    thin->fill_hfaded_rect(1, 0, 1, 2, COLOUR(BLACK), COLOUR(WHITE));
    EXPECT_FALSE(thin->is_dirty()) << "a one-pixel-wide gradient draws nothing";

    auto dark = make_filled(3, 1, 0x80C86432);
    dark->set_not_dirty();
    // Zero percent returns before anything is marked.
    dark->darken_rect(0, 0, 2, 0, 0);
    EXPECT_FALSE(dark->is_dirty());
    dark->darken_rect(0, 0, 0, 0, 50);
    // A percentage above 100 acts like 100 here: the channels become 0 and the alpha stays 0x80.
    // The darkened circle instead reports it and leaves the pixel alone. The middle pixel is
    // covered by neither call.
    dark->darken_rect(2, 0, 2, 0, 150);
    EXPECT_EQ(pixels_of(*dark), (std::vector<uint32_t>{0x80643219, 0x80C86432, 0x80000000}));
}

TEST(Drawing, ClearWholeImageRestoresAreaAndFlag)
{
    auto image = canvas(4, 3);
    image->set_active_area(1, 1, 2, 1);
    image->drawing_enabled = 0;
    // With the flag set, the clear reaches all 12 pixels despite the narrow area and the disabled
    // drawing, and both settings must read as before afterwards.
    image->clear(COLOUR(0x11223344), 1);
    EXPECT_EQ(pixels_of(*image), std::vector<uint32_t>(12, 0x11223344));
    EXPECT_EQ(active_of(*image), (RECT{1, 2, 1, 1}));
    EXPECT_EQ(image->drawing_enabled, 0);

    image->drawing_enabled = 1;
    image->clear(COLOUR(BLACK), 0);
    EXPECT_EQ(pixel(*image, 1, 1), BLACK);
    EXPECT_EQ(pixel(*image, 0, 0), 0x11223344u) << "without the flag only the active area";

    // An unset area stays unset rather than becoming pixel (0, 0).
    image->add_rect_to_active_area(3, 2, 3, 2);
    image->clear(COLOUR(WHITE), 1);
    EXPECT_EQ(active_of(*image), (RECT{-1, -1, -1, -1}));
    EXPECT_EQ(pixel(*image, 1, 1), WHITE);
}

TEST(DrawingDeathTest, FatalMisuse)
{
    auto image = canvas(4, 4);
    EXPECT_DEATH(image->draw_horizontal_line(0, 3, 1, COLOUR_INVISIBLE, 1), "IMAGE::draw_line\\(\\) - invalid use of transparent");
    // Zero alpha is what counts, even with white channels. The message names draw_line because the
    // check that fires is there.
    EXPECT_DEATH(image->plot_triangle(0, 0, 3, 0, 0, 3, COLOUR(0x00FFFFFF)), "IMAGE::draw_line\\(\\) - invalid use of transparent");
    EXPECT_DEATH(image->draw_rect(0, 0, 3, 3, COLOUR_INVISIBLE, 1, 15), "IMAGE::draw_rect\\(\\) - invalid use of transparent");
    EXPECT_DEATH(image->draw_xor_rect(0, 0, 3, 3, COLOUR_INVISIBLE), "IMAGE::draw_xor_rect\\(\\) - invalid use of transparent");

    // An image whose drawing state is set but that has no pixel array.
    COLOUR* saved = image->pixels;
    // A null array makes each call below stop at its setup check. Colours are opaque, so the check
    // for transparency cannot fire first.
    image->pixels = nullptr;
    struct CASE
    {
        // The call is wrapped so that it runs inside EXPECT_DEATH, in a process of its own, and
        // not while the table is built.
        std::function<void()> draw;
        // The text is matched as a regular expression, hence the escaped parentheses. It names the
        // method whose check fires, so clear() is reported as fill_rect.
        const char* message;
    } cases[] = {
        {[&] { image->draw_vertical_line(1, 0, 3, COLOUR(WHITE), 1); }, "IMAGE::draw_line\\(\\) - setup not called"},
        {[&] { image->plot_line(0, 0, 3, 2, COLOUR(WHITE), 1); }, "IMAGE::plot_line\\(\\) - setup not called"},
        {[&] { image->plot_anti_aliased_line(0, 0, 3, 2, COLOUR(WHITE), 1); },
         "IMAGE::plot_anti_aliased_line\\(\\) - setup not called"},
        {[&] { image->draw_rect(0, 0, 3, 3, COLOUR(WHITE), 1, 15); }, "IMAGE::draw_rect\\(\\) - setup not called"},
        {[&] { image->draw_xor_rect(0, 0, 3, 3, COLOUR(WHITE)); }, "IMAGE::draw_xor_rect\\(\\) - setup not called"},
        {[&] { image->fill_rect(0, 0, 3, 3, COLOUR(WHITE), 0); }, "IMAGE::fill_rect\\(\\) - setup not called"},
        {[&] { image->clear(COLOUR(WHITE), 1); }, "IMAGE::fill_rect\\(\\) - setup not called"},
        {[&] { image->fill_hfaded_rect(0, 0, 3, 3, COLOUR(BLACK), COLOUR(WHITE)); },
         "IMAGE::fill_hfaded_rect\\(\\) - setup not called"},
        {[&] { image->fill_vfaded_rect(0, 0, 3, 3, COLOUR(BLACK), COLOUR(WHITE)); },
         "IMAGE::fill_vfaded_rect\\(\\) - setup not called"},
        {[&] { image->darken_rect(0, 0, 3, 3, 50); }, "IMAGE::darken_rect\\(\\) - setup not called"},
    };
    for (const CASE& c : cases)
        EXPECT_DEATH(c.draw(), c.message);
    // The array has to be back before the calls below read pixels and before the image is
    // destroyed.
    image->pixels = saved;

    // Disabled drawing or an unset area: nothing, and no error either.
    image->drawing_enabled = 0;
    // The same call was fatal above. With drawing disabled it returns before the colour is looked
    // at.
    image->draw_rect(0, 0, 3, 3, COLOUR_INVISIBLE, 1, 15);
    image->drawing_enabled = 1;
    // (9, 9) lies outside the 4 x 4 image, so no overlap remains. Adding (0, 0) next does not
    // bring the area back, and the line below returns without an error.
    image->add_rect_to_active_area(9, 9, 9, 9);
    image->add_rect_to_active_area(0, 0, 0, 0);
    image->draw_horizontal_line(0, 3, 1, COLOUR_INVISIBLE, 1);
    EXPECT_EQ(pixels_of(*image), std::vector<uint32_t>(16, BLACK));
}

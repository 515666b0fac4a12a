// IMAGE circles, rotation by an angle, and transition sprite sheets.
#include "tarn_libs/platform/code/image.h"

#include "tarn_libs/platform/code/debug_tools.h"
#include "testing/image_test_support.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Circles, rotations and transition sheets are drawn into small images here, and single pixels
    // are compared with values worked out by hand. The circle tests start from a canvas whose
    // dirty mark has been cleared, so the dirty rectangle read afterwards belongs to the plot
    // alone. The rotation and sheet tests call the method on the target image, which takes its
    // size from the sources. Rejected input is covered too: some calls do nothing, some report a
    // message, and one ends the process.
    constexpr uint32_t BLACK = 0xFF000000, WHITE = 0xFFFFFFFF;

    // The dirty mark is cleared last, so a later dirty check shows what the tested call marked and
    // not the filling.
    std::unique_ptr<IMAGE> canvas(int width, int height, uint32_t colour = BLACK)
    {
        auto image = make_filled(width, height, colour);
        image->set_not_dirty();
        return image;
    }

}

TEST(Circle, SmallDiscFromTheGrid)
{
    // Radius 1: a 3 x 3 pixel square on a 9 x 9 grid. Corner pixels hold one
    // set cell of nine, the edges six, the centre all nine.
    auto solid = canvas(11, 11);
    solid->plot_circle(5, 5, 1, COLOUR(WHITE), 0, IMAGE::PLOT_CIRCLE_FILLED, 0, 0, 0);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
        {
            // Without smoothing a pixel is either written or left alone: six or nine set cells of
            // nine are enough, one is not. That turns the 3 x 3 square into a plus of five pixels.
            const bool plus = (x == 5 && y >= 4 && y <= 6) || (y == 5 && x >= 4 && x <= 6);
            EXPECT_EQ(pixel(*solid, x, y), plus ? WHITE : BLACK) << x << "," << y;
        }
    // dirty_of lists x1, x2, y1, y2, and the untouched corners still lie inside the marked square.
    EXPECT_EQ(dirty_of(*solid), (RECT{4, 6, 4, 6}));

    auto smooth = canvas(11, 11, 0x00000000);
    smooth->plot_circle(5, 5, 1, COLOUR(WHITE), 0, IMAGE::PLOT_CIRCLE_FILLED, 0, 1, 0);
    EXPECT_EQ(pixel(*smooth, 5, 5), WHITE);
    // Coverage goes into the alpha: 255 * 6 / 9 = 170 = 0xAA, and for a corner 255 / 9 = 28 =
    // 0x1C. The colour channels stay white.
    EXPECT_EQ(pixel(*smooth, 4, 5), 0xAAFFFFFFu) << "255 * 6 / 9, stored without blending";
    EXPECT_EQ(pixel(*smooth, 4, 4), 0x1CFFFFFFu) << "255 * 1 / 9";
    EXPECT_EQ(pixel(*smooth, 3, 5), 0u);

    auto blended = canvas(11, 11);
    blended->plot_circle(5, 5, 1, COLOUR(WHITE), 0, IMAGE::PLOT_CIRCLE_FILLED, 0, 1, 1);
    EXPECT_EQ(pixel(*blended, 4, 5), COLOUR::blend(BLACK, 0xAAFFFFFF, 0xAA));
}

TEST(Circle, SizeLimitsAndNothingCases)
{
    // Drawing and marking are expected separately, because three of these cases mark the image
    // dirty without writing the centre pixel.
    struct CASE
    {
        int radius, width;
        IMAGE::PLOT_CIRCLE_TYPE type;
        bool draws, dirty;
        const char* why;
    } cases[] = {
        {0, 0, IMAGE::PLOT_CIRCLE_FILLED, false, false, "radius 0"},
        {539, 0, IMAGE::PLOT_CIRCLE_FILLED, true, true, "the largest grid"},
        {540, 0, IMAGE::PLOT_CIRCLE_FILLED, false, true, "too large a grid: only marked dirty"},
        {20, 0, IMAGE::PLOT_CIRCLE_OUTLINE, false, true, "an outline of width 0"},
        {20, 2, static_cast<IMAGE::PLOT_CIRCLE_TYPE>(7), false, true, "a type outside the table"},
    };
    for (const CASE& c : cases)
    {
        // With the centre at 549, even radius 540 spans 9 to 1089 and stays inside the image, so
        // clipping cannot affect the result.
        auto image = canvas(1100, 1100);
        image->plot_circle(549, 549, static_cast<int16_t>(c.radius), COLOUR(WHITE), 0, c.type,
                           static_cast<int16_t>(c.width), 0, 0);
        EXPECT_EQ(pixel(*image, 549, 549) == WHITE, c.draws) << c.why;
        EXPECT_EQ(image->is_dirty(), c.dirty) << c.why;
    }
}

TEST(Circle, RingAndClipping)
{
    // Width 2 at radius 10: a ring about two pixels thick whose outer edge
    // is radius + width / 2 = 11.
    auto ring = canvas(40, 40);
    ring->plot_circle(20, 20, 10, COLOUR(WHITE), 0, IMAGE::PLOT_CIRCLE_OUTLINE, 2, 0, 0);
    // The ring runs from 10 - 1 = 9 to 10 + 1 = 11. Distance 9, its inner edge, is in neither
    // list.
    for (int d : {10, 11})
    {
        EXPECT_EQ(pixel(*ring, 20 + d, 20), WHITE) << d;
        EXPECT_EQ(pixel(*ring, 20, 20 - d), WHITE) << d;
    }
    for (int d : {0, 5, 8, 12, 14})
        EXPECT_EQ(pixel(*ring, 20 + d, 20), BLACK) << d;
    EXPECT_EQ(dirty_of(*ring), (RECT{9, 31, 9, 31})) << "the square of radius + width / 2";

    // A ring wider than its circle fills towards the centre and stops there.
    auto thick = canvas(60, 60);
    // Half the width is 20, so the outer edge is at 3 + 20 = 23, and (30, 8), 22 pixels above the
    // centre, is inside it.
    thick->plot_circle(30, 30, 3, COLOUR(WHITE), 0, IMAGE::PLOT_CIRCLE_OUTLINE, 40, 0, 0);
    EXPECT_EQ(pixel(*thick, 30, 30), WHITE);
    EXPECT_EQ(pixel(*thick, 30, 8), WHITE);

    // Only the active area changes.
    auto clipped = canvas(40, 40);
    // The area is given as x1, y1, x2, y2, unlike the x1, x2, y1, y2 order of RECT.
    clipped->set_active_area(20, 0, 39, 39);
    clipped->plot_circle(20, 20, 8, COLOUR(WHITE), 0, IMAGE::PLOT_CIRCLE_FILLED, 0, 0, 0);
    EXPECT_EQ(pixel(*clipped, 19, 20), BLACK);
    EXPECT_EQ(pixel(*clipped, 21, 20), WHITE);
    // The disc spans 12 to 28 both ways, and the mark is cut to the active columns, so x starts at
    // 20.
    EXPECT_EQ(dirty_of(*clipped), (RECT{20, 28, 12, 28}));
}

TEST(Circle, DarkenedDisc)
{
    // The channels are 200, 100 and 50, so 50 percent gives 100, 50 and 25. The white passed in
    // does not show up in the result.
    auto image = canvas(30, 30, 0x80C86432);
    image->plot_circle(15, 15, 6, COLOUR(WHITE), 50, IMAGE::PLOT_CIRCLE_DARKENED, 0, 0, 0);
    EXPECT_EQ(pixel(*image, 15, 15), 0x80643219u) << "channels halved, alpha kept";
    EXPECT_EQ(pixel(*image, 2, 2), 0x80C86432u);

    auto smooth = canvas(11, 11, 0xFFC86432);
    smooth->plot_circle(5, 5, 1, COLOUR(WHITE), 50, IMAGE::PLOT_CIRCLE_DARKENED, 0, 1, 0);
    // An edge pixel with 6 of 9 cells: (dark x 6 + channel x 3) / 9, alpha 255.
    EXPECT_EQ(pixel(*smooth, 4, 5), COLOUR::from_channels(255, (100 * 6 + 200 * 3) / 9, (50 * 6 + 100 * 3) / 9,
                                                          (25 * 6 + 50 * 3) / 9)
                                        .argb);

    // An invalid percentage leaves the pixels and reports, per pixel.
    const auto child = hx_testing::run_in_child([] {
        // Messages must go to the console to end up in the output that is compared below.
        platform_debug_stream.options = DEBUG_STREAM::WRITE_TO_CONSOLE;
        auto bad = canvas(11, 11, 0xFF808080);
        bad->plot_circle(5, 5, 1, COLOUR(WHITE), 150, IMAGE::PLOT_CIRCLE_DARKENED, 0, 0, 0);
        std::printf("[%08X]", pixel(*bad, 5, 5));
    });
    std::string expected;
    // A radius 1 disc writes five pixels, and each one reports once before the final value is
    // printed.
    for (int i = 0; i < 5; ++i)
        expected += "COLOUR::darken() - invalid percentage\n";
    EXPECT_EQ(child.output, expected + "[FF808080]");
}

TEST(CircleDeathTest, SetupNotCalled)
{
    auto image = canvas(8, 8);
    // The real pointer is kept and put back afterwards, so that the image has its own array again
    // when it is destroyed.
    COLOUR* saved = image->pixels;
    image->pixels = nullptr;
    EXPECT_DEATH(image->plot_circle(4, 4, 2, COLOUR(WHITE), 0, IMAGE::PLOT_CIRCLE_FILLED, 0, 0, 0),
                 "IMAGE::plot_circle\\(\\) - setup not called");
    image->pixels = saved;
}

TEST(RotateByAngle, ZeroQuarterAndEmpty)
{
    auto source = numbered(5, 3);
    IMAGE same(-1, -1);
    same.rotate(*source, 0.0f);
    EXPECT_TRUE(same == *source) << "no turn reproduces the source";

    IMAGE quarter(-1, -1);
    quarter.rotate(*source, static_cast<float>(M_PI / 2));
    // A 5 x 3 image turned by a quarter is 3 x 5. The float angle is not exactly a right angle, so
    // either side may come out one larger.
    EXPECT_GE(quarter.width, 3);
    EXPECT_LE(quarter.width, 4);
    EXPECT_GE(quarter.height, 5);
    EXPECT_LE(quarter.height, 6);
    // Nearest source pixels or transparent; single-precision rounding may
    // repeat a row or column, which the float formula leaves as it is.
    const std::vector<uint32_t> from = pixels_of(*source);
    int found = 0;
    for (uint32_t value : pixels_of(quarter))
    {
        const bool known = value == 0 || std::count(from.begin(), from.end(), value) == 1;
        EXPECT_TRUE(known) << value;
        found += value != 0;
    }
    // One lost line of the source costs at most five of its 15 pixels.
    EXPECT_GE(found, 15 - 5);

    IMAGE empty(-1, -1), target(6, 6);
    // An empty source also empties the target, which had been 6 x 6.
    target.rotate(empty, 1.0f);
    EXPECT_EQ(target.width, 0);
    EXPECT_EQ(target.height, 0);

    // Turning an image into itself reads a copy of it.
    auto self = numbered(4, 4);
    self->rotate(*self, 0.0f);
    EXPECT_TRUE(*self == *numbered(4, 4));
}

TEST(SpriteSheets, TransitionFrames)
{
    auto first = make_filled(10, 4, 0xFFAAAAAA);
    auto second = make_filled(10, 4, 0xFFBBBBBB);

    IMAGE one(-1, -1);
    // The wipe position is divided by frames - 1, which is 0 for a single frame; the sheet is then
    // just the first image.
    ASSERT_TRUE(one.create_sprite_transition_image(*first, *second, IMAGE_TRANSITION_WIPE_LEFT, 1));
    EXPECT_TRUE(one == *first);

    // Frame 0 shows the first image and frame 1 the second, whatever the type. Opposite corners of
    // both frames are sampled.
    for (int type = 0; type <= 4; ++type)
    {
        IMAGE two(-1, -1);
        ASSERT_TRUE(two.create_sprite_transition_image(*first, *second, static_cast<IMAGE_TRANSITION_TYPE>(type), 2));
        EXPECT_EQ(two.width, 20);
        EXPECT_EQ(pixel(two, 0, 0), 0xFFAAAAAAu) << type;
        EXPECT_EQ(pixel(two, 9, 3), 0xFFAAAAAAu) << type;
        EXPECT_EQ(pixel(two, 10, 0), 0xFFBBBBBBu) << type;
        EXPECT_EQ(pixel(two, 19, 3), 0xFFBBBBBBu) << type;
    }

    // Five frames wiping in from the left: frame 2 has s = 10 * 2 / 4 = 5
    // columns of the second image.
    IMAGE sheet(-1, -1);
    // Frames lie side by side, so frame 2 starts at x = 2 * 10 = 20.
    ASSERT_TRUE(sheet.create_sprite_transition_image(*first, *second, IMAGE_TRANSITION_WIPE_LEFT, 5));
    EXPECT_EQ(sheet.width, 50);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(pixel(sheet, 20 + x, 1), x < 5 ? 0xFFBBBBBBu : 0xFFAAAAAAu) << x;

    // Rows for the vertical types: wiping from the bottom keeps the first
    // image's top rows, s = 4 * (4 - 1) / 4 = 3 in frame 1.
    IMAGE bottom(-1, -1);
    ASSERT_TRUE(bottom.create_sprite_transition_image(*first, *second, IMAGE_TRANSITION_WIPE_BOTTOM, 5));
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(pixel(bottom, 10, y), y < 3 ? 0xFFAAAAAAu : 0xFFBBBBBBu) << y;

    // The refused inputs are sources of different width, no frames, and 4000 frames of 10 pixels,
    // which would need 40000 columns.
    auto other = make_filled(9, 4, 0xFFBBBBBB);
    auto untouched = make_filled(3, 3, WHITE);
    EXPECT_FALSE(untouched->create_sprite_transition_image(*first, *other, IMAGE_TRANSITION_WIPE_LEFT, 3));
    EXPECT_FALSE(untouched->create_sprite_transition_image(*first, *second, IMAGE_TRANSITION_WIPE_LEFT, 0));
    EXPECT_FALSE(untouched->create_sprite_transition_image(*first, *second, IMAGE_TRANSITION_WIPE_LEFT, 4000))
        << "a sheet wider than an image can be";
    // A refusal must come before the target is resized or written, so its old size and pixels are
    // still there.
    EXPECT_EQ(untouched->width, 3);
    EXPECT_EQ(pixel(*untouched, 1, 1), WHITE);
}

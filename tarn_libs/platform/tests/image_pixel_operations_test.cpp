// IMAGE pixel operations: grey, recolour, alpha changes, colour replacement,
// transitions, quarter turns, halving and quartering.
#include "tarn_libs/platform/code/image.h"

#include "testing/image_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // One operation applied to a one-pixel image: the pixel before and after.
    struct PIXEL_CASE
    {
        // Packed as 0xAARRGGBB: 0x80FFFFFF is white at alpha 128. Comparing the whole word checks
        // alpha together with the colour.
        uint32_t before, after;
        const char* why;
    };

    // Applies the operation to a fresh 1 x 1 image for each case, so no case sees what an earlier
    // one left behind. The operation name and the case's reason are printed on failure, because
    // the lambda itself cannot be.
    void expect_pixel_cases(const char* operation, std::function<void(IMAGE&)> apply,
                            std::initializer_list<PIXEL_CASE> cases)
    {
        for (const PIXEL_CASE& c : cases)
        {
            auto image = make_filled(1, 1, c.before);
            apply(*image);
            EXPECT_EQ(pixel(*image, 0, 0), c.after) << operation << ": " << c.why;
        }
    }

}

TEST(PixelOperations, ColourRules)
{
    // The mean is unweighted. The usual luma weights would give about 29 for the first pixel
    // instead of 32, so this case tells the two formulas apart.
    expect_pixel_cases("make_grey", [](IMAGE& i) { i.make_grey(); },
                       {{0xFF102030, 0xFF202020, "(16 + 32 + 48) / 3"}, {0x80FFFFFF, 0x80FFFFFF, "alpha kept"}});
    // The colour's own mean is (48 + 96 + 192) / 3 = 112, which is 0x70, the pixel's grey level.
    // At that level the colour comes out unscaled, and the pixel's alpha 0x80 is kept.
    expect_pixel_cases("recolour", [](IMAGE& i) { i.recolour(COLOUR(0xFF3060C0)); },
                       {{0x80707070, 0x803060C0, "the pixel's grey level in the colour's hue"}});
    // The base is the mean of the two other channels. For 0x806040 that is (96 + 64) / 2 = 80, so
    // red exceeds it by 128 - 80 = 48. That excess is spread by the target colour over the base:
    // pure blue gives 80, 80, 80 + 48 = 128. In the tie, the base is (128 + 64) / 2 = 96 and the
    // excess is 32.
    expect_pixel_cases("recolour_channel red", [](IMAGE& i) { i.recolour_channel(COLOUR(0xFF0000FF), 1); },
                       {{0xFF806040, 0xFF505080, "base 80, red's excess 48 moved to blue"},
                        {0xFF40A040, 0xFF40A040, "green dominates: unchanged"},
                        {0xFF808040, 0xFF606080, "red ties green: counts for red"}});
    // Green 160 over a base of 64 leaves an excess of 96, and 64 + 96 = 160 lands in red. The
    // second pixel shows that the selected channel has to dominate before anything moves.
    expect_pixel_cases("recolour_channel green", [](IMAGE& i) { i.recolour_channel(COLOUR(0xFFFF0000), 2); },
                       {{0xFF40A040, 0xFFA04040, "green's excess moved to red"},
                        {0xFF806040, 0xFF806040, "red dominates: unchanged"}});
    // Blue 96 over a base of 32 moves 64 to green. A grey pixel needs no special case: base 80
    // plus an excess of 0 gives 80 in each channel again.
    expect_pixel_cases("recolour_channel blue", [](IMAGE& i) { i.recolour_channel(COLOUR(0xFF00FF00), 3); },
                       {{0xFF202060, 0xFF206020, "blue's excess moved to green"},
                        {0xFF505050, 0xFF505050, "grey: the excess is 0"}});
    expect_pixel_cases("recolour_channel 4", [](IMAGE& i) { i.recolour_channel(COLOUR(0xFF00FF00), 4); },
                       {{0xFF806040, 0xFF806040, "other channels change nothing"}});
    // With a last argument of 0 all 32 bits must match, and all 32 bits are replaced, alpha
    // included.
    expect_pixel_cases("replace_colour exact", [](IMAGE& i) { i.replace_colour(0xFF00FF00, 0x00000000, 0); },
                       {{0xFF00FF00, 0x00000000, "opaque green becomes transparent black"},
                        {0x8000FF00, 0x8000FF00, "another alpha is another colour"}});
    // With a last argument of 1 alpha is left out on both sides: the search colour's 0x00 still
    // matches a pixel at 0x80, and the replacement's 0xFF is not written. Green 0xFE against 0xFF
    // shows that there is no tolerance.
    expect_pixel_cases("replace_colour ignoring alpha", [](IMAGE& i) { i.replace_colour(0x0000FF00, 0xFF000000, 1); },
                       {{0x8000FF00, 0x80000000, "green becomes black, keeping its alpha"},
                        {0xFF00FE00, 0xFF00FE00, "another colour is untouched"}});
}

// The smallest channel of a pixel is its grey floor. What a channel has above the floor is the
// amount of the matching colour added on top, so grey pixels have no amounts and stay as they are.
TEST(PixelOperations, TrialphaColours)
{
    // c1 answers for red and c2 for green. With all three at alpha 255 the colours have no say in
    // the pixel's alpha.
    const COLOUR c1(0xFF204060), c2(0xFF00FF00), c3(0xFF0000FF);
    expect_pixel_cases("opaque colours", [&](IMAGE& i) { i.set_trialpha_colours(c1, c2, c3); },
                       {{0xFF808080, 0xFF808080, "grey is left alone"},
                        {0x00FF0000, 0x00FF0000, "transparent is left alone"},
                        {0xFFFF0000, 0xFF204060, "pure red takes c1"},
                        {0x80FF0000, 0x80204060, "all three opaque: the pixel keeps its alpha"},
                        // floor 64, red excess 64: 64 + 64 * 0x20 / 255 = 72, 64 + 64 * 0x40 / 255 = 80, ...
                        {0xFF804040, 0xFF485058, "red over a grey floor"}});
    // One translucent colour is enough to bring the colours' alphas into the result, even where
    // the other two stay opaque.
    const COLOUR half_c1(0x80FFFFFF);
    // The result's alpha is the lower of the weighted colour alpha and the pixel's own: 128
    // against 0x40 leaves 0x40. In the yellow case both c1 and c2 put 255 into green, so the sum
    // has to be held at 255 instead of wrapping to 254.
    expect_pixel_cases("translucent c1", [&](IMAGE& i) { i.set_trialpha_colours(half_c1, c2, c3); },
                       {{0xFFFF0000, 0x80FFFFFF, "red takes c1's alpha"},
                        {0x40FF0000, 0x40FFFFFF, "never above the pixel's own alpha"},
                        // r = 255, g = 255: (255 * 128 + 255 * 255) / 510 = 191
                        {0xFFFFFF00, 0xBFFFFFFF, "alpha weighted by the amounts"}});
}

// The colour bytes 0x102030 recur in these cases so that an operation touching more than alpha
// shows up, even where the resulting alpha is 0.
TEST(PixelOperations, AlphaRules)
{
    // The second argument selects multiplying over setting, and the third limits the change to
    // pixels whose alpha is not 0.
    expect_pixel_cases("realpha set", [](IMAGE& i) { i.realpha(200, 0, 0); },
                       {{0x00102030, 0xC8102030, "every pixel"}, {0xFF102030, 0xC8102030, "every pixel"}});
    expect_pixel_cases("realpha visible", [](IMAGE& i) { i.realpha(200, 0, 1); },
                       {{0x00102030, 0x00102030, "transparent stays"}, {0x01102030, 0xC8102030, "visible set"}});
    // 255 * 128 / 255 = 128. Dividing by 256 with a shift would give 127, so the first case pins
    // the exact divisor.
    expect_pixel_cases("realpha multiply", [](IMAGE& i) { i.realpha(128, 1, 0); },
                       {{0xFF102030, 0x80102030, "255 -> 128"}, {0x64102030, 0x32102030, "100 -> 50"}});
    // Alphas from the threshold up are stretched over the full range: (200 - 128) * 255 / (255 -
    // 128) = 144, truncated. The threshold itself therefore lands on 0, the same as everything
    // below it.
    expect_pixel_cases("flatern_alpha 128", [](IMAGE& i) { i.flatern_alpha(128); },
                       {{0x7F102030, 0x00102030, "below the threshold cleared"},
                        {0x80102030, 0x00102030, "at the threshold stretched to 0"},
                        {0xFF102030, 0xFF102030, "255 stays"},
                        {0xC8102030, 0x90102030, "200 -> 144"}});
    expect_pixel_cases("flatern_alpha 0", [](IMAGE& i) { i.flatern_alpha(0); },
                       {{0x37102030, 0x37102030, "unchanged"}});
    // A threshold of 255 would stretch by 255 / 0: only opaque pixels stay.
    expect_pixel_cases("flatern_alpha 255", [](IMAGE& i) { i.flatern_alpha(255); },
                       {{0xFF102030, 0xFF102030, "opaque stays"}, {0xFE102030, 0x00102030, "the rest cleared"}});
}

TEST(PixelOperations, RegionsAndDirtyAreas)
{
    // make_grey works on the active area only.
    auto image = make_filled(4, 3, 0xFF102030);
    // Corners are given as x1, y1, x2, y2, both inclusive, so this is the whole of row 1.
    image->set_active_area(0, 1, 3, 1);
    // A new image starts out wholly dirty. Clearing that first makes the area read below the work
    // of make_grey alone.
    image->set_not_dirty();
    image->make_grey();
    // RECT lists x1, x2, y1, y2, not the corner order of set_active_area: columns 0 to 3, row 1.
    EXPECT_EQ(dirty_of(*image), (RECT{0, 3, 1, 1}));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(*image, x, y), y == 1 ? 0xFF202020u : 0xFF102030u) << x << "," << y;

    // An unset active area: no pixel, nothing dirty.
    image->add_rect_to_active_area(-5, -5, -4, -4);
    // Adding a rectangle intersects it with the area. The previous call had no overlap and unset
    // it, so this rectangle, though inside the image, cannot bring it back.
    image->add_rect_to_active_area(3, 3, 3, 3);
    image->set_not_dirty();
    image->make_grey();
    EXPECT_FALSE(image->is_dirty());

    // The other colour operations cover the whole image.
    image->set_active_area(1, 1, 1, 1);
    // The active area is a single pixel here, yet the dirty area and pixel (0, 0) below show that
    // the whole image was processed.
    image->realpha(0, 0, 0);
    EXPECT_EQ(dirty_of(*image), (RECT{0, 3, 0, 2}));
    EXPECT_EQ(pixel(*image, 0, 0), 0x00102030u);

    // Nothing at all on an empty image.
    IMAGE empty(-1, -1);
    // With no pixels to visit, neither call may report a change. A threshold of 255 also has to
    // cope with the empty image.
    empty.recolour(COLOUR_RED);
    empty.flatern_alpha(255);
    EXPECT_FALSE(empty.is_dirty());
}

TEST(PixelOperations, BlendedImages)
{
    // Two opaque greys that differ from each other and from the transparent black of a new frame,
    // so each output pixel shows whether it came from a, from b or was not drawn.
    auto a = make_filled(10, 4, 0xFFAAAAAA);
    auto b = make_filled(10, 4, 0xFFBBBBBB);
    // Each row of the expected frame at p = 30 as a (A) or b (B), one letter
    // per column; vertical types list the rows instead.
    struct CASE
    {
        IMAGE_BLEND_TYPE type;
        // At 30 percent, 10 columns give 3 for b and 4 rows give 1.2, truncated to 1. That is why
        // the horizontal layouts hold three B and the vertical ones a single B.
        const char* layout;
        bool by_rows;
    } cases[] = {
        {IMAGE_BLEND_TYPE_PUSH_RIGHT, "BBBAAAAAAA", false},  {IMAGE_BLEND_TYPE_PUSH_LEFT, "AAAAAAABBB", false},
        {IMAGE_BLEND_TYPE_WIPE_RIGHT, "BBBAAAAAAA", false},  {IMAGE_BLEND_TYPE_WIPE_LEFT, "AAAAAAABBB", false},
        {IMAGE_BLEND_TYPE_PUSH_DOWN, "BAAA", true},          {IMAGE_BLEND_TYPE_PUSH_UP, "AAAB", true},
        {IMAGE_BLEND_TYPE_WIPE_DOWN, "BAAA", true},          {IMAGE_BLEND_TYPE_WIPE_UP, "AAAB", true},
    };
    for (const CASE& c : cases)
    {
        // A new frame for each type: pixels left over from the previous type would hide areas that
        // the current one fails to draw.
        IMAGE frame(10, 4);
        frame.draw_blended_images(*a, *b, 0, 0, c.type, 30);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x)
            {
                const char which = c.by_rows ? c.layout[y] : c.layout[x];
                EXPECT_EQ(pixel(frame, x, y), which == 'A' ? 0xFFAAAAAAu : 0xFFBBBBBBu)
                    << "type " << c.type << " at " << x << "," << y;
            }
    }

    // The push types move the images; the wipe types uncover b in place.
    auto na = numbered(10, 1);
    auto nb = make_filled(10, 1, 0xFF000000);
    IMAGE push(10, 1), wipe(10, 1);
    push.draw_blended_images(*na, *nb, 0, 0, IMAGE_BLEND_TYPE_PUSH_RIGHT, 30);
    wipe.draw_blended_images(*na, *nb, 0, 0, IMAGE_BLEND_TYPE_WIPE_RIGHT, 30);
    // After 30 percent a has been shifted 3 columns to the right, so its column 0 appears at
    // column 3. The wipe leaves a where it is, and column 3 still shows a's own column 3.
    EXPECT_EQ(pixel(push, 3, 0), pixel(*na, 0, 0));
    EXPECT_EQ(pixel(wipe, 3, 0), pixel(*na, 3, 0));

    // Fade at 50: a at 128, then b at 127, over transparent black.
    IMAGE fade(10, 4);
    // 50 percent gives b an alpha of 50 * 255 / 100 = 127, and a gets the rest, 255 - 127 = 128,
    // so the two amounts add up to 255.
    fade.draw_blended_images(*a, *b, 0, 0, IMAGE_BLEND_TYPE_FADE, 50);
    // a: 0xAA * 128 >> 8 = 85, alpha (128 + 255) / 2 = 191; then b: (127 * 0xBB + 128 * 85) >> 8 = 135
    EXPECT_EQ(pixel(fade, 0, 0), 0xFF878787u);

    // At 0 and 100 the whole image is overwritten, alpha included.
    auto translucent = make_filled(10, 4, 0x40AAAAAA);
    IMAGE start(10, 4), finish(10, 4);
    // Blending a pixel of alpha 0x40 over the empty frame would darken it, so getting 0x40AAAAAA
    // back proves a plain copy. Here the first image is the one shown at 0.
    start.draw_blended_images(*translucent, *b, 0, 0, IMAGE_BLEND_TYPE_FADE, 0);
    // The arguments are swapped because at 100 the second image is the one left standing.
    finish.draw_blended_images(*b, *translucent, 0, 0, IMAGE_BLEND_TYPE_PUSH_UP, 100);
    EXPECT_EQ(pixels_of(start), std::vector<uint32_t>(40, 0x40AAAAAA));
    EXPECT_EQ(pixels_of(finish), std::vector<uint32_t>(40, 0x40AAAAAA));

    // Refused: a percentage above 100, images of different sizes, unknown types.
    auto other = make_filled(9, 4, 0xFFBBBBBB);
    IMAGE untouched(10, 4);
    untouched.draw_blended_images(*a, *b, 0, 0, IMAGE_BLEND_TYPE_FADE, 101);
    untouched.draw_blended_images(*a, *other, 0, 0, IMAGE_BLEND_TYPE_FADE, 50);
    // At 0 percent the known types overwrite the frame with the first image. An unknown type must
    // be turned away before that shortcut.
    untouched.draw_blended_images(*a, *b, 0, 0, static_cast<IMAGE_BLEND_TYPE>(9), 0);
    EXPECT_EQ(pixels_of(untouched), std::vector<uint32_t>(40, 0));
}

TEST(PixelOperations, QuarterTurns)
{
    // 3 x 2:  1 2 3
    //         4 5 6
    auto source = make_image(3, 2, {1, 2, 3, 4, 5, 6});
    struct CASE
    {
        IMAGE_ROTATE_VALUE value;
        int width, height;
        // Row by row in the turned image's own width, which is the source's height for the two odd
        // quarter turns.
        std::vector<uint32_t> expected;
    } cases[] = {
        {IMAGE_ROTATE_VALUE_0, 3, 2, {1, 2, 3, 4, 5, 6}},
        {IMAGE_ROTATE_VALUE_90, 2, 3, {4, 1, 5, 2, 6, 3}},  // the top row becomes the right column
        {IMAGE_ROTATE_VALUE_180, 3, 2, {6, 5, 4, 3, 2, 1}},
        {IMAGE_ROTATE_VALUE_270, 2, 3, {3, 6, 2, 5, 1, 4}},
        {static_cast<IMAGE_ROTATE_VALUE>(4), 3, 2, {0, 0, 0, 0, 0, 0}},  // sized, nothing drawn
    };
    for (const CASE& c : cases)
    {
        // Starting empty makes rotate responsible for the size, even for a value it does not know.
        IMAGE turned(-1, -1);
        turned.rotate(*source, c.value);
        EXPECT_EQ(turned.width, c.width) << c.value;
        EXPECT_EQ(turned.height, c.height) << c.value;
        EXPECT_EQ(pixels_of(turned), c.expected) << c.value;
    }

    // Four quarter turns give the original back, also when turning in place
    // (the old pixels are read while the image is resized).
    auto odd = numbered(5, 3);
    auto copy = numbered(5, 3);
    // Both 5 x 3 and 3 x 5 have odd widths, so each row carries a padding pixel (strides 6 and 4)
    // at every step. Walking by width instead of stride would shear the picture.
    for (int i = 0; i < 4; ++i)
        odd->rotate(*odd, IMAGE_ROTATE_VALUE_90);
    EXPECT_TRUE(*odd == *copy);

    IMAGE empty(-1, -1), target(4, 4);
    // An empty source empties the target: the 4 x 4 pixels are released, not kept as a stale
    // picture.
    target.rotate(empty, IMAGE_ROTATE_VALUE_90);
    EXPECT_EQ(target.width, 0);
    EXPECT_EQ(target.pixels, nullptr);
}

TEST(PixelOperations, HalvingAndQuartering)
{
    // 5 x 3: the last column and row are dropped; each output is the 2 x 2
    // average, channel by channel.
    auto image = make_image(5, 3, {0xFF000000, 0xFF040404, 0x00080808, 0x000C0C0C, 0xFFFFFFFF,
                                   0xFF101010, 0xFF141414, 0x00181818, 0x001C1C1C, 0xFFFFFFFF,
                                   0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    // The white last column and row would brighten the averages if they were counted. In the
    // second block, pixels with alpha 0 still contribute their colour: channels are averaged
    // without weighting by alpha.
    image->scale_down_by_2();
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 1);
    // The stride shrinks with the width, from 6 for the padded 5 to 2, so rows have to be packed
    // anew.
    EXPECT_EQ(image->stride, 2);
    // (0 + 4 + 16 + 20) / 4 = 10; alphas (255 * 4) / 4; (8 + 12 + 24 + 28) / 4 = 18, alpha 0
    EXPECT_EQ(pixels_of(*image), (std::vector<uint32_t>{0xFF0A0A0A, 0x00121212}));

    auto thin = make_filled(1, 10, 0xFF808080);
    // Half of a width of 1 would be 0 columns, so the image is left alone in both directions,
    // although its height could be halved.
    thin->scale_down_by_2();
    EXPECT_EQ(thin->width, 1);
    EXPECT_EQ(thin->height, 10);

    // 16 pixels of red 0 and 255 alternating average to 2040 / 16 = 127.
    std::vector<uint32_t> stripes;
    // The width of 4 is even, so the stripes line up as columns and each 2 x 2 block already holds
    // two reds of 255 and two of 0.
    for (int i = 0; i < 16; ++i)
        stripes.push_back(i % 2 ? 0xFFFF0000 : 0xFF000000);
    auto block = make_image(4, 4, stripes);
    block->scale_down_by_4();
    EXPECT_EQ(pixels_of(*block), std::vector<uint32_t>{0xFF7F0000});

    // 7 x 5 quarters to 1 x 1 from the first 4 x 4 block only.
    auto ragged = make_filled(7, 5, 0xFFFFFFFF);
    // Columns 4 to 6 and row 4 stay white. Any of them leaking into the average would lift the
    // result above 0x10.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ragged->row(y)[x] = COLOUR(0xFF101010);
    ragged->scale_down_by_4();
    EXPECT_EQ(pixels_of(*ragged), std::vector<uint32_t>{0xFF101010});

    // An external buffer is never reallocated.
    COLOUR buffer[4] = {};
    IMAGE window(-1, -1);
    // Marks the pixels as belonging to somebody else. The fields are set by hand to make a 2 x 2
    // image over the local array.
    window.external_buffer = 1;
    window.pixels = buffer;
    window.width = window.height = window.stride = 2;
    window.scale_down_by_2();
    EXPECT_EQ(window.width, 2);
    EXPECT_EQ(window.pixels, buffer);
    // The array lives on the stack, so the pointer is taken away before the image is destroyed.
    window.pixels = nullptr;
}

// IMAGE_BOX: loading layouts, drawing by probe pixels on solid-colour slices
// (edges, tiles, reductions, clipping to the box, overlays), the composed
// result, sharing and the hit test.
#include "tarn_libs/modules/code/image_box.h"

#include "testing/image_goldens.h"
#include "testing/memory_device.h"
#include "testing/skin_fixture.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using skin_fixture::count;
using skin_fixture::expect_probes;
using skin_fixture::pixel;
using skin_fixture::SKIN_FOLDER;

namespace
{
    // Every colour channel is 0 or 255, which the PNG loader's gamma
    // correction leaves alone; a few differ in alpha only, which the
    // overwriting draws of these tests copy as it is.
    constexpr uint32_t BG = 0xFF000000;  // the target before drawing
    constexpr uint32_t TL = 0xFFFF0000, TR = 0xFF00FF00, BL = 0xFF0000FF, BR = 0xFFFFFF00;
    constexpr uint32_t TM = 0xFF00FFFF, BM = 0xFFFF00FF, ML = 0xFFFFFFFF, MR = 0x80FF0000;
    constexpr uint32_t MM = 0x8000FF00, MARK = 0x800000FF;  // MARK: the first column of a tiled slice

    // Corners 10 x 10, edges 16 long and 10 deep, a 16 x 16 centre; the
    // tiled slices mark their first column, and the right-hand slices are
    // clear in their last column (for the hit test).
    void write_nine(SKIN_FOLDER& skin, const char* base)
    {
        auto name = [&](const char* suffix) { return std::string(base) + suffix; };
        skin.write(name("_top_left").c_str(), 10, 10, TL);
        skin.write(name("_top_right").c_str(), 10, 10, TR, 0, true);
        skin.write(name("_bottom_left").c_str(), 10, 10, BL);
        skin.write(name("_bottom_right").c_str(), 10, 10, BR, 0, true);
        skin.write(name("_top_mid").c_str(), 16, 10, TM, MARK);
        skin.write(name("_bottom_mid").c_str(), 16, 10, BM, MARK);
        skin.write(name("_mid_left").c_str(), 10, 16, ML);
        skin.write(name("_mid_right").c_str(), 10, 16, MR, 0, true);
        skin.write(name("_mid_mid").c_str(), 16, 16, MM, MARK);
    }

    struct TARGET : IMAGE
    {
        TARGET(int w, int h, uint32_t colour = BG) : IMAGE(static_cast<int16_t>(w), static_cast<int16_t>(h))
        {
            clear(COLOUR(colour), 1);
        }
    };

    // Every box test runs with and without the composed result; both must
    // give the same pixels.
    class ImageBox : public ::testing::TestWithParam<int>
    {
    protected:
        void SetUp() override
        {
            IMAGE_BOX::store_local_result = static_cast<uint8_t>(GetParam());
            box.cache = &cache;
        }
        void TearDown() override
        {
            box.clear_images();
            IMAGE_BOX::store_local_result = 0;
        }

        // What the target shows inside the box where no slice is: its own
        // pixel, or, with the composed result put by overwriting, the
        // result's transparent pixel.
        uint32_t gap() const { return GetParam() ? 0u : BG; }

        SKIN_FOLDER skin;
        IMAGE_CACHE cache;
        IMAGE_BOX box;
    };
}

TEST_P(ImageBox, LoadsTheLayoutThatTheFilesOffer)
{
    write_nine(skin, "nine");
    skin.write("across_left", 6, 8, TL);
    skin.write("across_mid", 4, 8, MM);
    skin.write("across_right", 6, 8, TR);
    skin.write("down_top", 8, 6, TL);
    skin.write("down_mid", 8, 4, MM);
    skin.write("single", 6, 4, MM);
    skin.write("half_top_left", 10, 10, TL);
    skin.write("half_mid_mid", 10, 10, MM);

    EXPECT_TRUE(box.load_images(skin.relative, "nine", 0));
    EXPECT_NE(box.bottom_right, nullptr);
    EXPECT_TRUE(box.load_images(skin.folder, "across", 0));
    EXPECT_TRUE(box.mid_left && box.mid_mid && box.mid_right && !box.top_left);
    EXPECT_FALSE(box.load_images(skin.relative, "down", 0)) << "no down_bottom";
    EXPECT_TRUE(box.top_mid && box.mid_mid && !box.bottom_mid) << "found slices stay";
    EXPECT_TRUE(box.load_images(skin.relative, "single", 0));
    EXPECT_TRUE(box.mid_mid && !box.mid_left && !box.top_mid);
    EXPECT_FALSE(box.load_images(skin.relative, "half", 0));
    EXPECT_TRUE(box.top_left && box.mid_mid && !box.top_mid);
    EXPECT_FALSE(box.load_images(skin.relative, "nothing", 0));
    EXPECT_FALSE(box.are_images_valid());
    EXPECT_FALSE(box.load_images(skin.relative, std::string(300, 'x').c_str(), 0)) << "refused, not cut";

    IMAGE_BOX without_cache;
    EXPECT_FALSE(without_cache.load_images(skin.relative, "single", 0));
}

TEST_P(ImageBox, ACornerSizedBoxDrawsItsCornersOnly)
{
    write_nine(skin, "nine");
    ASSERT_TRUE(box.load_images(skin.relative, "nine", 0));
    TARGET target(40, 40);
    box.draw(5, 5, 24, 24, &target, 0, IMAGE_COPY_TYPE_OVERWRITE);
    expect_probes(target, {{5, 5, TL, "top-left corner"},
                           {14, 14, TL, "its last pixel"},
                           {15, 5, TR, "top-right corner"},
                           {5, 24, BL, "bottom-left corner"},
                           {23, 24, BR, "bottom-right corner"},
                           {4, 5, BG, "left of the box"},
                           {25, 24, BG, "right of the box"},
                           {5, 25, BG, "below the box"}});
    EXPECT_EQ(count(target, MM) + count(target, TM) + count(target, ML), 0);
}

TEST_P(ImageBox, SidesWiderThanTheBoxShrinkForThatDrawOnly)
{
    write_nine(skin, "nine");
    ASSERT_TRUE(box.load_images(skin.relative, "nine", 0));
    TARGET narrow(40, 50);
    // 10 + 10 into 10: lw = 5, rw = 100 / 15 = 6; the right column starts
    // at x2 - 5 over the left one; no centre, no top or bottom edge.
    box.draw(10, 0, 19, 39, &narrow, 0, IMAGE_COPY_TYPE_OVERWRITE);
    expect_probes(narrow, {{10, 15, ML, "left edge"},
                           {13, 15, ML, "left edge, last column before the right one"},
                           {14, 15, MR, "right column starts at x2 - 5"},
                           {18, 15, MR, "right edge"},
                           {9, 15, BG, "left of the box"},
                           {20, 15, BG, "right of the box"},
                           {10, 0, TL, "reduced corner"},
                           {14, 0, TR, "right corner over it"}});
    EXPECT_EQ(count(narrow, MM) + count(narrow, TM) + count(narrow, BM), 0);

    // A later wide draw starts again from the slices' own sizes.
    TARGET wide(40, 50);
    box.draw(0, 0, 35, 39, &wide, 0, IMAGE_COPY_TYPE_OVERWRITE);
    expect_probes(wide, {{9, 15, ML, "left edge 10 wide again"},
                         {10, 15, MARK, "centre's first tile"},
                         {25, 15, MM, "centre"},
                         {26, 15, MR, "right edge at x2 - 9"},
                         {9, 0, TL, "corner 10 wide again"},
                         {26, 0, TR, "right corner"}});
    EXPECT_EQ(box.mid_left->width, 10);
    EXPECT_EQ(box.top_left->width, 10);
}

// Skin files written by other tools store every slice at -1 x -1 (the
// natural size), with its real size as the original. A narrow draw reduces
// the sides into copies for that draw; the shared slices keep their pixels,
// so a wide draw afterwards shows every column of them, as a fresh cache
// does (not the narrow copy scaled up: columns 0 0 2 2 4 4 ...).
TEST_P(ImageBox, NaturalSizeSlicesAreReducedIntoCopies)
{
    // Nine slices whose every column and row differs.
    const struct
    {
        const char* suffix;
        int w, h;
    } slices[] = {{"_top_left", 10, 10},   {"_top_mid", 16, 10},   {"_top_right", 10, 10},
                  {"_mid_left", 10, 16},   {"_mid_mid", 16, 16},   {"_mid_right", 10, 16},
                  {"_bottom_left", 10, 10}, {"_bottom_mid", 16, 10}, {"_bottom_right", 10, 10}};
    uint32_t red = 0;
    for (const auto& slice : slices)
    {
        IMAGE image(static_cast<int16_t>(slice.w), static_cast<int16_t>(slice.h));
        for (int y = 0; y < slice.h; ++y)
            for (int x = 0; x < slice.w; ++x)
                image.row(y)[x] = COLOUR(0xFF000000u | red << 16 | uint32_t(x * 16) << 8 | uint32_t(y * 15));
        skin.write(("grad" + std::string(slice.suffix)).c_str(), image);
        red += 28;
    }
    const struct
    {
        bool original_known;
        const char* why;
    } cases[] = {{true, "the real size stored as the original"}, {false, "no original size stored either"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::string saved;
        {
            IMAGE_CACHE source;
            IMAGE_BOX loader;
            loader.cache = &source;
            ASSERT_TRUE(loader.load_images(skin.relative, "grad", 0));
            loader.clear_images();
            for (int32_t i = 0; i < source.entries.count; ++i)
            {
                auto* entry = static_cast<IMAGE_CACHE::CACHE_ENTRY*>(source.entries[i]);
                if (entry->image.width < 1)
                    continue;  // a remembered missing overlay
                ASSERT_GT(entry->original_width, 0);
                entry->requested_width = entry->requested_height = -1;
                if (!c.original_known)
                    entry->original_width = entry->original_height = -1;
            }
            MEMORY_DEVICE out;
            ASSERT_TRUE(source.put_to_data_device(out));
            saved = out.bytes;
        }
        // As after reading "skin.bin": the slices only looked up.
        MEMORY_DEVICE in(saved);
        ASSERT_TRUE(cache.get_from_data_device(in));
        ASSERT_TRUE(box.load_images(skin.relative, "grad", IMAGE_CACHE::OPEN_LOOK_UP_ONLY));

        TARGET narrow(40, 50);
        box.draw(0, 0, 9, 11, &narrow, 0, IMAGE_COPY_TYPE_OVERWRITE);
        TARGET wide(40, 50);
        box.draw(0, 0, 35, 39, &wide, 0, IMAGE_COPY_TYPE_OVERWRITE);
        box.clear_images();

        IMAGE_CACHE fresh_cache;
        IMAGE_BOX fresh;
        fresh.cache = &fresh_cache;
        MEMORY_DEVICE again(saved);
        ASSERT_TRUE(fresh_cache.get_from_data_device(again));
        ASSERT_TRUE(fresh.load_images(skin.relative, "grad", IMAGE_CACHE::OPEN_LOOK_UP_ONLY));
        TARGET expected(40, 50);
        fresh.draw(0, 0, 35, 39, &expected, 0, IMAGE_COPY_TYPE_OVERWRITE);
        fresh.clear_images();

        EXPECT_NE(pixel(expected, 1, 20), pixel(expected, 0, 20)) << "the left edge's columns differ";
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(pixel(wide, x, y), pixel(expected, x, y)) << "at " << x << ", " << y;
    }
}

TEST_P(ImageBox, CentreAndEdgesAreTiledAndCutAtTheirEnd)
{
    write_nine(skin, "nine");
    ASSERT_TRUE(box.load_images(skin.relative, "nine", 0));
    // Centre region 40 x 16 at (10, 10): tiles at 0, 16 and 32, the last
    // one cut to 8 pixels.
    TARGET target(70, 40);
    box.draw(0, 0, 59, 35, &target, 0, IMAGE_COPY_TYPE_OVERWRITE);
    expect_probes(target, {{10, 10, MARK, "first centre tile"},
                           {11, 10, MM, ""},
                           {26, 25, MARK, "second tile"},
                           {42, 10, MARK, "third tile"},
                           {49, 25, MM, "third tile cut at the centre's end"},
                           {50, 10, MR, "right edge after it"},
                           {10, 0, MARK, "top edge tile"},
                           {26, 9, MARK, "top edge tile"},
                           {42, 0, MARK, "top edge, last tile"},
                           {49, 0, TM, "top edge cut to 8 pixels"},
                           {50, 0, TR, "top-right corner"},
                           {42, 35, MARK, "bottom edge, last tile"},
                           {49, 26, BM, "bottom edge's end"},
                           {0, 10, ML, "left edge"},
                           {0, 25, ML, "left edge's last row"},
                           {0, 26, BL, "bottom-left corner below it"},
                           {58, 25, MR, "right edge"},
                           {59, 25, 0, "right edge's clear column, copied as it is"},
                           {60, 10, BG, "outside"},
                           {10, 36, BG, "outside"}});
    // The centre fills its region exactly: three marked tile starts.
    int marks = 0, other = 0;
    for (int y = 10; y <= 25; ++y)
        for (int x = 10; x <= 49; ++x)
        {
            marks += pixel(target, x, y) == MARK;
            other += pixel(target, x, y) != MARK && pixel(target, x, y) != MM;
        }
    EXPECT_EQ(marks, 3 * 16);
    EXPECT_EQ(other, 0);
}

TEST_P(ImageBox, ThreeAcrossThreeDownAndSingle)
{
    skin.write("across_left", 6, 8, TL);
    skin.write("across_mid", 4, 8, MM, MARK);
    skin.write("across_right", 6, 8, TR);
    ASSERT_TRUE(box.load_images(skin.relative, "across", 0));
    TARGET across(40, 20);
    box.draw(0, 0, 29, 11, &across, 0, IMAGE_COPY_TYPE_OVERWRITE);
    expect_probes(across, {{0, 2, TL, "left, centred vertically"},
                           {5, 9, TL, ""},
                           {6, 2, MARK, "centre tiled from x1 + lw"},
                           {22, 2, MARK, "fifth tile"},
                           {23, 2, MM, "last tile cut"},
                           {24, 2, TR, "right"},
                           {29, 9, TR, ""},
                           {0, 1, gap(), "above the slices"},
                           {0, 10, gap(), "below them"},
                           {30, 2, BG, "outside"}});

    // 8 wide: sides reduced to 4 + 4 but drawn at their full 6 pixels; the
    // right one would reach x2 + 2.
    TARGET narrow(40, 20);
    box.draw(10, 0, 17, 11, &narrow, 0, IMAGE_COPY_TYPE_OVERWRITE);
    expect_probes(narrow, {{10, 2, TL, ""}, {14, 2, TR, "right at x2 - 3"}, {17, 2, TR, ""},
                           {18, 2, BG, "nothing past x2"}, {19, 2, BG, "nothing past x2"}});

    skin.write("down_top", 8, 6, TL);
    skin.write("down_mid", 8, 4, MM);
    skin.write("down_bottom", 8, 6, BL);
    ASSERT_TRUE(box.load_images(skin.relative, "down", 0));
    TARGET down(20, 40);
    box.draw(0, 0, 11, 29, &down, 0, IMAGE_COPY_TYPE_OVERWRITE);
    expect_probes(down, {{2, 0, TL, "top, centred"}, {2, 6, MM, "centre"}, {9, 23, MM, ""},
                         {2, 24, BL, "bottom"}, {1, 10, gap(), "beside the centre"}, {10, 10, gap(), ""}});

    skin.write("single", 6, 4, MM);
    ASSERT_TRUE(box.load_images(skin.relative, "single", 0));
    TARGET single(30, 20);
    box.draw(0, 0, 19, 9, &single, 0, IMAGE_COPY_TYPE_OVERWRITE);
    expect_probes(single, {{7, 3, MM, "centred"}, {12, 6, MM, ""}, {6, 3, gap(), "not tiled"},
                           {13, 3, gap(), "not tiled"}, {7, 2, gap(), ""}, {7, 7, gap(), ""}, {20, 3, BG, "outside"}});
    EXPECT_EQ(count(single, MM), 24);
}

TEST_P(ImageBox, NothingLandsOutsideNarrowOrShortBoxes)
{
    write_nine(skin, "nine");
    ASSERT_TRUE(box.load_images(skin.relative, "nine", 0));
    struct CASE
    {
        const char* why;
        int x1, y1, x2, y2;
    };
    const CASE cases[] = {
        {"one row high", 5, 20, 34, 20},
        {"one column wide", 20, 5, 20, 34},
        {"one pixel", 20, 20, 20, 20},
        {"three rows high", 5, 20, 34, 22},
        {"no width at all", 20, 5, 19, 34},
        {"no height at all", 5, 20, 34, 19},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        TARGET target(50, 50);
        box.draw(int16_t(c.x1), int16_t(c.y1), int16_t(c.x2), int16_t(c.y2), &target, 0,
                 IMAGE_COPY_TYPE_OVERWRITE);
        int outside = 0, inside = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
            {
                const bool in = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
                (in ? inside : outside) += pixel(target, x, y) != BG;
            }
        EXPECT_EQ(outside, 0);
        if (c.x2 >= c.x1 && c.y2 >= c.y1)
        {
            EXPECT_GT(inside, 0);
        }
    }
    // The target's clip rectangle is left as it was.
    TARGET clipped(50, 50);
    clipped.set_active_area(1, 2, 40, 41);
    box.draw(5, 5, 30, 30, &clipped, 0, IMAGE_COPY_TYPE_OVERWRITE);
    EXPECT_EQ(clipped.active_x1, 1);
    EXPECT_EQ(clipped.active_y2, 41);
}

TEST_P(ImageBox, OverlaysAreMaskedPlacedAndSkippedForMaskCopies)
{
    constexpr uint32_t BOX = 0xFF0000FF;
    skin.write("ov", 20, 20, BOX);
    IMAGE polay(6, 6);
    polay.clear(COLOUR(0xFFFFFFFF), 1);
    polay.fill_rect(0, 0, 0, 5, COLOUR(0xFF00FF00), 0);  // a green first column
    skin.write("ov_polay", polay);
    ASSERT_TRUE(box.load_images(skin.relative, "ov", 0));
    ASSERT_NE(box.polay, nullptr);

    TARGET target(30, 30);
    box.draw(0, 0, 19, 19, &target, 0, IMAGE_COPY_TYPE_BLEND);
    expect_probes(target, {{14, 14, 0xFF00FF00, "polay's first column at W - 6"},
                           {19, 19, 0xFFFFFFFF, "touching the bottom-right corner"},
                           {13, 19, BOX, "the box left of it"},
                           {19, 13, BOX, "the box above it"}});

    // 4 wide: polay is wider than the box, so it is centred across (x = -1)
    // and still touches the bottom.
    TARGET narrow(30, 30);
    box.draw(0, 0, 3, 19, &narrow, 0, IMAGE_COPY_TYPE_BLEND);
    expect_probes(narrow, {{0, 14, 0xFFFFFFFF, "column 1 of polay: its green column is cut off"},
                           {3, 19, 0xFFFFFFFF, ""},
                           {0, 13, BOX, "the box above it"}});

    // colay is centred; solay is stretched over the whole box.
    skin.write("co", 20, 20, BOX);
    skin.write("co_colay", 4, 4, 0xFFFFFFFF);
    ASSERT_TRUE(box.load_images(skin.relative, "co", 0));
    TARGET centred(30, 30);
    box.draw(0, 0, 19, 19, &centred, 0, IMAGE_COPY_TYPE_BLEND);
    expect_probes(centred, {{8, 8, 0xFFFFFFFF, "colay at (20 - 4) / 2"},
                            {11, 11, 0xFFFFFFFF, ""},
                            {7, 8, BOX, ""},
                            {12, 11, BOX, ""}});
    skin.write("so", 20, 20, BOX);
    skin.write("so_solay", 2, 2, 0xFFFF0000);
    ASSERT_TRUE(box.load_images(skin.relative, "so", 0));
    TARGET stretched(30, 30);
    box.draw(0, 0, 19, 19, &stretched, 0, IMAGE_COPY_TYPE_BLEND);
    EXPECT_EQ(count(stretched, 0xFFFF0000), 400);
    ASSERT_TRUE(box.load_images(skin.relative, "ov", 0));

    // Copy types 2 and 3 draw no overlay: only the alpha changes.
    for (IMAGE_COPY_TYPE type : {IMAGE_COPY_TYPE_ALPHA_MASK, IMAGE_COPY_TYPE_ALPHA_MULTIPLY})
    {
        TARGET masked(30, 30, 0x80102030);
        box.draw(0, 0, 19, 19, &masked, 0, type);
        EXPECT_EQ(pixel(masked, 19, 19) & 0x00FFFFFF, 0x102030u) << "type " << type;
    }
}

TEST_P(ImageBox, CopyingABoxSharesItsSlices)
{
    write_nine(skin, "nine");
    ASSERT_TRUE(box.load_images(skin.relative, "nine", 0));
    IMAGE_BOX other;
    other.cache = &cache;
    other = box;
    EXPECT_EQ(other.top_left, box.top_left);
    EXPECT_EQ(other.local_result, nullptr);
    EXPECT_EQ(cache.get_entry(box.mid_mid)->reference_count, 2);
    IMAGE_BOX& itself = other;
    other = itself;
    EXPECT_EQ(cache.get_entry(box.mid_mid)->reference_count, 2) << "assigning a box to itself changes nothing";
    IMAGE* centre = box.mid_mid;
    other.clear_images();
    EXPECT_EQ(cache.get_entry(centre)->reference_count, 1);
    box.clear_images();
    EXPECT_EQ(cache.get_entry(centre)->reference_count, 0);
    EXPECT_EQ(box.mid_mid, nullptr);
}

TEST_P(ImageBox, HitTestReadsTheSlicePixelUnderThePoint)
{
    write_nine(skin, "nine");
    ASSERT_TRUE(box.load_images(skin.relative, "nine", 0));
    struct CASE
    {
        int x, y;
        bool hit;
        const char* why;
    };
    // Box 60 x 40: the right-hand slices are clear in their last column.
    const CASE cases[] = {
        {0, 0, true, "top-left corner"},
        {59, 20, false, "last column: mid_right's clear last column"},
        {50, 20, true, "column width - rw: mid_right's first column"},
        {59, 0, false, "top-right corner's last column"},
        {58, 39, true, "bottom-right corner"},
        {30, 20, true, "centre"},
        {30, 0, true, "top edge"},
        {0, 39, true, "bottom-left"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(box.is_in_it(int16_t(c.x), int16_t(c.y), 60, 40), c.hit) << c.why;

    skin.write("single", 6, 4, MM);
    ASSERT_TRUE(box.load_images(skin.relative, "single", 0));
    EXPECT_TRUE(box.is_in_it(7, 3, 20, 10));
    EXPECT_FALSE(box.is_in_it(6, 3, 20, 10)) << "outside the centred image";
}

TEST_P(ImageBox, TheComposedResultIsKeptPerSize)
{
    write_nine(skin, "nine");
    ASSERT_TRUE(box.load_images(skin.relative, "nine", 0));
    TARGET target(70, 40);
    box.draw(0, 0, 59, 35, &target, 0, IMAGE_COPY_TYPE_OVERWRITE);
    if (!GetParam())
    {
        EXPECT_EQ(box.local_result, nullptr);
        return;
    }
    ASSERT_NE(box.local_result, nullptr);
    IMAGE* composed = box.local_result;
    EXPECT_EQ(composed->width, 60);
    // Recoloured after the draw, the box keeps showing its composition at
    // that size until the size changes.
    box.recolour(COLOUR(0xFFFF0000));
    TARGET again(70, 40);
    box.draw(0, 0, 59, 35, &again, 0, IMAGE_COPY_TYPE_OVERWRITE);
    EXPECT_EQ(pixel(again, 30, 20), MM);
    box.draw(0, 0, 49, 35, &again, 0, IMAGE_COPY_TYPE_OVERWRITE);
    EXPECT_EQ(box.local_result->width, 50);
    EXPECT_NE(pixel(again, 30, 20), MM);
}

// A box drawn at changing sizes (a bar's fill) composes into the memory
// of its earlier sizes: what its slices leave uncovered must not show the
// earlier composition, whichever way the size moved.
TEST_P(ImageBox, ResizedBoxesShowNothingOfTheirEarlierSizes)
{
    skin.write("across_left", 6, 8, TL);
    skin.write("across_mid", 4, 8, MM, MARK);
    skin.write("across_right", 6, 8, TR);
    ASSERT_TRUE(box.load_images(skin.relative, "across", 0));
    struct SIZE_CASE
    {
        int width, height;
    };
    // Wide and short, then narrow and tall (the slices' rows move down
    // over what was covered before), then wide again, then shorter than
    // the slices (every row covered).
    for (const SIZE_CASE& size : {SIZE_CASE{30, 12}, SIZE_CASE{12, 20}, SIZE_CASE{36, 20}, SIZE_CASE{20, 6}})
    {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        TARGET target(40, 24);
        box.draw(0, 0, static_cast<int16_t>(size.width - 1), static_cast<int16_t>(size.height - 1), &target, 0,
                 IMAGE_COPY_TYPE_OVERWRITE);
        const int top = std::max(0, (size.height - 8) / 2), bottom = std::min(size.height, top + 8);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
            {
                const uint32_t seen = pixel(target, x, y);
                if (y < top || y >= bottom)
                {
                    ASSERT_EQ(seen, gap()) << "uncovered row at " << x << ", " << y;
                }
                else if (x == 0 || x == size.width - 1)
                {
                    ASSERT_EQ(seen, x == 0 ? TL : TR) << "side at " << x << ", " << y;
                }
            }
        EXPECT_EQ(pixel(target, size.width, top), BG) << "nothing past x2";
    }
}

// A box with nothing loaded (a bar without a background box) leaves a
// blend's target as it was, keeps no composed picture and marks nothing
// for presenting; an overwrite still puts its clear result where one is
// kept, as it always did.
TEST_P(ImageBox, ABoxWithoutSlicesBlendsNothing)
{
    ASSERT_FALSE(box.load_images(skin.relative, "nothing", 0));
    TARGET target(20, 10, 0xFF336699);
    target.set_not_dirty();
    box.draw(2, 2, 17, 7, &target, 0, IMAGE_COPY_TYPE_BLEND);
    EXPECT_EQ(count(target, 0xFF336699), 200);
    EXPECT_FALSE(target.is_dirty());
    EXPECT_EQ(box.local_result, nullptr);
    box.draw(2, 2, 17, 7, &target, 0, IMAGE_COPY_TYPE_OVERWRITE);
    EXPECT_EQ(count(target, 0xFF336699), GetParam() ? 200 - 16 * 6 : 200);
}

INSTANTIATE_TEST_SUITE_P(Composed, ImageBox, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param ? std::string("StoredResult") : std::string("Direct");
                         });

// Not a check: writes a few boxes as PNGs for a person to look at
// (--gtest_also_run_disabled_tests; the folder is TARN_PICTURES or /tmp).
TEST(ImageBoxPictures, DISABLED_WritesPictures)
{
    SKIN_FOLDER skin;
    write_nine(skin, "nine");
    IMAGE_CACHE cache;
    IMAGE_BOX box;
    box.cache = &cache;
    ASSERT_TRUE(box.load_images(skin.relative, "nine", 0));
    const char* dir = std::getenv("TARN_PICTURES");
    DISK_MANAGER out;
    ASSERT_TRUE(out.set_path(dir != nullptr ? dir : "/tmp"));
    const int sizes[][2] = {{20, 20}, {10, 40}, {60, 36}, {100, 50}, {1, 30}, {30, 1}};
    for (const auto& size : sizes)
    {
        TARGET target(size[0] + 4, size[1] + 4, 0xFF202020);
        box.draw(2, 2, int16_t(1 + size[0]), int16_t(1 + size[1]), &target, 0, IMAGE_COPY_TYPE_BLEND);
        target.resize(int16_t(target.width * 8), int16_t(target.height * 8), 0);  // big pixels to look at
        std::string name = "image_box_" + std::to_string(size[0]) + "x" + std::to_string(size[1]) + ".png";
        DATA_FILE* file = out.open_data_file(name.data(), FILE_MODE_WRITE, BYTEORDER_LITTLE);
        ASSERT_NE(file, nullptr);
        target.save_png(file);
        DISK_MANAGER::close(file);
    }
    box.clear_images();
}

namespace
{
    // A slice of one colour whose first pixel is clear: the pixel the hit
    // test reads at a slice's first column and row.
    void write_holed(SKIN_FOLDER& skin, const std::string& name, int w, int h, uint32_t colour)
    {
        IMAGE image(static_cast<int16_t>(w), static_cast<int16_t>(h));
        image.clear(COLOUR(colour), 1);
        image.fill_rect(0, 0, 0, 0, COLOUR(0), 0);
        skin.write(name.c_str(), image);
    }

    struct BOX_FIXTURE
    {
        BOX_FIXTURE() { box.cache = &cache; }
        ~BOX_FIXTURE()
        {
            box.clear_images();
            other.clear_images();
        }
        SKIN_FOLDER skin;
        IMAGE_CACHE cache;
        IMAGE_BOX box, other;
    };
}

// The colour operations of a box change every slice, each through the
// box's own copy: a box sharing the slices keeps its colours. Read by
// drawing, one probe per slice.
TEST(ImageBoxColours, EverySliceIsRecolouredInTheBoxOnly)
{
    struct SLICE_PROBE
    {
        int x, y;
        uint32_t before;
        const char* slice;
    };
    // Box 60 x 40 at (0, 0): corners 10 x 10; the tiled slices' first
    // columns (MARK) are avoided.
    const SLICE_PROBE probes[] = {
        {2, 2, TL, "top left"},     {12, 2, TM, "top mid"},     {55, 2, TR, "top right"},
        {2, 20, ML, "mid left"},    {12, 20, MM, "mid mid"},    {55, 20, MR, "mid right"},
        {2, 37, BL, "bottom left"}, {12, 37, BM, "bottom mid"}, {55, 37, BR, "bottom right"},
    };
    struct CASE
    {
        const char* why;
        void (*apply)(IMAGE_BOX&);
        uint32_t after[9];  // in the probes' order
    } const cases[] = {
        // c1 0x102030, c2 0x405060, c3 0x708090, all opaque: the red,
        // green and blue amounts are drawn in them, alpha kept, greys kept.
        {"three colours",
         [](IMAGE_BOX& b) { b.set_trialpha_colours(COLOUR(0xFF102030), COLOUR(0xFF405060), COLOUR(0xFF708090)); },
         {0xFF102030, 0xFFB0D0F0, 0xFF405060, 0xFFFFFFFF, 0x80405060, 0x80102030, 0xFF708090, 0xFF80A0C0, 0xFF507090}},
        // All 32 bits must match: the half-transparent red stays.
        {"one colour replaced", [](IMAGE_BOX& b) { b.replace_colour(COLOUR(TL), COLOUR(0xFF123456)); },
         {0xFF123456, TM, TR, ML, MM, MR, BL, BM, BR}},
        // (R + G + B) / 3 in each channel, alpha kept.
        {"grey", [](IMAGE_BOX& b) { b.make_grey(); },
         {0xFF555555, 0xFFAAAAAA, 0xFF555555, 0xFFFFFFFF, 0x80555555, 0x80555555, 0xFF555555, 0xFFAAAAAA, 0xFFAAAAAA}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        BOX_FIXTURE f;
        write_nine(f.skin, "nine");
        ASSERT_TRUE(f.box.load_images(f.skin.relative, "nine", 0));
        f.other.cache = &f.cache;
        f.other = f.box;
        c.apply(f.box);
        TARGET changed(60, 40), kept(60, 40);
        f.box.draw(0, 0, 59, 39, &changed, 0, IMAGE_COPY_TYPE_OVERWRITE);
        f.other.draw(0, 0, 59, 39, &kept, 0, IMAGE_COPY_TYPE_OVERWRITE);
        if (const char* folder = std::getenv("WM_PICTURE_DIR"))
            image_goldens::write_png(changed, std::string(folder) + "/image_box_" + c.why + ".png");
        for (size_t i = 0; i < std::size(probes); ++i)
        {
            const SLICE_PROBE& p = probes[i];
            EXPECT_EQ(pixel(changed, p.x, p.y), c.after[i]) << p.slice;
            EXPECT_EQ(pixel(kept, p.x, p.y), p.before) << p.slice << " of the box sharing the slices";
        }
    }
}

// The hit test reads the pixel of the slice under the point: one clear
// and one solid point in every slice of a nine-slice box and of boxes of
// three slices down and across (the slices' first pixels are clear).
TEST(ImageBoxColours, HitTestFindsEachSlicesClearAndSolidPixels)
{
    BOX_FIXTURE f;
    for (const char* suffix : {"_top_left", "_top_right", "_bottom_left", "_bottom_right"})
        write_holed(f.skin, std::string("holed") + suffix, 10, 10, TL);
    write_holed(f.skin, "holed_top_mid", 16, 10, TM);
    write_holed(f.skin, "holed_bottom_mid", 16, 10, BM);
    write_holed(f.skin, "holed_mid_left", 10, 16, ML);
    write_holed(f.skin, "holed_mid_right", 10, 16, ML);
    write_holed(f.skin, "holed_mid_mid", 16, 16, MM);
    write_nine(f.skin, "nine");
    write_holed(f.skin, "down_top", 8, 6, TL);
    write_holed(f.skin, "down_mid", 8, 4, MM);
    write_holed(f.skin, "down_bottom", 8, 6, BL);
    write_holed(f.skin, "across_left", 6, 8, TL);
    f.skin.write("across_mid", 4, 8, MM);  // solid: a point read in it instead of an end would hit
    write_holed(f.skin, "across_right", 6, 8, TR);
    struct CASE
    {
        const char* base;
        int x, y, width, height;
        bool hit;
        const char* why;
    } const cases[] = {
        // Nine slices, 60 x 40: columns 0-9, 10-49, 50-59; rows 0-9, 10-29, 30-39.
        {"holed", 0, 0, 60, 40, false, "top left's first pixel"},
        {"holed", 3, 3, 60, 40, true, "top left"},
        {"holed", 30, 0, 60, 40, false, "top edge, read in its first column"},
        {"holed", 30, 3, 60, 40, true, "top edge"},
        {"holed", 50, 0, 60, 40, false, "top right's first column"},
        {"holed", 53, 3, 60, 40, true, "top right"},
        {"holed", 0, 20, 60, 40, false, "left edge, read in its first row"},
        {"holed", 3, 20, 60, 40, true, "left edge"},
        {"holed", 30, 20, 60, 40, false, "centre, read at its first pixel"},
        {"nine", 30, 20, 60, 40, true, "a solid centre"},
        {"holed", 50, 20, 60, 40, false, "right edge's first column, read in its first row"},
        {"holed", 53, 20, 60, 40, true, "right edge"},
        {"holed", 0, 30, 60, 40, false, "bottom left's first row"},
        {"holed", 3, 33, 60, 40, true, "bottom left"},
        {"holed", 30, 30, 60, 40, false, "bottom edge's first row"},
        {"holed", 30, 33, 60, 40, true, "bottom edge"},
        {"holed", 50, 30, 60, 40, false, "bottom right's first pixel"},
        {"holed", 53, 33, 60, 40, true, "bottom right"},
        // Three down, 20 x 30: slices 8 wide centred from column 6; the
        // top rows 0-5, the bottom rows 24-29, the centre read in its first row.
        {"down", 6, 0, 20, 30, false, "top's first pixel"},
        {"down", 7, 1, 20, 30, true, "top"},
        {"down", 5, 1, 20, 30, false, "left of the slices"},
        {"down", 14, 1, 20, 30, false, "right of the slices"},
        {"down", 6, 12, 20, 30, false, "centre's first column"},
        {"down", 7, 12, 20, 30, true, "centre"},
        {"down", 6, 24, 20, 30, false, "bottom's first pixel"},
        {"down", 7, 29, 20, 30, true, "bottom's last row"},
        // Three across, 30 x 20: slices 8 high centred from row 6; the
        // ends' columns 0-5 and 24-29, a solid centre between them.
        {"across", 0, 6, 30, 20, false, "left's first pixel"},
        {"across", 1, 7, 30, 20, true, "left"},
        {"across", 15, 5, 30, 20, false, "above the slices"},
        {"across", 15, 14, 30, 20, false, "below the slices"},
        {"across", 24, 6, 30, 20, false, "right's first pixel"},
        {"across", 29, 13, 30, 20, true, "right's last pixel"},
        {"across", 6, 6, 30, 20, true, "centre's first column"},
        {"across", 23, 6, 30, 20, true, "centre's last column"},
    };
    for (const CASE& c : cases)
    {
        ASSERT_TRUE(f.box.load_images(f.skin.relative, c.base, 0)) << c.base;
        EXPECT_EQ(f.box.is_in_it(int16_t(c.x), int16_t(c.y), int16_t(c.width), int16_t(c.height)), c.hit)
            << c.base << " at (" << c.x << ", " << c.y << "): " << c.why;
    }
}

// IMAGE: sizing, active and dirty areas, copying with the four copy types,
// put/get, equality and the serialised form.
#include "tarn_libs/platform/code/image.h"

#include "testing/image_test_support.h"
#include "testing/memory_device.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(Image, EmptyImage)
{
    IMAGE image(-1, -1);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.stride, 0);
    EXPECT_EQ(image.pixels, nullptr);
    // Four times -1 is the mark of an unset active area, which lets no drawing through.
    EXPECT_EQ(active_of(image), (RECT{-1, -1, -1, -1}));
    EXPECT_FALSE(image.is_dirty());
    EXPECT_TRUE(image.drawing_enabled);
    EXPECT_EQ(image.supersample, 1);

    auto source = make_filled(3, 3, 0xFFFFFFFF);
    // Copying into an image without pixels must return before it clips or writes anything, and
    // must not report a change.
    image.copy(source.get(), 0, 0, 0, 0, 3, 3, IMAGE_COPY_TYPE_OVERWRITE, 255);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_FALSE(image.is_dirty());
}

TEST(Image, ResetSizesPadsAndClearsOrKeepsPixels)
{
    IMAGE image(-1, -1);
    image.reset(5, 3);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    // Odd widths are padded to an even stride, here 5 to 6.
    EXPECT_EQ(image.stride, 6);
    // 6 * 3 = 18 covers the padding pixels too: they are cleared along with the visible ones.
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(image.pixels[i].argb, 0u) << i;
    EXPECT_EQ(active_of(image), (RECT{0, 4, 0, 2}));
    EXPECT_EQ(dirty_of(image), (RECT{0, 4, 0, 2}));

    // The same size keeps the pixels and only marks them dirty again.
    image.row(2)[4] = COLOUR(0xFF123456);
    // The active area, dirty area and resize limit are all changed first, so that the next reset
    // has something to restore in each of them.
    image.set_active_area(1, 1, 1, 1);
    image.set_not_dirty();
    image.max_width = 40;
    image.reset(5, 3);
    EXPECT_EQ(pixel(image, 4, 2), 0xFF123456u);
    EXPECT_EQ(dirty_of(image), (RECT{0, 4, 0, 2}));
    EXPECT_EQ(active_of(image), (RECT{0, 4, 0, 2}));
    EXPECT_EQ(image.max_width, 0) << "reset clears the resize limits";

    // A new size starts transparent black again.
    image.reset(4, 3);
    EXPECT_EQ(image.stride, 4);
    EXPECT_EQ(pixels_of(image), std::vector<uint32_t>(12, 0));

    // One side of 0 is enough: the height of 7 is dropped as well, so an empty image has just one
    // form.
    image.reset(0, 7);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_FALSE(image.is_dirty());
    EXPECT_EQ(active_of(image), (RECT{-1, -1, -1, -1}));
}

// Rounding 32767 up to an even stride would give 32768, one more than an int16_t holds. The width
// is therefore cut to an even maximum at which stride and width agree.
TEST(Image, WidestImageKeepsItsStrideInSixteenBits)
{
    IMAGE image(32767, 1);
    EXPECT_EQ(image.width, IMAGE::MAX_WIDTH);
    EXPECT_EQ(image.stride, IMAGE::MAX_WIDTH);
    // Writing the last pixel of the row checks that the buffer really spans the full width.
    image.row(0)[IMAGE::MAX_WIDTH - 1] = COLOUR(0xFFFFFFFF);
    EXPECT_EQ(active_of(image), (RECT{0, IMAGE::MAX_WIDTH - 1, 0, 0}));
}

// Setting replaces the area and clamps it into the image, so it cannot end up unset. Adding
// intersects with the present area and can.
TEST(Image, ActiveArea)
{
    struct CASE
    {
        int x1, y1, x2, y2;
        // In RECT order x1, x2, y1, y2, while the arguments before it are two corners: corners (1,
        // 2) and (3, 3) become {1, 3, 2, 3}.
        RECT expected;
        const char* why;
    } set_cases[] = {
        {1, 2, 3, 3, {1, 3, 2, 3}, "inside: kept"},
        {3, 3, 1, 0, {1, 3, 0, 3}, "corners are ordered"},
        {10, 10, -5, -5, {0, 3, 0, 3}, "clamped to the image"},
        {-9, -9, -3, -3, {0, 0, 0, 0}, "wholly outside collapses onto the nearest pixel"},
        {7, 1, 9, 2, {3, 3, 1, 2}, "right of the image collapses onto the last column"},
    };
    for (const CASE& c : set_cases)
    {
        // A new image per case, because each call is meant to start from the full area.
        IMAGE image(4, 4);
        image.set_active_area(static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1), static_cast<int16_t>(c.x2),
                              static_cast<int16_t>(c.y2));
        EXPECT_EQ(active_of(image), c.expected) << c.why;
    }

    IMAGE image(8, 8);
    image.set_active_area(2, 2, 6, 6);
    // Columns 2 to 6 meet 0 to 4 in 2 to 4, and rows 2 to 6 meet 4 to 20 in 4 to 6.
    image.add_rect_to_active_area(0, 4, 4, 20);
    EXPECT_EQ(active_of(image), (RECT{2, 4, 4, 6})) << "narrowed to the intersection";
    image.add_rect_to_active_area(5, 0, 7, 7);
    EXPECT_EQ(active_of(image), (RECT{-1, -1, -1, -1})) << "no overlap unsets the area";
    image.add_rect_to_active_area(0, 0, 7, 7);
    EXPECT_EQ(active_of(image), (RECT{-1, -1, -1, -1})) << "an unset area stays unset";

    auto source = make_filled(8, 8, 0xFFFFFFFF);
    image.copy(source.get(), 0, 0, 0, 0, 8, 8, IMAGE_COPY_TYPE_OVERWRITE, 255);
    EXPECT_EQ(pixels_of(image), std::vector<uint32_t>(64, 0)) << "nothing is copied while unset";
    // Setting the area afresh is the way out of the unset state, and the same copy now goes
    // through.
    image.set_active_area(0, 0, 7, 7);
    image.copy(source.get(), 0, 0, 0, 0, 8, 8, IMAGE_COPY_TYPE_OVERWRITE, 255);
    EXPECT_EQ(pixels_of(image), std::vector<uint32_t>(64, 0xFFFFFFFF));
}

TEST(Image, DirtyAreaClampsThenOrdersThenGrows)
{
    IMAGE image(10, 10);
    image.set_not_dirty();
    EXPECT_FALSE(image.is_dirty());
    // The corners come in reversed and are stored ordered. With nothing dirty before, the
    // rectangle becomes the area as it stands.
    image.mark_dirty_area(5, 6, 3, 2);
    EXPECT_EQ(dirty_of(image), (RECT{3, 5, 2, 6}));
    // Clamped to columns 0 to 1 and rows 8 to 9, then joined with the area so far. The result is
    // the bounding box, so it also covers pixels that neither rectangle touched.
    image.mark_dirty_area(-4, 8, 1, 30);
    EXPECT_EQ(dirty_of(image), (RECT{0, 5, 2, 9}));
    // Both corners clamp to (9, 9), so a rectangle wholly outside still dirties one pixel and
    // stretches the box to column 9.
    image.mark_dirty_area(20, 20, 30, 30);
    EXPECT_EQ(dirty_of(image), (RECT{0, 9, 2, 9})) << "outside the image clamps onto its last pixel";
    EXPECT_TRUE(image.is_dirty());
}

TEST(Image, CopyClipsToTheActiveAreaAndTheSource)
{
    struct CASE
    {
        // Source corner, destination corner and size as requested, before clipping. A cut on one
        // side has to move the other side too: with dx = -3, source columns 0 to 2 are dropped and
        // destination column 0 takes source column 3.
        int sx, sy, dx, dy, w, h;
        RECT active;
        RECT written;        // destination pixels written (x1 > x2: none)
        int from_x, from_y;  // destination (x, y) takes source (x + from_x, y + from_y)
        const char* why;
    } cases[] = {
        {0, 0, -3, 0, 10, 10, {0, 9, 0, 9}, {0, 6, 0, 9}, 3, 0, "left of the area: columns 3..9 to 0..6"},
        {0, 0, 0, -4, 10, 10, {0, 9, 0, 9}, {0, 9, 0, 5}, 0, 4, "above the area: rows cut likewise"},
        {-2, 0, 0, 0, 10, 10, {0, 9, 0, 9}, {2, 9, 0, 9}, -2, 0, "negative source x shifts the destination"},
        {0, 0, 0, 0, 10, 10, {2, 5, 3, 4}, {2, 5, 3, 4}, 0, 0, "cut to a narrowed active area"},
        {0, 0, 3, 0, 20, 20, {0, 9, 0, 9}, {3, 9, 0, 9}, -3, 0, "cut to the destination's right edge"},
        {6, 6, 0, 0, 20, 20, {0, 9, 0, 9}, {0, 3, 0, 3}, 6, 6, "cut to what the source has"},
        {0, 0, 10, 0, 5, 5, {0, 9, 0, 9}, {1, 0, 1, 0}, 0, 0, "start beyond the destination: nothing"},
        {10, 0, 0, 0, 5, 5, {0, 9, 0, 9}, {1, 0, 1, 0}, 0, 0, "start beyond the source: nothing"},
        {0, 0, -12, 0, 10, 10, {0, 9, 0, 9}, {1, 0, 1, 0}, 0, 0, "clipped away entirely: nothing"},
        {0, 0, 0, 0, 0, 10, {0, 9, 0, 9}, {1, 0, 1, 0}, 0, 0, "zero width: nothing"},
    };
    auto source = numbered(10, 10);
    for (const CASE& c : cases)
    {
        IMAGE destination(10, 10);
        destination.set_active_area(static_cast<int16_t>(c.active.x1), static_cast<int16_t>(c.active.y1),
                                    static_cast<int16_t>(c.active.x2), static_cast<int16_t>(c.active.y2));
        // A new image is dirty all over, which would hide the area that the copy marks.
        destination.set_not_dirty();
        destination.copy(source.get(), static_cast<int16_t>(c.sx), static_cast<int16_t>(c.sy),
                         static_cast<int16_t>(c.dx), static_cast<int16_t>(c.dy), static_cast<int16_t>(c.w),
                         static_cast<int16_t>(c.h), IMAGE_COPY_TYPE_OVERWRITE, 255);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
            {
                // The marker {1, 0, 1, 0} has x1 above x2, so no pixel counts as inside and the
                // whole destination must still be 0.
                const bool inside = x >= c.written.x1 && x <= c.written.x2 && y >= c.written.y1 && y <= c.written.y2;
                const uint32_t expected = inside ? pixel(*source, x + c.from_x, y + c.from_y) : 0u;
                ASSERT_EQ(pixel(destination, x, y), expected) << c.why << " at " << x << "," << y;
            }
        // The dirty area has to match the pixels written, not the rectangle asked for. A copy that
        // was clipped away leaves the image unmarked.
        if (c.written.x1 <= c.written.x2)
            EXPECT_EQ(dirty_of(destination), c.written) << c.why;
        else
            EXPECT_FALSE(destination.is_dirty()) << c.why;
    }
}

// A blend's amount is the source alpha scaled by the overall alpha, and the products are shifted
// down by 8: 200 * 100 / 255 = 78, then 255 * 78 >> 8 = 77 = 0x4D. The two mask types change the
// destination's alpha and leave its colour alone.
TEST(Image, CopyTypes)
{
    struct CASE
    {
        uint32_t destination, source;
        IMAGE_COPY_TYPE type;
        // The overall alpha counts for blending. Overwriting is tried with 7 to show that it has
        // no effect there.
        uint8_t alpha;
        uint32_t expected;
        const char* why;
    } cases[] = {
        {0xFF000000, 0xFFFFFFFF, IMAGE_COPY_TYPE_BLEND, 128, 0xFF7F7F7F, "overall 128, source opaque: amount 128"},
        {0xFF000000, 0x80FFFFFF, IMAGE_COPY_TYPE_BLEND, 255, 0xFF7F7F7F, "overall 255: the source alpha alone"},
        {0xFF000000, 0xC8FFFFFF, IMAGE_COPY_TYPE_BLEND, 100, 0xFF4D4D4D, "200 * 100 / 255 = 78"},
        {0xFF102030, 0x00FFFFFF, IMAGE_COPY_TYPE_BLEND, 128, 0xFF102030, "a transparent source changes nothing"},
        {0xFF102030, 0xFFFFFFFF, IMAGE_COPY_TYPE_BLEND, 255, 0xFFFFFFFF, "opaque at full alpha copies"},
        {0xFF102030, 0x12345678, IMAGE_COPY_TYPE_OVERWRITE, 7, 0x12345678, "overwrite ignores the overall alpha"},
        {0x10102030, 0x01000000, IMAGE_COPY_TYPE_ALPHA_MASK, 255, 0xFF102030, "mask: any source alpha makes it opaque"},
        {0xFF102030, 0x00FFFFFF, IMAGE_COPY_TYPE_ALPHA_MASK, 255, 0x00102030, "mask: source alpha 0 clears alpha"},
        {0xFF102030, 0x80000000, IMAGE_COPY_TYPE_ALPHA_MULTIPLY, 255, 0x80102030, "multiply: 255 x 128 / 255"},
        {0x64102030, 0x64FFFFFF, IMAGE_COPY_TYPE_ALPHA_MULTIPLY, 255, 0x27102030, "multiply: 100 x 100 / 255 = 39"},
        {0xFF000000, 0xFFFFFFFF, static_cast<IMAGE_COPY_TYPE>(9), 128, 0xFF7F7F7F, "unknown types blend"},
    };
    for (const CASE& c : cases)
    {
        auto destination = make_filled(3, 2, c.destination);
        auto source = make_filled(3, 2, c.source);
        destination->copy(source.get(), 0, 0, 0, 0, 3, 2, c.type, c.alpha);
        EXPECT_EQ(pixels_of(*destination), std::vector<uint32_t>(6, c.expected)) << c.why;
    }
}

TEST(Image, CopyDoesNothingWhileDrawingIsDisabled)
{
    auto destination = make_filled(2, 2, 0xFF000000);
    auto source = make_filled(2, 2, 0xFFFFFFFF);
    // Overwriting opaque white would change each pixel of the destination, so unchanged pixels can
    // come from nothing but this switch.
    destination->drawing_enabled = 0;
    destination->copy(source.get(), 0, 0, 0, 0, 2, 2, IMAGE_COPY_TYPE_OVERWRITE, 255);
    EXPECT_EQ(pixels_of(*destination), std::vector<uint32_t>(4, 0xFF000000));
}

TEST(Image, PutAndGet)
{
    auto source = numbered(4, 4);
    IMAGE target(6, 6);

    // The position is where the source's top left corner lands in the target. Without a size the
    // whole source is put.
    source->put(2, 2, &target, IMAGE_COPY_TYPE_OVERWRITE, 255);
    EXPECT_EQ(pixel(target, 2, 2), pixel(*source, 0, 0));
    EXPECT_EQ(pixel(target, 5, 5), pixel(*source, 3, 3));
    EXPECT_EQ(pixel(target, 1, 1), 0u);

    IMAGE part(2, 1);
    // The image that receives sets the size: 2 x 1 pixels are fetched starting at (1, 3) of the
    // source.
    part.get(1, 3, source.get(), IMAGE_COPY_TYPE_OVERWRITE);
    EXPECT_EQ(pixels_of(part), (std::vector<uint32_t>{pixel(*source, 1, 3), pixel(*source, 2, 3)}));

    IMAGE target2(4, 4);
    // The order is destination corner, source corner, size, target: two by two pixels from (2, 1)
    // go to (1, 0).
    source->put(1, 0, 2, 1, 2, 2, &target2, IMAGE_COPY_TYPE_OVERWRITE, 255);
    EXPECT_EQ(pixel(target2, 1, 0), pixel(*source, 2, 1));
    EXPECT_EQ(pixel(target2, 2, 1), pixel(*source, 3, 2));

    // Self and null are refused.
    const std::vector<uint32_t> before = pixels_of(*source);
    // Putting an image onto itself one pixel further would read pixels already overwritten, so
    // these calls have to leave it as it was.
    source->put(1, 1, source.get(), IMAGE_COPY_TYPE_OVERWRITE, 255);
    source->put(1, 1, 0, 0, 2, 2, source.get(), IMAGE_COPY_TYPE_OVERWRITE, 255);
    source->get(1, 1, source.get(), IMAGE_COPY_TYPE_OVERWRITE);
    source->put(0, 0, nullptr, IMAGE_COPY_TYPE_OVERWRITE, 255);
    source->get(0, 0, nullptr, IMAGE_COPY_TYPE_OVERWRITE);
    EXPECT_EQ(pixels_of(*source), before);
}

TEST(Image, EqualityComparesSizeAndVisiblePixelsOnly)
{
    auto a = make_filled(3, 2, 0xFF808080);
    auto b = make_filled(3, 2, 0xFF808080);
    // Width 3 has stride 4, so index 3 is inside the buffer but not part of the picture.
    a->row(0)[3] = COLOUR(0x12345678);  // the padding pixel of an odd-width row
    b->set_active_area(1, 1, 1, 1);
    b->set_not_dirty();
    EXPECT_TRUE(*a == *b);

    // The very last pixel differs by 1 in blue, so a comparison that stops early or allows a
    // tolerance would miss it.
    b->row(1)[2] = COLOUR(0xFF808081);
    EXPECT_FALSE(*a == *b);

    // Six equal pixels in another shape: the size has to be compared, not just the content.
    auto c = make_filled(2, 3, 0xFF808080);
    EXPECT_FALSE(*a == *c);
    EXPECT_TRUE(IMAGE(-1, -1) == IMAGE(0, 5));
}

TEST(ImageSerialisation, BytesInEitherOrder)
{
    // 3 x 2: the padding pixel of each odd-width row is not written.
    auto image = make_image(3, 2, {0x11223344, 0xAABBCCDD, 0x00000001, 0xFF000000, 0x80FF00FF, 0x7F7F7F7F});
    image->row(0)[3] = COLOUR(0xDEADBEEF);
    struct CASE
    {
        BYTEORDER_TYPE order;
        // One version byte, width and height in 16 bits, then 32 bits per visible pixel, row by
        // row. The byte order applies to each number separately, so the version byte reads the
        // same in both.
        const char* hex;
    } cases[] = {
        {BYTEORDER_BIG, "01 0003 0002  11223344 AABBCCDD 00000001  FF000000 80FF00FF 7F7F7F7F"},
        {BYTEORDER_LITTLE, "01 0300 0200  44332211 DDCCBBAA 01000000  000000FF FF00FF80 7F7F7F7F"},
    };
    for (const CASE& c : cases)
    {
        MEMORY_DEVICE device({}, c.order);
        ASSERT_TRUE(image->put_to_data_device(device));
        EXPECT_EQ(hx_testing::to_hex(device.bytes), hx_testing::to_hex(hx_testing::hex_bytes(c.hex))) << c.order;

        IMAGE back(-1, -1);
        MEMORY_DEVICE reader(device.bytes, c.order);
        // Read back in the same order as written, since the record itself does not say which order
        // was used.
        ASSERT_TRUE(back.get_from_data_device(reader));
        EXPECT_TRUE(back == *image);
        // 1 + 4 + 6 * 4 = 29 bytes, all consumed: a following record would start at the right
        // place.
        EXPECT_EQ(reader.pos, static_cast<int64_t>(reader.bytes.size()));
    }

    for (BYTEORDER_TYPE order : {BYTEORDER_BIG, BYTEORDER_LITTLE})
    {
        MEMORY_DEVICE device({}, order);
        // Width and height are still written as zeros, so the reader finds a complete header and
        // knows that no pixels follow.
        ASSERT_TRUE(IMAGE(-1, -1).put_to_data_device(device));
        EXPECT_EQ(hx_testing::to_hex(device.bytes), "01 00 00 00 00") << "an empty image is five bytes";
    }
}

// A failed read must leave the existing image whole. The size fields may therefore not be taken
// over until the pixels have arrived.
TEST(ImageSerialisation, ReadingRefusesDamagedRecords)
{
    struct CASE
    {
        const char* hex;
        bool result;
        // The cut-short record claims 2 x 1 pixels, which is 8 bytes, and brings 6. The last one
        // claims 32766 * 32767 pixels, over 4,000,000,000 bytes, and brings 4.
        int width, height;  // of the image afterwards (it starts 2 x 2)
        const char* why;
    } cases[] = {
        {"01 0000 0007", true, 0, 0, "width 0: an empty image, nothing more read"},
        {"05 0001 0001 12345678", true, 1, 1, "the version byte is not checked"},
        {"01 0002", false, 2, 2, "the height is missing"},
        {"01 0002 0001 11111111 2222", false, 2, 2, "pixels cut short: the image is left as it was"},
        {"01 7FFF 0001", false, 2, 2, "wider than an image can be"},
        {"01 7FFE 7FFF 00000000", false, 2, 2, "a huge claim with no pixels behind it"},
    };
    for (const CASE& c : cases)
    {
        // The fill colour occurs in none of the records, so finding it afterwards proves that the
        // old pixels survived.
        auto image = make_filled(2, 2, 0xFF123456);
        MEMORY_DEVICE device(hx_testing::hex_bytes(c.hex), BYTEORDER_BIG);
        EXPECT_EQ(image->get_from_data_device(device), c.result) << c.why;
        EXPECT_EQ(image->width, c.width) << c.why;
        EXPECT_EQ(image->height, c.height) << c.why;
        if (!c.result)
        {
            EXPECT_EQ(pixel(*image, 1, 1), 0xFF123456u) << c.why;
        }
        // No read asks for more than the device's cap on one record.
        EXPECT_LE(device.largest_request, DATA_DEVICE::MAX_DATA_LENGTH) << c.why;
    }

    // A write that fails part-way reports it.
    auto image = make_filled(4, 4, 0xFF000000);
    MEMORY_DEVICE full({}, BYTEORDER_BIG);
    // The record needs 5 + 16 * 4 = 69 bytes. A limit of 20 lets the header through and stops
    // within the pixels.
    full.write_limit = 20;
    EXPECT_FALSE(image->put_to_data_device(full));
    EXPECT_TRUE(full.error);
}

// A blend at full overall alpha copies runs of solid pixels and skips
// clear ones: every pixel must still come out as mix() makes it, wherever
// a run starts or ends (inside a group of four, at the row's end) and at
// any solid threshold.
TEST(Image, BlendOfMixedRowsMatchesPixelByPixelMixing)
{
    // The threshold is shared by the whole program. The destructor puts it back when the test
    // ends, so tests that run later blend as before.
    struct THRESHOLD_GUARD
    {
        uint8_t saved = COLOUR::alpha_solid_threshold;
        ~THRESHOLD_GUARD() { COLOUR::alpha_solid_threshold = saved; }
    } guard;
    // Source alphas by pattern: runs of solid (S), clear (.) and partial
    // (p: 1, 128 or the threshold's neighbours) of uneven lengths.
    const char* rows[] = {
        "SSSSSSSSSSSSSSSSSSSSSSS",
        ".......................",
        "SSS.....SSSSSSSSS.p.SSSSSp",
        "pSSSSpSSSSSSSSpp....p.....S",
        "S.S.S.SSSS....SSSpppppS",
        "..SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSp",
        "p",
        "S",
    };
    // 199, 200 and 201 straddle the threshold of 200, while 1 and 254 sit next to the ends of the
    // range.
    const uint8_t partial[] = {1, 128, 199, 200, 201, 254};
    // At 255 just full alpha reaches the threshold, at 200 four of the alphas used do (200, 201,
    // 254 and 255), and at 1 everything that is not clear.
    for (const uint8_t threshold : {uint8_t(255), uint8_t(200), uint8_t(1)})
    {
        COLOUR::alpha_solid_threshold = threshold;
        for (const char* pattern : rows)
        {
            // The lengths are not all multiples of four, so a loop over groups of four also has to
            // finish its remainder.
            const int w = static_cast<int>(std::strlen(pattern));
            IMAGE source(static_cast<int16_t>(w), 1), destination(static_cast<int16_t>(w), 1);
            std::vector<uint32_t> expected(static_cast<size_t>(w));
            for (int i = 0; i < w; ++i)
            {
                uint32_t alpha = 255;
                if (pattern[i] == '.')
                    alpha = 0;
                else if (pattern[i] == 'p')
                    alpha = partial[i % 6];
                // The factor i + 1 gives each column its own colour, so a run copied one pixel off
                // is noticed. The destination has alpha 0x80 and other colours, which shows
                // whether its alpha is mixed as well.
                source.row(0)[i].argb = (alpha << 24) | (0x10203u * static_cast<uint32_t>(i + 1) & 0xFFFFFF);
                destination.row(0)[i].argb = 0x80000000u | (0x030201u * static_cast<uint32_t>(i + 7) & 0xFFFFFF);
                // Worked out on a copy before the blend runs, because the blend overwrites the
                // destination pixels that it starts from.
                COLOUR mixed = destination.row(0)[i];
                // With the overall alpha at 255 the amount is the source's own alpha, so a single
                // mix() per pixel describes the whole blend.
                mixed.mix(source.row(0)[i], static_cast<uint8_t>(alpha));
                expected[static_cast<size_t>(i)] = mixed.argb;
            }
            destination.copy(&source, 0, 0, 0, 0, static_cast<int16_t>(w), 1, IMAGE_COPY_TYPE_BLEND, 255);
            EXPECT_EQ(pixels_of(destination), expected) << pattern << " at threshold " << int(threshold);
        }
    }
}

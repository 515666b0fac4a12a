// IMAGE::resize: size rules (aspect, limits), nearest neighbour,
// supersampling and the two-pass bilinear filter.
#include "tarn_libs/platform/code/image.h"

#include "tarn_libs/platform/code/two_pass_scale.h"
#include "tarn_libs/platform/tests/reference_two_pass_scale.h"
#include "testing/image_test_support.h"

#include <gtest/gtest.h>

namespace
{
    // One channel follows x, another y and the third their sum, so swapped axes, swapped channels
    // or a block taken from the wrong place change the picture.
    std::unique_ptr<IMAGE> gradient(int width, int height)
    {
        std::vector<uint32_t> values;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                values.push_back(COLOUR::from_channels(255, static_cast<uint32_t>(x * 7), static_cast<uint32_t>(y * 5),
                                                       static_cast<uint32_t>((x + y) * 3))
                                     .argb);
        return make_image(width, height, values);
    }
}

// With keep_aspect the side that needs the smaller scale decides. Asking 200 x 100 for 300 x 100
// means scales of 1.5 and 1, so 1 wins and the result is 200 x 100.
TEST(Resize, SizeRules)
{
    struct CASE
    {
        int width, height;
        bool keep_aspect;
        // 0 means no limit. A limit applies to derived sides too: width 100 derives height 50, a
        // height limit of 30 cuts that to 30, and the width follows down to 60.
        int max_width, max_height;
        // The size asked for. -1 leaves a side open: it is derived from the other one with
        // keep_aspect and keeps its present length without.
        int w, h;
        int expected_width, expected_height;
        const char* why;
    } cases[] = {
        {200, 100, true, 0, 0, 100, 100, 100, 50, "the width limits: height derived"},
        {200, 100, true, 0, 0, 300, 100, 200, 100, "the height limits: width derived"},
        {200, 100, true, 0, 0, -1, 50, 100, 50, "only the height given"},
        {200, 100, true, 0, 0, 50, -1, 50, 25, "only the width given"},
        {200, 100, false, 64, 0, 200, 100, 64, 100, "a width limit without aspect"},
        {200, 100, false, 0, 0, -1, 30, 200, 30, "-1 keeps a side"},
        {200, 100, false, 0, 0, -2, 30, 200, 100, "other negative sizes do nothing"},
        {200, 100, true, 0, 30, 100, -1, 60, 30, "a derived side over its limit: both sides limited"},
        {200, 100, true, 40, 0, -1, 50, 40, 20, "the same for a derived width"},
        {200, 100, true, 40, 30, 100, 100, 40, 20, "both limits"},
        {0, 0, true, 0, 0, 10, -1, 0, 0, "an empty image has no ratio to keep"},
    };
    for (const CASE& c : cases)
    {
        IMAGE image(static_cast<int16_t>(c.width), static_cast<int16_t>(c.height));
        image.keep_aspect = c.keep_aspect;
        image.max_width = static_cast<int16_t>(c.max_width);
        image.max_height = static_cast<int16_t>(c.max_height);
        // The last argument 0 selects nearest neighbour. Just the size is of interest here, and
        // the size rules come before the choice of filter.
        image.resize(static_cast<int16_t>(c.w), static_cast<int16_t>(c.h), 0);
        EXPECT_EQ(image.width, c.expected_width) << c.why;
        EXPECT_EQ(image.height, c.expected_height) << c.why;
        // A plain reset to a size sets both limits to 0, so resize has to carry them over its own
        // change of size.
        EXPECT_EQ(image.max_width, c.max_width) << c.why << ": the limits survive";
        EXPECT_EQ(image.max_height, c.max_height) << c.why << ": the limits survive";
    }
}

TEST(Resize, SameSizeOnlyMarksDirtyAndExternalBuffersAreLeftAlone)
{
    auto image = gradient(6, 4);
    const std::vector<uint32_t> before = pixels_of(*image);
    image->set_not_dirty();
    // Leaving both sides open asks for the present size. Even with filtering on, the pixels must
    // not be run through a filter, which could blur or truncate them.
    image->resize(-1, -1, 1);
    EXPECT_EQ(pixels_of(*image), before);
    EXPECT_EQ(dirty_of(*image), (RECT{0, 5, 0, 3}));

    COLOUR buffer[4] = {};
    IMAGE window(-1, -1);
    window.external_buffer = 1;
    window.pixels = buffer;
    window.width = window.height = window.stride = 2;
    // 10 x 10 would need 100 pixels where the caller's buffer holds 4, so the request is dropped
    // without touching size or pointer.
    window.resize(10, 10, 1);
    EXPECT_EQ(window.width, 2);
    EXPECT_EQ(window.pixels, buffer);
    window.pixels = nullptr;
}

// Source positions advance in 16.16 fixed point from 0, and the fraction is dropped. Output pixel
// i thus takes source pixel i * step, rounded down, not the one nearest to its centre.
TEST(Resize, NearestNeighbour)
{
    auto row4 = make_image(4, 1, {1, 2, 3, 4});
    row4->resize(2, 1, 0);
    EXPECT_EQ(pixels_of(*row4), (std::vector<uint32_t>{1, 3})) << "columns 0 and 2";

    auto row2 = make_image(2, 1, {1, 2});
    // The step is 2 / 4 = 0.5: positions 0, 0.5, 1 and 1.5 truncate to columns 0, 0, 1 and 1.
    row2->resize(4, 1, 0);
    EXPECT_EQ(pixels_of(*row2), (std::vector<uint32_t>{1, 1, 2, 2}));

    auto column = make_image(1, 3, {1, 2, 3});
    column->resize(1, 2, 0);
    EXPECT_EQ(pixels_of(*column), (std::vector<uint32_t>{1, 2})) << "3 * 65536 / 2 steps: rows 0 and 1";

    auto square = make_image(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    square->resize(5, 2, 0);
    // xstep = 3 * 65536 / 5 = 39321: columns 0, 0, 1, 1, 2; ystep 1.5: rows 0, 1
    EXPECT_EQ(pixels_of(*square), (std::vector<uint32_t>{1, 1, 2, 2, 3, 4, 4, 5, 5, 6}));
    // The active area follows the new size and covers the whole image, ready for drawing.
    EXPECT_EQ(active_of(*square), (RECT{0, 4, 0, 1}));

    // One side of 0 makes the image empty and releases its pixels, whatever the other side says.
    square->resize(0, 4, 0);
    EXPECT_EQ(square->width, 0);
    EXPECT_EQ(square->pixels, nullptr);
}

TEST(Resize, SupersamplingAveragesBlocksOfTheFourfoldImage)
{
    // Halving through a 4x intermediate averages each 2 x 2 source block,
    // which is what scale_down_by_2 computes directly.
    auto smooth = gradient(100, 100);
    auto expected = gradient(100, 100);
    expected->scale_down_by_2();
    // The intermediate is 200 x 200 with each source pixel repeated 2 x 2. A 4 x 4 block then
    // holds four copies of four source pixels: its sum is four times the direct one, divided by 16
    // instead of 4, so both truncate to the same value. Supersampling is on by default.
    smooth->resize(50, 50, 1);
    EXPECT_TRUE(*smooth == *expected);

    // Without the supersample flag the bilinear filter is used instead.
    auto bilinear = gradient(100, 100);
    bilinear->supersample = 0;
    bilinear->resize(50, 50, 1);
    EXPECT_EQ(bilinear->width, 50);
    // The difference proves that clearing the flag really changed the path. A bilinear shrink
    // weighs pixels beyond the 2 x 2 block as well.
    EXPECT_FALSE(*bilinear == *expected);
}

// The two sizes lie on either side of the limit: 64 * 500 * 500 = 16,000,000 and 64 * 600 * 600 =
// 23,040,000. Moving the limit past one of these values means choosing new sizes here.
TEST(Resize, TheIntermediateSizeLimitChoosesTheFilter)
{
    // Doubling the width: supersampling repeats pixels, the bilinear filter
    // blends neighbours (the height stays, so its vertical pass copies).
    // 64 * 500 * 500 is within the limit, 64 * 600 * 600 is not.
    struct CASE
    {
        int size;
        bool blends;
    } cases[] = {{500, false}, {600, true}};
    for (const CASE& c : cases)
    {
        auto image = make_filled(c.size / 2, c.size, 0xFF000000);
        // A single red column next to black gives an edge at which repeating and blending differ.
        for (int y = 0; y < c.size; ++y)
            image->row(y)[1] = COLOUR(0xFFC80000);
        // For size 500 the intermediate is 2000 wide, 8 columns per source column. Output column 1
        // averages columns 4 to 7, which all come from source column 0, hence pure black.
        image->resize(static_cast<int16_t>(c.size), static_cast<int16_t>(c.size), 1);
        // Stops here if the resize was refused, before pixels of the new size are read.
        ASSERT_EQ(image->width, c.size);
        // Output column 1 lies halfway between source columns 0 and 1.
        EXPECT_EQ(pixel(*image, 1, 0), c.blends ? 0xFE640000u : 0xFF000000u) << c.size;
    }
}

// Each expected value follows from truncating every weighted term before adding. Half of 255 is
// 127, not 127.5, so two opaque halves reach alpha 254, not 255.
TEST(Resize, BilinearEdgeCases)
{
    struct CASE
    {
        std::vector<uint32_t> source;
        int new_width;
        std::vector<uint32_t> expected;
        const char* why;
    } cases[] = {
        {{0xFF000000, 0xFFC80000}, 4, {0xFF000000, 0xFE640000, 0xFFC80000, 0xFFC80000},
         "centres 0, 0.5, 1, 1.5: halfway gives red 100 and alpha 127 + 127"},
        {{0x00FF0000, 0x00FF0000}, 4, {0, 0, 0, 0}, "transparent contributors give transparent black"},
        {{0x00FF0000, 0xFF0000FF}, 4, {0x00000000, 0x7F0000FE, 0xFF0000FF, 0xFF0000FF},
         "a transparent neighbour adds no colour; every term truncates (127 / 0.5)"},
    };
    for (const CASE& c : cases)
    {
        auto image = make_image(static_cast<int>(c.source.size()), 1, c.source);
        image->supersample = 0;
        // Growing 2 pixels to 4 puts centre i at i / 2. At 0.5 the mixed case gets alpha 127 from
        // the opaque blue alone; its blue term 127 is divided by the contributing weight 0.5,
        // giving 254. The last centre, 1.5, lies past the final pixel, which is then used by
        // itself.
        image->resize(static_cast<int16_t>(c.new_width), 1, 1);
        EXPECT_EQ(pixels_of(*image), c.expected) << c.why;
    }
}

// Fixed results for a shrink and an enlargement on both axes. They hold the truncation of both
// passes, so even a harmless-looking change in rounding or in pass order shows here.
TEST(Resize, BilinearGoldenImages)
{
    // Mixes opaque, partly transparent and clear pixels, since the filter treats colour
    // differently according to alpha. In the 6 x 5 result the corners equal the source corners,
    // except that the clear white one at the top right turns into transparent black.
    const std::vector<uint32_t> source = {0xFF000000, 0xFF5A0A14, 0x80B4281E, 0x00FFFFFF,  //
                                          0xFF102030, 0xFFFFFFFF, 0xC8646464, 0x40FF0000,  //
                                          0xFF00FF00, 0x20000000, 0xFF0000FF, 0xFF808080};
    struct CASE
    {
        int width, height;
        std::vector<uint32_t> expected;
    } cases[] = {
        {2, 2, {0xFE2D1C21, 0x8B8E3C3C,  //
                0xD937A044, 0xBC6257AD}},
        {6, 5, {0xFF000000, 0xFF3C060D, 0xD4690D14, 0x80B1251B, 0x2AB01E18, 0x00000000,  //
                0xFF09131C, 0xFF816E74, 0xE1AB888A, 0xAB784E4B, 0x509F3532, 0x26FC0000,  //
                0xFE0C4B26, 0xE19EB5A7, 0xD0BDBDD1, 0xD24A4A87, 0x88804262, 0x65BD3E3E,  //
                0xFE03D109, 0x8741C145, 0x824B4BCC, 0xF30F0FE3, 0xE05A519E, 0xD7867777,  //
                0xFF00FF00, 0x6A00CA00, 0x690000C7, 0xFF0000FF, 0xFE5454A9, 0xFF808080}},
    };
    for (const CASE& c : cases)
    {
        auto image = make_image(4, 3, source);
        image->supersample = 0;
        image->resize(static_cast<int16_t>(c.width), static_cast<int16_t>(c.height), 1);
        EXPECT_EQ(pixels_of(*image), c.expected) << c.width << "x" << c.height;
    }
}

TEST(Resize, ScalerCancelsThroughItsProgressCallback)
{
    // Static, so that the callback can count without capturing anything.
    static int calls;
    // Starts from 0 again when the test is repeated within one process.
    calls = 0;
    // The scaler asks after progress and goes on as long as the answer is true. The horizontal
    // pass reports values below 50.
    C2PassScale<CBilinearFilter> scaler([](uint8_t percent) {
        ++calls;
        return percent < 50;  // cancel when the vertical pass starts
    });
    std::vector<COLOUR> source(4 * 4, COLOUR(0xFFFFFFFF)), destination(2 * 2);
    // Each image is passed as pointer, width, height and stride. A null result tells the caller
    // that the destination is not a finished picture.
    EXPECT_EQ(scaler.Scale(source.data(), 4, 4, 4, destination.data(), 2, 2, 2), nullptr);
    EXPECT_EQ(calls, 5) << "four rows, then the first row of the vertical pass";

    C2PassScale<CBilinearFilter> plain;
    // Without a callback nothing can cancel, and success is reported by returning the destination
    // pointer.
    EXPECT_EQ(plain.Scale(source.data(), 4, 4, 4, destination.data(), 2, 2, 2), destination.data());
}

namespace
{
    // Pixels of one kind, from a fixed seed: opaque ones (the launcher's
    // pictures), every alpha (skins with soft edges), or mostly opaque with
    // transparent holes and alpha 254 (what a first pass leaves behind).
    enum class KIND
    {
        OPAQUE,
        ANY_ALPHA,
        MIXED
    };

    // The same seed yields the same pixels, so a failure can be reproduced. Unsigned arithmetic
    // wraps around, which the generator relies on.
    std::vector<COLOUR> random_pixels(size_t count, KIND kind, uint32_t seed)
    {
        std::vector<COLOUR> pixels(count);
        for (COLOUR& p : pixels)
        {
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat after short periods. Folding higher bits
            // into them keeps the low colour byte from forming regular patterns.
            const uint32_t bits = seed ^ (seed >> 13) * 2654435761u;
            // For MIXED, the top byte splits 256 values into 32 clear, 64 at alpha 254 and 160
            // opaque: one eighth, a quarter and five eighths.
            uint32_t alpha = 255;
            if (kind == KIND::ANY_ALPHA)
                alpha = bits >> 24;
            else if (kind == KIND::MIXED)
                alpha = (bits >> 24) < 32 ? 0 : (bits >> 24) < 96 ? 254 : 255;
            p = COLOUR((alpha << 24) | (bits & 0xFFFFFF));
        }
        return pixels;
    }
}

// The fast paths (premultiplied table, no division for opaque terms, rows
// instead of columns in the second pass) must give the old scaler's pixels to
// the bit, over shrinking, growing, odd ratios, thin images and a stride wider
// than the row.
TEST(Resize, BilinearMatchesTheOriginalScalerBitForBit)
{
    struct CASE
    {
        int width, height, new_width, new_height;
    } cases[] = {
        {64, 48, 32, 24},   {64, 48, 128, 96},  {63, 47, 17, 90},   {50, 50, 51, 49},  {7, 5, 200, 3},
        {300, 20, 7, 61},   {1, 40, 9, 3},      {40, 1, 1, 12},     {2, 2, 255, 255},  {97, 31, 96, 31},
        {31, 97, 31, 200},  {128, 128, 3, 3},   {33, 66, 66, 33},
    };
    for (const CASE& c : cases)
        for (const KIND kind : {KIND::OPAQUE, KIND::ANY_ALPHA, KIND::MIXED})
        {
            // Three extra pixels per source row and one per destination row: a scaler that used
            // the width as its stride would drift further off with each row.
            const unsigned long source_stride = static_cast<unsigned long>(c.width) + 3;
            const unsigned long stride = static_cast<unsigned long>(c.new_width) + 1;
            const std::vector<COLOUR> source =
                random_pixels(source_stride * static_cast<unsigned long>(c.height), kind,
                              static_cast<uint32_t>(c.width * 131 + c.new_height));
            // Both destinations start with the same marker. The comparison runs over the padding
            // too, so a write past the end of a row by one scaler counts as a difference.
            std::vector<COLOUR> ours(stride * static_cast<unsigned long>(c.new_height), COLOUR(0x12345678));
            std::vector<COLOUR> theirs = ours;
            C2PassScale<CBilinearFilter> scaler;
            reference_scaler::C2PassScale<reference_scaler::CBilinearFilter> reference;
            scaler.Scale(source.data(), static_cast<unsigned long>(c.width), static_cast<unsigned long>(c.height),
                         source_stride, ours.data(), static_cast<unsigned long>(c.new_width),
                         static_cast<unsigned long>(c.new_height), stride);
            reference.Scale(source.data(), static_cast<unsigned long>(c.width), static_cast<unsigned long>(c.height),
                            source_stride, theirs.data(), static_cast<unsigned long>(c.new_width),
                            static_cast<unsigned long>(c.new_height), stride);
            // Counting first gives one message per case instead of thousands of failed pixels.
            size_t differing = 0;
            for (size_t i = 0; i < ours.size(); ++i)
                differing += ours[i].argb != theirs[i].argb;
            EXPECT_EQ(differing, 0u) << c.width << "x" << c.height << " -> " << c.new_width << "x" << c.new_height
                                     << ", kind " << static_cast<int>(kind);
        }
}

// The same through IMAGE::resize, on a picture of the launcher's size, both
// ways across it.
TEST(Resize, BilinearResizeOfAWindowSizedPictureMatchesTheOriginalScaler)
{
    constexpr int WIDTH = 1024, HEIGHT = 758;
    const std::vector<COLOUR> pixels = random_pixels(static_cast<size_t>(WIDTH) * HEIGHT, KIND::OPAQUE, 99);
    std::vector<uint32_t> values;
    for (const COLOUR p : pixels)
        values.push_back(p.argb);
    // Half, double, and a size that shrinks the width while the height grows, so the two passes
    // work in opposite directions.
    for (const auto& [w, h] : {std::pair{512, 379}, std::pair{2048, 1516}, std::pair{1000, 800}})
    {
        auto image = make_image(WIDTH, HEIGHT, values);
        image->supersample = 0;
        image->resize(static_cast<int16_t>(w), static_cast<int16_t>(h), 1);
        // The loop below reads w x h pixels and would leave the image if the resize had not taken
        // place.
        ASSERT_EQ(image->width, w);
        std::vector<COLOUR> expected(static_cast<size_t>(w) * h);
        reference_scaler::C2PassScale<reference_scaler::CBilinearFilter> reference;
        reference.Scale(pixels.data(), WIDTH, HEIGHT, WIDTH, expected.data(), static_cast<unsigned long>(w),
                        static_cast<unsigned long>(h), static_cast<unsigned long>(w));
        size_t differing = 0;
        // The image is read through row(), which respects its stride, while the expected pixels
        // are packed with the width as stride.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differing += image->row(y)[x].argb != expected[static_cast<size_t>(y) * w + x].argb;
        EXPECT_EQ(differing, 0u) << w << "x" << h;
    }
}

// The quotient by a reciprocal truncates as the division does, for every
// channel sum and divisors of every kind: whole fractions (where n / s is a
// whole number and n * (1 / s) may fall just below it), sums of weights as
// the passes make them, and the smallest divisors it is used for.
TEST(Resize, QuotientByReciprocalTruncatesLikeTheDivision)
{
    std::vector<double> divisors;
    for (int k = 1; k <= 4096; ++k)
    {
        divisors.push_back(1.0 / k);
        divisors.push_back(static_cast<double>(k) / 4096.0);
        // Equals k / 510, reached through two rounded steps, so these divisors carry the small
        // errors that sums of weights have. For large k they exceed 1.
        divisors.push_back(k / 255.0 - k * 0.5 / 255.0);
    }
    // Steps of one percent cover three decades evenly, about 700 divisors. Equal steps would crowd
    // nearly all of them near 1e-3.
    for (double s = 1.0000001e-6; s < 1e-3; s *= 1.01)
        divisors.push_back(s);
    uint32_t seed = 5;
    for (int i = 0; i < 20000; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        // The random part lies in [0, 1), and the offset keeps the divisor from being 0.
        divisors.push_back(static_cast<double>(seed) / 4294967296.0 + 1e-6);
    }
    size_t wrong = 0;
    for (const double s : divisors)
    {
        const double inverse = 1.0 / s;
        // The largest quotient is about 255 / 1e-6 = 255,000,000. It fits in 32 bits, so the casts
        // of the reference value lose nothing but the fraction.
        for (uint32_t n = 0; n < 256; ++n)
            wrong += two_pass_quotient(n, s, inverse) !=
                     static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(n) / s));
    }
    EXPECT_EQ(wrong, 0u) << "of " << divisors.size() * 256 << " quotients";
}

// IMAGE files: PNG and JPEG reading in every colour type, gamma, placement
// while decoding, damaged and oversized files, the writers, loading from a
// folder and sprite sheets from numbered files.
#include "tarn_libs/platform/code/image.h"

#include "tarn_libs/platform/code/disk_manager.h"
#include "testing/test_support.h"

#include "tarn_libs/platform/tests/image_file_fixtures.h"
#include "testing/image_test_support.h"
#include "testing/memory_device.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The case tables leave the trailing options of a PNG_SPEC at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using image_fixtures::make_jpeg;
using image_fixtures::make_png;
using image_fixtures::PNG_SPEC;

namespace
{
    // Takes ints so that the tables can list samples without a cast on each one.
    std::vector<uint8_t> bytes(std::initializer_list<int> values)
    {
        std::vector<uint8_t> out;
        for (int v : values)
            out.push_back(static_cast<uint8_t>(v));
        return out;
    }

    // A 2 x 2 image that a failed load must leave as it was.
    std::unique_ptr<IMAGE> sentinel()
    {
        return make_filled(2, 2, 0xFF123456);
    }

    // Comparing the whole pixel list also checks the pixel count: with a width of 2, four pixels
    // mean the height is still 2.
    void expect_untouched(const IMAGE& image, const char* why)
    {
        EXPECT_EQ(image.width, 2) << why;
        EXPECT_EQ(pixels_of(image), std::vector<uint32_t>(4, 0xFF123456)) << why;
    }

    // Gives the largest difference in any one of the four channels, alpha included, not their sum:
    // 0xFFC82828 against 0xFFC62928 is 2.
    int channel_distance(uint32_t a, uint32_t b)
    {
        int worst = 0;
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
        return worst;
    }
}

TEST(PngFiles, EveryColourTypeBecomesArgb)
{
    // Samples are 0 or full so the gamma correction leaves them alone.
    struct CASE
    {
        PNG_SPEC spec;
        // Pixels as 0xAARRGGBB, row by row from the top. Packed samples start at the high bits of
        // a byte: 0x1B is 00 01 10 11, the palette indices 0 to 3, and 0xA0 starts with 1 0 1,
        // white, black, white.
        std::vector<uint32_t> expected;
        const char* why;
    } cases[] = {
        {{2, 1, 8, PNG_COLOR_TYPE_RGB, {bytes({255, 0, 0, 0, 0, 255})}}, {0xFFFF0000, 0xFF0000FF}, "RGB gets alpha 255"},
        {{2, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {bytes({255, 255, 255, 0, 0, 255, 0, 255})}},
         {0x00FFFFFF, 0xFF00FF00},
         "RGBA keeps its alpha"},
        {{2, 1, 16, PNG_COLOR_TYPE_RGB, {bytes({255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255})}},
         {0xFFFF0000, 0xFF0000FF},
         "16-bit samples are stripped to 8"},
        {{2, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA,
          {bytes({0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255})}},
         {0x0000FF00, 0xFFFFFFFF},
         "16-bit RGBA"},
        {{2, 1, 8, PNG_COLOR_TYPE_PALETTE, {bytes({0, 1})}, {{255, 0, 0}, {0, 255, 0}}},
         {0xFFFF0000, 0xFF00FF00},
         "a palette without transparency is expanded too"},
        {{3, 1, 8, PNG_COLOR_TYPE_PALETTE, {bytes({0, 1, 2})}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {0, 255}},
         {0x00FF0000, 0xFF00FF00, 0xFF0000FF},
         "a palette with tRNS; entries beyond it are opaque"},
        {{4, 1, 2, PNG_COLOR_TYPE_PALETTE, {bytes({0x1B})}, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}}},
         {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF},
         "2-bit palette indices are unpacked"},
        {{3, 1, 1, PNG_COLOR_TYPE_GRAY, {bytes({0xA0})}}, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}, "1-bit grey"},
        {{2, 1, 4, PNG_COLOR_TYPE_GRAY, {bytes({0xF0})}}, {0xFFFFFFFF, 0xFF000000}, "4-bit grey"},
        {{2, 1, 8, PNG_COLOR_TYPE_GRAY, {bytes({255, 0})}, {}, {}, true, 0},
         {0xFFFFFFFF, 0x00000000},
         "grey with a transparent value"},
        {{2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {bytes({255, 0, 0, 255})}}, {0x00FFFFFF, 0xFF000000}, "grey with alpha"},
        {{2, 2, 8, PNG_COLOR_TYPE_RGB, {bytes({255, 0, 0, 0, 255, 0}), bytes({0, 0, 255, 255, 255, 255})}},
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF},
         "rows in order"},
    };
    // Each case gets a new image and device, so nothing carries over from the case before.
    for (CASE& c : cases)
    {
        IMAGE image(-1, -1);
        MEMORY_DEVICE file(make_png(c.spec));
        ASSERT_TRUE(image.load_png(&file)) << c.why;
        EXPECT_EQ(image.width, c.spec.width) << c.why;
        EXPECT_EQ(image.height, c.spec.height) << c.why;
        EXPECT_EQ(pixels_of(image), c.expected) << c.why;
    }

    // Interlaced: the seven passes fill the same pixels.
    PNG_SPEC interlaced{3, 3, 8, PNG_COLOR_TYPE_RGB};
    // Rows are red, green, blue, but the middle row ends in black, so a row put in the wrong place
    // by the passes would show.
    for (int y = 0; y < 3; ++y)
        interlaced.rows.push_back(bytes({255, 0, 0, 0, 255, 0, 0, 0, y == 1 ? 0 : 255}));
    interlaced.interlaced = true;
    IMAGE image(-1, -1);
    MEMORY_DEVICE file(make_png(interlaced));
    ASSERT_TRUE(image.load_png(&file));
    EXPECT_EQ(pixels_of(image), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFF0000, 0xFF00FF00,
                                                       0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF}));
}

TEST(PngFiles, GammaCorrection)
{
    // Sends one mid-grey pixel of 128 through a file with the given gamma setting and returns the
    // red it is loaded with.
    auto grey_of = [](PNG_SPEC::GAMMA gamma, double gama) {
        PNG_SPEC spec{1, 1, 8, PNG_COLOR_TYPE_GRAY, {bytes({128})}};
        spec.gamma = gamma;
        spec.gama = gama;
        IMAGE image(-1, -1);
        MEMORY_DEVICE file(make_png(spec));
        EXPECT_TRUE(image.load_png(&file));
        return static_cast<int>(image.row(0)[0].get_red());
    };
    // The 0 is never written: make_png uses the number only for GAMA. The exponent is 1 / (1.7 x
    // 0.45455), about 1.294, which takes 128 to about 105.
    const int none = grey_of(PNG_SPEC::NO_GAMMA, 0);
    // Screen gamma 1.7 over file gamma 0.45455: 255 x (128 / 255)^1.294.
    EXPECT_NEAR(none, 105, 1) << "mid-grey comes out darker";
    // Compared exactly, because both files must go through the same correction.
    EXPECT_EQ(grey_of(PNG_SPEC::SRGB, 0), none) << "sRGB counts as no gAMA";
    // Here the exponent is 1 / (1.7 x 1 / 1.7) = 1, so 128 stays; the tolerance covers rounding of
    // the stored gamma.
    EXPECT_NEAR(grey_of(PNG_SPEC::GAMA, 1 / 1.7), 128, 1) << "a file gamma of 1 / 1.7 cancels the screen's";
}

TEST(PngFiles, DamagedAndOversizedFilesAreRefused)
{
    PNG_SPEC spec{16, 16, 8, PNG_COLOR_TYPE_RGB};
    // 48 samples make 16 RGB pixels. The values vary along and between rows, so the compressed
    // data has some length to cut and damage.
    for (int y = 0; y < 16; ++y)
    {
        std::vector<uint8_t> row;
        for (int x = 0; x < 48; ++x)
            row.push_back(static_cast<uint8_t>(x * 5 + y * 3));
        spec.rows.push_back(row);
    }
    const std::string good = make_png(spec);
    std::string bad_crc = good;
    // The file ends with the 12-byte IEND chunk, and the 4 bytes before it are the CRC of the
    // image data. Counting back 20 therefore lands in the last four data bytes, and the XOR always
    // changes the byte, so the stored CRC no longer matches.
    bad_crc[good.size() - 20] ^= 0x55;  // inside the image data
    // The cut at 30 bytes falls inside the header's CRC, which occupies bytes 29 to 32. The
    // resized headers carry a correct CRC, so they get past that check and are judged by their
    // size.
    struct CASE
    {
        std::string file;
        const char* why;
    } cases[] = {
        {"", "an empty file"},
        {"\x89PNX" + good.substr(4), "a wrong signature"},
        {good.substr(0, good.size() / 2), "cut short in the image data"},
        {good.substr(0, 30), "cut short in the header"},
        {bad_crc, "damaged image data"},
        {image_fixtures::with_png_size(good, 40000, 16), "wider than an image can be"},
        {image_fixtures::with_png_size(good, 16, 40000), "taller than an image can be"},
        // A header claiming 30000 x 30000 over a few hundred bytes of data:
        // refused without the image ever being sized for it.
        {image_fixtures::with_png_size(good, 30000, 30000), "a huge claim with little data"},
    };
    // A refusal must return false and also leave the old picture in place, so every case starts
    // from a new sentinel.
    for (const CASE& c : cases)
    {
        auto image = sentinel();
        MEMORY_DEVICE file(c.file);
        EXPECT_FALSE(image->load_png(&file)) << c.why;
        expect_untouched(*image, c.why);
    }
    IMAGE image(-1, -1);
    // A null device must be refused, not read.
    EXPECT_FALSE(image.load_png(nullptr));
}

TEST(JpegFiles, ColourAndGrey)
{
    // Blocks of flat colour survive quality 100 almost exactly.
    const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    // Four flat 8 x 8 squares, numbered 0 and 1 on top, 2 and 3 below. At (12, 3) the index is 0 *
    // 2 + 1, green, and component 1 shifts by 8 to give 255. The squares match JPEG's own 8 x 8
    // blocks, so no colour edge falls inside a block.
    const std::string colour_file = make_jpeg(16, 16, 3, [&](int x, int y, int c) {
        const uint32_t v = colours[(y / 8) * 2 + x / 8];
        return static_cast<uint8_t>(v >> (16 - 8 * c));
    });
    IMAGE image(-1, -1);
    MEMORY_DEVICE file(colour_file);
    ASSERT_TRUE(image.load_jpg(&file, -1, -1));
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 16);
    // Looks 3 pixels into each square, away from its edges: block 3 is read at (11, 11).
    for (int block = 0; block < 4; ++block)
        EXPECT_LE(channel_distance(pixel(image, (block % 2) * 8 + 3, (block / 2) * 8 + 3), colours[block]), 2) << block;

    const std::string grey_file = make_jpeg(8, 8, 1, [](int, int, int) { return uint8_t{90}; });
    MEMORY_DEVICE grey(grey_file);
    // Loads into the image that still holds the 16 x 16 picture, so the old content has to be
    // replaced.
    ASSERT_TRUE(image.load_jpg(&grey, -1, -1));
    // One grey component must be copied to red, green and blue alike, with full alpha.
    for (uint32_t value : pixels_of(image))
    {
        const COLOUR c(value);
        EXPECT_EQ(c.get_alpha(), 255u);
        EXPECT_EQ(c.get_red(), c.get_green());
        EXPECT_EQ(c.get_green(), c.get_blue());
        EXPECT_NEAR(static_cast<int>(c.get_red()), 90, 1);
    }

    // The ramp reaches 23 * 10 = 230 and so stays within a byte. Only acceptance and the width are
    // checked here, not the colours.
    const std::string progressive = make_jpeg(24, 8, 3, [](int x, int, int) { return static_cast<uint8_t>(x * 10); }, 95, true);
    MEMORY_DEVICE progressive_file(progressive);
    EXPECT_TRUE(image.load_jpg(&progressive_file, -1, -1));
    EXPECT_EQ(image.width, 24);
}

TEST(JpegFiles, NearestPlacementWhileDecoding)
{
    // Grey rows (and columns) that say which source row (column) they are.
    const std::string by_row = make_jpeg(100, 50, 1, [](int, int y, int) { return static_cast<uint8_t>(y * 5); });
    const std::string by_column = make_jpeg(100, 50, 1, [](int x, int, int) { return static_cast<uint8_t>(x * 2); });
    // Undoes the factor of 5 and rounds to the nearest row, which absorbs small coding errors:
    // decoded values from 123 to 127 all mean source row 25. Each row is uniform, so column 7
    // stands for all of it.
    auto source_row = [](const IMAGE& image, int r) { return (static_cast<int>(image.row(r)[7].get_red()) + 2) / 5; };
    // The steps are only 2 apart, so this accepts less error: 2n - 1 and 2n both read as column n.
    auto source_column = [](const IMAGE& image, int c) { return (static_cast<int>(image.row(3)[c].get_red()) + 1) / 2; };

    IMAGE image(-1, -1);
    MEMORY_DEVICE rows_file(by_row);
    // Asks for half the size each way; 49 and 24, the last row indices of source and target, set
    // the mapping.
    ASSERT_TRUE(image.load_jpg(&rows_file, 50, 25));
    EXPECT_EQ(image.width, 50);
    EXPECT_EQ(image.height, 25);
    // Target row r takes the first source row n with n * 24 / 49 = r.
    const int expected_rows[][2] = {{0, 0}, {1, 3}, {2, 5}, {3, 7}, {12, 25}, {23, 47}, {24, 49}};
    // Source row 2 gives 2 * 24 / 49 = 0 and row 3 gives 72 / 49 = 1, so target row 1 shows row 3.
    // Row 4 gives 1 as well but comes too late. The last row maps to the last: 49 * 24 / 49 = 24.
    for (const auto& [target, source] : expected_rows)
        EXPECT_EQ(source_row(image, target), source) << "target row " << target;

    MEMORY_DEVICE columns_file(by_column);
    ASSERT_TRUE(image.load_jpg(&columns_file, 50, 25));
    // The same rule with n * 49 / 99: column 2 still gives 0 (98 / 99), column 3 gives 1, and
    // column 99 gives 49.
    const int expected_columns[][2] = {{0, 0}, {1, 3}, {2, 5}, {49, 99}};
    for (const auto& [target, source] : expected_columns)
        EXPECT_EQ(source_column(image, target), source) << "target column " << target;

    // Enlarging repeats rows and columns; a one-pixel source fills the
    // whole target instead of dividing by zero.
    const std::string dot = make_jpeg(1, 1, 3, [](int, int, int c) { return static_cast<uint8_t>(c == 0 ? 200 : 40); });
    MEMORY_DEVICE dot_file(dot);
    ASSERT_TRUE(image.load_jpg(&dot_file, 5, 3));
    const uint32_t first = pixel(image, 0, 0);
    // All 15 pixels must be identical, not just close, since they come from one decoded pixel.
    EXPECT_EQ(pixels_of(image), std::vector<uint32_t>(15, first));
    // 200 is 0xC8 and 40 is 0x28; the tolerance covers the colour conversion.
    EXPECT_LE(channel_distance(first, 0xFFC82828), 2);

    // A single source row with differing columns: the width shrinks from 8 to 4 while the height
    // grows from 1 to 3.
    const std::string line = make_jpeg(8, 1, 1, [](int x, int, int) { return static_cast<uint8_t>(x * 30); });
    MEMORY_DEVICE line_file(line);
    ASSERT_TRUE(image.load_jpg(&line_file, 4, 3));
    // Row 0 is the reference, so the comparison starts at row 1.
    for (int y = 1; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(image, x, y), pixel(image, x, 0)) << x << "," << y;
}

TEST(JpegFiles, DamagedAndUnsupportedFilesAreRefused)
{
    const std::string good = make_jpeg(32, 32, 3, [](int x, int y, int c) { return static_cast<uint8_t>(x * 7 + y * 3 + c); });
    // A picture of gigabytes whose data runs out at once: arithmetic-coded
    // data that ends reads as zeros without a word from the library.
    const std::string huge_picture_of_nothing = hx_testing::hex_bytes(
        "ffd8ffe000104a46494600010100000100010000ffdb00430003020203028b8b8b8b8b8b8b8b02030303030403030405"
        "0805010404050a078706080c0a0c0d0e12100e110e0b0b1016101113141515150c0f171816141812141514ffdb004301"
        "03040405040509050d09140d0b0d1414141414141414141414141414141414141414141414145a141414141410141414"
        "1414141414141414141414141414141414ffc90011085008660103011100021101031101ffc4001f0000010501010101"
        "010100000000000000000102030405060708090af505c400b5100002b3b4b5b6b7b8b92e0060330002071fbac2faffda"
        "000c0301000211031100019008f333b24574f3df110dcac9246b74a7915da721ffd92e00b6b7");
    // Keeps only the two-byte start marker. The noise comes from a formula, so every run tests the
    // same bytes.
    std::string noise = good.substr(0, 2);
    for (int i = 0; i < 500; ++i)
        noise += static_cast<char>((i * 73 + 11) & 0xFF);
    // On data that ends early libjpeg only warns and fills in the rest of the picture. Both
    // shortened files therefore check that the loader itself turns this into a refusal, with or
    // without an end marker.
    struct CASE
    {
        std::string file;
        const char* why;
    } cases[] = {
        {"", "an empty file"},
        {good.substr(0, good.size() / 2), "cut short"},
        {good.substr(0, good.size() / 2) + "\xFF\xD9", "its data ended early by a marker"},
        {noise, "noise after the start marker"},
        {make_jpeg(8, 8, 4, [](int, int, int) { return uint8_t{10}; }), "CMYK has no conversion here"},
        {huge_picture_of_nothing, "278 bytes of arithmetic-coded data declaring 26113 x 20488 pixels"},
    };
    // No target size is asked for, and each refusal must leave the sentinel as it was.
    for (const CASE& c : cases)
    {
        auto image = sentinel();
        MEMORY_DEVICE file(c.file);
        EXPECT_FALSE(image->load_jpg(&file, -1, -1)) << c.why;
        expect_untouched(*image, c.why);
    }
}

TEST(ImageWriters, PngRoundTripsItsBytesAndText)
{
    // The pixels include colour under an alpha of 0 (0x000000FF) and partial alpha. Both must
    // survive, so a writer that premultiplied or dropped hidden colour would fail.
    auto image = make_image(3, 2, {0xFFFF0000, 0x8000FF00, 0x000000FF, 0x12345678, 0xFFFFFFFF, 0xFF000000});
    MEMORY_DEVICE file;
    ASSERT_TRUE(image->save_png(&file));
    // A tEXt chunk holds its keyword, a zero byte and the text uncompressed, so a plain search
    // finds it. The zero is added as a character because a C string literal would stop there.
    EXPECT_NE(file.bytes.find(std::string("tEXtAuthor") + '\0' + "Created by T.A.R.N. Ltd Platform Library"),
              std::string::npos);

    // Read back with libpng's own simple reader: RGBA, untouched values.
    png_image read{};
    // libpng checks the version before it does anything else, and the rest of the struct must be
    // zero.
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, file.bytes.data(), file.bytes.size()));
    // Must be set between the two read calls: the buffer size, 3 x 2 x 4 = 24 bytes here, and the
    // output layout both follow from it.
    read.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(read));
    // No background colour is needed because alpha is kept, and a stride of 0 means rows without
    // gaps.
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, rgba.data(), 0, nullptr));
    EXPECT_EQ(read.width, 3u);
    EXPECT_EQ(read.height, 2u);
    std::vector<uint32_t> back;
    // The buffer holds red, green, blue, alpha while from_channels is given alpha first: the bytes
    // 00 FF 00 80 become 0x8000FF00.
    for (size_t i = 0; i < rgba.size(); i += 4)
        back.push_back(COLOUR::from_channels(rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]).argb);
    EXPECT_EQ(back, pixels_of(*image));

    MEMORY_DEVICE nothing;
    // An image without a picture must be refused before the first byte reaches the device.
    EXPECT_FALSE(IMAGE(-1, -1).save_png(&nothing));
    EXPECT_TRUE(nothing.bytes.empty());

    MEMORY_DEVICE full;
    // The signature and header take 33 bytes, so a limit of 40 lies beyond them but well short of
    // the whole file.
    full.write_limit = 40;
    EXPECT_FALSE(image->save_png(&full)) << "a failed write is reported";
}

TEST(ImageWriters, Jpeg)
{
    auto image = make_filled(16, 8, 0xFF2080C0);
    // 101 and -1 lie just outside the range 0 to 100. They must be refused without leaving a
    // partial file behind.
    for (int quality : {101, -1, 300})
    {
        MEMORY_DEVICE file;
        EXPECT_FALSE(image->save_jpg(&file, quality, 0)) << quality;
        EXPECT_TRUE(file.bytes.empty()) << quality;
    }
    // Baseline and progressive output must both be readable by the loader from this same class.
    for (uint8_t progressive : {0, 1})
    {
        MEMORY_DEVICE file;
        ASSERT_TRUE(image->save_jpg(&file, 95, progressive));
        IMAGE back(-1, -1);
        MEMORY_DEVICE reader(file.bytes);
        ASSERT_TRUE(back.load_jpg(&reader, -1, -1));
        EXPECT_EQ(back.width, 16);
        // JPEG is lossy at quality 95, so the colour may be off by up to 3 per channel. The cast
        // prints the flag as a number, not as a character.
        EXPECT_LE(channel_distance(pixel(back, 5, 5), 0xFF2080C0), 3) << int(progressive);
    }
}

// The product must fit a signed 32-bit int and both factors must be positive. 46340 squared is
// 2147395600 and fits, 46341 squared is 2147488281 and does not, and 65536 x 32768 is 2147483648,
// one too many.
TEST(ImageWriters, PngOverflowCheck)
{
    struct CASE
    {
        int a, b;
        bool ok;
    } cases[] = {{1, 1, true}, {0, 5, false}, {5, -1, false}, {46340, 46340, true}, {46341, 46341, false},
                 {2147483647, 1, true}, {65536, 32768, false}};
    for (const CASE& c : cases)
        EXPECT_EQ(IMAGE::png_overflow_check(c.a, c.b), c.ok) << c.a << " x " << c.b;
}

namespace
{
    // A PNG or JPEG of a given size, filled with one colour.
    std::string png_of(int width, int height)
    {
        PNG_SPEC spec{width, height, 8, PNG_COLOR_TYPE_RGB};
        // White needs three samples of 255 per pixel, and the number of rows must equal the height
        // given to the spec.
        spec.rows.assign(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width) * 3, 255));
        return make_png(spec);
    }

    // The tests tell these files apart by their size, so the grey level does not matter.
    std::string jpeg_of(int width, int height)
    {
        return make_jpeg(width, height, 3, [](int, int, int) { return uint8_t{200}; });
    }

    // Writes the given name and content pairs into a new directory and returns a manager set to
    // it. The counter gives each call its own directory name, so a case cannot find files left by
    // an earlier one.
    DISK_MANAGER folder_with(const std::vector<std::pair<std::string, std::string>>& files)
    {
        static int count = 0;
        const std::string dir = hx_testing::make_temp_dir("images" + std::to_string(++count));
        for (const auto& [name, bytes] : files)
            hx_testing::write_file(dir + "/" + name, bytes);
        DISK_MANAGER folder;
        EXPECT_TRUE(folder.set_path(dir.c_str()));
        return folder;
    }
}

// The cases fix the order of the attempts: both PNG attempts, bare name and .png, come before any
// JPEG attempt, and among those the bare name comes before .jpg.
TEST(ImageLoad, CandidateOrder)
{
    struct CASE
    {
        std::vector<std::pair<std::string, std::string>> files;
        const char* name;
        // Each file within a case has its own width, so the width shows which candidate won: 3 for
        // .png, 5 for the bare name, 7 for .jpg.
        int width;  // of the image loaded, 0 when none
        const char* why;
    } cases[] = {
        {{{"logo.png", png_of(3, 2)}}, "logo", 3, "the name with .png"},
        {{{"logo", jpeg_of(5, 2)}}, "logo", 5, "a JPEG under the bare name, after both PNG attempts fail"},
        {{{"logo", jpeg_of(5, 2)}, {"logo.png", png_of(3, 2)}}, "logo", 3, "PNG attempts come before JPEG ones"},
        {{{"logo", jpeg_of(5, 2)}, {"logo.jpg", jpeg_of(7, 2)}}, "logo", 5, "the bare name before .jpg"},
        {{{"logo.jpg", jpeg_of(7, 2)}}, "logo", 7, "the name with .jpg"},
        {{{"splash_screen.jpg", jpeg_of(9, 2)}}, "splash_screen.jpg", 9,
         "as PNG (no signature), + .png (absent), then as JPEG"},
        {{{"logo.gif", "GIF89a"}}, "logo.gif", 0, "nothing that decodes"},
        {{}, "logo", 0, "nothing there"},
        {{{"logo.png", png_of(3, 2)}}, "", 0, "an empty name"},
    };
    for (const CASE& c : cases)
    {
        DISK_MANAGER folder = folder_with(c.files);
        auto image = sentinel();
        // Success is expected exactly when a width is given; otherwise the sentinel must come
        // through unchanged.
        EXPECT_EQ(image->load(folder, c.name, -1, -1), c.width != 0) << c.why;
        if (c.width != 0)
            EXPECT_EQ(image->width, c.width) << c.why;
        else
            expect_untouched(*image, c.why);
    }
}

TEST(ImageLoad, ResizesToTheRequestedSize)
{
    // One file of each format, because the requested size has to be honoured for both. Only the
    // dimensions are compared.
    DISK_MANAGER folder = folder_with({{"logo.png", png_of(6, 4)}, {"photo.jpg", jpeg_of(20, 10)}});
    IMAGE image(-1, -1);
    ASSERT_TRUE(image.load(folder, "logo", 3, 2));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    // Reuses the image that holds the 3 x 2 logo, so the second load also has to replace a
    // picture.
    ASSERT_TRUE(image.load(folder, "photo", 10, 5));
    EXPECT_EQ(image.width, 10);
    EXPECT_EQ(image.height, 5);
}

TEST(ImageLoad, SpriteSheetFromNumberedFiles)
{
    // Makes a 4 x 2 black frame whose alpha is the shade, so alpha alone identifies the frame once
    // it is in the sheet.
    auto frame = [](int shade) {
        PNG_SPEC spec{4, 2, 8, PNG_COLOR_TYPE_RGB_ALPHA};
        spec.rows.assign(2, std::vector<uint8_t>());
        for (auto& row : spec.rows)
            for (int x = 0; x < 4; ++x)
                row.insert(row.end(), {0, 0, 0, static_cast<uint8_t>(shade)});
        return make_png(spec);
    };
    // frame3.png is left out on purpose: it is the gap that the bounded and the open-ended call
    // treat differently.
    DISK_MANAGER folder = folder_with(
        {{"frame1.png", frame(10)}, {"frame2.png", frame(20)}, {"frame4.png", frame(40)}, {"frame5.png", frame(50)}});

    IMAGE sheet(-1, -1);
    // Numbers 1 to 5 are tried and four exist, so the sheet is 4 frames x 4 pixels = 16 wide and
    // one frame high.
    sheet.create_sprite_image_from_path(folder, "frame%d", 1, 5);
    ASSERT_EQ(sheet.width, 16) << "a missing number in a bounded range leaves no gap";
    EXPECT_EQ(sheet.height, 2);
    const uint32_t alphas[4] = {10, 20, 40, 50};
    // Reads one pixel inside each frame, on the second row. For k = 2 that is x = 9, which must
    // hold frame4 with alpha 40, moved up into the missing frame's place.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(COLOUR(pixel(sheet, 4 * k + 1, 1)).get_alpha(), alphas[k]) << "frame " << k;

    // An end of -1 means no upper limit: frames 1 and 2 are taken, 3 is missing, and 4 and 5 are
    // never reached. The width falls from 16 to 8, so the sheet is built anew, not extended.
    sheet.create_sprite_image_from_path(folder, "frame%d", 1, -1);
    EXPECT_EQ(sheet.width, 8) << "without an end the first missing number stops the sheet";

    // With not even the first file present the result is an empty image, and the earlier sheet
    // must not remain.
    sheet.create_sprite_image_from_path(folder, "other%d", 1, -1);
    EXPECT_EQ(sheet.width, 0);
    EXPECT_EQ(sheet.pixels, nullptr);
}

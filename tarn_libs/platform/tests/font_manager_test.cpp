// FONT_MANAGER: slots, the glyph cache, rendering through FreeType and text
// measuring, with Debian's DejaVu (.ttf) and FreeFont (.otf) fonts.
#include "tarn_libs/platform/code/font_manager.h"

#include "tarn_libs/platform/code/disk_manager.h"
#include "testing/font_files.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
    const char* const DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char* const FREESANS = "/usr/share/fonts/opentype/freefont/FreeSans.otf";

    // The advance of one code rendered at the given pixel sizes.
    int advance_of(FONT_MANAGER& fonts, int8_t slot, uint32_t code, int16_t size)
    {
        FONT_GLYPH glyph;
        fonts.render_glyph(&glyph, code, slot, size, size);
        const int advance = glyph.advance;
        glyph.free_data();
        return advance;
    }

    std::vector<uint32_t> walk_codes(const char* text, bool escape)
    {
        std::vector<uint32_t> codes;
        GLYPH_WALK walk(text, escape);
        uint32_t code;
        while (walk.next(code))
            codes.push_back(code);
        return codes;
    }
}

TEST(Fonts, InstanceAndDefaults)
{
    FONT_MANAGER* first = FONT_MANAGER::get_instance();
    EXPECT_EQ(first, FONT_MANAGER::get_instance());
    EXPECT_EQ(first->default_font, 0);
    EXPECT_EQ(first->default_x_size, 18);
    EXPECT_EQ(first->default_y_size, 18);
}

TEST(Fonts, Slots)
{
    FONT_MANAGER fonts;
    struct STEP
    {
        const char* path;
        int slot;
        int expected;
        int num_fonts_after;
        const char* why;
    } steps[] = {
        {"/usr/share/fonts/truetype/dejavu/Missing.ttf", -1, -1, 0, "a missing file does not grow the array"},
        {DEJAVU, -1, 0, 1, "the first free slot"},
        {FREESANS, -1, 1, 2, "the next"},
        {DEJAVU, 1, -1, 2, "a loaded slot is never replaced"},
        {DEJAVU, 5, 5, 6, "an explicit slot beyond the end leaves holes"},
        {FREESANS, -1, 2, 6, "slot -1 fills the first hole"},
        {DEJAVU, -3, -1, 6, "other negative slots are refused"},
        {DEJAVU, 127, 127, 128, "the last 8-bit slot"},
    };
    for (const STEP& step : steps)
    {
        EXPECT_EQ(load_font_file(fonts, step.path, static_cast<int8_t>(step.slot)), step.expected) << step.why;
        EXPECT_EQ(fonts.get_num_fonts(), step.num_fonts_after) << step.why;
    }
    EXPECT_FALSE(fonts.is_font_valid(3));
    EXPECT_FALSE(fonts.is_font_valid(4));
    EXPECT_TRUE(fonts.is_font_valid(5));
    EXPECT_FALSE(fonts.is_font_valid(-1));
    EXPECT_EQ(fonts.get_font_ptr(128), nullptr);

    fonts.free_font(0);
    EXPECT_FALSE(fonts.is_font_valid(0));
    EXPECT_EQ(fonts.get_num_fonts(), 128) << "emptied slots stay";
    EXPECT_EQ(load_font_file(fonts, DEJAVU, -1), 0) << "an emptied slot is reused";
    fonts.free_font(-1);
    for (int slot = 0; slot < 128; ++slot)
        EXPECT_FALSE(fonts.is_font_valid(static_cast<int8_t>(slot))) << slot;
}

TEST(Fonts, StringWidthSumsAdvancesOneSizeSmaller)
{
    FONT_MANAGER fonts;
    for (const char* path : {DEJAVU, FREESANS})
    {
        fonts.free_font(-1);
        const int8_t slot = load_font_file(fonts, path, -1);
        ASSERT_EQ(slot, 0) << path;
        const int a = advance_of(fonts, slot, 'A', 17), b = advance_of(fonts, slot, 'B', 17);
        const int euro = advance_of(fonts, slot, 0x20AC, 17);
        ASSERT_GT(a, 0);
        ASSERT_GT(euro, 0);
        struct CASE
        {
            const char* text;
            int count;
            uint8_t escape;
            int expected;
        } cases[] = {
            {"AB", -1, 0, a + b},
            {"AB", 1, 0, a},
            {"AB", 0, 0, 0},
            {"", -1, 0, 0},
            {"\x01" "0041\x01", -1, 0, a},
            {"\x01" "20AC,0041\x01", -1, 0, euro + a},
            {"\x01,20ac,\x01" "B", -1, 0, euro + b},   // lower-case digits, commas after 0x01 and the code
            {"0041B", -1, 1, a},                      // starting inside a run; a lone digit at the end is dropped
            {"\x01" "004,0041\x01", -1, 0, a},        // three digits are dropped with the comma that ends them
            {"\x01" "\xC1" "041\x01", -1, 0, 0},      // bytes of 0x80 and above are never digits
        };
        for (const CASE& c : cases)
            EXPECT_EQ(fonts.get_string_width(slot, 18, 18, c.text, c.count, c.escape), c.expected)
                << path << ": " << testing::PrintToString(std::string(c.text));
    }

    // An unusable font or size gives the length in bytes.
    EXPECT_EQ(fonts.get_string_width(7, 18, 18, "abcde", -1, 0), 5);
    EXPECT_EQ(fonts.get_string_width(0, 0, 18, "abc", -1, 0), 3);
    EXPECT_EQ(fonts.get_string_width(0, 18, 18, nullptr, -1, 0), 0);
}

TEST(Fonts, GlyphWalk)
{
    struct CASE
    {
        std::string text;
        bool escape;
        std::vector<uint32_t> codes;
    } cases[] = {
        {"A\x01,0041,0042\x01" "D", false, {'A', 'A', 'B', 'D'}},
        {"\x01" "004,Z\x01" "D", false, {'D'}},     // 004 and its comma dropped, Z stray, the run closed
        {"\xE9\x01" "FFFF\x01", false, {0xE9, 0xFFFF}},
        {"12345678", true, {0x1234, 0x5678}},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(walk_codes(c.text.c_str(), c.escape), c.codes) << testing::PrintToString(c.text);

    // An unfinished group at the end of the text stops at the terminator,
    // never reading past it (the buffer is exactly as long as the text).
    for (const char* text : {"\x01" "0", "\x01" "00", "\x01" "000"})
    {
        const size_t size = std::strlen(text) + 1;
        std::unique_ptr<char[]> exact(new char[size]);
        std::memcpy(exact.get(), text, size);
        EXPECT_TRUE(walk_codes(exact.get(), false).empty());
    }
}

TEST(Fonts, GlyphCacheRendersOncePerSize)
{
    FONT_MANAGER fonts;
    const int8_t slot = load_font_file(fonts, DEJAVU, -1);
    FONT_TYPE* font = fonts.get_font_ptr(slot);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->get_glyph('A', 0), nullptr) << "not made without asking";
    FONT_GLYPH* a = font->get_glyph('A', 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(font->get_glyph('A', 0), a);
    EXPECT_EQ(font->get_glyph(256, 1), nullptr) << "only codes 0 to 255 are cached";

    struct STEP
    {
        int16_t size;
        uint64_t renders;
    } steps[] = {{17, 1}, {17, 1}, {11, 2}, {11, 2}, {17, 3}};
    for (const STEP& step : steps)
    {
        fonts.render_glyph(a, 'A', slot, step.size, step.size);
        EXPECT_EQ(fonts.get_render_count(), step.renders) << step.size;
        EXPECT_EQ(a->x_size, step.size);
    }
    EXPECT_GT(a->rows, 0);
    EXPECT_GT(a->line_height, 0);
    EXPECT_LT(a->descender, 0);

    // A blank has no bitmap rows but a 1-byte bitmap, and counts as cached.
    FONT_GLYPH* space = font->get_glyph(' ', 1);
    fonts.render_glyph(space, ' ', slot, 17, 17);
    EXPECT_TRUE(space->rows == 0 || space->pitch == 0);
    EXPECT_NE(space->data, nullptr);
    EXPECT_GT(space->advance, 0);
    const uint64_t renders = fonts.get_render_count();
    fonts.render_glyph(space, ' ', slot, 17, 17);
    EXPECT_EQ(fonts.get_render_count(), renders);

    // Measuring fills the cache at one size smaller than asked.
    fonts.get_string_width(slot, 30, 30, "B", -1, 0);
    EXPECT_EQ(font->get_glyph('B', 0)->x_size, 29);
}

TEST(Fonts, LargeGlyphsKeepTheirWholeBitmap)
{
    // 300 pixels: rows x pitch is well above what 16 bits can count.
    FONT_MANAGER fonts;
    const int8_t slot = load_font_file(fonts, DEJAVU, -1);
    FONT_GLYPH glyph;
    fonts.render_glyph(&glyph, 'W', slot, 300, 300);
    ASSERT_GT(glyph.data_size(), 32767u);
    // Every byte is readable (the sanitizer build checks the bounds) and the
    // glyph has ink in its last row.
    int last_row_ink = 0;
    for (int i = 0; i < glyph.width; ++i)
        last_row_ink += glyph.data[static_cast<size_t>(glyph.rows - 1) * static_cast<size_t>(glyph.pitch) + i];
    EXPECT_GT(last_row_ink, 0);

    FONT_GLYPH copy;
    copy = glyph;
    EXPECT_NE(copy.data, glyph.data);
    EXPECT_EQ(0, std::memcmp(copy.data, glyph.data, glyph.data_size()));
    FONT_GLYPH empty;
    copy = empty;  // frees the copied bitmap rather than dropping it
    EXPECT_EQ(copy.data, nullptr);
    glyph.free_data();
}

TEST(Fonts, FaceFromMemory)
{
    FONT_MANAGER fonts;
    const std::string bytes = hx_testing::read_file(FREESANS);
    FONT_TYPE from_memory;
    ASSERT_TRUE(from_memory.setup_from_memory(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    EXPECT_TRUE(from_memory.is_font_loaded());
    EXPECT_EQ(from_memory.memory.size(), bytes.size()) << "the bytes live as long as the face";
    from_memory.free_font_type();
    EXPECT_FALSE(from_memory.is_font_loaded());
    EXPECT_TRUE(from_memory.memory.empty());
}

TEST(Fonts, LoadingFromAFolderByPathOrThroughMemory)
{
    const std::string dir = hx_testing::make_temp_dir("skin_fonts");
    hx_testing::write_file(dir + "/sans.ttf", hx_testing::read_file(DEJAVU));
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.set_path(dir.c_str()));

    FONT_MANAGER fonts;
    EXPECT_EQ(fonts.load_font("missing.otf", -1, &folder), -1);
    EXPECT_EQ(fonts.load_font("sans.ttf", -1, nullptr), -1);
    EXPECT_EQ(fonts.load_font("../sans.ttf", -1, &folder), -1) << "names do not leave their folder";
    EXPECT_EQ(fonts.get_num_fonts(), 0);
    const int8_t by_path = fonts.load_font("sans.ttf", -1, &folder);
    ASSERT_EQ(by_path, 0);
    EXPECT_TRUE(fonts.get_font_ptr(by_path)->memory.empty());

    FONT_MANAGER::use_memory_font = 1;
    const int8_t from_memory = fonts.load_font("sans.ttf", -1, &folder);
    FONT_MANAGER::use_memory_font = 0;
    ASSERT_EQ(from_memory, 1);
    EXPECT_EQ(fonts.get_font_ptr(from_memory)->memory.size(), hx_testing::read_file(DEJAVU).size());
    EXPECT_EQ(fonts.get_string_width(from_memory, 18, 18, "Quendale", -1, 0),
              fonts.get_string_width(by_path, 18, 18, "Quendale", -1, 0));
}

TEST(FontsDeathTest, AFileThatIsNoFontIsFatal)
{
    const std::string dir = hx_testing::make_temp_dir("fonts");
    hx_testing::write_file(dir + "/broken.otf", "not a font at all");
    FONT_MANAGER fonts;
    EXPECT_DEATH(load_font_file(fonts, (dir + "/broken.otf").c_str(), -1),
                 "FONT_TYPE::setup\\(\\) - unable to load font face");
}

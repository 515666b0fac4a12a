// Style sets: ".ss" reading with and without base, writing back, "$HERE",
// the binary form byte for byte, run-time boxes and hostile paths.
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "testing/skin_fixture.h"
#include "tarn_libs/platform/code/config_file.h"
#include "testing/memory_device.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    using KEYS = std::vector<std::pair<std::string, std::string>>;

    // Puts each key on its own line and its value on the next, behind a tab. {"name", "A"} becomes
    // "name\n\tA\n", the same layout the writing test expects back.
    std::string ss_text(const KEYS& keys)
    {
        std::string text;
        for (const auto& [id, value] : keys)
            text += id + "\n\t" + value + "\n";
        return text;
    }

    void write_ss(skin_fixture::SKIN_FOLDER& skin, const char* name, const KEYS& keys)
    {
        hx_testing::write_file(skin.folder.get_path_string(name), ss_text(keys));
    }

    // The font function handed to the reader. It knows a single font, "Sans" in slot 5, and
    // answers -1 for another name. The context pointer is unused, so the tests pass null for it.
    int8_t slot_of_font(const char* name, void*)
    {
        return std::strcmp(name, "Sans") == 0 ? int8_t{5} : int8_t{-1};
    }

    // The reverse of slot_of_font, for writing. A slot other than 5 gives null, which the writing
    // test expects to come out as an empty font_name value.
    const char* name_of_slot(int8_t slot, void*)
    {
        return slot == 5 ? "Sans" : nullptr;
    }

    // googletest builds a new fixture for each test, so each has its own skin folder. The two
    // cache switches and the image cache are static and outlive a test, so SetUp and TearDown have
    // to bring them back to a known state.
    class StyleSetTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            WM_STYLE_SET::cache_flags = 1;
            WM_STYLE_SET::cache_ibox_data = 1;
        }
        void TearDown() override
        {
            // Runs while the skin folder still exists, because members are destroyed after
            // TearDown. Without it, images loaded by one test could still be cached when the next
            // one starts.
            WM_PAGE_TOOL_MANAGER::styleset_image_cache().soft_clear();
            // A test switches the boxes off; the tests after it expect them.
            WM_STYLE_SET::cache_ibox_data = 1;
        }

        // A base unlike a cleared style set in every field.
        void make_base(WM_STYLE_SET& base)
        {
            base.set_name("DEFAULT");
            base.set_image_base_string("none");
            // The folder that "$HERE" stands for when a file is read from skin.folder. A set read
            // with "$HERE" therefore ends up with the same image path as this base.
            base.set_image_path(skin.relative);
            base.fg_colour = COLOUR(0xFF102030);
            base.bg_colour = COLOUR(0xFF405060);
            base.mouse_over_underline_colour = COLOUR(0x80FFFFFF);
            base.visible = 0;
            // DRAW_BORDER is left out on purpose of the cases below: a file that turns it on, or a
            // toggle, then gives a visible difference from the base.
            base.flags = WM_STYLE_SET::WRAP_TEXT | WM_STYLE_SET::GRID_FIX_TOP_ROW | WM_STYLE_SET::PB_VERTICAL;
            base.shading_flags = 3;
            base.font = 5;
            base.font_x_sz = 11;
            base.font_y_sz = 12;
            base.cell_bottom_gap = 4;
            // The three widths differ from one another, so a value copied into the wrong field
            // shows up as a wrong number.
            base.scrollbar_button_width = 21;
            base.scrollbar_slider_width = 7;
            base.grid_scrollbar_width = 9;
            // The opposite of what a read gives when the key is absent, so the tests can tell the
            // reader's own default of 1 from a value taken from the base.
            base.recolourable = 0;
        }

        // Writes the keys to test.ss first and then reads them through a new CONFIG_FILE, so the
        // file on disk matches the keys of this call. A null base means reading without one. The
        // return value is the reader's own verdict.
        bool read(WM_STYLE_SET& set, const KEYS& keys, const WM_STYLE_SET* base)
        {
            write_ss(skin, "test.ss", keys);
            CONFIG_FILE file("test.ss", 1, FOLDER_BASE, 0);
            return set.read_from_config_file(file, slot_of_font, nullptr, skin.folder, base);
        }

        skin_fixture::SKIN_FOLDER skin;
    };

    // The smallest key list that reads with a base. Its name lacks DEFAULT, so it is refused
    // without one; required_default below has such a name and is used by the cases that have no
    // base.
    const KEYS required = {{"name", "BUTTON"}, {"image_filename", "btn"}, {"image_path", "$HERE"}};
    const KEYS required_default = {{"name", "X_DEFAULT"}, {"image_filename", "btn"}, {"image_path", "$HERE"}};

    // Takes the list by value, so the shared constants stay as they are. The extra keys go after
    // the required ones, in the order given.
    KEYS with(KEYS keys, const KEYS& more)
    {
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    }
}

TEST_F(StyleSetTest, ReadsEachKeyAsItsTableSays)
{
    // One row of the table: the keys to write, whether a base is passed, the return value
    // expected, and a check on the resulting set.
    struct CASE
    {
        const char* why;
        KEYS keys;
        bool with_base;
        bool result;
        // Runs after a refused read as well, so a row can pin down which fields had been filled in
        // before the reader gave up.
        std::function<void(const WM_STYLE_SET&, const WM_STYLE_SET& base)> check;
    };
    // Rows about a value left unchanged mostly read without a base, so the field must show what a
    // cleared set holds: white for the colour, -1 for the font and its size. Rows about overriding
    // read with the base, whose values differ. The colour "#1234567890" has ten hex digits, more
    // than 32 bits can hold, and must stop at the maximum instead of keeping its low digits
    // 0x34567890.
    const CASE cases[] = {
        {"a name holding DEFAULT needs no base", {{"name", "BUTTON_DEFAULT"}, {"image_filename", "btn"}, {"image_path", "$HERE"}},
         false, true, [](const WM_STYLE_SET& s, const WM_STYLE_SET&) { EXPECT_STREQ(s.name, "BUTTON_DEFAULT"); }},
        {"without base a name lacking DEFAULT is refused after the name", required, false, false,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET&) {
             // The name is stored before it is judged, and the refusal comes before image_filename
             // is taken, so that one is still null.
             EXPECT_STREQ(s.name, "BUTTON");
             EXPECT_EQ(s.image_filename, nullptr);
         }},
        {"an empty name does not hold DEFAULT", {{"name", ""}, {"image_filename", "btn"}, {"image_path", "$HERE"}}, false,
         false, [](const WM_STYLE_SET& s, const WM_STYLE_SET&) { EXPECT_EQ(s.name, nullptr); }},
        {"image_path is required", {{"name", "BUTTON"}, {"image_filename", "btn"}}, true, false,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET&) { EXPECT_STREQ(s.image_filename, "btn"); }},
        {"only the required keys: the base's values, but recolourable 1", required, true, true,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET& base) {
             // Expected is the base with only the two differing strings replaced. The image path
             // needs no change, since "$HERE" resolves to the base's path. shading_flags and
             // recolourable are checked separately below, so the row does not depend on the
             // comparison covering them.
             WM_STYLE_SET expected;
             expected = base;
             expected.set_name("BUTTON");
             expected.set_image_base_string("btn");
             EXPECT_TRUE(s == expected);
             EXPECT_EQ(s.shading_flags, base.shading_flags);
             EXPECT_EQ(s.recolourable, 1);
         }},
        {"absent scroll-bar widths take the base's, each into its own field", required, true, true,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET&) {
             EXPECT_EQ(s.scrollbar_button_width, 21);
             EXPECT_EQ(s.scrollbar_slider_width, 7);
             EXPECT_EQ(s.grid_scrollbar_width, 9);
         }},
        {"a colour with '#' is parsed, alpha first", with(required, {{"fg_colour", "#80FF0000"}}), true, true,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET&) { EXPECT_EQ(s.fg_colour.argb, 0x80FF0000u); }},
        {"the same digits without '#' leave the colour unchanged",
         with(required_default, {{"fg_colour", "80FF0000"}}), false, true,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET&) { EXPECT_EQ(s.fg_colour, COLOUR_WHITE); }},
        {"too large a colour stops at 0xFFFFFFFF", with(required, {{"bg_colour", "#1234567890"}}), true, true,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET&) { EXPECT_EQ(s.bg_colour.argb, 0xFFFFFFFFu); }},
        {"draw_border absent without base: bit 0 is 0 though clear() sets it",
         {{"name", "X_DEFAULT"}, {"image_filename", "btn"}, {"image_path", "$HERE"}}, false, true,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET&) { EXPECT_EQ(s.flags, 0u); }},
        {"grid_fix_top_row beats _grid_fix_top_row",
         with(required, {{"grid_fix_top_row", "0"}, {"_grid_fix_top_row", "1"}}), true, true,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET&) { EXPECT_EQ(s.flags & WM_STYLE_SET::GRID_FIX_TOP_ROW, 0u); }},
        {"_grid_fix_top_row alone is overruled by the base's bit 17",
         with(required, {{"_grid_fix_top_row", "0"}}), true, true,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET&) {
             // The file asks for 0, yet the bit stays set because the base has it. In the row
             // above, the key without the underscore does clear it.
             EXPECT_NE(s.flags & WM_STYLE_SET::GRID_FIX_TOP_ROW, 0u);
         }},
        {"a flag of 256 clears the bit, of 257 sets it",
         with(required, {{"wrap_text", "256"}, {"draw_border", "257"}}), true, true,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET&) {
             // Only the low byte counts: 256 is 0x100 and gives 0, 257 is 0x101 and gives 1. The
             // base has WRAP_TEXT set and DRAW_BORDER clear, so both results differ from what the
             // base would give.
             EXPECT_EQ(s.flags & WM_STYLE_SET::WRAP_TEXT, 0u);
             EXPECT_NE(s.flags & WM_STYLE_SET::DRAW_BORDER, 0u);
             EXPECT_NE(s.flags & WM_STYLE_SET::PB_VERTICAL, 0u) << "absent: the base's bit";
         }},
        {"numbers are cut to their fields' widths",
         with(required, {{"visible", "257"}, {"font_x_sz", "65537"}, {"shading_flags", "-1"}, {"x_spacing", "-3"}}), true,
         true,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET&) {
             // 257 keeps its low 8 bits and 65537 its low 16, which leaves 1 in both cases. -1
             // becomes 0xFFFF in the unsigned shading_flags, while x_spacing is signed and keeps
             // -3.
             EXPECT_EQ(s.visible, 1);
             EXPECT_EQ(s.font_x_sz, 1);
             EXPECT_EQ(s.shading_flags, 0xFFFF);
             EXPECT_EQ(s.x_spacing, -3);
         }},
        {"a value that is not a number leaves the field",
         with(required_default, {{"font_y_sz", "big"}}), false, true,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET&) { EXPECT_EQ(s.font_y_sz, -1); }},
        {"font_name goes through the font function; an unknown font is -1",
         with(required, {{"font_name", "Serif"}}), true, true,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET&) { EXPECT_EQ(s.font, -1); }},
        {"an empty font_name keeps the font", with(required_default, {{"font_name", ""}}), false, true,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET&) { EXPECT_EQ(s.font, -1); }},
        {"recolourable 0 is read", with(required, {{"recolourable", "0"}}), true, true,
         [](const WM_STYLE_SET& s, const WM_STYLE_SET&) { EXPECT_EQ(s.recolourable, 0); }},
    };
    // Base and set are built anew for each row, so nothing carries over from the row before. The
    // checks are EXPECT, so one failing row does not hide the rest.
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        WM_STYLE_SET base;
        make_base(base);
        WM_STYLE_SET set;
        EXPECT_EQ(read(set, c.keys, c.with_base ? &base : nullptr), c.result);
        c.check(set, base);
    }
}

TEST_F(StyleSetTest, WrittenWithBaseReadsBackEqualAndHoldsOnlyTheDifferences)
{
    WM_STYLE_SET base;
    make_base(base);
    WM_STYLE_SET set;
    set = base;
    set.set_name("PANEL");
    set.set_image_base_string("panel");
    set.fg_colour = COLOUR(0x80FF0000);
    // The exclusive or flips both bits against the base: GRID_FIX_TOP_ROW goes off and DRAW_BORDER
    // goes on. The file must therefore hold grid_fix_top_row 0 and draw_border 1, and no other
    // flag.
    set.flags ^= WM_STYLE_SET::GRID_FIX_TOP_ROW | WM_STYLE_SET::DRAW_BORDER;
    // The base has slot 5, so this is a difference that must be written, though name_of_slot has
    // no name for it. The file gets font_name with an empty value.
    set.font = -1;
    set.y_spacing = 4;

    CONFIG_FILE out("panel.ss", 1, FOLDER_BASE, 0);
    ASSERT_TRUE(set.write_to_config_file(out, name_of_slot, nullptr, skin.folder, &base));
    const std::string text = hx_testing::read_file(skin.folder.get_path_string("panel.ss"));
    // Compares the whole text, so the key order counts and an extra key would fail. The name,
    // image_filename and image_path lead even though the path equals the base's, because the
    // reader requires them.
    EXPECT_EQ(text, "name\n\tPANEL\nimage_filename\n\tpanel\nimage_path\n\t$HERE\nfg_colour\n\t#80FF0000\n"
                    "font_name\n\t\ny_spacing\n\t4\ndraw_border\n\t1\ngrid_fix_top_row\n\t0\n");

    CONFIG_FILE in("panel.ss", 1, FOLDER_BASE, 0);
    // Starts from a cleared set, so whatever the file leaves out has to come from the base for the
    // comparison to hold.
    WM_STYLE_SET back;
    EXPECT_TRUE(back.read_from_config_file(in, slot_of_font, nullptr, skin.folder, &base));
    EXPECT_TRUE(back == set);

    // Without base every key is written, in the fixed order, and read back.
    CONFIG_FILE whole("whole.ss", 1, FOLDER_BASE, 0);
    // The file is read back without a base below, and that is refused unless the name holds
    // DEFAULT. Plain "PANEL" would fail there.
    set.set_name("PANEL_DEFAULT");
    set.font = 5;
    ASSERT_TRUE(set.write_to_config_file(whole, name_of_slot, nullptr, skin.folder, nullptr));
    const std::string all = hx_testing::read_file(skin.folder.get_path_string("whole.ss"));
    // These values equal the base's and were left out of panel.ss. The border_left_gap of -1 was
    // never set here, so unset fields are written too.
    EXPECT_NE(all.find("mouse_over_underline_colour\n\t#80FFFFFF\nvisible\n\t0\nshading_flags\n\t3\n"
                       "font_x_sz\n\t11\nfont_y_sz\n\t12\nfont_name\n\tSans\nborder_left_gap\n\t-1\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("grid_fix_top_row\n\t0\ngrid_type_lines\n\t0\ngrid_column_dividers\n\t0\ngrid_no_scrollbar"),
              std::string::npos);
    // This key is not written even without a base and with the value 0 in the base. A reader of
    // such a file falls back on its own default.
    EXPECT_EQ(all.find("recolourable"), std::string::npos);
    CONFIG_FILE whole_in("whole.ss", 1, FOLDER_BASE, 0);
    WM_STYLE_SET again;
    EXPECT_TRUE(again.read_from_config_file(whole_in, slot_of_font, nullptr, skin.folder, nullptr));
    EXPECT_TRUE(again == set);
}

TEST_F(StyleSetTest, HereIsTheFolderBeingReadOrWritten)
{
    write_ss(skin, "here.ss", {{"name", "A_DEFAULT"}, {"image_filename", "a"}, {"image_path", "$HERE"}});
    // A second folder object that starts at the skin folder and moves down into "other";
    // skin.folder itself stays where it was.
    DISK_MANAGER other(skin.folder);
    ASSERT_TRUE(other.move_down("other", 1, 0));
    ASSERT_TRUE(skin.folder.copy("here.ss", other, "here.ss"));

    WM_STYLE_SET first, second;
    CONFIG_FILE file("here.ss", 1, FOLDER_BASE, 0);
    // The file has no font_name key, so no font function is needed and null is passed.
    ASSERT_TRUE(first.read_from_config_file(file, nullptr, nullptr, skin.folder, nullptr));
    CONFIG_FILE moved("here.ss", 1, FOLDER_BASE, 0);
    // The file's text is the same as before and only the folder argument differs, so the different
    // image_path must come from that argument.
    ASSERT_TRUE(second.read_from_config_file(moved, nullptr, nullptr, other, nullptr));
    EXPECT_STREQ(first.image_path, skin.relative);
    EXPECT_EQ(std::string(second.image_path), std::string(skin.relative) + "/other");

    // Written from the other folder, the path is not "$HERE".
    CONFIG_FILE out("written.ss", 1, FOLDER_BASE, 0);
    // The set still points to the skin folder while the file goes into "other". Writing "$HERE"
    // would make a later reader look in the wrong place, so the path is written out in full.
    ASSERT_TRUE(first.write_to_config_file(out, nullptr, nullptr, other, nullptr));
    EXPECT_NE(hx_testing::read_file(other.get_path_string("written.ss"))
                  .find(std::string("image_path\n\t") + skin.relative + "\n"),
              std::string::npos);
}

TEST_F(StyleSetTest, BinaryFormIsByteExact)
{
    WM_STYLE_SET set;
    set.set_name("A");
    MEMORY_DEVICE device;
    ASSERT_TRUE(set.put_to_data_device(device));
    // Only the name differs from a cleared set. The path takes 2048 bytes even when empty; they
    // are built with a count because a literal of zero bytes would end at the first one.
    const std::string expected = hx_testing::hex_bytes(
        "00000000 00000001 41") +
        std::string(2048, '\0') +
        hx_testing::hex_bytes("FFFFFFFF FF000000"
                              "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"
                              "01 00000001 0010 FF"
                              "FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF 0001 0001 000F 000A 000F"
                              "01");
    // Compared as hex text, so a mismatch prints readably.
    EXPECT_EQ(hx_testing::to_hex(device.bytes), hx_testing::to_hex(expected));

    // A full set, read back and written again, gives the same bytes.
    WM_STYLE_SET full;
    make_base(full);
    full.set_image_path("$APPDATA/skins/x");
    MEMORY_DEVICE first;
    ASSERT_TRUE(full.put_to_data_device(first));
    WM_STYLE_SET back;
    MEMORY_DEVICE reader(first.bytes);
    ASSERT_TRUE(back.get_from_data_device(reader));
    EXPECT_TRUE(back == full);
    // Checked by themselves, as in the table above, since equality alone need not show that these
    // two survived.
    EXPECT_EQ(back.recolourable, 0);
    EXPECT_EQ(back.shading_flags, 3);
    MEMORY_DEVICE second;
    ASSERT_TRUE(back.put_to_data_device(second));
    // Writing the set that was read back and comparing bytes also catches a stored field that the
    // equality operator might pass over.
    EXPECT_EQ(first.bytes, second.bytes);
}

TEST_F(StyleSetTest, HostileBinaryFormsAreBoundedOrRefused)
{
    WM_STYLE_SET set;
    // One character, and it must stay so: the offsets below count a single name byte.
    set.set_name("A");
    set.font = 3;
    MEMORY_DEVICE good;
    ASSERT_TRUE(set.put_to_data_device(good));
    // Four leading bytes, four for the name's length and one for the name, so the path starts at
    // byte 9.
    const size_t path_at = 4 + 4 + 1;
    // Past the 2048 path bytes come 13 four-byte values and then 1, 4 and 2 bytes: 9 + 2048 + 52 +
    // 7 = 2116. A change to the stored layout before the font has to be followed here.
    const size_t font_at = path_at + 2048 + 13 * 4 + 1 + 4 + 2;

    {
        SCOPED_TRACE("a path without terminator ends at its last byte");
        std::string bytes = good.bytes;
        bytes.replace(path_at, 2048, std::string(2048, 'x'));
        MEMORY_DEVICE device(bytes);
        WM_STYLE_SET back;
        ASSERT_TRUE(back.get_from_data_device(device));
        // All 2048 bytes were 'x'. The last one gives way to the terminator, so 2047 characters
        // remain and strlen stays within the field.
        EXPECT_EQ(std::strlen(back.image_path), 2047u);
    }
    {
        SCOPED_TRACE("a font slot above 127 reads as none");
        std::string bytes = good.bytes;
        // 0x90 is 144, which a signed byte would hold as -112. It must become -1, not stay some
        // other negative slot.
        bytes[font_at] = static_cast<char>(0x90);
        MEMORY_DEVICE device(bytes);
        WM_STYLE_SET back;
        ASSERT_TRUE(back.get_from_data_device(device));
        EXPECT_EQ(back.font, -1);
        bytes[font_at] = static_cast<char>(0xFF);
        MEMORY_DEVICE none(bytes);
        ASSERT_TRUE(back.get_from_data_device(none));
        EXPECT_EQ(back.font, -1);
    }
    {
        SCOPED_TRACE("an overlong name is refused before anything is reserved for it");
        std::string bytes = good.bytes;
        // The length sits right after the first four bytes. It now claims 2147483647 characters
        // while the data has one.
        bytes.replace(4, 4, hx_testing::hex_bytes("7FFFFFFF"));
        MEMORY_DEVICE device(bytes);
        WM_STYLE_SET back;
        EXPECT_FALSE(back.get_from_data_device(device));
        // The refusal alone is not enough: the device records the largest read asked of it, and a
        // request near the claimed length would show here.
        EXPECT_LT(device.largest_request, 4096);
    }
    // The set takes 2148 bytes, so the cuts run 0, 97, 194 up to 2134, from no data at all to 14
    // bytes short of the end. Each shortened form must be refused, including those cut inside the
    // path.
    for (size_t cut = 0; cut < good.bytes.size(); cut += 97)
    {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        MEMORY_DEVICE device(good.bytes.substr(0, cut));
        WM_STYLE_SET back;
        EXPECT_FALSE(back.get_from_data_device(device));
    }
}

// Needs no fixture, since the check is a static function that looks at the text of the path.
TEST(StyleSetPaths, OnlyPathsInsideARootAreConfined)
{
    struct CASE
    {
        const char* path;
        bool confined;
    };
    // A confined path is one of the named roots, alone or followed by "/" and plain parts. Refused
    // are another root such as "$ROOT0", a longer word such as "$APPDATAX", the parts "." and
    // "..", an empty part from "//" or a trailing "/", and a path without a root.
    const CASE cases[] = {
        {"$APPDATA", true},
        {"$APPDATA/skins/default", true},
        {"$ADD_ONS/skin one/images", true},
        {"$TEMP/a", true},
        {"$ROOT0/etc", false},
        {"$APPDATA/../../etc", false},
        {"$APPDATA/skins/./x", false},
        {"$APPDATA//etc", false},
        {"$APPDATA/skins/", false},
        {"$APPDATAX/skins", false},
        {"/etc", false},
        {"", false},
        {"skins", false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(WM_STYLE_SET::is_confined_path(c.path), c.confined) << c.path;
    EXPECT_FALSE(WM_STYLE_SET::is_confined_path(nullptr));
}

TEST_F(StyleSetTest, RuntimeBoxesComeFromTheImageFolderWithTheirSuffixes)
{
    // Each image has a colour of its own, so a single pixel tells which file a box was loaded
    // from.
    skin.write("btn", 4, 4, 0xFF0000FF);
    skin.write("btn_up", 4, 4, 0xFF00FF00);
    skin.write("btn_alt", 4, 4, 0xFFFF0000);
    skin.write("btn_more_over", 4, 4, 0xFF00FFFF);

    WM_STYLE_SET set;
    set.set_image_base_string("btn");
    set.set_image_path(skin.relative);
    set.load_runtime_image_cache();
    EXPECT_EQ(set.runtime_loaded, 1);
    // Four files exist, so exactly four boxes may be filled and the others must stay null. The
    // index counts from 0, while the message counts boxes from 1.
    for (int i = 0; i < WM_STYLE_SET::RUNTIME_BOX_COUNT; ++i)
        EXPECT_EQ(set.runtime_boxes[i] != nullptr, i == 0 || i == 1 || i == 10 || i == 30) << "box " << i + 1;
    ASSERT_NE(set.runtime_boxes[10], nullptr);
    // Red occurs only in btn_alt, so this box came from that file although no btn_alternate
    // exists.
    EXPECT_EQ(skin_fixture::pixel(*set.runtime_boxes[10]->mid_mid, 0, 0), 0xFFFF0000u) << "\"_alt\" after \"_alternate\"";

    // A copy shares the images instead of loading them.
    WM_STYLE_SET copy;
    copy = set;
    ASSERT_NE(copy.runtime_boxes[1], nullptr);
    // Equal pointers show that the image itself is shared, not merely equal in content. The copy
    // constructor is tried separately below, since it is a different path from assignment.
    EXPECT_EQ(copy.runtime_boxes[1]->mid_mid, set.runtime_boxes[1]->mid_mid);
    const WM_STYLE_SET constructed(set);
    EXPECT_TRUE(constructed == set);
    ASSERT_NE(constructed.runtime_boxes[30], nullptr);
    EXPECT_EQ(constructed.runtime_boxes[30]->mid_mid, set.runtime_boxes[30]->mid_mid);

    // Recolouring changes the recolourable set's own images only.
    set.recolour(COLOUR(0xFFFF0000));
    // The image was shared with the copy until now. The set must take images of its own before
    // painting, or the copy would change colour as well.
    EXPECT_NE(skin_fixture::pixel(*set.runtime_boxes[0]->mid_mid, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(skin_fixture::pixel(*copy.runtime_boxes[0]->mid_mid, 0, 0), 0xFF0000FFu);
    copy.recolourable = 0;
    copy.recolour(COLOUR(0xFFFF0000));
    EXPECT_EQ(skin_fixture::pixel(*copy.runtime_boxes[0]->mid_mid, 0, 0), 0xFF0000FFu);

    // The same folder named by a path that leaves its root loads nothing.
    const std::string absolute = std::string("$ROOT0") + skin.folder.get_path_string(nullptr);
    // Goes up one level and back into the same folder by name. Both paths lead to a folder that
    // does hold btn, so an empty result comes from the path being refused, not from a missing
    // image.
    const std::string climbing = std::string(skin.relative) + "/../" + skin.folder.get_directory_name();
    for (const std::string& path : {absolute, climbing})
    {
        WM_STYLE_SET outside;
        outside.set_image_base_string("btn");
        outside.set_image_path(path.c_str());
        outside.load_runtime_image_cache();
        for (IMAGE_BOX* box : outside.runtime_boxes)
            EXPECT_EQ(box, nullptr) << path;
    }

    // No image base name, or boxes switched off: nothing is built.
    WM_STYLE_SET off;
    off.set_image_path(skin.relative);
    off.load_runtime_image_cache();
    EXPECT_EQ(off.runtime_loaded, 0);
    // Changes a static switch that other tests rely on; TearDown sets it back.
    WM_STYLE_SET::cache_ibox_data = 0;
    // With the base name now present, the switch is the only thing left that keeps the boxes from
    // being built.
    off.set_image_base_string("btn");
    off.load_runtime_image_cache();
    EXPECT_EQ(off.runtime_boxes[0], nullptr);
}

TEST(StyleSetFlags, TextDrawingFlagsAndGaps)
{
    WM_STYLE_SET set;
    // A cleared set has its border bit set, as the table above notes, but that bit must not leak
    // into the text flags.
    EXPECT_EQ(set.get_text_drawing_flags(), 0);
    set.flags = WM_STYLE_SET::LEFT_JUSTIFY_TEXT | WM_STYLE_SET::BOTTOM_ALIGN_TEXT | WM_STYLE_SET::INSET_TEXT;
    // The two mixes give 0x32 here and 0x49 below. They share no bit, so a flag left over from the
    // first would show in the second.
    EXPECT_EQ(set.get_text_drawing_flags(), 0x20 | 0x10 | 0x02);
    set.flags = WM_STYLE_SET::RIGHT_JUSTIFY_TEXT | WM_STYLE_SET::TOP_ALIGN_TEXT | WM_STYLE_SET::SHADOW_TEXT;
    EXPECT_EQ(set.get_text_drawing_flags(), 0x40 | 0x08 | 0x01);
    // An unset gap is stored as -1 and must come out as 0, so callers can add it to a size
    // directly. A gap that was set, such as 6, comes back unchanged.
    EXPECT_EQ(set.get_object_left_gap(), 0);
    set.border_bottom_gap = 6;
    EXPECT_EQ(set.get_object_bottom_gap(), 6);
}

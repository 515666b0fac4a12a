// The skin store: a skin tree built by the test, the tables it gives,
// "skin.bin" saved and loaded without the image files, old versions,
// truncated and hostile files.
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "testing/skin_fixture.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    // The tests that use fonts need FreeSans.otf and FreeSansBold.otf installed here. The folder
    // also serves as a real place outside the skin that a skin file must not reach.
    const char* const FONT_FOLDER = "/usr/share/fonts/opentype/freefont/";

    // Puts the most significant byte first, as in a skin file whose first byte is 01: the value 1
    // becomes 00 00 00 01.
    std::string be32(uint32_t value)
    {
        return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                static_cast<char>(value)};
    }
    std::string be16(uint16_t value)
    {
        return {static_cast<char>(value >> 8), static_cast<char>(value)};
    }
    // Strings in a skin file have a 32-bit length in front and no terminator: "C" becomes 00 00 00
    // 01 43.
    std::string text(const std::string& value)
    {
        return be32(static_cast<uint32_t>(value.size())) + value;
    }
    // Paths take a fixed 2048 bytes padded with zeros and carry no length, so the next field
    // starts at a constant distance. A longer value would be cut here.
    std::string path_field(const std::string& value)
    {
        std::string field = value;
        field.resize(2048, '\0');
        return field;
    }

    // Gives each test its own skin folder and helpers that fill it, and resets the state that all
    // stores share both before and after the test.
    class SkinStoreTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            reset_shared_state();
        }
        void TearDown() override
        {
            reset_shared_state();
        }
        // The image caches, the style set cache flags and the font manager belong to the process,
        // not to one store. A load leaves cache_flags at OPEN_LOOK_UP_ONLY, which would carry over
        // into the next test, and a cached image could hide that its file is gone.
        static void reset_shared_state()
        {
            WM_STYLE_SET::cache_flags = 1;
            WM_STYLE_SET::cache_ibox_data = 1;
            WM_PAGE_TOOL_MANAGER::styleset_image_cache().soft_clear();
            WM_PAGE_TOOL_MANAGER::non_styleset_image_cache().soft_clear();
            FONT_MANAGER::get_instance()->free_font(-1);
        }

        std::string path_of(DISK_MANAGER& folder, const char* name) { return folder.get_path_string(name); }

        // Walks down from the skin's folder one name at a time: "sets/deep" moves to "sets", then
        // to "deep", and stops as no slash is left. A trailing slash would pass an empty name to
        // move_down.
        DISK_MANAGER sub(const char* path)
        {
            // The walk is done on a copy, so skin.folder keeps pointing at the skin's top folder
            // for the other helpers.
            DISK_MANAGER folder(skin.folder);
            std::string rest = path;
            size_t at = 0;
            while (at <= rest.size())
            {
                const size_t slash = rest.find('/', at);
                const std::string name = rest.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
                EXPECT_TRUE(folder.move_down(name.c_str(), 1, 0)) << name;
                if (slash == std::string::npos)
                    break;
                at = slash + 1;
            }
            return folder;
        }

        void write(DISK_MANAGER& folder, const char* name, const std::string& bytes)
        {
            hx_testing::write_file(folder.get_path_string(name), bytes);
        }

        // The name is given without its extension, just as the image lists name their images.
        void write_png(DISK_MANAGER& folder, const char* name, uint32_t colour)
        {
            IMAGE image(3, 3);
            image.clear(COLOUR(colour), 1);
            std::string file = std::string(name) + ".png";
            DATA_FILE* data = folder.open_data_file(file.data(), FILE_MODE_WRITE, BYTEORDER_LITTLE);
            // A failed ASSERT leaves this helper only; the calling test carries on with the
            // failure recorded.
            ASSERT_NE(data, nullptr);
            EXPECT_TRUE(image.save_png(data));
            DISK_MANAGER::close(data);
        }

        void copy_font(DISK_MANAGER& folder, const char* from, const char* to)
        {
            // The target name matters, because the store takes a font's name from its file name:
            // "Label.otf" becomes the font Label.
            write(folder, to, hx_testing::read_file(std::string(FONT_FOLDER) + from));
        }

        // A skin with sets in sub-folders, two fonts, and colour, constant
        // and image lists, where a deeper image list is overruled.
        void build_tree()
        {
            // This set names the font Label, which the store can turn into a slot only if the
            // fonts have been loaded before it.
            write(skin.folder, "default.ss",
                  "name\n\tDEFAULT\nimage_filename\n\tbtn\nimage_path\n\t$HERE\nfg_colour\n\t#FF112233\n"
                  "font_name\n\tLabel\n");
            skin.write("btn", 4, 4, 0xFF0000FF);
            // With btn and btn_up in place, a set using btn is expected to fill its first two
            // runtime boxes and leave the third null.
            skin.write("btn_up", 4, 4, 0xFF00FF00);
            DISK_MANAGER sets = sub("sets");
            // The two BUTTON files differ only in bg_colour, so the colour shows which one won.
            // Their image path is the skin's top folder, since btn lies there and not beside them.
            write(sets, "button.ss",
                  std::string("name\n\tBUTTON\nimage_filename\n\tbtn\nimage_path\n\t") + skin.relative +
                      "\nbg_colour\n\t#FF00FF00\n");
            write(sets, "z_button.ss",
                  std::string("name\n\tBUTTON\nimage_filename\n\tbtn\nimage_path\n\t") + skin.relative +
                      "\nbg_colour\n\t#FF0000FF\n");
            DISK_MANAGER deep = sub("sets/deep");
            // LABEL has its own font, so it shows that a value in a set's file overrides the one
            // from the base.
            write(deep, "label.ss", "name\n\tLABEL\nimage_filename\n\tnone\nimage_path\n\t$HERE\nfont_name\n\tBold\n");

            fonts = sub("fonts");
            copy_font(fonts, "FreeSans.otf", "Label.otf");
            copy_font(fonts, "FreeSansBold.otf", "Bold.otf");

            colours = sub("colours");
            write(colours, "colours.cfg", "TEXT\n\t#FF112233\nPLAIN\n\t123456\n");
            constants = sub("constants");
            // 70000 does not fit into 16 bits, so GAP shows how a constant is cut.
            write(constants, "constants.cfg", "GAP\n\t70000\nNEG\n\t-2\n");
            images = sub("images");
            DISK_MANAGER deeper = sub("images/sub");
            // The names are listed out of alphabetical order, so the sorted table cannot simply
            // follow the file. LOGO appears in both lists with different images, ICON only in this
            // deeper one.
            write(deeper, "images.cfg", "LOGO\n\tred\nICON\n\ticon\n");
            write_png(deeper, "red", 0xFFFF0000);
            write_png(deeper, "icon", 0xFF00FFFF);
            write(images, "images.cfg", "LOGO\n\tblue\n");
            write_png(images, "blue", 0xFF0000FF);
        }

        // The order in which the skin loader builds a store from sources.
        void build(WM_PAGE_TOOL_MANAGER& store)
        {
            // Fonts come first because reading a style set looks up its font by name and keeps the
            // slot number.
            store.load_fonts(fonts, 1);
            // The pass with the last argument 1 reads the default set, which must be in place
            // before the next pass reads the others on top of it.
            store.load_style_sets(skin.folder, 0, 1);
            store.load_style_sets(skin.folder, 0, 0);
            store.load_constants(constants);
            store.load_images(images);
            store.load_colours(colours);
        }

        // The table holds untyped pointers and nothing here checks them: the caller must name the
        // record type that the table really holds and an index below its count.
        template <class RECORD>
        static const RECORD& at(const PTRARRAY& table, int32_t index)
        {
            return *static_cast<const RECORD*>(table[index]);
        }

        // Searches by the entry's name alone, without its folder, so a test using this needs image
        // names that are unique in the tree.
        static bool cache_holds(const IMAGE_CACHE& cache, const char* name)
        {
            for (int32_t i = 0; i < cache.entries.count; ++i)
                if (std::strcmp(static_cast<const IMAGE_CACHE::CACHE_ENTRY*>(cache.entries[i])->name, name) == 0)
                    return true;
            return false;
        }

        skin_fixture::SKIN_FOLDER skin;
        // These are set by build_tree or by the test itself; build reads all four, so it must not
        // run before build_tree.
        DISK_MANAGER fonts, colours, constants, images;
    };

    // Returns the names in table order, so one comparison checks sorting, missing records and
    // duplicates together. A null name is shown as a word, since a string cannot be built from it.
    template <class RECORD>
    std::vector<std::string> table_names(const PTRARRAY& table)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < table.count; ++i)
        {
            const char* name = static_cast<const RECORD*>(table[i])->name;
            names.emplace_back(name ? name : "(null)");
        }
        return names;
    }

    using NAMES = std::vector<std::string>;
}

TEST_F(SkinStoreTest, ASkinTreeGivesSortedTablesWithTheLaterRecordWinning)
{
    build_tree();
    WM_PAGE_TOOL_MANAGER store;
    build(store);

    EXPECT_EQ(table_names<WM_STYLE_SET>(store.style_sets), (NAMES{"BUTTON", "DEFAULT", "LABEL"}));
    EXPECT_EQ(table_names<WM_PTM_FONT_INFO>(store.fonts), (NAMES{"Bold", "Label"}));
    EXPECT_EQ(table_names<WM_PTM_COLOUR_INFO>(store.colours), (NAMES{"PLAIN", "TEXT"}));
    EXPECT_EQ(table_names<WM_PTM_CONSTANT_INFO>(store.constants), (NAMES{"GAP", "NEG"}));
    EXPECT_EQ(table_names<WM_PTM_IMAGE_INFO>(store.images), (NAMES{"ICON", "LOGO"}));

    // Fonts: "Label.otf" is the font Label, loaded from its folder.
    const WM_PTM_FONT_INFO* label = store.find_font("Label", nullptr);
    const WM_PTM_FONT_INFO* bold = store.find_font("Bold", nullptr);
    ASSERT_TRUE(label && bold);
    EXPECT_STREQ(label->filename, "Label.otf");
    char fonts_path[DISK_MANAGER::LOCATION_SIZE];
    fonts.get_relative_path(fonts_path);
    EXPECT_STREQ(label->path, fonts_path);
    EXPECT_GE(label->slot, 0);
    EXPECT_GE(bold->slot, 0);
    // Two fonts sharing a slot would make the sets that use them draw with the same font.
    EXPECT_NE(label->slot, bold->slot);
    EXPECT_TRUE(FONT_MANAGER::get_instance()->is_font_valid(label->slot));

    // Style sets: the default is read first and is the base of the rest;
    // of two files of one folder naming BUTTON, the later one wins.
    ASSERT_NE(store.default_style_set, nullptr);
    const WM_STYLE_SET* defaults = store.find_style_set("DEFAULT", nullptr);
    ASSERT_NE(defaults, nullptr);
    // The comparison is by value: the default is reachable through its own pointer and also as a
    // record in the table.
    EXPECT_TRUE(*store.default_style_set == *defaults);
    EXPECT_EQ(defaults->font, label->slot);
    const WM_STYLE_SET* button = store.find_style_set("BUTTON", nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->bg_colour.argb, 0xFF0000FFu);
    EXPECT_EQ(button->fg_colour.argb, 0xFF112233u) << "from the base";
    EXPECT_EQ(button->font, label->slot) << "from the base";
    EXPECT_EQ(store.find_style_set("LABEL", nullptr)->font, bold->slot);
    EXPECT_NE(button->runtime_boxes[0], nullptr);
    EXPECT_NE(button->runtime_boxes[1], nullptr);
    EXPECT_EQ(button->runtime_boxes[2], nullptr);

    // Lists: a colour without '#' is black; constants are cut to 16 bits.
    EXPECT_EQ(store.find_colour("PLAIN", nullptr)->colour, COLOUR_BLACK);
    EXPECT_EQ(store.find_colour("TEXT", nullptr)->colour.argb, 0xFF112233u);
    // 70000 - 65536 = 4464 is what remains of the low 16 bits.
    EXPECT_EQ(store.find_constant("GAP", nullptr)->value, static_cast<int16_t>(70000 - 65536));
    EXPECT_EQ(store.find_constant("NEG", nullptr)->value, -2);

    // Images: the shallower list wins and the deeper one's image is gone
    // from the cache.
    const WM_PTM_IMAGE_INFO* logo = store.find_image("LOGO", nullptr);
    ASSERT_NE(logo, nullptr);
    EXPECT_STREQ(logo->filename, "blue");
    ASSERT_NE(logo->image, nullptr);
    EXPECT_EQ(skin_fixture::pixel(*logo->image, 1, 1), 0xFF0000FFu);
    EXPECT_FALSE(cache_holds(WM_PAGE_TOOL_MANAGER::non_styleset_image_cache(), "red"));
    // The icon comes from the same deeper list as the dropped image but has no rival in the
    // shallower one, so it must stay cached.
    EXPECT_TRUE(cache_holds(WM_PAGE_TOOL_MANAGER::non_styleset_image_cache(), "icon"));

    // Look-ups give the position, or -1 and null.
    int32_t index = 7;
    EXPECT_EQ(store.find_colour("TEXT", &index), store.colours[1]);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(store.find_colour("NONE", &index), nullptr);
    EXPECT_EQ(index, -1);
    // Constants report their position through a 16-bit integer, where colours use a 32-bit one.
    int16_t constant_index = 7;
    EXPECT_EQ(store.find_constant("", &constant_index), nullptr);
    EXPECT_EQ(constant_index, -1);

    // The font functions of the ".ss" reader and writer.
    EXPECT_EQ(WM_PAGE_TOOL_MANAGER::style_set_read_find_font("Bold", &store), bold->slot);
    EXPECT_EQ(WM_PAGE_TOOL_MANAGER::style_set_read_find_font("Missing", &store), -1);
    EXPECT_STREQ(WM_PAGE_TOOL_MANAGER::style_set_write_find_font(bold->slot, &store), "Bold");
    EXPECT_EQ(WM_PAGE_TOOL_MANAGER::style_set_write_find_font(100, &store), nullptr);

    // Reading the fonts again keeps the slots the style sets hold.
    const int8_t label_slot = label->slot;
    store.load_fonts(fonts, 0);
    label = store.find_font("Label", nullptr);
    EXPECT_EQ(label->slot, label_slot);
    EXPECT_TRUE(FONT_MANAGER::get_instance()->is_font_valid(label->slot));
}

TEST_F(SkinStoreTest, DefaultFileWithoutDefaultNameIsKeptAsFarAsRead)
{
    write(skin.folder, "default.ss", "name\n\tPLAIN\nimage_filename\n\tbtn\nimage_path\n\t$HERE\nbg_colour\n\t#FF00FF00\n");
    WM_PAGE_TOOL_MANAGER store;
    store.load_style_sets(skin.folder, 0, 1);
    ASSERT_NE(store.default_style_set, nullptr);
    EXPECT_STREQ(store.default_style_set->name, "PLAIN");
    // Reading stops at the name, so the image file name and colour that follow in the file are not
    // taken over. The unfinished set still counts as a record and as the default.
    EXPECT_EQ(store.default_style_set->image_filename, nullptr);
    EXPECT_EQ(store.default_style_set->bg_colour, COLOUR_BLACK);
    EXPECT_EQ(store.style_sets.count, 1);
}

TEST_F(SkinStoreTest, RewriteWritesTheDefaultWholeAndOthersAgainstIt)
{
    write(skin.folder, "default.ss", "name\n\tDEFAULT\nimage_filename\n\tbtn\nimage_path\n\t$HERE\n");
    write(skin.folder, "other.ss", "name\n\tOTHER\nimage_filename\n\tbtn\nimage_path\n\t$HERE\nx_spacing\n\t3\n");
    WM_PAGE_TOOL_MANAGER store;
    // The second argument asks for the files to be rewritten as they are read. The default's pass
    // comes first, since the other set is written as its difference from the default.
    store.load_style_sets(skin.folder, 1, 1);
    store.load_style_sets(skin.folder, 1, 0);
    const std::string whole = hx_testing::read_file(path_of(skin.folder, "default.ss"));
    // The source never mentions this field, so finding it shows that the default is written with
    // all its values, including those the file left out.
    EXPECT_NE(whole.find("grid_scrollbar_width\n\t15\n"), std::string::npos) << whole;
    // Only x_spacing differs from the default, yet the name, image file name and image path are
    // written too, even where they equal the default's.
    EXPECT_EQ(hx_testing::read_file(path_of(skin.folder, "other.ss")),
              "name\n\tOTHER\nimage_filename\n\tbtn\nimage_path\n\t$HERE\nx_spacing\n\t3\n");
}

// Rewriting a style set file gives a file that reads back as the same style
// set, and one that cannot be written so is left as it was: never a lost
// file, never a lost image path. (A UTF-16 value whose first character
// reads as a line-end byte cannot be written into a text file.)
TEST_F(SkinStoreTest, RewrittenStyleSetsReadBackTheSame)
{
    // Writes the byte order mark FF FE and then each unit with its low byte first, so U+0103
    // becomes 03 01 and its first byte alone reads as ETX.
    auto utf16 = [](const std::u16string& text) {
        std::string bytes = "\xFF\xFE";
        for (const char16_t unit : text)
            bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        return bytes;
    };
    // In the last case a stray byte 03 stands before the tab of the image path. The bytes 03 09 00
    // 24 are then read as the units 0x0903 and 0x2400, where 09 00 24 00 would have been a tab and
    // a dollar sign.
    const struct
    {
        const char* why;
        std::string bytes;
    } cases[] = {
        {"an 8-bit file", "name\n\tDEFAULT\nimage_filename\n\tbtn\nimage_path\n\t$HERE\nx_spacing\n\t3\n"},
        {"UTF-16", utf16(u"name\n\tDEFAULT\nimage_filename\n\tbtn\nimage_path\n\t$APPDATA/sk\u00EFns\n")},
        {"UTF-16, a path whose first character reads as ETX",
         utf16(u"name\n\tDEFAULT\nimage_filename\n\tbtn\nimage_path\n\t\u0103$APPDATA/skins\n")},
        {"UTF-16, a file name so: the path after it",
         utf16(u"name\n\tDEFAULT\nimage_filename\n\t\u0103btn\nimage_path\n\t$APPDATA/skins\n")},
        {"found by fuzzing: an odd byte shifts every unit after it",
         hx_testing::hex_bytes("fffe 6e00 6100 6d00 6500 0a00 0900 5800 5f00 4400 4500 4600 4100 5500 4c00 5400 0a00"
                               "6900 6d00 6100 6700 6500 5f00 6600 6900 6c00 6500 6e00 6100 6d00 6500 0a00 0900"
                               "6100 0a00 6900 6d00 6100 6700 6500 5f00 7000 6100 7400 6800 0a00 0309 0024 0048"
                               "0045 0052 0045 000a 0066 0067 005f 0063 006f 006c 006f 0075 0072 000a 0009 0023"
                               "0046 0046 0030 0030 0046 0046 0030 0030 000a 00")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        write(skin.folder, "default.ss", c.bytes);
        WM_PAGE_TOOL_MANAGER rewriting;
        // One pass is enough, because default.ss is the only style set in the folder.
        rewriting.load_style_sets(skin.folder, 1, 1);
        ASSERT_EQ(rewriting.style_sets.count, 1);
        // The reference points into the first store's table, so that store must stay alive until
        // the comparisons below are done.
        const WM_STYLE_SET& read = at<WM_STYLE_SET>(rewriting.style_sets, 0);
        // Two empty paths would compare equal, so a lost path has to be caught before the file is
        // read again.
        ASSERT_NE(read.image_path[0], '\0');
        ASSERT_TRUE(hx_testing::path_exists(path_of(skin.folder, "default.ss"))) << "the file is still there";

        WM_PAGE_TOOL_MANAGER again;
        // Read without rewriting, so what is compared is what the first store left on disk.
        again.load_style_sets(skin.folder, 0, 1);
        ASSERT_EQ(again.style_sets.count, 1);
        const WM_STYLE_SET& reread = at<WM_STYLE_SET>(again.style_sets, 0);
        EXPECT_STREQ(reread.image_path, read.image_path);
        EXPECT_STREQ(reread.name, read.name);
        EXPECT_STREQ(reread.image_filename, read.image_filename);
        EXPECT_TRUE(reread == read);
    }
}

TEST_F(SkinStoreTest, SavedSkinLoadsWithoutItsImageFiles)
{
    build_tree();
    WM_PAGE_TOOL_MANAGER store;
    build(store);
    ASSERT_TRUE(store.save(skin.folder, "skin.bin", 3));
    // The file is built under a staging name, and a finished save leaves nothing there.
    EXPECT_FALSE(hx_testing::path_exists(path_of(skin.folder, "skin.bin.tmp")));

    // Nothing left to decode from: the PNGs go, the caches forget them.
    for (const char* name : {"btn", "btn_up"})
        skin.remove(name);
    images.remove("blue.png", 1);
    DISK_MANAGER deeper = sub("images/sub");
    deeper.remove("icon.png", 1);
    // This must follow the build and precede the load, or the loaded store could find its images
    // in the caches that the first store filled. The first store's pixels are still read below, so
    // the clearing has to spare images in use.
    reset_shared_state();
    // The version is a static shared by all stores; zeroing it shows that the 22 below comes from
    // this load.
    WM_PAGE_TOOL_MANAGER::file_version = 0;

    WM_PAGE_TOOL_MANAGER loaded;
    int progress = 0;
    // The callback is a plain function pointer and cannot capture, so the counter reaches it
    // through loading_update_data.
    WM_PAGE_TOOL_MANAGER::loading_update_callback = [](void* count) { ++*static_cast<int*>(count); };
    WM_PAGE_TOOL_MANAGER::loading_update_data = &progress;
    const bool ok = loaded.load(skin.folder, "skin.bin");
    // Unhooked before the assertion, because a failed ASSERT returns at once and a later load
    // would then count into a local variable that is gone.
    WM_PAGE_TOOL_MANAGER::loading_update_callback = nullptr;
    ASSERT_TRUE(ok);
    EXPECT_EQ(loaded.loaded, 1);
    EXPECT_EQ(WM_PAGE_TOOL_MANAGER::file_version, 22);
    EXPECT_EQ(loaded.internal_version, 3);
    // After a load, images are only looked up in the caches and no longer decoded from files.
    EXPECT_EQ(WM_STYLE_SET::cache_flags, IMAGE_CACHE::OPEN_LOOK_UP_ONLY);
    // Which set was the default is not restored by a load; the set itself is still in the table
    // under its name.
    EXPECT_EQ(loaded.default_style_set, nullptr);
    EXPECT_GT(progress, 0);

    // The counts are asserted before each loop, since the loops index both tables by the first
    // one's count.
    ASSERT_EQ(loaded.style_sets.count, store.style_sets.count);
    for (int32_t i = 0; i < store.style_sets.count; ++i)
    {
        const auto& mine = at<WM_STYLE_SET>(store.style_sets, i);
        const auto& theirs = at<WM_STYLE_SET>(loaded.style_sets, i);
        EXPECT_TRUE(mine == theirs) << mine.name;
        // The boxes are separate objects in each store, so only their presence can be compared,
        // not their addresses.
        for (int box = 0; box < WM_STYLE_SET::RUNTIME_BOX_COUNT; ++box)
            EXPECT_EQ(mine.runtime_boxes[box] != nullptr, theirs.runtime_boxes[box] != nullptr)
                << mine.name << " box " << box + 1;
    }
    ASSERT_EQ(loaded.fonts.count, store.fonts.count);
    for (int32_t i = 0; i < store.fonts.count; ++i)
    {
        const auto& mine = at<WM_PTM_FONT_INFO>(store.fonts, i);
        const auto& theirs = at<WM_PTM_FONT_INFO>(loaded.fonts, i);
        EXPECT_STREQ(mine.name, theirs.name);
        EXPECT_STREQ(mine.filename, theirs.filename);
        EXPECT_STREQ(mine.path, theirs.path);
        // Style sets refer to a font by slot number, so a font that came back in another slot
        // would change the look of every set using it.
        EXPECT_EQ(mine.slot, theirs.slot) << "reloaded into its stored slot";
        EXPECT_TRUE(FONT_MANAGER::get_instance()->is_font_valid(theirs.slot));
    }
    ASSERT_EQ(loaded.colours.count, store.colours.count);
    for (int32_t i = 0; i < store.colours.count; ++i)
        EXPECT_EQ(at<WM_PTM_COLOUR_INFO>(store.colours, i).colour, at<WM_PTM_COLOUR_INFO>(loaded.colours, i).colour);
    ASSERT_EQ(loaded.constants.count, store.constants.count);
    for (int32_t i = 0; i < store.constants.count; ++i)
        EXPECT_EQ(at<WM_PTM_CONSTANT_INFO>(store.constants, i).value,
                  at<WM_PTM_CONSTANT_INFO>(loaded.constants, i).value);
    ASSERT_EQ(loaded.images.count, store.images.count);
    for (int32_t i = 0; i < store.images.count; ++i)
    {
        const auto& mine = at<WM_PTM_IMAGE_INFO>(store.images, i);
        const auto& theirs = at<WM_PTM_IMAGE_INFO>(loaded.images, i);
        EXPECT_STREQ(mine.filename, theirs.filename);
        EXPECT_STREQ(mine.path, theirs.path);
        // The PNG files are gone and the caches were cleared, so a picture here can only have come
        // out of the skin file.
        ASSERT_NE(theirs.image, nullptr) << "found in the loaded cache: " << theirs.name;
        EXPECT_EQ(skin_fixture::pixel(*theirs.image, 1, 1), skin_fixture::pixel(*mine.image, 1, 1));
    }
    loaded.clear();
}

TEST_F(SkinStoreTest, VersionsTwentyToTwentyTwoLoadOthersAreRefused)
{
    // An empty image cache takes five bytes: one leading byte and a 32-bit count of zero.
    const std::string cache = hx_testing::hex_bytes("02 00000000");
    // The tables follow in a fixed order, each with its count in front: style sets, fonts,
    // colours, images, constants. Here one colour C and one constant K are filled in.
    const std::string tables = be32(0) + be32(0) + be32(1) + text("C") + be32(0xFF112233) + be32(0) + be32(1) +
                               text("K") + be16(7);
    // The same tables with the low byte first: the colour 0xFF112233 becomes 33 22 11 FF, while
    // the characters of the names do not change.
    const std::string tables_le = hx_testing::hex_bytes("00000000 00000000 01000000 01000000 43 332211FF 00000000"
                                                        "01000000 01000000 4B 0700");
    struct CASE
    {
        const char* why;
        std::string bytes;
        bool loads;
        uint16_t internal_version;
    };
    // A file starts with the byte order, 01 for big-endian and 00 for little-endian, and a 16-bit
    // version: 0014 is 20 and 0017 is 23. Version 20 has one cache where the later ones have two,
    // and only 22 carries an internal version, so each row needs its own layout.
    const CASE cases[] = {
        {"version 20: reserved byte, no internal version, no named-image cache",
         hx_testing::hex_bytes("01 0014 00") + cache + tables, true, 0},
        {"version 21: no internal version", hx_testing::hex_bytes("01 0015") + cache + cache + tables, true, 0},
        {"version 22", hx_testing::hex_bytes("01 0016 0009") + cache + cache + tables, true, 9},
        {"version 22 little-endian", hx_testing::hex_bytes("00 1600 0900") + cache + cache + tables_le, true, 9},
        {"version 19", hx_testing::hex_bytes("01 0013 00") + cache + tables, false, 0},
        {"version 23", hx_testing::hex_bytes("01 0017 0009") + cache + cache + tables, false, 0},
        {"an empty file", "", false, 0},
        {"byte order 2", hx_testing::hex_bytes("02 0016 0009") + cache + cache + tables, false, 0},
        {"byte order 0xFF", hx_testing::hex_bytes("ff 1600 0900") + cache + cache + tables_le, false, 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        write(skin.folder, "skin.bin", c.bytes);
        WM_PAGE_TOOL_MANAGER header;
        // The starting value shows that load_header sets 0 for versions 20 and 21, which store no
        // internal version, and does not leave the old number.
        header.internal_version = 55;
        EXPECT_EQ(header.load_header(skin.folder, "skin.bin"), c.loads);
        if (c.loads)
        {
            EXPECT_EQ(header.internal_version, c.internal_version);
        }
        // A second store is used, so nothing that load_header read can help the full load.
        WM_PAGE_TOOL_MANAGER store;
        EXPECT_EQ(store.load(skin.folder, "skin.bin"), c.loads);
        EXPECT_EQ(store.loaded, c.loads ? 1 : 0);
        if (!c.loads)
            continue;
        EXPECT_EQ(store.internal_version, c.internal_version);
        ASSERT_NE(store.find_colour("C", nullptr), nullptr);
        EXPECT_EQ(store.find_colour("C", nullptr)->colour.argb, 0xFF112233u);
        ASSERT_NE(store.find_constant("K", nullptr), nullptr);
        EXPECT_EQ(store.find_constant("K", nullptr)->value, 7);
    }
    WM_PAGE_TOOL_MANAGER store;
    EXPECT_FALSE(store.load(skin.folder, "missing.bin"));
    EXPECT_FALSE(store.load_header(skin.folder, "missing.bin"));
}

TEST_F(SkinStoreTest, SaveKeepsOrReplacesTheInternalVersion)
{
    WM_PAGE_TOOL_MANAGER store;
    store.internal_version = 5;
    // A version of 0 means keep the store's own, so the header must carry 5. The call with 7 below
    // changes both the file and the store.
    ASSERT_TRUE(store.save(skin.folder, "skin.bin", 0));
    std::string bytes = hx_testing::read_file(path_of(skin.folder, "skin.bin"));
    // The first five bytes are the byte order, the 16-bit file version and the 16-bit internal
    // version.
    EXPECT_EQ(hx_testing::to_hex(bytes.substr(0, 5)), hx_testing::to_hex(hx_testing::hex_bytes("01 0016 0005")));
    ASSERT_TRUE(store.save(skin.folder, "skin.bin", 7));
    EXPECT_EQ(store.internal_version, 7);
    bytes = hx_testing::read_file(path_of(skin.folder, "skin.bin"));
    // Header, two empty caches and five empty tables.
    EXPECT_EQ(hx_testing::to_hex(bytes),
              hx_testing::to_hex(hx_testing::hex_bytes("01 0016 0007 02 00000000 02 00000000"
                                                       "00000000 00000000 00000000 00000000 00000000")));
}

TEST_F(SkinStoreTest, FailedSaveLeavesTheOldFile)
{
    WM_PAGE_TOOL_MANAGER store;
    ASSERT_TRUE(store.save(skin.folder, "skin.bin", 1));
    const std::string before = hx_testing::read_file(path_of(skin.folder, "skin.bin"));
    // The disk fills up in the middle of the file.
    const hx_testing::CHILD_RESULT child = hx_testing::run_in_child([&] {
        // By default this signal ends the process when the limit is hit; ignored, it lets the
        // write fail with an error that save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Even an empty store needs 35 bytes, so a limit of 4 makes the write fail after the file
        // has been started.
        const rlimit limit{4, 4};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Leaves without running destructors or exit handlers, so the child cannot clean up the
        // skin folder that the parent still examines. Status 0 stands for a save that returned
        // false.
        std::_Exit(store.save(skin.folder, "skin.bin", 2) ? 1 : 0);
    });
    EXPECT_EQ(child.status, 0) << "the save reports the failure";
    EXPECT_EQ(hx_testing::read_file(path_of(skin.folder, "skin.bin")), before);
    EXPECT_FALSE(hx_testing::path_exists(path_of(skin.folder, "skin.bin.tmp")));
    // The name must be a plain one inside the given folder, so a path that climbs out of it is
    // refused, and so is null.
    EXPECT_FALSE(store.save(skin.folder, "../skin.bin", 2));
    EXPECT_FALSE(store.save(skin.folder, nullptr, 2));
}

// The staging name is the skin file's own: a folder there (which failed
// every save) is moved aside with what it holds, and a link there is
// removed, never written through.
TEST_F(SkinStoreTest, WhatStandsAtTheStagingNameIsClearedForTheSave)
{
    WM_PAGE_TOOL_MANAGER store;
    const std::string staging = path_of(skin.folder, "skin.bin.tmp");
    const std::string elsewhere = path_of(skin.folder, "elsewhere");
    hx_testing::write_file(elsewhere, "theirs");
    ASSERT_EQ(mkdir(staging.c_str(), 0700), 0);
    hx_testing::write_file(staging + "/notes", "mine");
    ASSERT_TRUE(store.save(skin.folder, "skin.bin", 1));
    // The folder got a new name with its contents intact, so a user's file in it is not lost.
    EXPECT_EQ(hx_testing::read_file(staging + ".moved-aside/notes"), "mine");
    const std::string first = hx_testing::read_file(path_of(skin.folder, "skin.bin"));
    // Creating the link succeeds only if the first save left the staging name free.
    ASSERT_EQ(symlink(elsewhere.c_str(), staging.c_str()), 0);
    ASSERT_TRUE(store.save(skin.folder, "skin.bin", 2));
    // Had the save written through the link, this file would hold skin data now.
    EXPECT_EQ(hx_testing::read_file(elsewhere), "theirs");
    // The two saves differ in their internal version, so unchanged bytes would mean that the
    // second one never took the file's place.
    EXPECT_NE(hx_testing::read_file(path_of(skin.folder, "skin.bin")), first);
    EXPECT_FALSE(hx_testing::path_exists(staging));
}

TEST_F(SkinStoreTest, TruncatedFileFailsKeepingWhatWasRead)
{
    build_tree();
    WM_PAGE_TOOL_MANAGER store;
    build(store);
    ASSERT_TRUE(store.save(skin.folder, "skin.bin", 1));
    const std::string bytes = hx_testing::read_file(path_of(skin.folder, "skin.bin"));
    // Images or fonts left from the build could otherwise stand in for data that a cut file no
    // longer holds.
    store.clear();
    reset_shared_state();

    // Spreads the cuts evenly: a file of 2300 bytes is cut at 1, 101, 201 and so on up to 2201.
    // The full length is never reached, so every load must fail.
    for (size_t cut = 1; cut < bytes.size(); cut += bytes.size() / 23)
    {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        write(skin.folder, "cut.bin", bytes.substr(0, cut));
        WM_PAGE_TOOL_MANAGER cut_store;
        EXPECT_FALSE(cut_store.load(skin.folder, "cut.bin"));
        EXPECT_EQ(cut_store.loaded, 0);
        // A failed load keeps what it had read, so the store and the shared caches are emptied
        // before the next cut.
        cut_store.clear();
        reset_shared_state();
    }
    // Cut inside the last constant: everything before it is kept.
    write(skin.folder, "cut.bin", bytes.substr(0, bytes.size() - 1));
    WM_PAGE_TOOL_MANAGER cut_store;
    EXPECT_FALSE(cut_store.load(skin.folder, "cut.bin"));
    EXPECT_EQ(cut_store.style_sets.count, 3);
    EXPECT_EQ(cut_store.fonts.count, 2);
    EXPECT_EQ(cut_store.colours.count, 2);
    EXPECT_EQ(cut_store.images.count, 2);
    EXPECT_EQ(table_names<WM_PTM_CONSTANT_INFO>(cut_store.constants), (NAMES{"GAP"}));
}

TEST_F(SkinStoreTest, HostileRecordsAreBoundedAndConfined)
{
    // A well-formed beginning for each file below: big-endian, version 22, internal version 0 and
    // two empty caches. The tables come next, so each block starts with the style set count.
    const std::string head = hx_testing::hex_bytes("01 0016 0000 02 00000000 02 00000000");
    char inside[DISK_MANAGER::LOCATION_SIZE];
    DISK_MANAGER font_folder = sub("fonts");
    copy_font(font_folder, "FreeSans.otf", "Sans.otf");
    font_folder.get_relative_path(inside);
    // FreeSans.otf does exist in this folder, so the refusal cannot be put down to a missing file.
    const std::string outside = std::string("$ROOT0") + FONT_FOLDER;

    {
        SCOPED_TRACE("a count that no bytes stand for reserves nothing");
        write(skin.folder, "skin.bin", head + be32(0xFFFFFFFF) + std::string(10, '\0'));
        WM_PAGE_TOOL_MANAGER store;
        EXPECT_FALSE(store.load(skin.folder, "skin.bin"));
        // The count claims over four billion records but only ten bytes follow, so the table must
        // grow with the records read and not by the count.
        EXPECT_LE(store.style_sets.capacity, 16);
    }
    {
        SCOPED_TRACE("fonts: out-of-range slots, escaping folders and file names");
        // Each record is a name, a file name, the fixed-size path and one slot byte. The first
        // asks for slot 0xC8, or 200; the other three ask for 2, 3 and 4 and name files the skin
        // may not open.
        const std::string fonts_table =
            be32(4) + text("Inside") + text("Sans.otf") + path_field(inside) + "\xC8" +
            text("Outside") + text("FreeSans.otf") + path_field(outside) + "\x02" +
            text("Climbing") + text("../fonts/Sans.otf") + path_field(inside) + "\x03" +
            text("Dots") + text("Sans.otf") + path_field(std::string(inside) + "/..") + "\x04";
        write(skin.folder, "skin.bin", head + be32(0) + fonts_table + be32(0) + be32(0) + be32(0));
        WM_PAGE_TOOL_MANAGER store;
        // The load as a whole succeeds: a refused font costs only that font, not the skin.
        ASSERT_TRUE(store.load(skin.folder, "skin.bin"));
        // From here to the end of the block this name hides the path buffer of the same name,
        // which has already gone into the table.
        const WM_PTM_FONT_INFO* inside = store.find_font("Inside", nullptr);
        EXPECT_GE(inside->slot, 0) << "slot 200 does not exist: any free slot";
        EXPECT_TRUE(FONT_MANAGER::get_instance()->is_font_valid(inside->slot));
        EXPECT_EQ(inside->problem, "");
        // Nothing opened: each keeps the slot its style sets name, empty,
        // and says why.
        const struct
        {
            const char* name;
            int8_t slot;
            const char* problem;
        } refused[] = {
            {"Outside", 2, "is not one the skin may name"},
            {"Climbing", 3, "it has no plain file name"},
            {"Dots", 4, "is not one the skin may name"},
        };
        for (const auto& r : refused)
        {
            const WM_PTM_FONT_INFO* font = store.find_font(r.name, nullptr);
            EXPECT_EQ(font->slot, r.slot) << r.name;
            // The slot number is kept so that style sets naming it do not pick up another font,
            // but the slot itself holds none.
            EXPECT_FALSE(FONT_MANAGER::get_instance()->is_font_valid(font->slot)) << r.name;
            EXPECT_NE(font->problem.find(r.problem), std::string::npos) << r.name << ": " << font->problem;
        }
    }
    {
        SCOPED_TRACE("images: names and folders that leave the skin open nothing");
        DISK_MANAGER image_folder = sub("img");
        write_png(image_folder, "ok", 0xFF00FF00);
        char image_path[DISK_MANAGER::LOCATION_SIZE];
        image_folder.get_relative_path(image_path);
        const std::string absolute = std::string("$ROOT0") + image_folder.get_path_string(nullptr);
        // All three records lead to the same existing picture. Only A names it by the skin's
        // relative path and a plain file name; B spells the folder from the root and C climbs out
        // and back in, so their null images come from the checks and not from a missing file.
        const std::string images_table = be32(3) + text("A") + text("ok") + path_field(image_path) + text("B") +
                                         text("ok") + path_field(absolute) + text("C") + text("../img/ok") +
                                         path_field(image_path);
        write(skin.folder, "skin.bin", head + be32(0) + be32(0) + be32(0) + images_table + be32(0));
        WM_PAGE_TOOL_MANAGER store;
        ASSERT_TRUE(store.load(skin.folder, "skin.bin"));
        EXPECT_NE(store.find_image("A", nullptr)->image, nullptr);
        EXPECT_EQ(store.find_image("B", nullptr)->image, nullptr);
        EXPECT_EQ(store.find_image("C", nullptr)->image, nullptr);
        store.clear();
    }
    {
        SCOPED_TRACE("a name longer than any source can give is refused");
        // All 300 characters and the colour value after them are present, so the empty table shows
        // that the record was refused for its length and not for missing bytes.
        write(skin.folder, "skin.bin", head + be32(0) + be32(0) + be32(1) + text(std::string(300, 'n')) + be32(0));
        WM_PAGE_TOOL_MANAGER store;
        EXPECT_FALSE(store.load(skin.folder, "skin.bin"));
        EXPECT_EQ(store.colours.count, 0);
    }
    EXPECT_FALSE(WM_PAGE_TOOL_MANAGER().load(skin.folder, "../skin.bin"));
}

// A damaged font in a downloaded skin must not stop the launcher: its record
// stays without a slot and the style sets that name it use the default.
TEST_F(SkinStoreTest, DamagedFontFallsBackToTheDefaultFont)
{
    write(skin.folder, "default.ss", "name\n\tDEFAULT\nimage_filename\n\tbtn\nimage_path\n\t$HERE\nfont_name\n\tBroken\n");
    fonts = sub("fonts");
    copy_font(fonts, "FreeSans.otf", "Good.otf");
    // The first four bytes are a valid OpenType signature, so a check of the signature alone would
    // accept the file; the rest is no font data.
    write(fonts, "Broken.otf", "OTTO this is not a font at all");
    WM_PAGE_TOOL_MANAGER store;
    store.load_fonts(fonts, 1);
    store.load_style_sets(skin.folder, 0, 1);
    // The damaged font keeps its record beside the good one, so its name can still be found.
    ASSERT_EQ(store.fonts.count, 2);
    EXPECT_EQ(store.find_font("Broken", nullptr)->slot, -1);
    EXPECT_GE(store.find_font("Good", nullptr)->slot, 0);
    ASSERT_NE(store.default_style_set, nullptr);
    // The style set takes the slot of the record it names, here the -1 of a font without a slot.
    EXPECT_EQ(store.default_style_set->font, -1);
}

// A style set file whose read stopped early (a "default.ss" named without
// "DEFAULT", read first without a base; another set without its image file
// name) is left as it stands by a rewrite: writing back the little that was
// read would lose its image path and every field after it.
TEST_F(SkinStoreTest, RewriteLeavesAStyleSetReadOnlyInPartAsItWas)
{
    const std::string whole_default = "name\n\tDEFAULT\nimage_filename\n\tbtn\nimage_path\n\t$HERE\n";
    const struct
    {
        const char* why;
        const char* file;
        const char* name;
        uint8_t partial_pass;  // the pass that reads it only in part: 1 the defaults', 0 the tree's
        std::string bytes;
    } cases[] = {
        {"a default without DEFAULT in its name", "default.ss", "PLAIN", 1,
         "name\n\tPLAIN\nimage_filename\n\tbtn\nimage_path\n\t$HERE\nbg_colour\n\t#FF00FF00\nx_spacing\n\t3\n"},
        {"a set without its image file name", "other.ss", "OTHER", 0,
         "name\n\tOTHER\nimage_path\n\t$HERE\nbg_colour\n\t#FF00FF00\nx_spacing\n\t3\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The second case needs a complete default as the base of its set; the first case writes
        // its own default.ss just below.
        if (std::strcmp(c.file, "default.ss") != 0)
            write(skin.folder, "default.ss", whole_default);
        write(skin.folder, c.file, c.bytes);
        // Both passes as the toolkit makes them; the set as the last read it.
        auto load = [&](uint8_t rewrite, WM_PAGE_TOOL_MANAGER& store) -> const WM_STYLE_SET* {
            for (const uint8_t default_only : {1, 0})
            {
                store.load_style_sets(skin.folder, rewrite, default_only);
                // The file is compared right after the pass that read it in part. The other pass
                // may read it whole and rewrite it, so its bytes are not checked there.
                if (rewrite && default_only == c.partial_pass)
                {
                    EXPECT_EQ(hx_testing::read_file(path_of(skin.folder, c.file)), c.bytes) << "pass " << int{default_only};
                }
            }
            return store.find_style_set(c.name, nullptr);
        };
        // The first store rewrites while it reads and the second only reads, so equal sets mean
        // that the rewrite lost nothing.
        WM_PAGE_TOOL_MANAGER first;
        const WM_STYLE_SET* read = load(1, first);
        ASSERT_NE(read, nullptr);

        WM_PAGE_TOOL_MANAGER again;
        const WM_STYLE_SET* reread = load(0, again);
        ASSERT_NE(reread, nullptr);
        EXPECT_TRUE(*reread == *read);
        // Removed so that the next case does not read this set along with its own.
        std::remove(path_of(skin.folder, c.file).c_str());
    }
}

// GUI_SKIN loading and generation: skin.bin generated and read back, the
// base-skin chain, missing source folders, what a load installs, and the
// skins root of a first run.
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/tests/gui/skin_tree.h"
#include "testing/trace_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using skin_tree::LEVEL;
using skin_tree::SkinTree;

namespace
{
    // Every record of the store in one comparable list.
    std::vector<std::string> store_snapshot()
    {
        WM_PAGE_TOOL_MANAGER* store = WM_PAGE_TOOL_MANAGER::get_instance();
        // The five tables are walked in a fixed order and each in its stored order, so two
        // snapshots are equal only when the listed fields and the order of the records agree.
        std::vector<std::string> lines;
        for (int32_t i = 0; i < store->style_sets.count; ++i)
        {
            const auto* set = static_cast<const WM_STYLE_SET*>(store->style_sets[i]);
            lines.push_back("set " + std::string(set->name) + " " + std::to_string(set->fg_colour.argb));
        }
        for (int32_t i = 0; i < store->fonts.count; ++i)
        {
            const auto* font = static_cast<const WM_PTM_FONT_INFO*>(store->fonts[i]);
            // The slot's number is left out and only its sign is kept: two loads that put the same
            // font in different slots still give equal lines.
            lines.push_back("font " + std::string(font->name) + (font->slot >= 0 ? " loaded" : " none"));
        }
        for (int32_t i = 0; i < store->colours.count; ++i)
        {
            const auto* colour = static_cast<const WM_PTM_COLOUR_INFO*>(store->colours[i]);
            lines.push_back("colour " + std::string(colour->name) + " " + std::to_string(colour->colour.argb));
        }
        for (int32_t i = 0; i < store->images.count; ++i)
        {
            const auto* image = static_cast<const WM_PTM_IMAGE_INFO*>(store->images[i]);
            std::string line = "image " + std::string(image->name);
            // A record can be there without its image, and then the line ends after the name. With
            // an image, the sampled pixel is at row 1, column 1, so the images used here must be
            // at least 2x2.
            if (image->image)
                line += " " + std::to_string(image->image->width) + "x" + std::to_string(image->image->height) + " " +
                        std::to_string(image->image->row(1)[1].argb);
            lines.push_back(line);
        }
        for (int32_t i = 0; i < store->constants.count; ++i)
        {
            const auto* constant = static_cast<const WM_PTM_CONSTANT_INFO*>(store->constants[i]);
            lines.push_back("constant " + std::string(constant->name) + " " + std::to_string(constant->value));
        }
        return lines;
    }

    bool has_key(const std::string& settings, const std::string& key, unsigned version)
    {
        // A setting is its key on one line and its value on the next after a tab. The closing
        // newline is part of the search so that version 4 is not found in a line holding 42.
        return settings.find(key + "\n\t" + std::to_string(version) + "\n") != std::string::npos;
    }

    size_t key_count(const std::string& settings)
    {
        size_t count = 0;
        // Each setting has one newline followed by a tab, so counting those pairs counts the
        // settings: "base\n\t3\nchild\n\t4\n" gives 2. The search resumes 2 characters on, just
        // past the pair it found.
        for (size_t at = settings.find("\n\t"); at != std::string::npos; at = settings.find("\n\t", at + 2))
            ++count;
        return count;
    }
}

TEST_F(SkinTree, AGeneratedSkinReadsBackFromSkinBinWithTheSameTables)
{
    write_level({"viredudi", 5});
    GUI_SKIN skin;
    ASSERT_TRUE(load(skin, "viredudi", 1));
    EXPECT_EQ(skin.loaded, 1);
    EXPECT_STREQ(skin.skin_name, "viredudi");
    EXPECT_STREQ(skin.name, "viredudi");
    EXPECT_STREQ(skin.display_version, "1.0");
    const std::vector<std::string> generated = store_snapshot();
    EXPECT_EQ(generated.size(), 9u) << "3 sets, 1 font, 1 colour, 2 images, 2 constants";

    // Order byte 1 (big-endian), file version 22, the skin's version 5.
    const std::string bin = hx_testing::read_file(skin_dir("viredudi") + "/skin.bin");
    // Hex 0016 is 22. Both sides go through to_hex so that a mismatch prints as readable digits
    // instead of raw bytes.
    EXPECT_EQ(hx_testing::to_hex(bin.substr(0, 5)), hx_testing::to_hex(hx_testing::hex_bytes("01 0016 0005")));
    EXPECT_TRUE(has_key(settings_text(), "viredudi", 5)) << settings_text();

    // The store is shared by all loads, so it is emptied here; otherwise the records of the first
    // load could pass for ones read back from the file.
    WM_PAGE_TOOL_MANAGER::get_instance()->clear();
    GUI_SKIN again;
    ASSERT_TRUE(load(again, "viredudi", 0));
    EXPECT_EQ(store_snapshot(), generated);
    EXPECT_STREQ(again.skin_name, "") << "a load from skin.bin generates nothing";
}

namespace
{
    // One chain of skins, what is done to it before the load, and what the load of "child" must
    // return and leave in the settings.
    struct BASE_CHAIN_CASE
    {
        const char* why;
        std::vector<LEVEL> levels;
        // Builds the base's skin.bin in a load of its own, so that the child's load meets a base
        // that already has a file.
        bool pre_generate_base;
        unsigned base_version_after;  // 0: unchanged
        bool loads;
        // The complete list of settings expected after the load: their number is checked as well
        // as each key, so an extra one fails the case. Empty when the load is refused.
        std::vector<std::pair<std::string, unsigned>> keys;
    };
    // GoogleTest finds this by argument type and prints the case's description in place of the
    // bytes of the struct.
    void PrintTo(const BASE_CHAIN_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    std::vector<BASE_CHAIN_CASE> base_chain_cases()
    {
        // Used both as the folder's name and as the child's base, so the folder does exist and the
        // refusal comes from the length of the name, not from a missing base.
        const std::string long_name(80, 'b');
        return {
            {"base current: only the child is generated",
             {{"base", 3}, {"child", 4, "base"}}, true, 0, true, {{"child", 4}}},
            {"base's version changed: both are generated",
             {{"base", 3}, {"child", 4, "base"}}, true, 9, true, {{"base", 9}, {"child", 4}}},
            {"base never generated: both",
             {{"base", 3}, {"child", 4, "base"}}, false, 0, true, {{"base", 3}, {"child", 4}}},
            {"base folder missing: it adds nothing", {{"child", 4, "absent"}}, false, 0, true, {{"child", 4}}},
            {"a skin naming itself fails at depth 32", {{"child", 4, "child"}}, false, 0, false, {}},
            {"a base that leaves the skins root is refused", {{"child", 4, "../child"}}, false, 0, false, {}},
            {"a hidden base folder is refused", {{".base", 3}, {"child", 4, ".base"}}, false, 0, false, {}},
            {"a base name too long for a settings key is refused",
             {{long_name, 3}, {"child", 4, long_name}}, false, 0, false, {}},
        };
    }

    // One skin tree per case.
    class SkinTreeBaseChain : public SkinTree, public ::testing::WithParamInterface<BASE_CHAIN_CASE>
    {
    };
}

TEST_P(SkinTreeBaseChain, TheBaseChainIsGeneratedWhereItIsStaleOrMissing)
{
    const BASE_CHAIN_CASE& c = GetParam();
    SCOPED_TRACE(c.why);
    for (const LEVEL& level : c.levels)
        write_level(level);
    // The settings are forgotten after the base is built, so what is counted below was written by
    // the child's load alone. Without that, the "base current" case would find the base's key from
    // this step and count 2 instead of 1.
    if (c.pre_generate_base)
    {
        GUI_SKIN base;
        ASSERT_TRUE(load(base, "base", 1));
        forget_settings();
    }
    // This must come after the base was built: its skin.bin then holds version 3 while its source
    // says 9, which makes the file stale. The whole skin.cfg is replaced, which suits a base that
    // has no base of its own.
    if (c.base_version_after)
        hx_testing::write_file(skin_dir("base") + "/skin.cfg",
                               "internal_version\n\t" + std::to_string(c.base_version_after) + "\n");

    GUI_SKIN skin;
    EXPECT_EQ(load(skin, "child", 1), c.loads);
    const std::string written = settings_text();
    // The count and the loop below belong together: the loop proves that the expected keys are
    // there with their versions, the count that there are no others.
    EXPECT_EQ(key_count(written), c.keys.size()) << written;
    for (const auto& [key, version] : c.keys)
        EXPECT_TRUE(has_key(written, key, version)) << key << " in " << written;
    if (c.loads)
    {
        // The base's records are inherited, the child's added.
        WM_PAGE_TOOL_MANAGER* store = WM_PAGE_TOOL_MANAGER::get_instance();
        EXPECT_NE(store->find_constant("GAP_child", nullptr), nullptr);
        // Among the cases that load, two levels mean that the base was written, and one level is
        // the case whose base folder is absent, where GAP_base must not appear. The refused cases
        // with two levels do not get here.
        EXPECT_EQ(store->find_constant("GAP_base", nullptr) != nullptr, c.levels.size() == 2);
        EXPECT_EQ(GUI_SKIN::get_constant("SHARED", nullptr, nullptr), 4) << "the child's record wins";
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, SkinTreeBaseChain, ::testing::ValuesIn(base_chain_cases()));

namespace
{
    struct SOURCE_FOLDER_CASE
    {
        const char* why;
        // A mask of the parts that write_level creates for the child; each case takes one part
        // away from ALL.
        unsigned child_parts;
        bool with_base;
        bool shared_fonts;
        // Stands for three results at once: what load returns, whether skin.bin is written and
        // whether the version is recorded in the settings.
        bool loads;
    };
    void PrintTo(const SOURCE_FOLDER_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    const SOURCE_FOLDER_CASE source_folder_cases[] = {
        {"no constants, no base: nothing saved", skin_tree::ALL & ~skin_tree::CONSTANTS, false, false, false},
        {"no constants, a loaded base: skipped", skin_tree::ALL & ~skin_tree::CONSTANTS, true, false, true},
        {"no images, no base", skin_tree::ALL & ~skin_tree::IMAGES, false, false, false},
        {"no colours, a loaded base", skin_tree::ALL & ~skin_tree::COLOURS, true, false, true},
        {"no style sets, no base", skin_tree::ALL & ~skin_tree::STYLE_SETS, false, false, false},
        {"no fonts anywhere, no base", skin_tree::ALL & ~skin_tree::FONTS, false, false, false},
        {"no fonts: the data folder's are used", skin_tree::ALL & ~skin_tree::FONTS, false, true, true},
    };

    class SkinTreeSourceFolders : public SkinTree, public ::testing::WithParamInterface<SOURCE_FOLDER_CASE>
    {
    };
}

TEST_P(SkinTreeSourceFolders, AMissingSourceFolderStopsASkinWithoutABaseOnly)
{
    const SOURCE_FOLDER_CASE& c = GetParam();
    SCOPED_TRACE(c.why);
    // The base is only written, not built beforehand, so the load of the child also has to build
    // it before its records can stand in for the child's missing part.
    if (c.with_base)
        write_level({"base", 2});
    LEVEL child{"child", 4, c.with_base ? "base" : ""};
    // Has to be set before write_level, which creates the folders according to it.
    child.parts = c.child_parts;
    write_level(child);
    if (c.shared_fonts)
    {
        mkdir((root + "/data/fonts").c_str(), 0755);
        // The font is known afterwards by its file's name without the extension, which is why
        // "Shared" is looked up below.
        hx_testing::write_file(root + "/data/fonts/Shared.otf", hx_testing::read_file(skin_tree::FREESANS));
    }

    GUI_SKIN skin;
    EXPECT_EQ(load(skin, "child", 1), c.loads);
    // A refused load must leave neither a skin.bin nor a version in the settings; either one alone
    // would make the skin look built at a later start.
    EXPECT_EQ(hx_testing::path_exists(skin_dir("child") + "/skin.bin"), c.loads);
    EXPECT_EQ(has_key(settings_text(), "child", 4), c.loads) << settings_text();
    if (c.shared_fonts)
    {
        EXPECT_GE(GUI_SKIN::get_font("Shared", nullptr, nullptr), 0);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, SkinTreeSourceFolders, ::testing::ValuesIn(source_folder_cases));

TEST_F(SkinTree, ALoadInstallsTheArrowsTheHintAndTheSkinSettings)
{
    // The arrow's colour, the long display version and the zero height are each chosen so that a
    // value passed on wrongly shows up in the checks below.
    LEVEL level{"viredudi", 2};
    level.arrow_colour = 0xFF00FFFF;
    level.extra_settings = "display_version\n\t" + std::string(60, 'v') +
                           "\nfont_name\n\tSans_viredudi\nfont_x_sz\n\t21\nfont_y_sz\n\t0\n"
                           "default_width\n\t1024\ndefault_height\n\t758\n";
    write_level(level);
    FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
    // A known value that differs from the 0 in the skin's settings, so that the last check can
    // tell a default left alone from one overwritten.
    fonts->default_y_size = 18;
    // The skin has no down arrow. Giving the image 4x4 pixels first proves that the load clears
    // what an earlier skin left, and not just that the image started out empty.
    WM_SCREEN_OBJECT::down_arrow_image.reset(4, 4);

    GUI_SKIN skin;
    ASSERT_TRUE(load(skin, "viredudi", 1));
    // A copy of the skin's image, pixel for pixel (its own, not shared).
    const IMAGE& up = WM_SCREEN_OBJECT::up_arrow_image;
    const IMAGE* source = GUI_SKIN::get_image("ARROW_UP", nullptr, nullptr);
    // Compares addresses: the arrow must be an image object of its own, not the one held in the
    // store's record.
    ASSERT_NE(&up, source);
    // The sizes are asserted, not just expected, because the loops below index 5 columns and 3
    // rows in the image and would read past a smaller one.
    ASSERT_EQ(up.width, 5);
    ASSERT_EQ(up.height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(up.row(y)[x].argb, source->row(y)[x].argb) << x << "," << y;
    // The last pixel of the 5x3 image carries the arrow's colour and the first does not, so a copy
    // that is mirrored or filled with one colour would be noticed.
    EXPECT_EQ(up.row(2)[4].argb, 0xFF00FFFFu);
    EXPECT_NE(up.row(0)[0].argb, 0xFF00FFFFu) << "the marked corner";
    EXPECT_LE(WM_SCREEN_OBJECT::down_arrow_image.width, 0) << "a missing arrow leaves an image without pixels";
    EXPECT_LE(WM_SCREEN_OBJECT::down_arrow_image.height, 0);
    EXPECT_EQ(WM_SCREEN_OBJECT::hint_style_set.fg_colour.argb, 0xFF123456u);

    // Of the 60 characters written, 50 are kept, and the 51st byte is the terminating zero.
    EXPECT_EQ(std::string(skin.display_version), std::string(50, 'v')) << "cut to its 51 bytes";
    EXPECT_EQ(skin.default_width, 1024);
    EXPECT_EQ(skin.default_height, 758);
    EXPECT_EQ(fonts->default_font, GUI_SKIN::get_font("Sans_viredudi", nullptr, nullptr));
    // Needed beside the comparison above, which would also hold if both sides were the same
    // negative "no font" value.
    EXPECT_GE(fonts->default_font, 0);
    EXPECT_EQ(fonts->default_x_size, 21);
    EXPECT_EQ(fonts->default_y_size, 18) << "a size of 0 leaves the default";
}

TEST_F(SkinTree, ASkinWithAnEmptyTableDoesNotLoad)
{
    write_level({"viredudi", 2});
    // Done after write_level, which writes the list with its records. The folder and its file are
    // still there but give no record, which is a different case from a missing folder.
    hx_testing::write_file(skin_dir("viredudi") + "/colours/colours.cfg", "");
    GUI_SKIN skin;
    EXPECT_FALSE(load(skin, "viredudi", 1));
    EXPECT_EQ(skin.loaded, 0);

    // And the refusals before anything is touched.
    EXPECT_FALSE(load(skin, nullptr, 1));
    EXPECT_FALSE(load(skin, "", 1));
    EXPECT_FALSE(load(skin, "absent", 0));
}

TEST_F(SkinTree, AFirstRunWithTheAddOnsFolderCopiesTheDataFoldersSkinsOnce)
{
    hx_testing::FRESH_HOME home;
    write_level({"viredudi", 2});
    // Clearing the flag makes get_skin_path look for the folder again, as a new process would;
    // while it is set, the folder found earlier is returned.
    GUI_SKIN::skin_path_set = 0;
    DISK_MANAGER first = GUI_SKIN::get_skin_path(0);
    DISK_MANAGER add_ons;
    ASSERT_TRUE(add_ons.goto_path(FOLDER_ADD_ONS));
    // This succeeds only if the call above has made the "skins" folder, since the home was fresh.
    ASSERT_TRUE(add_ons.move_down("skins", 0, 0));
    EXPECT_STREQ(first.location, add_ons.location);
    const std::string copied = std::string(add_ons.get_path_string("viredudi"));
    EXPECT_TRUE(hx_testing::path_exists(copied + "/skin.cfg"));
    EXPECT_TRUE(hx_testing::path_exists(copied + "/images/up.png"));

    // Found once per process: the flag no longer matters.
    hx_testing::write_file(skin_dir("viredudi") + "/late.txt", "x");
    EXPECT_STREQ(GUI_SKIN::get_skin_path(1).location, add_ons.location);

    // A later process whose copied skin holds its skin.bin copies nothing.
    hx_testing::write_file(copied + "/skin.bin", "x");
    GUI_SKIN::skin_path_set = 0;
    EXPECT_STREQ(GUI_SKIN::get_skin_path(0).location, add_ons.location);
    EXPECT_FALSE(hx_testing::path_exists(copied + "/late.txt"));

    // Without one, it copies again.
    std::remove((copied + "/skin.bin").c_str());
    GUI_SKIN::skin_path_set = 0;
    GUI_SKIN::get_skin_path(0);
    EXPECT_TRUE(hx_testing::path_exists(copied + "/late.txt"));
    // The path is static and still leads into this test's temporary home, so it is turned back to
    // the tree before the test ends.
    point_skin_path_here();
}

// "add_ons/skins" a link to nothing: a disk that is not mounted. The copy
// of the data folder's skins failed into nowhere without a word, and the
// skins were looked for in "add_ons" itself. Now it is said, the link kept
// and nothing copied or made; the data folder's skins serve the run, and
// the next with the disk back uses it.
TEST_F(SkinTree, ALinkToNothingAtTheAddOnsSkinsIsKeptAndNothingCopiedThere)
{
    hx_testing::FRESH_HOME home;
    write_level({"viredudi", 2});
    DISK_MANAGER add_ons;
    ASSERT_TRUE(add_ons.goto_path(FOLDER_ADD_ONS));
    const std::string link = add_ons.get_path_string("skins");
    // Only the parent folder is created; "skins" below it is not, so the link made next leads
    // nowhere until the folder is created further down.
    const std::string disk = hx_testing::make_temp_dir("skins_disk") + "/skins";
    ASSERT_EQ(symlink(disk.c_str(), link.c_str()), 0);
    {
        // The capture lives in its own block so that it covers just the run with the missing disk,
        // and the message must appear in it exactly once.
        hx_testing::TRACE_CAPTURE log;
        GUI_SKIN::skin_path_set = 0;
        const DISK_MANAGER used = GUI_SKIN::get_skin_path(0);
        EXPECT_EQ(std::string(used.location), root + "/data/skins");
        EXPECT_EQ(log.count("GUI_SKIN: the skins are not copied: " + link + " is a link to " + disk +
                            ", which does not exist: the folder it leads to is not there (is its disk mounted?), "
                            "and nothing is made in its place; the data folder's are used"),
                  1)
            << log.all();
        // is_symlink looks at the link itself and so holds for a dangling one, while exists
        // follows a path to what is there. Together they show that the link was kept and its
        // target not created.
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_FALSE(std::filesystem::exists(disk));
    }

    // The disk is back: the skins are copied onto it.
    std::filesystem::create_directories(disk);
    GUI_SKIN::skin_path_set = 0;
    // The location given back is the folder the link leads to, not the link's own path under the
    // add-ons folder.
    EXPECT_EQ(std::string(GUI_SKIN::get_skin_path(0).location), disk);
    EXPECT_TRUE(hx_testing::path_exists(disk + "/viredudi/skin.cfg"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    point_skin_path_here();
}

TEST_F(SkinTree, AGeneratedLevelCarriesItsOwnVersionEvenWhenItIsZero)
{
    // The base's skin.bin is read first and leaves its version 3 in the
    // store; the child's file must say 0, or the next start would find it
    // stale and build it again.
    write_level({"base", 3});
    write_level({"child", 0, "base"});
    GUI_SKIN skin;
    ASSERT_TRUE(load(skin, "base", 1));
    ASSERT_TRUE(load(skin, "child", 1));
    const std::string bin = hx_testing::read_file(skin_dir("child") + "/skin.bin");
    // The last two bytes are the version: the base's 3 carried over would read 0003 here.
    EXPECT_EQ(hx_testing::to_hex(bin.substr(0, 5)), hx_testing::to_hex(hx_testing::hex_bytes("01 0016 0000")));
    EXPECT_TRUE(has_key(settings_text(), "child", 0)) << settings_text();
}

namespace
{
    struct RECOLOUR_CASE
    {
        // The text is written after the key as it stands, so a case can also try a value that is
        // not a valid colour.
        const char* setting;  // null: no recolour_skin_to
        bool tinted;
        const char* why;
    };
    void PrintTo(const RECOLOUR_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }
    const RECOLOUR_CASE recolour_cases[] = {
        {nullptr, false, "no key: the images as drawn"},
        {"#FFFF0000", true, "a hash and eight hex digits"},
        {"red", true, "no hash: colour 0"},
    };

    class SkinTreeRecolour : public SkinTree, public ::testing::WithParamInterface<RECOLOUR_CASE>
    {
    };
}

TEST_P(SkinTreeRecolour, RecolourSkinToTintsTheStyleSetsImages)
{
    const RECOLOUR_CASE& c = GetParam();
    SCOPED_TRACE(c.why);
    LEVEL level{"viredudi", 2};
    if (c.setting)
        level.extra_settings = std::string("recolour_skin_to\n\t") + c.setting + "\n";
    write_level(level);
    // The style set is added after write_level has made its folder. $HERE stands for the folder of
    // the .ss file, which is why btn.png is put beside it.
    hx_testing::write_file(skin_dir("viredudi") + "/style_sets/button.ss",
                           "name\n\tBUTTON\nimage_filename\n\tbtn\nimage_path\n\t$HERE\n");
    png(skin_dir("viredudi") + "/style_sets/btn.png", 4, 4, 0xFF0000FF);

    GUI_SKIN skin;
    ASSERT_TRUE(load(skin, "viredudi", 1));
    WM_STYLE_SET* button = GUI_SKIN::get_style_set("BUTTON", nullptr, nullptr);
    ASSERT_STREQ(button->name, "BUTTON");
    // The set's images may not have been cut up by the load itself, so they are made here when the
    // flag says they are still to come.
    if (!button->runtime_loaded)
        button->load_runtime_image_cache();
    ASSERT_NE(button->runtime_boxes[0], nullptr);
    ASSERT_NE(button->runtime_boxes[0]->mid_mid, nullptr);
    // The whole 4x4 image is one colour, so any pixel of the middle piece would do as a sample.
    const uint32_t shown = button->runtime_boxes[0]->mid_mid->row(2)[2].argb;
    // Only a difference from the colour drawn, 0xFF0000FF, is checked, not the exact tint. Without
    // the setting the pixel must come out unchanged.
    EXPECT_EQ(shown != 0xFF0000FFu, c.tinted) << std::hex << shown;
    EXPECT_EQ(WM_PAGE_TOOL_MANAGER::styleset_image_cache().no_custom_copies, 0);
}
INSTANTIATE_TEST_SUITE_P(Cases, SkinTreeRecolour, ::testing::ValuesIn(recolour_cases));

// A base skin's skin.bin that no longer serves when the chain is built
// (its fonts' folder gone, or the file cut short) is made again over its
// own bases' records alone: the chain's files are then those written when
// that file is missing, without a record the base's sources no longer
// hold and with its own base's records.
TEST_F(SkinTree, ABaseSkinFileMadeAgainIsTheFileItsSourcesMake)
{
    const std::string skins = root + "/data/skins";
    const std::string base_file = skin_dir("base") + "/skin.bin";
    const std::string shared_fonts = root + "/data/fonts";
    const struct
    {
        const char* why;
        // Spoils the base's skin.bin, or what it depends on, after the first build and before the
        // second.
        std::function<void()> damage;
    } cases[] = {
        {"its fonts' folder gone",
         [&] {
             std::filesystem::create_directory(shared_fonts);
             // The font is moved to the data folder before the skin's own folder goes, so that a
             // build from the sources still finds one and only the old skin.bin is out of date.
             std::filesystem::copy_file(skin_dir("base") + "/fonts/Sans_base.otf", shared_fonts + "/Sans_base.otf");
             std::filesystem::remove_all(skin_dir("base") + "/fonts");
         }},
        {"its file cut short",
         [&] {
             const std::string whole = hx_testing::read_file(base_file);
             // Just the last 8 bytes are dropped, so the file still begins as a whole one does and
             // the damage shows only when reading reaches its end.
             hx_testing::write_file(base_file, whole.substr(0, whole.size() - 8));
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Each case damages the tree, so the next one starts from empty folders. The shared fonts
        // go too, or the font put there by the first case would serve the second.
        std::filesystem::remove_all(skins);
        std::filesystem::remove_all(shared_fonts);
        std::filesystem::create_directory(skins);
        write_level({"root", 1});
        write_level({"base", 1, "root"});
        write_level({"child", 1, "base"});
        // A style set that is in the first skin.bin but whose source is deleted before the second
        // build. If the rebuild kept records read from the old file, this name would still be in
        // the new one.
        const std::string gone_set = skin_dir("base") + "/style_sets/gone.ss";
        hx_testing::write_file(gone_set, "name\n\tSET_Gone\nimage_filename\n\tnone\nimage_path\n\t$HERE\n");
        // Stands for a new start of the program: an empty store, shared state reset and a fresh
        // GUI_SKIN, so that the files on disk are all that carries over.
        auto rebuild_child = [&] {
            WM_PAGE_TOOL_MANAGER::get_instance()->clear();
            reset_shared_state();
            GUI_SKIN skin;
            return load(skin, "child", 1);
        };
        ASSERT_TRUE(rebuild_child()) << "the first files";
        ASSERT_NE(hx_testing::read_file(base_file).find("SET_Gone"), std::string::npos);

        std::filesystem::remove(gone_set);
        c.damage();
        const std::string aside = root + "/aside";
        std::filesystem::remove_all(aside);
        // The damaged tree is saved before the rebuild changes it, so that the second run starts
        // from exactly the same sources.
        std::filesystem::copy(skins, aside, std::filesystem::copy_options::recursive);
        ASSERT_TRUE(rebuild_child()) << "over the base's file";
        const std::string base_made = hx_testing::read_file(base_file);
        const std::string child_made = hx_testing::read_file(skin_dir("child") + "/skin.bin");

        // The same sources at the same place (the files name their
        // folders), the base's file missing.
        std::filesystem::remove_all(skins);
        std::filesystem::copy(aside, skins, std::filesystem::copy_options::recursive);
        // The one difference between the two runs: here the base's file is missing, there it was
        // present but no longer usable.
        std::filesystem::remove(base_file);
        ASSERT_TRUE(rebuild_child()) << "without the base's file";
        const std::string base_clean = hx_testing::read_file(base_file);
        EXPECT_EQ(base_clean.find("SET_Gone"), std::string::npos);
        EXPECT_NE(base_clean.find("GAP_root"), std::string::npos) << "the root's records";

        EXPECT_EQ(base_made.size(), base_clean.size());
        // Compared inside EXPECT_TRUE so that a failure does not print two binary files; the size
        // check above gives a first hint instead.
        EXPECT_TRUE(base_made == base_clean) << "the base's file made again differs";
        EXPECT_TRUE(child_made == hx_testing::read_file(skin_dir("child") + "/skin.bin"))
            << "the child's file differs";
    }
}

// A skin may come from outside: its records reach only its own folder and
// its base skin's (a skin built on a base legitimately names the base's
// files), never another skin's folder nor, through a link inside the skin,
// anything outside it. Whether built from sources or read from skin.bin.
TEST_F(SkinTree, ASkinsRecordsReachOnlyItsOwnAndItsBasesFolders)
{
    write_level({"base", 1});
    LEVEL child{"child", 1, "base"};
    child.parts = skin_tree::ALL & ~skin_tree::FONTS;  // the base's fonts
    write_level(child);
    write_level({"other", 1});
    const std::string sets = skin_dir("child") + "/style_sets/";
    const struct
    {
        const char* name;
        std::string image_path;
        // Whether the set may load its image. The record itself is expected in every case.
        bool has_images;
    } style_sets[] = {
        {"OWN", "$APPDATA/skins/child/images", true},
        {"INHERITED", "$APPDATA/skins/base/images", true},
        {"BORROWED", "$APPDATA/skins/other/images", false},
        {"CLIMBING", "$APPDATA/skins/child/../other/images", false},
        {"ABSOLUTE", "$ROOT0" + skin_dir("other") + "/images", false},
        {"THROUGH_A_LINK", "$APPDATA/skins/child/images/linked", false},
    };
    for (const auto& set : style_sets)
        hx_testing::write_file(sets + set.name + ".ss", std::string("name\n\t") + set.name +
                                                            "\nimage_filename\n\tlogo\nimage_path\n\t" +
                                                            set.image_path + "\n");
    // An image folder inside the skin that is a link to a folder outside:
    // its list is not read, so the record it would give is not there.
    const std::string outside = root + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    // The list and its picture are both valid, so the record would appear if the link were
    // followed.
    hx_testing::write_file(outside + "/outside.cfg", "OUTSIDE_PICTURE\n\tlogo\n");
    png(outside + "/logo.png", 2, 2, 0xFF0000FF);
    ASSERT_EQ(symlink(outside.c_str(), (skin_dir("child") + "/images/linked").c_str()), 0);

    // The order matters: the first pass writes the skin.bin that the second one reads. The limits
    // must hold again on reading, since the file still holds the paths as they were recorded.
    for (const uint8_t rebuild : {1, 0})
    {
        SCOPED_TRACE(rebuild ? "built from the sources" : "read from skin.bin");
        WM_PAGE_TOOL_MANAGER* store = WM_PAGE_TOOL_MANAGER::get_instance();
        store->clear();
        reset_shared_state();
        GUI_SKIN skin;
        ASSERT_TRUE(load(skin, "child", rebuild));
        for (const auto& set : style_sets)
        {
            const WM_STYLE_SET* found = store->find_style_set(set.name, nullptr);
            // A refused path costs the set its images, not its record: the set is still found by
            // name.
            ASSERT_NE(found, nullptr) << set.name;
            EXPECT_EQ(found->runtime_boxes[0] != nullptr, set.has_images) << set.name;
        }
        const WM_PTM_IMAGE_INFO* logo = store->find_image("LOGO_base", nullptr);
        ASSERT_NE(logo, nullptr);
        EXPECT_NE(logo->image, nullptr) << "the base's image";
        EXPECT_EQ(store->find_image("OUTSIDE_PICTURE", nullptr), nullptr) << "the linked folder was read";
        const WM_PTM_FONT_INFO* font = store->find_font("Sans_base", nullptr);
        ASSERT_NE(font, nullptr);
        // The child was written without fonts, so a loaded slot shows that a file in the base's
        // folder may be used.
        EXPECT_GE(font->slot, 0) << "the base's font";
    }
}

// The folders a skin's records may name: its own, then its bases'.
TEST_F(SkinTree, TheSkinFoldersFollowTheBaseChain)
{
    write_level({"base", 1});
    write_level({"child", 1, "base"});
    // Names itself as its base: the walk must end and list the folder once. The next one names a
    // base that does not exist, which adds no folder.
    write_level({"loop", 1, "loop"});
    write_level({"lost", 1, "absent"});
    DISK_MANAGER skins;
    ASSERT_TRUE(skins.set_path((root + "/data/skins").c_str()));
    const struct
    {
        const char* skin;
        std::vector<std::string> folders;
    } cases[] = {
        {"child", {"child", "base"}},
        {"base", {"base"}},
        {"loop", {"loop"}},
        {"lost", {"lost"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.skin);
        // A copy, because move_down changes the object it is called on and "skins" is needed
        // unchanged for skin_folders and the next case.
        DISK_MANAGER folder(skins);
        ASSERT_TRUE(folder.move_down(c.skin, 0, 0));
        std::vector<std::string> found;
        for (const DISK_MANAGER& level : GUI_SKIN::skin_folders(skins, folder))
            found.emplace_back(level.get_directory_name());
        // The order is compared too: the skin's own folder comes first, then its base's.
        EXPECT_EQ(found, c.folders);
    }
}

// A skin made again from its sources reads its own folders only: a folder
// inside it that is a link (to fonts, style sets or lists elsewhere) is
// refused, as a linked file is, and the skin is made from what is left.
TEST_F(SkinTree, LinkedFoldersInASkinsSourcesAreNotFollowed)
{
    const std::string outside = root + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    for (const char* sub : {"/fonts", "/sets", "/lists"})
        ASSERT_EQ(mkdir((outside + sub).c_str(), 0755), 0);
    hx_testing::write_file(outside + "/fonts/Outside.otf", hx_testing::read_file(skin_tree::FREESANS));
    hx_testing::write_file(outside + "/sets/outside.ss",
                           "name\n\tOUTSIDE_SET\nimage_filename\n\tnone\nimage_path\n\t$HERE\n");
    hx_testing::write_file(outside + "/lists/outside.cfg", "OUTSIDE_CONSTANT\n\t9\n");

    const struct
    {
        const char* why;
        // The part is not written at all, so that the link can take its name. With 0 the skin is
        // complete and the link is an extra folder inside a real one.
        unsigned left_out;     // the part replaced by a link
        const char* link;      // where in the skin, relative to its folder
        const char* target;    // under outside
        // The beginning of a store_snapshot line: "font Outside" matches "font Outside loaded" as
        // well as "font Outside none".
        const char* record;    // what the outside folder would have given
    } cases[] = {
        {"the fonts folder", skin_tree::FONTS, "fonts", "/fonts", "font Outside"},
        {"a folder among the style sets", 0, "style_sets/more", "/sets", "set OUTSIDE_SET"},
        {"a folder among the constants", 0, "constants/more", "/lists", "constant OUTSIDE_CONSTANT"},
        {"the constants folder", skin_tree::CONSTANTS, "constants", "/lists", "constant OUTSIDE_CONSTANT"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Removes the link left by the previous case without following it, so the outside folders
        // remain for the next case.
        std::filesystem::remove_all(skin_dir("linked"));
        LEVEL level{"linked", 1};
        level.parts = skin_tree::ALL & ~c.left_out;
        write_level(level);
        const std::string link = skin_dir("linked") + "/" + c.link;
        ASSERT_EQ(symlink((outside + c.target).c_str(), link.c_str()), 0) << link;

        WM_PAGE_TOOL_MANAGER::get_instance()->clear();
        reset_shared_state();
        GUI_SKIN skin;
        // The result is not checked, because a skin without a base that lacks its fonts or
        // constants may be refused. What counts is that nothing from outside reached the store.
        load(skin, "linked", 1);
        for (const std::string& line : store_snapshot())
            EXPECT_EQ(line.rfind(c.record, 0), std::string::npos) << "read through the link: " << line;
    }
}

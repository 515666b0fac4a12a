// The default skin "viredudi" holds every name the launcher's road looks up,
// built from its sources as a generation builds it and read from the
// skin.bin the build made; every ".ss" file reads whole; a normal load
// opens no image file; two generations give the same skin.bin.
#include "launcher/tests/skin_data_fixture.h"

#include "tarn_libs/modules/code/image_box.h"
#include "tarn_libs/platform/code/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
    using skin_data::APPDATA;

    // Every style set that the launcher's pages, dialogs and the toolkit's
    // controls look up with the prefixes the launcher uses.
    std::vector<std::string> style_set_names()
    {
        std::vector<std::string> names = {
            "HINT", "BLANK", "DIALOG_BACKGROUND", "DIALOG_BACKGROUND_CONFIRM", "DIALOG_BACKGROUND_WARNING",
            "DIALOG_BACKGROUND_ERROR", "DIALOG_TITLE", "DIALOG_BUTTON_ACKNOWLEDGE", "DIALOG_BUTTON_CANCEL",
            "DIALOG_BUTTON_NEGATIVE_ACTION", "DIALOG_BUTTON_POSITIVE_ACTION", "DIALOG_BUTTON_NORMAL",
            "DIALOG_BUTTON_HELP", "DIALOG_BUTTON_NEXT", "DIALOG_BUTTON_BACK", "DIALOG_CHECK_BOX", "DIALOG_LABEL",
            "DIALOG_LAYOUT_GRID", "DIALOG_PROGRESS_BAR", "DIALOG_DESCRIPTION", "FLOATING_MENU_POPUP",
            "FLOATING_MENU_TITLE", "FLOATING_MENU_ITEM", "FLOATING_MENU_ITEM_ALTERNATE", "FLOATING_MENU_SEPARATOR",
            "PANEL_BACKGROUND", "PANEL_BACKGROUND_EXTENDED", "DIALOG_PANEL_FRAME_BACKGROUND",
            "DIALOG_PANEL_FRAME_TOP_NO_TABS_FIRST", "DIALOG_PANEL_FRAME_TOP_NO_TABS_MID",
            "DIALOG_PANEL_FRAME_TOP_NO_TABS_LAST", "DIALOG_PANEL_FRAME_TITLE", "DIALOG_PANEL_FRAME_CENTRE",
            "DIALOG_PANEL_FRAME_BOTTOM_FIRST", "DIALOG_PANEL_FRAME_BOTTOM_MID", "DIALOG_PANEL_FRAME_BOTTOM_LAST",
            "DIALOG_PROFILE_GRID", "DIALOG_PROFILE_GRID_REPORT", "DIALOG_PROFILE_SCROLLBAR",
            "DIALOG_PROFILE_TITLE_ONLY", "DIALOG_PROFILE_LABEL", "DIALOG_PROFILE_ENTRY"};
        for (const char* prefix : {"", "DIALOG_MESSAGE_", "DIALOG_DESCRIPTION_", "DIALOG_PANEL_FRAME_TITLE_"})
            for (const char* part : {"BACKGROUND", "WORD", "WORD_BOLD", "WORD_ITALIC", "WORD_BOLD_ITALIC", "GRID",
                                     "SCROLLBAR", "INFO", "SEPARATOR", "BUTTON"})
                names.push_back(std::string(prefix) + "TEXT_BOX_" + part);
        return names;
    }

    // Constants the launcher divides or lays out by: none may be 0 (or
    // missing, which reads as 0).
    const char* const CONSTANT_NAMES[] = {
        "MESSAGE_BOX_WIDTH", "MESSAGE_BOX_HEIGHT", "DIALOG_DEFAULT_CONTROL_WIDTH", "DIALOG_DEFAULT_CONTROL_HEIGHT",
        "DIALOG_AUTO_RESIZE_X_AMOUNT", "DIALOG_AUTO_RESIZE_Y_AMOUNT", "MESSAGE_BOX_PLEASE_WAIT_ANIMATION_FRAME_COUNT",
        "MESSAGE_BOX_PLEASE_WAIT_ANIMATION_FRAME_RATE", "LAUNCHER_PANEL_ROW_HEIGHT", "MIDDLE_AREA_PANEL_Y_SPACING",
        "DIALOG_PANEL_FRAME_MAIN_TAB_START_X", "DIALOG_PANEL_FRAME_MAIN_TAB_X_GAP", "DIALOG_PANEL_FRAME_SUB_TAB_START_X",
        "DIALOG_PANEL_FRAME_SUB_TAB_X_GAP", "DIALOG_PANEL_FRAME_ICON_BAR_WIDTH", "DIALOG_PROFILE_ROW_HEIGHT",
        "DIALOG_PROFILE_PICTURE_IMAGE_BORDER_SIZE"};

    const char* const IMAGE_NAMES[] = {"BACKGROUND", "APP_LOGO", "PLEASE_WAIT_ANIMATION", "ARROW_UP", "ARROW_DOWN",
                                       "ARROW_LEFT", "ARROW_RIGHT", "ARROW_UP_DISABLED", "ARROW_DOWN_DISABLED",
                                       "ARROW_LEFT_DISABLED", "ARROW_RIGHT_DISABLED"};

    const char* const FONT_NAMES[] = {"FreeSans", "FreeSansBold", "FreeSansOblique", "FreeSansBoldOblique"};

    // The run-time boxes (by their suffix) that a style set's control
    // draws; a missing one draws the control in plain colours.
    const std::map<std::string, std::vector<int>>& required_boxes()
    {
        // Indexes into WM_STYLE_SET::runtime_boxes: 0 bare, 1 _up, 2 _down,
        // 3 _disabled, 4 _over, 5.._8 _active_*, 9 _highlighted, 14 _empty,
        // 15 _full, 16 _bar, 19.._22 _slider_*.
        static const std::map<std::string, std::vector<int>> boxes = [] {
            std::map<std::string, std::vector<int>> table = {
                {"HINT", {0}},
                {"DIALOG_BACKGROUND", {0}},
                {"DIALOG_BACKGROUND_CONFIRM", {0}},
                {"DIALOG_BACKGROUND_WARNING", {0}},
                {"DIALOG_BACKGROUND_ERROR", {0}},
                {"DIALOG_CHECK_BOX", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                {"DIALOG_PROGRESS_BAR", {14, 15}},
                {"FLOATING_MENU_POPUP", {0}},
                {"FLOATING_MENU_SEPARATOR", {0}},
                {"DIALOG_PANEL_FRAME_BACKGROUND", {0}},
                {"DIALOG_PROFILE_TITLE_ONLY", {0}},
                {"DIALOG_PROFILE_SCROLLBAR", {16, 19, 20, 21, 22}},
            };
            for (const char* kind : {"ACKNOWLEDGE", "CANCEL", "NEGATIVE_ACTION", "POSITIVE_ACTION", "NORMAL", "HELP",
                                     "NEXT", "BACK"})
                table[std::string("DIALOG_BUTTON_") + kind] = {1, 2, 3, 4, 9};
            for (const char* prefix : {"", "DIALOG_MESSAGE_", "DIALOG_DESCRIPTION_", "DIALOG_PANEL_FRAME_TITLE_"})
            {
                table[std::string(prefix) + "TEXT_BOX_SCROLLBAR"] = {16, 19, 20, 21, 22};
                table[std::string(prefix) + "TEXT_BOX_SEPARATOR"] = {0};
            }
            return table;
        }();
        return boxes;
    }

    // Every name resolves in the store, to something usable.
    void expect_complete_skin(const char* how)
    {
        WM_PAGE_TOOL_MANAGER& store = *WM_PAGE_TOOL_MANAGER::get_instance();
        SCOPED_TRACE(how);
        for (const std::string& name : style_set_names())
        {
            const WM_STYLE_SET* set = store.find_style_set(name.c_str(), nullptr);
            ASSERT_NE(set, nullptr) << "style set " << name;
            EXPECT_GE(set->font, 0) << name << ": its font is not loaded";
            const auto wanted = required_boxes().find(name);
            if (wanted == required_boxes().end())
                continue;
            for (int box : wanted->second)
                EXPECT_TRUE(set->runtime_boxes[box] && set->runtime_boxes[box]->are_images_valid())
                    << name << ": run-time box " << box << " has no images";
        }
        for (const char* name : CONSTANT_NAMES)
        {
            const WM_PTM_CONSTANT_INFO* constant = store.find_constant(name, nullptr);
            ASSERT_NE(constant, nullptr) << "constant " << name;
            EXPECT_GT(constant->value, 0) << name;
        }
        for (const char* name : IMAGE_NAMES)
        {
            const WM_PTM_IMAGE_INFO* image = store.find_image(name, nullptr);
            ASSERT_NE(image, nullptr) << "image " << name;
            ASSERT_NE(image->image, nullptr) << name << ": its file did not load";
            EXPECT_GT(image->image->width, 0) << name;
        }
        for (const char* name : FONT_NAMES)
        {
            const WM_PTM_FONT_INFO* font = store.find_font(name, nullptr);
            ASSERT_NE(font, nullptr) << "font " << name;
            EXPECT_GE(font->slot, 0) << name << " did not load";
        }
        // The skin loader refuses a skin with an empty colour table.
        EXPECT_GT(store.colours.count, 0);

        // Sizes the launcher relies on: window 0 is 800 x 500, and both
        // please-wait strips are twelve equal frames.
        const IMAGE& background = *store.find_image("BACKGROUND", nullptr)->image;
        EXPECT_EQ(background.width, 800);
        EXPECT_EQ(background.height, 500);
        const IMAGE& strip = *store.find_image("PLEASE_WAIT_ANIMATION", nullptr)->image;
        const int16_t frames = store.find_constant("MESSAGE_BOX_PLEASE_WAIT_ANIMATION_FRAME_COUNT", nullptr)->value;
        EXPECT_EQ(strip.width % frames, 0);
        EXPECT_EQ(strip.width / frames, strip.height) << "square frames";
    }

    TEST(ViredudiSkin, EveryNameResolvesWhenBuiltFromTheSources)
    {
        APPDATA appdata(skin_data::staged_data());
        skin_data::build_from_sources(APPDATA::skin_folder());
        expect_complete_skin("built from the staged sources");
    }

    TEST(ViredudiSkin, EveryNameResolvesInTheBuiltSkinBin)
    {
        if (!skin_data::staged_skin_bin_exists())
            GTEST_SKIP() << "the build made no skin.bin (no skin_gen target in this tree)";
        APPDATA appdata(skin_data::staged_data());
        DISK_MANAGER skin = APPDATA::skin_folder();
        WM_PAGE_TOOL_MANAGER& store = *WM_PAGE_TOOL_MANAGER::get_instance();
        ASSERT_TRUE(store.load(skin, "skin.bin"));
        EXPECT_EQ(store.internal_version, skin_data::internal_version(skin));
        expect_complete_skin("read from skin.bin");
    }

    // The splash loads "skins/viredudi/fonts/<font_name>.otf" before the
    // skin; a skin without fonts falls back on "fonts" of $APPDATA. Both
    // hold the four styles, which load, and the fonts' copyright file.
    TEST(ViredudiSkin, TheFontsAreStagedWithTheirCopyright)
    {
        APPDATA appdata(skin_data::staged_data());
        DISK_MANAGER skin = APPDATA::skin_folder();
        CONFIG_FILE config("skin.cfg", 1, FOLDER_BASE, 0);
        char font_name[CONFIG_FILE::VALUE_SIZE] = {};
        ASSERT_TRUE(config.read(skin, "font_name", font_name));
        EXPECT_STREQ(font_name, "FreeSans");

        for (const std::string& folder : {skin_data::staged_skin() + "/fonts", skin_data::staged_data() + "/fonts"})
        {
            DISK_MANAGER fonts;
            ASSERT_TRUE(fonts.set_path(folder.c_str())) << folder;
            for (const char* name : FONT_NAMES)
            {
                const std::string file = std::string(name) + ".otf";
                const int8_t slot = FONT_MANAGER::get_instance()->load_font(file.c_str(), -1, &fonts);
                EXPECT_GE(slot, 0) << folder << "/" << file;
                if (slot >= 0)
                    FONT_MANAGER::get_instance()->free_font(slot);
            }
            const std::string copyright = hx_testing::read_file(folder + "/copyright");
            EXPECT_NE(copyright.find("GPL-3"), std::string::npos) << folder << "/copyright";
        }
    }

    // A file whose read stops early is stored all the same, with whatever
    // it had read: here every file must read whole, each name once.
    TEST(ViredudiSkin, EveryStyleSetFileReadsWhole)
    {
        APPDATA appdata(skin_data::staged_data());
        DISK_MANAGER skin = APPDATA::skin_folder();
        skin_data::build_from_sources(skin);
        WM_PAGE_TOOL_MANAGER& store = *WM_PAGE_TOOL_MANAGER::get_instance();
        ASSERT_NE(store.default_style_set, nullptr);

        std::map<std::string, std::string> files_by_name;
        const std::filesystem::path root = skin_data::source_skin() + "/style_sets";
        int count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        {
            if (entry.path().extension() != ".ss")
                continue;
            ++count;
            DISK_MANAGER folder;
            ASSERT_TRUE(folder.set_path(entry.path().parent_path().c_str()));
            CONFIG_FILE file(entry.path().filename().c_str(), 1, FOLDER_BASE, 0);
            WM_STYLE_SET set;
            const bool is_default = entry.path().filename() == "default.ss";
            EXPECT_TRUE(set.read_from_config_file(file, WM_PAGE_TOOL_MANAGER::style_set_read_find_font, &store,
                                                  folder, is_default ? nullptr : store.default_style_set))
                << entry.path();
            ASSERT_NE(set.name, nullptr) << entry.path();
            const auto [other, added] = files_by_name.emplace(set.name, entry.path().string());
            EXPECT_TRUE(added) << set.name << " is in " << other->second << " and " << entry.path()
                               << ": the later one would win unseen";
            EXPECT_NE(set.font, -1) << entry.path() << ": its font is not one of the skin's";
        }
        EXPECT_EQ(static_cast<int32_t>(files_by_name.size()), store.style_sets.count);
        EXPECT_GT(count, 0);
    }

    // A normal start reads only skin.bin and the fonts: a data folder that
    // holds nothing else gives the whole skin, every image from the file.
    TEST(ViredudiSkin, ANormalLoadNeedsNoImageFile)
    {
        if (!skin_data::staged_skin_bin_exists())
            GTEST_SKIP() << "the build made no skin.bin (no skin_gen target in this tree)";
        const std::string data = hx_testing::make_temp_dir("bare") + "/data";
        const std::string skin = data + "/skins/viredudi";
        std::filesystem::create_directories(skin);
        std::filesystem::copy(skin_data::staged_skin() + "/skin.bin", skin + "/skin.bin");
        std::filesystem::copy(skin_data::staged_skin() + "/skin.cfg", skin + "/skin.cfg");
        std::filesystem::copy(skin_data::staged_skin() + "/fonts", skin + "/fonts");

        APPDATA appdata(data);
        DISK_MANAGER folder = APPDATA::skin_folder();
        ASSERT_TRUE(WM_PAGE_TOOL_MANAGER::get_instance()->load(folder, "skin.bin"));
        expect_complete_skin("read from skin.bin beside no image file");
    }

    // What a generation does (the skin loader's build, then the store's
    // save), in a child process each time, so nothing of one run (font
    // slots, cached images) reaches the other.
    std::string generate_skin_bin(const std::string& name)
    {
        const std::string data = skin_data::copy_of_staged_data(name, false);
        const hx_testing::CHILD_RESULT child = hx_testing::run_in_child([&] {
            APPDATA appdata(data);
            DISK_MANAGER skin = APPDATA::skin_folder();
            skin_data::build_from_sources(skin);
            const bool saved = WM_PAGE_TOOL_MANAGER::get_instance()->save(skin, "skin.bin",
                                                                         skin_data::internal_version(skin));
            std::_Exit(saved ? 0 : 1);
        });
        EXPECT_EQ(child.status, 0) << child.output;
        return hx_testing::read_file(data + "/skins/viredudi/skin.bin");
    }

    TEST(ViredudiSkin, GeneratingTwiceGivesTheSameSkinBin)
    {
        const std::string first = generate_skin_bin("first");
        const std::string second = generate_skin_bin("second");
        ASSERT_GT(first.size(), 1000u);
        EXPECT_TRUE(first == second) << "sizes " << first.size() << " and " << second.size();
    }
}

// Small skin trees for the skin loader's tests: a program folder of its own
// per test (<root>/bin, application data in <root>/data, skins in
// <root>/data/skins), skins written level by level with tiny PNGs and a
// free font, and the caller's settings file in <root>/settings.
#pragma once

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace skin_tree
{
    // An absolute path on the machine that runs the tests. write_level copies this file into each
    // level that has FONTS.
    const char* const FREESANS = "/usr/share/fonts/opentype/freefont/FreeSans.otf";

    // The parts of a skin level; a test leaves some out.
    enum PARTS : unsigned
    {
        // One bit per part, so sets combine with | and a test drops one with ALL & ~CONSTANTS, 63
        // - 8 = 55. A new part needs the next free bit, 64, and ALL raised to 127.
        SETTINGS = 1,
        FONTS = 2,
        STYLE_SETS = 4,
        CONSTANTS = 8,
        IMAGES = 16,
        COLOURS = 32,
        ALL = 63
    };

    struct LEVEL
    {
        // Not explicit, so a test can pass write_level a braced list such as {"viredudi", 7,
        // "base"}. The other fields are set on a named LEVEL afterwards.
        LEVEL(std::string level_name, unsigned level_version = 1, std::string base_name = "")
            : name(std::move(level_name)), version(level_version), base(std::move(base_name))
        {
        }

        std::string name;
        unsigned version = 1;
        std::string base;  // base_skin_folder, none when empty
        unsigned parts = ALL;
        uint32_t arrow_colour = 0xFFFF0000;
        // Pasted in as it stands ahead of base_skin_folder, so it must end with a newline or that
        // key would run on from its last line.
        std::string extra_settings;  // more skin.cfg lines
    };

    // Fixture whose tree belongs to one test, while the base folder, skin path, image caches and
    // fonts it touches are shared by the whole process. That is why SetUp and TearDown both reset
    // shared state.
    class SkinTree : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char resolved[4096];
            const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string label = std::string(test->test_suite_name()) + "_" + test->name();
            // Parameterised tests have slashes in their names, which would read as folders in the
            // path: "Load/SkinTree_Works/0" becomes "Load_SkinTree_Works_0".
            for (char& c : label)
                if (c == '/')
                    c = '_';
            const std::string made = hx_testing::make_temp_dir("skin_tree_" + label);
            // Absolute and without symbolic links, so that paths built from root can be compared
            // as text with those a program prints.
            root = realpath(made.c_str(), resolved);
            // A parent must come before its child, because mkdir makes one level at a time.
            for (const char* folder : {"/bin", "/data", "/data/skins", "/settings"})
                mkdir((root + folder).c_str(), 0755);
            DISK_MANAGER::set_base_folder_for_tests((root + "/bin").c_str());
            point_skin_path_here();
            // Made on FOLDER_BASE, then moved to the settings folder. settings_text and
            // forget_settings spell out the same path, so the file name must change in all of them
            // together.
            settings = std::make_unique<CONFIG_FILE>("launcher.cfg", 1, FOLDER_BASE, 0);
            EXPECT_TRUE(settings->folder.set_path((root + "/settings").c_str()));
            reset_shared_state();
        }

        void TearDown() override
        {
            // The caches are emptied while the tree's base folder is still set. The settings
            // object is a member, so it lives on until the fixture itself is destroyed, after this
            // method.
            reset_shared_state();
            WM_PAGE_TOOL_MANAGER::get_instance()->clear();
            DISK_MANAGER::set_base_folder_for_tests(nullptr);
        }

        static void reset_shared_state()
        {
            WM_STYLE_SET::cache_flags = 1;
            WM_PAGE_TOOL_MANAGER::styleset_image_cache().soft_clear();
            WM_PAGE_TOOL_MANAGER::non_styleset_image_cache().soft_clear();
            WM_PAGE_TOOL_MANAGER::styleset_image_cache().free_unreferenced = 0;
            WM_PAGE_TOOL_MANAGER::non_styleset_image_cache().free_unreferenced = 0;
            // A load confines the store to the skin's folders; later tests
            // open images elsewhere.
            WM_PAGE_TOOL_MANAGER::confine_to({});
            FONT_MANAGER::get_instance()->free_font(-1);
        }

        // The skin path belongs to the class and not to one GUI_SKIN, so it must be set before
        // load(), which passes a bare skin name.
        void point_skin_path_here()
        {
            DISK_MANAGER skins;
            EXPECT_TRUE(skins.set_path((root + "/data/skins").c_str()));
            GUI_SKIN::set_skin_path(skins);
        }

        std::string skin_dir(const std::string& name) const { return root + "/data/skins/" + name; }

        static void png(const std::string& path, int w, int h, uint32_t colour)
        {
            IMAGE image(static_cast<int16_t>(w), static_cast<int16_t>(h));
            image.clear(COLOUR(colour), 1);
            image.fill_rect(0, 0, 0, 0, COLOUR(0xFF010203), 0);  // a marked corner
            // The path must contain a slash: "/a/b/up.png" splits into "/a/b" and "up.png", but
            // without one the whole text would serve as both folder and file.
            const size_t slash = path.rfind('/');
            DISK_MANAGER folder;
            ASSERT_TRUE(folder.set_path(path.substr(0, slash).c_str()));
            std::string file = path.substr(slash + 1);
            DATA_FILE* data = folder.open_data_file(file.data(), FILE_MODE_WRITE, BYTEORDER_LITTLE);
            ASSERT_NE(data, nullptr) << path;
            // EXPECT and not ASSERT, so that a failed save still reaches the close below.
            EXPECT_TRUE(image.save_png(data));
            DISK_MANAGER::close(data);
        }

        // One level: a default and a HINT style set, a font, one constant,
        // colour and image per level (named after it) and a shared name
        // that the level above overrides.
        void write_level(const LEVEL& level)
        {
            const std::string dir = skin_dir(level.name);
            // The result is ignored, so a level can be written again over itself; files of parts
            // left out the second time stay in place.
            mkdir(dir.c_str(), 0755);
            if (level.parts & SETTINGS)
            {
                std::string cfg = "internal_version\n\t" + std::to_string(level.version) + "\nname\n\t" + level.name +
                                  "\n" + level.extra_settings;
                // With no base the key is left out altogether, not written with an empty value.
                if (!level.base.empty())
                    cfg += "base_skin_folder\n\t" + level.base + "\n";
                hx_testing::write_file(dir + "/skin.cfg", cfg);
            }
            if (level.parts & FONTS)
            {
                mkdir((dir + "/fonts").c_str(), 0755);
                hx_testing::write_file(dir + "/fonts/Sans_" + level.name + ".otf", hx_testing::read_file(FREESANS));
            }
            if (level.parts & STYLE_SETS)
            {
                mkdir((dir + "/style_sets").c_str(), 0755);
                hx_testing::write_file(dir + "/style_sets/default.ss",
                                       "name\n\tDEFAULT\nimage_filename\n\tnone\nimage_path\n\t$HERE\n");
                hx_testing::write_file(dir + "/style_sets/hint.ss",
                                       "name\n\tHINT\nimage_filename\n\tnone\nimage_path\n\t$HERE\n"
                                       "fg_colour\n\t#FF123456\n");
                // The two sets above have the same names in every level, this one differs. A level
                // called "default" or "hint" would overwrite one of them here.
                hx_testing::write_file(dir + "/style_sets/" + level.name + ".ss",
                                       "name\n\tSET_" + level.name + "\nimage_filename\n\tnone\nimage_path\n\t$HERE\n");
            }
            if (level.parts & CONSTANTS)
            {
                mkdir((dir + "/constants").c_str(), 0755);
                // SHARED holds the version, so its value tells which level won: with base at 2 and
                // viredudi at 7 above it, an override gives 7, while GAP_base comes from the base
                // alone.
                hx_testing::write_file(dir + "/constants/constants.cfg",
                                       "GAP_" + level.name + "\n\t7\nSHARED\n\t" + std::to_string(level.version) + "\n");
            }
            if (level.parts & IMAGES)
            {
                mkdir((dir + "/images").c_str(), 0755);
                hx_testing::write_file(dir + "/images/images.cfg",
                                       "ARROW_UP\n\tup\nLOGO_" + level.name + "\n\tlogo\n");
                // ARROW_UP is a key in every level, so different arrow_colour values show whose
                // image was used.
                png(dir + "/images/up.png", 5, 3, level.arrow_colour);
                png(dir + "/images/logo.png", 2, 2, 0xFF00FF00);
            }
            if (level.parts & COLOURS)
            {
                mkdir((dir + "/colours").c_str(), 0755);
                hx_testing::write_file(dir + "/colours/colours.cfg", "TEXT_" + level.name + "\n\t#FF112233\n");
            }
        }

        // The caller's settings file as written, or "" when there is none.
        std::string settings_text() const
        {
            const std::string path = root + "/settings/launcher.cfg";
            return hx_testing::path_exists(path) ? hx_testing::read_file(path) : std::string();
        }

        // A fresh settings object on the same file, so that a test sees
        // the keys of one load only.
        void forget_settings()
        {
            // Removed before the new object is made, so no old key can be read back. References to
            // the previous settings object are invalid afterwards.
            std::remove((root + "/settings/launcher.cfg").c_str());
            settings = std::make_unique<CONFIG_FILE>("launcher.cfg", 1, FOLDER_BASE, 0);
            EXPECT_TRUE(settings->folder.set_path((root + "/settings").c_str()));
        }

        // Hands back the loader's result unchecked, so that a test can also expect a failure.
        bool load(GUI_SKIN& skin, const char* name, uint8_t rebuild)
        {
            return skin.load(name, *settings, rebuild, nullptr, nullptr, 1);
        }

        std::string root;
        std::unique_ptr<CONFIG_FILE> settings;
    };
}

// GUI_SKIN::get_skin_info: a skin's descriptive settings and its version.
#include "tarn_libs/modules/code/gui/gui_skin.h"

#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Runs GUI_SKIN::get_skin_info on skin.cfg files in temporary folders. SKIN_INFO holds the
    // outputs of one call, and read_skin points a DISK_MANAGER at a folder, makes a fresh
    // CONFIG_FILE and fills the struct. The test goes through a full file, a sparse one and a
    // folder without one, then calls the function directly with null texts on the full folder
    // again.
    struct SKIN_INFO
    {
        bool read = false;
        // The texts start as "unset" so that a buffer the call leaves alone can be told from one
        // it empties.
        char folder_name[256] = "unset";
        char name[256] = "unset";
        char author[256] = "unset";
        char description[256] = "unset";
        char url[256] = "unset";
        char display_version[256] = "unset";
        // Non-zero starts, so a 0 found later must have been written by the call.
        int16_t height = -7, width = -7;
        uint16_t version = 0xBEEF;
    };

    // A failed set_path is recorded but does not stop the helper: gtest's ASSERT macros need a
    // void function, and this one returns a value.
    SKIN_INFO read_skin(const std::string& folder_path)
    {
        DISK_MANAGER folder;
        EXPECT_TRUE(folder.set_path(folder_path.c_str()));
        CONFIG_FILE config("skin.cfg", 0, FOLDER_BASE, 0);
        SKIN_INFO info;
        info.read = GUI_SKIN::get_skin_info(config, folder, info.folder_name, info.name, info.author, info.description,
                                            info.url, info.display_version, info.height, info.width, info.version);
        return info;
    }
}

TEST(GuiSkin, SkinInfoReadsEveryKeyOrItsDefault)
{
    const std::string full = hx_testing::make_temp_dir("skins/viredudi");
    // A key stands on its own line and its value on the next, after a tab.
    hx_testing::write_file(full + "/skin.cfg",
                           "name\n\tViredudi\nauthor\n\tA. Maker\ndescription\n\tThe default skin\nurl\n\twww.example.org\n"
                           "display_version\n\t2.1\ndefault_height\n\t758\ndefault_width\n\t1024\ninternal_version\n\t70000\n");
    SKIN_INFO info = read_skin(full);
    EXPECT_TRUE(info.read);
    // The folder name comes from the path, not from the file, hence the small "v" here and the
    // capital in the name below.
    EXPECT_STREQ(info.folder_name, "viredudi");
    EXPECT_STREQ(info.name, "Viredudi");
    EXPECT_STREQ(info.author, "A. Maker");
    EXPECT_STREQ(info.description, "The default skin");
    EXPECT_STREQ(info.url, "www.example.org");
    EXPECT_STREQ(info.display_version, "2.1");
    EXPECT_EQ(info.height, 758);
    EXPECT_EQ(info.width, 1024);
    // 70000 - 65536 = 4464 is what remains.
    EXPECT_EQ(info.version, 70000 & 0xFFFF) << "kept in 16 bits";

    // Missing keys: empty texts, zeros, "1.0"; the version key is added.
    const std::string sparse = hx_testing::make_temp_dir("skins/sparse");
    hx_testing::write_file(sparse + "/skin.cfg", "name\n\tSparse\n");
    info = read_skin(sparse);
    EXPECT_TRUE(info.read);
    EXPECT_STREQ(info.author, "");
    EXPECT_STREQ(info.display_version, "1.0");
    EXPECT_EQ(info.height, 0);
    EXPECT_EQ(info.version, 0);
    EXPECT_EQ(hx_testing::read_file(sparse + "/skin.cfg"), "name\n\tSparse\ninternal_version\n\t0\n");

    // No skin.cfg: false, zeros, the wanted texts but the display version
    // emptied, and no file made.
    const std::string none = hx_testing::make_temp_dir("skins/none");
    info = read_skin(none);
    EXPECT_FALSE(info.read);
    EXPECT_STREQ(info.folder_name, "");
    EXPECT_STREQ(info.name, "");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.display_version, "unset");
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.version, 0);
    EXPECT_FALSE(hx_testing::path_exists(none + "/skin.cfg"));

    // Only the version wanted: null texts are left alone.
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.set_path(full.c_str()));
    CONFIG_FILE config("skin.cfg", 1, FOLDER_BASE, 0);
    int16_t height, width;
    uint16_t version = 0;
    EXPECT_TRUE(GUI_SKIN::get_skin_info(config, folder, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, height, width,
                                        version));
    // The version still arrives, as 4464, with no text buffer to fill.
    EXPECT_EQ(version, 70000 & 0xFFFF);
}

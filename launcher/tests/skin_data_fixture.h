// The launcher's staged data (<build>/launcher/data) for the tests: the
// folders, a fresh copy in the temporary home that a test may change, and
// the skin store filled from the skin's sources or from its skin.bin, as
// the skin loader fills it.
#pragma once

#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "testing/skin_sources.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace skin_data
{
    inline const std::string& staged_data()
    {
        static const std::string path = LAUNCHER_DATA_PATH;
        return path;
    }

    inline std::string staged_skin()
    {
        return staged_data() + "/skins/viredudi";
    }

    inline bool staged_skin_bin_exists()
    {
        return std::filesystem::is_regular_file(staged_skin() + "/skin.bin");
    }

    // The skin's text sources in the checkout.
    inline std::string source_skin()
    {
        return hx_testing::source_root() + "/launcher/data/skins/viredudi";
    }

    // Points $APPDATA at a data folder for the life of the object: the
    // program's folder becomes a new folder of the temporary home with a
    // link "data" to it, as the launcher's folder holds its "data" (and
    // what the platform creates beside the program stays out of the build
    // tree). The store and the caches are emptied before and after, so
    // tests do not see each other's skin.
    class APPDATA
    {
    public:
        explicit APPDATA(const std::string& data)
        {
            static int made = 0;
            const std::string base = hx_testing::make_temp_dir("program" + std::to_string(++made));
            std::filesystem::remove(base + "/data");
            std::filesystem::create_directory_symlink(data, base + "/data");
            DISK_MANAGER::set_base_folder_for_tests(base.c_str());
            reset_store();
        }
        ~APPDATA()
        {
            reset_store();
            DISK_MANAGER::set_base_folder_for_tests(nullptr);
        }
        APPDATA(const APPDATA&) = delete;
        APPDATA& operator=(const APPDATA&) = delete;

        // The skin's folder under $APPDATA/skins.
        static DISK_MANAGER skin_folder()
        {
            DISK_MANAGER folder;
            EXPECT_TRUE(folder.goto_path(FOLDER_APPLICATION_DATA));
            EXPECT_TRUE(folder.move_down("skins", 0, 0));
            EXPECT_TRUE(folder.move_down("viredudi", 0, 0));
            return folder;
        }

        static void reset_store()
        {
            WM_PAGE_TOOL_MANAGER& store = *WM_PAGE_TOOL_MANAGER::get_instance();
            store.clear();
            delete store.default_style_set;
            store.default_style_set = nullptr;
            WM_STYLE_SET::cache_flags = 1;
            WM_STYLE_SET::cache_ibox_data = 1;
            WM_PAGE_TOOL_MANAGER::styleset_image_cache().soft_clear();
            WM_PAGE_TOOL_MANAGER::non_styleset_image_cache().soft_clear();
            // A skin load confines the store to that skin's folders.
            WM_PAGE_TOOL_MANAGER::confine_to({});
            FONT_MANAGER::get_instance()->free_font(-1);
        }
    };

    // A copy of the staged data (less skin.bin, unless asked) in a new
    // folder "<name>/data" of the temporary home; its path.
    inline std::string copy_of_staged_data(const std::string& name, bool with_skin_bin)
    {
        const std::string data = hx_testing::make_temp_dir(name) + "/data";
        std::filesystem::copy(staged_data(), data, std::filesystem::copy_options::recursive);
        if (!with_skin_bin)
            std::filesystem::remove(data + "/skins/viredudi/skin.bin");
        return data;
    }

    // The skin's "internal_version".
    inline uint16_t internal_version(DISK_MANAGER& skin)
    {
        CONFIG_FILE config("skin.cfg", 1, FOLDER_BASE, 0);
        uint32_t version = 0;
        EXPECT_TRUE(config.read(skin, "internal_version", version, 0));
        return static_cast<uint16_t>(version);
    }

    // The store built from the sources in the skin loader's order: fonts,
    // "default.ss" alone, every ".ss", constants, images, colours.
    inline void build_from_sources(DISK_MANAGER skin)
    {
        EXPECT_EQ(skin_sources::load_from_sources(*WM_PAGE_TOOL_MANAGER::get_instance(), skin), "");
    }
}

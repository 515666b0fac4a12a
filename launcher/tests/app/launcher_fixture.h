// A launcher installation in the test's temporary home: base folder
// "<home>/<name>/launcher" with its "data" folder (the splash pictures
// and, when asked, the skin copied from the staged data), the platform
// pointed at it.
#pragma once

#include "launcher/code/launcher.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "testing/test_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace launcher_testing
{
    // The whole file passes through memory under the same name on both sides, so a test can change
    // or delete its copy without touching the staged data.
    inline void copy_data_file(const std::string& data, const char* name)
    {
        hx_testing::write_file(data + "/" + name, hx_testing::read_file(std::string(LAUNCHER_DATA_PATH) + "/" + name));
    }

    // The base folder set here is one setting for the whole process, so two of these must not be
    // alive at once: the first to go would reset it under the other. Declare it before the
    // LAUNCHER, whose destructor still writes the settings into this folder.
    struct INSTALL
    {
        explicit INSTALL(const std::string& name, bool with_skin = false)
        {
            base = hx_testing::make_temp_dir(name + "/launcher");
            data = base + "/data";
            // Makes "data" and "config" in one call, before the pictures are copied and before
            // write_config needs the folder.
            std::filesystem::create_directories(data + "/config");
            copy_data_file(data, "splash_screen.jpg");
            copy_data_file(data, "please_wait_animation.png");
            if (with_skin)
                std::filesystem::copy(std::string(LAUNCHER_DATA_PATH) + "/skins", data + "/skins",
                                      std::filesystem::copy_options::recursive);
            DISK_MANAGER::set_base_folder_for_tests(base.c_str());
            // This flag is static too. Clearing it here and in the destructor keeps a skin path
            // set under one installation from counting in the next.
            GUI_SKIN::skin_path_set = 0;
        }
        ~INSTALL()
        {
            DISK_MANAGER::set_base_folder_for_tests(nullptr);
            GUI_SKIN::skin_path_set = 0;
        }
        // A copy's destructor would reset the base folder while the original is still in use.
        INSTALL(const INSTALL&) = delete;
        INSTALL& operator=(const INSTALL&) = delete;

        std::string config_path() const { return data + "/config/launcher.cfg"; }
        void write_config(const std::string& text) const { hx_testing::write_file(config_path(), text); }
        std::string read_config() const { return hx_testing::read_file(config_path()); }

        std::string base;
        std::string data;
    };

    // The buttons the launcher's tag hook made in a text box, in reading
    // order.
    inline std::vector<WM_BUTTON*> text_box_buttons(const TEXT_BOX& box)
    {
        std::vector<WM_BUTTON*> found;
        for (int16_t row = 0; row < box.grid->row_count; ++row)
        {
            const WM_GRID_ROW& line = *box.grid->rows[static_cast<size_t>(row)];
            for (int16_t c = 0; c < line.cell_count; ++c)
            {
                // Looks at the cell's direct children only, through a snapshot of the list. The
                // kind flag is tested before the cast, since a cell can hold other objects than
                // buttons.
                WM_OBJECT_SNAPSHOT walk(&line.cells[static_cast<size_t>(c)]->children);
                for (int32_t i = 0; i < walk.size(); ++i)
                    if (walk.at(i)->kind_flags & WM_SCREEN_OBJECT::KIND_BUTTON)
                        found.push_back(static_cast<WM_BUTTON*>(walk.at(i)));
            }
        }
        return found;
    }
}

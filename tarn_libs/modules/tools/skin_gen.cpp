// skin_gen: generates a skin's "skin.bin" from its source folders, as the
// launcher's data-generation mode does, for the build to stage:
//   skin_gen <skins root> <skin name> <settings file>
// The skin's base skins are generated too when their "skin.bin" is
// missing or out of date; the settings file receives one key per
// generated level. It writes only inside the skins root and the settings
// file. Exit status: 0 on success, 1 when the skin could not be generated,
// 2 for a bad command line.
#include "tarn_libs/modules/code/gui/gui_skin.h"

#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/tarn_application.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    void usage()
    {
        std::fprintf(stderr, "usage: skin_gen <skins root> <skin name> <settings file>\n");
    }

    std::string absolute(const char* path)
    {
        char resolved[4096];
        return realpath(path, resolved) ? std::string(resolved) : std::string();
    }
}

// The program hooks whose answers differ from the platform's defaults.
const char* TARN_APPLICATION::get_application_name()
{
    return "Quendale";
}
const char* TARN_APPLICATION::get_instance_title()
{
    return "skin_gen";
}

int main(int argc, char** argv)
{
    if (argc != 4 || !argv[2][0])
    {
        usage();
        return 2;
    }
    const char* const skin = argv[2];
    if (!DISK_MANAGER::is_plain_name(skin))
    {
        std::fprintf(stderr, "skin_gen: \"%s\" is not a folder name\n", skin);
        return 2;
    }

    const std::string root_path = absolute(argv[1]);
    DISK_MANAGER root;
    if (root_path.empty() || !root.set_path(root_path.c_str()))
    {
        std::fprintf(stderr, "skin_gen: no skins folder %s\n", argv[1]);
        return 1;
    }
    DISK_MANAGER skin_folder(root);
    if (!skin_folder.move_down(skin, 0, 0))
    {
        std::fprintf(stderr, "skin_gen: no skin \"%s\" in %s\n", skin, root_path.c_str());
        return 1;
    }

    // The settings file may not exist yet; its folder must.
    const std::string settings_path = argv[3];
    const size_t slash = settings_path.rfind('/');
    const std::string settings_name = slash == std::string::npos ? settings_path : settings_path.substr(slash + 1);
    const std::string settings_folder =
        absolute(slash == std::string::npos ? "." : slash == 0 ? "/" : settings_path.substr(0, slash).c_str());
    DISK_MANAGER settings_place;
    if (settings_folder.empty() || !settings_place.set_path(settings_folder.c_str()) ||
        !DISK_MANAGER::is_plain_name(settings_name.c_str()))
    {
        std::fprintf(stderr, "skin_gen: cannot write the settings file %s\n", argv[3]);
        return 1;
    }
    CONFIG_FILE settings(settings_name.c_str(), 1, FOLDER_BASE, 0);
    settings.folder = settings_place;

    GUI_SKIN::set_skin_path(root);
    GUI_SKIN generator;
    if (!generator.load(skin, settings, 1, nullptr, nullptr, 1))
    {
        std::fprintf(stderr,
                     "skin_gen: skin \"%s\" could not be generated (a missing skin.cfg, style_sets, constants, "
                     "images or colours folder, no fonts, or a base skin that failed)\n",
                     skin);
        return 1;
    }
    if (!DISK_MANAGER::file_exists(skin_folder, "skin.bin"))
    {
        std::fprintf(stderr, "skin_gen: skin \"%s\" was generated but %s could not be written\n", skin,
                     skin_folder.get_path_string("skin.bin"));
        return 1;
    }
    std::printf("skin_gen: %s\n", skin_folder.get_path_string("skin.bin"));
    return 0;
}

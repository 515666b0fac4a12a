// Reading a skin's descriptive settings from its "skin.cfg": a library of
// its own, which the auto-patch engine links without the skin loader.
#include "tarn_libs/modules/code/gui/gui_skin.h"

#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/disk_manager.h"

#include <cstdio>
#include <cstring>

namespace
{
    constexpr int TEXT_SIZE = 256;

    // A null out returns before the config is touched, so an unwanted text costs no read.
    // Otherwise the value passes through a buffer of the config's own value size and is cut to 255
    // characters plus the terminator.
    void read_text(CONFIG_FILE& config, DISK_MANAGER& folder, const char* id, char* out, const char* fallback)
    {
        if (!out)
            return;
        char value[CONFIG_FILE::VALUE_SIZE];
        if (!config.read(folder, id, value))
            std::snprintf(value, sizeof value, "%s", fallback);
        std::snprintf(out, TEXT_SIZE, "%s", value);
    }

    // Keeps only the low 16 bits: 65536 in the file comes back as 0. The read's result is ignored,
    // so callers cannot tell a failed read from a stored number.
    int16_t read_short(CONFIG_FILE& config, DISK_MANAGER& folder, const char* id)
    {
        uint32_t number = 0;
        config.read(folder, id, number, 0);
        return static_cast<int16_t>(number);
    }
}

bool GUI_SKIN::get_skin_info(CONFIG_FILE& config, DISK_MANAGER& skin_folder, char* folder_name, char* name,
                             char* author, char* description, char* url, char* display_version,
                             int16_t& default_height, int16_t& default_width, uint16_t& internal_version)
{
    // Cleared before the existence check, so the early return cannot leave numbers from a
    // previously read skin.
    internal_version = 0;
    default_height = 0;
    default_width = 0;
    if (!config.exists(skin_folder))
    {
        for (char* text : {folder_name, name, author, description, url})
            if (text)
                text[0] = '\0';
        return false;
    }

    uint32_t version = 0;
    // A stored version is cut to 16 bits, so 70000 gives 4464. When the read fails,
    // internal_version keeps the 0 set above, matching what is written; a failed write does not
    // change the result.
    if (config.read(skin_folder, "internal_version", version, 0))
        internal_version = static_cast<uint16_t>(version);
    else
        config.write(skin_folder, "internal_version", uint32_t{0}, 0);

    if (folder_name)
        std::snprintf(folder_name, TEXT_SIZE, "%s", skin_folder.get_directory_name());
    read_text(config, skin_folder, "name", name, "");
    read_text(config, skin_folder, "author", author, "");
    read_text(config, skin_folder, "description", description, "");
    read_text(config, skin_folder, "url", url, "");
    default_height = read_short(config, skin_folder, "default_height");
    default_width = read_short(config, skin_folder, "default_width");
    read_text(config, skin_folder, "display_version", display_version, "1.0");
    return true;
}

// GUI_SKIN: the skin of a windowed application. For now only the reading
// of a skin's descriptive settings, which the patch client needs to check
// an installed skin's version before the rest of the toolkit exists.
// The engine includes this header and links only gui_skin_info.cpp: it
// names the window manager's types by declaration only.
#pragma once

#include <cstdint>

class CONFIG_FILE;
class DISK_MANAGER;

class GUI_SKIN
{
public:
    // Reads "skin.cfg" of skin_folder through config. Each text output may
    // be null and then is not filled; each takes up to 256 bytes. False,
    // with the numbers 0 and the wanted texts (but the display version)
    // empty, when the folder has no readable "skin.cfg". A file without
    // "internal_version" gets the key with the value 0.
    static bool get_skin_info(CONFIG_FILE& config, DISK_MANAGER& skin_folder, char* folder_name, char* name,
                              char* author, char* description, char* url, char* display_version,
                              int16_t& default_height, int16_t& default_width, uint16_t& internal_version);
};

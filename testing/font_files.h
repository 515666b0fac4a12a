// Loads a font file given by its full path into a slot the way the program
// does: through FONT_MANAGER::load_font on the file's folder.
#pragma once

#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/font_manager.h"

#include <string>

inline int8_t load_font_file(FONT_MANAGER& fonts, const char* path, int8_t slot)
{
    const std::string full = path;
    const size_t cut = full.rfind('/');
    DISK_MANAGER folder;
    if (cut == std::string::npos || !folder.set_path(full.substr(0, cut).c_str()))
        return -1;
    return fonts.load_font(full.substr(cut + 1).c_str(), slot, &folder);
}

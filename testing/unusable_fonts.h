// The ways a skin's "fonts" folder leaves the skin without a font to write
// with, each planted in a folder of sound fonts, and the reason the skin
// gives for it: the same whether the skin is loaded alone or by the
// launcher in an installation. Header-only; test code only.
#pragma once

#include "testing/test_support.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace hx_testing
{
    struct UNUSABLE_FONTS
    {
        const char* name;
        void (*plant)(const std::string& fonts);
        // The reason: the folder's path stands between its first words
        // and after; where none loads, the first words count the fonts.
        bool none_loads;
        const char* after;
    };

    inline const UNUSABLE_FONTS UNUSABLE_FONT_CASES[] = {
        // The data folder's fonts too: a skin without a folder of its own
        // is made again with those.
        {"missing",
         [](const std::string& fonts) {
             std::filesystem::remove_all(fonts);
             std::filesystem::remove_all(std::filesystem::path(fonts).parent_path().parent_path().parent_path() /
                                         "fonts");
         },
         false, " is missing"},
        {"empty",
         [](const std::string& fonts) {
             std::filesystem::remove_all(fonts);
             std::filesystem::create_directory(fonts);
         },
         false, " holds no font (.otf file)"},
        // The same fonts, moved beside the data folder the skins are in,
        // and linked.
        {"linked",
         [](const std::string& fonts) {
             const std::filesystem::path elsewhere =
                 std::filesystem::path(fonts).parent_path().parent_path().parent_path().parent_path() /
                 "planted_fonts";
             std::filesystem::remove_all(elsewhere);
             std::filesystem::rename(fonts, elsewhere);
             std::filesystem::create_directory_symlink(elsewhere, fonts);
         },
         false, " is a link, which is not read"},
        // Every font file there, but none a font.
        {"unreadable",
         [](const std::string& fonts) {
             for (const auto& entry : std::filesystem::directory_iterator(fonts))
                 if (entry.path().extension() == ".otf")
                     hx_testing::write_file(entry.path().string(), "no font at all");
         },
         true, " can be loaded"},
        // Every font file a pipe: refused without a wait, as fonts that
        // are not there.
        {"pipes",
         [](const std::string& fonts) {
             std::vector<std::filesystem::path> files;
             for (const auto& entry : std::filesystem::directory_iterator(fonts))
                 if (entry.path().extension() == ".otf")
                     files.push_back(entry.path());
             for (const std::filesystem::path& file : files)
             {
                 std::filesystem::remove(file);
                 ::mkfifo(file.c_str(), 0644);
             }
         },
         true, " can be loaded"},
    };

    // The reason for a case, of a font folder that held font_files fonts.
    inline std::string unusable_fonts_reason(const std::string& fonts, const UNUSABLE_FONTS& c, int font_files)
    {
        const std::string first = c.none_loads
                                      ? "none of the " + std::to_string(font_files) + " fonts in its font folder "
                                      : std::string("its font folder ");
        return first + fonts + c.after;
    }
}

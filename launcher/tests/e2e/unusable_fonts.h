// The ways an installed skin's "fonts" folder leaves the launcher without a
// font to write with, each planted in an installation's data folder, and
// the reason the log gives for it. The skin's "skin.bin" is left as it is:
// it loads, and only its fonts are missing.
#pragma once

#include "testing/test_support.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace launcher_e2e
{
    struct UNUSABLE_FONTS
    {
        const char* name;
        void (*plant)(const std::string& fonts);
        // The log's reason: before and after the folder's path.
        const char* before;
        const char* after;
    };

    inline const UNUSABLE_FONTS UNUSABLE_FONT_CASES[] = {
        {"missing", [](const std::string& fonts) { std::filesystem::remove_all(fonts); }, "its font folder ",
         " is missing"},
        {"empty",
         [](const std::string& fonts) {
             std::filesystem::remove_all(fonts);
             std::filesystem::create_directory(fonts);
         },
         "its font folder ", " holds no font (.otf file)"},
        // The same fonts, moved beside the installation's data and linked.
        {"linked",
         [](const std::string& fonts) {
             const std::filesystem::path elsewhere =
                 std::filesystem::path(fonts).parent_path().parent_path().parent_path().parent_path() /
                 "planted_fonts";
             std::filesystem::rename(fonts, elsewhere);
             std::filesystem::create_directory_symlink(elsewhere, fonts);
         },
         "its font folder ", " is a link, which is not read"},
        // Every font file there, but none a font.
        {"unreadable",
         [](const std::string& fonts) {
             for (const auto& entry : std::filesystem::directory_iterator(fonts))
                 if (entry.path().extension() == ".otf")
                     hx_testing::write_file(entry.path().string(), "no font at all");
         },
         "none of the 4 fonts in its font folder ", " can be loaded"},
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
         "none of the 4 fonts in its font folder ", " can be loaded"},
    };

    // The log's line for a case: the skin, its font folder and why.
    inline std::string unusable_fonts_line(const std::string& fonts, const UNUSABLE_FONTS& c)
    {
        return "the skin viredudi cannot draw any text: " + std::string(c.before) + fonts + c.after;
    }
}

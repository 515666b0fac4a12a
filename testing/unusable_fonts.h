// The ways a skin's "fonts" folder gives the skin no font of its own, each
// planted in a folder of sound fonts, and the words that name it: the same
// whether the skin is loaded alone or by the launcher in an installation.
// Such a folder is taken as one the skin does not have: the skin draws
// with the shared fonts of the data folder ("fonts" beside "skins"), and
// has no font at all only without those too. Header-only; test code only.
#pragma once

#include "testing/test_support.h"

#include <algorithm>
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
        // The words: the folder's path stands between its first words
        // and after; where none loads, the first words count the fonts.
        bool none_loads;
        const char* after;
    };

    // The "fonts" folder of the data folder that holds the skins folder
    // that holds the skin of the folder fonts.
    inline std::string shared_fonts_of(const std::string& fonts)
    {
        return (std::filesystem::path(fonts).parent_path().parent_path().parent_path() / "fonts").string();
    }

    // Every .otf file of the folder fonts.
    inline std::vector<std::filesystem::path> font_files_in(const std::string& fonts)
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(fonts))
            if (entry.path().extension() == ".otf")
                files.push_back(entry.path());
        return files;
    }

    inline const UNUSABLE_FONTS UNUSABLE_FONT_CASES[] = {
        {"empty",
         [](const std::string& fonts) {
             std::filesystem::remove_all(fonts);
             std::filesystem::create_directory(fonts);
         },
         false, " holds no font (.otf file)"},
        // The fonts under other names than fonts have.
        {"no_otf_file",
         [](const std::string& fonts) {
             for (const std::filesystem::path& file : font_files_in(fonts))
                 std::filesystem::rename(file, file.string() + ".old");
             hx_testing::write_file(fonts + "/readme.txt", "the skin's fonts\n");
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
        {"linked_to_nothing",
         [](const std::string& fonts) {
             std::filesystem::remove_all(fonts);
             std::filesystem::create_directory_symlink(fonts + ".gone", fonts);
         },
         false, " is a link, which is not read"},
        // The same files moved to another folder of the skin, each holding
        // the next one's face (another face than its name's), and linked
        // there by a name inside the skin.
        {"linked_inside",
         [](const std::string& fonts) {
             const std::string other = fonts + "_other";
             std::filesystem::remove_all(other);
             std::filesystem::rename(fonts, other);
             std::vector<std::filesystem::path> files = font_files_in(other);
             std::sort(files.begin(), files.end());
             std::vector<std::string> faces;
             for (const std::filesystem::path& file : files)
                 faces.push_back(hx_testing::read_file(file.string()));
             for (size_t i = 0; i < files.size(); ++i)
                 hx_testing::write_file(files[i].string(), faces[(i + 1) % faces.size()]);
             std::filesystem::create_directory_symlink(std::filesystem::path(other).filename(), fonts);
         },
         false, " is a link, which is not read"},
        // Every font file there, but none a font.
        {"damaged",
         [](const std::string& fonts) {
             for (const std::filesystem::path& file : font_files_in(fonts))
                 hx_testing::write_file(file.string(), "no font at all");
         },
         true, " can be loaded"},
        // Every font file a pipe: refused without a wait, as fonts that
        // are not there.
        {"pipes",
         [](const std::string& fonts) {
             for (const std::filesystem::path& file : font_files_in(fonts))
             {
                 std::filesystem::remove(file);
                 ::mkfifo(file.c_str(), 0644);
             }
         },
         true, " can be loaded"},
    };

    // The words for a case after label ("its font folder", "the font
    // folder"), of a font folder that held font_files fonts.
    inline std::string unusable_fonts_words(const std::string& label, const std::string& fonts,
                                            const UNUSABLE_FONTS& c, int font_files)
    {
        const std::string first = c.none_loads ? "none of the " + std::to_string(font_files) + " fonts in " + label
                                               : label;
        return first + " " + fonts + c.after;
    }

    // The log's one line for a case where the shared fonts are there: they
    // are used in the place of the skin's own folder.
    inline std::string shared_fonts_line(const std::string& fonts, const UNUSABLE_FONTS& c, int font_files)
    {
        return "GUI_SKIN: " + unusable_fonts_words("the font folder", fonts, c, font_files) + "; the shared fonts in " +
               shared_fonts_of(fonts) + " are used in its place";
    }

    // Why a skin of a case cannot draw a word without the shared fonts.
    inline std::string no_font_anywhere_reason(const std::string& fonts, const UNUSABLE_FONTS& c, int font_files)
    {
        return unusable_fonts_words("its font folder", fonts, c, font_files) + ", and the shared font folder " +
               shared_fonts_of(fonts) + " is missing";
    }
}

// The whole skin chain as the launcher's data-generation mode runs it:
// a skins root built from the input, then GUI_SKIN generating the skin
// "viredudi" (and the base skins it names) from its sources. Nothing is
// written outside the skins root but the caller's settings file, and a
// skin that was generated loads again from the "skin.bin" it saved.
//
// The input is a list of files, each "@@ <path>\n" followed by its bytes
// up to the next "\n@@ ". A path has at most four parts of letters,
// digits, '_', '-' and '.' (no part starts with '.'); one ending in '/'
// makes a folder. "skin.bin" files are left out: their reader has a target
// of its own (skin_bin).
#include "fuzz/fuzz_support.h"
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/platform/code/config_file.h"
#include "testing/skin_sources.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    constexpr int MAX_PARTS = 4;

    // Set up once: the temporary home, its program's data folder, and the
    // skins root below it.
    std::string home, skins_root;

    // The path's parts, or none when a part is unusable.
    std::vector<std::string> parts_of(std::string_view path)
    {
        std::vector<std::string> parts;
        std::string part;
        for (size_t i = 0; i <= path.size(); ++i)
        {
            if (i == path.size() || path[i] == '/')
            {
                if (part.empty() && i == path.size())
                    break;
                if (part.empty() || part[0] == '.' || part == "skin.bin" ||
                    static_cast<int>(parts.size()) == MAX_PARTS)
                    return {};
                parts.push_back(part);
                part.clear();
                continue;
            }
            const char c = path[i];
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
                return {};
            part += c;
        }
        return parts;
    }

    void build_skins(std::string_view input)
    {
        std::error_code ignored;
        fs::remove_all(skins_root, ignored);
        fs::create_directories(skins_root);
        size_t at = input.substr(0, 3) == "@@ " ? 0 : input.find("\n@@ ");
        if (at != std::string_view::npos && input[at] == '\n')
            ++at;
        while (at != std::string_view::npos && at < input.size())
        {
            const size_t line_end = input.find('\n', at);
            const std::string_view path = input.substr(at + 3, line_end == std::string_view::npos
                                                                   ? std::string_view::npos
                                                                   : line_end - at - 3);
            size_t next = line_end == std::string_view::npos ? std::string_view::npos : input.find("\n@@ ", line_end);
            std::string_view content;
            if (line_end != std::string_view::npos)
                content = input.substr(line_end + 1, next == std::string_view::npos ? std::string_view::npos
                                                                                     : next - line_end - 1);
            const std::vector<std::string> parts = parts_of(path);
            if (!parts.empty())
            {
                std::string where = skins_root;
                for (size_t i = 0; i + 1 < parts.size(); ++i)
                    where += "/" + parts[i];
                fs::create_directories(where, ignored);
                where += "/" + parts.back();
                if (path.back() == '/')
                    fs::create_directories(where, ignored);
                else if (FILE* file = std::fopen(where.c_str(), "wb"))
                {
                    std::fwrite(content.data(), 1, content.size(), file);
                    std::fclose(file);
                }
            }
            at = next == std::string_view::npos ? next : next + 1;
        }
    }

    // Everything in the home but the skins root and the settings file.
    std::string outside_the_skins()
    {
        std::istringstream lines(hx_fuzz::list_tree(home));
        std::string kept, line;
        while (std::getline(lines, line))
            if (line.rfind("install/data/skins", 0) != 0 && line.rfind("install/data/config/launcher.cfg", 0) != 0)
                kept += line + "\n";
        return kept;
    }

    struct COUNTS
    {
        int32_t style_sets, fonts, colours, images, constants;
        bool operator==(const COUNTS&) const = default;
    };

    COUNTS counts()
    {
        const WM_PAGE_TOOL_MANAGER& store = *WM_PAGE_TOOL_MANAGER::get_instance();
        return {store.style_sets.count, store.fonts.count, store.colours.count, store.images.count,
                store.constants.count};
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    home = fs::path(hx_fuzz::set_up()).parent_path().string();
    // The program's data folder: a "fonts" folder that a skin without its
    // own falls back on (empty: no font file is decoded per run), and the
    // skins root.
    fs::create_directories(home + "/install/data/fonts");
    fs::create_directories(home + "/install/data/config");
    skins_root = home + "/install/data/skins";
    fs::create_directories(skins_root);
    DISK_MANAGER root = GUI_SKIN::get_skin_path(1);
    if (fs::path(root.get_path_string(nullptr)) != fs::path(skins_root))
        hx_fuzz::fail("the skins root is not where the run expects it", root.get_path_string(nullptr));
    // A folder's relative path looks up every root folder, which makes the
    // per-user ones on first use, as any program's first run does: made
    // here, so that a run's check sees what the skin chain itself writes.
    char relative[DISK_MANAGER::LOCATION_SIZE];
    root.get_relative_path(relative);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    build_skins(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string before = outside_the_skins();
    skin_sources::forget_skin();

    CONFIG_FILE settings("launcher.cfg", 1, FOLDER_APPLICATION_DATA, 1);
    bool generated = false;
    COUNTS made{};
    {
        GUI_SKIN skin;
        generated = skin.load("viredudi", settings, 1, nullptr, nullptr, 1);
        made = counts();
    }
    const std::string after = outside_the_skins();
    if (after != before)
        hx_fuzz::fail("generating a skin changed files outside the skins root", before + "--- after:\n" + after);

    // What was generated and saved loads again from its file alone.
    if (generated && fs::exists(skins_root + "/viredudi/skin.bin"))
    {
        skin_sources::forget_skin();
        GUI_SKIN again;
        if (!again.load("viredudi", settings, 0, nullptr, nullptr, 1))
            hx_fuzz::fail("a generated skin does not load from its skin.bin", "");
        if (!(counts() == made))
            hx_fuzz::fail("a generated skin loads back with other tables", "");
    }
    skin_sources::forget_skin();
    return 0;
}

// The skin loader: the skins root, "skin.bin" loading and generation of
// the base-skin chain, the settings installed after a load, and the named
// look-ups.
#include "tarn_libs/modules/code/gui/gui_skin.h"

#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/image.h"

#include "host/files.h"
#include "host/log_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

uint8_t GUI_SKIN::skin_path_set = 0;

namespace
{
    const char* const SKIN_FILE = "skin.bin";
    const char* const SKIN_SETTINGS = "skin.cfg";

    // Enters the source folder name of a skin's folder. A link is refused
    // (and said in the log), as a linked file is: the sources are read from
    // the skin's own folder, never from wherever a link leads.
    bool enter_source_folder(DISK_MANAGER& folder, const char* name)
    {
        if (DISK_MANAGER::is_link(folder, name))
        {
            BASE_APPLICATION_FRAMEWORK::output_warning("GUI_SKIN: %s is a link and is not read",
                                                       folder.get_path_string(name));
            return false;
        }
        return folder.move_down(name, 0, 0);
    }

    // Made on first use rather than at program start, where the base folder
    // may not be known yet.
    DISK_MANAGER& skin_path()
    {
        static DISK_MANAGER path;
        return path;
    }

    // Cut to fit, never past the field.
    template <size_t N>
    void copy_text(char (&to)[N], const char* from)
    {
        const size_t length = from ? strnlen(from, N - 1) : 0;
        if (length)
            std::memcpy(to, from, length);
        to[length] = '\0';
    }

    // Every read and write of a skin's settings names the skin folder, so
    // the object's own folder is never used; the base folder keeps the
    // object from creating a "config" folder anywhere.
    struct SKIN_SETTINGS_FILE : CONFIG_FILE
    {
        SKIN_SETTINGS_FILE() : CONFIG_FILE(SKIN_SETTINGS, 1, FOLDER_BASE, 0) {}
    };

    // A base skin is named by skin.cfg, and skins also arrive as downloaded
    // add-ons: one visible folder name, so that the chain cannot leave the
    // skins root, and a name that the caller's settings file can hold as a
    // key of its own.
    bool is_acceptable_base_name(const char* name)
    {
        return DISK_MANAGER::is_plain_name(name) && name[0] != '.' &&
               std::strpbrk(name, "\r\n\x03") == nullptr && std::strlen(name) < CONFIG_FILE::ID_SIZE;
    }

    bool make_key(char (&key)[GUI_SKIN::KEY_SIZE], const char* name, const char* prefix)
    {
        const int length = prefix && prefix[0] ? std::snprintf(key, sizeof key, "%s_%s", prefix, name)
                                               : std::snprintf(key, sizeof key, "%s", name);
        return length >= 0 && length < GUI_SKIN::KEY_SIZE;
    }

    // The record the cache names, when it still holds key.
    template <class RECORD, class INDEX>
    RECORD* cached_record(const PTRARRAY& table, const char* key, const INDEX* cache)
    {
        if (!cache || *cache < 0 || *cache >= table.count)
            return nullptr;
        RECORD* record = static_cast<RECORD*>(table[*cache]);
        return record && record->name && std::strcmp(record->name, key) == 0 ? record : nullptr;
    }

    void set_image_cache_flag(uint8_t IMAGE_CACHE::*flag, uint8_t value)
    {
        WM_PAGE_TOOL_MANAGER::styleset_image_cache().*flag = value;
        WM_PAGE_TOOL_MANAGER::non_styleset_image_cache().*flag = value;
    }

    WM_PTM_FONT_INFO& font_record(const PTRARRAY& fonts, int32_t i)
    {
        return *static_cast<WM_PTM_FONT_INFO*>(fonts.data[i]);
    }

    // A record whose own file is loaded in its slot.
    bool is_own_font_loaded(const WM_PTM_FONT_INFO& font)
    {
        return font.problem.empty() && font.stand_in.empty() && FONT_MANAGER::get_instance()->is_font_valid(font.slot);
    }

    // A font that loaded, which may stand in for one that did not.
    struct CANDIDATE
    {
        std::string name;
        FONT_STYLE style;
        const WM_PTM_FONT_INFO* font = nullptr;
    };

    // The skin's fonts that loaded, in the store's order, each with its
    // face's style: what may stand in.
    std::vector<CANDIDATE> loaded_candidates(const PTRARRAY& fonts)
    {
        FONT_MANAGER* manager = FONT_MANAGER::get_instance();
        std::vector<CANDIDATE> candidates;
        for (int32_t i = 0; i < fonts.count; ++i)
        {
            const WM_PTM_FONT_INFO& font = font_record(fonts, i);
            CANDIDATE candidate;
            if (!is_own_font_loaded(font) || !font.name || !manager->get_font_style(font.slot, candidate.style))
                continue;
            candidate.name = font.name;
            candidate.font = &font;
            candidates.push_back(std::move(candidate));
        }
        return candidates;
    }

    // Letters and digits only, in lower case: "Free Sans" and "FreeSans"
    // name one family.
    std::string family_key(const std::string& text)
    {
        std::string key;
        for (const char c : text)
            if (std::isalnum(static_cast<unsigned char>(c)))
                key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return key;
    }

    // The stand-in rule, one for the skin's pages and for what is drawn
    // before the skin loads: the index of the candidate that stands in
    // best for the font named wanted, or -1 when there is none. A face of
    // the wanted font's family comes first (the font files are named after
    // their family, "FreeSansBold" of "FreeSans"; the broken file itself
    // cannot be asked), upright before slanted and regular before bold, so
    // that a broken regular face is not drawn all in italics. Of another
    // family the skin's default font comes first, which already draws
    // every text whose style names none. Ties go by name, the same on
    // every run.
    int choose_stand_in(const std::vector<CANDIDATE>& candidates, const std::string& wanted,
                        const std::string& default_name)
    {
        const std::string wanted_key = family_key(wanted);
        auto rank = [&](const CANDIDATE& c) {
            const std::string family = family_key(c.style.family);
            const bool same_family = !family.empty() && wanted_key.compare(0, family.size(), family) == 0;
            const bool is_default = c.name == default_name;
            return std::tuple<bool, bool, bool, bool, bool, const std::string&>(
                !same_family, !same_family && !is_default, c.style.slanted, c.style.bold, !is_default, c.name);
        };
        int best = -1;
        for (size_t i = 0; i < candidates.size(); ++i)
            if (candidates[i].name != wanted && (best == -1 || rank(candidates[i]) < rank(candidates[best])))
                best = static_cast<int>(i);
        return best;
    }

    // Lines about fonts told before the skin's load (by load_default_font):
    // the load's own pass does not tell the same cause again.
    std::vector<std::string>& told_before_load()
    {
        static std::vector<std::string> told;
        return told;
    }

    // A font's line in the log, unless it was told before the load.
    void tell_font(const std::string& line, bool before_load)
    {
        std::vector<std::string>& told = told_before_load();
        if (std::find(told.begin(), told.end(), line) != told.end())
            return;
        if (before_load)
            told.push_back(line);
        BASE_APPLICATION_FRAMEWORK::output_warning("%s", line.c_str());
    }

    std::string unusable_font_line(const std::string& path, const std::string& reason, const std::string& instead)
    {
        std::string line = "GUI_SKIN: the font " + path + " cannot be used: " + reason;
        if (!instead.empty())
            line += "; its texts are drawn with " + instead + " instead";
        return line;
    }

    // The name of the skin's font drawn in slot: the font loaded there, or
    // the one that stands in for the font whose slot it is; empty when
    // none is.
    std::string font_drawn_in(const PTRARRAY& fonts, int8_t slot)
    {
        if (!FONT_MANAGER::get_instance()->is_font_valid(slot))
            return std::string();
        for (int32_t i = 0; i < fonts.count; ++i)
        {
            const WM_PTM_FONT_INFO& font = font_record(fonts, i);
            if (font.slot == slot && font.name && (is_own_font_loaded(font) || !font.stand_in.empty()))
                return font.stand_in.empty() ? font.name : font.stand_in;
        }
        return std::string();
    }

    // Why a font folder gives no font, after the words that name it
    // ("its font folder", "the shared font folder"); parent holds it.
    std::string font_folder_problem(const char* label, DISK_MANAGER parent, const char* name, bool links_read)
    {
        const std::string path = parent.get_path_string(name);
        const std::string named = std::string(label) + " " + path;
        if (!links_read && DISK_MANAGER::is_link(parent, name))
            return named + " is a link, which is not read";
        if (!parent.move_down(name, 0, 0))
            return named + " is missing";
        // A folder the program may not read lists as an empty one: its
        // reason is the system's, not "no font".
        std::vector<std::string> names;
        const int32_t listed = host::folder_list(path, names);
        if (listed != 0)
            return named + " cannot be read: " + host::error_text(listed);
        const size_t found = WM_PAGE_TOOL_MANAGER::find_font_files(parent).size();
        if (found == 0)
            return named + " holds no font (.otf file)";
        return "none of the " + std::to_string(found) + " fonts in " + named + " can be loaded";
    }

    // Whether a font folder gives a font to draw with: one of its font
    // files opens as a font. Each is read until one does.
    bool gives_a_font(DISK_MANAGER folder)
    {
        // The font engine lives while the font manager does.
        FONT_MANAGER::get_instance();
        for (const WM_PAGE_TOOL_MANAGER::FONT_FILE& file : WM_PAGE_TOOL_MANAGER::find_font_files(folder))
        {
            DISK_MANAGER where = file.folder;
            FONT_TYPE probe;
            if (probe.setup(&where, file.file.c_str()))
                return true;
        }
        return false;
    }

    // Whether one of the store's fonts is loaded: a skin without one
    // draws no word.
    bool any_font_loaded(const PTRARRAY& fonts)
    {
        for (int32_t i = 0; i < fonts.count; ++i)
            if (FONT_MANAGER::get_instance()->is_font_valid(font_record(fonts, i).slot))
                return true;
        return false;
    }

    // The folder a skin's fonts come from (GUI_SKIN::find_font_folder):
    // its own "fonts" folder where that gives a font; else the shared one
    // where that does, said in the log once per load when the skin has a
    // folder of its own that gives none (a link, an empty folder, only
    // fonts that do not open): it is taken as one the skin does not have.
    // Where neither gives a font, the skin's own folder as it stands, or
    // the shared one where it has none.
    enum class FONTS_FOUND
    {
        NONE,
        NO_FONT,
        FONT,
    };
    struct FONT_FOLDER_CHOICE
    {
        FONTS_FOUND found = FONTS_FOUND::NONE;
        bool in_place_of_own = false;  // the shared fonts, for a folder of the skin's own
    };
    FONT_FOLDER_CHOICE choose_font_folder(DISK_MANAGER skin_folder, DISK_MANAGER& fonts)
    {
        const char* const name = GUI_SKIN::FONT_FOLDER;
        const bool linked = DISK_MANAGER::is_link(skin_folder, name);
        DISK_MANAGER own(skin_folder);
        const bool own_there = !linked && own.move_down(name, 0, 0);
        if (own_there && gives_a_font(own))
        {
            fonts = own;
            return {FONTS_FOUND::FONT, false};
        }
        DISK_MANAGER shared;
        const bool shared_there = shared.goto_path(FOLDER_APPLICATION_DATA) && shared.move_down(name, 0, 0);
        if (shared_there && gives_a_font(shared))
        {
            if (linked || own_there)
            {
                // Each path its own copy: get_path_string's buffer is one.
                const std::string problem = font_folder_problem("the font folder", skin_folder, name, false);
                const std::string shared_path = shared.get_path_string(nullptr);
                tell_font("GUI_SKIN: " + problem + "; the shared fonts in " + shared_path + " are used in its place",
                          true);
            }
            fonts = shared;
            return {FONTS_FOUND::FONT, linked || own_there};
        }
        if (linked)
            tell_font("GUI_SKIN: " + std::string(skin_folder.get_path_string(name)) + " is a link and is not read",
                      true);
        if (own_there)
            fonts = own;
        else if (shared_there)
            fonts = shared;
        else
            return {};
        return {FONTS_FOUND::NO_FONT, false};
    }

    // The font folder the build of the skin in folder takes its fonts
    // from (choose_font_folder's). A skin with neither a folder of its own
    // nor the shared one keeps its base skin's fonts, and so the base's
    // folder. False when no level of the chain has one.
    bool build_font_folder(const DISK_MANAGER& skins, const DISK_MANAGER& folder, DISK_MANAGER& fonts)
    {
        for (const DISK_MANAGER& level : GUI_SKIN::skin_folders(skins, folder))
            if (choose_font_folder(level, fonts).found != FONTS_FOUND::NONE)
                return true;
        return false;
    }

    // The folders, by the path a font record names, that the build of the
    // skin in folder reads its fonts from: the folder build_font_folder
    // gives and those of its tree that the build walks (no link among
    // them).
    std::vector<std::string> font_folders_read(const DISK_MANAGER& skins, const DISK_MANAGER& folder)
    {
        DISK_MANAGER fonts;
        if (!build_font_folder(skins, folder, fonts))
            return {};
        std::vector<std::string> paths;
        for (const DISK_MANAGER& each : WM_PAGE_TOOL_MANAGER::font_folders_of(fonts))
        {
            char path[DISK_MANAGER::LOCATION_SIZE];
            each.get_relative_path(path);
            paths.emplace_back(path);
        }
        return paths;
    }

    // The font files of a font folder's tree as the build keeps them, one
    // per name: of two, the later one find_font_files gives (the shallower,
    // or the later in one folder), as load_fonts's records replace each
    // other.
    std::vector<WM_PAGE_TOOL_MANAGER::FONT_FILE> font_files_kept(DISK_MANAGER& fonts)
    {
        std::vector<WM_PAGE_TOOL_MANAGER::FONT_FILE> kept;
        for (WM_PAGE_TOOL_MANAGER::FONT_FILE& file : WM_PAGE_TOOL_MANAGER::find_font_files(fonts))
        {
            auto same = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.name == file.name; });
            if (same != kept.end())
                *same = std::move(file);
            else
                kept.push_back(std::move(file));
        }
        return kept;
    }

    // A record of the skin file whose font did not load while the skin's
    // build would take a file of that name from another place: the file
    // was made while the font was not where the build finds it now (its
    // sub-folder a link then, say, and the record named for the font
    // folder itself). Null when there is none. Only where a record did
    // not load are the folders looked at: a start whose fonts all load
    // pays nothing for it.
    const WM_PTM_FONT_INFO* font_found_elsewhere(const PTRARRAY& fonts, const DISK_MANAGER& folder,
                                                 const DISK_MANAGER& skins, std::string& found)
    {
        std::vector<WM_PAGE_TOOL_MANAGER::FONT_FILE> kept;
        bool looked = false;
        for (int32_t i = 0; i < fonts.count; ++i)
        {
            const WM_PTM_FONT_INFO& font = font_record(fonts, i);
            if (font.problem.empty() || !font.name || !font.filename)
                continue;
            if (!looked)
            {
                DISK_MANAGER build;
                if (build_font_folder(skins, folder, build))
                    kept = font_files_kept(build);
                looked = true;
            }
            for (const WM_PAGE_TOOL_MANAGER::FONT_FILE& file : kept)
            {
                if (file.name != font.name)
                    continue;
                char path[DISK_MANAGER::LOCATION_SIZE];
                file.folder.get_relative_path(path);
                if (file.file == font.filename && std::strcmp(path, font.path) == 0)
                    break;
                found = file.folder.get_path_string(file.file.c_str());
                return &font;
            }
        }
        return nullptr;
    }

    // The skin file of folder read into the store, its fonts opened only
    // from the folders the skin's build reads them from: a font the build
    // would not read (through a link, or in another folder) is kept
    // unopened, and the file then does not serve.
    bool read_skin_file(WM_PAGE_TOOL_MANAGER& store, DISK_MANAGER& folder, const DISK_MANAGER& skins)
    {
        WM_PAGE_TOOL_MANAGER::font_folders = font_folders_read(skins, folder);
        const bool read = store.load(folder, SKIN_FILE);
        WM_PAGE_TOOL_MANAGER::font_folders.reset();
        return read;
    }

    // A skin file serves while the fonts it names are where it names
    // them, in the folders the skin's build reads: one whose fonts' folder
    // has gone since it was made (the skin's "fonts" folder deleted) would
    // draw without them, where the skin's sources draw with the shared
    // fonts; one made before its fonts' folder became a link would draw
    // with whatever the link leads to, where the build takes the link for
    // no folder; one that names a font where it cannot be used, while the
    // build finds it elsewhere, would draw it with a stand-in where the
    // build draws it; nor does one none of whose fonts loads, where the
    // skin's build finds a font. Said in the log when it does not serve: by
    // finding the shared fonts in the place of a folder of the skin's own
    // that gives none, else by a line here.
    bool skin_file_fonts_there(const PTRARRAY& fonts, DISK_MANAGER& folder, const DISK_MANAGER& skins)
    {
        const WM_PTM_FONT_INFO* gone = nullptr;
        const WM_PTM_FONT_INFO* not_read = nullptr;
        for (int32_t i = 0; i < fonts.count && !gone; ++i)
        {
            const WM_PTM_FONT_INFO& font = font_record(fonts, i);
            if (!font.folder_problem.empty())
                gone = &font;
            else if (!font.folder_not_read.empty() && !not_read)
                not_read = &font;
        }
        std::string found;
        const WM_PTM_FONT_INFO* elsewhere =
            gone || not_read ? nullptr : font_found_elsewhere(fonts, folder, skins, found);
        if (!gone && !not_read && !elsewhere && any_font_loaded(fonts))
            return true;
        DISK_MANAGER chosen;
        const FONT_FOLDER_CHOICE choice = choose_font_folder(folder, chosen);
        if (choice.in_place_of_own)
            return false;
        if (gone)
        {
            BASE_APPLICATION_FRAMEWORK::output_warning(
                "GUI_SKIN: the fonts of %s cannot be loaded: the folder %s; the skin is made again from its sources",
                folder.get_path_string(SKIN_FILE), gone->folder_problem.c_str());
            return false;
        }
        if (not_read)
        {
            BASE_APPLICATION_FRAMEWORK::output_warning(
                "GUI_SKIN: the fonts of %s are not read: the folder %s is not one the skin's fonts come from; the "
                "skin is made again from its sources",
                folder.get_path_string(SKIN_FILE), not_read->folder_not_read.c_str());
            return false;
        }
        if (elsewhere)
        {
            // Each path its own copy: get_path_string's buffer is one.
            const std::string file = folder.get_path_string(SKIN_FILE);
            const std::string named = elsewhere->file_path.empty()
                                          ? std::string(elsewhere->path) + "/" + elsewhere->filename
                                          : elsewhere->file_path;
            BASE_APPLICATION_FRAMEWORK::output_warning(
                "GUI_SKIN: the fonts of %s are out of date: the font %s is in %s, where the file names %s (%s); the "
                "skin is made again from its sources",
                file.c_str(), elsewhere->name, found.c_str(), named.c_str(), elsewhere->problem.c_str());
            return false;
        }
        if (choice.found != FONTS_FOUND::FONT)
            return true;
        BASE_APPLICATION_FRAMEWORK::output_warning(
            "GUI_SKIN: none of the fonts of %s can be loaded; the skin is made again from its sources",
            folder.get_path_string(SKIN_FILE));
        return false;
    }

    // The store as every load starts: no records, no default style set and
    // no font told unknown; the image caches keep only what something
    // outside the store still holds, so that a picture is read from its
    // file again rather than from a skin file read before.
    void empty_store(WM_PAGE_TOOL_MANAGER& store)
    {
        store.clear();
        delete store.default_style_set;
        store.default_style_set = nullptr;
        store.unknown_fonts.clear();
        WM_STYLE_SET::cache_flags = 1;
        WM_PAGE_TOOL_MANAGER::styleset_image_cache().soft_clear();
        WM_PAGE_TOOL_MANAGER::non_styleset_image_cache().soft_clear();
    }

    // An empty store, and no font loaded in the font manager's slots: what
    // a skin file read before left goes with it, so that what comes next
    // is made as if that file had never been read.
    void forget_skin_file(WM_PAGE_TOOL_MANAGER& store)
    {
        empty_store(store);
        FONT_MANAGER::get_instance()->free_font(-1);
    }

    // The skin file read as it stands into an empty store, after a build
    // from the sources that did not finish: nothing the build read stays
    // beside it.
    bool read_skin_file_alone(WM_PAGE_TOOL_MANAGER& store, DISK_MANAGER& folder, const DISK_MANAGER& skins,
                              const char* skin)
    {
        if (!DISK_MANAGER::is_regular_file(folder, SKIN_FILE))
            return false;
        forget_skin_file(store);
        if (!read_skin_file(store, folder, skins))
            return false;
        BASE_APPLICATION_FRAMEWORK::output_warning("GUI_SKIN: the skin %s could not be made from its sources; %s is "
                                                   "read as it stands",
                                                   skin, folder.get_path_string(SKIN_FILE));
        return true;
    }

    // A skin's folder, from the folder of the skins. One that is built
    // from its sources is the program's own name: what stands there but a
    // folder is cleared by its rule (a file holding anything set aside)
    // and the folder made; otherwise it is only entered.
    bool enter_skin_folder(DISK_MANAGER& folder, const char* skin, uint8_t build)
    {
        return build ? folder.claim_own_folder(OWN_FOLDER::SKIN, skin) : folder.enter_own_folder(OWN_FOLDER::SKIN, skin);
    }

    void install_arrow(IMAGE& target, const char* name)
    {
        const IMAGE* source = GUI_SKIN::get_image(name, nullptr, nullptr);
        target.reset(source->width, source->height);
        if (source->width > 0 && source->height > 0)
            target.copy(source, 0, 0, 0, 0, source->width, source->height, IMAGE_COPY_TYPE_OVERWRITE, 255);
    }
}

GUI_SKIN::GUI_SKIN()
{
    loading_name[0] = '\0';
    std::memset(rebuild, 0, sizeof rebuild);
    skin_name[0] = '\0';
    name[0] = '\0';
    author[0] = '\0';
    description[0] = '\0';
    url[0] = '\0';
    display_version[0] = '\0';
}

// ---- the skins root

DISK_MANAGER GUI_SKIN::get_skin_path(uint8_t use_data_folder)
{
    DISK_MANAGER& path = skin_path();
    if (skin_path_set)
        return path;
    if (use_data_folder)
    {
        if (path.goto_path(FOLDER_APPLICATION_DATA))
            path.move_down("skins", 0, 0);
        skin_path_set = 1;
        return path;
    }

    // "skins" on a disk that is not mounted (a link to nothing): said,
    // nothing copied into it or made in its place, and the game folder's
    // skins serve this run; the next start with the disk back uses it.
    DISK_MANAGER add_ons;
    const bool found = add_ons.goto_path(FOLDER_ADD_ONS);
    std::string unmounted;
    if (found && add_ons.own_folder_unmounted(OWN_FOLDER::SKINS, nullptr, &unmounted))
    {
        BASE_APPLICATION_FRAMEWORK::output_warning("GUI_SKIN: the skins are not copied: %s; the data folder's are "
                                                   "used",
                                                   unmounted.c_str());
        return get_skin_path(1);
    }

    // A skin that has been used holds its "skin.bin": then the add-ons
    // copy is the one to use, as it is.
    bool in_use = false;
    if (found && add_ons.enter_own_folder(OWN_FOLDER::SKINS))
    {
        DM_FILE_INFO* skins = nullptr;
        int32_t count = 0;
        add_ons.get_dir_list(1, 0, 0, skins, count, nullptr, nullptr, nullptr);
        for (int32_t i = 0; i < count && !in_use; ++i)
        {
            DISK_MANAGER skin(add_ons);
            if (!skin.move_down(skins[i].name, 0, 0))
                continue;
            DM_FILE_INFO* files = nullptr;
            int32_t found = 0;
            skin.get_dir_list(0, 0, 0, files, found, ".bin", nullptr, nullptr);
            DISK_MANAGER::free_list(files);
            in_use = found > 0;
        }
        DISK_MANAGER::free_list(skins);
    }
    if (!in_use)
    {
        DISK_MANAGER data;
        DISK_MANAGER target;
        if (data.goto_path(FOLDER_APPLICATION_DATA) && data.move_down("skins", 0, 0) &&
            target.goto_own_folder(OWN_FOLDER::SKINS) && !DISK_MANAGER::copy_tree(data, target))
            BASE_APPLICATION_FRAMEWORK::output_warning("GUI_SKIN: the skins could not all be copied to %s",
                                                       target.get_path_string(nullptr));
    }
    if (path.goto_path(FOLDER_ADD_ONS))
        path.enter_own_folder(OWN_FOLDER::SKINS);
    skin_path_set = 1;
    return path;
}

void GUI_SKIN::set_skin_path(const DISK_MANAGER& folder)
{
    skin_path() = folder;
    skin_path_set = 1;
}

DISK_MANAGER GUI_SKIN::source_root(uint8_t use_data_folder)
{
    return use_custom_folders ? custom_source_folder : get_skin_path(use_data_folder);
}

// ---- loading

bool GUI_SKIN::load(const char* skin, CONFIG_FILE& settings, uint8_t rebuild_skin, void (*progress)(void*),
                    void* progress_data, uint8_t use_data_folder)
{
    if (!skin || !skin[0])
        return false;
    const DISK_MANAGER root = source_root(use_data_folder);
    DISK_MANAGER folder = root;
    if (!enter_skin_folder(folder, skin, rebuild_skin))
        return false;

    WM_PAGE_TOOL_MANAGER* store = WM_PAGE_TOOL_MANAGER::get_instance();
    empty_store(*store);
    WM_PAGE_TOOL_MANAGER::loading_update_callback = progress;
    WM_PAGE_TOOL_MANAGER::loading_update_data = progress_data;
    copy_text(loading_name, skin);
    // A skin may come from outside: whatever folder its records name, the
    // store opens files only in the skin's own folders (a skin built on a
    // base skin names the base's files too).
    WM_PAGE_TOOL_MANAGER::confine_to(skin_folders(root, folder));

    if (!rebuild_skin)
    {
        loaded = read_skin_file(*store, folder, root);
        // Made again as one that does not load is, its file kept until the
        // new one replaces it: read as it stands when the sources make no
        // skin. Made from an empty store, as a rebuild on request is: a
        // record the sources no longer hold, or a picture whose file has
        // changed, would otherwise live on in the new file.
        if (loaded && !skin_file_fonts_there(store->fonts, folder, root))
        {
            forget_skin_file(*store);
            std::memset(rebuild, 0, sizeof rebuild);
            rebuild[0] = 1;
            loaded = load_skin(skin, settings, use_data_folder, 0) || read_skin_file_alone(*store, folder, root, skin);
            set_image_cache_flag(&IMAGE_CACHE::free_unreferenced, 0);
        }
    }
    else
    {
        std::memset(rebuild, 0, sizeof rebuild);
        rebuild[0] = rebuild_skin;
        folder.remove(SKIN_FILE, 1);
        loaded = load_skin(skin, settings, use_data_folder, 0);
        // A level that stops early may leave it set; afterwards the caches
        // keep what nobody holds, as they do after a load from skin.bin.
        set_image_cache_flag(&IMAGE_CACHE::free_unreferenced, 0);
    }

    loading_name[0] = '\0';
    WM_PAGE_TOOL_MANAGER::loading_update_callback = nullptr;
    WM_PAGE_TOOL_MANAGER::loading_update_data = nullptr;

    // The fonts may all come from the system; nothing else can be missing.
    if (store->style_sets.count == 0 || store->colours.count == 0 || store->images.count == 0 ||
        store->constants.count == 0)
        loaded = 0;
    if (!loaded)
        return false;

    // A skin file read as it stands, its sources unable to make it again,
    // none of whose fonts loads: drawn with the fonts its build would take.
    if (!any_font_loaded(store->fonts))
    {
        DISK_MANAGER fonts;
        if (choose_font_folder(folder, fonts).found == FONTS_FOUND::FONT)
        {
            const std::string file = folder.get_path_string(SKIN_FILE);
            BASE_APPLICATION_FRAMEWORK::output_warning(
                "GUI_SKIN: none of the fonts of %s can be loaded; the fonts in %s are used in their place",
                file.c_str(), fonts.get_path_string(nullptr));
            store->load_fonts(fonts, 0);
        }
    }

    stand_in_for_unusable_fonts(folder);
    setup_font_manager(folder);
    tell_unknown_fonts(folder);
    set_skin_info(folder);
    WM_SCREEN_OBJECT::hint_style_set = *get_style_set("HINT", nullptr, nullptr);
    install_arrow(WM_SCREEN_OBJECT::up_arrow_image, "ARROW_UP");
    install_arrow(WM_SCREEN_OBJECT::down_arrow_image, "ARROW_DOWN");
    install_arrow(WM_SCREEN_OBJECT::left_arrow_image, "ARROW_LEFT");
    install_arrow(WM_SCREEN_OBJECT::right_arrow_image, "ARROW_RIGHT");
    install_arrow(WM_SCREEN_OBJECT::disabled_up_arrow_image, "ARROW_UP_DISABLED");
    install_arrow(WM_SCREEN_OBJECT::disabled_down_arrow_image, "ARROW_DOWN_DISABLED");
    install_arrow(WM_SCREEN_OBJECT::disabled_left_arrow_image, "ARROW_LEFT_DISABLED");
    install_arrow(WM_SCREEN_OBJECT::disabled_right_arrow_image, "ARROW_RIGHT_DISABLED");
    told_before_load().clear();
    return true;
}

std::vector<DISK_MANAGER> GUI_SKIN::skin_folders(const DISK_MANAGER& skins, const DISK_MANAGER& folder)
{
    std::vector<DISK_MANAGER> chain{folder};
    for (int depth = 1; depth < LEVELS; ++depth)
    {
        SKIN_SETTINGS_FILE settings;
        char base[CONFIG_FILE::VALUE_SIZE];
        DISK_MANAGER next(skins);
        if (!settings.read(chain.back(), "base_skin_folder", base) || !is_acceptable_base_name(base) ||
            !next.move_down(base, 0, 0) || std::find(chain.begin(), chain.end(), next) != chain.end())
            break;
        chain.push_back(next);
    }
    return chain;
}

bool GUI_SKIN::load_skin(const char* skin, CONFIG_FILE& settings, uint8_t use_data_folder, long depth)
{
    // A skin naming itself, or a loop of skins, ends here.
    if (depth < 0 || depth >= LEVELS || !skin)
        return false;
    copy_text(skin_name, skin);
    DISK_MANAGER folder = source_root(use_data_folder);
    if (!enter_skin_folder(folder, skin, rebuild[depth]))
    {
        if (depth == 0)
            return false;
        // A missing base adds nothing, unless it had to be built.
        return !rebuild[depth];
    }

    WM_PAGE_TOOL_MANAGER* store = WM_PAGE_TOOL_MANAGER::get_instance();
    // Versions 20 and 21 carry no version of the skin: 0. A skin file that
    // is no regular file has none either; it is not opened for it, so that
    // its refusal is said once, by the load below or by the caller that
    // has it built again.
    const uint16_t binary_version =
        DISK_MANAGER::is_regular_file(folder, SKIN_FILE) && store->load_header(folder, SKIN_FILE)
            ? store->internal_version
            : 0;

    SKIN_SETTINGS_FILE skin_settings;
    bool has_base = false;
    char base[CONFIG_FILE::VALUE_SIZE];
    if (skin_settings.read(folder, "base_skin_folder", base))
    {
        if (!is_acceptable_base_name(base))
        {
            BASE_APPLICATION_FRAMEWORK::output_warning("GUI_SKIN: skin %s names an unusable base skin folder",
                                                       skin);
            return false;
        }
        if (!load_skin(base, settings, use_data_folder, depth + 1))
            return false;
        has_base = true;
        set_image_cache_flag(&IMAGE_CACHE::free_unreferenced, 1);
    }

    // The level's own name again: the base's load left its name there.
    copy_text(skin_name, skin);
    char folder_name[TEXT_SIZE];
    int16_t height = 0, width = 0;
    uint16_t internal_version = 0;
    const bool has_settings = get_skin_info(skin_settings, folder, folder_name, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, height, width, internal_version);
    if (!has_settings && depth == 0 && rebuild[0])
        return false;

    if (internal_version != binary_version)
        rebuild[depth] = 1;
    // A level is built again whenever a base below it is.
    for (long deeper = depth + 1; deeper < LEVELS; ++deeper)
        if (rebuild[deeper])
        {
            for (long level = depth; level < deeper; ++level)
                rebuild[level] = 1;
            break;
        }

    if (!has_settings && depth > 0)
    {
        loaded = 1;
        return true;
    }

    loaded = 0;
    if (!rebuild[depth])
    {
        const DISK_MANAGER skins = source_root(use_data_folder);
        if (read_skin_file(*store, folder, skins) && skin_file_fonts_there(store->fonts, folder, skins))
        {
            loaded = 1;
            set_image_cache_flag(&IMAGE_CACHE::free_unreferenced, 0);
            return true;
        }
        // An unreadable file of the right version is built again, and so
        // is one whose fonts' folder has gone, and every level above it:
        // over its bases' records alone, as when the file is missing, so
        // that nothing the file gave (a record its sources no longer
        // hold) lives on in the new one. The bases load again as they
        // just did, from their own files.
        rebuild[depth] = 1;
        forget_skin_file(*store);
        if (has_base && !load_skin(base, settings, use_data_folder, depth + 1))
            return false;
        copy_text(skin_name, skin);
        loaded = 0;
    }

    set_image_cache_flag(&IMAGE_CACHE::free_unreferenced, 1);
    WM_STYLE_SET::cache_flags = 1;
    bool go_on = true;

    DISK_MANAGER fonts;
    const bool own_fonts = find_font_folder(folder, fonts);
    if (own_fonts)
        store->load_fonts(fonts, 1);
    else
        go_on = has_base;
    // Before the style sets read the fonts' slots: a stand-in's slot is
    // the one they keep in the skin file.
    if (go_on)
        stand_in_for_unusable_fonts(folder);

    DISK_MANAGER part = folder;
    if (go_on && enter_source_folder(part, "style_sets"))
    {
        if (own_fonts)
            store->place_missing_font = [&folder, &fonts](const char* name) {
                return place_missing_font(folder, fonts, name);
            };
        store->load_style_sets(part, 0, 1);
        store->load_style_sets(part, 0, 0);
        store->place_missing_font = nullptr;
    }
    else
        go_on = go_on && has_base;

    char recolour_to[CONFIG_FILE::VALUE_SIZE];
    if (go_on && skin_settings.read(folder, "recolour_skin_to", recolour_to))
    {
        // As a 32-bit "%lx": the digits after '#', anything else colour 0.
        uint32_t colour = 0;
        if (recolour_to[0] == '#')
        {
            const unsigned long long parsed = std::strtoull(recolour_to + 1, nullptr, 16);
            colour = parsed > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(parsed);
        }
        WM_PAGE_TOOL_MANAGER::styleset_image_cache().no_custom_copies = 1;
        store->recolour(COLOUR(colour));
        WM_PAGE_TOOL_MANAGER::styleset_image_cache().no_custom_copies = 0;
    }

    // A missing list folder stops the build, unless a base gave the records.
    auto read_list = [&](const char* sub, auto read) {
        if (!go_on)
            return;
        part = folder;
        if (enter_source_folder(part, sub))
            read(part);
        else
            go_on = has_base;
    };
    read_list("constants", [store](DISK_MANAGER& where) { store->load_constants(where); });
    read_list("images", [store](DISK_MANAGER& where) { store->load_images(where); });
    read_list("colours", [store](DISK_MANAGER& where) { store->load_colours(where); });

    if (go_on)
    {
        DISK_MANAGER output(folder);
        if (use_custom_folders)
        {
            output = custom_output_folder;
            DISK_MANAGER named(custom_output_folder);
            if (named.move_down(skin_name, 0, 0))
                output = named;
        }
        // The file carries this level's version, whatever the store read
        // last (a base's "skin.bin" leaves the base's version there).
        store->internal_version = internal_version;
        if (store->save(output, SKIN_FILE, internal_version))
            settings.write(settings.folder, skin_name, internal_version, 0);
        else
            BASE_APPLICATION_FRAMEWORK::output_warning("GUI_SKIN: could not save %s",
                                                       output.get_path_string(SKIN_FILE));
        loaded = 1;
    }
    set_image_cache_flag(&IMAGE_CACHE::free_unreferenced, 0);

    if (rebuild[depth] && !loaded && read_skin_file_alone(*store, folder, source_root(use_data_folder), skin))
    {
        settings.write(settings.folder, skin_name, internal_version, 0);
        loaded = 1;
    }
    return loaded;
}

bool GUI_SKIN::set_skin_info(DISK_MANAGER& skin_folder)
{
    SKIN_SETTINGS_FILE settings;
    char read_name[TEXT_SIZE], read_author[TEXT_SIZE], read_description[TEXT_SIZE], read_url[TEXT_SIZE],
        read_version[TEXT_SIZE];
    int16_t height = 0, width = 0;
    uint16_t internal_version = 0;
    if (!get_skin_info(settings, skin_folder, nullptr, read_name, read_author, read_description, read_url,
                       read_version, height, width, internal_version))
        return false;
    copy_text(name, read_name);
    copy_text(author, read_author);
    copy_text(description, read_description);
    copy_text(url, read_url);
    // At most 50 characters; a longer one is cut.
    copy_text(display_version, read_version);
    default_width = width;
    default_height = height;
    return true;
}

void GUI_SKIN::setup_font_manager(DISK_MANAGER& skin_folder)
{
    SKIN_SETTINGS_FILE settings;
    FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
    char font[CONFIG_FILE::VALUE_SIZE];
    if (settings.read(skin_folder, "font_name", font))
    {
        fonts->default_font = get_font(font, nullptr, nullptr);
        if (font[0] && !WM_PAGE_TOOL_MANAGER::get_instance()->find_font(font, nullptr))
            stand_in_for_default_font(skin_folder, font);
    }
    uint32_t size = 0;
    if (settings.read(skin_folder, "font_x_sz", size, 0) && static_cast<int16_t>(size) > 0)
        fonts->default_x_size = static_cast<int16_t>(size);
    size = 0;
    if (settings.read(skin_folder, "font_y_sz", size, 0) && static_cast<int16_t>(size) > 0)
        fonts->default_y_size = static_cast<int16_t>(size);
}

// ---- the fonts

bool GUI_SKIN::find_font_folder(const DISK_MANAGER& skin_folder, DISK_MANAGER& fonts)
{
    return choose_font_folder(skin_folder, fonts).found != FONTS_FOUND::NONE;
}

void GUI_SKIN::stand_in_for_unusable_fonts(DISK_MANAGER& skin_folder)
{
    const PTRARRAY& fonts = WM_PAGE_TOOL_MANAGER::get_instance()->fonts;
    FONT_MANAGER* manager = FONT_MANAGER::get_instance();
    SKIN_SETTINGS_FILE settings;
    char default_name[CONFIG_FILE::VALUE_SIZE];
    if (!settings.read(skin_folder, "font_name", default_name))
        default_name[0] = '\0';
    const std::vector<CANDIDATE> candidates = loaded_candidates(fonts);
    for (int32_t i = 0; i < fonts.count; ++i)
    {
        WM_PTM_FONT_INFO& font = font_record(fonts, i);
        if (font.problem.empty() || font.told)
            continue;
        font.told = true;
        const std::string named = font.file_path.empty() ? std::string(font.name ? font.name : "") : font.file_path;
        std::string instead;
        if (manager->is_font_valid(font.slot))
        {
            // Another record's font already holds the slot it asked for
            // (a skin file may give two fonts one slot): drawn with that.
            for (int32_t j = 0; j < fonts.count && instead.empty(); ++j)
                if (is_own_font_loaded(font_record(fonts, j)) && font_record(fonts, j).slot == font.slot)
                    instead = font_record(fonts, j).name ? font_record(fonts, j).name : "";
        }
        else if (const int chosen = choose_stand_in(candidates, font.name ? font.name : "", default_name);
                 chosen != -1)
        {
            const WM_PTM_FONT_INFO& source = *candidates[static_cast<size_t>(chosen)].font;
            std::string why;
            const int8_t placed = manager->copy_font(source.slot, font.slot, &why);
            if (placed != -1)
            {
                font.slot = placed;
                font.stand_in = candidates[static_cast<size_t>(chosen)].name;
                instead = font.stand_in;
            }
            else
                BASE_APPLICATION_FRAMEWORK::output_warning("GUI_SKIN: no stand-in for the font %s: %s", named.c_str(),
                                                           why.c_str());
        }
        tell_font(unusable_font_line(named, font.problem, instead), false);
    }
}

const WM_PTM_FONT_INFO* GUI_SKIN::place_missing_font(DISK_MANAGER& skin_folder, DISK_MANAGER& fonts,
                                                     const char* name)
{
    // Whatever stands at its name (nothing, a folder): the build found no
    // font file of that name, and the record's load says why.
    const std::string file = std::string(name) + ".otf";
    if (!DISK_MANAGER::is_plain_name(file.c_str()))
        return nullptr;
    const WM_PTM_FONT_INFO* font = WM_PAGE_TOOL_MANAGER::get_instance()->add_font(fonts, name, file.c_str());
    stand_in_for_unusable_fonts(skin_folder);
    return font;
}

void GUI_SKIN::stand_in_for_default_font(DISK_MANAGER& skin_folder, const char* name)
{
    const PTRARRAY& fonts = WM_PAGE_TOOL_MANAGER::get_instance()->fonts;
    FONT_MANAGER* manager = FONT_MANAGER::get_instance();
    const std::vector<CANDIDATE> candidates = loaded_candidates(fonts);
    // With no font loaded the skin cannot draw at all: that is said once,
    // by the caller that checks it.
    const int chosen = choose_stand_in(candidates, name, name);
    if (chosen == -1)
        return;
    manager->default_font = candidates[static_cast<size_t>(chosen)].font->slot;
    tell_font(unknown_font_line(skin_folder, name, candidates[static_cast<size_t>(chosen)].name), false);
}

std::string GUI_SKIN::unknown_font_line(const DISK_MANAGER& skin_folder, const std::string& name,
                                        const std::string& instead)
{
    const std::string file = name + ".otf";
    DISK_MANAGER folder;
    const bool found = find_font_folder(skin_folder, folder);
    const std::string path = found ? folder.get_path_string(file.c_str()) : file;
    return unusable_font_line(path,
                              found && DISK_MANAGER::file_exists(folder, file.c_str())
                                  ? "it is not one of the skin's fonts"
                                  : "it is missing",
                              instead);
}

void GUI_SKIN::tell_unknown_fonts(DISK_MANAGER& skin_folder)
{
    WM_PAGE_TOOL_MANAGER* store = WM_PAGE_TOOL_MANAGER::get_instance();
    SKIN_SETTINGS_FILE settings;
    char default_name[CONFIG_FILE::VALUE_SIZE];
    if (!settings.read(skin_folder, "font_name", default_name))
        default_name[0] = '\0';
    // Their style sets hold no font: they draw with the default font.
    const std::string instead = font_drawn_in(store->fonts, FONT_MANAGER::get_instance()->default_font);
    for (const std::string& name : store->unknown_fonts)
        // The default font's own line is setup_font_manager's, where a
        // font stands in for it.
        if (name != default_name || instead.empty())
            tell_font(unknown_font_line(skin_folder, name, instead), false);
    store->unknown_fonts.clear();
}

int8_t GUI_SKIN::load_default_font(const char* skin, int8_t slot, uint8_t use_data_folder)
{
    DISK_MANAGER folder = get_skin_path(use_data_folder);
    SKIN_SETTINGS_FILE settings;
    char wanted[CONFIG_FILE::VALUE_SIZE];
    DISK_MANAGER fonts;
    if (!skin || !folder.move_down(skin, 0, 0) || !settings.read(folder, "font_name", wanted) || !wanted[0] ||
        !find_font_folder(folder, fonts))
        return -1;
    FONT_MANAGER* manager = FONT_MANAGER::get_instance();

    const std::vector<WM_PAGE_TOOL_MANAGER::FONT_FILE> kept = font_files_kept(fonts);
    const auto own = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.name == wanted; });
    std::string why = "it is missing";
    std::string path = fonts.get_path_string((std::string(wanted) + ".otf").c_str());
    if (own != kept.end())
    {
        DISK_MANAGER where = own->folder;
        path = where.get_path_string(own->file.c_str());
        const int8_t placed = manager->load_font(own->file.c_str(), slot, &where, &why);
        if (placed != -1)
            return placed;
    }

    // The others, each read once to be asked what it is.
    std::vector<CANDIDATE> candidates;
    std::vector<const WM_PAGE_TOOL_MANAGER::FONT_FILE*> sources;
    for (const WM_PAGE_TOOL_MANAGER::FONT_FILE& file : kept)
    {
        DISK_MANAGER where = file.folder;
        FONT_TYPE probe;
        CANDIDATE candidate;
        if (file.name == wanted || !probe.setup(&where, file.file.c_str()) || !probe.get_style(candidate.style))
            continue;
        candidate.name = file.name;
        candidates.push_back(std::move(candidate));
        sources.push_back(&file);
    }
    const int chosen = choose_stand_in(candidates, wanted, wanted);
    int8_t placed = -1;
    std::string instead;
    if (chosen != -1)
    {
        DISK_MANAGER where = sources[static_cast<size_t>(chosen)]->folder;
        placed = manager->load_font(sources[static_cast<size_t>(chosen)]->file.c_str(), slot, &where);
        if (placed != -1)
            instead = candidates[static_cast<size_t>(chosen)].name;
    }
    tell_font(unusable_font_line(path, why, instead), true);
    return placed;
}

std::string GUI_SKIN::describe_fonts_problem(const char* skin, uint8_t use_data_folder)
{
    DISK_MANAGER folder = get_skin_path(use_data_folder);
    if (!skin || !folder.move_down(skin, 0, 0))
    {
        const std::string path = folder.get_path_string(skin ? skin : "");
        return "the skin's folder " + (path.size() > DISK_MANAGER::LONGEST_LOCATION ? DISK_MANAGER::too_long_words(path)
                                                                                     : path + " is missing");
    }

    // A skin that can draw, draws, wherever its fonts came from.
    const PTRARRAY& fonts = WM_PAGE_TOOL_MANAGER::get_instance()->fonts;
    FONT_MANAGER* manager = FONT_MANAGER::get_instance();
    for (int32_t i = 0; i < fonts.count; ++i)
        if (manager->is_font_valid(font_record(fonts, i).slot))
            return std::string();

    // Where the fonts were to come from: the shared folder when the
    // store's fonts all name it, or when there are none and the skin has
    // no folder of its own to build them from.
    DISK_MANAGER data;
    data.goto_path(FOLDER_APPLICATION_DATA);
    DISK_MANAGER shared(data);
    char shared_path[DISK_MANAGER::LOCATION_SIZE] = {};
    if (shared.move_down(FONT_FOLDER, 0, 0))
        shared.get_relative_path(shared_path);
    else
        std::snprintf(shared_path, sizeof shared_path, "$APPDATA/%s", FONT_FOLDER);
    // A folder of its own that gives no font is taken as none.
    DISK_MANAGER own(folder);
    const bool own_folder =
        !DISK_MANAGER::is_link(folder, FONT_FOLDER) && own.move_down(FONT_FOLDER, 0, 0) && gives_a_font(own);
    bool from_shared = fonts.count > 0 || !own_folder;
    const size_t shared_length = std::strlen(shared_path);
    for (int32_t i = 0; i < fonts.count && from_shared; ++i)
    {
        const char* path = font_record(fonts, i).path;
        from_shared = std::strncmp(path, shared_path, shared_length) == 0 &&
                      (path[shared_length] == '\0' || path[shared_length] == '/');
    }

    // An own folder that gives no font sent the build to the shared one.
    const std::string own_problem = font_folder_problem("its font folder", folder, FONT_FOLDER, false);
    if (own_folder && !from_shared)
        return own_problem;
    const std::string shared_problem = font_folder_problem("the shared font folder", data, FONT_FOLDER, true);
    return own_folder ? shared_problem : own_problem + ", and " + shared_problem;
}

// ---- look-ups

WM_STYLE_SET* GUI_SKIN::get_style_set(const char* name, const char* prefix, int32_t* cache)
{
    static WM_STYLE_SET empty_style_set;
    char key[KEY_SIZE];
    if (!name || !make_key(key, name, prefix))
        return &empty_style_set;
    WM_PAGE_TOOL_MANAGER* store = WM_PAGE_TOOL_MANAGER::get_instance();
    if (WM_STYLE_SET* record = cached_record<WM_STYLE_SET>(store->style_sets, key, cache))
        return record;
    WM_STYLE_SET* found = store->find_style_set(key, cache);
    return found ? found : &empty_style_set;
}

IMAGE* GUI_SKIN::get_image(const char* name, const char* prefix, int32_t* cache)
{
    static IMAGE empty_image(-1, -1);
    char key[KEY_SIZE];
    if (!name || !make_key(key, name, prefix))
        return &empty_image;
    WM_PAGE_TOOL_MANAGER* store = WM_PAGE_TOOL_MANAGER::get_instance();
    const WM_PTM_IMAGE_INFO* record = cached_record<WM_PTM_IMAGE_INFO>(store->images, key, cache);
    if (record && record->image)
        return record->image;
    record = store->find_image(key, cache);
    return record && record->image ? record->image : &empty_image;
}

COLOUR* GUI_SKIN::get_colour(const char* name, const char* prefix, int32_t* cache)
{
    static COLOUR empty_colour(0);
    char key[KEY_SIZE];
    if (!name || !make_key(key, name, prefix))
        return &empty_colour;
    WM_PAGE_TOOL_MANAGER* store = WM_PAGE_TOOL_MANAGER::get_instance();
    WM_PTM_COLOUR_INFO* record = cached_record<WM_PTM_COLOUR_INFO>(store->colours, key, cache);
    if (!record)
        record = store->find_colour(key, cache);
    return record ? &record->colour : &empty_colour;
}

int8_t GUI_SKIN::get_font(const char* name, const char* prefix, int32_t* cache)
{
    char key[KEY_SIZE];
    if (!name || !make_key(key, name, prefix))
        return -1;
    WM_PAGE_TOOL_MANAGER* store = WM_PAGE_TOOL_MANAGER::get_instance();
    const WM_PTM_FONT_INFO* record = cached_record<WM_PTM_FONT_INFO>(store->fonts, key, cache);
    if (!record)
        record = store->find_font(key, cache);
    return record ? record->slot : int8_t{-1};
}

int16_t GUI_SKIN::get_constant(const char* name, const char* prefix, int16_t* cache)
{
    char key[KEY_SIZE];
    if (!name || !make_key(key, name, prefix))
        return 0;
    WM_PAGE_TOOL_MANAGER* store = WM_PAGE_TOOL_MANAGER::get_instance();
    const WM_PTM_CONSTANT_INFO* record = cached_record<WM_PTM_CONSTANT_INFO>(store->constants, key, cache);
    if (!record)
        record = store->find_constant(key, cache);
    return record ? record->value : int16_t{0};
}

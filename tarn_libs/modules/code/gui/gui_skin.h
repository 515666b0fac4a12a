// GUI_SKIN: the skin of a windowed application. It finds the skins root,
// loads a skin's "skin.bin" into the skin store, or regenerates that file
// from the skin's source folders (base skins first), and afterwards sets
// the font manager's defaults, the hint style set and the arrow images.
// Every control finds its looks through the five static look-ups.
//
// Main thread only, except get_skin_info, which uses nothing but its
// arguments and runs on the patch worker too. The auto-patch engine
// includes this header and links only gui_skin_info.cpp, so it names the
// window manager's types by declaration only.
#pragma once

#include "tarn_libs/platform/code/colour.h"
#include "tarn_libs/platform/code/disk_manager.h"

#include <cstdint>
#include <string>
#include <vector>

class CONFIG_FILE;
class IMAGE;
class WM_STYLE_SET;
struct WM_PTM_FONT_INFO;

class GUI_SKIN
{
public:
    static constexpr int TEXT_SIZE = 256;
    static constexpr int DISPLAY_VERSION_SIZE = 51;
    // Depth 0 is the requested skin, 1 its base, and so on to 31.
    static constexpr int LEVELS = 32;
    // Look-up keys ("PREFIX_NAME") are built in this many bytes; a longer
    // key is a miss.
    static constexpr int KEY_SIZE = 256;

    GUI_SKIN();
    ~GUI_SKIN() = default;
    GUI_SKIN(const GUI_SKIN&) = delete;
    GUI_SKIN& operator=(const GUI_SKIN&) = delete;

    // ---- the skins root: found once per process

    // Flag set: "$APPDATA/skins". Flag clear: "skins" of the add-ons
    // folder, which on a first run (no skin there holds a ".bin" file)
    // receives a copy of the data folder's skins.
    static DISK_MANAGER get_skin_path(uint8_t use_data_folder);
    // Takes folder as the skins root from now on.
    static void set_skin_path(const DISK_MANAGER& folder);

    // ---- loading

    // Loads skin_name's "skin.bin", or with rebuild deletes it and
    // generates it again (base skins first); settings receives one key per
    // generated level. A "skin.bin" whose fonts' folder has gone, or whose
    // fonts lie in a folder the build does not read them from (see
    // find_font_folder: a folder that has become a link), or that names a
    // font where it cannot be used while the build would take a file of
    // its name from elsewhere, is generated again as well, and read as it
    // stands (each font told with why it cannot be used; a font of such a
    // folder is not opened) only when the sources make no skin. progress
    // is called once per record or file read.
    // True when the store holds a usable skin (style sets, colours, images
    // and constants all present); on false the store may hold part of one.
    bool load(const char* skin_name, CONFIG_FILE& settings, uint8_t rebuild, void (*progress)(void*),
              void* progress_data, uint8_t use_data_folder);
    // One level of the base-skin chain (depth 0: the requested skin).
    bool load_skin(const char* skin_name, CONFIG_FILE& settings, uint8_t use_data_folder, long depth);

    // Reads "skin.cfg" of skin_folder through config. Each text output may
    // be null and then is not filled; each takes up to 256 bytes. False,
    // with the numbers 0 and the wanted texts (but the display version)
    // empty, when the folder has no readable "skin.cfg". A file without
    // "internal_version" gets the key with the value 0.
    static bool get_skin_info(CONFIG_FILE& config, DISK_MANAGER& skin_folder, char* folder_name, char* name,
                              char* author, char* description, char* url, char* display_version,
                              int16_t& default_height, int16_t& default_width, uint16_t& internal_version);
    // get_skin_info into the fields below; nothing copied when it fails.
    bool set_skin_info(DISK_MANAGER& skin_folder);
    // The font manager's default font and sizes from "font_name",
    // "font_x_sz" and "font_y_sz" of the folder's skin.cfg. A "font_name"
    // that names none of the skin's fonts is told in the log and takes
    // the font that would stand in for it, as the splash's font does,
    // rather than no font.
    void setup_font_manager(DISK_MANAGER& skin_folder);

    // ---- the fonts

    // The folder of a skin's own fonts.
    static constexpr const char* FONT_FOLDER = "fonts";
    // The folder a skin's build takes its fonts from: the skin's own
    // "fonts" folder, or where it has none, or one that gives no font (a
    // link, which is not read, a folder holding no .otf file or only
    // files that do not open as fonts), the "fonts" folder of the
    // application data folder; a folder of the skin's own passed over is
    // said in the log. Where neither gives a font, the one that is there,
    // the skin's own first. False when neither is there.
    static bool find_font_folder(const DISK_MANAGER& skin_folder, DISK_MANAGER& fonts);
    // Loads the default font ("font_name" of skin.cfg) of the skin of that
    // folder name in the skins root into slot before the skin itself is
    // loaded, for what is drawn meanwhile (the launcher's splash): from the
    // folder its build takes its fonts from, and where that file cannot be
    // used, the font that the loaded skin draws in its place. Such a font
    // is told in the log once: the skin's next load does not tell it
    // again. The slot filled, or -1 (no "font_name", no font folder, no
    // font there that loads).
    static int8_t load_default_font(const char* skin, int8_t slot, uint8_t use_data_folder);
    // Why the skin of that folder name in the skins root cannot draw a
    // word, after its load, for the log; empty when it can, that is when
    // one of the fonts the skin store holds is loaded. Otherwise the folder
    // its fonts were to come from says why: its own "fonts" folder missing,
    // a link (never read), unreadable, holding no font, or none of its
    // fonts loaded; for a skin built with the shared fonts, the same of
    // the shared folder as well.
    static std::string describe_fonts_problem(const char* skin, uint8_t use_data_folder);

    // ---- named look-ups
    //
    // The key is "prefix_name" (the name alone for a null or empty
    // prefix). cache, when given, holds the record's position from an
    // earlier call; it is tried first and rewritten by a search when it
    // no longer names the key. They never fail: a miss gives a shared
    // empty style set, an empty image (-1 x -1), a colour of value 0, font
    // -1 or constant 0. They read only the skin store, so they are static:
    // a caller needs no skin object. A returned pointer lives until the
    // next load empties the store.
    static WM_STYLE_SET* get_style_set(const char* name, const char* prefix, int32_t* cache);
    static IMAGE* get_image(const char* name, const char* prefix, int32_t* cache);
    static COLOUR* get_colour(const char* name, const char* prefix, int32_t* cache);
    static int8_t get_font(const char* name, const char* prefix, int32_t* cache);
    static int16_t get_constant(const char* name, const char* prefix, int16_t* cache);

    // Set once the skins root has been found or given.
    static uint8_t skin_path_set;

    uint8_t use_custom_folders = 0;
    DISK_MANAGER custom_source_folder;
    DISK_MANAGER custom_output_folder;
    char loading_name[TEXT_SIZE];
    uint8_t loaded = 0;
    uint8_t rebuild[LEVELS];
    char skin_name[TEXT_SIZE];
    char name[TEXT_SIZE];
    char author[TEXT_SIZE];
    char description[TEXT_SIZE];
    char url[TEXT_SIZE];
    char display_version[DISPLAY_VERSION_SIZE];
    int16_t default_width = 0;
    int16_t default_height = 0;

    // The folders a skin's records may name: its own folder, then the
    // folders of its base skins as their "skin.cfg" files chain them (in
    // skins, stopping at a name that is unusable, missing or met before).
    static std::vector<DISK_MANAGER> skin_folders(const DISK_MANAGER& skins, const DISK_MANAGER& folder);

private:
    // The skins root for this object: the custom source folder or the
    // process's root.
    DISK_MANAGER source_root(uint8_t use_data_folder);
    // Tells each of the store's fonts that could not be loaded in the log,
    // with its reason, once, and draws its texts with a stand-in: a copy
    // of another of the skin's fonts that loaded, in the slot the font's
    // style sets name, chosen by the stand-in rule that the splash's font
    // follows too (load_default_font). With no font loaded there is
    // nothing to stand in.
    static void stand_in_for_unusable_fonts(DISK_MANAGER& skin_folder);
    // A font a style set names, while the skin is built from its sources,
    // that the skin's font folder fonts gives no font file of (nothing, or
    // a folder, at its name): a record of it there, kept in the skin file,
    // that does not load and is told and stood in for at once as any such
    // font is, its slot the one the style set takes. So every later start
    // that reads the skin file tells it and draws it with the same
    // stand-in, as the first did. Null for a name that is no plain file
    // name (left to tell_unknown_fonts).
    static const WM_PTM_FONT_INFO* place_missing_font(DISK_MANAGER& skin_folder, DISK_MANAGER& fonts,
                                                      const char* name);
    // The default font, when "font_name" names none of the store's fonts:
    // the font that stands in for that name, told in the log.
    static void stand_in_for_default_font(DISK_MANAGER& skin_folder, const char* name);
    // A style set read from the sources that names a font the store does
    // not hold (a name that is no plain file name, or a level with no font
    // folder of its own) draws with the default font: told in the log once
    // per font (the default font itself by setup_font_manager).
    static void tell_unknown_fonts(DISK_MANAGER& skin_folder);
    // The log's line for a font that the skin names and does not hold:
    // where its file was to be, why it is not one of the skin's fonts, and
    // the font that draws instead (none when empty).
    static std::string unknown_font_line(const DISK_MANAGER& skin_folder, const std::string& name,
                                         const std::string& instead);
};

// WM_PAGE_TOOL_MANAGER: the process-wide store of the loaded skin. Five
// tables sorted by name (style sets, fonts, colours, images, constants),
// built from a skin's source folders or read from "skin.bin", which holds
// the two skin image caches too, so that loading it decodes no image.
//
// Main thread only. A "skin.bin" may come from a downloaded skin: counts
// reserve no more than the bytes left can hold, texts are bounded, font
// slots are range-checked, and a folder or file name that would leave its
// root folder, or (once the skin loader has confined the store) the skin's
// own folders, is never opened (the record is kept without its font or
// image). save() writes "<name>.tmp", syncs it and renames it over the old
// file, so a crash leaves the old skin file or the new one.
#pragma once

#include "tarn_libs/modules/code/image_cache.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "tarn_libs/platform/code/colour.h"
#include "tarn_libs/platform/code/data_device.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/ptrarray.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class IMAGE;

// The records own their strings; set_name and set_filename store a copy
// (none for null or empty).
struct WM_PTM_FONT_INFO : public DATA_DEVICE_CLIENT
{
    char* name = nullptr;
    char path[WM_STYLE_SET::PATH_SIZE];
    // The FONT_MANAGER slot the style sets name it by, -1: none. After a
    // failed load it is the slot asked for, empty (or holding a stand-in).
    int8_t slot = -1;
    char* filename = nullptr;
    // Not stored: after load_font, why its file could not be loaded, in
    // words for the log (empty when it loaded), and the file's full path
    // (empty when the record names none the skin may open).
    std::string problem;
    std::string file_path;
    // Not stored: after load_font, where its folder is not there (nothing,
    // or no folder, at one of its names), that folder and what stands
    // there ("<path> is missing"); empty otherwise. A skin file whose
    // fonts' folder has gone since it was made no longer serves.
    std::string folder_problem;
    // Not stored: after load_font, its folder as its path names it (links
    // not followed) where that is not one of font_folders, and its file
    // then not opened; empty otherwise.
    std::string folder_not_read;
    // The name of another of the skin's fonts that its slot holds in its
    // place; empty when none does.
    std::string stand_in;
    // Its problem has been told in the log.
    bool told = false;

    WM_PTM_FONT_INFO() { clear(); }
    virtual ~WM_PTM_FONT_INFO() { clear(); }
    WM_PTM_FONT_INFO(const WM_PTM_FONT_INFO&) = delete;
    WM_PTM_FONT_INFO& operator=(const WM_PTM_FONT_INFO&) = delete;
    void clear();
    void set_name(const char* text);
    void set_filename(const char* text);
    // Loads the file into the record's slot (any free slot for -1) and
    // keeps the slot the font manager gives; -1 when it could not be
    // loaded, with problem saying why.
    int8_t load_font();
    bool get_from_data_device(const DATA_DEVICE& device) override;
    bool put_to_data_device(DATA_DEVICE& device) const override;
};

struct WM_PTM_COLOUR_INFO : public DATA_DEVICE_CLIENT
{
    char* name = nullptr;
    COLOUR colour = COLOUR_BLACK;

    WM_PTM_COLOUR_INFO() = default;
    virtual ~WM_PTM_COLOUR_INFO() { clear(); }
    WM_PTM_COLOUR_INFO(const WM_PTM_COLOUR_INFO&) = delete;
    WM_PTM_COLOUR_INFO& operator=(const WM_PTM_COLOUR_INFO&) = delete;
    void clear();
    void set_name(const char* text);
    bool get_from_data_device(const DATA_DEVICE& device) override;
    bool put_to_data_device(DATA_DEVICE& device) const override;
};

struct WM_PTM_IMAGE_INFO : public DATA_DEVICE_CLIENT
{
    char* name = nullptr;
    char path[WM_STYLE_SET::PATH_SIZE];
    IMAGE* image = nullptr;  // one reference in non_styleset_image_cache()
    char* filename = nullptr;

    WM_PTM_IMAGE_INFO() { clear(); }
    virtual ~WM_PTM_IMAGE_INFO() { clear(); }
    WM_PTM_IMAGE_INFO(const WM_PTM_IMAGE_INFO&) = delete;
    WM_PTM_IMAGE_INFO& operator=(const WM_PTM_IMAGE_INFO&) = delete;
    void clear();
    void set_name(const char* text);
    void set_filename(const char* text);
    IMAGE* load_image();
    bool get_from_data_device(const DATA_DEVICE& device) override;
    bool put_to_data_device(DATA_DEVICE& device) const override;
};

struct WM_PTM_CONSTANT_INFO : public DATA_DEVICE_CLIENT
{
    char* name = nullptr;
    int16_t value = 0;

    WM_PTM_CONSTANT_INFO() = default;
    virtual ~WM_PTM_CONSTANT_INFO() { clear(); }
    WM_PTM_CONSTANT_INFO(const WM_PTM_CONSTANT_INFO&) = delete;
    WM_PTM_CONSTANT_INFO& operator=(const WM_PTM_CONSTANT_INFO&) = delete;
    void clear();
    void set_name(const char* text);
    bool get_from_data_device(const DATA_DEVICE& device) override;
    bool put_to_data_device(DATA_DEVICE& device) const override;
};

class WM_PTM_APP_INFO : public DATA_DEVICE_CLIENT
{
public:
    PTRARRAY style_sets{10, delete_style_set, compare_style_sets};
    PTRARRAY fonts{10, delete_font, compare_fonts};
    PTRARRAY colours{10, delete_colour, compare_colours};
    PTRARRAY images{10, delete_image, compare_images};
    PTRARRAY constants{10, delete_constant, compare_constants};

    WM_PTM_APP_INFO() = default;
    virtual ~WM_PTM_APP_INFO() { clear(); }
    WM_PTM_APP_INFO(const WM_PTM_APP_INFO&) = delete;
    WM_PTM_APP_INFO& operator=(const WM_PTM_APP_INFO&) = delete;

    // Empties the tables: style sets, images, colours, constants, fonts.
    void clear();

    // Binary searches by name (exact, byte-wise); index (when given) gets
    // the position, or -1.
    WM_STYLE_SET* find_style_set(const char* name, int32_t* index);
    WM_PTM_FONT_INFO* find_font(const char* name, int32_t* index);
    WM_PTM_COLOUR_INFO* find_colour(const char* name, int32_t* index);
    WM_PTM_IMAGE_INFO* find_image(const char* name, int32_t* index);
    WM_PTM_CONSTANT_INFO* find_constant(const char* name, int16_t* index);

    // The five tables, each a u32 count and its records. A read that fails
    // keeps the records read before it.
    bool get_from_data_device(const DATA_DEVICE& device) override;
    bool put_to_data_device(DATA_DEVICE& device) const override;

    static void delete_style_set(void* record);
    static void delete_font(void* record);
    static void delete_colour(void* record);
    static void delete_image(void* record);
    static void delete_constant(void* record);
    // Ascending byte order of the names; a null name is the empty text and
    // a null record comes first.
    static int compare_style_sets(const void* a, const void* b);
    static int compare_fonts(const void* a, const void* b);
    static int compare_colours(const void* a, const void* b);
    static int compare_images(const void* a, const void* b);
    static int compare_constants(const void* a, const void* b);
};

class WM_PAGE_TOOL_MANAGER : public WM_PTM_APP_INFO
{
public:
    static constexpr uint16_t SKIN_FILE_VERSION = 22;
    static constexpr uint16_t OLDEST_SKIN_FILE_VERSION = 20;

    // The two skin image caches, each made the first time it is asked for.
    // Objects in static storage end at exit in the reverse order of their
    // making, so whatever holds their images asks for them while it is
    // made: the store and every style set do so in their constructors (the
    // copy of a style set that the hint popups use is made before main)
    // and so end before the caches. A holder that reached a cache after
    // its end would stop the program (IMAGE_CACHE).
    static IMAGE_CACHE& styleset_image_cache();
    static IMAGE_CACHE& non_styleset_image_cache();
    // The progress hook: the image cache's, called once per record read.
    static inline void (*&loading_update_callback)(void*) = IMAGE_CACHE::loading_update_callback;
    static inline void*& loading_update_data = IMAGE_CACHE::loading_update_data;
    static uint16_t file_version;  // of the last "skin.bin" opened
    // Where font files may be opened from, when not empty (as the image
    // caches' roots): the skin's own folders and the application's shared
    // "fonts" folder, which the skin loader itself falls back to.
    static std::vector<DISK_MANAGER> font_roots;
    // Where set, the only folders, by the path a font record names, that
    // its file is opened from: the skin loader sets the ones the skin's
    // build reads its fonts from while it reads a skin file, so that a
    // file made before a folder of them became a link, or named another,
    // reads none of its fonts through it. Unset, any folder (the build).
    static std::optional<std::vector<std::string>> font_folders;

    // Confines every file the store's records name to skin_folders (the
    // loaded skin's folder and its base skins' folders, links resolved):
    // the two image caches' roots and the font roots. An empty list lifts
    // the confinement.
    static void confine_to(const std::vector<DISK_MANAGER>& skin_folders);

    uint8_t loaded = 0;
    uint16_t internal_version = 0;
    WM_STYLE_SET* default_style_set = nullptr;

    static WM_PAGE_TOOL_MANAGER* get_instance();

    // Makes the two caches first, so that they outlive the store.
    WM_PAGE_TOOL_MANAGER();
    virtual ~WM_PAGE_TOOL_MANAGER();

    void sort_style_sets() { style_sets.sort(); }
    void sort_fonts() { fonts.sort(); }
    void sort_colours() { colours.sort(); }
    void sort_images() { images.sort(); }
    void sort_constants() { constants.sort(); }

    // The source loaders walk the sub-folders first, so the shallower of
    // two records of one name, or the later file of one folder, wins.
    void load_fonts(DISK_MANAGER& folder, uint8_t clear_first);
    // A record of the font name in the file file of folder, which need not
    // be there, loaded as load_fonts loads each (into any free slot; kept
    // with its problem when it does not load); null when it cannot be
    // stored. The store holds no record of that name yet.
    WM_PTM_FONT_INFO* add_font(DISK_MANAGER& folder, const char* name, const char* file);
    // A font file of a source tree: its record's name (the file name
    // without ".otf"), its file name and its folder.
    struct FONT_FILE
    {
        std::string name;
        std::string file;
        DISK_MANAGER folder;
    };
    // The font files of a folder tree in the order load_fonts reads them;
    // a later file of a name replaces an earlier one.
    static std::vector<FONT_FILE> find_font_files(DISK_MANAGER& folder);
    // The folders of that tree that it reads, in its order: each one's
    // sub-folders that are not links before the folder itself.
    static std::vector<DISK_MANAGER> font_folders_of(DISK_MANAGER& folder);
    void load_style_sets(DISK_MANAGER& folder, uint8_t rewrite, uint8_t default_only);
    void load_colours(DISK_MANAGER& folder);
    void load_constants(DISK_MANAGER& folder);
    void load_images(DISK_MANAGER& folder);
    static void add_colour(char* id, char* value, void* store);
    static void add_constant(char* id, char* value, void* store);
    static void add_image(char* id, char* value, void* store);

    void recolour(COLOUR colour);

    // Where set (by the skin loader, while it builds a skin from its
    // sources), asked for a font a style set names that the store holds no
    // record of: the record it makes for it, whose slot the style set
    // takes, or null.
    std::function<const WM_PTM_FONT_INFO*(const char* name)> place_missing_font;
    // The fonts that style sets read from the sources named and the store
    // did not hold (nor place_missing_font gave), each once, in the order
    // first named; the loader that reads the style sets empties it.
    std::vector<std::string> unknown_fonts;
    static int8_t style_set_read_find_font(const char* name, void* store);
    static const char* style_set_write_find_font(int8_t slot, void* store);

    // internal_version 0 keeps the store's own.
    bool save(DISK_MANAGER& folder, const char* file_name, uint16_t internal_version);
    bool load(DISK_MANAGER& folder, const char* file_name);
    bool load_header(DISK_MANAGER& folder, const char* file_name);
    bool load_header(DATA_DEVICE* file);

private:
    static void font_folders_of(DISK_MANAGER& folder, int depth, std::vector<DISK_MANAGER>& found);
    void load_style_set_files(DISK_MANAGER& folder, uint8_t rewrite, uint8_t default_only, int depth);
    void load_lists(DISK_MANAGER& folder, void (*add)(char*, char*, void*), int depth);
};

// The folder the source loaders are reading.
extern DISK_MANAGER* load_current_path;

// IMAGE_CACHE: the reference-counted store of skin images. One shared IMAGE
// per folder, file name and size; resized and recoloured copies are made on
// demand without touching the shared originals; the whole store is saved to
// and read from a data device (inside "skin.bin").
//
// Main thread only; nothing is locked. Every IMAGE handed out lives inside
// one entry and its cache_entry field points back to it: holders give it
// back with do_close(get_entry(image)) and never delete it.
//
// A saved cache may come from a downloaded skin: texts that do not fit their
// fields are refused (never cut, which could alias another image), and the
// folders of version-1 entries are never used to open files.
//
// A cache must outlive every holder of its images. One that is reached
// after its end (a holder in static storage destroyed after it at exit) or
// before its start stops the program with a line naming it, in every
// build, rather than work on entries it has freed.
#pragma once

#include "tarn_libs/platform/code/colour.h"
#include "tarn_libs/platform/code/data_device.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/ptrarray.h"

#include <cstdint>
#include <vector>

class IMAGE_CACHE : public DATA_DEVICE_CLIENT
{
public:
    static constexpr int FOLDER_SIZE = DISK_MANAGER::LOCATION_SIZE;  // terminator included
    static constexpr int NAME_SIZE = 256;                            // terminator included

    // Bits of open_image's flags.
    enum OPEN_FLAGS : uint8_t
    {
        OPEN_FORGET_MISSING = 1,  // a file that cannot be loaded leaves nothing behind
        OPEN_RELOAD = 2,          // on a hit, reload the entry from its file first
        OPEN_NATURAL_SIZE = 4,    // never make a resized copy
        OPEN_LOOK_UP_ONLY = 8,    // never create an entry
    };

    struct CACHE_ENTRY
    {
        char folder_path[FOLDER_SIZE];  // "$APPDATA/..." as DISK_MANAGER::get_relative_path gives it
        char name[NAME_SIZE];           // as the caller gave it, with or without extension
        int16_t requested_width, requested_height;  // the size this entry answers for; -1: natural
        int16_t original_width, original_height;    // the size the pixels had in their file
        IMAGE image;
        int16_t reference_count;
        uint8_t custom;  // a holder's private recoloured copy: never shared, never saved
        uint8_t stale;   // skipped by requests; freed when its last holder closes it
        // Read from a version-1 stream, whose folder came from a saved folder
        // record that may name any folder on the disk: the pixels are kept,
        // but no file is ever opened through this folder.
        uint8_t folder_from_saved_record;

        CACHE_ENTRY();
    };

    // The skin store's progress hook, called once when a saved cache is read
    // and once per entry; the skin store's statics of the same names are
    // these.
    static void (*loading_update_callback)(void* data);
    static void* loading_update_data;

    PTRARRAY entries;  // owns its entries, sorted by folder then name, both descending
    // When set, an entry is freed as soon as its count reaches 0, and a file
    // that cannot be loaded is not remembered. (The GUI toolkit's chapters
    // call this flag remove_unreferenced.)
    uint8_t free_unreferenced = 0;
    // When set, make_custom does nothing: the colour operations change the
    // shared image itself (and so what is saved).
    uint8_t no_custom_copies = 0;
    // When not empty, image files are opened only in folders that are one
    // of these or lie inside one, links resolved (DISK_MANAGER::is_inside):
    // the skin store sets its two caches to the loaded skin's own folders,
    // so that the folders a downloaded skin file names reach nothing else.
    // A folder outside them opens nothing, as a folder that cannot be
    // entered. Empty: any folder a name reaches.
    std::vector<DISK_MANAGER> roots;

    IMAGE_CACHE();
    ~IMAGE_CACHE();
    IMAGE_CACHE(const IMAGE_CACHE&) = delete;
    IMAGE_CACHE& operator=(const IMAGE_CACHE&) = delete;

    // Finds, copies or loads the image and counts one reference; -1 sizes
    // mean natural. Null (holding no reference) for a null, over-long or
    // missing image, or when flags forbid what would be needed.
    IMAGE* open_image(const char* folder, const char* name, int16_t width, int16_t height, uint8_t flags,
                      uint8_t smooth);
    IMAGE* open_image(const DISK_MANAGER& folder, const char* name, int16_t width, int16_t height, uint8_t flags,
                      uint8_t smooth);

    CACHE_ENTRY* get_entry(const IMAGE* image) const;
    void do_close(CACHE_ENTRY* entry);
    IMAGE* duplicate(IMAGE* image);
    int16_t get_image_orig_width(const IMAGE* image) const;
    int16_t get_image_orig_height(const IMAGE* image) const;

    // The caller's image becomes one of width x height (shared when such a
    // copy exists); its old reference is given back.
    void resize_image(IMAGE*& image, int16_t width, int16_t height, uint8_t smooth);
    // The caller's image becomes a private copy that it may change.
    void make_custom(IMAGE*& image);
    void recolour(IMAGE*& image, COLOUR colour);
    void recolour_channel(IMAGE*& image, COLOUR colour, char channel);
    void set_trialpha_colours(IMAGE*& image, COLOUR c1, COLOUR c2, COLOUR c3);
    void replace_colour(IMAGE*& image, COLOUR from, COLOUR to);
    void make_grey(IMAGE*& image);

    // Frees unreferenced entries and marks held ones stale (all of them, or
    // those of one file name, or of one folder and name).
    void soft_clear();
    bool unload(const char* name);
    bool unload(const char* folder, const char* name);

    // Refills images from their files in place; holders keep their pointers.
    void reload();
    void reload(IMAGE* image);

    // Version 2: u8 2, u32 count, then per usable entry the folder and name
    // texts (u32 length + bytes), four i16 sizes and the IMAGE record, all in
    // the device's order. Version 1 has a saved folder record in place of the
    // folder text.
    bool get_from_data_device(const DATA_DEVICE& device) override;
    bool put_to_data_device(DATA_DEVICE& device) const override;

private:
    // ALIVE from the constructor to the end of the destructor. A cache in
    // static storage keeps these bytes after its end, and zero before its
    // start.
    static constexpr uint32_t ALIVE = 0x1C0FFEE5;
    uint32_t life = ALIVE;
    // Stops the program (abort) unless the cache is alive.
    void check_alive(const char* use) const;

    static void delete_cache_entry_callback(void* entry);
    static int compare_cache_entries_callback(const void* a, const void* b);

    // The run [first, last) of entries with this folder and name.
    void find_run(const char* folder, const char* name, int32_t& first, int32_t& last) const;
    int32_t index_of(const CACHE_ENTRY* entry) const;
    void insert_sorted(CACHE_ENTRY* entry);
    void remove_entry(CACHE_ENTRY* entry);
    // A new entry beside old, sharing its folder, name, original size and
    // flags, count 1, holding a copy of its pixels.
    CACHE_ENTRY* copy_entry(const CACHE_ENTRY& old);
    // -1: the folder cannot (or must not) be entered, or lies outside the
    // roots; 0: no file loaded; 1: loaded.
    int load_into(CACHE_ENTRY& entry, int16_t width, int16_t height) const;
    template <class MATCH>
    bool unload_matching(MATCH matches);
};

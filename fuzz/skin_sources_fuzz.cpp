// A skin's text sources as the skin loader reads them from its folders:
// any bytes as the style set "default.ss", as another ".ss" read over the
// real skin's default, or as a colour, constant or image list. The tables
// stay sorted with one record per name and find every record by its name,
// the texts stay inside their buffers, and what was read saves into a skin
// file that loads back to the same records.
#include "fuzz/fuzz_support.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/image.h"
#include "testing/skin_sources.h"

#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

namespace
{
    // The default skin's "default.ss", cut to what a style set needs.
    const char* const DEFAULT_SS = "name\n\tDEFAULT\nimage_filename\n\t\nimage_path\n\t$HERE\n"
                                   "fg_colour\n\t#FF1B2430\nbg_colour\n\t#00000000\nvisible\n\t1\n"
                                   "shading_flags\n\t16\nfont_name\n\tFreeSans\nfont_x_sz\n\t13\nfont_y_sz\n\t13\n"
                                   "border_left_gap\n\t0\nx_spacing\n\t1\ny_spacing\n\t1\n"
                                   "scrollbar_button_width\n\t15\nscrollbar_slider_width\n\t24\n"
                                   "grid_scrollbar_width\n\t10\ndraw_border\n\t0\n";

    // KINDS must stay last, since the input byte is reduced modulo it: with five kinds before it,
    // 7 gives 2, COLOURS. Reordering the entries changes what saved inputs test, and a new kind
    // needs its own case in the switch.
    enum KIND : uint8_t
    {
        DEFAULT_STYLE_SET,
        STYLE_SET,
        COLOURS,
        CONSTANTS,
        IMAGES,
        KINDS
    };

    // A 4 x 3 picture for the image lists to name ("pic", "pic.png").
    std::string picture_file;

    // Lets strcmp and std::string take a name that may be null. Null and "" become the same here,
    // so a check that must tell them apart has to look at the pointer itself.
    const char* name_or_empty(const char* name)
    {
        return name ? name : "";
    }

    // Sorted, one record per name, and each found again by its name.
    template <class RECORD, class FIND>
    void check_table(const PTRARRAY& table, const char* what, FIND find)
    {
        // Comparing neighbours is enough: if every name is strictly greater than the one before,
        // the table is both sorted and free of repeats. "a", "b", "b" fails at the third record,
        // where strcmp gives 0. A null name counts as "", so at most one nameless record passes,
        // and only in first place.
        const char* previous = nullptr;
        for (int32_t i = 0; i < table.count; ++i)
        {
            const auto* record = static_cast<const RECORD*>(table.data[i]);
            if (!record)
                hx_fuzz::fail("a table holds a null record", what);
            if (record->name && record->name[0] == 0)
                hx_fuzz::fail("a record has an empty name where none was meant", what);
            const char* name = name_or_empty(record->name);
            if (previous && std::strcmp(previous, name) >= 0)
                hx_fuzz::fail("a table is out of order or holds a name twice", std::string(what) + ": " + name);
            previous = name;
            // The lookup must return this very record, not one with equal contents. A nameless
            // record is skipped, as there is nothing to look it up by.
            if (record->name && find(record->name) != record)
                hx_fuzz::fail("a record is not found by its name", std::string(what) + ": " + name);
        }
    }

    // The search is bounded, where strlen would run on past an unterminated buffer. The image
    // records are checked with WM_STYLE_SET's size too, so their path buffer must not be smaller
    // than that.
    void check_path(const char* path, const char* what)
    {
        if (std::memchr(path, 0, WM_STYLE_SET::PATH_SIZE) == nullptr)
            hx_fuzz::fail("a path is not terminated inside its buffer", what);
    }

    // Runs on the store read from sources and again on the one loaded from the skin file, so it
    // may demand only what holds for both.
    void check_store(WM_PAGE_TOOL_MANAGER& store)
    {
        check_table<WM_STYLE_SET>(store.style_sets, "style sets",
                                  [&](const char* n) { return store.find_style_set(n, nullptr); });
        check_table<WM_PTM_COLOUR_INFO>(store.colours, "colours",
                                        [&](const char* n) { return store.find_colour(n, nullptr); });
        check_table<WM_PTM_CONSTANT_INFO>(store.constants, "constants",
                                          [&](const char* n) { return store.find_constant(n, nullptr); });
        check_table<WM_PTM_IMAGE_INFO>(store.images, "images",
                                       [&](const char* n) { return store.find_image(n, nullptr); });
        for (int32_t i = 0; i < store.style_sets.count; ++i)
        {
            const auto* set = static_cast<const WM_STYLE_SET*>(store.style_sets.data[i]);
            check_path(set->image_path, "style set image path");
            // A missing image name is kept as null; an empty string in its place is a failure.
            if (set->image_filename && set->image_filename[0] == 0)
                hx_fuzz::fail("a style set keeps an empty image name", name_or_empty(set->name));
        }
        for (int32_t i = 0; i < store.images.count; ++i)
        {
            const auto* image = static_cast<const WM_PTM_IMAGE_INFO*>(store.images.data[i]);
            check_path(image->path, "image path");
            // A record may have no image, but one it does have must be known to the cache that the
            // stores share. That is why the caches are emptied around a run and not between the
            // two stores.
            if (image->image && !WM_PAGE_TOOL_MANAGER::non_styleset_image_cache().get_entry(image->image))
                hx_fuzz::fail("an image record holds an image the cache does not own", name_or_empty(image->name));
        }
    }

    // The records of two stores that should be the same.
    void check_same(WM_PAGE_TOOL_MANAGER& read, WM_PAGE_TOOL_MANAGER& loaded)
    {
        // The counts have to agree first, because the loops below use one index for both stores.
        // Pairing records by position works since check_store has already shown each table to be
        // strictly ordered by name.
        if (read.style_sets.count != loaded.style_sets.count || read.colours.count != loaded.colours.count ||
            read.constants.count != loaded.constants.count || read.images.count != loaded.images.count)
            hx_fuzz::fail("the skin file does not load back the tables it was saved from", "");
        for (int32_t i = 0; i < read.style_sets.count; ++i)
        {
            const auto* a = static_cast<const WM_STYLE_SET*>(read.style_sets.data[i]);
            const auto* b = static_cast<const WM_STYLE_SET*>(loaded.style_sets.data[i]);
            // The flags and the recolourable mark are compared by name as well, so a change in
            // them is caught whatever the == of WM_STYLE_SET covers.
            if (!(*a == *b) || a->shading_flags != b->shading_flags || a->recolourable != b->recolourable)
                hx_fuzz::fail("a style set loads back changed", name_or_empty(a->name));
        }
        for (int32_t i = 0; i < read.colours.count; ++i)
        {
            const auto* a = static_cast<const WM_PTM_COLOUR_INFO*>(read.colours.data[i]);
            const auto* b = static_cast<const WM_PTM_COLOUR_INFO*>(loaded.colours.data[i]);
            if (std::strcmp(name_or_empty(a->name), name_or_empty(b->name)) != 0 || a->colour.argb != b->colour.argb)
                hx_fuzz::fail("a colour loads back changed", name_or_empty(a->name));
        }
        for (int32_t i = 0; i < read.constants.count; ++i)
        {
            const auto* a = static_cast<const WM_PTM_CONSTANT_INFO*>(read.constants.data[i]);
            const auto* b = static_cast<const WM_PTM_CONSTANT_INFO*>(loaded.constants.data[i]);
            if (std::strcmp(name_or_empty(a->name), name_or_empty(b->name)) != 0 || a->value != b->value)
                hx_fuzz::fail("a constant loads back changed", name_or_empty(a->name));
        }
        for (int32_t i = 0; i < read.images.count; ++i)
        {
            const auto* a = static_cast<const WM_PTM_IMAGE_INFO*>(read.images.data[i]);
            const auto* b = static_cast<const WM_PTM_IMAGE_INFO*>(loaded.images.data[i]);
            // Null and empty file names count as equal here. For the image only its presence is
            // compared: two set pointers pass without a look at address or pixels.
            if (std::strcmp(name_or_empty(a->name), name_or_empty(b->name)) != 0 ||
                std::strcmp(name_or_empty(a->filename), name_or_empty(b->filename)) != 0 ||
                std::strcmp(a->path, b->path) != 0 || (a->image != nullptr) != (b->image != nullptr))
                hx_fuzz::fail("an image record loads back changed", name_or_empty(a->name));
        }
    }
}

// Encodes the picture once and keeps the file's bytes in memory, so a run with an image list only
// has to write them out.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string scratch = hx_fuzz::set_up();
    IMAGE picture(4, 3);
    picture.clear(COLOUR(0xFF2F6FE4), 1);
    DISK_MANAGER folder = hx_fuzz::folder_at(scratch);
    DATA_FILE* file = folder.open_data_file(const_cast<char*>("pic.png"), FILE_MODE_WRITE, BYTEORDER_LITTLE);
    if (!file || !picture.save_png(file))
        hx_fuzz::fail("cannot write the picture", scratch);
    // Closed before it is read back, as bytes still buffered could otherwise be missing from
    // picture_file.
    DISK_MANAGER::close(file);
    picture_file = hx_fuzz::read_file(scratch + "/pic.png");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // FuzzedDataProvider takes integers from the end of the data, so the last byte picks the kind
    // and everything before it is the text. Empty input gives 0, DEFAULT_STYLE_SET with an empty
    // file.
    const auto kind = static_cast<KIND>(input.ConsumeIntegral<uint8_t>() % KINDS);
    const std::string text = input.ConsumeRemainingBytesAsString();

    // The loaders are given a folder and no file name, so files left from an earlier input could
    // be read along with this one's.
    const std::string path = hx_fuzz::fresh_folder("source");
    DISK_MANAGER folder = hx_fuzz::folder_at(path);
    skin_sources::forget_caches();
    {
        // The enclosing block destroys both stores before the final forget_caches(), so no record
        // is left pointing at an image when the caches are emptied.
        WM_PAGE_TOOL_MANAGER store;
        switch (kind)
        {
        case DEFAULT_STYLE_SET:
        case STYLE_SET:
            // For STYLE_SET the fixed default is written here and the input goes to "fuzz.ss", so
            // the input is read beside a usable default. Passing the text's size keeps any zero
            // bytes in it.
            hx_fuzz::write_file(path + "/default.ss", kind == DEFAULT_STYLE_SET ? text.data() : DEFAULT_SS,
                       kind == DEFAULT_STYLE_SET ? text.size() : std::strlen(DEFAULT_SS));
            if (kind == STYLE_SET)
                hx_fuzz::write_file(path + "/fuzz.ss", text.data(), text.size());
            // As the skin loader reads them: "default.ss" alone, then all.
            store.load_style_sets(folder, 0, 1);
            // Whatever this pass reads a second time must still end up as one record per name, or
            // check_table fails.
            store.load_style_sets(folder, 0, 0);
            break;
        case COLOURS:
            hx_fuzz::write_file(path + "/fuzz.cfg", text.data(), text.size());
            store.load_colours(folder);
            break;
        case CONSTANTS:
            hx_fuzz::write_file(path + "/fuzz.cfg", text.data(), text.size());
            store.load_constants(folder);
            break;
        case IMAGES:
            // The picture has to be in place before load_images, so that a list naming "pic.png"
            // can find it.
            hx_fuzz::write_file(path + "/pic.png", picture_file.data(), picture_file.size());
            hx_fuzz::write_file(path + "/fuzz.cfg", text.data(), text.size());
            store.load_images(folder);
            break;
        // Not reachable, as the modulo keeps kind below KINDS.
        case KINDS: break;
        }
        // Checked before saving, so that a broken table is reported against the reading and not
        // the skin file.
        check_store(store);

        if (!store.save(folder, "skin.bin", 1))
            hx_fuzz::fail("the tables read from sources cannot be saved", "");
        // The first store stays alive beside this one because check_same needs the records of
        // both.
        WM_PAGE_TOOL_MANAGER loaded;
        if (!loaded.load(folder, "skin.bin"))
            hx_fuzz::fail("a skin file saved from sources does not load", "");
        // Must come before check_same, which compares paths with strcmp and pairs records by
        // position: it relies on the terminated paths and the order shown here.
        check_store(loaded);
        check_same(store, loaded);
    }
    skin_sources::forget_caches();
    return 0;
}

// IMAGE_CACHE: look-up, loading, resized and custom copies, clearing and the
// saved form.
#include "tarn_libs/modules/code/image_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

void (*IMAGE_CACHE::loading_update_callback)(void*) = nullptr;
void* IMAGE_CACHE::loading_update_data = nullptr;

namespace
{
    using CACHE_ENTRY = IMAGE_CACHE::CACHE_ENTRY;

    // Descending by folder, then by name: the order the saved form has
    // always had. Negative when a comes before (folder, name).
    int order(const CACHE_ENTRY& a, const char* folder, const char* name)
    {
        const int by_folder = std::strcmp(folder, a.folder_path);
        return by_folder != 0 ? by_folder : std::strcmp(name, a.name);
    }

    bool fits(const char* text, size_t size)
    {
        return std::memchr(text, '\0', size) != nullptr;
    }

    bool is_usable(const CACHE_ENTRY& entry)
    {
        return !entry.custom && !entry.stale;
    }

    bool is_unscaled(const CACHE_ENTRY& entry)
    {
        return (entry.requested_width == entry.original_width && entry.requested_height == entry.original_height) ||
               (entry.requested_width == -1 && entry.requested_height == -1);
    }

    // A copy of a shared image (resized, or a holder's custom one), which
    // its sole holder may change in place. An entry at -1 x -1 that is not
    // custom holds the natural-size pixels whatever original size it
    // records (skins written by other tools store their images so), and
    // every later draw starts from them.
    bool is_private_copy(const CACHE_ENTRY& entry)
    {
        return entry.custom || !is_unscaled(entry);
    }

    // The entry holds an image of exactly width x height: one resized to
    // it, or a natural-size entry whose pixels have that size.
    bool answers_size(const CACHE_ENTRY& entry, int16_t width, int16_t height)
    {
        if (entry.requested_width == -1 && entry.requested_height == -1)
            return entry.image.width == width && entry.image.height == height;
        return entry.requested_width == width && entry.requested_height == height;
    }

    // A hit for a request of width x height (-1: any).
    bool answers(const CACHE_ENTRY& entry, int16_t width, int16_t height)
    {
        if (width == -1 && height == -1)
            return true;
        if (height == -1)
            return entry.requested_width == width;
        if (width == -1)
            return entry.requested_height == height;
        return entry.requested_width == width && entry.requested_height == height;
    }

    void copy_pixels(IMAGE& to, const IMAGE& from)
    {
        to.reset(from.width, from.height);
        to.copy(&from, 0, 0, 0, 0, from.width, from.height, IMAGE_COPY_TYPE_OVERWRITE, 255);
    }

    // A text that must fit size bytes with its terminator. The buffer has
    // one byte more, so a longer text shows as a cut one and is refused
    // rather than shortened into another image's name.
    bool read_text(const DATA_DEVICE& device, char* out, int size)
    {
        std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size) + 1]);
        if (!device.read_dynamic_text(buffer.get(), size + 1, 1))
            return false;
        if (std::strlen(buffer.get()) >= static_cast<size_t>(size))
        {
            device.error = 1;
            return false;
        }
        std::strcpy(out, buffer.get());
        return true;
    }

    void call_loading_hook()
    {
        if (IMAGE_CACHE::loading_update_callback != nullptr)
            IMAGE_CACHE::loading_update_callback(IMAGE_CACHE::loading_update_data);
    }

    // Bytes between the device's position and its end, or -1 when the
    // device cannot say.
    int64_t bytes_left(const DATA_DEVICE& device)
    {
        DATA_DEVICE& seekable = const_cast<DATA_DEVICE&>(device);
        const int64_t start = seekable.get_pos();
        seekable.set_pos(0, 1);
        const int64_t end = seekable.get_pos();
        seekable.set_pos(start, 0);
        return end >= start ? end - start : -1;
    }
}

IMAGE_CACHE::CACHE_ENTRY::CACHE_ENTRY()
    : folder_path{}, name{}, requested_width(-1), requested_height(-1), original_width(-1), original_height(-1),
      image(-1, -1), reference_count(0), custom(0), stale(0), folder_from_saved_record(0)
{
}

IMAGE_CACHE::IMAGE_CACHE() : entries(10, delete_cache_entry_callback, compare_cache_entries_callback) {}

IMAGE_CACHE::~IMAGE_CACHE()
{
    entries.clear();
    // A store the compiler may drop as dead at the end of the object's
    // life, unless it is volatile.
    *static_cast<volatile uint32_t*>(&life) = 0;
}

void IMAGE_CACHE::check_alive(const char* use) const
{
    if (*static_cast<const volatile uint32_t*>(&life) == ALIVE)
        return;
    // Nothing else of the program is trusted here: at exit the log and the
    // alert box may have ended too.
    std::fprintf(stderr,
                 "IMAGE_CACHE::%s() - the image cache at %p is used after its end (or before its start): "
                 "a holder of its images outlived it\n",
                 use, static_cast<const void*>(this));
    std::fflush(stderr);
    std::abort();
}

void IMAGE_CACHE::delete_cache_entry_callback(void* entry)
{
    delete static_cast<CACHE_ENTRY*>(entry);
}

int IMAGE_CACHE::compare_cache_entries_callback(const void* a, const void* b)
{
    const CACHE_ENTRY& first = **static_cast<CACHE_ENTRY* const*>(a);
    const CACHE_ENTRY& second = **static_cast<CACHE_ENTRY* const*>(b);
    return order(first, second.folder_path, second.name);
}

void IMAGE_CACHE::find_run(const char* folder, const char* name, int32_t& first, int32_t& last) const
{
    void** begin = entries.data;
    void** end = begin + entries.count;
    if (begin == nullptr)
    {
        first = last = 0;
        return;
    }
    auto against = [&](const void* e) { return order(*static_cast<const CACHE_ENTRY*>(e), folder, name); };
    void** low = std::partition_point(begin, end, [&](const void* e) { return against(e) < 0; });
    void** high = std::partition_point(low, end, [&](const void* e) { return against(e) == 0; });
    first = static_cast<int32_t>(low - begin);
    last = static_cast<int32_t>(high - begin);
}

int32_t IMAGE_CACHE::index_of(const CACHE_ENTRY* entry) const
{
    int32_t first = 0, last = 0;
    find_run(entry->folder_path, entry->name, first, last);
    for (int32_t i = first; i < last; ++i)
        if (entries.data[i] == entry)
            return i;
    return -1;
}

void IMAGE_CACHE::insert_sorted(CACHE_ENTRY* entry)
{
    // Where a full sort would put it, without sorting the whole table.
    int32_t first = 0, last = 0;
    find_run(entry->folder_path, entry->name, first, last);
    entries.add(entry);
    std::rotate(entries.data + last, entries.data + entries.count - 1, entries.data + entries.count);
}

void IMAGE_CACHE::remove_entry(CACHE_ENTRY* entry)
{
    const int32_t index = index_of(entry);
    if (index >= 0)
        entries.remove(index);
}

IMAGE_CACHE::CACHE_ENTRY* IMAGE_CACHE::copy_entry(const CACHE_ENTRY& old)
{
    CACHE_ENTRY* entry = new CACHE_ENTRY;
    std::memcpy(entry->folder_path, old.folder_path, sizeof entry->folder_path);
    std::memcpy(entry->name, old.name, sizeof entry->name);
    entry->requested_width = old.requested_width;
    entry->requested_height = old.requested_height;
    entry->original_width = old.original_width;
    entry->original_height = old.original_height;
    if (old.original_width < 1 || old.original_height < 1)
    {
        // A natural-size entry that records no original size: its pixels
        // have it, and a copy resized later must still know it.
        entry->original_width = old.image.width;
        entry->original_height = old.image.height;
    }
    entry->custom = old.custom;
    entry->stale = old.stale;
    entry->folder_from_saved_record = old.folder_from_saved_record;
    entry->reference_count = 1;
    copy_pixels(entry->image, old.image);
    entry->image.cache_entry = entry;
    return entry;
}

int IMAGE_CACHE::load_into(CACHE_ENTRY& entry, int16_t width, int16_t height) const
{
    if (entry.folder_from_saved_record)
        return -1;
    DISK_MANAGER folder;
    if (!folder.set_relative_path(entry.folder_path, 0))
        return -1;
    if (!folder.is_confined_to(roots))
        return -1;
    const bool loaded = entry.image.load(folder, entry.name, width, height);
    entry.image.cache_entry = &entry;
    return loaded ? 1 : 0;
}

IMAGE* IMAGE_CACHE::open_image(const DISK_MANAGER& folder, const char* name, int16_t width, int16_t height,
                               uint8_t flags, uint8_t smooth)
{
    char path[FOLDER_SIZE];
    folder.get_relative_path(path);
    return open_image(path, name, width, height, flags, smooth);
}

IMAGE* IMAGE_CACHE::open_image(const char* folder, const char* name, int16_t width, int16_t height, uint8_t flags,
                               uint8_t smooth)
{
    check_alive("open_image");
    // Refused rather than cut: a cut name could find another image.
    if (folder == nullptr || name == nullptr || !fits(folder, FOLDER_SIZE) || !fits(name, NAME_SIZE))
        return nullptr;

    const bool natural = (flags & OPEN_NATURAL_SIZE) != 0;
    const bool sized = width != -1 || height != -1;
    int32_t first = 0, last = 0;
    find_run(folder, name, first, last);
    CACHE_ENTRY* hit = nullptr;
    CACHE_ENTRY* base = nullptr;
    bool as_it_is = false;
    for (int32_t i = first; i < last && hit == nullptr; ++i)
    {
        CACHE_ENTRY* entry = static_cast<CACHE_ENTRY*>(entries.data[i]);
        if (!is_usable(*entry))
            continue;
        if (answers(*entry, width, height))
            hit = entry;
        else if (is_unscaled(*entry) && natural && sized)
        {
            hit = entry;
            as_it_is = true;
        }
        else if (is_unscaled(*entry) && !natural)
            base = entry;
    }

    CACHE_ENTRY* entry = hit;
    if (hit != nullptr)
    {
        if ((flags & OPEN_RELOAD) && !as_it_is && load_into(*hit, width, height) == 0)
            hit->image.reset(-1, -1);
        ++hit->reference_count;
    }
    else if (flags & OPEN_LOOK_UP_ONLY)
        return nullptr;
    else
    {
        entry = new CACHE_ENTRY;
        std::strcpy(entry->folder_path, folder);
        std::strcpy(entry->name, name);
        entry->requested_width = entry->original_width = width;
        entry->requested_height = entry->original_height = height;
        entry->reference_count = 1;
        entry->image.cache_entry = entry;
        if (base != nullptr)
        {
            copy_pixels(entry->image, base->image);
            entry->original_width = base->requested_width;
            entry->original_height = base->requested_height;
            // Scaling nothing would make a blank image out of a missing file.
            if (sized && entry->image.width > 0)
                entry->image.resize(width, height, smooth);
        }
        else if (load_into(*entry, -1, -1) == 1)
        {
            if (!natural && sized)
            {
                // IMAGE::load scales the same way after decoding.
                entry->image.resize(width, height, 1);
            }
            else
            {
                entry->requested_width = entry->original_width = entry->image.width;
                entry->requested_height = entry->original_height = entry->image.height;
            }
        }
        else if (!free_unreferenced && !(flags & OPEN_FORGET_MISSING))
        {
            // Remembered, so that later requests do not try the disk again.
            entry->image.reset(-1, -1);
        }
        else
        {
            delete entry;
            return nullptr;
        }
        insert_sorted(entry);
    }

    if (entry->image.width < 1)
    {
        // Nobody can give back a reference to a null result: keep none, so
        // the entry of a missing file goes at the next soft clear.
        do_close(entry);
        return nullptr;
    }
    return &entry->image;
}

IMAGE_CACHE::CACHE_ENTRY* IMAGE_CACHE::get_entry(const IMAGE* image) const
{
    check_alive("get_entry");
    if (image == nullptr || entries.count == 0)
        return nullptr;
    return static_cast<CACHE_ENTRY*>(image->cache_entry);
}

void IMAGE_CACHE::do_close(CACHE_ENTRY* entry)
{
    check_alive("do_close");
    if (entry == nullptr)
        return;
    if (entry->reference_count > 0)
        --entry->reference_count;
    if (entry->reference_count == 0 && (free_unreferenced || entry->stale))
        remove_entry(entry);
}

IMAGE* IMAGE_CACHE::duplicate(IMAGE* image)
{
    CACHE_ENTRY* entry = get_entry(image);
    if (entry == nullptr)
        return nullptr;
    ++entry->reference_count;
    return image;
}

int16_t IMAGE_CACHE::get_image_orig_width(const IMAGE* image) const
{
    if (image == nullptr)
        return 0;
    const CACHE_ENTRY* entry = get_entry(image);
    return entry != nullptr ? entry->original_width : image->width;
}

int16_t IMAGE_CACHE::get_image_orig_height(const IMAGE* image) const
{
    if (image == nullptr)
        return 0;
    const CACHE_ENTRY* entry = get_entry(image);
    return entry != nullptr ? entry->original_height : image->height;
}

void IMAGE_CACHE::resize_image(IMAGE*& image, int16_t width, int16_t height, uint8_t smooth)
{
    if (width < 0 || height < 0)
        return;
    CACHE_ENTRY* old = get_entry(image);
    if (old == nullptr || (old->requested_width == width && old->requested_height == height))
        return;

    if (!old->custom)
    {
        int32_t first = 0, last = 0;
        find_run(old->folder_path, old->name, first, last);
        for (int32_t i = first; i < last; ++i)
        {
            CACHE_ENTRY* entry = static_cast<CACHE_ENTRY*>(entries.data[i]);
            if (is_usable(*entry) && answers_size(*entry, width, height))
            {
                ++entry->reference_count;
                image = &entry->image;
                do_close(old);
                return;
            }
        }
    }

    if (old->reference_count < 2 && is_private_copy(*old))
    {
        // A resized copy that only this caller holds: no need for another.
        old->image.resize(width, height, smooth);
        old->requested_width = width;
        old->requested_height = height;
        return;
    }

    CACHE_ENTRY* entry = copy_entry(*old);
    insert_sorted(entry);
    do_close(old);
    image = &entry->image;
    entry->image.resize(width, height, smooth);
    entry->requested_width = width;
    entry->requested_height = height;
}

void IMAGE_CACHE::make_custom(IMAGE*& image)
{
    if (no_custom_copies)
        return;
    CACHE_ENTRY* old = get_entry(image);
    if (old == nullptr)
        return;
    if (old->reference_count < 2 && is_private_copy(*old))
    {
        old->custom = 1;
        return;
    }
    CACHE_ENTRY* entry = copy_entry(*old);
    insert_sorted(entry);
    do_close(old);
    image = &entry->image;
    entry->custom = 1;
}

void IMAGE_CACHE::recolour(IMAGE*& image, COLOUR colour)
{
    if (image == nullptr)
        return;
    make_custom(image);
    image->recolour(colour);
}

void IMAGE_CACHE::recolour_channel(IMAGE*& image, COLOUR colour, char channel)
{
    if (image == nullptr)
        return;
    make_custom(image);
    image->recolour_channel(colour, channel);
}

void IMAGE_CACHE::set_trialpha_colours(IMAGE*& image, COLOUR c1, COLOUR c2, COLOUR c3)
{
    if (image == nullptr)
        return;
    make_custom(image);
    image->set_trialpha_colours(c1, c2, c3);
}

void IMAGE_CACHE::replace_colour(IMAGE*& image, COLOUR from, COLOUR to)
{
    if (image == nullptr)
        return;
    make_custom(image);
    image->replace_colour(from, to, 0);
}

void IMAGE_CACHE::make_grey(IMAGE*& image)
{
    if (image == nullptr)
        return;
    make_custom(image);
    image->make_grey();
}

template <class MATCH>
bool IMAGE_CACHE::unload_matching(MATCH matches)
{
    for (int32_t i = 0; i < entries.count;)
    {
        CACHE_ENTRY* entry = static_cast<CACHE_ENTRY*>(entries.data[i]);
        if (!matches(*entry))
            ++i;
        else if (entry->reference_count == 0)
            entries.remove(i);  // the next entry moves into this slot
        else
        {
            entry->stale = 1;
            ++i;
        }
    }
    return true;
}

void IMAGE_CACHE::soft_clear()
{
    unload_matching([](const CACHE_ENTRY&) { return true; });
}

bool IMAGE_CACHE::unload(const char* name)
{
    if (name == nullptr)
        return false;
    return unload_matching([&](const CACHE_ENTRY& entry) { return std::strcmp(entry.name, name) == 0; });
}

bool IMAGE_CACHE::unload(const char* folder, const char* name)
{
    if (folder == nullptr || name == nullptr)
        return false;
    return unload_matching([&](const CACHE_ENTRY& entry) {
        return std::strcmp(entry.folder_path, folder) == 0 && std::strcmp(entry.name, name) == 0;
    });
}

void IMAGE_CACHE::reload()
{
    for (int32_t i = 0; i < entries.count; ++i)
    {
        CACHE_ENTRY* entry = static_cast<CACHE_ENTRY*>(entries.data[i]);
        if (!entry->stale)
            load_into(*entry, entry->requested_width, entry->requested_height);
    }
}

void IMAGE_CACHE::reload(IMAGE* image)
{
    CACHE_ENTRY* entry = get_entry(image);
    if (entry != nullptr)
        load_into(*entry, entry->requested_width, entry->requested_height);
}

bool IMAGE_CACHE::put_to_data_device(DATA_DEVICE& device) const
{
    uint32_t usable = 0;
    for (int32_t i = 0; i < entries.count; ++i)
        usable += is_usable(*static_cast<const CACHE_ENTRY*>(entries.data[i])) ? 1 : 0;
    if (!(device << uint8_t{2}) || !(device << usable))
        return false;
    for (int32_t i = 0; i < entries.count; ++i)
    {
        const CACHE_ENTRY& entry = *static_cast<const CACHE_ENTRY*>(entries.data[i]);
        if (!is_usable(entry))
            continue;
        if (!device.write_dynamic_text(entry.folder_path) || !device.write_dynamic_text(entry.name) ||
            !(device << entry.requested_width) || !(device << entry.requested_height) ||
            !(device << entry.original_width) || !(device << entry.original_height) ||
            !entry.image.put_to_data_device(device))
            return false;
    }
    return true;
}

bool IMAGE_CACHE::get_from_data_device(const DATA_DEVICE& device)
{
    soft_clear();
    call_loading_hook();
    uint8_t version = 0;
    uint32_t count = 0;
    if (!(device >> version) || !(device >> count))
        return false;

    // The count comes from the file: no more entries than its bytes can
    // hold (the smallest entry is two empty texts or a folder record, an
    // empty name, the sizes and an empty image).
    const int64_t smallest = (version > 1 ? 4 : DISK_MANAGER::SERIALISED_SIZE) + 4 + 8 + 5;
    const int64_t left = bytes_left(device);
    const uint32_t readable =
        left < 0 ? count : static_cast<uint32_t>(std::min<int64_t>(count, left / smallest));

    bool read = true;
    for (uint32_t i = 0; i < readable && read; ++i)
    {
        call_loading_hook();
        std::unique_ptr<CACHE_ENTRY> entry(new CACHE_ENTRY);
        if (version > 1)
            read = read_text(device, entry->folder_path, FOLDER_SIZE);
        else
        {
            // Kept for the table, but such a record can name any folder on
            // the disk, so nothing is ever opened through it.
            DISK_MANAGER saved;
            read = saved.get_from_data_device(device);
            if (read)
                saved.get_relative_path(entry->folder_path);
            entry->folder_from_saved_record = 1;
        }
        read = read && read_text(device, entry->name, NAME_SIZE) && (device >> entry->requested_width) &&
               (device >> entry->requested_height) && (device >> entry->original_width) &&
               (device >> entry->original_height) && entry->image.get_from_data_device(device);
        if (read)
        {
            entry->image.cache_entry = entry.get();
            entries.add(entry.release());
        }
    }
    if (read && readable < count)
    {
        device.error = 1;
        read = false;
    }
    entries.sort();
    return read;
}

// The image cache's saved form on its own (a downloaded skin's "skin.bin"
// carries two of them): any bytes read into a cache in either byte order.
// The entries are sorted as the look-ups need them, a look-up finds what
// a scan of the table finds, a resized and a recoloured copy are made from
// a read image without touching the disk, and the cache saves and reads
// back to the same bytes.
//
// The first byte chooses: bit 0 big-endian, bit 1 smoothed scaling, the
// rest the size of the resized copy (at most 40 x 30).
#include "fuzz/fuzz_support.h"
#include "tarn_libs/modules/code/image_cache.h"
#include "testing/memory_device.h"

#include <cstring>
#include <string>

namespace
{
    using ENTRY = IMAGE_CACHE::CACHE_ENTRY;

    const ENTRY& entry_at(const IMAGE_CACHE& cache, int32_t i)
    {
        return *static_cast<const ENTRY*>(cache.entries.data[i]);
    }

    bool usable(const ENTRY& entry)
    {
        return !entry.custom && !entry.stale;
    }

    bool same_file(const ENTRY& a, const ENTRY& b)
    {
        return std::strcmp(a.folder_path, b.folder_path) == 0 && std::strcmp(a.name, b.name) == 0;
    }

    // Folder, then name, both in descending byte order: what the binary
    // search of the look-ups expects.
    void check_entries(const IMAGE_CACHE& cache)
    {
        for (int32_t i = 0; i < cache.entries.count; ++i)
        {
            const ENTRY& entry = entry_at(cache, i);
            if (!std::memchr(entry.folder_path, 0, sizeof entry.folder_path) ||
                !std::memchr(entry.name, 0, sizeof entry.name))
                hx_fuzz::fail("an entry's text is not terminated inside its field", "");
            if (entry.image.cache_entry != &entry)
                hx_fuzz::fail("an entry's image does not point back to it", entry.name);
            if (i == 0)
                continue;
            const ENTRY& before = entry_at(cache, i - 1);
            const int folder = std::strcmp(before.folder_path, entry.folder_path);
            if (folder < 0 || (folder == 0 && std::strcmp(before.name, entry.name) < 0))
                hx_fuzz::fail("the entries are out of order", entry.name);
        }
    }

    // A look-up of every entry's file and size (both given) against a scan.
    void check_look_ups(IMAGE_CACHE& cache)
    {
        for (int32_t i = 0; i < cache.entries.count && i < 64; ++i)
        {
            const ENTRY& wanted = entry_at(cache, i);
            if (!usable(wanted) || wanted.requested_width < 0 || wanted.requested_height < 0)
                continue;
            const std::string folder = wanted.folder_path, name = wanted.name;
            IMAGE* found = cache.open_image(folder.c_str(), name.c_str(), wanted.requested_width,
                                            wanted.requested_height, IMAGE_CACHE::OPEN_LOOK_UP_ONLY, 0);
            bool some_without_pixels = false;
            for (int32_t j = 0; j < cache.entries.count; ++j)
            {
                const ENTRY& other = entry_at(cache, j);
                if (usable(other) && same_file(other, wanted) && other.requested_width == wanted.requested_width &&
                    other.requested_height == wanted.requested_height && other.image.width < 1)
                    some_without_pixels = true;
            }
            if (!found)
            {
                // Null only for a hit without pixels.
                if (!some_without_pixels)
                    hx_fuzz::fail("a look-up misses an entry that the table holds", name);
                continue;
            }
            const ENTRY* hit = cache.get_entry(found);
            if (!hit || !same_file(*hit, wanted) || hit->requested_width != wanted.requested_width ||
                hit->requested_height != wanted.requested_height)
                hit ? hx_fuzz::fail("a look-up answers another file or size", name)
                    : hx_fuzz::fail("a look-up answers an image the cache does not own", name);
            cache.do_close(cache.get_entry(found));
        }
    }

    // A resized copy and a recoloured one of the first read image with
    // pixels; nothing here may open a file.
    void check_copies(IMAGE_CACHE& cache, int16_t width, int16_t height, uint8_t smooth)
    {
        for (int32_t i = 0; i < cache.entries.count; ++i)
        {
            const ENTRY& entry = entry_at(cache, i);
            if (!usable(entry) || entry.image.width < 1)
                continue;
            IMAGE* image = cache.duplicate(const_cast<IMAGE*>(&entry.image));
            if (!image)
                hx_fuzz::fail("a read image cannot be held", entry.name);
            // The entry then answers for that size: one resized to it, or a
            // natural-size entry whose pixels have that size (a copy resized
            // back to the natural size finds it again). Its pixels are what
            // the stream gave an entry of that size, when it had one.
            cache.resize_image(image, width, height, smooth);
            const ENTRY* resized = image ? cache.get_entry(image) : nullptr;
            const bool natural = resized && resized->requested_width == -1 && resized->requested_height == -1;
            if (!resized ||
                (natural ? resized->image.width != width || resized->image.height != height
                         : resized->requested_width != width || resized->requested_height != height))
                hx_fuzz::fail("a resized copy answers for another size or has no entry", "");
            cache.recolour(image, COLOUR(0xFF2F6FE4));
            cache.make_grey(image);
            if (!image || !cache.get_entry(image) || !cache.get_entry(image)->custom)
                hx_fuzz::fail("a recoloured image is not a private copy", "");
            cache.do_close(cache.get_entry(image));
            return;
        }
    }

    std::string saved(const IMAGE_CACHE& cache, BYTEORDER_TYPE order)
    {
        MEMORY_DEVICE out({}, order);
        if (!cache.put_to_data_device(out))
            hx_fuzz::fail("a cache read from a stream cannot be saved", "");
        return out.bytes;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t how = data[0];
    const BYTEORDER_TYPE order = (how & 1) ? BYTEORDER_BIG : BYTEORDER_LITTLE;
    const auto width = static_cast<int16_t>(1 + (how >> 2) % 40);
    const auto height = static_cast<int16_t>(1 + (how >> 3) % 30);

    IMAGE_CACHE cache;
    MEMORY_DEVICE in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), order);
    cache.get_from_data_device(in);
    check_entries(cache);
    check_look_ups(cache);
    // Saved before the copies: custom entries are never saved, and a
    // resized copy would be saved beside the entries read.
    const std::string first = saved(cache, order);
    check_copies(cache, width, height, (how >> 1) & 1);
    check_entries(cache);

    IMAGE_CACHE again;
    MEMORY_DEVICE back(first, order);
    if (!again.get_from_data_device(back))
        hx_fuzz::fail("a saved cache does not read back", std::to_string(first.size()));
    if (saved(again, order) != first)
        hx_fuzz::fail("a saved cache saves again differently", std::to_string(first.size()));
    return 0;
}

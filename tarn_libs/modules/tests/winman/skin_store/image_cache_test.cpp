// IMAGE_CACHE: sharing, sizes, missing files, custom copies, clearing, the
// saved form and hostile saved caches.
#include "tarn_libs/modules/code/image_cache.h"

#include "tarn_libs/modules/code/image_box.h"

#include "testing/skin_fixture.h"
#include "testing/memory_device.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

using skin_fixture::pixel;
using skin_fixture::SKIN_FOLDER;
using ENTRY = IMAGE_CACHE::CACHE_ENTRY;

namespace
{
    constexpr uint32_t RED = 0xFFFF0000, BLUE = 0xFF0000FF;

    ENTRY* entry_at(const IMAGE_CACHE& cache, int i)
    {
        return static_cast<ENTRY*>(cache.entries[i]);
    }

    // A version-2 stream of one entry, big-endian, folder and name as
    // given, a 2 x 1 image.
    std::string one_entry_stream(const std::string& folder, const std::string& name)
    {
        auto be32 = [](uint32_t v) {
            return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        };
        return hx_testing::hex_bytes("02 00000001") + be32(uint32_t(folder.size())) + folder +
               be32(uint32_t(name.size())) + name + hx_testing::hex_bytes("0002 0001 0002 0001  01 0002 0001 FF112233 FF445566");
    }
}

TEST(ImageCache, OneSharedImagePerRequest)
{
    SKIN_FOLDER skin;
    skin.write("button", 40, 20, RED);
    IMAGE_CACHE cache;

    IMAGE* first = cache.open_image(skin.folder, "button", -1, -1, 0, 1);
    IMAGE* second = cache.open_image(skin.relative, "button", -1, -1, 0, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->width, 40);
    ENTRY* entry = cache.get_entry(first);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->reference_count, 2);
    EXPECT_EQ(entry->requested_width, 40) << "a natural-size load records the file's size";
    EXPECT_EQ(entry->original_height, 20);

    cache.do_close(entry);
    cache.do_close(entry);
    EXPECT_EQ(entry->reference_count, 0);
    EXPECT_EQ(cache.entries.count, 1) << "kept for the next request";
    EXPECT_EQ(cache.open_image(skin.folder, "button", -1, -1, 0, 1), first);

    // With free_unreferenced, the last close frees the entry.
    cache.free_unreferenced = 1;
    cache.do_close(cache.get_entry(first));
    EXPECT_EQ(cache.entries.count, 0);
}

TEST(ImageCache, SizesAndTheFlags)
{
    SKIN_FOLDER skin;
    skin.write("panel", 40, 20, RED);
    IMAGE_CACHE cache;

    // Flag 8 with nothing cached: null, and nothing is created.
    EXPECT_EQ(cache.open_image(skin.relative, "panel", -1, -1, IMAGE_CACHE::OPEN_LOOK_UP_ONLY, 1), nullptr);
    EXPECT_EQ(cache.entries.count, 0);

    IMAGE* natural = cache.open_image(skin.relative, "panel", -1, -1, 0, 1);
    ASSERT_NE(natural, nullptr);

    // A size not cached is made from the unscaled entry; its original size
    // is the file's.
    IMAGE* scaled = cache.open_image(skin.relative, "panel", 100, 50, 0, 1);
    ASSERT_NE(scaled, nullptr);
    EXPECT_NE(scaled, natural);
    EXPECT_EQ(scaled->width, 100);
    EXPECT_EQ(scaled->height, 50);
    EXPECT_EQ(cache.get_image_orig_width(scaled), 40);
    EXPECT_EQ(cache.get_image_orig_height(scaled), 20);
    EXPECT_EQ(pixel(*scaled, 99, 49), RED);
    EXPECT_EQ(cache.entries.count, 2);
    EXPECT_EQ(cache.open_image(skin.relative, "panel", 100, 50, 0, 1), scaled);
    EXPECT_EQ(cache.open_image(skin.relative, "panel", 100, -1, 0, 1), scaled) << "a width alone matches";

    // Flag 4: never a resized copy; the unscaled entry at its own size.
    IMAGE* as_it_is = cache.open_image(skin.relative, "panel", 64, 64, IMAGE_CACHE::OPEN_NATURAL_SIZE, 1);
    EXPECT_EQ(as_it_is, natural);
    EXPECT_EQ(cache.entries.count, 2);

    // Images outside any cache report their own size; null reports 0.
    IMAGE loose(7, 3);
    EXPECT_EQ(cache.get_image_orig_width(&loose), 7);
    EXPECT_EQ(cache.get_image_orig_height(nullptr), 0);

    // Flag 2 reloads a hit from its file.
    skin.write("panel", 40, 20, BLUE);
    IMAGE* reloaded = cache.open_image(skin.relative, "panel", 40, 20, IMAGE_CACHE::OPEN_RELOAD, 1);
    EXPECT_EQ(reloaded, natural);
    EXPECT_EQ(pixel(*natural, 0, 0), BLUE);
}

TEST(ImageCache, TheTableIsSortedDescending)
{
    SKIN_FOLDER skin;
    for (const char* name : {"b", "d", "a", "c"})
        skin.write(name, 2, 2, RED);
    IMAGE_CACHE cache;
    for (const char* name : {"b", "d", "a", "c", "a"})
        ASSERT_NE(cache.open_image(skin.relative, name, -1, -1, 0, 1), nullptr);
    ASSERT_EQ(cache.entries.count, 4);
    EXPECT_STREQ(entry_at(cache, 0)->name, "d");
    EXPECT_STREQ(entry_at(cache, 1)->name, "c");
    EXPECT_STREQ(entry_at(cache, 2)->name, "b");
    EXPECT_STREQ(entry_at(cache, 3)->name, "a");
    EXPECT_EQ(entry_at(cache, 3)->reference_count, 2);
}

TEST(ImageCache, AMissingFileIsRememberedOnceAndHoldsNoCount)
{
    SKIN_FOLDER skin;
    IMAGE_CACHE cache;
    EXPECT_EQ(cache.open_image(skin.relative, "missing", -1, -1, 0, 1), nullptr);
    EXPECT_EQ(cache.open_image(skin.relative, "missing", -1, -1, 0, 1), nullptr);
    ASSERT_EQ(cache.entries.count, 1);
    EXPECT_EQ(entry_at(cache, 0)->image.width, 0);
    // Nobody can give back a reference for a null result, so none is held:
    // the next soft clear removes the entry instead of keeping it stale
    // for ever (one more with every skin reload).
    EXPECT_EQ(entry_at(cache, 0)->reference_count, 0);
    cache.soft_clear();
    EXPECT_EQ(cache.entries.count, 0);

    // Flag 1 and free_unreferenced keep nothing.
    EXPECT_EQ(cache.open_image(skin.relative, "missing", -1, -1, IMAGE_CACHE::OPEN_FORGET_MISSING, 1), nullptr);
    EXPECT_EQ(cache.entries.count, 0);
    cache.free_unreferenced = 1;
    EXPECT_EQ(cache.open_image(skin.relative, "missing", -1, -1, 0, 1), nullptr);
    EXPECT_EQ(cache.entries.count, 0);

    // A held image whose file vanished: a reload with flag 2 empties it,
    // and the failed request holds no count.
    cache.free_unreferenced = 0;
    skin.write("gone", 4, 4, RED);
    IMAGE* held = cache.open_image(skin.relative, "gone", -1, -1, 0, 1);
    ASSERT_NE(held, nullptr);
    skin.remove("gone");
    EXPECT_EQ(cache.open_image(skin.relative, "gone", -1, -1, IMAGE_CACHE::OPEN_RELOAD, 1), nullptr);
    EXPECT_EQ(held->width, 0);
    EXPECT_EQ(cache.get_entry(held)->reference_count, 1);
}

// A cache confined to a skin's folders (its own and its base's) opens files
// only there, links resolved: a path naming another skin, one climbing out,
// or a link inside the skin that leads out opens nothing.
TEST(ImageCache, ConfinedToItsRootsLinksResolved)
{
    SKIN_FOLDER skins;
    const std::string top = skins.folder.get_path_string(nullptr);
    for (const char* sub : {"mine", "mine/images", "base", "other", "outside"})
        ASSERT_EQ(mkdir((top + "/" + sub).c_str(), 0755), 0) << sub;
    ASSERT_EQ(symlink("../outside", (top + "/mine/leads_out").c_str()), 0);
    ASSERT_EQ(symlink("images", (top + "/mine/stays_in").c_str()), 0);
    for (const char* sub : {".", "mine", "mine/images", "base", "other", "outside"})
    {
        DISK_MANAGER folder;
        ASSERT_TRUE(folder.set_path((top + "/" + sub).c_str()));
        IMAGE image(2, 2);
        image.clear(COLOUR(RED), 1);
        char file[] = "pic.png";
        DATA_FILE* data = folder.open_data_file(file, FILE_MODE_WRITE, BYTEORDER_LITTLE);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(image.save_png(data));
        DISK_MANAGER::close(data);
    }
    auto folder_of = [&](const char* sub) {
        DISK_MANAGER folder;
        EXPECT_TRUE(folder.set_path((top + "/" + sub).c_str()));
        return folder;
    };
    const std::string here = skins.relative;
    const struct
    {
        std::string path;
        bool opens;
        const char* why;
    } cases[] = {
        {here + "/mine", true, "the skin's own folder"},
        {here + "/mine/images", true, "a folder inside it"},
        {here + "/mine/stays_in", true, "a link that stays inside"},
        {here + "/base", true, "its base skin's folder"},
        {here + "/other", false, "another skin's folder"},
        {here + "/mine/leads_out", false, "a link inside the skin that leads out"},
        {here + "/mine/..", false, "climbing out by name"},
        {"$ROOT0" + top + "/outside", false, "an absolute folder outside"},
        {here, false, "the folder holding all the skins"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        IMAGE_CACHE cache;
        const bool by_name = c.path.find("..") == std::string::npos;
        EXPECT_EQ(cache.open_image(c.path.c_str(), "pic", -1, -1, 0, 1) != nullptr, by_name)
            << "unconfined: any folder a name reaches";
        cache.soft_clear();
        IMAGE_CACHE confined;
        confined.roots = {folder_of("mine"), folder_of("base")};
        IMAGE* image = confined.open_image(c.path.c_str(), "pic", -1, -1, 0, 1);
        EXPECT_EQ(image != nullptr, c.opens);
        if (image != nullptr)
            confined.do_close(confined.get_entry(image));
    }
}

TEST(ImageCache, OverLongFoldersAndNamesAreRefusedNotCut)
{
    SKIN_FOLDER skin;
    skin.write(std::string(200, 'n').c_str(), 2, 2, RED);
    IMAGE_CACHE cache;
    const std::string name_255(255, 'n'), name_256(256, 'n');
    EXPECT_EQ(cache.open_image(skin.relative, name_255.c_str(), -1, -1, 0, 1), nullptr) << "missing, but accepted";
    EXPECT_EQ(cache.entries.count, 1);
    EXPECT_EQ(cache.open_image(skin.relative, name_256.c_str(), -1, -1, 0, 1), nullptr);
    const std::string folder_2048 = std::string(skin.relative) + "/" + std::string(2047, 'f');
    EXPECT_EQ(cache.open_image(folder_2048.c_str(), "n", -1, -1, 0, 1), nullptr);
    EXPECT_EQ(cache.open_image(nullptr, "n", -1, -1, 0, 1), nullptr);
    EXPECT_EQ(cache.open_image(skin.relative, nullptr, -1, -1, 0, 1), nullptr);
    EXPECT_EQ(cache.entries.count, 1);
}

TEST(ImageCache, ResizedCopiesAreSharedAndASoleHolderResizesInPlace)
{
    SKIN_FOLDER skin;
    skin.write("edge", 10, 16, RED);
    IMAGE_CACHE cache;
    IMAGE* a = cache.open_image(skin.relative, "edge", -1, -1, 0, 1);
    IMAGE* b = cache.duplicate(a);
    ASSERT_EQ(a, b);
    IMAGE* const original = a;

    cache.resize_image(a, 5, 16, 0);
    ASSERT_NE(a, original);
    EXPECT_EQ(a->width, 5);
    EXPECT_EQ(cache.get_entry(original)->reference_count, 1);
    EXPECT_EQ(cache.get_image_orig_width(a), 10);

    cache.resize_image(b, 5, 16, 0);
    EXPECT_EQ(b, a) << "the copy of that size is shared";
    EXPECT_EQ(cache.get_entry(a)->reference_count, 2);
    EXPECT_EQ(cache.get_entry(original)->reference_count, 0);

    // Back to the file's size: the original entry again.
    cache.resize_image(b, 10, 16, 0);
    EXPECT_EQ(b, original);

    // A resized copy held once is resized where it is.
    IMAGE* const sole = a;
    cache.resize_image(a, 3, 16, 0);
    EXPECT_EQ(a, sole);
    EXPECT_EQ(a->width, 3);
    EXPECT_EQ(cache.get_entry(a)->requested_width, 3);
}

TEST(ImageCache, RecolouringGivesAPrivateCopyThatIsNotSaved)
{
    SKIN_FOLDER skin;
    skin.write("face", 2, 2, 0xFF808080);
    IMAGE_CACHE cache;
    IMAGE* first = cache.open_image(skin.relative, "face", -1, -1, 0, 1);
    IMAGE* second = cache.open_image(skin.relative, "face", -1, -1, 0, 1);
    ASSERT_EQ(first, second);
    const uint32_t before = pixel(*first, 0, 0);

    cache.recolour(second, COLOUR(0xFFFF0000));
    ASSERT_NE(second, first);
    EXPECT_TRUE(cache.get_entry(second)->custom);
    EXPECT_EQ(pixel(*first, 0, 0), before) << "the shared image is untouched";
    EXPECT_NE(pixel(*second, 0, 0), before);
    EXPECT_EQ(cache.get_entry(first)->reference_count, 1);
    EXPECT_EQ(cache.open_image(skin.relative, "face", -1, -1, 0, 1), first) << "requests skip custom copies";

    MEMORY_DEVICE device;
    ASSERT_TRUE(cache.put_to_data_device(device));
    EXPECT_EQ(device.bytes.substr(0, 5), hx_testing::hex_bytes("02 00000001"));

    // With no_custom_copies the shared image itself changes.
    cache.no_custom_copies = 1;
    IMAGE* shared = first;
    cache.make_grey(shared);
    EXPECT_EQ(shared, first);
}

// Skin files written by other tools store images at -1 x -1 with their real
// size as the original. Such an entry is the shared natural-size image even
// when one holder has it: resizing or recolouring gives that holder a copy,
// and the shared pixels stay for everyone else.
TEST(ImageCache, NaturalSizeEntriesAreNeverChangedInPlace)
{
    const std::string stream = hx_testing::hex_bytes("02 00000001  00000005 2442415345  00000001 61"
                                                     "  FFFF FFFF 0002 0001  01 0002 0001 FF112233 FF445566");
    const struct
    {
        const char* why;
        void (*change)(IMAGE_CACHE&, IMAGE*&);
        int16_t width;
    } cases[] = {
        {"resized", [](IMAGE_CACHE& cache, IMAGE*& image) { cache.resize_image(image, 1, 1, 0); }, 1},
        {"recoloured", [](IMAGE_CACHE& cache, IMAGE*& image) { cache.recolour(image, COLOUR(0xFFFF0000)); }, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        MEMORY_DEVICE in(stream);
        IMAGE_CACHE cache;
        ASSERT_TRUE(cache.get_from_data_device(in));
        IMAGE* held = cache.open_image("$BASE", "a", -1, -1, IMAGE_CACHE::OPEN_LOOK_UP_ONLY, 1);
        ASSERT_NE(held, nullptr);
        IMAGE* const shared = held;
        c.change(cache, held);
        EXPECT_NE(held, shared) << "the holder has a copy";
        EXPECT_EQ(held->width, c.width);

        IMAGE* again = cache.open_image("$BASE", "a", -1, -1, IMAGE_CACHE::OPEN_LOOK_UP_ONLY, 1);
        ASSERT_EQ(again, shared) << "the natural-size entry is still there for the next holder";
        EXPECT_EQ(again->width, 2);
        EXPECT_EQ(pixel(*again, 0, 0), 0xFF112233u);
        EXPECT_EQ(pixel(*again, 1, 0), 0xFF445566u);
        // Back to the natural size: the shared entry, not the copy scaled up.
        cache.resize_image(held, 2, 1, 0);
        EXPECT_EQ(held == shared, c.width == 1) << "a custom copy stays private";
        cache.do_close(cache.get_entry(again));
        cache.do_close(cache.get_entry(held));
    }
}

TEST(ImageCache, SoftClearFreesUnheldAndMarksHeldStale)
{
    SKIN_FOLDER skin;
    skin.write("held", 2, 2, RED);
    skin.write("loose", 2, 2, RED);
    IMAGE_CACHE cache;
    IMAGE* held = cache.open_image(skin.relative, "held", -1, -1, 0, 1);
    IMAGE* loose = cache.open_image(skin.relative, "loose", -1, -1, 0, 1);
    cache.do_close(cache.get_entry(loose));

    cache.soft_clear();
    ASSERT_EQ(cache.entries.count, 1);
    EXPECT_TRUE(entry_at(cache, 0)->stale);

    IMAGE* fresh = cache.open_image(skin.relative, "held", -1, -1, 0, 1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, held) << "stale entries answer no request";
    EXPECT_EQ(cache.entries.count, 2);
    cache.do_close(cache.get_entry(held));
    EXPECT_EQ(cache.entries.count, 1) << "the stale entry goes with its last holder";

    // unload by name, and by folder and name.
    EXPECT_FALSE(cache.unload(nullptr));
    EXPECT_FALSE(cache.unload(skin.relative, nullptr));
    EXPECT_TRUE(cache.unload("other"));
    EXPECT_EQ(cache.entries.count, 1);
    EXPECT_TRUE(cache.unload(skin.relative, "held"));
    EXPECT_TRUE(entry_at(cache, 0)->stale);
}

TEST(ImageCache, SavedFormIsExactBigEndianBytes)
{
    const std::string stream = one_entry_stream("$BASE/skin", "a");
    MEMORY_DEVICE in(stream);
    IMAGE_CACHE cache;
    ASSERT_TRUE(cache.get_from_data_device(in));
    ASSERT_EQ(cache.entries.count, 1);
    ENTRY* entry = entry_at(cache, 0);
    EXPECT_STREQ(entry->folder_path, "$BASE/skin");
    EXPECT_STREQ(entry->name, "a");
    EXPECT_EQ(entry->reference_count, 0);
    EXPECT_EQ(entry->image.cache_entry, entry);
    EXPECT_EQ(pixel(entry->image, 1, 0), 0xFF445566u);

    MEMORY_DEVICE out;
    ASSERT_TRUE(cache.put_to_data_device(out));
    EXPECT_EQ(hx_testing::to_hex(out.bytes),
              hx_testing::to_hex(hx_testing::hex_bytes("02 00000001  0000000A 2442415345 2F736B696E  00000001 61"
                                                       "  0002 0001 0002 0001  01 0002 0001 FF112233 FF445566")));

    // A little-endian device writes the same record in its order.
    MEMORY_DEVICE little({}, BYTEORDER_LITTLE);
    ASSERT_TRUE(cache.put_to_data_device(little));
    EXPECT_EQ(little.bytes.substr(0, 9), hx_testing::hex_bytes("02 01000000 0A000000"));

    // A full device: false.
    MEMORY_DEVICE full;
    full.write_limit = 20;
    EXPECT_FALSE(cache.put_to_data_device(full));

    // Held entries stay beside what is read, as stale ones.
    IMAGE* held = &entry->image;
    cache.duplicate(held);
    MEMORY_DEVICE again(stream);
    ASSERT_TRUE(cache.get_from_data_device(again));
    ASSERT_EQ(cache.entries.count, 2);
    EXPECT_TRUE(cache.get_entry(held)->stale);
}

TEST(ImageCache, SavedAndReadThroughADataFile)
{
    // The form inside a skin file: after the file's byte-order header,
    // and read back from a file rather than from memory.
    SKIN_FOLDER skin;
    for (const char* name : {"b", "a", "c"})
        skin.write(name, 3, 2, RED);
    IMAGE_CACHE saved;
    for (const char* name : {"b", "a", "c"})
        ASSERT_NE(saved.open_image(skin.relative, name, -1, -1, 0, 1), nullptr);
    ASSERT_NE(saved.open_image(skin.relative, "a", 6, 4, 0, 1), nullptr);
    char file_name[] = "cache.bin";
    DATA_FILE* out = skin.folder.open_data_file(file_name, FILE_MODE_WRITE, BYTEORDER_FROM_FILE);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->write_data_block(reinterpret_cast<const uint8_t*>("xy"), 2) == 2);
    ASSERT_TRUE(saved.put_to_data_device(*out));
    DISK_MANAGER::close(out);

    DATA_FILE* in = skin.folder.open_data_file(file_name, FILE_MODE_READ, BYTEORDER_FROM_FILE);
    ASSERT_NE(in, nullptr);
    char skip[2];
    ASSERT_EQ(in->read_data_block(reinterpret_cast<uint8_t*>(skip), 2), 2);
    IMAGE_CACHE read;
    EXPECT_TRUE(read.get_from_data_device(*in));
    DISK_MANAGER::close(in);
    ASSERT_EQ(read.entries.count, 4);
    const char* order[] = {"c", "b", "a", "a"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(entry_at(read, i)->name, order[i]);
        EXPECT_STREQ(entry_at(read, i)->folder_path, skin.relative);
        EXPECT_EQ(entry_at(read, i)->reference_count, 0);
        EXPECT_TRUE(entry_at(read, i)->image == entry_at(saved, i)->image);
    }
    // A request finds the saved sizes without touching the disk.
    skin.remove("a");
    IMAGE* big = read.open_image(skin.relative, "a", 6, 4, 0, 1);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(read.get_image_orig_width(big), 3);
}

TEST(ImageCache, AVersionOneFolderRecordIsKeptButNeverOpened)
{
    SKIN_FOLDER skin;
    skin.write("old", 2, 1, BLUE);
    std::string record(1 + DISK_MANAGER::LOCATION_SIZE, '\0');
    record[0] = char(0xFF);
    std::memcpy(record.data() + 1, skin.relative, std::strlen(skin.relative));
    const std::string stream = hx_testing::hex_bytes("01 00000001") + record + hx_testing::hex_bytes("00000003") +
                               "old" + hx_testing::hex_bytes("FFFF FFFF FFFF FFFF  01 0002 0001 FF112233 FF445566");
    MEMORY_DEVICE in(stream);
    IMAGE_CACHE cache;
    ASSERT_TRUE(cache.get_from_data_device(in));
    ASSERT_EQ(cache.entries.count, 1);
    ENTRY* entry = entry_at(cache, 0);
    EXPECT_STREQ(entry->folder_path, skin.relative);

    // The same folder and name are on disk in another colour: neither a
    // reload nor a request with flag 2 reads them through the saved folder.
    cache.reload();
    cache.reload(&entry->image);
    IMAGE* image = cache.open_image(skin.relative, "old", -1, -1, IMAGE_CACHE::OPEN_RELOAD, 1);
    ASSERT_EQ(image, &entry->image);
    EXPECT_EQ(pixel(*image, 0, 0), 0xFF112233u);

    // Saved again, it is a version-2 entry with the folder as text.
    MEMORY_DEVICE out;
    ASSERT_TRUE(cache.put_to_data_device(out));
    EXPECT_EQ(out.bytes[0], 2);
}

TEST(ImageCache, HostileSavedCachesAreRefused)
{
    struct CASE
    {
        const char* why;
        std::string stream;
        int kept;  // entries read before the failure
    };
    const std::string good = one_entry_stream("$BASE/skin", "a").substr(5);
    const CASE cases[] = {
        {"a folder text that does not fit 2048 bytes", one_entry_stream("$BASE/" + std::string(2042, 'f'), "a"), 0},
        {"a name that does not fit 256 bytes", one_entry_stream("$BASE/skin", std::string(256, 'n')), 0},
        {"the longest folder and name that fit are fine... but the count promises two",
         one_entry_stream("$BASE/" + std::string(2041, 'f'), std::string(255, 'n')), 1},
        {"a count far beyond the bytes", hx_testing::hex_bytes("02 FFFFFFFF") + good, 1},
        {"a cut image record", hx_testing::hex_bytes("02 00000002") + good + good.substr(0, good.size() - 3), 1},
        {"a text length beyond the data", hx_testing::hex_bytes("02 00000001 7FFFFFFF 00"), 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::string stream = c.stream;
        if (c.kept == 1 && stream.substr(0, 5) == hx_testing::hex_bytes("02 00000001"))
            stream[4] = 2;  // one entry there, two promised
        MEMORY_DEVICE in(stream);
        IMAGE_CACHE cache;
        EXPECT_FALSE(cache.get_from_data_device(in));
        EXPECT_EQ(cache.entries.count, c.kept);
        EXPECT_LE(in.largest_request, 4096) << "no length from the file reserved memory";
        for (int i = 0; i < cache.entries.count; ++i)
        {
            EXPECT_LT(std::strlen(entry_at(cache, i)->folder_path), 2048u);
            EXPECT_LT(std::strlen(entry_at(cache, i)->name), 256u);
        }
    }
}

// A box made before its cache, both in static storage, gives its images
// back at exit after the cache has ended: the program stops there with a
// line naming the cache instead of ending with status 0. (A sanitizer that
// checks object types stops it one step earlier, naming the type.)
TEST(ImageCacheDeathTest, AHolderThatOutlivesItsCacheStopsTheProgram)
{
    SKIN_FOLDER skin;
    skin.write("button", 4, 4, RED);
    const std::string folder = skin.relative;
    auto end_in_the_wrong_order = [&folder] {
        struct HOLDER
        {
            IMAGE_BOX box;
            ~HOLDER() { box.clear_images(); }
        };
        static HOLDER holder;
        static IMAGE_CACHE cache;
        holder.box.cache = &cache;
        if (!holder.box.load_images(folder.c_str(), "button", 0))
            std::_Exit(3);
        std::exit(0);
    };
    EXPECT_DEATH(end_in_the_wrong_order(), "IMAGE_CACHE(::get_entry\\(\\) - .* is used after its end|')");
}

// Loading a skin of 300 images: from "skin.bin" (the images come out of
// the saved caches, nothing is decoded) against building the store from
// its source folders (every PNG decoded), with the peak memory of each.
// The PNGs are deleted before "skin.bin" is loaded, so every image found
// then proves it was not decoded.
#include "bench/bench_pictures.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/platform/code/data_file.h"

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
    // 30 sets of 9 boxes and 30 named images make 30 * 9 + 30 = 300 PNG files.
    constexpr int STYLE_SETS = 30;
    constexpr int BOXES_PER_SET = 9;  // none, "_up", "_down", ... "_highlighted"
    constexpr int NAMED_IMAGES = 30;
    // Added to a set's name to make its file names, as in "set0_up.png". The loop that writes the
    // PNGs and the one that deletes them both walk this list, so a suffix added here is covered by
    // both.
    const char* const suffixes[BOXES_PER_SET] = {"",       "_up",       "_down",       "_disabled",   "_over",
                                                 "_active_up", "_active_down", "_active_disabled", "_active_over"};

    // Writes one generated 48 x 32 picture as name + ".png" into folder; false when the file
    // cannot be opened or the image cannot be saved.
    bool write_png(DISK_MANAGER& folder, const std::string& name)
    {
        IMAGE image(48, 32);
        bench_support::fill_picture(image);
        std::string file = name + ".png";
        DATA_FILE* data = folder.open_data_file(file.data(), FILE_MODE_WRITE, BYTEORDER_LITTLE);
        if (data == nullptr)
            return false;
        // The result is kept until the file has been closed, so a failed save does not leave it
        // open.
        const bool saved = image.save_png(data);
        DISK_MANAGER::close(data);
        return saved;
    }

    // Creates or replaces a file with exactly the bytes of text; "wb" leaves the line ends as they
    // are.
    bool write_text(DISK_MANAGER& folder, const char* name, const std::string& text)
    {
        FILE* file = std::fopen(folder.get_path_string(name), "wb");
        if (!file)
            return false;
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // fclose stands first so that it runs even after a short write. Its result counts too, as
        // buffered bytes may only reach the disk, or fail to, on closing.
        return std::fclose(file) == 0 && written;
    }

    // The peak of the whole process so far, which never falls: a load that needs less memory than
    // the build before it leaves the figure where it was.
    long peak_kilobytes()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

    // The caches are reached through static functions and so are shared by the stores of
    // successive rounds. Each timed round calls this first, so as not to start from the images of
    // the round before.
    void forget_images()
    {
        WM_STYLE_SET::cache_flags = 1;
        WM_PAGE_TOOL_MANAGER::styleset_image_cache().soft_clear();
        WM_PAGE_TOOL_MANAGER::non_styleset_image_cache().soft_clear();
    }

    // Counts the non-null boxes of the style sets and the non-null named images. The DEFAULT set
    // names set0's pictures again, so the total need not be 300; main() therefore compares the
    // built count with the loaded one.
    int found_images(WM_PAGE_TOOL_MANAGER& store)
    {
        int found = 0;
        for (int32_t i = 0; i < store.style_sets.count; ++i)
            for (IMAGE_BOX* box : static_cast<WM_STYLE_SET*>(store.style_sets[i])->runtime_boxes)
                found += box != nullptr;
        for (int32_t i = 0; i < store.images.count; ++i)
            found += static_cast<WM_PTM_IMAGE_INFO*>(store.images[i])->image != nullptr;
        return found;
    }
}

int main()
{
    // The skin lives in the "$BASE" root, as skins live in a root folder.
    const std::string base = bench_support::temp_path("skin_store_bench");
    // mkdir also fails when the folder already exists, so a run never mixes its files with those
    // of an earlier one.
    if (mkdir(base.c_str(), 0700) != 0)
        return 1;
    DISK_MANAGER::set_base_folder_for_tests(base.c_str());
    DISK_MANAGER skin;
    skin.goto_path(FOLDER_BASE);
    // A second folder object goes down to "images", while skin stays at the root for the style
    // sets and "skin.bin".
    DISK_MANAGER images(skin);
    if (!images.move_down("images", 1, 0))
        return 1;

    std::string list;
    write_text(skin, "default.ss", "name\n\tDEFAULT\nimage_filename\n\tset0\nimage_path\n\t$HERE\n");
    for (int s = 0; s < STYLE_SETS; ++s)
    {
        const std::string name = "set" + std::to_string(s);
        for (const char* suffix : suffixes)
            if (!write_png(skin, name + suffix))
                return 1;
        write_text(skin, (name + ".ss").c_str(),
                   "name\n\tSET" + std::to_string(s) + "\nimage_filename\n\t" + name + "\nimage_path\n\t$HERE\n");
    }
    for (int i = 0; i < NAMED_IMAGES; ++i)
    {
        const std::string name = "picture" + std::to_string(i);
        if (!write_png(images, name))
            return 1;
        // For i = 4 this adds the line "PICTURE4" and, indented by a tab on the next line, the
        // file name "picture4" without its extension.
        list += "PICTURE" + std::to_string(i) + "\n\t" + name + "\n";
    }
    write_text(images, "images.cfg", list);

    int built_images = 0;
    const long before_build = peak_kilobytes();
    // The time covers saving "skin.bin" as well as building the store. The load below depends on
    // that file, so this step has to come first.
    const double build_seconds = bench_support::best_seconds(3, [&] {
        forget_images();
        WM_PAGE_TOOL_MANAGER store;
        store.load_style_sets(skin, 0, 1);
        store.load_style_sets(skin, 0, 0);
        store.load_images(images);
        built_images = found_images(store);
        store.save(skin, "skin.bin", 1);
        store.clear();
    });
    const long after_build = peak_kilobytes();

    // Nothing left to decode from.
    for (int s = 0; s < STYLE_SETS; ++s)
        for (const char* suffix : suffixes)
            skin.remove(("set" + std::to_string(s) + suffix + ".png").c_str(), 1);
    for (int i = 0; i < NAMED_IMAGES; ++i)
        images.remove(("picture" + std::to_string(i) + ".png").c_str(), 1);

    int loaded_images = 0;
    bool loaded = true;
    const double load_seconds = bench_support::best_seconds(3, [&] {
        forget_images();
        WM_PAGE_TOOL_MANAGER store;
        // load() stands before the && so that it runs in every round, even after one has failed; a
        // single failure keeps loaded false to the end.
        loaded = store.load(skin, "skin.bin") && loaded;
        loaded_images = found_images(store);
        store.clear();
    });
    const long after_load = peak_kilobytes();

    // The last figure is build time over load time: 40 ms against 10 ms prints 4.0x, so above 1
    // loading is the faster.
    std::printf("skin of %d images: built from sources %.2f ms (%d images), loaded from skin.bin %.2f ms "
                "(%d images, none decoded): %.1fx\n",
                STYLE_SETS * BOXES_PER_SET + NAMED_IMAGES, build_seconds * 1000, built_images, load_seconds * 1000,
                loaded_images, build_seconds / load_seconds);
    std::printf("peak RSS: %ld KB at start, %ld KB after building, %ld KB after loading\n", before_build,
                after_build, after_load);
    DISK_MANAGER::delete_tree(DISK_MANAGER(skin), "images");
    DISK_MANAGER::set_base_folder_for_tests(nullptr);
    std::string remove = "rm -rf '" + base + "'";
    bench_support::run_quietly(remove);
    return loaded && loaded_images == built_images ? 0 : 1;
}

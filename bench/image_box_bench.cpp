// Drawing a nine-slice skin box (with a centred overlay) onto the launcher's
// 1024 x 758 back buffer at a fixed size, composed once and copied
// (IMAGE_BOX::store_local_result 1, as the launcher runs) against composing
// it on every draw (0).
#include "bench/bench_pictures.h"
#include "tarn_libs/modules/code/image_box.h"
#include "tarn_libs/platform/code/data_file.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace
{
    // Translucent slices: every draw takes the blending path.
    bool write_slice(DISK_MANAGER& folder, const std::string& name, int w, int h)
    {
        IMAGE image(static_cast<int16_t>(w), static_cast<int16_t>(h));
        bench_support::fill_picture(image);
        image.realpha(200, 0, 0);
        // A named string, so the pointer handed to open_data_file stays valid through the call.
        std::string file = name + ".png";
        DATA_FILE* data = folder.open_data_file(file.data(), FILE_MODE_WRITE, BYTEORDER_LITTLE);
        if (data == nullptr)
            return false;
        // The result is held so that the file is closed whether or not the encoding worked.
        const bool saved = image.save_png(data);
        DISK_MANAGER::close(data);
        return saved;
    }

    // Takes the best of five samples of draws calls each and gives milliseconds for one draw: a
    // best sample of 0.5 s over 200 draws is 2.5 ms.
    double ms_per_draw(IMAGE_BOX& box, IMAGE& back, uint8_t store, int draws)
    {
        // A static member, so the mode holds for every box and stays set after this returns; each
        // caller's measurement sets its own.
        IMAGE_BOX::store_local_result = store;
        const double seconds = bench_support::best_seconds(5, [&] {
            // The corners are inclusive: 499 - 100 + 1 = 400 wide and 379 - 80 + 1 = 300 high, the
            // size printed in main.
            for (int i = 0; i < draws; ++i)
                box.draw(100, 80, 499, 379, &back, 0, IMAGE_COPY_TYPE_BLEND);
        });
        return 1000 * seconds / draws;
    }
}

int main()
{
    const std::string path = bench_support::temp_path("image_box_bench");
    // mkdir fails on a folder that exists already, so the tree deleted at the end is one this run
    // made.
    if (mkdir(path.c_str(), 0700) != 0)
        return 1;
    DISK_MANAGER folder;
    if (!folder.set_path(path.c_str()))
        return 1;
    const struct
    {
        const char* suffix;
        int w, h;
    } slices[] = {{"_top_left", 24, 24},    {"_top_mid", 32, 24},    {"_top_right", 24, 24},
                  {"_mid_left", 24, 32},    {"_mid_mid", 64, 64},    {"_mid_right", 24, 32},
                  {"_bottom_left", 24, 24}, {"_bottom_mid", 32, 24}, {"_bottom_right", 24, 24},
                  {"_colay", 120, 60}};
    for (const auto& slice : slices)
        if (!write_slice(folder, std::string("panel") + slice.suffix, slice.w, slice.h))
            return 1;

    int result = 0;
    {
        // Declared before the box, so it is destroyed after it: the box keeps a pointer to this
        // cache.
        IMAGE_CACHE cache;
        IMAGE_BOX box;
        box.cache = &cache;
        if (!box.load_images(folder, "panel", 0))
            result = 1;
        IMAGE back(1024, 758);
        bench_support::fill_picture(back);
        const int draws = 200;
        const double composed = ms_per_draw(box, back, 0, draws);
        const double stored = ms_per_draw(box, back, 1, draws);
        std::printf("nine-slice box 400 x 300 with an overlay, composed every draw: %.3f ms/draw\n", composed);
        std::printf("  composed once, then one copy per draw (store_local_result): %.3f ms/draw\n", stored);
        std::printf("ratio stored / composed: %s\n", bench_support::ratio_text(stored / composed).c_str());
        box.clear_images();
    }
    // delete_tree is given the parent folder and the last part of the path, so a second manager
    // steps up one level first.
    DISK_MANAGER parent;
    parent.set_path(path.c_str());
    parent.move_up();
    DISK_MANAGER::delete_tree(parent, path.substr(path.rfind('/') + 1).c_str());
    return result;
}

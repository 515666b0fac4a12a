// DATA_FILE sequential writing and reading of 100 MB against dd of the same
// size, DISK_MANAGER's listing of a 5000-entry folder against a bare
// readdir, and 200 uncached key reads of a 100-key settings file against
// the same reads cached, each in the same run.
#include "bench/bench_support.h"
#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/tarn_application.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    using bench_support::best_seconds;
    using bench_support::run_quietly;

    constexpr int MEGABYTES = 100;
    constexpr int64_t BLOCK = 64 * 1024;

    void data_files(DISK_MANAGER& folder)
    {
        const std::string path = folder.get_path_string("bench.bin");
        std::vector<uint8_t> block(BLOCK, 0x5A);
        const double write = best_seconds(3, [&] {
            char name[] = "bench.bin";
            DATA_FILE* data = folder.open_data_file(name, FILE_MODE_WRITE, BYTEORDER_BIG);
            for (int64_t done = 0; done < int64_t{MEGABYTES} << 20; done += BLOCK)
                data->write_data_block(block.data(), BLOCK);
            DISK_MANAGER::close(data);
        });
        const double read = best_seconds(3, [&] {
            char name[] = "bench.bin";
            DATA_FILE* data = folder.open_data_file(name, FILE_MODE_READ, BYTEORDER_BIG);
            uint32_t value = 0;
            // Value by value: what readers of records do.
            while (*data >> value)
            {
            }
            DISK_MANAGER::close(data);
        });
        const std::string dd_file = path + ".dd";
        const double dd_write =
            best_seconds(3, [&] { run_quietly("dd if=/dev/zero of=" + dd_file + " bs=64k count=" + std::to_string(MEGABYTES * 16)); });
        const double dd_read = best_seconds(3, [&] { run_quietly("dd if=" + dd_file + " of=/dev/null bs=64k"); });
        std::remove(dd_file.c_str());
        std::remove(path.c_str());
        std::printf("DATA_FILE write %d MB (64 KB blocks): %7.1f ms   dd: %7.1f ms   ratio %.2f\n", MEGABYTES, 1000 * write,
                    1000 * dd_write, write / dd_write);
        std::printf("DATA_FILE read %d MB (4-byte values): %7.1f ms   dd: %7.1f ms   ratio %.2f\n", MEGABYTES, 1000 * read,
                    1000 * dd_read, read / dd_read);
    }

    void listing(DISK_MANAGER& folder)
    {
        DISK_MANAGER inside(folder);
        inside.move_down("many", 1, 0);
        for (int i = 0; i < 5000; ++i)
            if (FILE* f = std::fopen(inside.get_path_string(("entry" + std::to_string(i)).c_str()), "w"))
                std::fclose(f);
        int32_t found = 0;
        const double ours = best_seconds(5, [&] {
            DM_FILE_INFO* list = nullptr;
            inside.get_dir_list(0, 0, 0, list, found, nullptr, nullptr, nullptr);
            DISK_MANAGER::free_list(list);
        });
        const std::string where = inside.location;
        int bare = 0;
        const double reference = best_seconds(5, [&] {
            bare = 0;
            DIR* dir = opendir(where.c_str());
            while (dirent* entry = readdir(dir))
            {
                struct stat info{};
                stat((where + "/" + entry->d_name).c_str(), &info);
                ++bare;
            }
            closedir(dir);
        });
        std::printf("listing %d entries (sorted, with sizes and dates): %.2f ms   readdir+stat: %.2f ms   ratio %.2f\n",
                    found, 1000 * ours, 1000 * reference, ours / reference);
        DISK_MANAGER::delete_tree(folder, "many");
    }

    void settings(DISK_MANAGER& folder)
    {
        CONFIG_FILE writer("bench.cfg", 1, FOLDER_BASE, 0);
        writer.defer_write = 1;
        for (int i = 0; i < 100; ++i)
            writer.write(folder, ("KEY_" + std::to_string(i)).c_str(), ("value number " + std::to_string(i)).c_str());
        writer.write_all_keys(folder);
        char value[CONFIG_FILE::VALUE_SIZE];
        auto read_200 = [&](CONFIG_FILE& config) {
            for (int i = 0; i < 200; ++i)
                config.read(folder, ("KEY_" + std::to_string((i * 37) % 100)).c_str(), value);
        };
        const double uncached = best_seconds(5, [&] {
            CONFIG_FILE config("bench.cfg", 0, FOLDER_BASE, 0);
            read_200(config);
        });
        const double cached = best_seconds(5, [&] {
            CONFIG_FILE config("bench.cfg", 1, FOLDER_BASE, 0);
            read_200(config);
        });
        std::printf("200 reads of a 100-key settings file: uncached %.2f ms   cached %.3f ms   ratio %.1f\n", 1000 * uncached,
                    1000 * cached, uncached / cached);
        char name[] = "bench.cfg";
        folder.remove(name, 1);
    }
}

int main()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string work = std::string(tmp ? tmp : "/tmp") + "/bench_files." + std::to_string(getpid());
    mkdir(work.c_str(), 0700);
    DISK_MANAGER::set_base_folder_for_tests(work.c_str());
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    data_files(folder);
    listing(folder);
    settings(folder);
    rmdir(work.c_str());
    return 0;
}

// DATA_FILE sequential writing and reading of 100 MB against plain writes
// and reads of the same size in this process, DISK_MANAGER's listing of a 5000-entry folder against a bare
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
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    // The first figure is the full run, the second the size for a short run. The printed lines
    // take the size from here, so they stay true in either case.
    const int MEGABYTES = bench_support::scaled(100, 2);
    // A megabyte holds exactly 16 of these blocks, so the write loops stop right at TOTAL: 1600
    // blocks for 100 MB. The size is also a multiple of 4, so no 4-byte value straddles two full
    // blocks.
    constexpr int64_t BLOCK = 64 * 1024;

    // The references run in this process, so that no process start sits
    // in their time: write(2) of the same 64 KB blocks, and read(2) of
    // 64 KB blocks (what dd does) with the same 4-byte values decoded from
    // them. The sides take turns within each round.
    void data_files(DISK_MANAGER& folder)
    {
        const std::string path = folder.get_path_string("bench.bin");
        const std::string plain = path + ".plain";
        std::vector<uint8_t> block(BLOCK, 0x5A);
        // Widened before the shift, so the byte count is computed in 64 bits; 100 MB gives
        // 104857600.
        const int64_t TOTAL = int64_t{MEGABYTES} << 20;
        auto ours_write = [&] {
            char name[] = "bench.bin";
            DATA_FILE* data = folder.open_data_file(name, FILE_MODE_WRITE, BYTEORDER_BIG);
            for (int64_t done = 0; done < TOTAL; done += BLOCK)
                data->write_data_block(block.data(), BLOCK);
            DISK_MANAGER::close(data);
        };
        // A short or failed write ends the program, since a smaller reference file would spoil
        // both the write and the read ratio. A failed open ends there too, because write then gets
        // descriptor -1.
        auto plain_write = [&] {
            const int fd = open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            for (int64_t done = 0; done < TOTAL; done += BLOCK)
                if (write(fd, block.data(), BLOCK) != BLOCK)
                    std::abort();
            close(fd);
        };
        // The write rounds come first because they leave behind the two files that the read rounds
        // below need. Results keep the order of the list: index 0 is DATA_FILE, index 1 the plain
        // calls.
        const std::vector<double> writes = bench_support::best_seconds_interleaved(3, {ours_write, plain_write});

        // The sums run on over all rounds and are never reset, so they match only if both readers
        // saw the same values equally often. Comparing them also gives the decoded values a use,
        // so the compiler can't drop the loops.
        uint64_t sums[2] = {};
        auto ours_read = [&] {
            char name[] = "bench.bin";
            DATA_FILE* data = folder.open_data_file(name, FILE_MODE_READ, BYTEORDER_BIG);
            uint32_t value = 0;
            // Value by value: what readers of records do.
            while (*data >> value)
                sums[0] += value;
            DISK_MANAGER::close(data);
        };
        // A plain buffered read: 64 KB blocks with read(2), each 4-byte
        // big-endian value decoded from the block.
        auto buffered_read = [&] {
            const int fd = open(plain.c_str(), O_RDONLY);
            ssize_t got = 0;
            // Ends on 0 at the end of the file and on -1 after an error. A full block yields 16384
            // values.
            while ((got = read(fd, block.data(), BLOCK)) > 0)
                for (ssize_t at = 0; at + 4 <= got; at += 4)
                {
                    uint32_t value = 0;
                    // Copied out rather than read through a cast pointer, which keeps clear of
                    // alignment and aliasing rules; the swap then turns the big-endian bytes into
                    // a little-endian host's order.
                    std::memcpy(&value, block.data() + at, 4);
                    sums[1] += __builtin_bswap32(value);
                }
            close(fd);
        };
        const std::vector<double> reads = bench_support::best_seconds_interleaved(3, {ours_read, buffered_read});
        std::remove(plain.c_str());
        std::remove(path.c_str());
        if (sums[0] != sums[1])
            std::printf("(the two readers disagree on the values read)\n");
        std::printf("DATA_FILE write %d MB (64 KB blocks): %7.1f ms   write(2) 64 KB: %7.1f ms   ratio %s\n",
                    MEGABYTES, 1000 * writes[0], 1000 * writes[1], bench_support::ratio_text(writes[0] / writes[1]).c_str());
        std::printf("DATA_FILE read %d MB (4-byte values): %7.1f ms   buffered read(2): %7.1f ms   ratio %s\n",
                    MEGABYTES, 1000 * reads[0], 1000 * reads[1], bench_support::ratio_text(reads[0] / reads[1]).c_str());
    }

    void listing(DISK_MANAGER& folder)
    {
        // A second manager goes down into the new folder, while the caller's stays at the parent,
        // from where delete_tree removes "many" by name at the end.
        DISK_MANAGER inside(folder);
        inside.move_down("many", 1, 0);
        for (int i = 0; i < 5000; ++i)
            if (FILE* f = std::fopen(inside.get_path_string(("entry" + std::to_string(i)).c_str()), "w"))
                std::fclose(f);
        int32_t found = 0;
        // Freeing the list is part of the measured time, and each round builds a new one.
        auto ours_list = [&] {
            DM_FILE_INFO* list = nullptr;
            inside.get_dir_list(0, 0, 0, list, found, nullptr, nullptr, nullptr);
            DISK_MANAGER::free_list(list);
        };
        const std::string where = inside.location;
        int bare = 0;
        auto bare_list = [&] {
            bare = 0;
            DIR* dir = opendir(where.c_str());
            while (dirent* entry = readdir(dir))
            {
                struct stat info{};
                // The entry holds only a bare name, so the folder is put in front. The stat call
                // is there because the listing it is compared with also delivers sizes and dates.
                stat((where + "/" + entry->d_name).c_str(), &info);
                ++bare;
            }
            closedir(dir);
        };
        const std::vector<double> times = bench_support::best_seconds_interleaved(5, {ours_list, bare_list});
        const double ours = times[0], reference = times[1];
        std::printf("listing %d entries (sorted, with sizes and dates): %.2f ms   readdir+stat: %.2f ms   ratio %s\n",
                    found, 1000 * ours, 1000 * reference, bench_support::ratio_text(ours / reference).c_str());
        DISK_MANAGER::delete_tree(folder, "many");
    }

    void settings(DISK_MANAGER& folder)
    {
        CONFIG_FILE writer("bench.cfg", 1, FOLDER_BASE, 0);
        writer.defer_write = 1;
        for (int i = 0; i < 100; ++i)
            writer.write(folder, ("KEY_" + std::to_string(i)).c_str(), ("value number " + std::to_string(i)).c_str());
        // The readers below are separate objects that open the file by name, so the keys have to
        // be written out before the first of them runs.
        writer.write_all_keys(folder);
        char value[CONFIG_FILE::VALUE_SIZE];
        auto read_200 = [&](CONFIG_FILE& config) {
            // 37 and 100 share no factor, so the indexes 0, 37, 74, 11 and so on reach all 100
            // keys before repeating; 200 reads ask for each key twice, out of file order.
            for (int i = 0; i < 200; ++i)
                config.read(folder, ("KEY_" + std::to_string((i * 37) % 100)).c_str(), value);
        };
        auto uncached_reads = [&] {
            CONFIG_FILE config("bench.cfg", 0, FOLDER_BASE, 0);
            read_200(config);
        };
        // The object is built anew in each round, so the cached time includes filling the cache
        // once, not just lookups.
        auto cached_reads = [&] {
            CONFIG_FILE config("bench.cfg", 1, FOLDER_BASE, 0);
            read_200(config);
        };
        const std::vector<double> times = bench_support::best_seconds_interleaved(5, {uncached_reads, cached_reads});
        const double uncached = times[0], cached = times[1];
        // This ratio is reference-free and the other way up from those above: uncached over
        // cached, so a larger number means the cache saves more.
        std::printf("200 reads of a 100-key settings file: uncached %.2f ms   cached %.3f ms   ratio %s\n", 1000 * uncached,
                    1000 * cached, bench_support::ratio_text(uncached / cached, "%.1f").c_str());
        char name[] = "bench.cfg";
        folder.remove(name, 1);
    }
}

int main()
{
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps runs going on at the same time in separate folders.
    std::string work = std::string(tmp ? tmp : "/tmp") + "/bench_files." + std::to_string(getpid());
    mkdir(work.c_str(), 0700);
    // Has to come before goto_path and the settings files, which both name FOLDER_BASE and so land
    // in the temporary folder.
    DISK_MANAGER::set_base_folder_for_tests(work.c_str());
    DISK_MANAGER folder;
    folder.goto_path(FOLDER_BASE);
    data_files(folder);
    listing(folder);
    settings(folder);
    // rmdir removes only an empty folder, so each of the three measurements has to delete what it
    // created; anything left over keeps the folder in place.
    rmdir(work.c_str());
    return 0;
}

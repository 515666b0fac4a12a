// Unpacking an add-on archive the way the launcher does (ungzip_file to a
// plain tar file, then TAR_FILE::unpack_all_files) against GNU tar -xzf and,
// when installed, bsdtar -xzf of the same archive into a fresh folder, in
// the same run. Both references include their own process start (a few ms
// against runs of a second or so). Two archives of
// about 100 MB of content: many small files, and a few large ones; half of
// each file compresses well, half is random.
#include "tarn_libs/modules/code/misc/tar_tools.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    namespace fs = std::filesystem;
    constexpr size_t CONTENT = size_t{176} << 20;  // about 100 MB once compressed
    constexpr int RUNS = 3;
    constexpr const char* BSDTAR = "/usr/bin/bsdtar";

    // The best wall time of each side over RUNS rounds, the sides taking
    // turns within a round so that a change in load falls on all alike;
    // prepare runs before each timing, outside it.
    std::vector<double> best_seconds(const std::function<void()>& prepare,
                                     const std::vector<std::function<bool()>>& sides)
    {
        std::vector<double> best(sides.size(), 1e30);
        for (int i = 0; i < RUNS; ++i)
            for (size_t side = 0; side < sides.size(); ++side)
            {
                prepare();
                const auto start = std::chrono::steady_clock::now();
                if (!sides[side]())
                {
                    std::fprintf(stderr, "run failed\n");
                    std::exit(1);
                }
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                best[side] = std::min(best[side], took.count());
            }
        return best;
    }

    // Text-like half (words from a small vocabulary) and random half.
    std::string file_bytes(std::mt19937& random, size_t size)
    {
        static const char* const words[] = {"patch ", "client ", "skin ", "add-on ", "archive ", "version ", "\n"};
        std::string bytes;
        bytes.reserve(size);
        while (bytes.size() < size / 2)
            bytes += words[random() % 7];
        bytes.resize(size / 2);
        while (bytes.size() < size)
            bytes += static_cast<char>(random());
        return bytes;
    }

    void make_tree(const std::string& root, size_t file_size, size_t per_folder)
    {
        std::mt19937 random(5);
        const size_t files = CONTENT / file_size;
        for (size_t i = 0; i < files; ++i)
        {
            const std::string folder = root + "/set/d" + std::to_string(i / per_folder);
            fs::create_directories(folder);
            std::ofstream(folder + "/f" + std::to_string(i) + ".dat", std::ios::binary) << file_bytes(random, file_size);
        }
    }

    void measure(const std::string& scratch, const char* title, size_t file_size, size_t per_folder)
    {
        const std::string source = scratch + "/source";
        fs::remove_all(scratch);
        fs::create_directories(scratch + "/downloads");
        make_tree(source, file_size, per_folder);
        const std::string archive = scratch + "/downloads/add_on.tar.gz";
        if (std::system(("tar -czf " + archive + " -C " + source + " set").c_str()) != 0)
        {
            std::fprintf(stderr, "tar could not make the archive\n");
            std::exit(1);
        }
        const std::string out = scratch + "/out";
        auto fresh = [&] {
            fs::remove_all(out);
            fs::create_directories(out);
            fs::remove(scratch + "/downloads/update.tar");
            sync();
        };

        std::vector<std::function<bool()>> sides = {
            [&] {
                DISK_MANAGER downloads, target;
                downloads.set_path((scratch + "/downloads").c_str());
                target.set_path(out.c_str());
                TAR_FILE tar;
                const bool ok = ungzip_file("add_on.tar.gz", "update.tar", downloads) &&
                                tar.open_tar_file("update.tar", downloads) && tar.unpack_all_files(target);
                tar.close_tar_file();
                downloads.remove(const_cast<char*>("update.tar"), 1);
                return ok;
            },
            [&] { return std::system(("tar -xzf " + archive + " -C " + out).c_str()) == 0; },
        };
        // bsdtar inflates with zlib, as we do; GNU tar pipes through gzip,
        // which is slower, so it alone flatters us.
        const bool have_bsdtar = access(BSDTAR, X_OK) == 0;
        if (have_bsdtar)
            sides.push_back([&] {
                return std::system((std::string(BSDTAR) + " -xzf " + archive + " -C " + out).c_str()) == 0;
            });
        const std::vector<double> times = best_seconds(fresh, sides);
        std::printf("%-34s %8.0f KB  ours %7.3f s   tar -xzf %7.3f s   ratio %.2f", title,
                    static_cast<double>(fs::file_size(archive)) / 1024, times[0], times[1], times[0] / times[1]);
        if (have_bsdtar)
            std::printf("   bsdtar %7.3f s   ratio %.2f", times[2], times[0] / times[2]);
        std::printf("\n");
    }
}

int main()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string scratch = std::string(tmp ? tmp : "/tmp") + "/bench_archives." + std::to_string(getpid());
    std::printf("unpacking a 100 MB archive (best of %d; ratio ours / reference, below 1 is faster)\n", RUNS);
    if (access(BSDTAR, X_OK) != 0)
        std::printf("(bsdtar not installed: apt-get install libarchive-tools for the comparison with zlib)\n");
    measure(scratch, "many small files (4 KB, 45056)", 4096, 200);
    measure(scratch, "a few large files (25 MB, 7)", 25 << 20, 4);
    fs::remove_all(scratch);
    return 0;
}

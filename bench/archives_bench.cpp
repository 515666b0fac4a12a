// Unpacking an add-on archive the way the engine does once its bytes are
// here: the ".tar.gz" read in 256 KB blocks and handed to UNPACK_PIPE, which
// inflates on one thread and unpacks on another into a staging folder (no
// tar file in between), then the staging folder renamed into place. Against GNU tar
// -xzf and, when installed, bsdtar -xzf (the same zlib as ours) of the same
// archive into a fresh folder, in the same run. Both references include
// their own process start (a few ms against runs of a second or so). Two
// archives of about 100 MB: many small files, and a few large ones; half of
// each file compresses well, half is random. Sides take turns over five
// rounds, each after the last one's files were removed and the disk
// synced; the times are medians, a ratio is the median of the rounds' own
// ratios (ours against the reference in the same round).
#include "autopatch/shared/code/unpack_pipe.h"
#include "tarn_libs/modules/code/misc/tar_tools.h"

#include "bench/bench_support.h"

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
    // About 100 MB once compressed (2 MB in a short run).
    const size_t CONTENT = bench_support::scaled(size_t{176} << 20, size_t{2} << 20);
    const int RUNS = bench_support::sample_count(5);
    constexpr const char* BSDTAR = "/usr/bin/bsdtar";

    // The wall times of each side over RUNS rounds, the sides taking turns
    // within a round (each round starting on another side) so that a change
    // in load falls on all alike; prepare runs before each timing, outside
    // it. times[side][round].
    std::vector<std::vector<double>> seconds_by_round(const std::function<void()>& prepare,
                                       const std::vector<std::function<bool()>>& sides)
    {
        std::vector<std::vector<double>> times(sides.size());
        for (int i = 0; i < RUNS; ++i)
            for (size_t k = 0; k < sides.size(); ++k)
            {
                const size_t side = (k + static_cast<size_t>(i)) % sides.size();
                prepare();
                const auto start = std::chrono::steady_clock::now();
                if (!sides[side]())
                {
                    std::fprintf(stderr, "run failed\n");
                    std::exit(1);
                }
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                times[side].push_back(took.count());
            }
        return times;
    }

    // The engine's unpacking of an archive that is all here: blocks handed
    // to the pipe, its stream unpacking into a staging folder, which is then
    // moved into place.
    bool unpack_as_the_engine_does(const std::string& archive, const std::string& out)
    {
        const std::string staging = out + "/.add_on.staging";
        fs::create_directories(staging);
        DISK_MANAGER stage;
        stage.set_path(staging.c_str());
        FILE* in = std::fopen(archive.c_str(), "rb");
        if (!in)
            return false;
        const uint64_t size = fs::file_size(archive);
        TAR_STREAM stream(stage, size);
        {
            UNPACK_PIPE pipe(stream, nullptr, nullptr);
            std::vector<uint8_t> block(256 * 1024);
            bool ok = true;
            for (size_t got; ok && (got = std::fread(block.data(), 1, block.size(), in)) > 0;)
                ok = pipe.push(block.data(), got, nullptr, size) && pipe.failure() == TAR_STREAM::FAILURE::NONE;
            std::fclose(in);
            if (!ok || !pipe.drain())
                return false;
        }
        if (!stream.finish())
            return false;
        std::error_code error;
        fs::rename(staging, out + "/add_on", error);
        return !error;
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
            // Not in a short run: a sync on a busy machine can take
            // longer than the run, and one sample compares nothing.
            if (!bench_support::short_run())
                sync();
        };

        std::vector<std::function<bool()>> sides = {
            [&] { return unpack_as_the_engine_does(archive, out); },
            [&] { return std::system(("tar -xzf " + archive + " -C " + out).c_str()) == 0; },
        };
        // bsdtar inflates with zlib, as we do; GNU tar pipes through gzip,
        // which is slower, so it alone flatters us.
        const bool have_bsdtar = access(BSDTAR, X_OK) == 0;
        if (have_bsdtar)
            sides.push_back([&] {
                return std::system((std::string(BSDTAR) + " -xzf " + archive + " -C " + out).c_str()) == 0;
            });
        const std::vector<std::vector<double>> times = seconds_by_round(fresh, sides);
        auto ratio = [&](size_t reference) {
            return bench_support::ratio_text(bench_support::median_pair_ratio(times[0], times[reference]));
        };
        std::printf("%-34s %8.0f KB  ours %7.3f s   tar -xzf %7.3f s   ratio %s", title,
                    static_cast<double>(fs::file_size(archive)) / 1024, bench_support::median(times[0]),
                    bench_support::median(times[1]), ratio(1).c_str());
        if (have_bsdtar)
            std::printf("   bsdtar %7.3f s   ratio %s", bench_support::median(times[2]), ratio(2).c_str());
        std::printf("\n");
    }
}

int main()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string scratch = std::string(tmp ? tmp : "/tmp") + "/bench_archives." + std::to_string(getpid());
    std::printf("unpacking a 100 MB archive as the engine does (median of %d, sides taking turns; ratio: median "
                "of each round's ours / reference, below 1 is faster)\n",
                RUNS);
    if (access(BSDTAR, X_OK) != 0)
        std::printf("(bsdtar not installed: apt-get install libarchive-tools for the comparison with zlib)\n");
    if (bench_support::short_run())
    {
        measure(scratch, "short run: small files (4 KB, 512)", 4096, 200);
        measure(scratch, "short run: large files (1 MB, 2)", 1 << 20, 4);
    }
    else
    {
        measure(scratch, "many small files (4 KB, 45056)", 4096, 200);
        measure(scratch, "a few large files (25 MB, 7)", 25 << 20, 4);
    }
    fs::remove_all(scratch);
    return 0;
}

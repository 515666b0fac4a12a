// Timing helpers shared by the benchmarks: best-of-n wall time and running
// an outside reference tool.
//
// HX_BENCH_SHORT=1 asks for a short run, which CI makes of every benchmark
// to see that each still starts, measures and ends: one sample of each
// side on a small input, and no ratio (one small sample compares nothing).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench_support
{
    // True in a short run (HX_BENCH_SHORT set and not "0").
    inline bool short_run()
    {
        static const bool on = [] {
            const char* value = std::getenv("HX_BENCH_SHORT");
            return value != nullptr && *value != 0 && std::strcmp(value, "0") != 0;
        }();
        return on;
    }

    // full, or small in a short run: a size or count of the measured work.
    template <typename T> inline T scaled(T full, T small)
    {
        return short_run() ? small : full;
    }

    // How many samples or rounds: n, or one in a short run.
    inline int sample_count(int n)
    {
        return short_run() ? 1 : n;
    }

    // A ratio as printed (format for its number), or "- (short run)".
    inline std::string ratio_text(double ratio, const char* format = "%.2f")
    {
        if (short_run())
            return "- (short run)";
        char text[64];
        std::snprintf(text, sizeof text, format, ratio);
        return text;
    }

    // The best of runs wall times of body, in seconds.
    inline double best_seconds(int runs, const std::function<void()>& body)
    {
        double best = 1e30;
        runs = sample_count(runs);
        for (int i = 0; i < runs; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            body();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (took.count() < best)
                best = took.count();
        }
        return best;
    }

    // The best wall time of each body over runs rounds, the bodies taking
    // turns within each round, so that a change in the machine's load
    // falls on every side alike instead of on whichever ran last.
    inline std::vector<double> best_seconds_interleaved(int runs, const std::vector<std::function<void()>>& bodies)
    {
        std::vector<double> best(bodies.size(), 1e30);
        runs = sample_count(runs);
        for (int i = 0; i < runs; ++i)
            for (size_t b = 0; b < bodies.size(); ++b)
            {
                const auto start = std::chrono::steady_clock::now();
                bodies[b]();
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                if (took.count() < best[b])
                    best[b] = took.count();
            }
        return best;
    }

    // Each body's median wall time over samples samples, the bodies taking
    // turns in every sample (each sample starting on the next body), so
    // that a change in the machine's load falls on every side alike; one
    // sample of a body is its mean over reps runs in a row. Pairs compared
    // this way: at least five samples.
    inline std::vector<double> median_seconds_interleaved(int samples, int reps,
                                                          const std::vector<std::function<void()>>& bodies)
    {
        std::vector<std::vector<double>> taken(bodies.size());
        if (short_run())
            samples = reps = 1;
        for (int i = 0; i < samples; ++i)
            for (size_t k = 0; k < bodies.size(); ++k)
            {
                const size_t b = (k + static_cast<size_t>(i)) % bodies.size();
                const auto start = std::chrono::steady_clock::now();
                for (int r = 0; r < reps; ++r)
                    bodies[b]();
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                taken[b].push_back(took.count() / reps);
            }
        std::vector<double> medians;
        for (std::vector<double>& side : taken)
        {
            std::sort(side.begin(), side.end());
            const size_t n = side.size();
            medians.push_back(n == 0 ? 0 : n % 2 ? side[n / 2] : (side[n / 2 - 1] + side[n / 2]) / 2);
        }
        return medians;
    }

    // Runs a shell command quietly; true when it exited 0.
    inline bool run_quietly(const std::string& command)
    {
        const std::string quiet = command + " >/dev/null 2>&1";
        return std::system(quiet.c_str()) == 0;
    }

    inline bool tool_exists(const char* path)
    {
        return access(path, X_OK) == 0;
    }

    inline std::string temp_path(const char* name)
    {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + "." + std::to_string(getpid());
    }

    // Makes home for a child run (removed first unless keep), with the tmp
    // folder that use_home points TMPDIR at.
    inline void make_home(const std::string& home, bool keep)
    {
        if (!keep)
            std::system(("rm -rf '" + home + "'").c_str());
        mkdir(home.c_str(), 0700);
        mkdir((home + "/tmp").c_str(), 0700);
    }

    // In a forked child: HOME, the XDG folders and TMPDIR all inside home,
    // so that the run touches nothing of the user's.
    inline void use_home(const std::string& home)
    {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
        setenv("TMPDIR", (home + "/tmp").c_str(), 1);
    }

    // The machine's load over 1, 5 and 15 minutes, as "1.2 0.8 0.5": the
    // machine is shared, and the figures mean little without the load they
    // were measured under.
    inline std::string load_average()
    {
        double load[3] = {};
        if (getloadavg(load, 3) != 3)
            return "unknown";
        char text[64];
        std::snprintf(text, sizeof text, "%.1f %.1f %.1f", load[0], load[1], load[2]);
        return text;
    }

    // User and system time of a process that was waited for.
    inline double cpu_seconds(const rusage& usage)
    {
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }

    // The middle of values (the mean of the two middle ones for an even
    // count); 0 for none.
    inline double median(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    // The median of the ratios ours[i] / reference[i], sample i of each
    // side taken in the same round, next to each other: a change in the
    // machine's load during the run then moves both halves of a pair, and
    // the figure does not swing with which side's median fell in a slow
    // minute. Pairs with a side that did not measure (not above 0) are
    // left out; 0 when none is left.
    inline double median_pair_ratio(const std::vector<double>& ours, const std::vector<double>& reference)
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < ours.size() && i < reference.size(); ++i)
            if (ours[i] > 0 && reference[i] > 0)
                ratios.push_back(ours[i] / reference[i]);
        return median(ratios);
    }

    // A deterministic byte source (xorshift), fast enough for hundreds of MB.
    struct NOISE
    {
        uint64_t state;
        uint64_t next()
        {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        }
    };

    // Text that gzip -6 packs about 3 to 4 times: words from a small list in
    // a changing order.
    inline void text_bytes(NOISE& noise, std::string& out, size_t size)
    {
        static const char* words[] = {"player", "match", "skin", "texture", "mesh", "anim", "version", "client",
                                      "server", "record", "folder", "settings", "value", "=", "\n", "\t", "0", "17",
                                      "255", "true", "false", "name", "path", "title", "description", " "};
        out.clear();
        while (out.size() < size)
        {
            out += words[noise.next() % (sizeof words / sizeof *words)];
            out += ' ';
        }
        out.resize(size);
    }

    inline void random_bytes(NOISE& noise, std::string& out, size_t size)
    {
        out.resize(size);
        for (size_t i = 0; i < size; i += 8)
        {
            const uint64_t word = noise.next();
            std::memcpy(&out[i], &word, std::min<size_t>(8, size - i));
        }
    }

    // A game's large files are neither all noise nor all text: a third of
    // each is noise (packed textures and sounds, which gzip stores), two
    // thirds packable data, in 16 KB runs, so that gzip -6 halves the file
    // and unpacking really inflates. All noise would make unpacking a plain
    // copy, which flatters whichever side copies faster.
    inline void half_packable_bytes(NOISE& noise, std::string& out, size_t size)
    {
        constexpr size_t RUN = 16 * 1024;
        std::string run;
        out.clear();
        out.reserve(size);
        while (out.size() < size)
        {
            const size_t n = std::min(RUN, size - out.size());
            if (noise.next() % 3 == 0)
                random_bytes(noise, run, n);
            else
                text_bytes(noise, run, n);
            out += run;
        }
    }
}

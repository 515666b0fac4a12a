// Timing helpers shared by the image benchmarks: best-of-n wall time, a
// deterministic test picture, and running an outside reference tool.
#pragma once

#include "tarn_libs/platform/code/image.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace bench_support
{
    // The best of runs wall times of body, in seconds.
    inline double best_seconds(int runs, const std::function<void()>& body)
    {
        double best = 1e30;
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

    // A photo-like opaque picture: smooth gradients with some fine detail.
    inline void fill_picture(IMAGE& image)
    {
        uint32_t noise = 12345;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                noise = noise * 1103515245u + 12345u;
                const uint32_t n = (noise >> 16) & 31;
                image.row(y)[x] = COLOUR::from_channels(255, (x * 255 / image.width + n) & 0xFF,
                                                        (y * 255 / image.height + n) & 0xFF, ((x ^ y) + n) & 0xFF);
            }
    }

    // Writes the image as a binary PPM (alpha dropped).
    inline bool write_ppm(const IMAGE& image, const std::string& path)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return false;
        std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const COLOUR c = image.row(y)[x];
                const unsigned char rgb[3] = {static_cast<unsigned char>(c.get_red()),
                                              static_cast<unsigned char>(c.get_green()),
                                              static_cast<unsigned char>(c.get_blue())};
                std::fwrite(rgb, 1, 3, f);
            }
        return std::fclose(f) == 0;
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
}

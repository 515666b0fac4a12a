// Test pictures for the image benchmarks: a deterministic photo-like
// picture, and writing it where outside tools can read it.
#pragma once

#include "bench/bench_support.h"
#include "tarn_libs/platform/code/image.h"

#include <cstdio>
#include <string>

namespace bench_support
{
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
}

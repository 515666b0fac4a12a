// Blend-copying the launcher's 1024 x 758 back buffer, and the two-pass
// bilinear resize of it, against ImageMagick's triangle filter when
// /usr/bin/convert is the real ImageMagick.
#include "bench/bench_pictures.h"

#include <cstdio>
#include <string>

namespace
{
    constexpr int WIDTH = 1024, HEIGHT = 758;

    void blend_copy()
    {
        IMAGE back(WIDTH, HEIGHT), layer(WIDTH, HEIGHT);
        bench_support::fill_picture(back);
        bench_support::fill_picture(layer);
        layer.realpha(160, 0, 0);  // translucent: every pixel takes the blend path
        const int frames = 200;
        const double blend = bench_support::best_seconds(5, [&] {
            for (int i = 0; i < frames; ++i)
                back.copy(&layer, 0, 0, 0, 0, WIDTH, HEIGHT, IMAGE_COPY_TYPE_BLEND, 255);
        });
        const double overwrite = bench_support::best_seconds(5, [&] {
            for (int i = 0; i < frames; ++i)
                back.copy(&layer, 0, 0, 0, 0, WIDTH, HEIGHT, IMAGE_COPY_TYPE_OVERWRITE, 255);
        });
        std::printf("blend copy %dx%d:     %.3f ms/frame (%.0f frames/s)\n", WIDTH, HEIGHT, 1000 * blend / frames,
                    frames / blend);
        std::printf("overwrite copy %dx%d: %.3f ms/frame (reference: row memmove)\n", WIDTH, HEIGHT,
                    1000 * overwrite / frames);
        std::printf("ratio blend / overwrite: %.2f\n", blend / overwrite);
    }

    // ImageMagick's time for the resize alone: the command with the resize
    // less the same command without it (start-up, reading and writing).
    double imagemagick_seconds(const std::string& input, int w, int h)
    {
        const std::string output = bench_support::temp_path("bench_im_out.ppm");
        const std::string base = "/usr/bin/convert " + input;
        char geometry[64];
        std::snprintf(geometry, sizeof geometry, " -filter Triangle -resize %dx%d! ", w, h);
        const double with_resize =
            bench_support::best_seconds(5, [&] { bench_support::run_quietly(base + geometry + output); });
        const double without = bench_support::best_seconds(5, [&] { bench_support::run_quietly(base + " " + output); });
        std::remove(output.c_str());
        return with_resize - without;
    }

    void resize(bool have_imagemagick, const std::string& input, int w, int h)
    {
        IMAGE picture(WIDTH, HEIGHT);
        bench_support::fill_picture(picture);
        const double ours = bench_support::best_seconds(10, [&] {
            IMAGE image(WIDTH, HEIGHT);
            image.copy(&picture, 0, 0, 0, 0, WIDTH, HEIGHT, IMAGE_COPY_TYPE_OVERWRITE, 255);
            image.supersample = 0;  // the two-pass bilinear filter
            image.resize(static_cast<int16_t>(w), static_cast<int16_t>(h), 1);
        });
        std::printf("bilinear resize %dx%d -> %dx%d: %.2f ms\n", WIDTH, HEIGHT, w, h, 1000 * ours);
        if (64LL * w * h <= 0x13FFFFF)
        {
            const double super = bench_support::best_seconds(10, [&] {
                IMAGE image(WIDTH, HEIGHT);
                image.copy(&picture, 0, 0, 0, 0, WIDTH, HEIGHT, IMAGE_COPY_TYPE_OVERWRITE, 255);
                image.resize(static_cast<int16_t>(w), static_cast<int16_t>(h), 1);
            });
            std::printf("  (supersampling path, which resize prefers at this size: %.2f ms)\n", 1000 * super);
        }
        if (!have_imagemagick)
            return;
        const double theirs = imagemagick_seconds(input, w, h);
        std::printf("  ImageMagick -filter Triangle -resize: %.2f ms\n", 1000 * theirs);
        std::printf("  ratio ours / ImageMagick: %.2f\n", ours / theirs);
    }
}

int main()
{
    blend_copy();

    const std::string input = bench_support::temp_path("bench_im_in.ppm");
    IMAGE picture(WIDTH, HEIGHT);
    bench_support::fill_picture(picture);
    const bool have_imagemagick = bench_support::tool_exists("/usr/bin/convert") &&
                                  bench_support::write_ppm(picture, input) &&
                                  bench_support::run_quietly("/usr/bin/convert -version | grep -q ImageMagick");
    if (!have_imagemagick)
        std::printf("(ImageMagick not installed: apt-get install imagemagick for the comparison)\n");
    resize(have_imagemagick, input, 512, 379);
    resize(have_imagemagick, input, 2048, 1516);
    std::remove(input.c_str());
    return 0;
}

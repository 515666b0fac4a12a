// Blend-copying the launcher's 1024 x 758 back buffer, and the two-pass
// bilinear resize of it, against ImageMagick's triangle filter called in
// this process when its library was found at build time.
#include "bench/bench_pictures.h"

#ifdef HX_BENCH_WITH_MAGICKWAND
#include <wand/MagickWand.h>
#endif

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
    constexpr int WIDTH = 1024, HEIGHT = 758;

    void blend_copy()
    {
        IMAGE back(WIDTH, HEIGHT), layer(WIDTH, HEIGHT);
        bench_support::fill_picture(back);
        bench_support::fill_picture(layer);
        layer.realpha(160, 0, 0);  // translucent: every pixel takes the blend path
        // Copies in one sample; the printed figures divide by it, so 0.5 s for a sample is 2.5 ms
        // a frame and 400 frames/s.
        const int frames = 200;
        // Sides take turns over seven samples; medians.
        const std::vector<double> times = bench_support::median_seconds_interleaved(
            7, 1,
            {[&] {
                 // The target is not refilled between copies: each blend lands on what the one
                 // before left, and the first after an overwrite sample lands on the layer's own
                 // pixels.
                 for (int i = 0; i < frames; ++i)
                     back.copy(&layer, 0, 0, 0, 0, WIDTH, HEIGHT, IMAGE_COPY_TYPE_BLEND, 255);
             },
             [&] {
                 for (int i = 0; i < frames; ++i)
                     back.copy(&layer, 0, 0, 0, 0, WIDTH, HEIGHT, IMAGE_COPY_TYPE_OVERWRITE, 255);
             }});
        const double blend = times[0], overwrite = times[1];
        std::printf("blend copy %dx%d:     %.3f ms/frame (%.0f frames/s)\n", WIDTH, HEIGHT, 1000 * blend / frames,
                    frames / blend);
        std::printf("overwrite copy %dx%d: %.3f ms/frame (reference: row memmove)\n", WIDTH, HEIGHT,
                    1000 * overwrite / frames);
        std::printf("ratio blend / overwrite: %s\n", bench_support::ratio_text(blend / overwrite).c_str());
    }

#ifdef HX_BENCH_WITH_MAGICKWAND
    // ImageMagick called in this process, on one thread as ours runs, from a
    // picture already in memory: only the resize (and a copy of the source,
    // as ours makes) is timed, to the same output size.
    class MAGICK_REFERENCE
    {
    public:
        explicit MAGICK_REFERENCE(const IMAGE& picture)
        {
            // The library has to be initialised before any other call to it, and the thread limit
            // set before any resize is timed.
            MagickWandGenesis();
            SetMagickResourceLimit(ThreadResource, 1);
            std::vector<unsigned char> rgb;
            // Three bytes a pixel, 1024 * 758 * 3 = 2328576 for the picture used here, reserved so
            // that the buffer does not grow while it is filled.
            rgb.reserve(static_cast<size_t>(picture.width) * picture.height * 3);
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x)
                {
                    // Rows from the top with no padding, in the channel order of the "RGB" map
                    // below; alpha is left out.
                    const COLOUR c = picture.row(y)[x];
                    rgb.push_back(static_cast<unsigned char>(c.get_red()));
                    rgb.push_back(static_cast<unsigned char>(c.get_green()));
                    rgb.push_back(static_cast<unsigned char>(c.get_blue()));
                }
            source = NewMagickWand();
            // The wand takes its own copy of the pixels, so rgb may go when the constructor ends.
            ok = MagickConstituteImage(source, static_cast<size_t>(picture.width), static_cast<size_t>(picture.height),
                                       "RGB", CharPixel, rgb.data()) == MagickTrue;
        }
        ~MAGICK_REFERENCE()
        {
            // The wand goes first, while the library it belongs to is still initialised.
            DestroyMagickWand(source);
            MagickWandTerminus();
        }
        // Not copyable: two objects holding one wand would destroy it twice and shut the library
        // down twice.
        MAGICK_REFERENCE(const MAGICK_REFERENCE&) = delete;
        MAGICK_REFERENCE& operator=(const MAGICK_REFERENCE&) = delete;

        // Resizes a copy of the source; the output's size, to check it.
        std::pair<size_t, size_t> resize(int w, int h) const
        {
            // Resizing replaces the wand's image, so it is done on a clone; the source keeps its
            // full size for the next run and the next output size.
            MagickWand* copy = CloneMagickWand(source);
            MagickResizeImage(copy, static_cast<size_t>(w), static_cast<size_t>(h), TriangleFilter, 1.0);
            // Read back from the result rather than taken from w and h, so a resize that did not
            // happen shows up as a wrong size in the caller.
            const std::pair<size_t, size_t> size(MagickGetImageWidth(copy), MagickGetImageHeight(copy));
            DestroyMagickWand(copy);
            return size;
        }

        bool ok = false;

    private:
        MagickWand* source = nullptr;
    };
#else
    // Built when the library is absent: ok stays false, so the code below compiles unchanged and
    // skips the comparison.
    struct MAGICK_REFERENCE
    {
        explicit MAGICK_REFERENCE(const IMAGE&) {}
        std::pair<size_t, size_t> resize(int, int) const { return {0, 0}; }
        bool ok = false;
    };
#endif

    void resize(const MAGICK_REFERENCE& magick, const IMAGE& picture, int w, int h)
    {
        auto ours = [&] {
            // A new image for each run, because resize changes the image in place; making the copy
            // is part of the time.
            IMAGE image(WIDTH, HEIGHT);
            image.copy(&picture, 0, 0, 0, 0, WIDTH, HEIGHT, IMAGE_COPY_TYPE_OVERWRITE, 255);
            image.supersample = 0;  // the two-pass bilinear filter
            image.resize(static_cast<int16_t>(w), static_cast<int16_t>(h), 1);
        };
        std::pair<size_t, size_t> their_size;
        // The times come back in this order. Ours is times[0], and times[1] exists only when
        // ImageMagick was added, so it is read only after the check of magick.ok further down.
        std::vector<std::function<void()>> sides = {ours};
        if (magick.ok)
            sides.push_back([&] { their_size = magick.resize(w, h); });
        const std::vector<double> times = bench_support::best_seconds_interleaved(10, sides);
        std::printf("bilinear resize %dx%d -> %dx%d: %.2f ms\n", WIDTH, HEIGHT, w, h, 1000 * times[0]);
        // The limit is 20971519. For 512 x 379, 64 * 194048 = 12419072 is within it and the second
        // path is timed; for 2048 x 1516 the product is 198705152 and it is skipped. The 64LL
        // keeps the multiplication in 64 bits.
        if (64LL * w * h <= 0x13FFFFF)
        {
            // Here supersample keeps the value the constructor gave it. This time is printed for
            // information and takes no part in the ratio.
            const double super = bench_support::best_seconds(10, [&] {
                IMAGE image(WIDTH, HEIGHT);
                image.copy(&picture, 0, 0, 0, 0, WIDTH, HEIGHT, IMAGE_COPY_TYPE_OVERWRITE, 255);
                image.resize(static_cast<int16_t>(w), static_cast<int16_t>(h), 1);
            });
            std::printf("  (supersampling path, which resize prefers at this size: %.2f ms)\n", 1000 * super);
        }
        if (!magick.ok)
            return;
        // Holds the size from the last timed run; a mismatch is reported, but the times are still
        // printed.
        if (their_size != std::pair<size_t, size_t>(static_cast<size_t>(w), static_cast<size_t>(h)))
            std::printf("  (ImageMagick made %zux%zu, not %dx%d)\n", their_size.first, their_size.second, w, h);
        std::printf("  ImageMagick -filter Triangle -resize, in process, one thread: %.2f ms\n", 1000 * times[1]);
        std::printf("  ratio ours / ImageMagick: %s\n", bench_support::ratio_text(times[0] / times[1]).c_str());
    }
}

int main()
{
    blend_copy();

    IMAGE picture(WIDTH, HEIGHT);
    bench_support::fill_picture(picture);
    // Built after the picture is filled, since the constructor copies its pixels, and only once,
    // so setting up the library stays outside the timing.
    const MAGICK_REFERENCE magick(picture);
    if (!magick.ok)
        std::printf("(ImageMagick's library not found at build time: apt-get install libmagickwand-dev and "
                    "reconfigure for the comparison)\n");
    // Half the size each way, then double: 1024 x 758 becomes 512 x 379 and 2048 x 1516, so both
    // shrinking and enlarging are measured.
    resize(magick, picture, 512, 379);
    resize(magick, picture, 2048, 1516);
    return 0;
}

// Text: a full page (40 lines) drawn into the launcher's 1024 x 758 back
// buffer with a warm glyph cache, against the same page when every glyph
// misses the cache and goes through FreeType again.
#include "bench/bench_support.h"

#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/image.h"

#include <cstdio>
#include <string>

namespace
{
    constexpr int WIDTH = 1024, HEIGHT = 758, LINES = 40;
    constexpr int16_t SIZE = 18;

    std::string page_text()
    {
        const std::string sentence = "The launcher validates installed add-ons, downloads what is missing and "
                                     "starts the game client. ";
        std::string text;
        while (text.size() < 40 * 150)
            text += sentence;
        return text;
    }
}

int main()
{
    FONT_MANAGER& fonts = *FONT_MANAGER::get_instance();
    DISK_MANAGER folder;
    const int8_t slot = folder.set_path("/usr/share/fonts/truetype/dejavu")
                            ? fonts.load_font("DejaVuSans.ttf", -1, &folder)
                            : -1;
    if (slot < 0)
    {
        std::printf("DejaVuSans.ttf not installed (fonts-dejavu-core)\n");
        return 1;
    }
    const std::string text = page_text();
    IMAGE page(WIDTH, HEIGHT);
    auto draw_page = [&](int16_t size) {
        page.clear(COLOUR(0xFF203040), 1);
        page.draw_multi_line_string(4, 4, WIDTH - 5, static_cast<int16_t>(4 + LINES * SIZE - 1),
                                    COLOUR_WHITE, COLOUR_INVISIBLE, COLOUR_INVISIBLE, slot, size, size, text.c_str(),
                                    TEXT_STYLE_LEFT | TEXT_STYLE_TOP);
    };

    draw_page(SIZE);  // warm the cache
    const uint64_t before = fonts.get_render_count();
    const double hit = bench_support::best_seconds(20, [&] { draw_page(SIZE); });
    const uint64_t hit_renders = fonts.get_render_count() - before;

    // Alternating between two sizes re-renders every cached glyph each time.
    bool odd = false;
    const uint64_t before_miss = fonts.get_render_count();
    const double miss = bench_support::best_seconds(20, [&] {
        odd = !odd;
        draw_page(odd ? SIZE + 1 : SIZE);
    });
    const uint64_t miss_renders = (fonts.get_render_count() - before_miss) / 20;

    std::printf("page of %d lines, %dx%d, size %d\n", LINES, WIDTH, HEIGHT, SIZE);
    std::printf("  glyph cache hit:  %.2f ms (%llu renders in 20 pages)\n", 1000 * hit,
                static_cast<unsigned long long>(hit_renders));
    std::printf("  glyph cache miss: %.2f ms (about %llu renders per page)\n", 1000 * miss,
                static_cast<unsigned long long>(miss_renders));
    std::printf("ratio miss / hit: %.2f\n", miss / hit);
    return 0;
}

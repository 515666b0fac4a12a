// Text: a full page (40 lines) drawn into the launcher's 1024 x 758 back
// buffer with a warm glyph cache, against the same page when every glyph
// misses the cache and goes through FreeType again.
#include "bench/bench_support.h"

#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/image.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace
{
    constexpr int WIDTH = 1024, HEIGHT = 758, LINES = 40;
    constexpr int16_t SIZE = 18;

    // A page of ordinary prose: capitals, digits and punctuation as well as
    // lower case, so that an uncached page renders the glyphs a real page
    // needs rather than the two dozen of one repeated sentence.
    std::string page_text()
    {
        static const char* const paragraphs[] = {
            "Release notes, version 2.14.7 (build 4093). This update brings 38 new add-ons, fixes 112 reported "
            "problems and shortens the start-up of the launcher by about a third on most machines. ",
            "Before anything is downloaded, every installed add-on is checked against the server's list: its size, "
            "its date and a CRC-32 of its contents. Only what is missing or damaged is fetched again; nothing "
            "else is touched. ",
            "Quick facts: 1,024 x 758 pixels; 15 ms per tick; 64 KB per part; 3 retries before giving up. Paths "
            "such as \"add_ons/skins/Winter_Night.cfg\" are kept exactly as the server names them. ",
            "Why did the download stop at 97%? Usually the connection dropped: the launcher waits, reconnects, and "
            "resumes from the last byte it kept (see \"Help > Troubleshooting\" for details). ",
            "Jumping foxes, lazy dogs & quirky wizards: QUICK BROWN JUGS VEX; 0123456789 +-*/=<>[]{}()#@$%^~|; "
            "\"Quoted\", 'single', and mixed_Case_Words_With_Underscores. ",
        };
        std::string text;
        for (size_t i = 0; text.size() < 40 * 150; ++i)
            text += paragraphs[i % (sizeof paragraphs / sizeof paragraphs[0])];
        return text;
    }

    int distinct_characters(const std::string& text)
    {
        bool seen[256] = {};
        int count = 0;
        for (const unsigned char c : text)
            if (!seen[c])
            {
                seen[c] = true;
                ++count;
            }
        return count;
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

    // The two sides take turns, so that a change in the machine's load falls
    // on both: each round warms the cache at one size, times a page at that
    // size (every glyph cached) and then one a point larger (every glyph
    // rendered again, as the cache holds one size of each).
    auto seconds = [](const std::function<void()>& body) {
        const auto start = std::chrono::steady_clock::now();
        body();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    constexpr int ROUNDS = 20;
    double hit = 1e30, miss = 1e30;
    uint64_t hit_renders = 0, miss_renders = 0;
    for (int round = 0; round < ROUNDS; ++round)
    {
        draw_page(SIZE);
        const uint64_t before_hit = fonts.get_render_count();
        hit = std::min(hit, seconds([&] { draw_page(SIZE); }));
        const uint64_t before_miss = fonts.get_render_count();
        hit_renders += before_miss - before_hit;
        miss = std::min(miss, seconds([&] { draw_page(SIZE + 1); }));
        miss_renders += fonts.get_render_count() - before_miss;
    }
    miss_renders /= ROUNDS;

    std::printf("page of %d lines, %dx%d, size %d, %d distinct characters\n", LINES, WIDTH, HEIGHT, SIZE,
                distinct_characters(text));
    std::printf("  glyph cache hit:  %.2f ms (%llu renders in %d pages)\n", 1000 * hit,
                static_cast<unsigned long long>(hit_renders), ROUNDS);
    std::printf("  glyph cache miss: %.2f ms (about %llu renders per page)\n", 1000 * miss,
                static_cast<unsigned long long>(miss_renders));
    std::printf("ratio miss / hit: %s\n", bench_support::ratio_text(miss / hit).c_str());
    return 0;
}

// Dirty rectangles of one 1024 x 758 window at their worst, against a plain
// append of the same rectangles to a vector measured in the same run:
// - 100 separate rectangles (each add scans every record twice), then the
//   101st, which turns the list into the whole window;
// - 100 separate rectangles along a row, then one with a margin wider than
//   their gaps that touches the first: each merge reaches the next, and the
//   scan starts again, through all of them.
#include "bench/bench_support.h"

#include "tarn_libs/modules/code/winman/core/wm_window.h"

#include <cstdio>
#include <vector>

namespace
{
    struct RECT
    {
        int16_t left, top, right, bottom;
    };

    volatile int sink = 0;  // keeps the results from being optimised away

    // 100 rectangles of 4 x 4 pixels, 10 pixels apart (margin 1 keeps them
    // separate): a 20 x 5 grid, or one row of 100.
    std::vector<RECT> separate(bool one_row)
    {
        std::vector<RECT> out;
        for (int i = 0; i < WM_WINDOW_INFO::MAX_PENDING_REGIONS; ++i)
        {
            const int x = one_row ? i * 10 : (i % 20) * 10, y = one_row ? 0 : (i / 20) * 10;
            out.push_back(RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + 3),
                               static_cast<int16_t>(y + 3)});
        }
        return out;
    }

    void measure(const char* what, WM_WINDOW_INFO& info, const std::vector<RECT>& rects, RECT last, int16_t last_margin)
    {
        const int rounds = 2000;
        const double ours = bench_support::best_seconds(5, [&] {
            for (int r = 0; r < rounds; ++r)
            {
                info.pending_count = 0;
                for (const RECT& rect : rects)
                    info.add_pending_update_region(rect.left, rect.top, rect.right, rect.bottom, 1);
                info.add_pending_update_region(last.left, last.top, last.right, last.bottom, last_margin);
                sink = sink + info.pending_count;
            }
        });
        std::vector<RECT> plain;
        plain.reserve(rects.size() + 1);
        const double reference = bench_support::best_seconds(5, [&] {
            for (int r = 0; r < rounds; ++r)
            {
                plain.clear();
                for (const RECT& rect : rects)
                    plain.push_back(rect);
                plain.push_back(last);
                sink = sink + static_cast<int>(plain.size());
            }
        });
        const double adds = static_cast<double>(rounds) * static_cast<double>(rects.size() + 1);
        std::printf("%s: %.1f ns per add (%d records at the end)\n", what, 1e9 * ours / adds, info.pending_count);
        std::printf("%s, plain append: %.1f ns per add\n", what, 1e9 * reference / adds);
        std::printf("%s: ratio ours / append %s\n", what, bench_support::ratio_text(ours / reference, "%.1f").c_str());
    }
}

int main()
{
    WM_WINDOW_INFO info(1, 1, {1024, 758}, {1024, 758}, {1024, 758}, {1024, 758}, 1);
    measure("100 separate, then the whole window", info, separate(false), RECT{500, 500, 503, 503}, 1);
    measure("100 separate, then a cascading merge", info, separate(true), RECT{0, 4, 3, 5}, 8);
    return 0;
}

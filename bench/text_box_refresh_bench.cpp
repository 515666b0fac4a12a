// TEXT_BOX::refresh over 1000 lines, 64 KB of text with colour, style and
// link tags, in a 600-pixel multi-line box on the launcher's window: the
// time of one whole layout and the objects it allocates (operator new; the
// cells' texts come from the core allocator and are not counted), per
// refresh and per line.
#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "bench/text_box_bench_window.h"

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/tarn_application.h"
#include "testing/font_files.h"
#include "testing/winman_test_app.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

using bench_support::allocations;

namespace
{
    // 1000 lines of about 64 characters: words, colour, style and link tags.
    std::string make_text()
    {
        std::string text;
        for (int line = 0; line < 1000; ++line)
        {
            char buffer[128];
            std::snprintf(buffer, sizeof buffer,
                          "%04d <:colour#4294901760>note<:colour#0> the <:style_on#bold>add-on<:default#> <site:url#x> ok",
                          line);
            std::string piece = buffer;
            piece.resize(63, ' ');
            text += piece + "\n";
        }
        return text;
    }
}

int main()
{
    WINMAN_SESSION session;
    WM_PAGE_MANAGER* pages = text_box_bench::open_window(session, "bench_text_box_refresh");
    if (pages == nullptr)
        return 1;
    WM_WINDOW_MANAGER* manager = session.manager;

    const std::string text = make_text();
    auto* box = new TEXT_BOX(100, 100, 699, 599, text.c_str(), static_cast<int32_t>(text.size()), nullptr, 1, nullptr,
                             nullptr, nullptr, nullptr, 0);
    pages->get_area_object(0)->add_object(box, 0);
    manager->monitor(1);

    long per_refresh = 0;
    const double seconds = bench_support::best_seconds(5, [&] {
        const long before = allocations.load();
        box->refresh(0);
        per_refresh = allocations.load() - before;
    });
    std::printf("refresh of %zu bytes in %d rows: %.2f ms, %ld allocations (%.1f per row)\n", text.size(),
                box->grid != nullptr ? box->grid->row_count : 0, seconds * 1e3, per_refresh,
                box->grid != nullptr && box->grid->row_count > 0 ? static_cast<double>(per_refresh) / box->grid->row_count
                                                                 : 0.0);

    session.stop();
    return 0;
}

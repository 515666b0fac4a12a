// 2,000 keystrokes typed into an editable multi-line box, one window-manager
// pass each, as the desktop delivers them: the time per keystroke (every
// one lays the whole text out again) and the memory the undo history holds
// (one full copy of the text per keystroke).
#include "bench/bench_support.h"

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/winman/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/tarn_application.h"
#include "testing/font_files.h"
#include "testing/winman_test_app.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    void add_style(const char* name, uint32_t fg, uint32_t flags)
    {
        auto* style = new WM_STYLE_SET;
        style->set_name(name);
        style->fg_colour = COLOUR(fg);
        style->bg_colour = COLOUR_INVISIBLE;
        style->flags = flags;
        style->font = 0;
        style->font_x_sz = style->font_y_sz = 14;
        style->border_left_gap = style->border_right_gap = style->border_top_gap = style->border_bottom_gap = 0;
        style->cell_left_gap = style->cell_right_gap = style->cell_top_gap = style->cell_bottom_gap = 0;
        style->x_spacing = style->y_spacing = 0;
        style->grid_scrollbar_width = 12;
        WM_PAGE_TOOL_MANAGER::get_instance()->style_sets.add(style);
    }

}

int main()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("TARN_HEADLESS", "1", 1);
    auto* app = new WM_TEST_APP;
    auto* renderer = new TARN_3D::RENDER_MANAGER_NO_3D;
    TARN_3D::RENDER_MANAGER_BASE::singleton = renderer;
    WM_WINDOW_MANAGER::create();
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    uint8_t no_window = 0, changed = 0;
    if (!manager->add_window(0, 1, {1024, 758}, {1024, 758}, {1024, 758}))
        return 1;
    manager->draw_window(0, 0, no_window, changed);
    manager->set_window_as_focal_window(static_cast<char>(0));
    KEYBOARD keyboard;  // the typed-character queue lives while a keyboard does
    WM_PAGE_MANAGER* pages = manager->get_page_manager(0);
    if (no_window || pages == nullptr)
        return 1;
    if (load_font_file(*FONT_MANAGER::get_instance(), "/usr/share/fonts/opentype/freefont/FreeMono.otf", 0) != 0)
        std::fprintf(stderr, "bench_text_box_typing: FreeMono missing; widths are character counts\n");
    for (const char* name : {"TEXT_BOX_WORD", "TEXT_BOX_WORD_BOLD", "TEXT_BOX_WORD_ITALIC", "TEXT_BOX_WORD_BOLD_ITALIC",
                             "TEXT_BOX_GRID", "TEXT_BOX_SCROLLBAR", "TEXT_BOX_SEPARATOR", "TEXT_BOX_INFO"})
        add_style(name, 0xFFFFFFFF, 0);
    add_style("TEXT_BOX_BACKGROUND", 0xFFFFFFFF, WM_STYLE_SET::LEFT_JUSTIFY_TEXT);
    WM_PAGE_TOOL_MANAGER::get_instance()->sort_style_sets();

    constexpr int KEYSTROKES = 2000;
    auto* box = new TEXT_BOX(100, 100, 699, 599, "", KEYSTROKES + 1, nullptr,
                             TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_EDITABLE | TEXT_BOX::FLAG_SELECTABLE |
                                 TEXT_BOX::FLAG_NO_MARKUP,
                             nullptr, nullptr, nullptr, nullptr, 0);
    pages->get_area_object(0)->add_object(box, 0);
    manager->monitor(1);
    box->take_focus(0);
    manager->monitor(1);
    if (!box->has_focus())
    {
        std::fprintf(stderr, "bench_text_box_typing: the box did not take the focus\n");
        return 1;
    }

    // Words of five letters, a line break every 60 characters.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < KEYSTROKES; ++i)
    {
        const char c = i % 60 == 59 ? '\n' : (i % 6 == 5 ? ' ' : static_cast<char>('a' + i % 26));
        if (c == '\n')
            KEYBOARD::process_key_event(KEY_RETURN);  // Return is held while its line feed is typed
        KEYBOARD::process_char_event(static_cast<unsigned char>(c), 0);
        manager->monitor(1);
        KEYBOARD::key_value[KEY_RETURN] = 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t history_bytes = 0;
    for (int32_t i = 0; i < box->history.count; ++i)
        history_bytes += std::strlen(static_cast<const char*>(box->history[i])) + 1;
    std::printf("%d keystrokes into a %zu-byte text: %.3f ms per keystroke; undo history %d entries, %.1f KB\n",
                KEYSTROKES, std::strlen(box->text), seconds * 1e3 / KEYSTROKES, box->history.count,
                static_cast<double>(history_bytes) / 1024.0);

    WM_WINDOW_MANAGER::shutdown();
    WM_WINDOW_MANAGER::destroy();
    delete renderer;
    TARN_3D::RENDER_MANAGER_BASE::singleton = nullptr;
    delete app;
    return 0;
}

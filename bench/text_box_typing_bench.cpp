// 2,000 keystrokes typed into an editable multi-line box, one window-manager
// pass each, as the desktop delivers them: the time per keystroke (every
// one lays the whole text out again) and the memory the undo history holds
// (one full copy of the text per keystroke).
#include "bench/bench_support.h"
#include "bench/text_box_bench_window.h"

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/tarn_application.h"
#include "testing/font_files.h"
#include "testing/winman_test_app.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main()
{
    WINMAN_SESSION session;
    WM_PAGE_MANAGER* pages = text_box_bench::open_window(session, "bench_text_box_typing");
    if (pages == nullptr)
        return 1;
    WM_WINDOW_MANAGER* manager = session.manager;
    KEYBOARD keyboard;  // the typed-character queue lives while a keyboard does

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

    session.stop();
    return 0;
}

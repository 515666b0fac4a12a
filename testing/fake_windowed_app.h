// A small windowed application for the window, event and loop tests and
// the programs built for them: five window slots with back buffers, as the
// window manager keeps them, and a log of the calls the platform makes.
#pragma once

#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/platform_windows.h"
#include "tarn_libs/platform/code/tarn_application.h"

#include "host/shell.h"

#include <functional>
#include <string>
#include <vector>

// Each window lives in a slot that ties its handle to a back buffer, a data pointer and a size.
// open() and close() fill and empty the handle, and the platform's callbacks find the slot again
// by handle or by back buffer address. Many callbacks also add a line to calls, which tests search
// with called().
class FAKE_WINDOWED_APP : public TARN_APPLICATION, public TARN_WINDOWED_APPLICATION
{
public:
    static constexpr int SLOTS = 5;
    // The last of the slots 0 to 4.
    static constexpr char FLOATING_INDEX = 4;

    ~FAKE_WINDOWED_APP() override
    {
        // Done here while the slots and these overrides still exist, since the platform calls back
        // into the application as a window closes.
        for (int i = 0; i < SLOTS; ++i)
            close(static_cast<char>(i));
    }

    // Opens slot index with settings (its window_index set to index).
    void* open(char index, OPEN_GRAPHICS_SETTINGS settings = {})
    {
        // Replaces whatever index the caller left in settings.
        settings.window_index = index;
        int16_t w = 0, h = 0;
        // The slot's present handle goes in: null for a first opening, the old window when the
        // slot is opened again. If the call returns null the slot keeps the handle it had.
        void* window = open_graphics(slot(index).handle, settings, w, h);
        if (window)
            slot(index).handle = window;
        // Recorded for a failed opening too, so a test can look at what was asked and what came
        // back.
        last_open_size = {w, h};
        last_settings = settings;
        return window;
    }

    void close(char index)
    {
        // The platform finds the back buffer through the handle while it closes.
        if (void* window = slot(index).handle)
        {
            close_window(window);
            // An empty slot makes close() do nothing, so closing twice, or destroying the
            // application after a close, is harmless.
            slot(index).handle = nullptr;
        }
    }

    IMAGE& buffer(char index) { return slot(index).back_buffer; }
    void* handle(char index) { return slot(index).handle; }

    bool monitor() override
    {
        ++ticks;
        tick_times.push_back(host::uptime_ms());
        // Without a hook the answer is true; a test sets on_monitor to decide when monitor()
        // returns false.
        return on_monitor ? on_monitor(*this) : true;
    }

    void handle_window_restored(void*) override { log("restored"); }
    void handle_window_minimised(void*) override { log("minimised"); }
    void handle_window_resized(void* window, OPEN_GRAPHICS_SIZES size) override
    {
        // For example "resized 200x150", logged even when no slot holds the window.
        log("resized " + std::to_string(size.width) + "x" + std::to_string(size.height));
        // Only the size is stored here; the back buffer keeps its old size until
        // handle_paint_window().
        if (WINDOW* w = find(window))
            w->size = size;
    }
    void handle_desktop_size_changed(OPEN_GRAPHICS_SIZES) override {}
    OPEN_GRAPHICS_SIZES get_window_minimum_size(void*) override { return minimum; }
    OPEN_GRAPHICS_SIZES get_window_maximum_size(void*) override { return {-1, -1}; }
    // As the window manager does after a resize: a back buffer of the size
    // it was told.
    void handle_paint_window(void* window, uint8_t) override
    {
        log("paint");
        WINDOW* w = find(window);
        // The size comes from handle_window_resized() alone, as open() does not set it. A width of
        // 0 or less leaves the buffer as it is.
        if (w && w->size.width > 0)
            create_back_buffer(&w->back_buffer, w->size.width, w->size.height);
    }
    void lock_backbuffer(int index, int, uint8_t) override { log("lock " + std::to_string(index)); }
    void unlock_backbuffer(int index) override { log("unlock " + std::to_string(index)); }
    void set_focal_window(void* window) override
    {
        focal = window;
        log("focal");
    }
    void* get_focal_window() override { return focal; }
    IMAGE* get_window_backbuffer(void* window) override
    {
        WINDOW* w = find(window);
        // Points into the slots array, so the address stays the same for the application's whole
        // life.
        return w ? &w->back_buffer : nullptr;
    }
    void* get_data_for_back_buffer(IMAGE* image) override
    {
        // Matched by the image's address, not its pixels, so a copy of a back buffer finds
        // nothing.
        for (WINDOW& w : slots)
            if (&w.back_buffer == image)
                return w.data;
        return nullptr;
    }
    void set_data_for_back_buffer(IMAGE* image, void* data) override
    {
        for (WINDOW& w : slots)
            if (&w.back_buffer == image)
                w.data = data;
    }
    IMAGE* get_backbuffer_from_index(char index) override
    {
        // An index outside 0 to 4 gives null.
        return index >= 0 && index < SLOTS ? &slots[static_cast<int>(index)].back_buffer : nullptr;
    }
    void handle_window_closed(void* window) override
    {
        log("closed");
        // Goes through close(), so the slot is emptied and can be opened again.
        for (int i = 0; i < SLOTS; ++i)
            if (slots[i].handle == window)
                close(static_cast<char>(i));
    }
    int get_window_index(void* window) override
    {
        for (int i = 0; i < SLOTS; ++i)
            if (slots[i].handle == window)
                return i;
        // An unknown handle gets 0, the same answer as the window in slot 0.
        return 0;
    }
    bool get_is_full_screen() override { return full_screen; }
    void set_is_full_screen(bool on) override { full_screen = on; }
    void handle_window_moved(void*, int16_t x, int16_t y) override
    {
        log("moved " + std::to_string(x) + "," + std::to_string(y));
    }
    bool is_floating_window(char index) override { return index == FLOATING_INDEX; }
    bool is_handle_to_floating_window(void* window) override { return window == slot(FLOATING_INDEX).handle; }
    bool is_display_mode_suitable(int16_t, int16_t, int16_t, int16_t) override { return true; }
    DISPLAY_SETTINGS get_display_settings() override { return {60, 32, 1024, 768}; }

    void log(const std::string& call) { calls.push_back(call); }
    bool called(const std::string& call) const
    {
        // The whole text must match: "resized" alone does not find "resized 200x150".
        for (const std::string& c : calls)
            if (c == call)
                return true;
        return false;
    }

    std::vector<std::string> calls;
    OPEN_GRAPHICS_SIZES minimum{-1, -1};
    bool full_screen = false;
    void* focal = nullptr;
    OPEN_GRAPHICS_SIZES last_open_size;
    OPEN_GRAPHICS_SETTINGS last_settings;
    std::function<bool(FAKE_WINDOWED_APP&)> on_monitor;
    int ticks = 0;
    // One entry for each tick, in host::uptime_ms() time, for tests of the loop's pacing.
    std::vector<uint64_t> tick_times;

private:
    struct WINDOW
    {
        // Null marks an empty slot.
        void* handle = nullptr;
        IMAGE back_buffer;
        void* data = nullptr;
        OPEN_GRAPHICS_SIZES size;
    };

    // The index must be 0 to 4; it is not checked here.
    WINDOW& slot(char index) { return slots[static_cast<int>(index)]; }
    WINDOW* find(void* window)
    {
        // Empty slots hold null handles, so without this test a null window would match the first
        // empty one.
        if (window == nullptr)
            return nullptr;
        for (WINDOW& w : slots)
            if (w.handle == window)
                return &w;
        return nullptr;
    }

    WINDOW slots[SLOTS];
};

// A program built on the platform's entry, run by the program-entry test:
// a windowed application that presents a frame per tick. With no argument
// it ends after three ticks; with "--wait" it runs until it is asked to
// quit. It reports what happened on standard output.
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/platform_windows.h"
#include "tarn_libs/platform/code/tarn_application.h"
#include "tarn_libs/platform/code/tarn_windowed_application.h"

#include <cstdio>
#include <cstring>

namespace
{
    class ENTRY_APP : public TARN_APPLICATION, public TARN_WINDOWED_APPLICATION
    {
    public:
        explicit ENTRY_APP(bool wait) : wait(wait)
        {
            OPEN_GRAPHICS_SETTINGS settings;
            settings.title = "entry";
            settings.width = 64;
            settings.height = 48;
            settings.window_index = 0;
            int16_t w = 0, h = 0;
            window = open_graphics(nullptr, settings, w, h);
            std::printf("window %dx%d\n", w, h);
            std::fflush(stdout);
        }
        ~ENTRY_APP() override
        {
            close_window(window);
            std::printf("deleted after %d ticks\n", ticks);
        }

        bool monitor() override
        {
            ++ticks;
            back_buffer.fill_rect(0, 0, 3, 3, COLOUR(0xFFFFFFFFu), 0);
            swap_screens(window, -1);
            if (ticks == 1)
            {
                std::printf("running\n");
                std::fflush(stdout);
            }
            return wait || ticks < 3;
        }

        void handle_window_restored(void*) override {}
        void handle_window_minimised(void*) override {}
        void handle_window_resized(void*, OPEN_GRAPHICS_SIZES) override {}
        void handle_desktop_size_changed(OPEN_GRAPHICS_SIZES) override {}
        OPEN_GRAPHICS_SIZES get_window_minimum_size(void*) override { return {-1, -1}; }
        OPEN_GRAPHICS_SIZES get_window_maximum_size(void*) override { return {-1, -1}; }
        void handle_paint_window(void*, uint8_t) override {}
        void lock_backbuffer(int, int, uint8_t) override {}
        void unlock_backbuffer(int) override {}
        void set_focal_window(void*) override {}
        void* get_focal_window() override { return window; }
        IMAGE* get_window_backbuffer(void* w) override { return w && w == window ? &back_buffer : nullptr; }
        void* get_data_for_back_buffer(IMAGE* image) override { return image == &back_buffer ? data : nullptr; }
        void set_data_for_back_buffer(IMAGE* image, void* d) override
        {
            if (image == &back_buffer)
                data = d;
        }
        IMAGE* get_backbuffer_from_index(char index) override { return index == 0 ? &back_buffer : nullptr; }
        void handle_window_closed(void*) override {}
        int get_window_index(void*) override { return 0; }
        bool get_is_full_screen() override { return false; }
        void set_is_full_screen(bool) override {}
        void handle_window_moved(void*, int16_t, int16_t) override {}
        bool is_floating_window(char) override { return false; }
        bool is_handle_to_floating_window(void*) override { return false; }
        bool is_display_mode_suitable(int16_t, int16_t, int16_t, int16_t) override { return true; }
        DISPLAY_SETTINGS get_display_settings() override { return {60, 32, 64, 48}; }

    private:
        bool wait;
        int ticks = 0;
        void* window = nullptr;
        IMAGE back_buffer;
        void* data = nullptr;
    };
}

TARN_APPLICATION* TARN_APPLICATION::create(int16_t argc, char** argv)
{
    return new ENTRY_APP(argc > 1 && std::strcmp(argv[1], "--wait") == 0);
}
bool TARN_APPLICATION::should_close()
{
    std::printf("quit requested\n");
    return true;
}
const char* TARN_APPLICATION::get_application_name()
{
    return "Quendale";
}
const char* TARN_APPLICATION::get_unique_data_folder()
{
    return nullptr;
}
const char* TARN_APPLICATION::get_unique_identifier()
{
    return nullptr;
}
const char* TARN_APPLICATION::get_instance_title()
{
    return "Entry";
}
bool TARN_APPLICATION::only_allow_one_instance()
{
    return false;
}

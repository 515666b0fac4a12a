// A program built on the platform's entry, run by the program-entry test:
// a windowed application that presents a frame per tick. With no argument
// it ends after three ticks; with "--wait" it runs until it is asked to
// quit. It reports what happened on standard output.
#include "testing/fake_windowed_app.h"

#include <cstdio>
#include <cstring>

namespace
{
    class ENTRY_APP : public FAKE_WINDOWED_APP
    {
    public:
        explicit ENTRY_APP(bool wait)
        {
            OPEN_GRAPHICS_SETTINGS settings;
            settings.title = "entry";
            settings.width = 64;
            settings.height = 48;
            open(0, settings);
            std::printf("window %dx%d\n", last_open_size.width, last_open_size.height);
            std::fflush(stdout);
            on_monitor = [wait](FAKE_WINDOWED_APP& app) {
                app.buffer(0).fill_rect(0, 0, 3, 3, COLOUR(0xFFFFFFFFu), 0);
                swap_screens(app.handle(0), -1);
                if (app.ticks == 1)
                {
                    std::printf("running\n");
                    std::fflush(stdout);
                }
                return wait || app.ticks < 3;
            };
        }
        ~ENTRY_APP() override { std::printf("deleted after %d ticks\n", ticks); }
    };
}

// The program's own hooks; the others are the library's fall-backs.
TARN_APPLICATION* TARN_APPLICATION::create(int16_t argc, char** argv)
{
    return new ENTRY_APP(argc > 1 && std::strcmp(argv[1], "--wait") == 0);
}
bool TARN_APPLICATION::should_close()
{
    std::printf("quit requested\n");
    return true;
}

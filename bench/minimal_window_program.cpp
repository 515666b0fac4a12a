// The reference for the launcher's start-up: a program on the same
// platform entry that opens a window of the splash's size (446 x 208) and
// presents a frame on every tick, with nothing else to load.
#include "testing/fake_windowed_app.h"

namespace
{
    class MINIMAL_APP : public FAKE_WINDOWED_APP
    {
    public:
        MINIMAL_APP()
        {
            OPEN_GRAPHICS_SETTINGS settings;
            settings.width = 446;
            settings.height = 208;
            open(0, settings);
            on_monitor = [](FAKE_WINDOWED_APP& app) {
                app.buffer(0).fill_rect(0, 0, 446, 208, COLOUR(0xFFE0E8F0u), 0);
                swap_screens(app.handle(0), -1);
                return app.ticks < 100;
            };
        }
    };
}

TARN_APPLICATION* TARN_APPLICATION::create(int16_t, char**)
{
    return new MINIMAL_APP();
}

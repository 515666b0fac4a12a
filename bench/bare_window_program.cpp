// The second reference for the launcher's start-up: a bare window of the
// splash's size (446 x 208) made straight on the media library the
// platform presents through, with the framebuffer hint the platform sets,
// filled and presented; no platform entry, nothing else loaded. The few
// calls it makes are declared here rather than taken from the library's
// headers, as the first-frame probe does.
#include <cstdint>

extern "C"
{
    int SDL_Init(uint32_t flags);
    int SDL_SetHint(const char* name, const char* value);
    void* SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags);
    void* SDL_GetWindowSurface(void* window);
    int SDL_FillRect(void* surface, const void* rect, uint32_t colour);
    int SDL_UpdateWindowSurface(void* window);
    int SDL_PollEvent(void* event);
    void SDL_Delay(uint32_t ms);
    void SDL_Quit();
}

namespace
{
    constexpr uint32_t INIT_VIDEO = 0x20;
    constexpr int POSITION_CENTRED = 0x2FFF0000;
    constexpr uint32_t WINDOW_SHOWN = 0x4, WINDOW_BORDERLESS = 0x10;
}

int main()
{
    SDL_SetHint("SDL_FRAMEBUFFER_ACCELERATION", "0");
    if (SDL_Init(INIT_VIDEO) != 0)
        return 1;
    void* window =
        SDL_CreateWindow("", POSITION_CENTRED, POSITION_CENTRED, 446, 208, WINDOW_SHOWN | WINDOW_BORDERLESS);
    if (!window)
        return 1;
    // As the minimal program does: a frame on every tick until the probe
    // ends the process at the first one.
    alignas(8) unsigned char event[64];
    for (int tick = 0; tick < 100; ++tick)
    {
        while (SDL_PollEvent(event) == 1)
        {
        }
        void* surface = SDL_GetWindowSurface(window);
        if (!surface || SDL_FillRect(surface, nullptr, 0xFFE0E8F0u) != 0 || SDL_UpdateWindowSurface(window) != 0)
            return 1;
        SDL_Delay(15);
    }
    SDL_Quit();
    return 0;
}

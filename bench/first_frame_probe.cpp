// Preloaded into a program under measurement (LD_PRELOAD): the first time
// the program shows pixels in a shown window (of the size in
// BENCH_FIRST_FRAME_SIZE, "WxH", when that is set), writes the monotonic
// time in nanoseconds and that window's size into the file named by
// BENCH_FIRST_FRAME_FILE, and ends the process at once. So a program's
// start-up is timed to its first presented frame without a hook in the
// program itself. Declared without SDL's headers: only the two calls the
// platform presents through are wrapped, and they are found by name.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace
{
    void first_frame(void* window)
    {
        const char* file = std::getenv("BENCH_FIRST_FRAME_FILE");
        if (!file)
            return;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        int w = 0, h = 0;
        using SIZE_CALL = void (*)(void*, int*, int*);
        if (auto size = reinterpret_cast<SIZE_CALL>(dlsym(RTLD_DEFAULT, "SDL_GetWindowSize")))
            size(window, &w, &h);
        // SDL_WINDOW_HIDDEN: a window drawn before it is shown is no frame
        // that anyone sees.
        using FLAGS_CALL = unsigned (*)(void*);
        if (auto flags = reinterpret_cast<FLAGS_CALL>(dlsym(RTLD_DEFAULT, "SDL_GetWindowFlags")))
            if (flags(window) & 0x8u)
                return;
        if (const char* wanted = std::getenv("BENCH_FIRST_FRAME_SIZE"))
            if ((std::to_string(w) + "x" + std::to_string(h)) != wanted)
                return;
        if (FILE* out = std::fopen(file, "w"))
        {
            std::fprintf(out, "%lld %d %d\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, w, h);
            std::fclose(out);
        }
        _exit(0);
    }
}

extern "C" int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count)
{
    using CALL = int (*)(void*, const void*, int);
    static CALL next = reinterpret_cast<CALL>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects"));
    const int result = next ? next(window, rects, count) : -1;
    if (result == 0)
        first_frame(window);
    return result;
}

extern "C" int SDL_UpdateWindowSurface(void* window)
{
    using CALL = int (*)(void*);
    static CALL next = reinterpret_cast<CALL>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface"));
    const int result = next ? next(window) : -1;
    if (result == 0)
        first_frame(window);
    return result;
}

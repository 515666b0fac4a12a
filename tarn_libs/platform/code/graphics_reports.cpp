// The fatal-error and debug-stream routes of the graphics code.
#include "tarn_libs/platform/code/graphics_reports.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace GRAPHICS_REPORTS
{
    static std::atomic<DEBUG_SINK> debug_sink{nullptr};

    void fatal_error(const char* message)
    {
        // Headless runs show no alert: the text goes to standard error, then
        // the process ends without running static destructors.
        std::fprintf(stderr, "Error: %s\n", message);
        std::fflush(nullptr);
        _exit(1);
    }

    void write_to_platform_debug_stream(const char* text)
    {
        if (DEBUG_SINK sink = debug_sink.load())
            sink(text);
    }

    DEBUG_SINK set_debug_sink(DEBUG_SINK sink)
    {
        return debug_sink.exchange(sink);
    }
}

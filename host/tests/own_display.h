// Host tests that need a real X display start their own binary again under
// scripts/with-display, on a display of its own and without the off-screen
// driver; a flag in the environment tells the child it is one.
#pragma once

#include "testing/test_support.h"

#include <string>
#include <unistd.h>

namespace host_test
{
    // The shell command that runs this binary's tests matching filter
    // there, with child_flag set, its output dropped (run it by hand to see
    // it). The desktop's libraries leave allocations behind that are not
    // ours to find: leak checks are off in the child.
    inline std::string on_own_display(const char* child_flag, const std::string& filter)
    {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        const std::string self_path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
        return "'" + hx_testing::source_root() +
               "/scripts/with-display' env -u SDL_VIDEODRIVER -u TARN_HEADLESS -u WAYLAND_DISPLAY "
               "ASAN_OPTIONS=detect_leaks=0 " +
               child_flag + "=1 '" + self_path + "' --gtest_filter='" + filter + "' >/dev/null 2>&1";
    }
}

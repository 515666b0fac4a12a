// Where a test or a benchmark keeps the user's folders: a home of its own.
// Header-only, with nothing but the C library, so that programs that link
// no test support (the benchmarks) share it.
#pragma once

#include <cstdlib>
#include <string>

namespace hx_testing
{
    // HOME, the XDG base folders below it and TMPDIR point at the folders
    // given (which exist); the documents folder goes back to its default.
    inline void point_home_at(const std::string& home, const std::string& tmp)
    {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
    }
}

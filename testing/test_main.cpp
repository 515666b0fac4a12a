// The main of every test executable. Before any test runs it points HOME,
// the XDG base folders and TMPDIR into a fresh temporary folder, so no test
// touches the real home and test processes can run side by side. Death-test
// children inherit the folder of the process that made it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    std::string created_home;

    int remove_entry(const char* path, const struct stat*, int, struct FTW*)
    {
        ::remove(path);
        return 0;
    }

    void remove_created_home()
    {
        if (!created_home.empty() && !std::getenv("HX_KEEP_TEST_HOME"))
            nftw(created_home.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }

    void set_up_home()
    {
        if (std::getenv("HX_TEST_HOME"))
            return;  // a death-test child: keep the parent's folder
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/hxtest.XXXXXX";
        if (!mkdtemp(pattern.data()))
        {
            std::perror("mkdtemp");
            std::exit(2);
        }
        created_home = pattern;
        const std::string home = pattern + "/home";
        const std::string tmp = pattern + "/tmp";
        mkdir(home.c_str(), 0700);
        mkdir(tmp.c_str(), 0700);
        setenv("HX_TEST_HOME", pattern.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        // No test may need a display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("TARN_HEADLESS", "1", 1);
        std::atexit(remove_created_home);
    }
}

// Sanitizer builds: tests of the allocator's failure path ask for more memory
// than exists and must see the null that the C heap gives.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

int main(int argc, char** argv)
{
    set_up_home();
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}

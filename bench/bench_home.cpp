// Every benchmark works in a home of its own, as every test does: before
// main, HOME, the XDG base folders and TMPDIR point into a new folder, which
// goes when the benchmark ends, so that the runner's home is left as it was
// (the platform makes its per-user folders under XDG_DATA_HOME at first
// use). bench/CMakeLists.txt links this into every bench_* program; the
// helper programs bench_launcher times run in the home of the benchmark
// that starts them, and pay nothing for one of their own.
#include "testing/user_home.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Plain storage: the folder is removed at exit, after every object
    // with a destructor is gone.
    char own_folder[PATH_MAX];
    pid_t owner = 0;

    int remove_entry(const char* path, const struct stat*, int, struct FTW*)
    {
        ::remove(path);
        return 0;
    }

    // A forked child that exits runs the handlers it inherited: only the
    // benchmark that made the folder removes it.
    void remove_own_folder()
    {
        if (own_folder[0] && getpid() == owner)
            nftw(own_folder, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }

    // Before the libraries' own start-up code, which may ask where the
    // user's folders are.
    __attribute__((constructor(101))) void use_own_home()
    {
        const char* base = std::getenv("TMPDIR");
        const std::string pattern = std::string(base && *base ? base : "/tmp") + "/hxbench.XXXXXX";
        if (pattern.size() >= sizeof own_folder)
        {
            std::fprintf(stderr, "bench: TMPDIR is too long for a folder of the benchmark's own\n");
            std::exit(2);
        }
        std::memcpy(own_folder, pattern.c_str(), pattern.size() + 1);
        if (!mkdtemp(own_folder))
        {
            std::perror("bench: mkdtemp");
            own_folder[0] = '\0';
            std::exit(2);
        }
        owner = getpid();
        std::atexit(remove_own_folder);

        const std::string home = std::string(own_folder) + "/home";
        const std::string tmp = std::string(own_folder) + "/tmp";
        mkdir(home.c_str(), 0700);
        mkdir(tmp.c_str(), 0700);
        // An X display reached through the runner's ~/.Xauthority stays
        // reachable from the new home.
        const char* old_home = std::getenv("HOME");
        if (!std::getenv("XAUTHORITY") && old_home && *old_home)
        {
            const std::string cookie = std::string(old_home) + "/.Xauthority";
            if (access(cookie.c_str(), R_OK) == 0)
                setenv("XAUTHORITY", cookie.c_str(), 1);
        }
        hx_testing::point_home_at(home, tmp);
    }
}

// A stand-in for the launcher, started by the starter in the tests: it
// records how it was started (argument count, working folder, session,
// standard input) in the file named by STAND_IN_MARKER and ends.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char**)
{
    const char* marker = std::getenv("STAND_IN_MARKER");
    if (!marker)
        return 2;
    char cwd[PATH_MAX] = "";
    char input[PATH_MAX] = "";
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    const ssize_t length = readlink("/proc/self/fd/0", input, sizeof input - 1);
    input[length > 0 ? length : 0] = '\0';

    // Written aside and renamed, so a reader never sees half of it.
    const std::string partial = std::string(marker) + ".partial";
    FILE* file = std::fopen(partial.c_str(), "w");
    if (!file)
        return 3;
    std::fprintf(file, "argc=%d\ncwd=%s\nsession_leader=%d\nstdin=%s\n", argc, cwd, getsid(0) == getpid() ? 1 : 0,
                 input);
    if (std::fclose(file) != 0 || std::rename(partial.c_str(), marker) != 0)
        return 4;
    return 0;
}

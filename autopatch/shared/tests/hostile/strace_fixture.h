// Runs the headless driver under strace, which follows its threads and
// writes the calls it is asked for to a file; the tests then read the file
// (the calls a run made, in order) or have strace make one of them fail or
// kill the driver.
#pragma once

#include "autopatch/shared/tests/hostile/driver_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace autopatch_test
{
    // The command that runs what follows it (the driver) under strace with
    // options (which calls, paths, injections), its output in output.
    inline std::vector<std::string> under_strace(const std::string& output, const std::vector<std::string>& options)
    {
        std::vector<std::string> command = {"strace", "-f", "-qq", "-o", output};
#ifdef HX_SANITIZED_BUILD
        // The leak check stops the process's threads by tracing them, which
        // a traced process refuses: it would end a whole run with an error.
        const char* asan = std::getenv("ASAN_OPTIONS");
        command.push_back("-E");
        command.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? asan + std::string(":") : "") +
                          "detect_leaks=0");
#endif
        command.insert(command.end(), options.begin(), options.end());
        return command;
    }
}

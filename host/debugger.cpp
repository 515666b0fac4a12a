// Debugger detection through the TracerPid line of /proc/self/status.
#include "host/debugger.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host
{
    bool debugger_attached()
    {
        FILE* status = std::fopen("/proc/self/status", "r");
        if (!status)
            return false;
        char line[256];
        long tracer = 0;
        while (std::fgets(line, sizeof line, status))
        {
            if (std::strncmp(line, "TracerPid:", 10) == 0)
            {
                tracer = std::strtol(line + 10, nullptr, 10);
                break;
            }
        }
        std::fclose(status);
        return tracer != 0;
    }

    void break_into_debugger()
    {
        if (debugger_attached())
            std::raise(SIGTRAP);
    }
}

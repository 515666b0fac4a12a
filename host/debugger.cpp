// Debugger detection through the TracerPid line of /proc/self/status.
#include "host/debugger.h"

#include "host/files.h"

#include <csignal>
#include <cstdlib>
#include <string>

namespace host
{
    // Looks for a tracer's process id in the kernel's status text; 0 there means none, and
    // break_into_debugger then raises nothing. A status that cannot be read, or lacks the line,
    // counts as no debugger.
    bool debugger_attached()
    {
        std::string status;
        if (file_read_head("/proc/self/status", 1 << 16, status) != 0)
            return false;
        const size_t line = status.compare(0, 10, "TracerPid:") == 0 ? 0 : status.find("\nTracerPid:");
        if (line == std::string::npos)
            return false;
        const size_t number = status.find(':', line) + 1;
        return std::strtol(status.c_str() + number, nullptr, 10) != 0;
    }

    void break_into_debugger()
    {
        if (debugger_attached())
            std::raise(SIGTRAP);
    }
}

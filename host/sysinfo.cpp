// Machine figures from sysinfo(2), sysconf and uname.
#include "host/sysinfo.h"

#include <cstdio>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace host
{
    bool read_memory_figures(MEMORY_FIGURES& figures)
    {
        struct sysinfo info;
        if (sysinfo(&info) != 0)
            return false;
        // The kernel counts in units of mem_unit bytes: 2097152 units of 4096 make 8 GiB. Each
        // count is widened to 64 bits before it is multiplied, so a 32-bit long can't overflow.
        const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        figures.total_ram = uint64_t(info.totalram) * unit;
        figures.free_ram = uint64_t(info.freeram) * unit;
        figures.total_swap = uint64_t(info.totalswap) * unit;
        figures.free_swap = uint64_t(info.freeswap) * unit;
        return true;
    }

    int online_processor_count()
    {
        const long count = sysconf(_SC_NPROCESSORS_ONLN);
        // sysconf answers -1 when it can't tell, which becomes 1 here.
        return count >= 1 ? static_cast<int>(count) : 1;
    }

    bool resource_limit(RESOURCE which, uint64_t& value, bool& unlimited)
    {
        value = 0;
        unlimited = false;
        const int kind = which == RESOURCE::CORE_FILE_BYTES ? RLIMIT_CORE
                         : which == RESOURCE::OPEN_FILES    ? RLIMIT_NOFILE
                                                            : RLIMIT_STACK;
        struct rlimit limit;
        if (getrlimit(kind, &limit) != 0)
            return false;
        // Check unlimited before value: a real limit of 0 and no limit both leave value at 0.
        if (limit.rlim_cur == RLIM_INFINITY)
            unlimited = true;
        else
            value = static_cast<uint64_t>(limit.rlim_cur);
        return true;
    }

    bool kernel_release(char* text, size_t size)
    {
        if (!text || size == 0)
            return false;
        // Leaves an empty, terminated text if uname fails.
        text[0] = 0;
        struct utsname names;
        if (uname(&names) != 0)
            return false;
        // Cuts a text that is too long: size 4 turns "6.1.0" into "6.1".
        std::snprintf(text, size, "%s", names.release);
        return true;
    }
}

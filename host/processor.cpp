// Processor description from uname, sysconf and the cpu folders of sysfs.
#include "host/processor.h"

#include "host/files.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>

namespace host
{
    namespace
    {
        // Answers questions about the processors by asking the system afresh on each call; nothing
        // is cached, so the online counts can change between calls. Logical counts come straight
        // from sysconf, while physical cores are counted by walking the sysfs cpu folders and
        // gathering distinct package and core pairs. The clock speed is taken from cpufreq first
        // and from /proc/cpuinfo when that gives nothing. Failures end as 0, UNKNOWN or a skipped
        // processor, never as an error code.
        const char* const CPU_FOLDER = "/sys/devices/system/cpu";

        // The first number in a small sysfs or proc file; false when absent.
        bool read_number(const std::string& path, long long& value)
        {
            std::string text;
            if (file_read_head(path, 64, text) != 0)
                return false;
            // strtoll sets errno on overflow but does not clear it on success, hence the reset. An
            // end still at the start means there were no digits; text after the number, such as
            // the newline, is accepted. On failure value keeps what the caller put there.
            char* end = nullptr;
            errno = 0;
            const long long read = std::strtoll(text.c_str(), &end, 10);
            if (end == text.c_str() || errno != 0)
                return false;
            value = read;
            return true;
        }

        bool is_online(const std::string& cpu)
        {
            long long online = 1;
            // cpu0 often has no "online" file: it cannot go offline.
            if (!read_number(cpu + "/online", online))
                return true;
            return online != 0;
        }

        int32_t count_cores(bool online_only)
        {
            DIR* folder = opendir(CPU_FOLDER);
            if (!folder)
                return 0;
            // Hardware threads of one core share a pair, so the set counts them once. Two packages
            // with cores 0 to 3 and two threads each list 16 processors but leave 8 pairs; the
            // package is part of the key because core ids repeat between packages.
            std::set<std::pair<long long, long long>> cores;
            while (dirent* entry = readdir(folder))
            {
                const char* name = entry->d_name;
                // The digit test keeps cpu0 or cpu12 and passes over neighbours such as cpufreq
                // and cpuidle.
                if (std::strncmp(name, "cpu", 3) != 0 || !std::isdigit(static_cast<unsigned char>(name[3])))
                    continue;
                const std::string cpu = std::string(CPU_FOLDER) + "/" + name;
                if (online_only && !is_online(cpu))
                    continue;
                long long package = 0, core = 0;
                // A processor that lacks either file is left out rather than counted as core 0 of
                // package 0.
                if (read_number(cpu + "/topology/physical_package_id", package) &&
                    read_number(cpu + "/topology/core_id", core))
                    cores.emplace(package, core);
            }
            closedir(folder);
            return static_cast<int32_t>(cores.size());
        }

        int32_t positive_sysconf(int name)
        {
            const long value = sysconf(name);
            // sysconf answers -1 when it cannot tell, which becomes 0 here.
            return value > 0 ? static_cast<int32_t>(value) : 0;
        }
    }

    CPU_ARCHITECTURE cpu_architecture()
    {
        utsname system{};
        if (uname(&system) != 0)
            return CPU_ARCHITECTURE::UNKNOWN;
        const std::string machine = system.machine;
        // Matches i386 to i686 by length, first letter and the closing "86", whatever the digit
        // between.
        if (machine == "x86_64" || (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86"))
            return CPU_ARCHITECTURE::X86;
        if (machine.rfind("ppc", 0) == 0 || machine.rfind("powerpc", 0) == 0)
            return CPU_ARCHITECTURE::POWERPC;
        // The 64-bit name aarch64 does not begin with "arm", so it needs its own test.
        if (machine.rfind("arm", 0) == 0 || machine == "aarch64")
            return CPU_ARCHITECTURE::ARM;
        return CPU_ARCHITECTURE::UNKNOWN;
    }

    int32_t logical_processors_configured()
    {
        return positive_sysconf(_SC_NPROCESSORS_CONF);
    }

    int32_t logical_processors_online()
    {
        return positive_sysconf(_SC_NPROCESSORS_ONLN);
    }

    int32_t physical_cores_configured()
    {
        return count_cores(false);
    }

    int32_t physical_cores_online()
    {
        return count_cores(true);
    }

    uint64_t cpu_frequency_hz()
    {
        long long khz = 0;
        // cpufreq gives kilohertz: 3500000 becomes 3500000000 Hz.
        if (read_number(std::string(CPU_FOLDER) + "/cpu0/cpufreq/cpuinfo_max_freq", khz) && khz > 0)
            return static_cast<uint64_t>(khz) * 1000u;
        // Virtual machines often have no cpufreq folder; /proc/cpuinfo still
        // names a speed on x86.
        // The first processor's lines are enough.
        std::string text;
        if (file_read_head("/proc/cpuinfo", 1 << 16, text) != 0)
            return 0;
        double mhz = 0.0;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
        {
            // The value follows the colon after padding that strtod skips: "cpu MHz : 2400.000"
            // gives 2400.0 and so 2400000000 Hz. Without such a line mhz stays 0 and so does the
            // answer.
            if (line.compare(0, 7, "cpu MHz") == 0)
            {
                const size_t colon = line.find(':');
                if (colon != std::string::npos)
                    mhz = std::strtod(line.c_str() + colon + 1, nullptr);
                break;
            }
        }
        return mhz > 0.0 ? static_cast<uint64_t>(mhz * 1e6) : 0;
    }
}

// Processor description from uname, sysconf and the cpu folders of sysfs.
#include "host/processor.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>

namespace host
{
    namespace
    {
        const char* const CPU_FOLDER = "/sys/devices/system/cpu";

        // The first number in a small sysfs or proc file; false when absent.
        bool read_number(const std::string& path, long long& value)
        {
            FILE* file = std::fopen(path.c_str(), "r");
            if (!file)
                return false;
            const bool ok = std::fscanf(file, "%lld", &value) == 1;
            std::fclose(file);
            return ok;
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
            std::set<std::pair<long long, long long>> cores;
            while (dirent* entry = readdir(folder))
            {
                const char* name = entry->d_name;
                if (std::strncmp(name, "cpu", 3) != 0 || !std::isdigit(static_cast<unsigned char>(name[3])))
                    continue;
                const std::string cpu = std::string(CPU_FOLDER) + "/" + name;
                if (online_only && !is_online(cpu))
                    continue;
                long long package = 0, core = 0;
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
            return value > 0 ? static_cast<int32_t>(value) : 0;
        }
    }

    CPU_ARCHITECTURE cpu_architecture()
    {
        utsname system{};
        if (uname(&system) != 0)
            return CPU_ARCHITECTURE::UNKNOWN;
        const std::string machine = system.machine;
        if (machine == "x86_64" || (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86"))
            return CPU_ARCHITECTURE::X86;
        if (machine.rfind("ppc", 0) == 0 || machine.rfind("powerpc", 0) == 0)
            return CPU_ARCHITECTURE::POWERPC;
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
        if (read_number(std::string(CPU_FOLDER) + "/cpu0/cpufreq/cpuinfo_max_freq", khz) && khz > 0)
            return static_cast<uint64_t>(khz) * 1000u;
        // Virtual machines often have no cpufreq folder; /proc/cpuinfo still
        // names a speed on x86.
        FILE* file = std::fopen("/proc/cpuinfo", "r");
        if (!file)
            return 0;
        char line[256];
        double mhz = 0.0;
        while (std::fgets(line, sizeof line, file))
        {
            if (std::strncmp(line, "cpu MHz", 7) == 0)
            {
                const char* colon = std::strchr(line, ':');
                if (colon)
                    mhz = std::strtod(colon + 1, nullptr);
                break;
            }
        }
        std::fclose(file);
        return mhz > 0.0 ? static_cast<uint64_t>(mhz * 1e6) : 0;
    }
}

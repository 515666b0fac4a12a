// The processor description from the host's processor service.
#include "hxlibs/hxcore/services/system/posix/processor_posix.h"

#include "host/processor.h"

namespace HXCORE
{
    namespace
    {
        // Zero doubles as "not found yet", so a find() that yields 0 is not stored and runs again
        // on the next call. Threads may run find() at the same time; relaxed order is enough
        // because no other data is published with the value.
        uint32_t cached(std::atomic<uint32_t>& cache, uint32_t (*find)())
        {
            uint32_t value = cache.load(std::memory_order_relaxed);
            if (value == 0)
            {
                value = find();
                if (value != 0)
                    cache.store(value, std::memory_order_relaxed);
            }
            return value;
        }

        // A plain cast would turn -1 into 4294967295 cores. Zero or less becomes 0, which cached()
        // does not keep.
        uint32_t unsigned_count(int32_t count)
        {
            return count > 0 ? static_cast<uint32_t>(count) : 0;
        }
    }

    uint32_t PROCESSOR_POSIX::get_kind()
    {
        // KIND_UNKNOWN is 0, so an unrecognised architecture is looked up again on each call.
        return cached(kind, [] {
            switch (host::cpu_architecture())
            {
            case host::CPU_ARCHITECTURE::X86:
                return static_cast<uint32_t>(KIND_INTEL);
            case host::CPU_ARCHITECTURE::POWERPC:
                return static_cast<uint32_t>(KIND_POWERPC);
            default:
                return static_cast<uint32_t>(KIND_UNKNOWN);
            }
        });
    }

    uint32_t PROCESSOR_POSIX::get_max_cores()
    {
        return cached(max_cores, [] { return unsigned_count(host::physical_cores_configured()); });
    }

    uint32_t PROCESSOR_POSIX::get_current_cores()
    {
        // Not cached, unlike the configured count: processors can go on and off line.
        return unsigned_count(host::physical_cores_online());
    }

    uint32_t PROCESSOR_POSIX::get_max_threads()
    {
        return cached(max_threads, [] { return unsigned_count(host::logical_processors_configured()); });
    }

    uint32_t PROCESSOR_POSIX::get_current_threads()
    {
        return unsigned_count(host::logical_processors_online());
    }

    double PROCESSOR_POSIX::get_speed_mhz()
    {
        // 2400000000 Hz gives 2400.0.
        return static_cast<double>(host::cpu_frequency_hz()) / 1e6;
    }
}

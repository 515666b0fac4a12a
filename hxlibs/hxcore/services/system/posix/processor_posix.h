// The processor description: kind, cores and logical processors. Values
// that cannot change while the program runs are cached once found.
#pragma once

#include <atomic>
#include <cstdint>

namespace HXCORE
{
    class PROCESSOR_POSIX
    {
    public:
        // Processor kinds, numbered as the platform's system information
        // numbers them.
        enum : uint32_t
        {
            KIND_UNKNOWN = 0,
            KIND_INTEL = 2,
            KIND_POWERPC = 3
        };

        static uint32_t get_kind();
        static uint32_t get_max_cores();
        static uint32_t get_current_cores();
        static uint32_t get_max_threads();
        static uint32_t get_current_threads();
        // Highest clock speed in MHz; 0.0 when the system does not say.
        static double get_speed_mhz();

    protected:
        // 0 until found. Atomic: any thread may ask first.
        static inline std::atomic<uint32_t> kind{0};
        static inline std::atomic<uint32_t> max_cores{0};
        static inline std::atomic<uint32_t> max_threads{0};
    };
}

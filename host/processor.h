// What the machine's processors are: architecture, logical processors,
// physical cores and clock speed. Every count is 0 when it cannot be found.
#pragma once

#include <cstdint>

namespace host
{
    enum class CPU_ARCHITECTURE
    {
        UNKNOWN,
        X86,
        POWERPC,
        ARM
    };

    CPU_ARCHITECTURE cpu_architecture();

    // Logical processors the system has configured, and those online now.
    int32_t logical_processors_configured();
    int32_t logical_processors_online();

    // Physical cores (distinct package and core pairs) of every processor
    // whose topology the system lists, and of those online now.
    int32_t physical_cores_configured();
    int32_t physical_cores_online();

    // Highest clock speed in hertz; 0 when the system does not say.
    uint64_t cpu_frequency_hz();
}

// What the operating system tells about the machine: memory, processors and
// the kernel. Promises: figures in bytes as the kernel reports them; false
// or an empty text when the kernel does not answer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host
{
    struct MEMORY_FIGURES
    {
        uint64_t total_ram = 0;
        uint64_t free_ram = 0;
        uint64_t total_swap = 0;
        uint64_t free_swap = 0;
    };
    bool read_memory_figures(MEMORY_FIGURES& figures);

    // Processors online now; at least 1.
    int online_processor_count();

    // The process's own resource limits (the soft limit, which is the one
    // in force).
    enum class RESOURCE
    {
        CORE_FILE_BYTES,  // the largest core dump
        OPEN_FILES,       // the number of open descriptors
        STACK_BYTES,      // the main thread's stack
    };
    // false when the kernel does not answer; unlimited is set (and value
    // 0) for no limit.
    bool resource_limit(RESOURCE which, uint64_t& value, bool& unlimited);

    // The kernel's release text ("6.1.0-18-amd64"), terminated within size.
    bool kernel_release(char* text, size_t size);
}

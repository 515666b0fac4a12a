// Heap limits through glibc's mallopt. Fixed limits also switch off glibc's
// own moving threshold, which otherwise trims the heap after every large
// free and maps each new megabyte block again.
#include "host/heap.h"

#include <malloc.h>
#include <mutex>

namespace host
{
    namespace
    {
        constexpr int MMAP_THRESHOLD = 32 * 1024 * 1024;
        constexpr int TRIM_THRESHOLD = 64 * 1024 * 1024;
    }

    void tune_heap()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD);
            mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD);
        });
    }
}

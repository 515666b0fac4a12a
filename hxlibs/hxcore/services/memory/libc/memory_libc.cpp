// The core allocator over the C heap, with the retry protocol.
#include "hxlibs/hxcore/generic/memory/memory.h"

#include "host/heap.h"
#include "host/shell.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace HXCORE
{
    namespace
    {
        std::atomic<MEMORY_HANDLER*> memory_handler{nullptr};

        // Every program that allocates through us gets the heap limits at
        // start: megabyte frames and archive pieces are reused, not mapped
        // and faulted in afresh each time.
        [[maybe_unused]] const bool heap_tuned = (host::tune_heap(), true);
    }

    MEMORY_HANDLER* MEMORY_BASE::set_memory_handler(MEMORY_HANDLER* handler)
    {
        return memory_handler.exchange(handler);
    }

    void MEMORY_BASE::call_memory_handler(size_t size, int& attempt)
    {
        MEMORY_HANDLER* handler = memory_handler.load();
        if (!handler)
            memory_handler_failed(size);
        ++attempt;
        if (attempt > MAX_HANDLER_ATTEMPTS)
            memory_handler_failed(size);
        handler->handle_failure(size, attempt);
    }

    void MEMORY_BASE::memory_handler_failed(size_t)
    {
        std::printf("%s", "a memory allocation has failed");
        PROCESS_LIBC::abort(RESULT(RESULT::OUT_OF_MEMORY));
    }

    void* MEMORY_LIBC::allocate(size_t size, unsigned long flags)
    {
        // malloc(0) may answer null, which must not look like exhaustion.
        if (size == 0)
            size = 1;
        int attempt = 0;
        for (;;)
        {
            void* block = (flags & FLAG_CLEAR) ? std::calloc(size, 1) : std::malloc(size);
            if (block)
                return block;
            call_memory_handler(size, attempt);
        }
    }

    void* MEMORY_LIBC::reallocate(void* block, size_t size, unsigned long flags)
    {
        if (size == 0)
        {
            std::free(block);
            return nullptr;
        }
        int attempt = 0;
        for (;;)
        {
            void* resized = std::realloc(block, size);
            if (resized)
            {
                if (flags & FLAG_CLEAR)
                    std::memset(resized, 0, size);
                return resized;
            }
            call_memory_handler(size, attempt);
        }
    }

    void MEMORY_LIBC::free(void* block, size_t)
    {
        std::free(block);
    }

    void MEMORY_LIBC::copy(void* to, const void* from, size_t n)
    {
        if (n)
            std::memcpy(to, from, n);
    }

    void MEMORY_LIBC::copy_overlapped(void* to, const void* from, size_t n)
    {
        if (n)
            std::memmove(to, from, n);
    }

    void MEMORY_LIBC::clear(void* to, size_t n)
    {
        if (n)
            std::memset(to, 0, n);
    }

    void MEMORY_LIBC::set(void* to, int value, size_t n)
    {
        if (n)
            std::memset(to, value & 0xFF, n);
    }

    int MEMORY_LIBC::compare(const void* a, const void* b, size_t n)
    {
        return n ? std::memcmp(a, b, n) : 0;
    }

    void PROCESS_LIBC::abort(const RESULT& result)
    {
        // Not exit: the failure may come on a worker thread, and static
        // destructors must not run while the main thread still uses what
        // they tear down. The text already printed goes out first.
        host::exit_process(static_cast<int>(result.get_value()));
    }
}

// The core allocator. Allocation never fails towards its caller: a failed
// request is retried through the optional memory handler, and when that
// does not help the process ends with "a memory allocation has failed" and
// the result 'omem'.
#pragma once

#include "hxlibs/hxcore/generic/results/result.h"

#include <cstddef>

namespace HXCORE
{
    // Supplied by an application that wants to react to exhausted memory:
    // it may free memory (or wait) and return, and the allocation is tried
    // again. attempt counts from 1.
    class MEMORY_HANDLER
    {
    public:
        virtual void handle_failure(size_t size, int attempt) = 0;

    protected:
        ~MEMORY_HANDLER() = default;
    };

    class MEMORY_BASE
    {
    public:
        static constexpr int MAX_HANDLER_ATTEMPTS = 31;

        // Installs handler (null removes it); returns the previous one. Set
        // it before other threads start.
        static MEMORY_HANDLER* set_memory_handler(MEMORY_HANDLER* handler);

        // One step of the retry protocol: calls the handler with the next
        // attempt number, or ends the process when there is no handler or
        // it has had its 31 attempts.
        static void call_memory_handler(size_t size, int& attempt);

        [[noreturn]] static void memory_handler_failed(size_t size);

        static RESULT validate_ptr(const void*, size_t) { return RESULT(0); }
    };

    class MEMORY_LIBC : public MEMORY_BASE
    {
    public:
        enum : unsigned long
        {
            FLAG_CLEAR = 1  // zero-fill the block
        };

        static void initialise() {}
        static void shutdown() {}

        // Never returns null. A size of 0 is served as 1 byte.
        static void* allocate(size_t size, unsigned long flags = 0);
        // size 0 frees block and returns null; block may be null. With
        // FLAG_CLEAR the whole resulting block is zeroed.
        static void* reallocate(void* block, size_t size, unsigned long flags = 0);
        static void free(void* block, size_t size = 0);

        static void copy(void* to, const void* from, size_t n);
        static void copy_overlapped(void* to, const void* from, size_t n);
        static void clear(void* to, size_t n);
        static void set(void* to, int value, size_t n);
        static int compare(const void* a, const void* b, size_t n);
    };

    class PROCESS_LIBC
    {
    public:
        // Ends the process with the result's value as the status (the
        // system keeps its low 8 bits: 109 for 'omem'), after flushing the
        // C streams, through _exit: no static destructors run while
        // another thread may still use what they tear down.
        [[noreturn]] static void abort(const RESULT& result);
    };
}

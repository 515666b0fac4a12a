// Counts every heap allocation the program makes through operator new, for
// benchmarks that report allocations beside time. Include it in exactly one
// source of a benchmark executable: it replaces the global operator new and
// delete.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench_support
{
    inline std::atomic<long> allocations{0};
}

// (GCC takes the replaced delete's free for a mismatch with the new it
// sees.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size)
{
    bench_support::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

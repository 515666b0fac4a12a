// Atomic 32-bit counters. Both operations return the value before the
// change, which is what every reference count above relies on.
#pragma once

#include <atomic>
#include <cstdint>

namespace host
{
    inline uint32_t increment_atomic(std::atomic<uint32_t>& word)
    {
        return word.fetch_add(1, std::memory_order_relaxed);
    }

    // acq_rel: the thread that sees the last reference must see every write
    // the other holders made before they let go.
    inline uint32_t decrement_atomic(std::atomic<uint32_t>& word)
    {
        return word.fetch_sub(1, std::memory_order_acq_rel);
    }
}

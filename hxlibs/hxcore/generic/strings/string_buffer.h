// STRING_BUFFER: the shared, reference-counted block of UTF-16 units that a
// STRING (and a STRING_BUILDER while it fills one) holds. One heap block:
// the count, the length, a marker word and then length + 1 units.
#pragma once

#include "hxlibs/hxcore/generic/strings/text_modes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace HXCORE
{
    class STRING_BUFFER
    {
    public:
        // A string stores the address of the marker; its first byte is 1,
        // which no 8-bit text held by reference starts with, and tells the
        // two apart. The length has a word of its own (a full 32-bit
        // count), so any length up to INT32_MAX can be held.
        static constexpr char MARKER_BYTE = 1;

        // size (the header) + 2 bytes for each of length + 1 units, from the
        // core allocator, not zeroed.
        static void* operator new(size_t size, int32_t length);
        static void operator delete(void* block);
        static void operator delete(void* block, int32_t length);

        // count 0; only the first unit is set (to 0): the creator fills it.
        explicit STRING_BUFFER(int32_t length);
        // count 0; the first n characters (bytes widened) and a zero unit.
        STRING_BUFFER(const char* text, int32_t n);
        STRING_BUFFER(const char16_t* text, int32_t n);
        ~STRING_BUFFER() = default;
        STRING_BUFFER(const STRING_BUFFER&) = delete;
        STRING_BUFFER& operator=(const STRING_BUFFER&) = delete;

        // Atomic: strings sharing a buffer may live on different threads.
        // The holder that drops the last reference frees the buffer.
        void add_reference() const;
        uint32_t remove_reference() const;
        uint32_t get_reference_count() const { return reference_count.load(std::memory_order_acquire); }

        // A combined length beyond what a buffer counts (INT32_MAX - 1
        // units) cannot be allocated: the process ends as on any failed
        // allocation, rather than wrapping to a small buffer.
        static int32_t checked_length(int64_t length);

        int32_t get_length() const { return length; }
        void set_length(int32_t new_length) { length = new_length < 0 ? 0 : new_length; }

        const char* get_marker() const { return reinterpret_cast<const char*>(marker); }
        static STRING_BUFFER* from_marker(const char* marker_address)
        {
            return reinterpret_cast<STRING_BUFFER*>(const_cast<char*>(marker_address) - offsetof(STRING_BUFFER, marker));
        }

        char16_t* get_string() { return reinterpret_cast<char16_t*>(this + 1); }
        const char16_t* get_string() const { return reinterpret_cast<const char16_t*>(this + 1); }

        // No index checks: callers keep i within the buffer.
        char16_t get_char(int32_t i) const { return get_string()[i]; }
        char16_t& get_char_reference(int32_t i) { return get_string()[i]; }
        void set_char(int32_t i, char16_t c) { get_string()[i] = c; }

        // n characters to position index and a zero unit after them;
        // returns n.
        int32_t copy_string(int32_t index, const char* text, int32_t n);
        int32_t copy_string(int32_t index, const char16_t* text, int32_t n);
        // n characters to position index, correct when source and
        // destination overlap, no terminator; returns n.
        int32_t set_string(int32_t index, const char* text, int32_t n);
        int32_t set_string(int32_t index, const char16_t* text, int32_t n);

    private:
        mutable std::atomic<uint32_t> reference_count{0};
        int32_t length;
        unsigned char marker[4] = {MARKER_BYTE, 0, 0, 0};
        // length + 1 units follow.
    };

    static_assert(sizeof(STRING_BUFFER) % alignof(char16_t) == 0);
}

// HXCORE::STREAM and its reading and writing kinds: reference-counted byte
// streams, 64-bit in positions, lengths and counts. Every operation of a
// concrete stream leaves its outcome in last_result.
#pragma once

#include "hxlibs/hxcore/generic/patterns/reference_counted.h"
#include "hxlibs/hxcore/generic/results/result.h"

#include <cstdint>

namespace HXCORE
{
    class STREAM : public REFERENCE_COUNTED<STREAM>
    {
    public:
        enum : uint32_t
        {
            FLAG_OWNS_FILE = 0x010,  // a file stream closes its file when destroyed
            FLAG_DEFAULT = 0x100,    // adds 0x001 (the file items make 0x112 streams: 0x113)
        };

        // A read that delivered fewer bytes than asked; a write that wrote
        // fewer.
        static constexpr int32_t SHORT_READ = four_cc("sned");
        static constexpr int32_t SHORT_WRITE = four_cc("sner");

        explicit STREAM(uint32_t flags) : flags((flags & FLAG_DEFAULT) ? flags | 0x001 : flags) {}
        virtual ~STREAM() = default;

        // -1, -2 and 1 here: a bare stream has no length, no position and
        // cannot seek.
        virtual int64_t get_length() const { return -1; }
        virtual int64_t get_position() const { return -2; }
        virtual RESULT set_position(int64_t) const { return RESULT(1); }

        uint32_t get_flags() const { return flags; }
        RESULT get_last_result() const { return last_result; }

    protected:
        uint32_t flags;
        mutable RESULT last_result;
    };

    class INPUT_STREAM : public STREAM
    {
    public:
        using STREAM::STREAM;
        // Bytes read; fewer than count leaves SHORT_READ in last_result.
        virtual int64_t read_bytes(unsigned char* buffer, int64_t count) const = 0;
    };

    class OUTPUT_STREAM : public STREAM
    {
    public:
        using STREAM::STREAM;
        // Bytes written; fewer than count leaves SHORT_WRITE in last_result
        // (or the system's error).
        virtual int64_t write_bytes(const unsigned char* buffer, int64_t count) = 0;
    };
}

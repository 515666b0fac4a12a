// File streams over an open POSIX descriptor: FILE_STREAM_HELPER_POSIX
// wraps the descriptor, and the two templates make input and output
// streams of it. The file items are their only makers.
#pragma once

#include "hxlibs/hxcore/generic/streams/stream.h"

#include <cstdint>

namespace HXCORE
{
    // One open descriptor (-1 when none). Results are 0 or a negated
    // errno; the end of the file during a read is SHORT_READ. The outputs
    // are written also on failure.
    class FILE_STREAM_HELPER_POSIX
    {
    public:
        explicit FILE_STREAM_HELPER_POSIX(int fd) : fd(fd) {}

        // Closes the descriptor (a failure to close is not reported).
        void close();
        // Forgets the descriptor without closing it: it stays open for
        // whoever else owns it, and this helper no longer reaches it.
        void detach() { fd = -1; }
        int get_descriptor() const { return fd; }

        RESULT get_length(int64_t& length) const;      // -1 on failure
        RESULT get_position(int64_t& position) const;  // -2 on failure
        RESULT set_position(int64_t position) const;   // from the start
        // Any count: large counts are moved in chunks, never cut to 32 bits.
        // read/written are the bytes moved, also when an error stops the
        // transfer part-way (the position has moved by that much).
        RESULT read_bytes(unsigned char* buffer, int64_t count, int64_t& read) const;
        RESULT write_bytes(const unsigned char* buffer, int64_t count, int64_t& written);

    private:
        int fd;
    };

    template <class HELPER>
    class FILE_INPUT_STREAM_TEMPLATE : public INPUT_STREAM
    {
    public:
        FILE_INPUT_STREAM_TEMPLATE(uint32_t flags, const HELPER& helper) : INPUT_STREAM(flags), helper(helper) {}
        ~FILE_INPUT_STREAM_TEMPLATE() override
        {
            if (flags & FLAG_OWNS_FILE)
                helper.close();
        }

        int64_t get_length() const override
        {
            int64_t length;
            last_result = helper.get_length(length);
            return length;
        }
        int64_t get_position() const override
        {
            int64_t position;
            last_result = helper.get_position(position);
            return position;
        }
        RESULT set_position(int64_t position) const override { return last_result = helper.set_position(position); }

        int64_t read_bytes(unsigned char* buffer, int64_t count) const override
        {
            int64_t read = 0;
            const RESULT result = helper.read_bytes(buffer, count, read);
            last_result = (result.succeeded() && read < count) ? RESULT(SHORT_READ) : result;
            return read;
        }

        HELPER& get_helper() { return helper; }

    private:
        HELPER helper;
    };

    template <class HELPER>
    class FILE_OUTPUT_STREAM_TEMPLATE : public OUTPUT_STREAM
    {
    public:
        FILE_OUTPUT_STREAM_TEMPLATE(uint32_t flags, const HELPER& helper) : OUTPUT_STREAM(flags), helper(helper) {}
        ~FILE_OUTPUT_STREAM_TEMPLATE() override
        {
            if (flags & FLAG_OWNS_FILE)
                helper.close();
        }

        int64_t get_length() const override
        {
            int64_t length;
            last_result = helper.get_length(length);
            return length;
        }
        int64_t get_position() const override
        {
            int64_t position;
            last_result = helper.get_position(position);
            return position;
        }
        RESULT set_position(int64_t position) const override { return last_result = helper.set_position(position); }

        int64_t write_bytes(const unsigned char* buffer, int64_t count) override
        {
            int64_t written = 0;
            const RESULT result = helper.write_bytes(buffer, count, written);
            last_result = (result.succeeded() && written < count) ? RESULT(SHORT_WRITE) : result;
            return written;
        }

        HELPER& get_helper() { return helper; }

    private:
        HELPER helper;
    };

    using FILE_INPUT_STREAM = FILE_INPUT_STREAM_TEMPLATE<FILE_STREAM_HELPER_POSIX>;
    using FILE_OUTPUT_STREAM = FILE_OUTPUT_STREAM_TEMPLATE<FILE_STREAM_HELPER_POSIX>;
}

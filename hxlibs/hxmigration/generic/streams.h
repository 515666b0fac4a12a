// Typed binary streams over stdio files. Every multi-byte value is
// little-endian on disk on every host and is assembled from its bytes here,
// independent of the platform library's big-endian data devices.
#pragma once

#include "hxlibs/hxmigration/generic/wrapped_string.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace HXMIGRATION
{
    // A reader of typed values. The widths are fixed whatever the host's
    // types: 32-bit values (the original's long and int) are int32_t and
    // uint32_t, the 16-bit character unit is char16_t.
    //
    // A read that finds fewer bytes than it asks for fills the rest of its
    // target with zeros and sets the sticky failed() flag; callers read a
    // whole record and then test failed() once.
    class BASIC_INPUT_STREAM
    {
    public:
        // The name the stream was made with, kept even when opening failed.
        std::string file_name;

        virtual BASIC_INPUT_STREAM& read(bool& value) = 0;
        virtual BASIC_INPUT_STREAM& read(char& value) = 0;
        virtual BASIC_INPUT_STREAM& read(char16_t& value) = 0;
        virtual BASIC_INPUT_STREAM& read(unsigned char& value) = 0;
        virtual BASIC_INPUT_STREAM& read(int16_t& value) = 0;
        virtual BASIC_INPUT_STREAM& read(uint16_t& value) = 0;
        virtual BASIC_INPUT_STREAM& read(int32_t& value) = 0;
        virtual BASIC_INPUT_STREAM& read(uint32_t& value) = 0;
        virtual BASIC_INPUT_STREAM& read(float& value) = 0;
        virtual BASIC_INPUT_STREAM& read(double& value) = 0;
        virtual BASIC_INPUT_STREAM& read(int64_t& value) = 0;
        virtual BASIC_INPUT_STREAM& read(uint64_t& value) = 0;
        // Copies up to count bytes in file order, without conversion; the
        // bytes that did not arrive are zero. A negative count reads nothing.
        virtual void read(void* destination, int32_t count) = 0;
        // The next four bytes as a little-endian value, not consumed; bytes
        // beyond the end count as zero. Does not touch failed().
        virtual BASIC_INPUT_STREAM& peek(uint32_t& value) = 0;
        // Bytes between the position and the length measured at opening.
        virtual int64_t bytes_remaining() const = 0;

        // A string record: u32 count, then count bytes; the string ends at
        // the first NUL but every counted byte is consumed. At most 1023
        // bytes are kept: a longer count keeps the first 1023, skips the
        // rest and sets failed().
        BASIC_INPUT_STREAM& read_string(STRING& text);

        // Some read since construction came up short.
        bool failed() const { return read_failed; }

    protected:
        explicit BASIC_INPUT_STREAM(std::string name) : file_name(std::move(name)) {}
        // Never deleted through the base: every stream is a local object of
        // its concrete class.
        ~BASIC_INPUT_STREAM() = default;

        void set_failed() { read_failed = true; }

        // One typed read: the raw read into the value's bytes, then put
        // together least significant byte first.
        template <class T>
        BASIC_INPUT_STREAM& read_little_endian(T& value)
        {
            unsigned char bytes[sizeof(T)];
            read(bytes, static_cast<int32_t>(sizeof(T)));
            value = from_little_endian<T>(bytes);
            return *this;
        }

    public:
        // The value whose bytes, least significant first, start at bytes.
        template <class T>
        static T from_little_endian(const unsigned char* bytes)
        {
            if constexpr (sizeof(T) == 1)
            {
                T value;
                std::memcpy(&value, bytes, 1);
                return value;
            }
            else
            {
                using UNSIGNED = std::conditional_t<sizeof(T) == 2, uint16_t,
                                                    std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
                UNSIGNED bits = 0;
                for (size_t i = sizeof(T); i-- > 0;)
                    bits = static_cast<UNSIGNED>((bits << 8) | bytes[i]);
                T value;
                std::memcpy(&value, &bits, sizeof(T));
                return value;
            }
        }

    private:
        bool read_failed = false;
    };

    // The input stream over a file opened for binary reading. Only a
    // regular file (links followed) opens, and never waits: a folder,
    // pipe, socket or device is a file that cannot be opened.
    class INPUT_STREAM : public BASIC_INPUT_STREAM
    {
    public:
        explicit INPUT_STREAM(const char* name);
        ~INPUT_STREAM();
        INPUT_STREAM(const INPUT_STREAM&) = delete;
        INPUT_STREAM& operator=(const INPUT_STREAM&) = delete;

        bool is_open() const { return file != nullptr; }
        // At or past the length measured at opening, at the end of the file
        // or after a read error, or with no file: a file that shrinks or
        // grows while it is read still ends the reader's loop.
        bool at_end() const;
        int64_t get_length() const { return length; }

        BASIC_INPUT_STREAM& read(bool& value) override;
        BASIC_INPUT_STREAM& read(char& value) override { return read_little_endian(value); }
        BASIC_INPUT_STREAM& read(char16_t& value) override { return read_little_endian(value); }
        BASIC_INPUT_STREAM& read(unsigned char& value) override { return read_little_endian(value); }
        BASIC_INPUT_STREAM& read(int16_t& value) override { return read_little_endian(value); }
        BASIC_INPUT_STREAM& read(uint16_t& value) override { return read_little_endian(value); }
        BASIC_INPUT_STREAM& read(int32_t& value) override { return read_little_endian(value); }
        BASIC_INPUT_STREAM& read(uint32_t& value) override { return read_little_endian(value); }
        BASIC_INPUT_STREAM& read(float& value) override { return read_little_endian(value); }
        BASIC_INPUT_STREAM& read(double& value) override { return read_little_endian(value); }
        BASIC_INPUT_STREAM& read(int64_t& value) override { return read_little_endian(value); }
        BASIC_INPUT_STREAM& read(uint64_t& value) override { return read_little_endian(value); }
        void read(void* destination, int32_t count) override;
        BASIC_INPUT_STREAM& peek(uint32_t& value) override;
        int64_t bytes_remaining() const override;

    private:
        FILE* file = nullptr;
        int64_t length = 0;  // measured once, at opening
    };

    // A writer of little-endian values to a file opened for binary writing
    // (created or truncated), a regular file as INPUT_STREAM opens. Without
    // a file every write does nothing; write errors are not reported.
    class OUTPUT_STREAM
    {
    public:
        explicit OUTPUT_STREAM(const char* name);
        ~OUTPUT_STREAM();
        OUTPUT_STREAM(const OUTPUT_STREAM&) = delete;
        OUTPUT_STREAM& operator=(const OUTPUT_STREAM&) = delete;

        bool is_open() const { return file != nullptr; }

        OUTPUT_STREAM& write(int32_t value);
        OUTPUT_STREAM& write(uint32_t value);
        OUTPUT_STREAM& write(float value);
        // u32 byte count, then the bytes, no terminator.
        OUTPUT_STREAM& write_string(const STRING& text);

    private:
        void write_bytes(const void* bytes, size_t count);

        FILE* file = nullptr;
    };
}

// Typed little-endian binary streams over stdio files.
#include "hxlibs/hxmigration/generic/streams.h"

#include "host/files.h"

#include <algorithm>
#include <sys/types.h>

namespace HXMIGRATION
{
    BASIC_INPUT_STREAM& BASIC_INPUT_STREAM::read_string(STRING& text)
    {
        // One byte more than the longest string, for the terminating NUL.
        char buffer[1024];
        constexpr uint32_t capacity = sizeof buffer - 1;

        uint32_t count = 0;
        read(count);
        const uint32_t kept = std::min(count, capacity);
        if (kept > 0)
            read(buffer, static_cast<int32_t>(kept));
        buffer[kept] = '\0';
        text.assign(buffer);

        if (count > capacity)
        {
            // Too long for the record: keep the stream in step with what
            // follows, skipping no further than the data that is there.
            set_failed();
            int64_t skip = std::min<int64_t>(count - capacity, std::max<int64_t>(bytes_remaining(), 0));
            while (skip > 0)
            {
                int32_t step = static_cast<int32_t>(std::min<int64_t>(skip, sizeof buffer));
                read(buffer, step);
                skip -= step;
            }
        }
        return *this;
    }

    INPUT_STREAM::INPUT_STREAM(const char* name) : BASIC_INPUT_STREAM(name ? name : "")
    {
        if (!name)
            return;
        // Only a regular file opens (a folder, pipe, socket or device is a
        // file that is not there), and a pipe is never waited on.
        if (host::file_open_stream(name, "rb", file) != 0)
            return;
        // 64-bit offsets: a file over 2 GB must not wrap the length.
        off_t end = -1;
        if (fseeko(file, 0, SEEK_END) == 0)
            end = ftello(file);
        if (end < 0 || fseeko(file, 0, SEEK_SET) != 0)
            end = 0;
        length = end;
    }

    INPUT_STREAM::~INPUT_STREAM()
    {
        if (file)
            std::fclose(file);
        file = nullptr;
    }

    bool INPUT_STREAM::at_end() const
    {
        if (!file)
            return true;
        if (std::feof(file) || std::ferror(file))
            return true;
        off_t position = ftello(file);
        return position < 0 || position >= length;
    }

    int64_t INPUT_STREAM::bytes_remaining() const
    {
        if (!file)
            return 0;
        off_t position = ftello(file);
        if (position < 0 || position >= length)
            return 0;
        return length - position;
    }

    BASIC_INPUT_STREAM& INPUT_STREAM::read(bool& value)
    {
        unsigned char byte = 0;
        read(&byte, 1);
        value = byte != 0;
        return *this;
    }

    void INPUT_STREAM::read(void* destination, int32_t count)
    {
        if (count <= 0)
            return;
        size_t arrived = file ? std::fread(destination, 1, static_cast<size_t>(count), file) : 0;
        if (arrived < static_cast<size_t>(count))
        {
            // Never leave stale bytes in the target of a short read.
            std::memset(static_cast<unsigned char*>(destination) + arrived, 0, static_cast<size_t>(count) - arrived);
            set_failed();
        }
    }

    BASIC_INPUT_STREAM& INPUT_STREAM::peek(uint32_t& value)
    {
        value = 0;
        if (!file)
            return *this;
        off_t position = ftello(file);
        unsigned char bytes[4] = {0, 0, 0, 0};
        (void)std::fread(bytes, 1, sizeof bytes, file);
        value = from_little_endian<uint32_t>(bytes);
        if (position >= 0)
            fseeko(file, position, SEEK_SET);
        return *this;
    }

    OUTPUT_STREAM::OUTPUT_STREAM(const char* name)
    {
        if (name)
            host::file_open_stream(name, "wb", file);
    }

    OUTPUT_STREAM::~OUTPUT_STREAM()
    {
        if (file)
            std::fclose(file);
        file = nullptr;
    }

    void OUTPUT_STREAM::write_bytes(const void* bytes, size_t count)
    {
        if (file && count > 0)
            (void)std::fwrite(bytes, 1, count, file);
    }

    OUTPUT_STREAM& OUTPUT_STREAM::write(uint32_t value)
    {
        const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                        static_cast<unsigned char>(value >> 16),
                                        static_cast<unsigned char>(value >> 24)};
        write_bytes(bytes, sizeof bytes);
        return *this;
    }

    OUTPUT_STREAM& OUTPUT_STREAM::write(int32_t value)
    {
        return write(static_cast<uint32_t>(value));
    }

    OUTPUT_STREAM& OUTPUT_STREAM::write(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return write(bits);
    }

    OUTPUT_STREAM& OUTPUT_STREAM::write_string(const STRING& text)
    {
        write(static_cast<uint32_t>(text.size()));
        write_bytes(text.data(), text.size());
        return *this;
    }
}

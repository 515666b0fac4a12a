// The descriptor wrapper of the file streams.
#include "hxlibs/hxcore/services/streams/posix/file_stream_posix.h"

#include "host/files.h"

namespace HXCORE
{
    void FILE_STREAM_HELPER_POSIX::close()
    {
        // Resetting fd makes a second close, or one after detach, do nothing. Copies of this
        // helper keep their own number, so only one of them may close the descriptor.
        if (fd >= 0)
            host::file_close(fd);
        fd = -1;
    }

    RESULT FILE_STREAM_HELPER_POSIX::get_length(int64_t& length) const
    {
        const int32_t result = host::file_size(fd, length);
        // A failed query overwrites the output, so callers that see only the number can still
        // tell.
        if (result != 0)
            length = -1;
        return RESULT(result);
    }

    RESULT FILE_STREAM_HELPER_POSIX::get_position(int64_t& position) const
    {
        const int32_t result = host::file_tell(fd, position);
        if (result != 0)
            position = -2;
        return RESULT(result);
    }

    RESULT FILE_STREAM_HELPER_POSIX::set_position(int64_t position) const
    {
        return RESULT(host::file_seek(fd, position));
    }

    RESULT FILE_STREAM_HELPER_POSIX::read_bytes(unsigned char* buffer, int64_t count, int64_t& read) const
    {
        uint64_t done = 0;
        // A count of zero or less skips the call and succeeds with 0 bytes read.
        const int32_t result = count > 0 ? host::file_read(fd, buffer, static_cast<uint64_t>(count), done) : 0;
        read = static_cast<int64_t>(done);
        if (result != 0)
            return RESULT(result);
        // Asking for 10 bytes with 4 left gives read = 4 and SHORT_READ; an error from the host
        // takes precedence over it.
        return RESULT(read < count ? STREAM::SHORT_READ : 0);
    }

    RESULT FILE_STREAM_HELPER_POSIX::write_bytes(const unsigned char* buffer, int64_t count, int64_t& written)
    {
        uint64_t done = 0;
        const int32_t result = count > 0 ? host::file_write(fd, buffer, static_cast<uint64_t>(count), done) : 0;
        written = static_cast<int64_t>(done);
        // Unlike reading, a short count is not turned into a status here;
        // FILE_OUTPUT_STREAM_TEMPLATE compares the counts and sets SHORT_WRITE.
        return RESULT(result);
    }
}

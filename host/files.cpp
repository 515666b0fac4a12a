// Files and folders over POSIX.
#include "host/files.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace host
{
    namespace
    {
        // One system call moves at most this much; larger counts loop.
        constexpr uint64_t CHUNK = 1u << 30;

        int32_t negated_errno() { return -static_cast<int32_t>(errno); }
    }

    int32_t file_read(int fd, void* buffer, uint64_t count, uint64_t& done)
    {
        done = 0;
        auto* bytes = static_cast<unsigned char*>(buffer);
        while (done < count)
        {
            const uint64_t ask = count - done < CHUNK ? count - done : CHUNK;
            const ssize_t n = ::read(fd, bytes + done, static_cast<size_t>(ask));
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                return negated_errno();
            }
            if (n == 0)
                break;  // end of file
            done += static_cast<uint64_t>(n);
        }
        return 0;
    }

    int32_t file_write(int fd, const void* buffer, uint64_t count, uint64_t& done)
    {
        done = 0;
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        while (done < count)
        {
            const uint64_t ask = count - done < CHUNK ? count - done : CHUNK;
            const ssize_t n = ::write(fd, bytes + done, static_cast<size_t>(ask));
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                return negated_errno();
            }
            if (n == 0)
                return -EIO;  // no progress: report it rather than spin
            done += static_cast<uint64_t>(n);
        }
        return 0;
    }

    int32_t file_size(int fd, int64_t& size)
    {
        struct stat status;
        if (::fstat(fd, &status) != 0)
        {
            size = -1;
            return negated_errno();
        }
        size = status.st_size;
        return 0;
    }

    int32_t file_tell(int fd, int64_t& position)
    {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at < 0)
        {
            position = -2;
            return negated_errno();
        }
        position = at;
        return 0;
    }

    int32_t file_seek(int fd, int64_t position)
    {
        return ::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0 ? negated_errno() : 0;
    }

    void file_close(int fd)
    {
        if (fd >= 0)
            ::close(fd);
    }
}

// File locks with flock(2): tied to the open file description, so two
// openings in one process exclude each other as two processes do.
#include "host/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host
{
    int32_t file_lock_try(const std::string& path, int& fd)
    {
        fd = -1;
        int opened;
        do
            opened = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        while (opened < 0 && errno == EINTR);
        if (opened < 0)
            return -errno;
        // Only a plain file: a fifo or a device in its place is no lock.
        struct stat status;
        const int read_status = ::fstat(opened, &status);
        if (read_status != 0 || !S_ISREG(status.st_mode))
        {
            const int32_t result = read_status != 0 ? -errno : -EINVAL;
            ::close(opened);
            return result;
        }
        int locked;
        do
            locked = ::flock(opened, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked != 0)
        {
            const int32_t result = errno == EWOULDBLOCK ? -EWOULDBLOCK : -errno;
            ::close(opened);
            return result;
        }
        fd = opened;
        return 0;
    }

    void file_lock_release(int fd)
    {
        if (fd < 0)
            return;
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }
}

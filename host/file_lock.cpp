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
    namespace
    {
        // Opens the regular file at path, made when missing; -EINVAL for
        // anything else there (a pipe, a device), which is no lock.
        // Non-blocking: a device in its place must not hold the open.
        int32_t open_lock_file(const std::string& path, int& opened)
        {
            do
                opened = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
            while (opened < 0 && errno == EINTR);
            if (opened < 0)
                return errno == ENXIO ? -EINVAL : -errno;
            struct stat status;
            const int read_status = ::fstat(opened, &status);
            if (read_status != 0 || !S_ISREG(status.st_mode))
            {
                const int32_t result = read_status != 0 ? -errno : -EINVAL;
                ::close(opened);
                opened = -1;
                return result;
            }
            return 0;
        }

        // Clears the lock's name while holding a lock on its folder: two
        // starts that both found something in its place would otherwise
        // each delete what the other has just made and locked. A regular
        // file there is never deleted (another holder's lock may be on it).
        int32_t clear_lock_name(const std::string& path, NAME_CLEARED& cleared)
        {
            const size_t slash = path.find_last_of('/');
            const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
            const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder_fd < 0)
                return -errno;
            int locked;
            do
                locked = ::flock(folder_fd, LOCK_EX);
            while (locked != 0 && errno == EINTR);
            const int32_t result = locked == 0 ? file_claim_name(path, NAME_USE::LOCK, cleared) : -errno;
            ::close(folder_fd);  // lets the folder's lock go
            return result;
        }
    }

    int32_t file_lock_try(const std::string& path, int& fd, NAME_CLEARED* cleared)
    {
        fd = -1;
        NAME_CLEARED gone;
        int opened = -1;
        int32_t result = open_lock_file(path, opened);
        // A link (never followed), a folder, a pipe, a socket or a device
        // in the lock's place: it is the installation's own name, and left
        // there it would keep every later start from its lock.
        if (result == -ELOOP || result == -EISDIR || result == -EINVAL)
        {
            result = clear_lock_name(path, gone);
            if (result == 0)
                result = open_lock_file(path, opened);
        }
        if (cleared)
            *cleared = gone;
        if (result != 0)
            return result;
        int locked;
        do
            locked = ::flock(opened, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked != 0)
        {
            result = errno == EWOULDBLOCK ? -EWOULDBLOCK : -errno;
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

// Folder-relative creation over openat and mkdirat, with O_NOFOLLOW and
// O_EXCL so that nothing already in the tree can redirect a write.
#include "host/folder_handles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host
{
    namespace
    {
        // Must run straight after the failed call, before anything else can overwrite errno.
        int32_t negated_errno() { return -static_cast<int32_t>(errno); }

        // Null and "" are refused too. A '/' has to be refused because O_NOFOLLOW guards only the
        // last component of a path, and an absolute name would make openat ignore the folder
        // descriptor altogether.
        bool is_plain_name(const char* name)
        {
            return name && *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && !std::strchr(name, '/');
        }

        // Returns the raw descriptor or -1 and leaves errno set, which folder_open_in reads to
        // tell a missing folder from other failures.
        int open_folder_at(int folder, const char* name)
        {
            int fd;
            do
                fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            while (fd < 0 && errno == EINTR);
            return fd;
        }
    }

    int32_t folder_open(const std::string& path, int& fd)
    {
        fd = -1;
        if (path.empty())
            return -EINVAL;
        const int opened = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (opened < 0)
            return negated_errno();
        fd = opened;
        return 0;
    }

    int32_t folder_open_in(int folder, const char* name, bool create, int& fd)
    {
        fd = -1;
        if (!is_plain_name(name))
            return -EINVAL;
        // Opening comes first, so mkdirat runs only when the name is missing; a link or file in
        // its place fails here and nothing is made.
        int opened = open_folder_at(folder, name);
        if (opened < 0 && errno == ENOENT && create)
        {
            // Another writer may make it between the two calls: EEXIST is
            // fine, the open below then checks what it is.
            if (::mkdirat(folder, name, 0777) != 0 && errno != EEXIST)
                return negated_errno();
            opened = open_folder_at(folder, name);
        }
        if (opened < 0)
            return negated_errno();
        fd = opened;
        return 0;
    }

    int32_t file_create_in(int folder, const char* name, uint32_t mode, int& fd)
    {
        fd = -1;
        if (!is_plain_name(name))
            return -EINVAL;
        int opened;
        // O_EXCL with O_CREAT makes an existing name fail, even a link that leads nowhere, so an
        // open that succeeds has always made a new file.
        do
            opened = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
        while (opened < 0 && errno == EINTR);
        if (opened < 0)
            return negated_errno();
        fd = opened;
        return 0;
    }

    int32_t file_remove_in(int folder, const char* name)
    {
        if (!is_plain_name(name))
            return -EINVAL;
        // unlinkat without AT_REMOVEDIR refuses folders (EISDIR on Linux).
        return ::unlinkat(folder, name, 0) == 0 ? 0 : negated_errno();
    }

    int32_t descriptor_set_mode(int fd, uint32_t mode)
    {
        return ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : negated_errno();
    }

    int32_t file_make_executable_in(int folder, const char* name, uint32_t& old_mode, uint32_t& new_mode)
    {
        old_mode = new_mode = 0;
        if (!is_plain_name(name))
            return -EINVAL;
        // O_NONBLOCK: a FIFO of that name is never waited on.
        int fd;
        do
            fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return negated_errno();
        struct stat status;
        // The checks and the fchmod below all use the open descriptor, so the file examined is the
        // one changed even if the name is replaced meanwhile.
        int32_t result = ::fstat(fd, &status) == 0 ? 0 : negated_errno();
        if (result == 0 && !S_ISREG(status.st_mode))
            result = -EINVAL;
        else if (result == 0 && status.st_nlink != 1)
            result = -EMLINK;
        if (result == 0)
        {
            // Keeps the set-id and sticky bits that permissions drops: for 04755, new_mode is
            // 0755, the two differ, and the fchmod below clears the extra bit.
            old_mode = status.st_mode & 07777;
            const uint32_t permissions = status.st_mode & 0777;
            // Shifting the read bits right by two puts each on its execute bit: 0640 gives 0440 >>
            // 2 = 0110, so the result is 0750.
            new_mode = permissions | ((permissions & 0444) >> 2) | 0100;
            // A file that already has the wanted mode succeeds without a fchmod; if fchmod fails,
            // both modes stay filled in beside the error.
            if (new_mode != old_mode)
                result = ::fchmod(fd, static_cast<mode_t>(new_mode)) == 0 ? 0 : negated_errno();
        }
        ::close(fd);
        return result;
    }

    int32_t file_system_sync(int folder)
    {
        return ::syncfs(folder) == 0 ? 0 : negated_errno();
    }
}

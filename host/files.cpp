// Files and folders over POSIX and Linux: descriptors, items by path,
// no-clobber renames and copies, the freedesktop trash, the XDG folders.
#include "host/files.h"
#include "host/log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace host
{
    namespace
    {
        // One system call moves at most this much; larger counts loop.
        constexpr uint64_t CHUNK = 1u << 30;

        int32_t negated_errno() { return -static_cast<int32_t>(errno); }

        // 0 for an open regular file, or why it is none: a folder, or
        // anything else (a pipe, a device, a socket).
        int32_t regular_or_why(int fd, struct stat& status)
        {
            if (::fstat(fd, &status) != 0)
                return negated_errno();
            if (S_ISDIR(status.st_mode))
                return -EISDIR;
            return S_ISREG(status.st_mode) ? 0 : -EINVAL;
        }

        // The staging file open at fd (made: its status) takes on what the
        // file it replaces at target has: its permission bits (not its
        // set-id bits: the new file is this program's data), and its owner
        // and group where this process may give them (root; a user, a group
        // of its own). A group that cannot be kept is granted no more than
        // everyone is, so that bits meant for one group never reach another.
        // Nothing for a new file, nor where a link stands at target: what it
        // names is not the file replaced. A file system without modes keeps
        // what it gives.
        void take_on_mode_of(int fd, const struct stat& made, const std::string& target)
        {
            struct stat replaced;
            if (::lstat(target.c_str(), &replaced) != 0 || !S_ISREG(replaced.st_mode))
                return;
            // Root gives both; a user may give only a group of its own, so
            // the group is then tried alone.
            const bool group_kept = (made.st_uid == replaced.st_uid && made.st_gid == replaced.st_gid) ||
                                    ::fchown(fd, replaced.st_uid, replaced.st_gid) == 0 ||
                                    ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) == 0 ||
                                    made.st_gid == replaced.st_gid;
            mode_t mode = replaced.st_mode & 0777;
            if (!group_kept)
                mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | ((mode & S_IRWXO) << 3);
            // A file system without modes refuses: the file keeps what it has.
            ::fchmod(fd, mode);
        }

        std::string name_of(const std::string& path)
        {
            const size_t slash = path.find_last_of('/');
            return slash == std::string::npos ? path : path.substr(slash + 1);
        }

        // Removes a file, a link, or a folder with everything in it.
        int32_t remove_tree(const std::string& path)
        {
            struct stat status;
            if (::lstat(path.c_str(), &status) != 0)
                return negated_errno();
            if (!S_ISDIR(status.st_mode))
                return ::unlink(path.c_str()) == 0 ? 0 : negated_errno();
            std::vector<std::string> names;
            int32_t result = folder_list(path, names);
            for (const std::string& name : names)
                if (result == 0)
                    result = remove_tree(path + "/" + name);
            if (result != 0)
                return result;
            return ::rmdir(path.c_str()) == 0 ? 0 : negated_errno();
        }

        int32_t copy_file_contents(const std::string& from, const std::string& to, const struct stat& status)
        {
            int in = -1;
            int32_t result = file_open(from, OPEN_MODE::READ, in);
            if (result != 0)
                return result;
            const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (out < 0)
            {
                result = negated_errno();
                ::close(in);
                return result;
            }
            static constexpr size_t BUFFER = 1 << 16;
            std::vector<unsigned char> buffer(BUFFER);
            for (;;)
            {
                uint64_t got = 0, put = 0;
                result = file_read(in, buffer.data(), BUFFER, got);
                if (result != 0 || got == 0)
                    break;
                result = file_write(out, buffer.data(), got, put);
                if (result != 0)
                    break;
            }
            if (result == 0 && ::fchmod(out, status.st_mode & 07777) != 0)
                result = negated_errno();
            const timespec times[2] = {status.st_atim, status.st_mtim};
            if (result == 0 && ::futimens(out, times) != 0)
                result = negated_errno();
            if (::close(out) != 0 && result == 0)
                result = negated_errno();  // a failed close of a written file loses data
            ::close(in);
            return result;
        }

        SPECIAL_FILE special_of(unsigned int mode)
        {
            return S_ISFIFO(mode)  ? SPECIAL_FILE::PIPE
                   : S_ISSOCK(mode) ? SPECIAL_FILE::SOCKET
                   : S_ISCHR(mode)  ? SPECIAL_FILE::CHARACTER_DEVICE
                   : S_ISBLK(mode)  ? SPECIAL_FILE::BLOCK_DEVICE
                                    : SPECIAL_FILE::NONE;
        }

        int32_t file_status_without_statx(const std::string& path, FILE_STATUS& status)
        {
            struct stat link;
            if (::lstat(path.c_str(), &link) != 0)
                return negated_errno();
            struct stat target;
            const bool broken = ::stat(path.c_str(), &target) != 0;
            const struct stat& info = broken ? link : target;
            status.is_link = S_ISLNK(link.st_mode);
            status.kind = (!broken && S_ISDIR(info.st_mode)) ? FILE_KIND::DIRECTORY : FILE_KIND::FILE;
            status.size = status.kind == FILE_KIND::DIRECTORY ? 0 : static_cast<uint64_t>(info.st_size);
            status.mode = info.st_mode & 07777;
            status.regular = S_ISREG(info.st_mode);
            status.special = special_of(info.st_mode);
            status.links = static_cast<uint64_t>(info.st_nlink);
            status.modified = info.st_mtim;
            status.created = info.st_mtim;
            return 0;
        }

        int32_t copy_tree(const std::string& from, const std::string& to)
        {
            struct stat status;
            if (::lstat(from.c_str(), &status) != 0)
                return negated_errno();
            if (S_ISLNK(status.st_mode))
            {
                std::vector<char> target(static_cast<size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1);
                const ssize_t n = ::readlink(from.c_str(), target.data(), target.size() - 1);
                if (n < 0)
                    return negated_errno();
                target[static_cast<size_t>(n)] = 0;
                return ::symlink(target.data(), to.c_str()) == 0 ? 0 : negated_errno();
            }
            if (S_ISREG(status.st_mode))
                return copy_file_contents(from, to, status);
            if (!S_ISDIR(status.st_mode))
                return -EOPNOTSUPP;  // devices, pipes and sockets are not copied

            // Owner-only while it fills, the original's mode at the end.
            if (::mkdir(to.c_str(), 0700) != 0)
                return negated_errno();
            std::vector<std::string> names;
            int32_t result = folder_list(from, names);
            for (const std::string& name : names)
                if (result == 0)
                    result = copy_tree(from + "/" + name, to + "/" + name);
            if (result == 0 && ::chmod(to.c_str(), status.st_mode & 07777) != 0)
                result = negated_errno();
            const timespec times[2] = {status.st_atim, status.st_mtim};
            if (result == 0 && ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
                result = negated_errno();
            return result;
        }

        // An absolute path from an environment variable, else empty
        // (relative values are ignored, as the XDG rules say).
        std::string absolute_from_environment(const char* name)
        {
            const char* value = std::getenv(name);
            return (value && value[0] == '/') ? std::string(value) : std::string();
        }

        std::string xdg_base(const char* variable, const char* fallback_below_home)
        {
            std::string path = absolute_from_environment(variable);
            return path.empty() ? home_folder() + "/" + fallback_below_home : path;
        }

        // XDG_<KEY>_DIR from the environment or from user-dirs.dirs, whose
        // lines read XDG_DOCUMENTS_DIR="$HOME/Documents".
        std::string xdg_user_dir(const char* key, const char* fallback_below_home)
        {
            std::string path = absolute_from_environment(key);
            if (!path.empty())
                return path;
            // The file is a few lines; what lies past the bound is not read,
            // nor a line that the bound cuts.
            static constexpr uint64_t LIMIT = 1 << 16;
            std::string text;
            // Missing, unreadable or no regular file: nothing is read, and
            // the default folder stands.
            file_read_head(xdg_base("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs", LIMIT + 1, text);
            if (text.size() > LIMIT)
            {
                const size_t last_end = text.rfind('\n', LIMIT - 1);
                text.resize(last_end == std::string::npos ? 0 : last_end + 1);
            }
            const std::string prefix = std::string(key) + "=\"";
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);)
            {
                if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 || line.back() != '"')
                    continue;
                std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
                if (value.compare(0, 5, "$HOME") == 0)
                    value = home_folder() + value.substr(5);
                if (!value.empty() && value[0] == '/')
                    path = value;
            }
            return path.empty() ? home_folder() + "/" + fallback_below_home : path;
        }

        // Trash records name the original with %-escapes for every byte but
        // the unreserved ones and '/'.
        std::string percent_encoded(const std::string& path)
        {
            std::string out;
            for (unsigned char c : path)
            {
                if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c != 0 && std::strchr("-_.~/", c)))
                    out += static_cast<char>(c);
                else
                {
                    char escape[4];
                    std::snprintf(escape, sizeof escape, "%%%02X", c);
                    out += escape;
                }
            }
            return out;
        }
    }

    // ---- open descriptors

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
            return negated_errno();
        size = status.st_size;
        return 0;
    }

    int32_t file_tell(int fd, int64_t& position)
    {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at < 0)
            return negated_errno();
        position = at;
        return 0;
    }

    int32_t file_seek(int fd, int64_t position)
    {
        return ::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0 ? negated_errno() : 0;
    }

    int32_t file_seek_to_end(int fd) { return ::lseek(fd, 0, SEEK_END) < 0 ? negated_errno() : 0; }

    int32_t file_truncate(int fd, int64_t length)
    {
        return ::ftruncate(fd, static_cast<off_t>(length)) != 0 ? negated_errno() : 0;
    }

    void file_close(int fd)
    {
        if (fd >= 0)
            ::close(fd);
    }

    namespace
    {
        // The door: opens path with flags, and keeps the descriptor once it
        // is known to be a regular file (with only_own, one with no other
        // name). O_NONBLOCK only for the open: a pipe without a writer would
        // hold it (a regular file ignores the flag), and a pipe opened to
        // write that nobody reads fails ENXIO, as does a socket. Emptied with
        // empty only then: no O_TRUNC, so a refused item stays as it was.
        int32_t open_regular(const std::string& path, int flags, bool empty, bool only_own, int& fd)
        {
            fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
            if (fd < 0)
                return errno == ENXIO ? -EINVAL : negated_errno();
            struct stat status;
            int32_t result = regular_or_why(fd, status);
            if (result == 0 && only_own && status.st_nlink > 1)
                result = -EMLINK;
            else if (result == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
                result = negated_errno();
            else if (result == 0 && empty && ::ftruncate(fd, 0) != 0)
                result = negated_errno();
            if (result != 0)
            {
                ::close(fd);
                fd = -1;
            }
            return result;
        }

        // open_regular as a stream in stream_mode.
        int32_t open_regular_stream(const std::string& path, int flags, bool empty, bool only_own,
                                    const char* stream_mode, FILE*& stream)
        {
            stream = nullptr;
            int fd = -1;
            int32_t result = open_regular(path, flags, empty, only_own, fd);
            if (result != 0)
                return result;
            stream = ::fdopen(fd, stream_mode);
            if (!stream)
            {
                result = errno > 0 ? negated_errno() : -ENOMEM;
                ::close(fd);
            }
            return result;
        }
    }

    int32_t file_open(const std::string& path, OPEN_MODE mode, int& fd)
    {
        const int flags = mode == OPEN_MODE::READ         ? O_RDONLY
                          : mode == OPEN_MODE::READ_WRITE ? O_RDWR
                                                          : O_WRONLY | O_CREAT;
        return open_regular(path, flags, mode == OPEN_MODE::WRITE, false, fd);
    }

    int32_t file_read_to_end(int fd, uint64_t limit, std::string& bytes)
    {
        bytes.clear();
        // Grown as the bytes come: the limit bounds the memory, not the
        // file's own idea of its size.
        static constexpr uint64_t STEP = 1 << 16;
        int32_t result = 0;
        while (result == 0 && bytes.size() < limit)
        {
            const size_t had = bytes.size();
            const uint64_t ask = limit - had < STEP ? limit - had : STEP;
            bytes.resize(had + static_cast<size_t>(ask));
            uint64_t got = 0;
            result = file_read(fd, &bytes[had], ask, got);
            bytes.resize(had + static_cast<size_t>(got));
            if (got < ask)
                break;  // the end of the file
        }
        if (result != 0)
            bytes.clear();
        return result;
    }

    int32_t file_read_head(const std::string& path, uint64_t limit, std::string& bytes)
    {
        bytes.clear();
        int fd = -1;
        int32_t result = file_open(path, OPEN_MODE::READ, fd);
        if (result != 0)
            return result;
        result = file_read_to_end(fd, limit, bytes);
        ::close(fd);
        return result;
    }

    int32_t file_open_sole(const std::string& path, SOLE_MODE mode, FILE*& stream)
    {
        return file_open_sole(path, mode == SOLE_MODE::READ ? "rb" : mode == SOLE_MODE::UPDATE ? "r+b" : "wb", stream);
    }

    namespace
    {
        // The open flags and the fdopen mode of an fopen mode; false for
        // any other mode.
        struct STREAM_MODE
        {
            int flags = 0;
            bool empty = false;  // "w": emptied once the file is known
            const char* stream_mode = nullptr;
        };
        bool stream_mode_of(const char* mode, STREAM_MODE& parsed)
        {
            if (!mode || !std::strchr("rwa", mode[0]) || mode[0] == '\0')
                return false;
            bool update = false;
            for (const char* flag = mode + 1; *flag; ++flag)
            {
                if (*flag == '+')
                    update = true;
                else if (*flag != 'b' && *flag != 'e')
                    return false;
            }
            parsed.flags = update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
            if (mode[0] != 'r')
                parsed.flags |= O_CREAT;
            if (mode[0] == 'a')
                parsed.flags |= O_APPEND;
            // fdopen never empties: "w" does that itself, once the file is known.
            const char* const stream_modes[2][3] = {{"r", "w", "a"}, {"r+", "w+", "a+"}};
            const int kind = mode[0] == 'r' ? 0 : mode[0] == 'w' ? 1 : 2;
            parsed.empty = mode[0] == 'w';
            parsed.stream_mode = stream_modes[update][kind];
            return true;
        }
    }

    int32_t file_open_sole(const std::string& path, const char* mode, FILE*& stream)
    {
        stream = nullptr;
        STREAM_MODE parsed;
        if (!stream_mode_of(mode, parsed))
            return -EINVAL;
        return open_regular_stream(path, parsed.flags | O_NOFOLLOW, parsed.empty, true, parsed.stream_mode, stream);
    }

    int32_t file_open_stream(const std::string& path, const char* mode, FILE*& stream)
    {
        stream = nullptr;
        STREAM_MODE parsed;
        if (!stream_mode_of(mode, parsed))
            return -EINVAL;
        return open_regular_stream(path, parsed.flags, parsed.empty, false, parsed.stream_mode, stream);
    }

    const char* special_file_words(SPECIAL_FILE kind)
    {
        switch (kind)
        {
        case SPECIAL_FILE::PIPE:
            return "a pipe (FIFO)";
        case SPECIAL_FILE::SOCKET:
            return "a socket";
        case SPECIAL_FILE::CHARACTER_DEVICE:
            return "a character device";
        case SPECIAL_FILE::BLOCK_DEVICE:
            return "a block device";
        case SPECIAL_FILE::NONE:
            break;
        }
        return "";
    }

    // ---- single items

    int32_t file_status(const std::string& path, FILE_STATUS& status)
    {
        // One call for anything but a link (statx gives the birth time as
        // well); a link costs a second one for its target. Folder walks
        // and listings ask this for every name.
        constexpr unsigned int WANTED = STATX_BASIC_STATS | STATX_BTIME;
        struct statx own;
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, WANTED, &own) != 0)
        {
            if (errno != ENOSYS && errno != EPERM)
                return negated_errno();
            return file_status_without_statx(path, status);  // a kernel or sandbox without statx
        }
        struct statx target;
        status.is_link = S_ISLNK(own.stx_mode);
        const bool broken = status.is_link && ::statx(AT_FDCWD, path.c_str(), 0, WANTED, &target) != 0;
        const struct statx& info = status.is_link && !broken ? target : own;
        status.kind = (!broken && S_ISDIR(info.stx_mode)) ? FILE_KIND::DIRECTORY : FILE_KIND::FILE;
        status.size = status.kind == FILE_KIND::DIRECTORY ? 0 : static_cast<uint64_t>(info.stx_size);
        status.mode = info.stx_mode & 07777;
        status.regular = S_ISREG(info.stx_mode);
        status.special = special_of(info.stx_mode);
        status.links = info.stx_nlink;
        status.modified.tv_sec = info.stx_mtime.tv_sec;
        status.modified.tv_nsec = info.stx_mtime.tv_nsec;
        status.created = status.modified;
        if (info.stx_mask & STATX_BTIME)
        {
            status.created.tv_sec = info.stx_btime.tv_sec;
            status.created.tv_nsec = info.stx_btime.tv_nsec;
        }
        return 0;
    }

    bool file_exists(const std::string& path)
    {
        struct stat status;
        return ::lstat(path.c_str(), &status) == 0;
    }

    int32_t file_create(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return negated_errno();
        ::close(fd);
        return 0;
    }

    int32_t folder_create(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : negated_errno(); }

    int32_t folder_create_all(const std::string& path)
    {
        for (size_t end = 1; end <= path.size(); ++end)
        {
            if (end < path.size() && path[end] != '/')
                continue;
            const std::string part = path.substr(0, end);
            if (::mkdir(part.c_str(), 0700) == 0)
                continue;
            if (errno != EEXIST)
                return negated_errno();
            struct stat status;
            if (::stat(part.c_str(), &status) != 0)
                return negated_errno();
            if (!S_ISDIR(status.st_mode))
                return -ENOTDIR;
        }
        return 0;
    }

    int32_t file_remove(const std::string& path)
    {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0)
            return negated_errno();
        const int done = S_ISDIR(status.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
        return done == 0 ? 0 : negated_errno();
    }

    int32_t file_rename(const std::string& from, const std::string& to)
    {
        // A plain rename() replaces an existing target: the data would be
        // lost. renameat2 refuses atomically.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS)
            return negated_errno();
        // A file system without RENAME_NOREPLACE: a hard link is just as
        // atomic for files; folders are checked first.
        struct stat status;
        if (::lstat(to.c_str(), &status) == 0)
            return -EEXIST;
        if (::lstat(from.c_str(), &status) != 0)
            return negated_errno();
        if (!S_ISDIR(status.st_mode))
        {
            if (::link(from.c_str(), to.c_str()) != 0)
                return negated_errno();
            return ::unlink(from.c_str()) == 0 ? 0 : negated_errno();
        }
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : negated_errno();
    }

    int32_t file_replace_durably(const std::string& staging, const std::string& target)
    {
        int32_t result = 0;
        // Never a wait: a pipe put at the staging name since it was written
        // would hold this open until someone wrote to it.
        const int fd = ::open(staging.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
        {
            result = errno == ENXIO ? -EINVAL : negated_errno();
            ::unlink(staging.c_str());  // a link in its place goes, never what it names
            return result;
        }
        struct stat status;
        result = regular_or_why(fd, status);
        // A player's 600 or 640 stays as it was at every rewrite.
        if (result == 0)
            take_on_mode_of(fd, status, target);
        // What was written reaches the disk before the rename publishes it,
        // its mode with it.
        if (result == 0 && ::fsync(fd) != 0)
            result = negated_errno();
        ::close(fd);
        if (result == -EISDIR || result == -EINVAL)
            return result;  // not a staging file of ours: left alone
        if (result == 0 && ::rename(staging.c_str(), target.c_str()) != 0)
            result = negated_errno();
        if (result != 0)
        {
            ::unlink(staging.c_str());
            return result;
        }
        // The rename itself reaches the disk only with its folder.
        const size_t slash = target.find_last_of('/');
        folder_sync(slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash));
        return 0;
    }

    int32_t folder_sync(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return negated_errno();
        const int32_t result = ::fsync(fd) == 0 ? 0 : negated_errno();
        ::close(fd);
        return result;
    }

    int32_t file_held_in_place(const std::string& path)
    {
        // One look at the entry itself, never through a link: the flags and
        // the mount that a rename of the name would meet.
        struct statx entry;
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &entry) != 0)
            return errno == ENOENT ? 0 : negated_errno();
        const uint64_t known = entry.stx_attributes_mask;
        if ((known & STATX_ATTR_IMMUTABLE) && (entry.stx_attributes & STATX_ATTR_IMMUTABLE))
            return -EPERM;
        if ((known & STATX_ATTR_APPEND) && (entry.stx_attributes & STATX_ATTR_APPEND))
            return -EPERM;
        if ((known & STATX_ATTR_MOUNT_ROOT) && (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT))
            return -EBUSY;
        return 0;
    }

    int32_t folder_changes_allowed(const std::string& path, std::string& why)
    {
        why.clear();
        struct statx folder;
        if (::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE, &folder) != 0)
        {
            const int32_t refused = negated_errno();
            why = error_text(refused);
            return refused;
        }
        const uint64_t known = folder.stx_attributes_mask;
        if ((known & STATX_ATTR_IMMUTABLE) && (folder.stx_attributes & STATX_ATTR_IMMUTABLE))
        {
            why = "it is immutable: no entry in it can be made, renamed or removed";
            return -EPERM;
        }
        if ((known & STATX_ATTR_APPEND) && (folder.stx_attributes & STATX_ATTR_APPEND))
        {
            why = "it is append-only: entries can be made in it, but none renamed or removed";
            return -EPERM;
        }
        // The process's own rights, as a change would meet them: a
        // read-only file system, or a folder it may not write into.
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        {
            const int32_t refused = negated_errno();
            why = refused == -EROFS ? "its file system is mounted read-only" : error_text(refused);
            return refused;
        }
        return 0;
    }

    // ---- the names the program makes for itself

    std::string entry_words(const std::string& path, LOOK look)
    {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0)
            return std::string();
        if (S_ISLNK(status.st_mode))
        {
            struct stat followed;
            const bool leads_somewhere = ::stat(path.c_str(), &followed) == 0;
            if (look == LOOK::THROUGH_LINKS && leads_somewhere)
                status = followed;
            else
            {
                char target[PATH_MAX];
                const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
                if (n <= 0)
                    return "a link";
                // A link to nothing is said as one: its target's name alone
                // would read as something that is there.
                return "a link to " + std::string(target, static_cast<size_t>(n)) +
                       (leads_somewhere ? "" : ", which does not exist");
            }
        }
        if (S_ISDIR(status.st_mode))
        {
            std::vector<std::string> names;
            if (folder_list(path, names) != 0)
                return "a folder that cannot be read";
            if (names.empty())
                return "an empty folder";
            return "a folder holding " + std::to_string(names.size()) + (names.size() == 1 ? " item" : " items");
        }
        const SPECIAL_FILE special = special_of(status.st_mode);
        if (special != SPECIAL_FILE::NONE)
            return special_file_words(special);
        return status.st_nlink > 1 ? "a file with another name elsewhere (a hard link)" : "a file";
    }

    std::string not_a_folder_words(const std::string& path, LOOK look)
    {
        const std::string what = entry_words(path, look);
        return path + (what.empty() ? " is missing" : " is " + what + ", not a folder");
    }

    std::string entry_words_then(const std::string& words)
    {
        return words.find(", which ") != std::string::npos ? words + "," : words;
    }

    namespace
    {
        // What is kept goes to the first free of base, "<base>-2"... that
        // put takes (-EEXIST or -ENOTEMPTY where one is taken).
        template <class PUT>
        int32_t put_at_free_name(const std::string& base, std::string& moved_to, PUT put)
        {
            for (int n = 1; n <= 1000; ++n)
            {
                // Appended part by part: GCC's -Wrestrict takes "-" +
                // std::to_string(n) inside one concatenation for an overlap.
                std::string candidate = base;
                if (n > 1)
                    candidate.append("-").append(std::to_string(n));
                const int32_t result = put(candidate);
                if (result == 0)
                    moved_to = candidate;
                if (result != -EEXIST && result != -ENOTEMPTY)
                    return result;
            }
            return -EEXIST;
        }

        int32_t move_aside(const std::string& path, std::string& moved_to)
        {
            return file_rename_to_free_name(path, moved_aside_name(path), moved_to);
        }
    }

    std::string moved_aside_name(const std::string& path)
    {
        return path + ".moved-aside";
    }

    std::string stood_where_words(const std::string& what, const std::string& purpose)
    {
        return entry_words_then(what) + " stood where " + purpose + " goes";
    }

    std::string deleted_words(const std::string& path, const std::string& why)
    {
        return "deleted " + path + (why.empty() ? std::string() : ": " + why);
    }

    std::string moved_aside_words(const std::string& path, const std::string& to, const std::string& why)
    {
        return "moved " + path + " aside to " + to + ": " + why;
    }

    std::string in_the_way_words(const std::string& standing, const std::string& purpose, int32_t refusal,
                                 NOT_DONE not_done)
    {
        return standing + ", in the way of " + purpose + ", and cannot be " +
               (not_done == NOT_DONE::SET_ASIDE ? "set aside: " : "cleared: ") + error_text(refusal);
    }

    int32_t file_rename_to_free_name(const std::string& from, const std::string& base, std::string& to)
    {
        return put_at_free_name(base, to, [&](const std::string& candidate) { return file_rename(from, candidate); });
    }

    std::string NAME_CLEARED::line(const std::string& path, const std::string& purpose) const
    {
        if (what.empty())
            return std::string();
        const std::string why = stood_where_words(what, purpose);
        return moved_to.empty() ? deleted_words(path, why) : moved_aside_words(path, moved_to, why);
    }

    std::string file_owner_and_mode(const std::string& path)
    {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0)
            return std::string();
        std::string owner;
        std::vector<char> buffer(16384);
        struct passwd entry;
        struct passwd* found = nullptr;
        if (::getpwuid_r(status.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
            *found->pw_name)
            owner = found->pw_name;
        else
            owner = "user " + std::to_string(status.st_uid);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned int>(status.st_mode & 07777));
        return "owned by " + owner + ", mode " + mode;
    }

    int32_t file_claim_name(const std::string& path, NAME_USE use, NAME_CLEARED& cleared)
    {
        cleared = NAME_CLEARED();
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0)
            return errno == ENOENT ? 0 : negated_errno();
        if (S_ISREG(status.st_mode) && use == NAME_USE::LOCK)
            return 0;
        const bool folder_name = use == NAME_USE::FOLDER || use == NAME_USE::FOLDER_ITSELF;
        if (S_ISDIR(status.st_mode) && folder_name)
            return 0;
        struct stat followed;
        if (S_ISLNK(status.st_mode) && use == NAME_USE::FOLDER && ::stat(path.c_str(), &followed) == 0 &&
            S_ISDIR(followed.st_mode))
            return 0;
        if (S_ISREG(status.st_mode) && use == NAME_USE::FILE && status.st_nlink <= 1)
        {
            // A file of its own stays, unless this process may not open it
            // for writing (another user's, as a run under sudo leaves it, or
            // one whose mode was taken away): left there, every write at the
            // name failed for good. The name and its folder are the user's,
            // so it can go where it cannot be opened. Decided by the
            // process's own rights, never by opening it; a read-only file
            // system or an immutable file leaves it as it is.
            if (file_writable(path))
                return 0;
            cleared.what = "a file " + file_owner_and_mode(path) + ", that cannot be opened for writing";
            return remove_tree(path);
        }
        cleared.what = entry_words(path);
        // Where a folder goes, a file may hold what someone wrote: it is
        // kept under another name, as a folder is where a file goes. An
        // empty one holds nothing to keep.
        if (S_ISREG(status.st_mode) && (folder_name || use == NAME_USE::SET_ASIDE) && status.st_size > 0)
            return move_aside(path, cleared.moved_to);
        if (!S_ISDIR(status.st_mode) || use == NAME_USE::SCRATCH)
            return remove_tree(path);
        // Where a file goes, a folder is somebody's: one that holds
        // anything is kept under another name.
        if (::rmdir(path.c_str()) == 0)
        {
            cleared.what = "an empty folder";
            return 0;
        }
        if (errno != ENOTEMPTY && errno != EEXIST)
            return negated_errno();
        return move_aside(path, cleared.moved_to);
    }

    int32_t file_keep_aside(const std::string& path, std::string& kept_at)
    {
        kept_at.clear();
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0)
            return negated_errno();
        if (!S_ISREG(status.st_mode))
            return -EINVAL;
        return put_at_free_name(moved_aside_name(path), kept_at, [&](const std::string& to) {
            return ::link(path.c_str(), to.c_str()) == 0 ? 0 : negated_errno();
        });
    }

    int32_t file_remove_tree(const std::string& path)
    {
        return remove_tree(path);
    }

    int32_t file_remove_empty_folder(const std::string& path)
    {
        return ::rmdir(path.c_str()) == 0 ? 0 : negated_errno();
    }

    bool file_writable(const std::string& path)
    {
        return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 || errno != EACCES;
    }

    int32_t file_copy(const std::string& from, const std::string& to)
    {
        if (file_exists(to))
            return -EEXIST;
        if (!file_exists(from))
            return -ENOENT;
        // A folder copied into itself would never end.
        if (to.size() > from.size() && to.compare(0, from.size(), from) == 0 && to[from.size()] == '/')
            return -EINVAL;
        const int32_t result = copy_tree(from, to);
        if (result != 0 && file_exists(to))
            remove_tree(to);
        return result;
    }

    int32_t file_move(const std::string& from, const std::string& to)
    {
        const int32_t result = file_rename(from, to);
        if (result != -EXDEV)
            return result;
        const int32_t copied = file_copy(from, to);
        if (copied != 0)
            return copied;
        // Both copies exist when the original cannot be removed: nothing is
        // lost, and the failure is reported.
        return remove_tree(from);
    }

    int32_t file_trash(const std::string& path)
    {
        if (!file_exists(path))
            return -ENOENT;
        const std::string trash = xdg_base("XDG_DATA_HOME", ".local/share") + "/Trash";
        int32_t result = folder_create_all(trash + "/files");
        if (result == 0)
            result = folder_create_all(trash + "/info");
        if (result != 0)
            return result;

        // Reserve a free name by creating its record exclusively.
        const std::string base = name_of(path);
        std::string name, record;
        int fd = -1;
        for (int n = 1; fd < 0 && n < 10000; ++n)
        {
            name = n == 1 ? base : base + "." + std::to_string(n);
            record = trash + "/info/" + name + ".trashinfo";
            if (file_exists(trash + "/files/" + name))
                continue;
            fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST)
                return negated_errno();
        }
        if (fd < 0)
            return -EEXIST;

        char date[32] = "";
        const time_t now = ::time(nullptr);
        struct tm local;
        if (::localtime_r(&now, &local))
            std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
        std::string absolute = path;
        if (absolute.empty() || absolute[0] != '/')
        {
            std::string here;
            current_folder(here);
            absolute = here + "/" + absolute;
        }
        const std::string info =
            "[Trash Info]\nPath=" + percent_encoded(absolute) + "\nDeletionDate=" + std::string(date) + "\n";
        uint64_t written = 0;
        result = file_write(fd, info.data(), info.size(), written);
        if (::close(fd) != 0 && result == 0)
            result = negated_errno();
        if (result == 0)
            result = file_move(path, trash + "/files/" + name);
        if (result != 0)
            ::unlink(record.c_str());
        return result;
    }

    int32_t file_system_space(const std::string& path, FILE_SYSTEM_SPACE& space)
    {
        struct statvfs volume;
        struct stat status;
        if (::statvfs(path.c_str(), &volume) != 0 || ::stat(path.c_str(), &status) != 0)
            return negated_errno();
        const uint64_t unit = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
        space.available = uint64_t{volume.f_bavail} * unit;
        space.id = static_cast<uint64_t>(status.st_dev);
        return 0;
    }

    int32_t file_set_mode(const std::string& path, uint32_t mode)
    {
        return ::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : negated_errno();
    }

    int32_t file_set_modified(const std::string& path, const timespec& when)
    {
        const timespec times[2] = {{0, UTIME_OMIT}, when};
        return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : negated_errno();
    }

    int32_t folder_list(const std::string& path, std::vector<std::string>& names)
    {
        names.clear();
        DIR* folder = ::opendir(path.c_str());
        if (!folder)
            return negated_errno();
        errno = 0;
        while (const dirent* entry = ::readdir(folder))
        {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
            errno = 0;
        }
        const int32_t result = errno != 0 ? negated_errno() : 0;
        ::closedir(folder);
        std::sort(names.begin(), names.end());
        return result;
    }

    // ---- the process and the user

    int32_t current_folder(std::string& path)
    {
        std::vector<char> buffer(PATH_MAX);
        while (!::getcwd(buffer.data(), buffer.size()))
        {
            if (errno != ERANGE)
                return negated_errno();
            buffer.resize(buffer.size() * 2);
        }
        path = buffer.data();
        return 0;
    }

    int32_t executable_path(std::string& path)
    {
        // The program file of a running process does not change, so the
        // kernel's link is read once; every folder look-up starts here.
        struct FOUND
        {
            int32_t result = 0;
            std::string path;
        };
        static const FOUND found = [] {
            FOUND read;
            std::vector<char> buffer(PATH_MAX);
            for (;;)
            {
                const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
                if (n < 0)
                {
                    read.result = negated_errno();
                    return read;
                }
                if (static_cast<size_t>(n) < buffer.size())
                {
                    read.path.assign(buffer.data(), static_cast<size_t>(n));
                    return read;
                }
                buffer.resize(buffer.size() * 2);
            }
        }();
        if (found.result == 0)
            path = found.path;
        return found.result;
    }

    std::string machine_name()
    {
        char name[HOST_NAME_MAX + 1] = "";
        if (::gethostname(name, sizeof name) != 0)
            return std::string();
        name[HOST_NAME_MAX] = 0;
        return name;
    }

    std::string home_folder()
    {
        const char* home = std::getenv("HOME");
        if (home && *home)
            return home;
        std::vector<char> buffer(16384);
        struct passwd entry;
        struct passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            return found->pw_dir;
        return "/";
    }

    int32_t user_folder(USER_FOLDER which, bool create, std::string& path)
    {
        switch (which)
        {
        case USER_FOLDER::CACHE:
            path = xdg_base("XDG_CACHE_HOME", ".cache");
            break;
        case USER_FOLDER::DOCUMENTS:
            path = xdg_user_dir("XDG_DOCUMENTS_DIR", "Documents");
            break;
        case USER_FOLDER::LOGS:
            path = xdg_base("XDG_STATE_HOME", ".local/state") + "/log";
            break;
        case USER_FOLDER::PICTURES:
            path = xdg_user_dir("XDG_PICTURES_DIR", "Pictures");
            break;
        case USER_FOLDER::PREFERENCES:
            path = xdg_base("XDG_CONFIG_HOME", ".config");
            break;
        case USER_FOLDER::SHARED_DOCUMENTS:
            path = xdg_base("XDG_DATA_HOME", ".local/share");
            break;
        case USER_FOLDER::TEMPORARY:
            path = absolute_from_environment("TMPDIR");
            if (path.empty())
                path = "/tmp";
            break;
        }
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (!create)
            return 0;
        return folder_create_all(path);
    }
}

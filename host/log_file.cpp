// The bounded, append-only log file.
#include "host/log_file.h"

#include "host/files.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host
{
    namespace
    {
        int32_t negated_errno()
        {
            return errno > 0 ? -errno : -EIO;
        }
    }

    LOG_FILE::~LOG_FILE()
    {
        close();
    }

    int32_t LOG_FILE::open(const std::string& path, uint64_t file_limit)
    {
        close();
        file_path = path;
        limit = file_limit ? file_limit : DEFAULT_LIMIT;
        rotation_stuck = false;
        rotation_failure = 0;
        const int32_t result = open_file();
        if (result == 0 && size >= limit)
            return rotate();
        return result;
    }

    int32_t LOG_FILE::open_file()
    {
        // Never followed through a link, and non-blocking, so that a pipe
        // put in its place cannot hold the program at the open; it changes
        // nothing for a regular file.
        constexpr int FLAGS = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        struct stat status;
        in_the_way_words.clear();
        for (int attempt = 0;; ++attempt)
        {
            fd = ::open(file_path.c_str(), FLAGS, 0600);
            int32_t refused = 0;
            if (fd < 0)
                refused = errno == ENXIO ? -EINVAL : negated_errno();
            else if (::fstat(fd, &status) != 0)
                refused = negated_errno();
            else if (!S_ISREG(status.st_mode))
                refused = -EINVAL;
            else if (status.st_nlink > 1)
                refused = -EMLINK;  // a hard link to a file elsewhere: the lines would land in it
            if (refused == 0)
                break;
            close();
            // The log's name is the program's own: a link, a pipe, a
            // folder, a hard link or a file this process may not open for
            // writing (another user's, as a run under sudo leaves it) there
            // goes (a link's target and a hard link's other name stay as
            // they are; a folder that holds anything is moved aside), and a
            // new file is begun.
            const bool in_the_way = refused == -ELOOP || refused == -EISDIR || refused == -EINVAL ||
                                    refused == -EMLINK || refused == -EACCES;
            if (attempt > 0 || !in_the_way)
                return refused;
            NAME_CLEARED gone;
            const int32_t cleared = file_claim_name(file_path, NAME_USE::FILE, gone);
            if (cleared != 0)
            {
                in_the_way_words = gone.what;
                return cleared;
            }
            const std::string line = gone.line(file_path, "the log file");
            if (!line.empty())
                cleared_lines += line + "\n";
        }
        size = static_cast<uint64_t>(status.st_size);
        return 0;
    }

    std::string LOG_FILE::take_cleared()
    {
        return std::exchange(cleared_lines, std::string());
    }

    void LOG_FILE::close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        size = 0;
    }

    int32_t LOG_FILE::rotate()
    {
        close();
        const std::string older = older_path();
        // The older file goes first: a rename never replaces here. Its name
        // is the program's own as well: a folder there that holds anything
        // is moved aside (left there, the log grew past its bound at every
        // start), a link goes and never what it names.
        NAME_CLEARED gone;
        int32_t failed = file_claim_name(older, NAME_USE::FILE, gone);
        if (failed == 0)
        {
            const std::string line = gone.line(older, "the log file's older copy");
            if (!line.empty())
                cleared_lines += line + "\n";
            failed = file_remove(older);
        }
        std::string failed_path = older;
        if (failed == 0 || failed == -ENOENT)
        {
            failed = file_rename(file_path, older);
            failed_path = file_path;
        }
        if (failed != 0 && failed != -ENOENT)
        {
            // The run's lines matter more than the bound: they go on in
            // the file as it is, and the next line does not try again.
            rotation_stuck = true;
            rotation_failure = failed;
            rotation_failure_path = failed_path;
        }
        return open_file();
    }

    int32_t LOG_FILE::take_rotation_failure(std::string& path)
    {
        path = rotation_failure_path;
        return std::exchange(rotation_failure, 0);
    }

    int32_t LOG_FILE::append(const char* text, size_t length)
    {
        if (!text || length == 0)
            return 0;
        if (fd < 0)
        {
            if (file_path.empty())
                return -EBADF;
            const int32_t reopened = open_file();
            if (reopened != 0)
                return reopened;
        }
        if (size > 0 && size + length > limit && !rotation_stuck)
        {
            const int32_t rotated = rotate();
            if (rotated != 0)
                return rotated;
        }
        uint64_t done = 0;
        const int32_t result = file_write(fd, text, length, done);
        size += done;
        return result;
    }

    size_t mark_control_characters(char* text, size_t length)
    {
        size_t out = 0;
        for (size_t i = 0; i < length; ++i)
        {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                text[out++] = '?';
            else if (c == 0xC2 && i + 1 < length && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                     static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            {
                text[out++] = '?';
                ++i;
            }
            else
                text[out++] = text[i];
        }
        return out;
    }

    std::string mark_control_characters(std::string text)
    {
        text.resize(mark_control_characters(text.data(), text.size()));
        return text;
    }

    std::string error_text(int32_t result)
    {
        if (result == 0)
            return "no error";
        char buffer[256];
        // The GNU form answers a pointer that may or may not be the buffer.
        const char* text = strerror_r(result < 0 ? -result : result, buffer, sizeof buffer);
        return text ? text : "unknown error";
    }
}

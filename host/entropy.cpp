// Kernel randomness: getrandom, falling back to /dev/urandom.
#include "host/entropy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace host
{
    namespace
    {
        // Fills a buffer with kernel randomness, looping because a call may give fewer bytes than
        // asked or be interrupted by a signal. fill_random_bytes turns to read_urandom only where
        // getrandom does not exist (ENOSYS), and only for the bytes still lacking. On false the
        // buffer may be partly filled.
        bool read_urandom(unsigned char* bytes, size_t size)
        {
            const int file = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
            if (file < 0)
                return false;
            size_t done = 0;
            while (done < size)
            {
                const ssize_t got = read(file, bytes + done, size - done);
                if (got > 0)
                    done += static_cast<size_t>(got);
                else if (got == 0 || errno != EINTR)
                    break;
            }
            close(file);
            // An end of file or a read error leaves done short of size, which makes this false.
            return done == size;
        }
    }

    bool fill_random_bytes(void* data, size_t size)
    {
        auto* bytes = static_cast<unsigned char*>(data);
        size_t done = 0;
        while (done < size)
        {
            const ssize_t got = getrandom(bytes + done, size - done, 0);
            if (got > 0)
                done += static_cast<size_t>(got);
            else if (got < 0 && errno == EINTR)
                continue;
            else if (got < 0 && errno == ENOSYS)
                return read_urandom(bytes + done, size - done);
            else
                return false;
        }
        return true;
    }
}

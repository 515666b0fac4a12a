// Files and folders on the local file system, by absolute path (UTF-8
// bytes) or by open descriptor, in place of the original platform's file
// references and forks.
//
// Promises: every operation returns 0 or a negated errno; reads and writes
// move the whole count (any size, retrying after interruptions and partial
// transfers) unless the end of the file or an error stops them, and say
// how much moved either way.
#pragma once

#include <cstdint>

namespace host
{
    // Reads up to count bytes at the current position. done is what was
    // read; fewer than count with result 0 means the end of the file.
    int32_t file_read(int fd, void* buffer, uint64_t count, uint64_t& done);
    // Writes count bytes at the current position (the end in append mode).
    // done is what was written, also on failure.
    int32_t file_write(int fd, const void* buffer, uint64_t count, uint64_t& done);
    int32_t file_size(int fd, int64_t& size);
    int32_t file_tell(int fd, int64_t& position);
    // From the start of the file.
    int32_t file_seek(int fd, int64_t position);
    // Closes; a failure to close is not reported.
    void file_close(int fd);
}

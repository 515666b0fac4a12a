// An advisory lock on a file that a process holds for as long as it keeps
// the descriptor open, in place of the original platform's one-instance
// check. The kernel lets the lock go when the process ends, however it
// ends (a crash, SIGKILL): nothing has to be deleted, and a lock file left
// behind never blocks the next start.
//
// Promises: the file is made where it is missing (mode 0600) and never
// followed through a link; its content is never read or changed. Anything
// but a regular file at its name (a link, a folder, a pipe, a socket, a
// device) is cleared as the program's own name (file_claim_name), and
// said through cleared; a regular file there is never deleted. The
// descriptor is closed on exec, so a program started by the holder does
// not hold the lock. Failures are negated errno values.
#pragma once

#include "host/files.h"

#include <cstdint>
#include <string>

namespace host
{
    // Takes the exclusive lock on the file at path without waiting. 0 with
    // fd open and the lock held; -EWOULDBLOCK when another open description
    // of the file holds it (fd is then -1), any other negated errno when
    // the file cannot be made or opened. cleared (when given) tells what
    // stood in the file's place and went, also when the lock failed.
    int32_t file_lock_try(const std::string& path, int& fd, NAME_CLEARED* cleared = nullptr);
    // Lets the lock go and closes fd.
    void file_lock_release(int fd);
}

// Writing inside a folder held open by descriptor, for unpacking outside
// data into a folder tree without ever leaving it.
//
// Promises: every operation returns 0 or a negated errno. A name is one
// plain name of the folder it is given with: "", ".", ".." and names holding
// '/' fail with -EINVAL. Nothing here follows a symbolic link below the
// folder first opened: a link where a folder or a file is expected fails
// (-ELOOP or -ENOTDIR), so a link planted in the tree never redirects a
// write. Descriptors are close-on-exec; close them with file_close.
#pragma once

#include <cstdint>
#include <string>

namespace host
{
    // Opens the folder at path (links in the path itself are followed: the
    // caller chose it).
    int32_t folder_open(const std::string& path, int& fd);

    // Opens the sub-folder name of folder; with create, makes it first
    // (mode 0777 less the umask) when nothing of that name exists.
    int32_t folder_open_in(int folder, const char* name, bool create, int& fd);

    // Creates the file name in folder, open for writing, with mode (less
    // the umask); -EEXIST when anything of that name exists.
    int32_t file_create_in(int folder, const char* name, uint32_t mode, int& fd);

    // Removes the file or link name of folder; a folder is never removed
    // (-EISDIR).
    int32_t file_remove_in(int folder, const char* name);

    // Sets the permission bits of an open file, whatever the umask.
    int32_t descriptor_set_mode(int fd, uint32_t mode);

    // Gives the regular file name of folder the execute permission wherever
    // it has the read permission (owner, group, others), and the owner's
    // always; set-id bits are cleared. The modes before and after go to
    // old_mode and new_mode. A link is never followed (-ELOOP); anything
    // but a regular file is -EINVAL, and a file with other names (hard
    // links), whose mode it shares with them, -EMLINK.
    int32_t file_make_executable_in(int folder, const char* name, uint32_t& old_mode, uint32_t& new_mode);

    // Makes everything written to the file system that holds the open
    // folder reach the disk: the files' data, their names in their folders
    // and their modes, and whatever else waits to be written there. A
    // failure to write anything back since the folder was opened is
    // reported.
    int32_t file_system_sync(int folder);
}

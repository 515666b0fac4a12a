// File and path helpers of the porting layer: splitting a path into drive,
// folder, name and extension, whole-file read and write, presence tests,
// and path operations on STRING. '/' and '\' both separate folders.
#pragma once

#include "hxlibs/hxmigration/generic/wrapped_string.h"

#include <cstddef>
#include <cstdint>

namespace HXMIGRATION
{
    // Splits path into drive ("X:"), folder (ending with its last
    // separator), file name and extension (from the last '.' of the name to
    // the end of the path; a ':' after the drive starts the extension when
    // no '.' precedes it). The four parts always give back the path. Any
    // buffer may be null; a part longer than its capacity is cut and still
    // NUL-terminated. A null path splits as the empty path.
    void _splitpath_s(const char* path, char* drive, size_t drive_capacity, char* folder, size_t folder_capacity,
                      char* name, size_t name_capacity, char* extension, size_t extension_capacity);

    // Bits of extract's parts argument.
    enum : uint32_t
    {
        PATH_FOLDER = 1,  // drive and folder
        PATH_NAME = 2,
        PATH_EXTENSION = 4
    };

    // The selected parts in path order; parts may be of any length.
    STRING extract(const STRING& path, uint32_t parts);
    // The file name and extension.
    STRING remove_path(const STRING& path);
    // Position of b inside a, ignoring ASCII case and the kind of slash; -1
    // when absent or when a is empty, 0 for an empty b.
    int32_t compare_paths(const STRING& a, const STRING& b);

    // Every open here takes only a regular file (links followed) and never
    // waits: a folder, pipe, socket or device is a file that cannot be
    // opened, and is left as it is.

    // The file opens for reading.
    bool file_exists(const char* path);
    // The file exists and opens for reading and writing; creates nothing.
    bool file_writeable(const char* path);

    // The whole file in a new array (free it with delete[]), its size
    // through size when given. Null, size untouched, when the file cannot
    // be opened or measured or is not a regular file, or memory runs out.
    // Bytes that cannot be read are zero.
    unsigned char* load_binary(const char* path, size_t* size);
    // Creates or truncates the file and writes the bytes; reports nothing.
    void save_binary(const char* path, const void* data, size_t size);
}

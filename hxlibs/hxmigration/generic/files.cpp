// File and path helpers of the porting layer.
#include "hxlibs/hxmigration/generic/files.h"

#include "host/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace HXMIGRATION
{
    namespace
    {
        // Offsets into the path: drive [0, stretch), folder [stretch, name),
        // name [name, extension), extension [extension, length).
        struct PATH_SPLIT
        {
            // The offsets satisfy stretch <= name <= extension <= length, so the parts touch
            // without gaps and no length computed from them goes below zero. All zeros describe a
            // null path.
            size_t stretch = 0, name = 0, extension = 0, length = 0;
        };

        bool is_separator(char c)
        {
            return c == '/' || c == '\\';
        }

        // Splits by scanning backwards twice, first for the extension and then for the folder. For
        // "C:\a.b\file.txt" the offsets are stretch 2, name 7, extension 11 and length 15.
        PATH_SPLIT split_path(const char* path)
        {
            PATH_SPLIT split;
            if (!path)
                return split;
            split.length = std::strlen(path);
            // The first character is tested before the second is read, so an empty path is not
            // read past its end. Any character before the ':' counts as a drive.
            if (path[0] != '\0' && path[1] == ':')
                split.stretch = 2;

            size_t end = split.stretch;
            while (path[end] != '\0' && path[end] != ':')
                ++end;

            // Without a '.' the extension starts at end, so it is empty unless a ':' stopped the
            // scan. A name such as ".profile" is all extension, with an empty name.
            split.extension = end;
            for (size_t i = end; i > split.stretch; --i)
            {
                char c = path[i - 1];
                if (c == '.')
                {
                    split.extension = i - 1;
                    break;
                }
                // Stopping at the separator keeps a '.' in a folder name, as in "a.b/file", from
                // being taken for the extension.
                if (is_separator(c))
                    break;
            }

            split.name = split.stretch;
            // The search starts at the extension, not at the end of the path, so separators behind
            // a ':' stay in the extension: "ab:c/d" splits into "ab" and ":c/d".
            for (size_t i = split.extension; i > split.stretch; --i)
            {
                if (is_separator(path[i - 1]))
                {
                    split.name = i;
                    break;
                }
            }
            return split;
        }

        void copy_part(char* buffer, size_t capacity, const char* from, size_t count)
        {
            // A capacity of 0 has to leave here, as capacity - 1 would wrap to a huge size. With
            // capacity 4, "file" is stored as "fil" and a NUL.
            if (!buffer || capacity == 0)
                return;
            count = std::min(count, capacity - 1);
            if (count > 0)
                std::memcpy(buffer, from, count);
            buffer[count] = '\0';
        }

        std::string normalised(const STRING& path)
        {
            std::string text = toupper(path);
            std::replace(text.begin(), text.end(), '\\', '/');
            return text;
        }
    }

    void _splitpath_s(const char* path, char* drive, size_t drive_capacity, char* folder, size_t folder_capacity,
                      char* name, size_t name_capacity, char* extension, size_t extension_capacity)
    {
        PATH_SPLIT split = split_path(path);
        // A null path has all offsets 0, and the empty string gives the pointer sums below
        // something valid to start from.
        const char* text = path ? path : "";
        copy_part(drive, drive_capacity, text, split.stretch);
        copy_part(folder, folder_capacity, text + split.stretch, split.name - split.stretch);
        copy_part(name, name_capacity, text + split.name, split.extension - split.name);
        copy_part(extension, extension_capacity, text + split.extension, split.length - split.extension);
    }

    STRING extract(const STRING& path, uint32_t parts)
    {
        const char* text = path.c_str();
        PATH_SPLIT split = split_path(text);
        STRING result;
        // The folder part starts at offset 0, so it includes the drive.
        if (parts & PATH_FOLDER)
            result.append(text, split.name);
        if (parts & PATH_NAME)
            result.append(text + split.name, split.extension - split.name);
        if (parts & PATH_EXTENSION)
            result.append(text + split.extension, split.length - split.extension);
        return result;
    }

    STRING remove_path(const STRING& path)
    {
        return extract(path, PATH_NAME | PATH_EXTENSION);
    }

    int32_t compare_paths(const STRING& a, const STRING& b)
    {
        // Tested first because searching an empty text for an empty one would give 0, not -1.
        if (a.size() == 0)
            return -1;
        // Both sides are normalised the same way: "maps/" is found in "Data\Maps\a" at 5.
        size_t at = normalised(a).find(normalised(b));
        return at == std::string::npos || at > INT32_MAX ? -1 : static_cast<int32_t>(at);
    }

    // Only a regular file opens, and a pipe in its place is never waited
    // on: a folder, pipe, socket or device is a file that is not there.
    static FILE* open_file(const char* path, const char* mode)
    {
        // Null is what a null path returns, and the callers below take it as a failed open.
        FILE* file = nullptr;
        if (path)
            host::file_open_stream(path, mode, file);
        return file;
    }

    static bool opens(const char* path, const char* mode)
    {
        FILE* file = open_file(path, mode);
        if (!file)
            return false;
        std::fclose(file);
        return true;
    }

    bool file_exists(const char* path)
    {
        return opens(path, "rb");
    }

    bool file_writeable(const char* path)
    {
        // "rb+" neither creates a missing file nor truncates an existing one, so asking leaves the
        // contents alone.
        return opens(path, "rb+");
    }

    unsigned char* load_binary(const char* path, size_t* size)
    {
        FILE* file = open_file(path, "rb");
        if (!file)
            return nullptr;
        // The size comes from the open file itself.
        if (fseeko(file, 0, SEEK_END) != 0)
        {
            std::fclose(file);
            return nullptr;
        }
        off_t end = ftello(file);
        // Rejects a failed measurement and a file too large for size_t. The seek back to the start
        // must succeed too, or the read would begin at the end.
        if (end < 0 || static_cast<uint64_t>(end) > SIZE_MAX || fseeko(file, 0, SEEK_SET) != 0)
        {
            std::fclose(file);
            return nullptr;
        }
        // An empty file still gets a one-byte array, so it is told apart from a failure, which
        // returns null.
        size_t count = static_cast<size_t>(end);
        // Zero-initialised, so a file that shrank since it was measured
        // leaves zeros rather than stale heap bytes.
        unsigned char* bytes = new (std::nothrow) unsigned char[count ? count : 1]();
        if (!bytes)
        {
            std::fclose(file);
            return nullptr;
        }
        if (count > 0)
            (void)std::fread(bytes, 1, count, file);
        std::fclose(file);
        // This is the measured size, even when the read delivered fewer bytes.
        if (size)
            *size = count;
        return bytes;
    }

    void save_binary(const char* path, const void* data, size_t size)
    {
        // Opening with "wb" already empties the file, so a size of 0 or null data leaves an empty
        // file behind.
        FILE* file = open_file(path, "wb");
        if (!file)
            return;
        if (size > 0 && data)
            (void)std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

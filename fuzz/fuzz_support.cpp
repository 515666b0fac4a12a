// The fuzz targets' shared set-up and checks.
#include "fuzz/fuzz_support.h"

#include "tarn_libs/platform/code/data_file.h"
#include "testing/test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace hx_fuzz
{
    const std::string& set_up()
    {
        // The initialiser of a static local runs on the first call only, and later calls return
        // the same string. That is why scratch() can simply call set_up().
        static const std::string folder = [] {
            hx_testing::set_up_temp_home();
            // Data files with the smallest cache: reads cross its refills,
            // and a run does not allocate half a megabyte per file opened.
            DATA_FILE::default_cache_sz = DATA_FILE::MIN_CACHE_SIZE;
            // Needs the temporary home to exist already. The canonical form has no symbolic links
            // or dot parts, so every path built on it is a resolved one.
            const std::string root = fs::canonical(hx_testing::temp_home()).string();
            fs::create_directories(root + "/install/bin");
            fs::create_directories(root + "/install/data");
            DISK_MANAGER::set_base_folder_for_tests((root + "/install/bin").c_str());
            // Lies beside the install folder, not within it, so files written under install do not
            // show up in a listing of the scratch folder.
            fs::create_directories(root + "/scratch");
            return root + "/scratch";
        }();
        return folder;
    }

    const std::string& scratch()
    {
        return set_up();
    }

    std::string write_input(const char* name, const uint8_t* data, size_t size)
    {
        const std::string path = scratch() + "/" + name;
        write_file(path, data, size);
        return path;
    }

    void write_file(const std::string& path, const void* data, size_t size)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        // The tests run in order: open, write, close. An empty input skips fwrite, so data may be
        // null then and the file is still created or truncated. The result of fclose counts
        // because buffered bytes may reach the disk only at that point.
        if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0)
            fail("cannot write a file", path);
    }

    std::string read_file(const std::string& path)
    {
        std::string bytes;
        if (FILE* file = std::fopen(path.c_str(), "rb"))
        {
            char buffer[4096];
            // Stops when fread returns 0, at the end of the file or on an error, so a failed read
            // gives the bytes collected so far.
            for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                bytes.append(buffer, got);
            std::fclose(file);
        }
        return bytes;
    }

    DISK_MANAGER folder_at(const std::string& path)
    {
        DISK_MANAGER folder;
        if (!folder.set_path(path.c_str()))
            fail("cannot stand in folder", path);
        return folder;
    }

    std::string fresh_folder(const char* name)
    {
        const std::string path = scratch() + "/" + name;
        std::error_code ignored;
        // The error code keeps this call from throwing; create_directory below has none and throws
        // if the folder cannot be made.
        fs::remove_all(path, ignored);
        fs::create_directory(path);
        return path;
    }

    std::string list_tree(const std::string& root)
    {
        std::vector<std::string> names;
        std::error_code error;
        // A root that cannot be opened gives an empty listing, and an error along the way ends the
        // walk with the names found up to then.
        for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error))
        {
            // One line per name: a name may hold a line break or any other
            // control character, shown escaped.
            std::string name;
            for (const char c : it->path().lexically_relative(root).string())
            {
                // The cast matters where char is signed: bytes from 0x80 up would be negative and
                // count as control characters. The backslash is escaped as well, so a line break,
                // shown as \x0a, differs from a name that really contains those four characters.
                if (static_cast<unsigned char>(c) < 0x20 || c == '\\')
                {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
                    name += escaped;
                }
                else
                    name += c;
            }
            if (it->is_symlink())
                name += " -> " + fs::read_symlink(it->path(), error).string();
            names.push_back(name);
        }
        // Directory order is unspecified, and callers compare two listings as whole strings. Only
        // names and link targets take part, not file contents.
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& name : names)
            text += name + "\n";
        return text;
    }

    void fail(const char* what, const std::string& detail)
    {
        std::fprintf(stderr, "fuzz check failed: %s: %s\n", what, detail.c_str());
        std::abort();
    }
}

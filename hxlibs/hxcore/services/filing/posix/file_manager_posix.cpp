// Path conversions of the POSIX filing layer and the special-item table.
#include "hxlibs/hxcore/services/filing/posix/file_manager_posix.h"

#include "hxlibs/hxcore/generic/strings/utf8_strings.h"
#include "hxlibs/hxcore/services/filing/posix/file_item_posix.h"

#include <cerrno>
#include <vector>

namespace HXCORE
{
    namespace
    {
        // An absolute path with "", "." and ".." steps resolved in the text
        // (never above "/"), without a trailing '/'.
        std::string normalised(const std::string& absolute)
        {
            // "/a/./b//../c" is cut into "", "a", ".", "b", "", ".." and "c". The list grows to a,
            // b, loses b at "..", gains c, and the result is "/a/c". No step looks at the disk, so
            // ".." after a symbolic link drops the link's name and doesn't go to the parent of its
            // target.
            std::vector<std::string> parts;
            size_t start = 0;
            while (start <= absolute.size())
            {
                size_t end = absolute.find('/', start);
                if (end == std::string::npos)
                    end = absolute.size();
                const std::string part = absolute.substr(start, end - start);
                if (part == "..")
                {
                    // With nothing left to drop, ".." is ignored: "/../x" gives "/x".
                    if (!parts.empty())
                        parts.pop_back();
                }
                else if (!part.empty() && part != ".")
                    parts.push_back(part);
                start = end + 1;
            }
            // The loop below would give an empty string for the root, so it is answered here.
            if (parts.empty())
                return "/";
            std::string out;
            for (const std::string& part : parts)
                out += "/" + part;
            return out;
        }
    }

    std::string FILE_MANAGER_POSIX::join(const std::string& folder, const std::string& name)
    {
        // The root already ends in '/'; without this case its children would come out as "//name".
        return folder == "/" ? "/" + name : folder + "/" + name;
    }

    RESULT FILE_MANAGER_POSIX::get_native_from_path(const FILE_PATH& path, std::string& out)
    {
        std::string text = to_utf8(path.as_string());
        // An empty path is refused here, since joined to the current folder below it would name
        // that folder. A zero unit would end the path early for system calls that take C strings.
        if (text.empty() || text.find('\0') != std::string::npos)
            return RESULT(1);
        if (text[0] != '/')
        {
            std::string here;
            if (host::current_folder(here) != 0)
                return RESULT(1);
            text = here + "/" + text;
        }
        // The text must be absolute by now, because the normalised form always starts with '/' and
        // would turn a relative path into one from the root.
        std::string native = normalised(text);
        if (!host::file_exists(native))
        {
            // "name." is how a file without extension is written; the object
            // on disk is "name".
            const size_t slash = native.find_last_of('/');
            // A '/' is always found in a normalised path. For the root itself the last step is
            // empty, so the size test below refuses it.
            const std::string last = native.substr(slash + 1);
            if (last.size() < 2 || last == ".." || last.back() != '.')
                return RESULT(1);
            // Only one '.' is dropped: "/d/readme." is tried as "/d/readme", and "/d/a.." as
            // "/d/a.". The exact spelling was tried first, so an existing "readme." wins.
            native.pop_back();
            if (!host::file_exists(native))
                return RESULT(1);
        }
        out = native;
        return RESULT(0);
    }

    RESULT FILE_MANAGER_POSIX::get_path_from_native(const std::string& native, FILE_PATH& out)
    {
        host::FILE_STATUS status;
        if (native.empty() || host::file_status(native, status) != 0)
            return RESULT(1);
        // The kind found on disk decides the cleaning, not the look of the name, so a folder named
        // "a.b" is still a container.
        out = FILE_PATH(from_utf8(native), status.kind == host::FILE_KIND::DIRECTORY
                                               ? FILE_PATH::CONTAINER_TYPE_CONTAINER
                                               : FILE_PATH::CONTAINER_TYPE_FILE);
        return RESULT(0);
    }

    bool FILE_MANAGER_POSIX::get_child_text(const FILE_NAME& name, const FILE_TYPE& type, std::string& out)
    {
        STRING combined;
        FILE_PATH::combine_name_and_type(name, type, combined);
        std::string text = to_utf8(combined);
        // The '.' goes before the checks below, so that they see the final text: a combined ".."
        // becomes "." and is refused, and a lone "." becomes empty and is refused too.
        if (type == FILE_TYPE_NONE && !text.empty() && text.back() == '.')
            text.pop_back();
        if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos ||
            text.find('\0') != std::string::npos)
            return false;
        out = text;
        return true;
    }

    RESULT FILE_MANAGER_POSIX::get_native_for_item(const std::string& parent, const FILE_NAME& name,
                                                   const FILE_TYPE& type, std::string& out)
    {
        std::string child;
        if (!get_child_text(name, type, child))
            return RESULT(-EINVAL);
        // A file literally named "name." is found before "name".
        if (type == FILE_TYPE_NONE && host::file_exists(join(parent, child + ".")))
            child += ".";
        // The child text holds no '/' and is not "..", so the joined path stays directly under the
        // parent. out is written only once the object is known to exist.
        const std::string native = join(parent, child);
        if (!host::file_exists(native))
            return RESULT(-ENOENT);
        out = native;
        return RESULT(0);
    }

    RESULT FILE_MANAGER_POSIX::find_and_register_folder(host::USER_FOLDER folder, const SYMBOL& key)
    {
        std::string path;
        // On failure nothing is registered, and whatever the key held before stays.
        const int32_t result = host::user_folder(folder, true, path);
        if (result != 0)
            return RESULT(result);
        register_special_item(key, FILE_ITEM_POSIX::create_native(path));
        return RESULT(0);
    }

    void FILE_MANAGER_BASE::register_special_item(const SYMBOL& key, const FILE_ITEM::ITEM& item)
    {
        // Without a table the call does nothing and reports nothing. With one, an item already
        // under the key is replaced.
        if (special_items)
            (*special_items)[key] = item;
    }

    FILE_ITEM::ITEM FILE_MANAGER_BASE::get_special_item(const SYMBOL& key)
    {
        // The [] of std::map inserts missing keys, so even a lookup may change the table and needs
        // the same locking as a write if threads share it.
        return special_items ? (*special_items)[key] : FILE_ITEM::ITEM();
    }
}

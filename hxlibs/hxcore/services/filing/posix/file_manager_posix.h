// The POSIX part of the file manager: the conversions between filing
// paths, child names and native paths (absolute UTF-8 bytes), and the
// registration of the user's standard folders.
#pragma once

#include "host/files.h"
#include "hxlibs/hxcore/generic/filing/file_item.h"
#include "hxlibs/hxcore/generic/strings/symbol.h"

#include <map>
#include <string>

namespace HXCORE
{
    class FILE_MANAGER_BASE
    {
    public:
        FILE_ITEM::ITEM get_root_item() const { return root_item; }
        // Between initialisation and shut-down only (the table exists).
        void register_special_item(const SYMBOL& key, const FILE_ITEM::ITEM& item);
        // The item under key; a key never registered is entered with a null
        // item, and null is returned.
        FILE_ITEM::ITEM get_special_item(const SYMBOL& key);

    protected:
        FILE_ITEM::ITEM root_item;
        std::map<SYMBOL, FILE_ITEM::ITEM>* special_items = nullptr;
    };

    class FILE_MANAGER_POSIX : public FILE_MANAGER_BASE
    {
    public:
        // The native path of what exists at path: a relative path is taken
        // from the current folder, "." and ".." steps are resolved in the
        // text, and a file path "name." finds "name" unless a "name." exists.
        // 0, or 1 when nothing exists there.
        static RESULT get_native_from_path(const FILE_PATH& path, std::string& out);
        // The filing path of an existing native path: cleaned as a container
        // for a folder and as a file otherwise. 1 (out untouched) when
        // nothing exists there.
        static RESULT get_path_from_native(const std::string& native, FILE_PATH& out);
        // The native path of the existing child name+type of a folder; a
        // negated errno (-ENOENT for a missing child, -EINVAL for a name that
        // is no single child name).
        static RESULT get_native_for_item(const std::string& parent, const FILE_NAME& name, const FILE_TYPE& type,
                                          std::string& out);
        // The text that names the child name+type on disk: the combined name
        // and type, without the '.' of FILE_TYPE_NONE. False for a name that
        // is no single child name.
        static bool get_child_text(const FILE_NAME& name, const FILE_TYPE& type, std::string& out);
        static std::string join(const std::string& folder, const std::string& name);

        // Finds (and creates when missing) one of the user's folders and
        // registers an item on it under key; the error otherwise.
        RESULT find_and_register_folder(host::USER_FOLDER folder, const SYMBOL& key);
    };
}

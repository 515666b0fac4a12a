// The file manager's start-up: root item, application folder, the user's
// folders.
#include "hxlibs/hxcore/generic/filing/file_manager.h"

#include "hxlibs/hxcore/services/filing/posix/file_item_posix.h"

namespace HXCORE
{
    const SYMBOL SPECIAL_ITEM_APPLICATION_ROOT("application_root");
    const SYMBOL SPECIAL_ITEM_WORKING_ROOT("working_root");
    const SYMBOL SPECIAL_ITEM_CACHE_ROOT("cache_root");
    const SYMBOL SPECIAL_ITEM_DOCUMENTS_ROOT("documents_root");
    const SYMBOL SPECIAL_ITEM_LOGS_ROOT("logs_root");
    const SYMBOL SPECIAL_ITEM_PICTURES_ROOT("pictures_root");
    const SYMBOL SPECIAL_ITEM_PREFERENCES_ROOT("preferences_root");
    const SYMBOL SPECIAL_ITEM_SHARED_DOCUMENTS_ROOT("shared_documents_root");
    const SYMBOL SPECIAL_ITEM_TEMPORARY_FILES_ROOT("temporary_root");

    FILE_MANAGER::~FILE_MANAGER() { delete special_items; }

    RESULT FILE_MANAGER::do_initialisation()
    {
        if (!special_items)
            special_items = new std::map<SYMBOL, FILE_ITEM::ITEM>();

        // No data fork to name on this system: that step cannot fail.
        root_item = FILE_ITEM_POSIX::create(FILE_PATH::ROOT_PATH);
        RESULT result(root_item ? 0 : 1);

        // The application's folder is the one that holds the executable.
        RESULT special(1);
        std::string executable;
        if (host::executable_path(executable) == 0)
        {
            const size_t slash = executable.find_last_of('/');
            const std::string folder = slash == 0 ? "/" : executable.substr(0, slash);
            if (slash != std::string::npos && host::file_exists(folder))
            {
                const FILE_ITEM::ITEM application_root = FILE_ITEM_POSIX::create_native(folder);
                register_special_item(SPECIAL_ITEM_APPLICATION_ROOT, application_root);
                register_special_item(SPECIAL_ITEM_WORKING_ROOT, application_root);
                special = RESULT(0);
                const std::pair<host::USER_FOLDER, const SYMBOL*> folders[] = {
                    {host::USER_FOLDER::CACHE, &SPECIAL_ITEM_CACHE_ROOT},
                    {host::USER_FOLDER::DOCUMENTS, &SPECIAL_ITEM_DOCUMENTS_ROOT},
                    {host::USER_FOLDER::LOGS, &SPECIAL_ITEM_LOGS_ROOT},
                    {host::USER_FOLDER::PICTURES, &SPECIAL_ITEM_PICTURES_ROOT},
                    {host::USER_FOLDER::PREFERENCES, &SPECIAL_ITEM_PREFERENCES_ROOT},
                    {host::USER_FOLDER::SHARED_DOCUMENTS, &SPECIAL_ITEM_SHARED_DOCUMENTS_ROOT},
                    {host::USER_FOLDER::TEMPORARY, &SPECIAL_ITEM_TEMPORARY_FILES_ROOT},
                };
                // Asked for with creation: every start makes the missing ones
                // (mode 0700, with the folders above them), so a fresh home
                // gains ~/Documents, ~/Pictures, ~/.cache and the other base
                // folders. One that cannot be had or made is simply not
                // registered, and the start goes on.
                for (const auto& [which, key] : folders)
                    find_and_register_folder(which, *key);
            }
        }
        result += special;
        return result;
    }

    void FILE_MANAGER::do_shutdown()
    {
        delete special_items;
        special_items = nullptr;
    }

    FILE_ITEM::ITEM FILE_MANAGER::get_item_at(const FILE_PATH& path) const
    {
        if (path.is_root())
            return root_item;
        return FILE_ITEM_POSIX::create(path);
    }

    bool FILE_MANAGER::exists(const FILE_PATH& path) const
    {
        if (path.is_root())
            return true;
        std::string native;
        return get_native_from_path(path, native).succeeded();
    }
}

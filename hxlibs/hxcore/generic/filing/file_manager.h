// HXCORE::FILE_MANAGER: the process-wide entry to the filing layer. It
// holds the root item, the table of special items (the application's
// folder and the user's standard folders, found and created at start-up)
// keyed by symbols, and hands out items by path. A manual singleton:
// the core start-up creates and initialises it, the shut-down ends and
// deletes it; it is used from the main thread only.
#pragma once

#include "hxlibs/hxcore/generic/patterns/initialisable.h"
#include "hxlibs/hxcore/generic/patterns/singleton.h"
#include "hxlibs/hxcore/services/filing/posix/file_manager_posix.h"

namespace HXCORE
{
    extern const SYMBOL SPECIAL_ITEM_APPLICATION_ROOT;       // "application_root": the executable's folder
    extern const SYMBOL SPECIAL_ITEM_WORKING_ROOT;           // "working_root": the same item
    extern const SYMBOL SPECIAL_ITEM_CACHE_ROOT;             // "cache_root"
    extern const SYMBOL SPECIAL_ITEM_DOCUMENTS_ROOT;         // "documents_root"
    extern const SYMBOL SPECIAL_ITEM_LOGS_ROOT;              // "logs_root"
    extern const SYMBOL SPECIAL_ITEM_PICTURES_ROOT;          // "pictures_root"
    extern const SYMBOL SPECIAL_ITEM_PREFERENCES_ROOT;       // "preferences_root"
    extern const SYMBOL SPECIAL_ITEM_SHARED_DOCUMENTS_ROOT;  // "shared_documents_root"
    extern const SYMBOL SPECIAL_ITEM_TEMPORARY_FILES_ROOT;   // "temporary_root"

    class FILE_MANAGER : public FILE_MANAGER_POSIX,
                         public INITIALISABLE_OBJECT<FILE_MANAGER>,
                         public MANUAL_SINGLETON<FILE_MANAGER>
    {
    public:
        FILE_MANAGER() = default;
        ~FILE_MANAGER();
        FILE_MANAGER(const FILE_MANAGER&) = delete;
        FILE_MANAGER& operator=(const FILE_MANAGER&) = delete;

        // The table, the root item and the special items; 1 when the root
        // or the application's folder cannot be found (what was found stays
        // registered). A user folder that cannot be found or made is left
        // out without failing.
        RESULT do_initialisation();
        // Drops the table and its items; the root item stays until the
        // manager is deleted.
        void do_shutdown();

        // The very root item for "/"; otherwise a new item, or null when
        // nothing exists at the path.
        FILE_ITEM::ITEM get_item_at(const FILE_PATH& path) const;
        // True for "/" at any time.
        bool exists(const FILE_PATH& path) const;
    };
}

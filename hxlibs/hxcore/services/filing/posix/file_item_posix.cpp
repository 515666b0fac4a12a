// File items over host/files.
#include "hxlibs/hxcore/services/filing/posix/file_item_posix.h"

#include "host/files.h"
#include "hxlibs/hxcore/generic/strings/utf8_strings.h"
#include "hxlibs/hxcore/services/filing/posix/file_manager_posix.h"
#include "hxlibs/hxcore/services/streams/posix/file_stream_posix.h"

#include <cerrno>
#include <sys/stat.h>

namespace HXCORE
{
    namespace
    {
        // The owner's write bit stands for the original platform's locked
        // flag.
        constexpr uint32_t OWNER_WRITE = S_IWUSR;

        // "/docs/a.txt" gives "a.txt" and the root gives "". With no slash at all, npos + 1 wraps
        // to 0 and the whole text is returned.
        std::string last_component(const std::string& native)
        {
            return native == "/" ? std::string() : native.substr(native.find_last_of('/') + 1);
        }

        std::string parent_of(const std::string& native)
        {
            const size_t slash = native.find_last_of('/');
            // "/docs/a" gives "/docs". In "/docs" the only slash is at 0, and cutting there would
            // leave nothing, so the parent is spelled out as "/".
            return slash == 0 || slash == std::string::npos ? "/" : native.substr(0, slash);
        }

        FILE_PATH::CONTAINER_TYPE clean_kind(const host::FILE_STATUS& status)
        {
            // Whatever is not a directory counts as a file here, whereas is_file() accepts only
            // the kind FILE.
            return status.kind == host::FILE_KIND::DIRECTORY ? FILE_PATH::CONTAINER_TYPE_CONTAINER
                                                             : FILE_PATH::CONTAINER_TYPE_FILE;
        }
    }

    FILE_ITEM::ITEM FILE_ITEM_POSIX::create(const FILE_PATH& path)
    {
        std::string native;
        // A path that cannot be turned into native form gives an empty ITEM, so callers must test
        // the result before using it.
        if (FILE_MANAGER_POSIX::get_native_from_path(path, native).failed())
            return ITEM();
        return create_native(native);
    }

    FILE_ITEM::ITEM FILE_ITEM_POSIX::create_native(const std::string& native_path)
    {
        // No check is made here that the object exists. The item stands for a path, and the
        // methods below ask the system for its status again on each call, so their answers can
        // change between two calls.
        return ITEM(new FILE_ITEM_POSIX(native_path));
    }

    // A missing object gives a default name. A folder's name is its whole last component, while a
    // file's goes through FILE_PATH, which parts the name from the type.
    FILE_NAME FILE_ITEM_POSIX::get_name() const
    {
        host::FILE_STATUS status;
        if (host::file_status(native, status) != 0)
            return FILE_NAME();
        // The root has no last component to show, so it is named after the machine.
        if (native == "/")
            return FILE_NAME(from_utf8(host::machine_name()));
        const STRING name = from_utf8(last_component(native));
        if (status.kind == host::FILE_KIND::DIRECTORY)
            return FILE_NAME(name);
        return FILE_PATH(name, FILE_PATH::CONTAINER_TYPE_FILE).get_name();
    }

    FILE_TYPE FILE_ITEM_POSIX::get_type() const
    {
        host::FILE_STATUS status;
        if (host::file_status(native, status) != 0)
            return FILE_TYPE();
        // A folder's type is read from its name as a guess (X.app is an
        // application, docs a container); a file's from its name as a file,
        // so a file without extension has no type rather than "container".
        const STRING name = from_utf8(last_component(native));
        return FILE_PATH(name, status.kind == host::FILE_KIND::DIRECTORY ? FILE_PATH::CONTAINER_TYPE_GUESS
                                                                         : FILE_PATH::CONTAINER_TYPE_FILE)
            .get_type();
    }

    FILE_PATH FILE_ITEM_POSIX::get_path() const
    {
        FILE_PATH path;
        FILE_MANAGER_POSIX::get_path_from_native(native, path);
        return path;
    }

    bool FILE_ITEM_POSIX::is_container() const
    {
        host::FILE_STATUS status;
        return host::file_status(native, status) == 0 && status.kind == host::FILE_KIND::DIRECTORY;
    }

    bool FILE_ITEM_POSIX::is_file() const
    {
        host::FILE_STATUS status;
        return host::file_status(native, status) == 0 && status.kind == host::FILE_KIND::FILE;
    }

    bool FILE_ITEM_POSIX::is_root() const { return native == "/" && host::file_exists(native); }

    bool FILE_ITEM_POSIX::is_locked() const
    {
        host::FILE_STATUS status;
        // The bit is read from the mode alone, whoever runs the process. A missing object counts
        // as not locked, so callers that need it to exist must test that separately.
        return host::file_status(native, status) == 0 && !(status.mode & OWNER_WRITE);
    }

    RESULT FILE_ITEM_POSIX::get_permissions(FILE_PERMISSIONS& permissions) const
    {
        host::FILE_STATUS status;
        const int32_t result = host::file_status(native, status);
        // The output is written only on success; after a failure the caller's value is unchanged.
        if (result == 0)
            permissions = (status.mode & OWNER_WRITE) ? 0 : FILE_PERMISSIONS_LOCKED;
        return RESULT(result);
    }

    RESULT FILE_ITEM_POSIX::set_permissions(const FILE_PERMISSIONS& permissions)
    {
        host::FILE_STATUS status;
        const int32_t result = host::file_status(native, status);
        if (result != 0)
            return RESULT(result);
        // Only the owner's write bit is touched: locking turns 0644 into 0444, and unlocking turns
        // 0444 back into 0644. Group and other bits stay as they are.
        const uint32_t mode =
            (permissions & FILE_PERMISSIONS_LOCKED) ? status.mode & ~OWNER_WRITE : status.mode | OWNER_WRITE;
        // When the bit already stands as asked, no mode change is sent to the system and the
        // result is 0.
        return RESULT(mode == status.mode ? 0 : host::file_set_mode(native, mode));
    }

    int64_t FILE_ITEM_POSIX::get_size() const
    {
        host::FILE_STATUS status;
        // A missing object and an empty file both give 0, so the size alone does not tell them
        // apart.
        return host::file_status(native, status) == 0 ? static_cast<int64_t>(status.size) : 0;
    }

    DATE FILE_ITEM_POSIX::get_date(DATE_TYPE which) const
    {
        host::FILE_STATUS status;
        if (host::file_status(native, status) != 0)
            return DATE();
        // Every value of which other than DATE_TYPE_CREATED gets the modification time.
        return convert_to<DATE>(which == DATE_TYPE_CREATED ? status.created : status.modified);
    }

    RESULT FILE_ITEM_POSIX::set_date(DATE_TYPE which, const DATE& date)
    {
        host::FILE_STATUS status;
        const int32_t result = host::file_status(native, status);
        if (result != 0)
            return RESULT(result);
        // The status was read first, so a missing object has already returned its own error; 1 is
        // neither the 0 of a date that was set nor a negative errno value.
        if (which == DATE_TYPE_CREATED)
            return RESULT(1);  // Linux keeps no settable creation date
        return RESULT(host::file_set_modified(native, convert_to<timespec>(date)));
    }

    FILE_ITEM::ITEM FILE_ITEM_POSIX::get_parent() const
    {
        // The root has no parent, and parent_of("/") would give "/" again, so without this test a
        // walk upwards would never end.
        if (native == "/" || !host::file_exists(native))
            return ITEM();
        const std::string parent = parent_of(native);
        return host::file_exists(parent) ? create_native(parent) : ITEM();
    }

    // Works out the last path component that rename_as(), move_to() and copy_to() give their
    // target, filling in whichever of name and type is marked unchanged. False means that no
    // usable text came out, and those callers then stop before touching the disk.
    bool FILE_ITEM_POSIX::new_name(const FILE_NAME& name, const FILE_TYPE& type, std::string& out) const
    {
        // With nothing to change, the native bytes are taken as they stand instead of being split
        // and rebuilt. For the root they are empty, so the answer is false.
        if (name == FILE_NAME_UNCHANGED && type == FILE_TYPE_UNCHANGED)
        {
            out = last_component(native);
            return !out.empty();
        }
        // A folder keeps its whole name, extension included, so an unchanged
        // type adds nothing to it (X.app stays X.app, never X.app.app).
        const FILE_TYPE kept_type =
            type != FILE_TYPE_UNCHANGED ? type : is_container() ? FILE_TYPE_CONTAINER : get_type();
        // For a file a.txt with only a new name b given, kept_type is the type read from a.txt,
        // and it is combined with b. With only a new type given, get_name() supplies the other
        // half.
        return FILE_MANAGER_POSIX::get_child_text(name == FILE_NAME_UNCHANGED ? get_name() : name, kept_type, out);
    }

    RESULT FILE_ITEM_POSIX::rename_as(const FILE_NAME& name, const FILE_TYPE& type)
    {
        if (!host::file_exists(native))
            return RESULT(-ENOENT);
        std::string text;
        if (!new_name(name, type, text))
            return RESULT(-EINVAL);
        // This comes before the lock test, so giving a locked item the name it already has
        // succeeds and does nothing.
        if (text == last_component(native))
            return RESULT(0);
        if (is_locked())
            return RESULT(-EPERM);
        const std::string target = FILE_MANAGER_POSIX::join(parent_of(native), text);
        const int32_t result = host::file_rename(native, target);
        // The item follows its object only after a successful rename; after a failure it still
        // names the old path. Other items holding the old path are not updated.
        if (result == 0)
            native = target;
        return RESULT(result);
    }

    RESULT FILE_ITEM_POSIX::move_to(const FILE_NAME& name, const FILE_TYPE& type, const ITEM& destination)
    {
        // The folder's native path is needed below, so the destination must be an item of this
        // class. A null destination also fails the cast and gives CANNOT_MOVE.
        const auto* folder = dynamic_cast<const FILE_ITEM_POSIX*>(destination.get());
        if (!folder)
            return RESULT(CANNOT_MOVE);
        if (!host::file_exists(native))
            return RESULT(-ENOENT);
        if (!folder->is_container())
            return RESULT(-ENOTDIR);
        std::string text;
        if (!new_name(name, type, text))
            return RESULT(-EINVAL);
        // There is no shortcut for an unchanged name as in rename_as(), because the folder may
        // differ; a locked item is refused even when its name stays the same.
        if (is_locked())
            return RESULT(-EPERM);
        const std::string target = FILE_MANAGER_POSIX::join(folder->native, text);
        const int32_t result = host::file_move(native, target);
        if (result == 0)
            native = target;
        return RESULT(result);
    }

    // The source stays in place, so a locked item may be copied, and this item keeps its own path.
    // Any failure gives an empty ITEM with no error code; success gives a new item for the target.
    FILE_ITEM::ITEM FILE_ITEM_POSIX::copy_to(const FILE_NAME& name, const FILE_TYPE& type, const ITEM& destination)
    {
        const auto* folder = dynamic_cast<const FILE_ITEM_POSIX*>(destination.get());
        std::string text;
        if (!folder || !folder->is_container() || !new_name(name, type, text))
            return ITEM();
        const std::string target = FILE_MANAGER_POSIX::join(folder->native, text);
        return host::file_copy(native, target) == 0 ? create_native(target) : ITEM();
    }

    RESULT FILE_ITEM_POSIX::remove(FILE_ITEMS_FLAGS flags)
    {
        RESULT result;
        // Unlocking has to come first: the lock test further down would refuse the item, and Linux
        // does not let an ordinary user delete entries from a folder without write permission on
        // it.
        if (flags & FILE_ITEMS_UNLOCK)
        {
            host::FILE_STATUS status;
            result = RESULT(host::file_status(native, status));
            if (result.succeeded() && !(status.mode & OWNER_WRITE))
                result = RESULT(host::file_set_mode(native, status.mode | OWNER_WRITE));
        }
        // The content is removed first, as a folder must be empty before it can be deleted. For
        // the trash it is left alone, so that the folder goes there with everything in it.
        if (is_container() && (flags & FILE_ITEMS_RECURSIVE) && !(flags & (FILE_ITEMS_NO_REMOVAL | FILE_ITEMS_TO_TRASH)))
            result = remove_content(flags);
        // With FILE_ITEMS_NO_REMOVAL the call ends here, so together with FILE_ITEMS_UNLOCK it
        // unlocks the item and deletes nothing.
        if (result.failed() || (flags & FILE_ITEMS_NO_REMOVAL))
            return result;
        if (!host::file_exists(native))
            return RESULT(-ENOENT);
        // Linux would delete a read-only file; a locked item stays.
        if (is_locked())
            return RESULT(-EPERM);
        return RESULT((flags & FILE_ITEMS_TO_TRASH) ? host::file_trash(native) : host::file_remove(native));
    }

    REFERENCE_COUNTER<INPUT_STREAM> FILE_ITEM_POSIX::open_to_read() const
    {
        int fd = -1;
        if (host::file_open(native, host::OPEN_MODE::READ, fd) != 0)
            return REFERENCE_COUNTER<INPUT_STREAM>();
        // The descriptor passes to the stream through the helper, so it is not closed here.
        return REFERENCE_COUNTER<INPUT_STREAM>(new FILE_INPUT_STREAM(STREAM_FLAGS, FILE_STREAM_HELPER_POSIX(fd)));
    }

    REFERENCE_COUNTER<OUTPUT_STREAM> FILE_ITEM_POSIX::open_to_write(FILE_WRITE_MODE mode) const
    {
        int fd = -1;
        if (host::file_open(native, host::OPEN_MODE::READ_WRITE, fd) != 0)
            return REFERENCE_COUNTER<OUTPUT_STREAM>();
        // Replacing cuts the file to zero length; any other mode keeps the content and writes on
        // from its end.
        const int32_t positioned = mode == FILE_WRITE_MODE_REPLACE ? host::file_truncate(fd, 0) : host::file_seek_to_end(fd);
        if (positioned != 0)
        {
            host::file_close(fd);  // no stream took it
            return REFERENCE_COUNTER<OUTPUT_STREAM>();
        }
        return REFERENCE_COUNTER<OUTPUT_STREAM>(new FILE_OUTPUT_STREAM(STREAM_FLAGS, FILE_STREAM_HELPER_POSIX(fd)));
    }

    bool FILE_ITEM_POSIX::exists(const FILE_NAME& name, const FILE_TYPE& type) const
    {
        std::string child;
        // The lookup alone decides: the child counts as existing when a native path is found for
        // it, and get_item() uses the same lookup.
        return FILE_MANAGER_POSIX::get_native_for_item(native, name, type, child).succeeded();
    }

    FILE_ITEM::ITEM FILE_ITEM_POSIX::get_item(const FILE_NAME& name, const FILE_TYPE& type) const
    {
        std::string child;
        if (FILE_MANAGER_POSIX::get_native_for_item(native, name, type, child).failed())
            return ITEM();
        return create_native(child);
    }

    RESULT FILE_ITEM_POSIX::get_items(const FILE_NAME& name, const FILE_TYPE& type, LIST& items,
                                      FILE_ITEMS_FLAGS flags) const
    {
        // Folders are listed only for these two types; FILE_TYPE_ANY_FILE accepts files of every
        // type but leaves folders out.
        const bool want_containers = type == FILE_TYPE_CONTAINER || type == FILE_TYPE_ANY;
        const bool any_type = type == FILE_TYPE_ANY || type == FILE_TYPE_ANY_FILE;
        const bool name_filter = name != FILE_NAME_ANY;
        const bool filtering = name_filter || !any_type;
        // The count is taken before anything is added, since the caller's list may already hold
        // folders. With three held, first is 3, which marks for the recursive step where this
        // call's additions begin.
        const int32_t first = items ? items->get_container_count() : 0;

        std::vector<std::string> names;
        RESULT result(host::folder_list(native, names));
        if (result.succeeded())
        {
            for (const std::string& child_name : names)
            {
                const std::string child = FILE_MANAGER_POSIX::join(native, child_name);
                host::FILE_STATUS status;
                if (host::file_status(child, status) != 0)
                    continue;  // gone since the listing
                const bool is_folder = status.kind == host::FILE_KIND::DIRECTORY;
                if (is_folder && !want_containers)
                    continue;
                if (filtering)
                {
                    // The kind comes from the status just read and is not guessed from the name,
                    // as get_type() does for folders. The path is built only when a filter needs
                    // it.
                    const FILE_PATH path(from_utf8(child_name), clean_kind(status));
                    if (!any_type && path.get_type() != type)
                        continue;
                    if (name_filter && path.get_name() != name)
                        continue;
                }
                // The list is created at the first match, so a caller who passed an empty LIST
                // must be ready to find it still empty after this loop.
                if (!items)
                    items = LIST(new FILE_ITEMS(0));
                items->add_item(create_native(child), is_folder);
            }
        }
        // This runs even after a failed listing and may receive an empty list; its result is added
        // to that of the listing.
        result += get_items_recursive(first, name, type, items, flags);
        return result;
    }

    FILE_ITEM::ITEM FILE_ITEM_POSIX::create_item(const FILE_NAME& name, const FILE_TYPE& type) const
    {
        std::string text;
        if (!FILE_MANAGER_POSIX::get_child_text(name, type, text))
            return ITEM();
        const std::string child = FILE_MANAGER_POSIX::join(native, text);
        // Only FILE_TYPE_CONTAINER makes a folder; any other type makes a file.
        const int32_t result = type == FILE_TYPE_CONTAINER ? host::folder_create(child) : host::file_create(child);
        // An object already there is not an error, so asking twice for the same name gives an item
        // both times.
        if (result != 0 && result != -EEXIST)
            return ITEM();
        return create_native(child);  // the existing object of that name, whatever its kind
    }
}

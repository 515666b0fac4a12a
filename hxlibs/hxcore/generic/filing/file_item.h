// HXCORE::FILE_ITEM, the core runtime's handle on one thing in the file
// system (a file, a container, a volume's root), and FILE_ITEMS, the list
// a listing fills. The base class answers every operation with its
// default (false, 0, empty, "/", the date 0, null or the result 1); the
// helpers below are built only on the virtual operations. Items cache
// nothing: every question is answered afresh.
#pragma once

#include "hxlibs/hxcore/generic/containers/dynamic_array.h"
#include "hxlibs/hxcore/generic/dates/date.h"
#include "hxlibs/hxcore/generic/filing/file_path.h"
#include "hxlibs/hxcore/generic/patterns/reference_counted.h"
#include "hxlibs/hxcore/generic/results/result.h"
#include "hxlibs/hxcore/generic/streams/stream.h"

#include <cstdint>

namespace HXCORE
{
    enum FILE_WRITE_MODE : int32_t
    {
        FILE_WRITE_MODE_REPLACE = 0,  // emptied when opened
        FILE_WRITE_MODE_APPEND = 1,   // writing starts at the end (any non-zero value)
    };

    using FILE_PERMISSIONS = uint32_t;
    // The file system refuses to change, rename or delete the item.
    constexpr FILE_PERMISSIONS FILE_PERMISSIONS_LOCKED = 0x1;

    using FILE_ITEMS_FLAGS = uint32_t;
    // Listing: also list every listed container, depth first. Removal:
    // empty a container before removing it.
    constexpr FILE_ITEMS_FLAGS FILE_ITEMS_RECURSIVE = 0x01;
    // Passed when listing for removal; nothing reads it.
    constexpr FILE_ITEMS_FLAGS FILE_ITEMS_FOR_REMOVAL = 0x02;
    // Removal neither empties nor removes (only FILE_ITEMS_UNLOCK acts).
    constexpr FILE_ITEMS_FLAGS FILE_ITEMS_NO_REMOVAL = 0x04;
    // Removal: clear the locked flag first.
    constexpr FILE_ITEMS_FLAGS FILE_ITEMS_UNLOCK = 0x08;
    // Removal: to the user's trash, never emptying a container first.
    constexpr FILE_ITEMS_FLAGS FILE_ITEMS_TO_TRASH = 0x10;

    class FILE_ITEMS;

    class FILE_ITEM : public REFERENCE_COUNTED<FILE_ITEM>
    {
    public:
        enum DATE_TYPE : int32_t
        {
            DATE_TYPE_CREATED = 0,
            DATE_TYPE_MODIFIED = 1,  // any non-zero value
        };

        using ITEM = REFERENCE_COUNTER<FILE_ITEM>;
        using LIST = REFERENCE_COUNTER<FILE_ITEMS>;

        virtual ~FILE_ITEM() = default;

        virtual FILE_NAME get_name() const { return FILE_NAME(); }
        virtual FILE_TYPE get_type() const { return FILE_TYPE_NONE; }
        virtual FILE_PATH get_path() const { return FILE_PATH(); }
        virtual bool is_container() const { return false; }
        virtual bool is_file() const { return false; }
        virtual bool is_hidden() const { return false; }
        virtual bool is_root() const { return false; }
        virtual bool is_volume() const { return false; }
        virtual RESULT get_permissions(FILE_PERMISSIONS&) const { return RESULT(1); }
        virtual RESULT set_permissions(const FILE_PERMISSIONS&) { return RESULT(1); }
        virtual int64_t get_size() const { return 0; }
        virtual DATE get_date(DATE_TYPE) const { return DATE(); }
        virtual RESULT set_date(DATE_TYPE, const DATE&) { return RESULT(1); }
        virtual ITEM get_parent() const { return ITEM(); }
        virtual RESULT rename_as(const FILE_NAME&, const FILE_TYPE&) { return RESULT(1); }
        virtual RESULT move_to(const FILE_NAME&, const FILE_TYPE&, const ITEM&) { return RESULT(1); }
        virtual ITEM copy_to(const FILE_NAME&, const FILE_TYPE&, const ITEM&) { return ITEM(); }
        virtual RESULT remove(FILE_ITEMS_FLAGS) { return RESULT(1); }
        virtual RESULT touch() const { return RESULT(1); }
        virtual REFERENCE_COUNTER<INPUT_STREAM> open_to_read() const { return REFERENCE_COUNTER<INPUT_STREAM>(); }
        virtual REFERENCE_COUNTER<OUTPUT_STREAM> open_to_write(FILE_WRITE_MODE) const
        {
            return REFERENCE_COUNTER<OUTPUT_STREAM>();
        }
        virtual bool exists(const FILE_NAME&, const FILE_TYPE&) const { return false; }
        virtual ITEM get_item(const FILE_NAME&, const FILE_TYPE&) const { return ITEM(); }
        // Fills items (made when null and something is found) with the
        // children that pass the name and type filters.
        virtual RESULT get_items(const FILE_NAME&, const FILE_TYPE&, LIST&, FILE_ITEMS_FLAGS) const
        {
            return RESULT(1);
        }
        // Returns an existing child of that name rather than failing.
        virtual ITEM create_item(const FILE_NAME&, const FILE_TYPE&) const { return ITEM(); }

        bool container_exists(const FILE_NAME& name) const { return exists(name, FILE_TYPE_CONTAINER); }
        ITEM get_container(const FILE_NAME& name) const { return get_item(name, FILE_TYPE_CONTAINER); }
        ITEM create_container(const FILE_NAME& name) const { return create_item(name, FILE_TYPE_CONTAINER); }
        REFERENCE_COUNTER<INPUT_STREAM> open_file_to_read(const FILE_NAME& name, const FILE_TYPE& type) const;
        REFERENCE_COUNTER<OUTPUT_STREAM> open_file_to_write(const FILE_NAME& name, const FILE_TYPE& type,
                                                            FILE_WRITE_MODE mode) const;
        // 1 when there is no such child.
        RESULT remove_item(const FILE_NAME& name, const FILE_TYPE& type, FILE_ITEMS_FLAGS flags) const;
        RESULT remove_container(const FILE_NAME& name, FILE_ITEMS_FLAGS flags) const
        {
            return remove_item(name, FILE_TYPE_CONTAINER, flags);
        }
        // Removes every child with flags, stopping at the first failure.
        RESULT remove_content(FILE_ITEMS_FLAGS flags);
        // With FILE_ITEMS_RECURSIVE: lists each container of items from
        // index first on into the same list, depth first.
        RESULT get_items_recursive(int32_t first, const FILE_NAME& name, const FILE_TYPE& type, LIST& items,
                                   FILE_ITEMS_FLAGS flags) const;
        // 1: the parent, 2: the grandparent; null past the top and for n < 1.
        ITEM get_ancestor(int32_t n) const;
        // A new container in destination with this item's children copied
        // into it; null when the name is taken, the container cannot be made,
        // or a child fails to copy (what was copied stays).
        ITEM copy_container_manually(const FILE_NAME& new_name, const ITEM& destination);
    };

    class FILE_ITEMS : public REFERENCE_COUNTED<FILE_ITEMS>
    {
    public:
        explicit FILE_ITEMS(int32_t = 0) {}

        void add_item(const FILE_ITEM::ITEM& item, bool is_container);

        int32_t get_count() const { return static_cast<int32_t>(items.size()); }
        int32_t get_file_count() const { return static_cast<int32_t>(files.size()); }
        int32_t get_container_count() const { return static_cast<int32_t>(containers.size()); }
        // The index must be below the matching count.
        FILE_ITEM::ITEM get_item(int32_t i) const { return items[static_cast<size_t>(i)]; }
        FILE_ITEM::ITEM get_file(int32_t i) const { return files[static_cast<size_t>(i)]; }
        FILE_ITEM::ITEM get_container(int32_t i) const { return containers[static_cast<size_t>(i)]; }

    private:
        DYNAMIC_ARRAY<FILE_ITEM::ITEM> items;
        DYNAMIC_ARRAY<FILE_ITEM::ITEM> files;
        DYNAMIC_ARRAY<FILE_ITEM::ITEM> containers;
    };
}

// The helpers of FILE_ITEM built on its virtual operations, and the item
// list.
#include "hxlibs/hxcore/generic/filing/file_item.h"

namespace HXCORE
{
    REFERENCE_COUNTER<INPUT_STREAM> FILE_ITEM::open_file_to_read(const FILE_NAME& name, const FILE_TYPE& type) const
    {
        const ITEM child = get_item(name, type);
        return child ? child->open_to_read() : REFERENCE_COUNTER<INPUT_STREAM>();
    }

    REFERENCE_COUNTER<OUTPUT_STREAM> FILE_ITEM::open_file_to_write(const FILE_NAME& name, const FILE_TYPE& type,
                                                                   FILE_WRITE_MODE mode) const
    {
        const ITEM child = create_item(name, type);
        return child ? child->open_to_write(mode) : REFERENCE_COUNTER<OUTPUT_STREAM>();
    }

    RESULT FILE_ITEM::remove_item(const FILE_NAME& name, const FILE_TYPE& type, FILE_ITEMS_FLAGS flags) const
    {
        const ITEM child = get_item(name, type);
        return child ? child->remove(flags) : RESULT(1);
    }

    RESULT FILE_ITEM::remove_content(FILE_ITEMS_FLAGS flags)
    {
        LIST list;
        const RESULT listed = get_items(FILE_NAME_ANY, FILE_TYPE_ANY, list, FILE_ITEMS_FOR_REMOVAL | FILE_ITEMS_NO_REMOVAL);
        if (listed.failed())
            return listed;
        if (!list)
            return RESULT(0);
        for (int32_t i = 0; i < list->get_count(); ++i)
        {
            const RESULT removed = list->get_item(i)->remove(flags);
            if (removed.failed())
                return removed;
        }
        return RESULT(0);
    }

    RESULT FILE_ITEM::get_items_recursive(int32_t first, const FILE_NAME& name, const FILE_TYPE& type, LIST& items,
                                          FILE_ITEMS_FLAGS flags) const
    {
        RESULT result;
        if (!(flags & FILE_ITEMS_RECURSIVE) || !items || items->get_container_count() <= first)
            return result;
        // Containers appended by these calls lie beyond `count`; each call
        // has already descended into its own.
        const int32_t count = items->get_container_count();
        for (int32_t i = first; i < count; ++i)
            result += items->get_container(i)->get_items(name, type, items, flags);
        return result;
    }

    FILE_ITEM::ITEM FILE_ITEM::get_ancestor(int32_t n) const
    {
        ITEM current = get_parent();
        for (int32_t steps = 0; current && (n < 1 || steps < n - 1); ++steps)
            current = current->get_parent();
        return current;
    }

    FILE_ITEM::ITEM FILE_ITEM::copy_container_manually(const FILE_NAME& new_name, const ITEM& destination)
    {
        if (!destination)
            return ITEM();
        const FILE_NAME name = new_name == FILE_NAME_UNCHANGED ? get_name() : new_name;
        if (destination->exists(name, FILE_TYPE_CONTAINER))
            return ITEM();
        const ITEM container = destination->create_item(name, FILE_TYPE_CONTAINER);
        if (!container)
            return ITEM();
        LIST list;
        if (get_items(FILE_NAME_ANY, FILE_TYPE_ANY, list, FILE_ITEMS_NO_REMOVAL).succeeded() && list)
        {
            for (int32_t i = 0; i < list->get_count(); ++i)
                // A failed child would otherwise be reported as a complete
                // copy; what was copied stays in place.
                if (!list->get_item(i)->copy_to(FILE_NAME_UNCHANGED, FILE_TYPE_UNCHANGED, container))
                    return ITEM();
        }
        return container;
    }

    void FILE_ITEMS::add_item(const FILE_ITEM::ITEM& item, bool is_container)
    {
        items.append(item);
        (is_container ? containers : files).append(item);
    }
}

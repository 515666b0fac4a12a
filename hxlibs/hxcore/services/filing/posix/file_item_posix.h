// FILE_ITEM_POSIX: the file item of this port, holding the absolute path
// (UTF-8 bytes, without "." and ".." steps) of one object in the file
// system and answering every operation through host/files.
//
// How it maps the filing model onto Linux:
// - a file's path is cleaned as a file and a folder's as a container, by
//   what the object really is: a file without extension has the type
//   FILE_TYPE_NONE and the path "name." (which finds "name" again);
// - "locked" is the owner's write bit being clear, and removing, renaming
//   or moving a locked item is refused as the original platform refused it;
// - renaming, moving and copying never replace an existing object;
// - a child operation reaches only a direct child: a name holding '/' or
//   a zero unit, or being "." or "..", names no child.
#pragma once

#include "hxlibs/hxcore/generic/filing/file_item.h"

#include <string>

namespace HXCORE
{
    class FILE_ITEM_POSIX : public FILE_ITEM
    {
    public:
        // "mov!": a move to a destination that is not an item of this kind.
        static constexpr int32_t CANNOT_MOVE = four_cc("mov!");
        // The stream flags of the streams that items open.
        static constexpr uint32_t STREAM_FLAGS = 0x112;

        // An item on what exists at path, or null.
        static ITEM create(const FILE_PATH& path);
        // An item on an absolute native path (not checked).
        static ITEM create_native(const std::string& native_path);

        explicit FILE_ITEM_POSIX(const std::string& native_path) : native(native_path) {}

        const std::string& get_native_path() const { return native; }

        FILE_NAME get_name() const override;
        FILE_TYPE get_type() const override;
        FILE_PATH get_path() const override;
        bool is_container() const override;
        bool is_file() const override;
        bool is_hidden() const override { return false; }
        bool is_root() const override;
        bool is_volume() const override { return is_root(); }
        RESULT get_permissions(FILE_PERMISSIONS& permissions) const override;
        RESULT set_permissions(const FILE_PERMISSIONS& permissions) override;
        int64_t get_size() const override;
        DATE get_date(DATE_TYPE which) const override;
        // The creation date cannot be set here (1).
        RESULT set_date(DATE_TYPE which, const DATE& date) override;
        ITEM get_parent() const override;
        RESULT rename_as(const FILE_NAME& name, const FILE_TYPE& type) override;
        RESULT move_to(const FILE_NAME& name, const FILE_TYPE& type, const ITEM& destination) override;
        ITEM copy_to(const FILE_NAME& name, const FILE_TYPE& type, const ITEM& destination) override;
        RESULT remove(FILE_ITEMS_FLAGS flags) override;
        RESULT touch() const override { return RESULT(1); }
        REFERENCE_COUNTER<INPUT_STREAM> open_to_read() const override;
        REFERENCE_COUNTER<OUTPUT_STREAM> open_to_write(FILE_WRITE_MODE mode) const override;
        bool exists(const FILE_NAME& name, const FILE_TYPE& type) const override;
        ITEM get_item(const FILE_NAME& name, const FILE_TYPE& type) const override;
        RESULT get_items(const FILE_NAME& name, const FILE_TYPE& type, LIST& items,
                         FILE_ITEMS_FLAGS flags) const override;
        ITEM create_item(const FILE_NAME& name, const FILE_TYPE& type) const override;

    private:
        // The name that a rename, move or copy gives the object: its own
        // when both are unchanged, else the combined name and type.
        bool new_name(const FILE_NAME& name, const FILE_TYPE& type, std::string& out) const;
        bool is_locked() const;

        std::string native;
    };
}

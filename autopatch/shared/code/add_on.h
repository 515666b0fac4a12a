// ADD_ON: the record of one installable add-on (the game client, a skin, or
// a miscellaneous add-on that may be a composite of component records), as
// kept in add_ons.bin and carried in the auto-patch messages.
#pragma once

#include "autopatch/shared/code/install_names.h"

#include "tarn_libs/platform/code/ptrarray.h"

#include <cstdint>
#include <string>
#include <vector>

class DATA_DEVICE;
class DISK_MANAGER;
class IMAGE;

// The data version written after every auto-patch message id and at the
// head of add_ons.bin.
constexpr uint16_t AUTOPATCH_VERSION = 1620;

class ADD_ON
{
public:
    enum ADD_ON_TYPE : uint32_t
    {
        ADD_ON_TYPE_APPLICATION = 0,    // client/app_<version>, marker "autopatch.cfg"
        ADD_ON_TYPE_MISCELLANEOUS = 1,  // <ancestor paths>/<path>, marker "defaults.cfg"
        ADD_ON_TYPE_SKIN = 2            // skins/<path>, marker "skin.cfg"
    };

    // Field sizes with their terminators.
    static constexpr int PATH_SIZE = 128;
    static constexpr int TITLE_SIZE = 64;
    static constexpr int LINE_SIZE = 768;
    static constexpr int MAX_DESCRIPTION_LINES = 256;
    static constexpr int32_t MAX_CHILDREN = 1000;

    // Limits on records read from files and the network. A node may hold
    // 1000 children, so without them one message could describe millions
    // of records. Levels match the download walk's. Logos take any side
    // the image form allows; memory follows the bytes that really arrive.
    static constexpr int MAX_DEPTH = 16;
    static constexpr int32_t MAX_NODES_PER_READ = 16000;

    // Version 0, minimum 0, type application, invalid, no lines, an empty
    // logo, size 0, no parent and no children; path, title and enabled are
    // for the creator to set.
    ADD_ON();
    // A deep copy (logo pixels and every child, re-parented); the copy has
    // no parent of its own.
    ADD_ON(const ADD_ON& other);
    ADD_ON& operator=(const ADD_ON&) = delete;
    // Deletes the logo and the whole subtree.
    ~ADD_ON();

    // The serialised form at data version `data_version`; false at the
    // first failed write, or failed read or rejected value (a child count
    // or text length below zero among them). A reader keeps the children
    // read before a failing one; the caller deletes the record with them.
    bool put_to_data_device(uint16_t data_version, DATA_DEVICE& device) const;
    bool get_from_data_device(uint16_t data_version, const DATA_DEVICE& device);
    // After a failed get_from_data_device on this thread: which record (its
    // path, once read) and which field, in words.
    static const char* get_read_failure();

    // Same type, path and invalid flag, and each of this record's children
    // has an equal child among the other's. One-sided: the other's extra
    // children do not matter.
    bool operator==(const ADD_ON& other) const;
    // Same type and path.
    bool is_equal(const ADD_ON& other) const;
    // Without children: a higher version. With children: the first child
    // that has an equal one among the other's children and is newer than it.
    bool is_newer_version(const ADD_ON& other) const;
    // Version not 0 and not flagged invalid; with recursive, the same for
    // every descendant.
    bool is_valid(uint8_t recursive) const;

    // Own flag and every child's.
    bool get_enabled() const;
    // These three act on the record and every descendant.
    void set_enabled(uint8_t value);
    void set_invalid();
    void mark_for_redownload();
    // The archive was installed: clear the invalid flag, enable when every
    // child is enabled; then the same on the top-level ancestor.
    void set_downloaded();

    // The outermost ancestor, or the record itself.
    const ADD_ON* get_top_level_parent() const;
    ADD_ON* get_top_level_parent();
    // The top-level ancestor is the 3D match view.
    bool requires_3d() const;
    // Own archive size plus the whole subtree's.
    uint32_t get_file_size() const;

    // Sets the parent and appends this record to its children (once).
    void set_parent(ADD_ON* new_parent);
    // Appends once; does not set the child's parent. The record owns it.
    void add_child(ADD_ON* child);
    int32_t get_child_count() const { return children.count; }
    ADD_ON* get_child(int32_t index) const { return static_cast<ADD_ON*>(children[index]); }

    // Texts are cut to fit their fields (127, 63 and 767 characters).
    void set_path(const char* text);
    void set_title(const char* text);
    // Ignored once 256 lines are held.
    void add_description_line(const char* text);
    // Stores into slot index (below 256) without changing the count.
    void set_description_line(uint16_t index, const char* text);
    // Null at or beyond the count.
    const char* get_description_line(uint16_t index) const;
    uint16_t get_description_line_count() const { return description_line_count; }

    // Takes the other's versions, size, title, path, lines and (when it has
    // one) logo, then the same for each pair of children with the same type
    // and path. Type, flags and the set of children stay.
    void copy(const ADD_ON& other);

    // "app version 7": the add-on an install and its folders are for, in
    // the lines that name them.
    std::string versioned_name() const;

    // The file every archive of the type must hold ("autopatch.cfg",
    // "skin.cfg", "defaults.cfg").
    static const char* marker_file_name(ADD_ON_TYPE type);

    // The add-on as its install's mark names it, for the look at whose
    // what stands at its folder's names is (install_names::look): its type,
    // path and marker file, and for the client its version, after which
    // its folder is named.
    install_names::OWNER install_owner() const;

    // From the add-ons root into the add-on's install folder as it stands
    // (install_names::look says whose it is), making nothing; on failure the
    // cursor is left where it was. An install begins at
    // move_to_parent_path with create, and puts its folder in place beside
    // the old one.
    bool move_to_path(DISK_MANAGER& folder) const;
    // The same walk, stopping in the folder that holds the add-on's own
    // folder, whose name goes into own_name (PATH_SIZE bytes). With create,
    // missing folders on the way are made, and anything but a folder (or a
    // link to one) at their names ("client", "skins", a composite's folder)
    // is cleared first, said as DISK_MANAGER::claim_name says it.
    // Installing beside the old folder and renaming it into place starts
    // here. On failure, problem (when given) names the entry and why.
    bool move_to_parent_path(DISK_MANAGER& folder, bool create, char* own_name, std::string* problem = nullptr) const;

    // A path read from outside names a folder and an archive: only one
    // plain name is accepted (no separators, no leading '.', no control
    // characters, at most 127 bytes).
    static bool is_safe_path(const char* text);
    // A name the add-ons root's own layout uses ("client", "skins", the
    // record file and its temporary): a top-level miscellaneous add-on
    // installs into add_ons/<path>, so one of these names would replace the
    // game client, every skin or the record file. Such a record has no
    // install folder.
    static bool is_layout_name(const char* text);
    // A top-level miscellaneous record with a layout name.
    bool has_layout_name() const;
    // Why this record can never be installed, in the words of its refusal:
    // its name is the layout's (has_layout_name), or it is the client at a
    // version its folder's name cannot carry ("app_0": versions start at 1,
    // and the launcher starts no client from it). Empty for any other.
    std::string uninstallable_reason() const;

    // The children array's delete callback.
    static void delete_add_on_callback(void* record);

    uint16_t version = 0;
    uint16_t minimum_version = 0;
    ADD_ON_TYPE type = ADD_ON_TYPE_APPLICATION;
    uint8_t invalid = 1;
    uint8_t enabled = 0;
    char path[PATH_SIZE] = {};
    char title[TITLE_SIZE] = {};
    uint16_t description_line_count = 0;
    // Slots 0 .. 255 as far as any was set; only the first
    // description_line_count are lines of the record. Kept as strings: the
    // fixed 256 x 768 table would make every record 192 KB.
    std::vector<std::string> description_lines;
    IMAGE* logo;
    uint32_t size = 0;
    ADD_ON* parent = nullptr;  // not owned
    PTRARRAY children;

private:
    bool read_record(uint16_t data_version, const DATA_DEVICE& device, int depth, int32_t& nodes_left);
    // The logo in the image form; one the image cannot hold is passed over
    // and left empty. False only when the device runs out.
    bool read_logo(const DATA_DEVICE& device);
    bool skip_logo(const DATA_DEVICE& device, int64_t pixel_bytes);
    // Notes why the read failed (printf-style); false.
    bool refuse(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void clear_children();
};

// DISK_MANAGER, the portable half: root folders and their fall-backs, macro
// paths, the saved form, listings and trees.
#include "tarn_libs/platform/code/disk_manager.h"

#include "tarn_libs/platform/code/platform.h"

#include "host/log_file.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <cstdlib>
#include <string>
#include <vector>

uint8_t DISK_MANAGER::use_local_add_ons_path = 0;

namespace
{
    struct MACRO
    {
        const char* text;
        FOLDER_ID id;
    };

    // The order in which set_relative_path tries them ("$ROOT" comes last).
    const MACRO path_macros[] = {{"$BASE", FOLDER_BASE},
                                 {"$APPDATA", FOLDER_APPLICATION_DATA},
                                 {"$USERDATA", FOLDER_USER_DATA},
                                 {"$TEMP", FOLDER_TEMPORARY},
                                 {"$ADD_ONS", FOLDER_ADD_ONS}};

    // The order in which a folder is named: the add-ons folder before the
    // application data folder, which may hold it.
    const MACRO naming_order[] = {{"$BASE", FOLDER_BASE},
                                  {"$ADD_ONS", FOLDER_ADD_ONS},
                                  {"$APPDATA", FOLDER_APPLICATION_DATA},
                                  {"$USERDATA", FOLDER_USER_DATA},
                                  {"$TEMP", FOLDER_TEMPORARY}};

    constexpr int32_t LIST_GROWTH = 50;
    constexpr size_t MAX_NAME = 255;

    // Appends text to out (size bytes), keeping it terminated.
    void append(char* out, size_t size, const char* text)
    {
        const size_t used = std::strlen(out);
        if (used + 1 < size)
            std::snprintf(out + used, size - used, "%s", text);
    }

    // Case-insensitive, then byte-wise: near the original file system's
    // order, and the same on every run.
    int compare_names(const char* a, const char* b)
    {
        for (size_t i = 0;; ++i)
        {
            const int ca = std::tolower(static_cast<unsigned char>(a[i]));
            const int cb = std::tolower(static_cast<unsigned char>(b[i]));
            if (ca != cb)
                return ca < cb ? -1 : 1;
            if (ca == 0)
                break;
        }
        return std::strcmp(a, b);
    }
}

DISK_MANAGER::DISK_MANAGER()
{
    location[0] = '\0';
}

bool DISK_MANAGER::operator==(const DISK_MANAGER& other) const
{
    return std::strcmp(location, other.location) == 0;
}

bool DISK_MANAGER::goto_path(FOLDER_ID id)
{
    if (id < FOLDER_BASE || id > FOLDER_ADD_ONS)
        fatal_error("DISK_MANAGER::goto_path() - unknown path");
    // A program's folder too long to hold is no folder to walk up from:
    // the manager stands in "/", and a "data" there is somebody else's.
    const bool base_held = get_base_dir();
    const std::string base_problem =
        base_held ? std::string() : "the program's folder " + too_long_words(base_folder_path());
    if (!base_held)
        note_too_long(base_folder_path());
    switch (id)
    {
    case FOLDER_BASE:
        note_root_problem(id, base_problem);
        return base_held;
    case FOLDER_APPLICATION_DATA:
    {
        if (!base_held)
        {
            note_root_problem(id, base_problem);
            return false;
        }
        const std::string base = location;
        for (;;)
        {
            // One too long to enter ends the walk the same way.
            const std::string data = item_path("data");
            host::FILE_STATUS status;
            if (data.size() > LONGEST_LOCATION && host::file_status(data, status) == 0 &&
                status.kind == host::FILE_KIND::DIRECTORY)
            {
                get_base_dir();
                note_too_long(data);
                note_root_problem(id, too_long_words(data));
                return false;
            }
            if (move_down("data", 0, 0))
            {
                note_root_problem(id, std::string());
                return true;
            }
            if (!move_up())
                break;
        }
        get_base_dir();
        note_root_problem(id, "no data folder was found at or above " + base +
                                  ": looked for \"data\" in it and in each folder above it, up to /");
        return false;
    }
    case FOLDER_USER_DATA:
    case FOLDER_TEMPORARY:
        // Inside the installation or nowhere: a "temp" made beside the
        // program sent the downloads, their clean-up and the lock into a
        // person's folder wherever the program lay.
        return goto_os_path(id);
    case FOLDER_ADD_ONS:
        if (!use_local_add_ons_path)
            return goto_os_path(id);
        if (!base_held)
        {
            note_root_problem(id, base_problem);
            return false;
        }
        {
            // A developer's data generation: the "add_ons" beside the
            // program's folder, never made, and never one found higher up
            // (that would be somebody else's).
            move_up();
            const std::string path = get_path_string("add_ons");
            const bool found = move_down("add_ons", 0, 0);
            note_root_problem(id, found ? std::string() : not_a_folder_words(path, host::LOOK::THROUGH_LINKS));
            if (found)
                return true;
        }
        get_base_dir();
        return false;
    }
    return false;
}

bool DISK_MANAGER::set_relative_path(const char* path, uint8_t create)
{
    if (!path)
        return false;
    const char* rest = nullptr;
    for (const MACRO& macro : path_macros)
    {
        const size_t length = std::strlen(macro.text);
        if (std::strncmp(path, macro.text, length) == 0)
        {
            // A root that cannot be had leaves the cursor in the program's
            // folder: the rest of the path is not its own, and entering
            // or making it there put a debug folder beside the program.
            if (!goto_path(macro.id))
                return false;
            rest = path + length;
            if (*rest == '/')
                ++rest;
            break;
        }
    }
    if (!rest)
    {
        if (std::strncmp(path, "$ROOT", 5) != 0)
        {
            get_base_dir();
            return false;
        }
        short drive = 0;
        std::sscanf(path + 5, "%hd", &drive);
        change_to_drive(drive);
        const char* slash = std::strchr(path, '/');
        rest = slash ? slash + 1 : path + std::strlen(path);
    }

    bool entered_all = true;
    while (*rest)
    {
        const char* end = std::strchr(rest, '/');
        const size_t length = end ? static_cast<size_t>(end - rest) : std::strlen(rest);
        if (length > MAX_NAME)
            entered_all = false;
        else
        {
            char name[MAX_NAME + 1];
            std::memcpy(name, rest, length);
            name[length] = '\0';
            if (create ? !claim_own_folder(OWN_FOLDER::PATH, name) : !move_down(name, 0, 0))
                entered_all = false;
        }
        if (!end)
            break;
        rest = end + 1;  // a trailing '/' leaves an empty rest: nothing more
    }
    return entered_all;
}

bool DISK_MANAGER::navigate_to_relative_path(char* path, uint8_t create)
{
    if (!path)
        return false;
    char* rest = path;
    while (char* step = std::strstr(rest, "../"))
    {
        if (!move_up())
            return false;
        rest = step + 3;
    }
    char* cursor = nullptr;
    for (char* name = strtok_r(rest, ":/\\", &cursor); name; name = strtok_r(nullptr, ":/\\", &cursor))
        if (create ? !claim_own_folder(OWN_FOLDER::PATH, name) : !move_down(name, 0, 0))
            return false;
    return true;
}

void DISK_MANAGER::move_to_top()
{
    while (move_up())
    {
    }
}

void DISK_MANAGER::get_relative_path(char* out) const
{
    DISK_MANAGER folder(*this);
    calc_relative_path(out, folder);
}

namespace
{
    // The root folders a folder's macro path is sought among, each looked
    // up when first needed and then kept for the call: a folder several
    // levels down does not look every root up again at each level. Looked
    // up only: naming a font's folder made the installation's "temp" and
    // documents folders, in the data generation too, which uses neither.
    class ROOT_FOLDERS
    {
    public:
        static constexpr size_t COUNT = sizeof naming_order / sizeof *naming_order;
        const DISK_MANAGER& get(size_t index)
        {
            if (!known[index])
            {
                folders[index].look_up_path(naming_order[index].id);
                known[index] = true;
            }
            return folders[index];
        }

    private:
        DISK_MANAGER folders[COUNT];
        bool known[COUNT] = {};
    };
}

void DISK_MANAGER::calc_relative_path(char* out, DISK_MANAGER& folder) const
{
    ROOT_FOLDERS roots;
    std::vector<std::string> names;  // from the folder upwards
    out[0] = '\0';
    for (bool named = false; !named;)
    {
        for (size_t i = 0; i < ROOT_FOLDERS::COUNT && !named; ++i)
            if (roots.get(i) == folder)
            {
                std::snprintf(out, LOCATION_SIZE, "%s", naming_order[i].text);
                named = true;
            }
        if (named)
            break;
        char name[MAX_NAME + 1];
        std::snprintf(name, sizeof name, "%s", folder.get_directory_name());
        if (!folder.move_up())
        {
            std::snprintf(out, LOCATION_SIZE, "$ROOT%d", get_current_drive());
            break;
        }
        names.emplace_back(name);
    }
    for (auto name = names.rbegin(); name != names.rend(); ++name)
    {
        append(out, LOCATION_SIZE, "/");
        append(out, LOCATION_SIZE, name->c_str());
    }
}

void DISK_MANAGER::convert_illegal_chars(char* name) const
{
    if (!name)
        return;
    for (; *name; ++name)
        if (std::strchr(":/\\\"*?<>|", *name))
            *name = '_';
}

namespace
{
    // Moves a listing into a block of capacity entries. Entries hold
    // managers, which are copied into the new block rather than moved bit
    // by bit.
    bool regrow(DM_FILE_INFO*& list, int32_t count, int32_t capacity)
    {
        void* block = std::malloc(sizeof(DM_FILE_INFO) * static_cast<size_t>(capacity));
        if (!block)
            return false;
        DM_FILE_INFO* grown = static_cast<DM_FILE_INFO*>(block);
        for (int32_t i = 0; i < count; ++i)
            new (&grown[i]) DM_FILE_INFO(list[i]);
        std::free(static_cast<void*>(list));
        list = grown;
        return true;
    }
}

void DISK_MANAGER::get_dir_list(uint8_t folders, uint8_t include_hidden, uint8_t append_to, DM_FILE_INFO*& list,
                                int32_t& count, const char* suffix, void (*grow_callback)(void*), void* user_data)
{
    if (!append_to)
    {
        list = nullptr;
        count = 0;
    }
    std::vector<LISTED> found;
    list_folder(folders, include_hidden, suffix, found);
    if (found.empty())
        return;
    std::sort(found.begin(), found.end(),
              [](const LISTED& a, const LISTED& b) { return compare_names(a.name.c_str(), b.name.c_str()) < 0; });

    // The caller's array is full as it stands: the first entry grows it,
    // and so does every 50th after it. The block for all of them is made
    // at once where memory allows (a listing of thousands would otherwise
    // copy every entry again at each step); the callback still hears of
    // each step as its entry arrives.
    int32_t capacity = count;
    int32_t reserved = count;
    const int64_t needed = int64_t{count} + static_cast<int64_t>(found.size());
    int64_t all = count;
    while (all < needed)
        all += LIST_GROWTH;
    if (all <= INT32_MAX && regrow(list, count, static_cast<int32_t>(all)))
        reserved = static_cast<int32_t>(all);
    for (const LISTED& entry : found)
    {
        if (count == capacity)
        {
            const int32_t step = capacity + LIST_GROWTH;
            if (step > reserved && !regrow(list, count, step))
                return;
            reserved = std::max(reserved, step);
            capacity = step;
            if (grow_callback)
                grow_callback(user_data);
        }
        DM_FILE_INFO* info = new (&list[count]) DM_FILE_INFO();
        info->folder = *this;
        std::snprintf(info->name, sizeof info->name, "%s", entry.name.c_str());
        info->display_name[0] = '\0';
        info->is_folder = folders ? 1 : 0;
        info->hidden = entry.name[0] == '.';
        info->spare = 0;
        info->size = entry.size;
        info->date[0] = entry.date[0];
        info->date[1] = entry.date[1];
        ++count;
    }
}

void DISK_MANAGER::free_list(DM_FILE_INFO*& list)
{
    std::free(static_cast<void*>(list));
    list = nullptr;
}

void DISK_MANAGER::sort_file_list_by_name(DM_FILE_INFO* list, int32_t count)
{
    if (list && count > 1)
        std::sort(list, list + count,
                  [](const DM_FILE_INFO& a, const DM_FILE_INFO& b) { return std::strncmp(a.name, b.name, 256) < 0; });
}

void DISK_MANAGER::sort_list_by_date(DM_FILE_INFO* list, int32_t count)
{
    if (list && count > 1)
        std::stable_sort(list, list + count,
                         [](const DM_FILE_INFO& a, const DM_FILE_INFO& b) { return a.get_date() < b.get_date(); });
}

uint64_t DISK_MANAGER::get_file_date(DISK_MANAGER& folder, const char* name)
{
    if (!name)
        return 0;
    DM_FILE_INFO* list = nullptr;
    int32_t count = 0;
    folder.get_dir_list(0, 0, 0, list, count, name, nullptr, nullptr);
    uint64_t date = 0;
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(list[i].name, name) == 0)
        {
            date = list[i].get_date();
            break;
        }
    free_list(list);
    return date;
}

bool DISK_MANAGER::get_from_data_device(DATA_DEVICE const& device)
{
    uint8_t marker = 0;
    if (!(device >> marker))
        return false;
    char text[LOCATION_SIZE];
    if (device.read_data_block(reinterpret_cast<uint8_t*>(text), LOCATION_SIZE) != LOCATION_SIZE)
    {
        device.error = 1;
        return false;
    }
    text[LOCATION_SIZE - 1] = '\0';
    // Only the macro form is taken. The native form held the original
    // platform's volume and folder numbers, which mean nothing here, and a
    // raw path from a downloaded file must not pick any folder it likes.
    // A folder that can no longer be reached whole (deleted since) is not
    // replaced by whichever of its parents still exists.
    if (marker != 0xFF || !set_relative_path(text, 0))
        get_base_dir();
    if (!validate_path(location))
        get_base_dir();
    return true;
}

bool DISK_MANAGER::get_from_data_device_inside(DATA_DEVICE const& device, const DISK_MANAGER& root)
{
    // Read into a scratch handle: the fall-backs of the plain reader (the
    // base folder) are outside most roots and are refused like the rest.
    DISK_MANAGER read;
    if (!read.get_from_data_device(device))
        return false;
    if (!read.is_inside(root))
    {
        device.error = 1;
        return false;
    }
    *this = read;
    return true;
}

bool DISK_MANAGER::is_inside(const DISK_MANAGER& root) const
{
    // Locations are canonical paths, so a link inside root that leads out
    // already names where it leads.
    const size_t length = std::strlen(root.location);
    if (length == 0 || root.location[0] != '/' || std::strncmp(location, root.location, length) != 0)
        return false;
    return location[length] == '\0' || location[length] == '/' || root.location[length - 1] == '/';
}

bool DISK_MANAGER::is_confined_to(const std::vector<DISK_MANAGER>& roots) const
{
    return roots.empty() ||
           std::any_of(roots.begin(), roots.end(), [&](const DISK_MANAGER& root) { return is_inside(root); });
}

bool DISK_MANAGER::put_to_data_device(DATA_DEVICE& device) const
{
    if (!(device << uint8_t{0xFF}))
        return false;
    char text[LOCATION_SIZE] = {};
    get_relative_path(text);
    const bool written = device.write_data_block(reinterpret_cast<const uint8_t*>(text), LOCATION_SIZE) == LOCATION_SIZE;
    device.error = !written;
    return written;
}

bool DISK_MANAGER::delete_tree(DISK_MANAGER folder, const char* name)
{
    if (is_link(folder, name))
        return folder.remove(name, 1);
    DISK_MANAGER inside(folder);
    if (!inside.move_down(name, 0, 0))
        return false;
    DM_FILE_INFO* list = nullptr;
    int32_t count = 0;
    inside.get_dir_list(1, 1, 0, list, count, nullptr, nullptr, nullptr);
    for (int32_t i = 0; i < count; ++i)
        delete_tree(inside, list[i].name);
    free_list(list);
    inside.get_dir_list(0, 1, 0, list, count, nullptr, nullptr, nullptr);
    for (int32_t i = 0; i < count; ++i)
        inside.remove(list[i].name, 1);
    free_list(list);
    return folder.rmdir(name) == 0;
}

bool DISK_MANAGER::copy_item(DISK_MANAGER from, DISK_MANAGER to, const char* name, std::string* problem,
                             const KEEP_FILE& keep)
{
    // A name that is no plain name is refused by copy, in its words.
    if (!is_plain_name(name))
        return (keep && keep(to, name)) || from.copy(name, to, name, problem);
    return copy_entry(from.item_path(name), to, name, problem, keep);
}

bool DISK_MANAGER::copy_tree(DISK_MANAGER from, DISK_MANAGER to, std::string* problem, const KEEP_FILE& keep)
{
    return copy_entries(from.location, to, problem, keep);
}

bool DISK_MANAGER::copy_entry(const std::string& source, DISK_MANAGER& to, const char* name, std::string* problem,
                              const KEEP_FILE& keep)
{
    // A link is copied as a link; entering it would copy its target.
    host::FILE_STATUS status;
    if (host::file_status(source, status) != 0 || status.is_link || status.kind != host::FILE_KIND::DIRECTORY)
        return (keep && keep(to, name)) || copy_from(source, to, name, problem);

    // Where the folder goes only the folder itself stays: a link there
    // would be entered at its target and the copy land outside (it goes,
    // never what it names); a file holding anything is set aside, and
    // anything else there would fail every copy.
    DISK_MANAGER to_inside(to);
    if (!to_inside.claim_own_folder(OWN_FOLDER::COPY, name, problem))
        return false;
    return copy_entries(source, to_inside, problem, keep);
}

bool DISK_MANAGER::copy_entries(const std::string& source, DISK_MANAGER& to, std::string* problem,
                                const KEEP_FILE& keep)
{
    // The source by its whole path, not entered: a folder deeper than a
    // manager holds is read all the same (a game folder deep on the disk),
    // and the copy goes where the program's own folders may go.
    const std::string folder = source.empty() || source.back() != '/' ? source + "/" : source;
    bool copied = true;
    for (const uint8_t folders : {uint8_t{0}, uint8_t{1}})
    {
        std::vector<LISTED> found;
        list_folder_at(source, folders, 1, nullptr, found);
        std::sort(found.begin(), found.end(),
                  [](const LISTED& a, const LISTED& b) { return compare_names(a.name.c_str(), b.name.c_str()) < 0; });
        for (size_t i = 0; i < found.size() && copied; ++i)
            copied = copy_entry(folder + found[i].name, to, found[i].name.c_str(), problem, keep);
    }
    return copied;
}

const char* DM_FILE_INFO::get_size_string() const
{
    return get_size_string(size);
}

const char* DM_FILE_INFO::get_size_string(int64_t bytes)
{
    thread_local char text[64];
    double value = static_cast<double>(bytes);
    char unit = 0;
    if (value > 1073741824.0)
        value /= 1073741824.0, unit = 'G';
    else if (value > 1048576.0)
        value /= 1048576.0, unit = 'M';
    else if (value > 1024.0)
        value /= 1024.0, unit = 'k';
    if (unit)
        std::snprintf(text, sizeof text, "%.1lf %cb", value, unit);
    else
        std::snprintf(text, sizeof text, "%.1lf b", value);
    return text;
}

const char* DM_FILE_INFO::get_date_string() const
{
    thread_local char text[64];
    const time_t when = static_cast<time_t>(get_date());
    struct tm broken{};
    text[0] = '\0';
    if (localtime_r(&when, &broken))
        std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &broken);
    return text;
}

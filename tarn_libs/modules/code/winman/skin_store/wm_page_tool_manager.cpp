// The skin store: its tables, the source-folder loaders and "skin.bin".
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"

#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/image.h"

#include "host/files.h"
#include "host/log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

uint16_t WM_PAGE_TOOL_MANAGER::file_version = 0;
std::vector<DISK_MANAGER> WM_PAGE_TOOL_MANAGER::font_roots;
std::optional<std::vector<std::string>> WM_PAGE_TOOL_MANAGER::font_folders;
DISK_MANAGER* load_current_path = nullptr;

namespace
{
    // Deeper than any skin; a folder linked into itself ends here.
    constexpr int MAX_FOLDER_DEPTH = 16;

    // The smallest saved record of each table, which bounds how many
    // records the bytes left can hold.
    constexpr int64_t MIN_STYLE_SET_SIZE = 4 + 4 + WM_STYLE_SET::PATH_SIZE + 13 * 4 + 1 + 4 + 2 + 1 + 15 * 2 + 1;
    constexpr int64_t MIN_FONT_SIZE = 4 + 4 + WM_STYLE_SET::PATH_SIZE + 1;
    constexpr int64_t MIN_COLOUR_SIZE = 4 + 4;
    constexpr int64_t MIN_IMAGE_SIZE = 4 + 4 + WM_STYLE_SET::PATH_SIZE;
    constexpr int64_t MIN_CONSTANT_SIZE = 4 + 2;

    // A skin file of the folder itself (a plain name only), or null.
    DATA_FILE* open_for_reading(DISK_MANAGER& folder, const char* file_name)
    {
        if (!file_name || !DISK_MANAGER::is_plain_name(file_name))
            return nullptr;
        std::string name = file_name;
        return folder.open_data_file(name.data(), FILE_MODE_READ, BYTEORDER_FROM_FILE);
    }

    void replace_text(char*& field, const char* text)
    {
        if (field && text && std::strcmp(field, text) == 0)
            return;
        char* copy = nullptr;
        if (text && *text)
        {
            const size_t length = std::strlen(text);
            copy = new char[length + 1];
            std::memcpy(copy, text, length + 1);
        }
        delete[] field;
        field = copy;
    }

    void set_path(char* field, const char* text)
    {
        std::memset(field, 0, WM_STYLE_SET::PATH_SIZE);
        if (text)
            std::memcpy(field, text, strnlen(text, WM_STYLE_SET::PATH_SIZE - 1));
    }

    int compare_names(const char* a, const char* b)
    {
        return std::strcmp(a ? a : "", b ? b : "");
    }

    template <class RECORD>
    int compare_records(const void* a, const void* b)
    {
        const RECORD* first = *static_cast<const RECORD* const*>(a);
        const RECORD* second = *static_cast<const RECORD* const*>(b);
        if (!first || !second)
            return (first != nullptr) - (second != nullptr);
        return compare_names(first->name, second->name);
    }

    // The first slot whose record's name is not below name.
    template <class RECORD>
    int32_t lower_bound(const PTRARRAY& table, const char* name)
    {
        int32_t low = 0;
        int32_t high = table.count;
        while (low < high)
        {
            const int32_t middle = low + (high - low) / 2;
            const RECORD* record = static_cast<const RECORD*>(table.data[middle]);
            if (!record || compare_names(record->name, name) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    template <class RECORD>
    RECORD* find_record(const PTRARRAY& table, const char* name, int32_t* index)
    {
        const int32_t at = lower_bound<RECORD>(table, name);
        RECORD* record = at < table.count ? static_cast<RECORD*>(table.data[at]) : nullptr;
        const bool found = record && compare_names(record->name, name) == 0;
        if (index)
            *index = found ? at : -1;
        return found ? record : nullptr;
    }

    template <class RECORD>
    void insert_record(PTRARRAY& table, RECORD* record)
    {
        const int32_t at = lower_bound<RECORD>(table, record->name);
        const RECORD* there = at < table.count ? static_cast<const RECORD*>(table.data[at]) : nullptr;
        if (there && compare_names(there->name, record->name) == 0)
            table.remove(at);
        if (!table.add(record))
        {
            delete record;
            return;
        }
        std::memmove(table.data + at + 1, table.data + at, sizeof(void*) * static_cast<size_t>(table.count - 1 - at));
        table.data[at] = record;
    }

    void call_progress_hook()
    {
        if (WM_PAGE_TOOL_MANAGER::loading_update_callback)
            WM_PAGE_TOOL_MANAGER::loading_update_callback(WM_PAGE_TOOL_MANAGER::loading_update_data);
    }

    // Bytes between the position and the end of the device, or -1 when it
    // cannot tell.
    int64_t bytes_left(const DATA_DEVICE& const_device)
    {
        DATA_DEVICE& device = const_cast<DATA_DEVICE&>(const_device);
        const int64_t here = device.get_pos();
        if (here < 0)
            return -1;
        device.set_pos(0, 1);
        const int64_t end = device.get_pos();
        device.set_pos(here, 0);
        return end < here ? -1 : end - here;
    }

    // One table of a skin file: its count, then its records.
    template <class RECORD, class AFTER_READ>
    bool read_table(const DATA_DEVICE& device, PTRARRAY& table, int64_t smallest, AFTER_READ after_read)
    {
        uint32_t count = 0;
        if (!(device >> count))
            return false;
        if (table.count == 0 && count > 0)
        {
            // A hostile count must not reserve memory that no bytes stand for.
            const int64_t left = bytes_left(device);
            const int64_t fits = left < 0 ? 0 : left / smallest;
            table.allocate(static_cast<int32_t>(std::min<int64_t>({count, fits, INT32_MAX})));
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            call_progress_hook();
            RECORD* record = new RECORD;
            if (!record->get_from_data_device(device))
            {
                delete record;
                return false;
            }
            after_read(*record);
            insert_record(table, record);
        }
        return true;
    }

    // Back into the slot it had, so the slots stored in the style sets
    // still name it; the font manager never replaces a loaded slot.
    void reload_font(WM_PTM_FONT_INFO& font)
    {
        if (font.slot != -1)
            FONT_MANAGER::get_instance()->free_font(font.slot);
        font.load_font();
    }

    bool write_table(DATA_DEVICE& device, const PTRARRAY& table)
    {
        if (!(device << static_cast<uint32_t>(table.count)))
            return false;
        for (int32_t i = 0; i < table.count; ++i)
            if (!static_cast<const DATA_DEVICE_CLIENT*>(table.data[i])->put_to_data_device(device))
                return false;
        return true;
    }

    // The names listed in folder: sub-folders (folders 1) or files ending
    // in suffix, in name order. A sub-folder that is a link is left out: a
    // skin's sources are read from its own folder only, and a link would
    // lead anywhere on the disk.
    std::vector<std::string> list_names(DISK_MANAGER& folder, uint8_t folders, const char* suffix)
    {
        DM_FILE_INFO* list = nullptr;
        int32_t count = 0;
        folder.get_dir_list(folders, 0, 0, list, count, suffix, nullptr, nullptr);
        std::vector<std::string> names;
        for (int32_t i = 0; i < count; ++i)
        {
            if (!folders || !DISK_MANAGER::is_link(folder, list[i].name))
                names.emplace_back(list[i].name);
        }
        DISK_MANAGER::free_list(list);
        return names;
    }

    bool ends_with(const std::string& name, const char* suffix)
    {
        const size_t length = std::strlen(suffix);
        return name.size() > length && name.compare(name.size() - length, length, suffix) == 0;
    }

    // Where a folder path that may be named (a root word, then plain
    // names) stops: the first of its folders that is not there, as
    // "<path> is missing" or what stands there instead; empty when every
    // one is. full gets the path with file after it, for the log.
    std::string absent_folder(const char* path, const char* file, std::string& full)
    {
        const char* slash = std::strchr(path, '/');
        const std::string root(path, slash ? static_cast<size_t>(slash - path) : std::strlen(path));
        DISK_MANAGER at;
        if (!at.set_relative_path(root.c_str(), 0))
        {
            // Not looked for below the program's folder in its place.
            full = path + std::string("/") + file;
            return "its root " + root + " cannot be had";
        }
        std::string problem;
        std::string rest = slash ? slash + 1 : "";
        while (!rest.empty())
        {
            const size_t end = rest.find('/');
            const std::string name = rest.substr(0, end);
            rest = end == std::string::npos ? "" : rest.substr(end + 1);
            if (problem.empty() && !at.move_down(name.c_str(), 0, 0))
            {
                const std::string here = at.get_path_string(name.c_str());
                host::FILE_STATUS status;
                const int32_t result = host::file_status(here, status);
                if (result == -ENOENT)
                    problem = here + " is missing";
                else if (result != 0)
                    problem = here + " cannot be read: " + host::error_text(result);
                else
                    problem = DISK_MANAGER::not_a_folder_words(here, host::LOOK::THROUGH_LINKS);
                full = here;
            }
            else if (!problem.empty())
                full += "/" + name;
        }
        full += std::string("/") + file;
        return problem;
    }

    // The folder a path names, in full, as it is named: the folder of its
    // root word, then its names, none followed where it is a link.
    std::string named_folder(const char* path)
    {
        const char* slash = std::strchr(path, '/');
        const std::string root(path, slash ? static_cast<size_t>(slash - path) : std::strlen(path));
        DISK_MANAGER at;
        if (!at.set_relative_path(root.c_str(), 0))
            return path;
        return at.get_path_string(nullptr) + std::string(slash ? slash : "");
    }

    // Parsed as strtol does on a 32-bit long, then cut to 16 bits.
    int16_t parse_constant(const char* text)
    {
        return static_cast<int16_t>(static_cast<uint32_t>(std::strtoll(text, nullptr, 10)));
    }
}

// ---- records

void WM_PTM_FONT_INFO::clear()
{
    replace_text(name, nullptr);
    replace_text(filename, nullptr);
    set_path(path, "$APPDATA/fonts");
    problem.clear();
    file_path.clear();
    folder_problem.clear();
    folder_not_read.clear();
    stand_in.clear();
    told = false;
}

void WM_PTM_FONT_INFO::set_name(const char* text)
{
    replace_text(name, text);
}

void WM_PTM_FONT_INFO::set_filename(const char* text)
{
    replace_text(filename, text);
}

int8_t WM_PTM_FONT_INFO::load_font()
{
    DISK_MANAGER folder;
    const std::vector<DISK_MANAGER>& roots = WM_PAGE_TOOL_MANAGER::font_roots;
    problem.clear();
    file_path.clear();
    folder_problem.clear();
    folder_not_read.clear();
    stand_in.clear();
    told = false;
    const std::optional<std::vector<std::string>>& read = WM_PAGE_TOOL_MANAGER::font_folders;
    if (!filename || !DISK_MANAGER::is_plain_name(filename))
        problem = "it has no plain file name";
    else if (!WM_STYLE_SET::is_confined_path(path))
        problem = "its folder " + std::string(path) + " is not one the skin may name";
    else if (!folder.set_relative_path(path, 0))
    {
        folder_problem = absent_folder(path, filename, file_path);
        if (folder_problem.empty())
            file_path.clear();
        problem = "its folder " + (folder_problem.empty() ? std::string(path) + " cannot be entered" : folder_problem);
    }
    else if (read && std::find(read->begin(), read->end(), path) == read->end())
    {
        folder_not_read = named_folder(path);
        file_path = folder_not_read + "/" + filename;
        problem = "its folder " + folder_not_read + " is not one the skin's fonts come from";
    }
    else if (!folder.is_confined_to(roots))
        problem = "its folder " + std::string(folder.get_path_string(nullptr)) + " lies outside the skin's folders";
    else
    {
        file_path = folder.get_path_string(filename);
        const int8_t loaded = FONT_MANAGER::get_instance()->load_font(filename, slot, &folder, &problem);
        // A font that failed keeps the slot it asked for, which the style
        // sets of a skin file already name: a stand-in may go there.
        if (loaded != -1)
            slot = loaded;
        return loaded;
    }
    return -1;
}

bool WM_PTM_FONT_INFO::get_from_data_device(const DATA_DEVICE& device)
{
    clear();
    uint8_t stored = 0;
    if (!WM_STYLE_SET::read_text(device, name) || !WM_STYLE_SET::read_text(device, filename) ||
        !WM_STYLE_SET::read_path(device, path) || !(device >> stored))
        return false;
    // Slots above 127 do not exist: such a record loads into a free slot.
    slot = stored <= 127 ? static_cast<int8_t>(stored) : int8_t{-1};
    return true;
}

bool WM_PTM_FONT_INFO::put_to_data_device(DATA_DEVICE& device) const
{
    return device.write_dynamic_text(name) && device.write_dynamic_text(filename) &&
           WM_STYLE_SET::write_path(device, path) && (device << static_cast<uint8_t>(slot));
}

void WM_PTM_COLOUR_INFO::clear()
{
    replace_text(name, nullptr);
    colour = COLOUR_BLACK;
}

void WM_PTM_COLOUR_INFO::set_name(const char* text)
{
    replace_text(name, text);
}

bool WM_PTM_COLOUR_INFO::get_from_data_device(const DATA_DEVICE& device)
{
    clear();
    uint32_t argb = 0;
    if (!WM_STYLE_SET::read_text(device, name) || !(device >> argb))
        return false;
    colour = COLOUR(argb);
    return true;
}

bool WM_PTM_COLOUR_INFO::put_to_data_device(DATA_DEVICE& device) const
{
    return device.write_dynamic_text(name) && (device << colour.argb);
}

void WM_PTM_IMAGE_INFO::clear()
{
    replace_text(name, nullptr);
    replace_text(filename, nullptr);
    if (image)
        WM_PAGE_TOOL_MANAGER::non_styleset_image_cache().do_close(
            WM_PAGE_TOOL_MANAGER::non_styleset_image_cache().get_entry(image));
    image = nullptr;
    set_path(path, "$APPDATA/images");
}

void WM_PTM_IMAGE_INFO::set_name(const char* text)
{
    replace_text(name, text);
}

void WM_PTM_IMAGE_INFO::set_filename(const char* text)
{
    replace_text(filename, text);
}

IMAGE* WM_PTM_IMAGE_INFO::load_image()
{
    IMAGE_CACHE& cache = WM_PAGE_TOOL_MANAGER::non_styleset_image_cache();
    if (image)
        cache.do_close(cache.get_entry(image));
    image = nullptr;
    if (filename && DISK_MANAGER::is_plain_name(filename) && WM_STYLE_SET::is_confined_path(path))
        image = cache.open_image(path, filename, -1, -1, 0, 1);
    return image;
}

bool WM_PTM_IMAGE_INFO::get_from_data_device(const DATA_DEVICE& device)
{
    clear();
    if (!WM_STYLE_SET::read_text(device, name) || !WM_STYLE_SET::read_text(device, filename) ||
        !WM_STYLE_SET::read_path(device, path))
        return false;
    load_image();
    return true;
}

bool WM_PTM_IMAGE_INFO::put_to_data_device(DATA_DEVICE& device) const
{
    return device.write_dynamic_text(name) && device.write_dynamic_text(filename) &&
           WM_STYLE_SET::write_path(device, path);
}

void WM_PTM_CONSTANT_INFO::clear()
{
    replace_text(name, nullptr);
    value = 0;
}

void WM_PTM_CONSTANT_INFO::set_name(const char* text)
{
    replace_text(name, text);
}

bool WM_PTM_CONSTANT_INFO::get_from_data_device(const DATA_DEVICE& device)
{
    clear();
    return WM_STYLE_SET::read_text(device, name) && (device >> value);
}

bool WM_PTM_CONSTANT_INFO::put_to_data_device(DATA_DEVICE& device) const
{
    return device.write_dynamic_text(name) && (device << value);
}

// ---- the tables

void WM_PTM_APP_INFO::delete_style_set(void* record)
{
    delete static_cast<WM_STYLE_SET*>(record);
}

void WM_PTM_APP_INFO::delete_font(void* record)
{
    delete static_cast<WM_PTM_FONT_INFO*>(record);
}

void WM_PTM_APP_INFO::delete_colour(void* record)
{
    delete static_cast<WM_PTM_COLOUR_INFO*>(record);
}

void WM_PTM_APP_INFO::delete_image(void* record)
{
    delete static_cast<WM_PTM_IMAGE_INFO*>(record);
}

void WM_PTM_APP_INFO::delete_constant(void* record)
{
    delete static_cast<WM_PTM_CONSTANT_INFO*>(record);
}

int WM_PTM_APP_INFO::compare_style_sets(const void* a, const void* b)
{
    return compare_records<WM_STYLE_SET>(a, b);
}

int WM_PTM_APP_INFO::compare_fonts(const void* a, const void* b)
{
    return compare_records<WM_PTM_FONT_INFO>(a, b);
}

int WM_PTM_APP_INFO::compare_colours(const void* a, const void* b)
{
    return compare_records<WM_PTM_COLOUR_INFO>(a, b);
}

int WM_PTM_APP_INFO::compare_images(const void* a, const void* b)
{
    return compare_records<WM_PTM_IMAGE_INFO>(a, b);
}

int WM_PTM_APP_INFO::compare_constants(const void* a, const void* b)
{
    return compare_records<WM_PTM_CONSTANT_INFO>(a, b);
}

void WM_PTM_APP_INFO::clear()
{
    style_sets.clear();
    images.clear();
    colours.clear();
    constants.clear();
    fonts.clear();
}

bool WM_PTM_APP_INFO::put_to_data_device(DATA_DEVICE& device) const
{
    return write_table(device, style_sets) && write_table(device, fonts) && write_table(device, colours) &&
           write_table(device, images) && write_table(device, constants);
}

bool WM_PTM_APP_INFO::get_from_data_device(const DATA_DEVICE& device)
{
    auto nothing = [](auto&) {};
    return read_table<WM_STYLE_SET>(device, style_sets, MIN_STYLE_SET_SIZE, nothing) &&
           read_table<WM_PTM_FONT_INFO>(device, fonts, MIN_FONT_SIZE, reload_font) &&
           read_table<WM_PTM_COLOUR_INFO>(device, colours, MIN_COLOUR_SIZE, nothing) &&
           read_table<WM_PTM_IMAGE_INFO>(device, images, MIN_IMAGE_SIZE, nothing) &&
           read_table<WM_PTM_CONSTANT_INFO>(device, constants, MIN_CONSTANT_SIZE, nothing);
}

// ---- the store

IMAGE_CACHE& WM_PAGE_TOOL_MANAGER::styleset_image_cache()
{
    static IMAGE_CACHE cache;
    return cache;
}

IMAGE_CACHE& WM_PAGE_TOOL_MANAGER::non_styleset_image_cache()
{
    static IMAGE_CACHE cache;
    return cache;
}

WM_PAGE_TOOL_MANAGER* WM_PAGE_TOOL_MANAGER::get_instance()
{
    // Its constructor makes the caches, so it ends before them and its
    // records can still give their images back.
    static WM_PAGE_TOOL_MANAGER store;
    return &store;
}

void WM_PAGE_TOOL_MANAGER::confine_to(const std::vector<DISK_MANAGER>& skin_folders)
{
    styleset_image_cache().roots = skin_folders;
    non_styleset_image_cache().roots = skin_folders;
    font_roots = skin_folders;
    DISK_MANAGER shared;
    if (!skin_folders.empty() && shared.goto_path(FOLDER_APPLICATION_DATA) && shared.move_down("fonts", 0, 0))
        font_roots.push_back(shared);
}

WM_PAGE_TOOL_MANAGER::WM_PAGE_TOOL_MANAGER()
{
    styleset_image_cache();
    non_styleset_image_cache();
}

WM_PAGE_TOOL_MANAGER::~WM_PAGE_TOOL_MANAGER()
{
    delete default_style_set;
    default_style_set = nullptr;
    clear();
}

WM_STYLE_SET* WM_PTM_APP_INFO::find_style_set(const char* name, int32_t* index)
{
    return find_record<WM_STYLE_SET>(style_sets, name, index);
}

WM_PTM_FONT_INFO* WM_PTM_APP_INFO::find_font(const char* name, int32_t* index)
{
    return find_record<WM_PTM_FONT_INFO>(fonts, name, index);
}

WM_PTM_COLOUR_INFO* WM_PTM_APP_INFO::find_colour(const char* name, int32_t* index)
{
    return find_record<WM_PTM_COLOUR_INFO>(colours, name, index);
}

WM_PTM_IMAGE_INFO* WM_PTM_APP_INFO::find_image(const char* name, int32_t* index)
{
    return find_record<WM_PTM_IMAGE_INFO>(images, name, index);
}

WM_PTM_CONSTANT_INFO* WM_PTM_APP_INFO::find_constant(const char* name, int16_t* index)
{
    int32_t at = -1;
    WM_PTM_CONSTANT_INFO* found = find_record<WM_PTM_CONSTANT_INFO>(constants, name, &at);
    if (index)
        *index = at >= 0 && at <= INT16_MAX ? static_cast<int16_t>(at) : int16_t{-1};
    return found;
}

// ---- source folders

void WM_PAGE_TOOL_MANAGER::load_fonts(DISK_MANAGER& folder, uint8_t clear_first)
{
    if (clear_first)
    {
        fonts.clear();
        FONT_MANAGER::get_instance()->free_font(-1);
    }
    std::vector<FONT_FILE> files = find_font_files(folder);
    for (FONT_FILE& file : files)
    {
        load_current_path = &file.folder;
        call_progress_hook();
        char here[DISK_MANAGER::LOCATION_SIZE];
        file.folder.get_relative_path(here);
        auto* font = new WM_PTM_FONT_INFO;
        font->set_name(file.name.c_str());
        font->set_filename(file.file.c_str());
        set_path(font->path, here);
        // A font read again keeps the slot of the one it replaces, which
        // the style sets already hold; the reload frees it first.
        const WM_PTM_FONT_INFO* old = find_font(font->name, nullptr);
        font->slot = old ? old->slot : int8_t{-1};
        insert_record(fonts, font);
    }
    // As after the walk: the folder itself, never a file's copy that goes
    // with the list.
    load_current_path = &folder;
    for (int32_t i = 0; i < fonts.count; ++i)
        reload_font(*static_cast<WM_PTM_FONT_INFO*>(fonts.data[i]));
}

WM_PTM_FONT_INFO* WM_PAGE_TOOL_MANAGER::add_font(DISK_MANAGER& folder, const char* name, const char* file)
{
    char here[DISK_MANAGER::LOCATION_SIZE];
    folder.get_relative_path(here);
    auto* font = new WM_PTM_FONT_INFO;
    font->set_name(name);
    font->set_filename(file);
    set_path(font->path, here);
    insert_record(fonts, font);
    font = find_font(name, nullptr);
    if (font)
        reload_font(*font);
    return font;
}

std::vector<WM_PAGE_TOOL_MANAGER::FONT_FILE> WM_PAGE_TOOL_MANAGER::find_font_files(DISK_MANAGER& folder)
{
    std::vector<FONT_FILE> found;
    for (DISK_MANAGER& each : font_folders_of(folder))
        for (const std::string& file : list_names(each, 0, ".otf"))
            if (ends_with(file, ".otf"))
                found.push_back({file.substr(0, file.size() - 4), file, each});
    return found;
}

std::vector<DISK_MANAGER> WM_PAGE_TOOL_MANAGER::font_folders_of(DISK_MANAGER& folder)
{
    std::vector<DISK_MANAGER> found;
    font_folders_of(folder, 0, found);
    return found;
}

void WM_PAGE_TOOL_MANAGER::font_folders_of(DISK_MANAGER& folder, int depth, std::vector<DISK_MANAGER>& found)
{
    if (depth > MAX_FOLDER_DEPTH)
        return;
    for (const std::string& sub : list_names(folder, 1, nullptr))
    {
        DISK_MANAGER inner(folder);
        if (inner.move_down(sub.c_str(), 0, 0))
            font_folders_of(inner, depth + 1, found);
    }
    found.push_back(folder);
}

void WM_PAGE_TOOL_MANAGER::load_style_sets(DISK_MANAGER& folder, uint8_t rewrite, uint8_t default_only)
{
    load_style_set_files(folder, rewrite, default_only, 0);
}

void WM_PAGE_TOOL_MANAGER::load_style_set_files(DISK_MANAGER& folder, uint8_t rewrite, uint8_t default_only,
                                                int depth)
{
    if (depth > MAX_FOLDER_DEPTH)
        return;
    if (!default_only)
        for (const std::string& sub : list_names(folder, 1, nullptr))
        {
            DISK_MANAGER inner(folder);
            if (inner.move_down(sub.c_str(), 0, 0))
                load_style_set_files(inner, rewrite, default_only, depth + 1);
        }
    load_current_path = &folder;
    for (const std::string& file_name : list_names(folder, 0, ".ss"))
    {
        if (!ends_with(file_name, ".ss") || (default_only && file_name != "default.ss"))
            continue;
        call_progress_hook();
        CONFIG_FILE file(file_name.c_str(), 1, FOLDER_BASE, 0);
        auto* set = new WM_STYLE_SET;
        // Kept even when the read stops early: as far as it was read.
        const bool read_whole =
            set->read_from_config_file(file, style_set_read_find_font, this, folder, default_style_set);
        // A set read only in part is not written back: the file would lose
        // its image path and every field after the point the read stopped.
        if (rewrite && read_whole)
        {
            // Written whole through a staging file that replaces the old
            // one, so the old file is not deleted first: a style set that
            // cannot be written back (a value holding a line-end byte, as
            // a UTF-16 file can give) leaves its file as it was, rather
            // than no file and a skin without that style set's images.
            const bool is_default = file_name.find("default.ss") != std::string::npos;
            set->write_to_config_file(file, style_set_write_find_font, this, folder,
                                      is_default ? nullptr : default_style_set);
        }
        if (default_only && !default_style_set)
        {
            default_style_set = new WM_STYLE_SET;
            *default_style_set = *set;
        }
        insert_record(style_sets, set);
    }
}

void WM_PAGE_TOOL_MANAGER::load_lists(DISK_MANAGER& folder, void (*add)(char*, char*, void*), int depth)
{
    if (depth > MAX_FOLDER_DEPTH)
        return;
    for (const std::string& sub : list_names(folder, 1, nullptr))
    {
        DISK_MANAGER inner(folder);
        if (inner.move_down(sub.c_str(), 0, 0))
            load_lists(inner, add, depth + 1);
    }
    load_current_path = &folder;
    for (const std::string& file_name : list_names(folder, 0, ".cfg"))
    {
        if (!ends_with(file_name, ".cfg"))
            continue;
        call_progress_hook();
        CONFIG_FILE file(file_name.c_str(), 1, FOLDER_BASE, 0);
        file.read_all(folder, add, this);
    }
}

void WM_PAGE_TOOL_MANAGER::load_colours(DISK_MANAGER& folder)
{
    load_lists(folder, add_colour, 0);
}

void WM_PAGE_TOOL_MANAGER::load_constants(DISK_MANAGER& folder)
{
    load_lists(folder, add_constant, 0);
}

void WM_PAGE_TOOL_MANAGER::load_images(DISK_MANAGER& folder)
{
    load_lists(folder, add_image, 0);
}

void WM_PAGE_TOOL_MANAGER::add_colour(char* id, char* value, void* data)
{
    auto* store = static_cast<WM_PAGE_TOOL_MANAGER*>(data);
    WM_PTM_COLOUR_INFO* colour = store->find_colour(id, nullptr);
    const bool is_new = colour == nullptr;
    if (is_new)
    {
        colour = new WM_PTM_COLOUR_INFO;
        colour->set_name(id);
    }
    if (value && value[0] == '#')
    {
        // As a 32-bit strtoul: too large a number stops at 0xFFFFFFFF.
        const unsigned long long parsed = std::strtoull(value + 1, nullptr, 16);
        colour->colour = COLOUR(parsed > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(parsed));
    }
    if (is_new)
        insert_record(store->colours, colour);
}

void WM_PAGE_TOOL_MANAGER::add_constant(char* id, char* value, void* data)
{
    auto* store = static_cast<WM_PAGE_TOOL_MANAGER*>(data);
    WM_PTM_CONSTANT_INFO* constant = store->find_constant(id, nullptr);
    const bool is_new = constant == nullptr;
    if (is_new)
    {
        constant = new WM_PTM_CONSTANT_INFO;
        constant->set_name(id);
    }
    constant->value = parse_constant(value ? value : "");
    if (is_new)
        insert_record(store->constants, constant);
}

void WM_PAGE_TOOL_MANAGER::add_image(char* id, char* value, void* data)
{
    auto* store = static_cast<WM_PAGE_TOOL_MANAGER*>(data);
    int32_t at = -1;
    if (WM_PTM_IMAGE_INFO* old = store->find_image(id, &at))
    {
        // The replaced image leaves the cache, unless another holder
        // still uses it (then it turns stale).
        std::string old_file = old->filename ? old->filename : "";
        if (old->image)
            non_styleset_image_cache().do_close(non_styleset_image_cache().get_entry(old->image));
        old->image = nullptr;
        if (!old_file.empty())
            non_styleset_image_cache().unload(old_file.c_str());
        store->images.remove(at);
    }
    auto* image = new WM_PTM_IMAGE_INFO;
    image->set_name(id);
    char here[DISK_MANAGER::LOCATION_SIZE] = {};
    if (load_current_path)
        load_current_path->get_relative_path(here);
    set_path(image->path, here);
    image->set_filename(value);
    image->load_image();
    insert_record(store->images, image);
}

void WM_PAGE_TOOL_MANAGER::recolour(COLOUR colour)
{
    for (int32_t i = 0; i < style_sets.count; ++i)
        static_cast<WM_STYLE_SET*>(style_sets.data[i])->recolour(colour);
}

int8_t WM_PAGE_TOOL_MANAGER::style_set_read_find_font(const char* name, void* data)
{
    auto* store = static_cast<WM_PAGE_TOOL_MANAGER*>(data);
    const WM_PTM_FONT_INFO* font = store->find_font(name, nullptr);
    if (!font && store->place_missing_font)
        font = store->place_missing_font(name);
    std::vector<std::string>& unknown = store->unknown_fonts;
    if (!font && std::find(unknown.begin(), unknown.end(), name) == unknown.end())
        unknown.emplace_back(name);
    return font ? font->slot : int8_t{-1};
}

const char* WM_PAGE_TOOL_MANAGER::style_set_write_find_font(int8_t slot, void* data)
{
    const PTRARRAY& fonts = static_cast<WM_PAGE_TOOL_MANAGER*>(data)->fonts;
    for (int32_t i = 0; i < fonts.count; ++i)
    {
        const auto* font = static_cast<const WM_PTM_FONT_INFO*>(fonts.data[i]);
        if (font->slot == slot)
            return font->name;
    }
    return nullptr;
}

// ---- "skin.bin"

bool WM_PAGE_TOOL_MANAGER::save(DISK_MANAGER& folder, const char* file_name, uint16_t version)
{
    if (!file_name || !DISK_MANAGER::is_plain_name(file_name) || std::strlen(file_name) + 4 > 255)
        return false;
    // Written beside the file and renamed over it: a normal start reads
    // only the skin file, so a half-written one would stop the launcher.
    std::string staging = std::string(file_name) + ".tmp";
    DATA_FILE* file = folder.open_data_file(staging.data(), FILE_MODE_WRITE, BYTEORDER_FROM_FILE);
    if (!file)
        return false;
    if (version != 0)
        internal_version = version;
    bool written = !file->error && (*file << SKIN_FILE_VERSION) && (*file << internal_version) &&
                   styleset_image_cache().put_to_data_device(*file) &&
                   non_styleset_image_cache().put_to_data_device(*file) && WM_PTM_APP_INFO::put_to_data_device(*file);
    written = DISK_MANAGER::close(file) && written;
    // The skin file's name is the skin's own: a folder there (kept aside
    // when it holds anything) or a pipe failed the rename at every start,
    // and every start made the skin again.
    if (!written || !folder.claim_name(file_name, host::NAME_USE::FILE, "the skin file"))
    {
        folder.remove(staging.data(), 1);
        return false;
    }
    return folder.replace_file(staging.c_str(), file_name);
}

bool WM_PAGE_TOOL_MANAGER::load_header(DATA_DEVICE* file)
{
    uint16_t version = 0;
    if (!file || !(*file >> version))
        return false;
    file_version = version;
    if (version < OLDEST_SKIN_FILE_VERSION || version > SKIN_FILE_VERSION)
        return false;
    internal_version = 0;
    if (version >= 22 && !(*file >> internal_version))
        return false;
    return true;
}

bool WM_PAGE_TOOL_MANAGER::load_header(DISK_MANAGER& folder, const char* file_name)
{
    DATA_FILE* file = open_for_reading(folder, file_name);
    if (!file)
        return false;
    const bool read = !file->error && load_header(static_cast<DATA_DEVICE*>(file));
    DISK_MANAGER::close(file);
    return read;
}

bool WM_PAGE_TOOL_MANAGER::load(DISK_MANAGER& folder, const char* file_name)
{
    DATA_FILE* file = open_for_reading(folder, file_name);
    if (!file)
        return false;
    bool read = !file->error && load_header(static_cast<DATA_DEVICE*>(file));
    if (read && file_version < 21)
    {
        uint8_t reserved = 0;
        read = *file >> reserved;
    }
    if (read)
    {
        // Look-up only: every run-time box finds its images in the cache
        // just read, or stays empty; no image file is opened for it.
        WM_STYLE_SET::cache_flags = IMAGE_CACHE::OPEN_LOOK_UP_ONLY;
        read = styleset_image_cache().get_from_data_device(*file) &&
               (file_version < 21 || non_styleset_image_cache().get_from_data_device(*file));
    }
    if (read)
    {
        read = WM_PTM_APP_INFO::get_from_data_device(*file);
        loaded = read;
    }
    DISK_MANAGER::close(file);
    return read;
}

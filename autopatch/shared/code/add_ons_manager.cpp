// The add-ons manager: its lists, the record file and the CRC helpers.
#include "autopatch/shared/code/add_ons_manager.h"

#include "autopatch/shared/code/engine_lines.h"

#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/data_device.h"
#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"

#include "host/files.h"
#include "host/log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <zlib.h>

std::atomic<ADD_ONS_MANAGER*> ADD_ONS_MANAGER::instance{nullptr};

namespace
{
    // What is wrong with the marker file of an installed folder, the file
    // every archive of its kind holds and the next start reads: "its
    // skin.cfg is missing", "its skin.cfg is empty"; "" otherwise.
    std::string marker_fault(DISK_MANAGER& folder, const char* marker)
    {
        host::FILE_STATUS status;
        if (host::file_status(folder.get_path_string(marker), status) != 0)
            return std::string("its ") + marker + " is missing";
        if (status.regular && status.size == 0)
            return std::string("its ") + marker + " is empty";
        return std::string();
    }

    // The viewed section was added to the record file after this version.
    constexpr uint16_t VIEWED_AFTER = 1099;
    constexpr const char* TEMPORARY_RECORD_FILE_NAME = install_names::RECORD_STAGING_NAME;

    // The record file's bytes, put together before anything is written.
    class RECORD_BYTES : public DATA_DEVICE
    {
    public:
        int64_t get_pos() override { return static_cast<int64_t>(bytes.size()); }
        void set_pos(int64_t, uint8_t) override {}
        int64_t read_data_block(uint8_t*, int64_t) const override { return 0; }
        int64_t write_data_block(const uint8_t* data, int64_t size) override
        {
            bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
            return size;
        }
        std::string bytes;
    };

    ADD_ON* record_at(const PTRARRAY& list, int32_t index)
    {
        return static_cast<ADD_ON*>(list[index]);
    }

    bool same_path(const ADD_ON* a, const ADD_ON* b)
    {
        return std::strncmp(a->path, b->path, ADD_ON::PATH_SIZE) == 0;
    }

    // One installed add-on: the same type and path.
    bool same_add_on(const ADD_ON* a, const ADD_ON* b)
    {
        return a->type == b->type && same_path(a, b);
    }

    bool path_in(const PTRARRAY& list, const ADD_ON* record)
    {
        for (int32_t i = 0; i < list.count; ++i)
            if (same_path(record_at(list, i), record))
                return true;
        return false;
    }

    // The system's reason for the last refusal met, as "<path>: <reason>".
    std::string last_refusal(const char* or_else)
    {
        std::string path;
        const int32_t refused = DISK_MANAGER::get_last_failure(path);
        return refused != 0 ? path + ": " + host::error_text(refused) : std::string(or_else);
    }
}

// ---- CRC helpers

bool get_crc_from_file(DISK_MANAGER& folder, const char* name, uint32_t& crc)
{
    crc = 0;
    char file_name[256];
    if (!name || std::strlen(name) >= sizeof file_name)
        return false;
    std::strcpy(file_name, name);
    FILE* file = folder.open_file(file_name, "rb");
    if (!file)
        return false;
    uLong running = crc32(0L, Z_NULL, 0);
    std::vector<Bytef> chunk(64 * 1024);
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        running = crc32(running, chunk.data(), static_cast<uInt>(got));
    const bool read_all = !std::ferror(file);
    std::fclose(file);
    if (read_all)
        crc = static_cast<uint32_t>(running);
    return read_all;
}

void CRC_INFO::set_crc(DISK_MANAGER& folder, const char* name, CRC_INFO& record)
{
    uint32_t crc;
    record.crc = get_crc_from_file(folder, name, crc) ? crc : 0;
}

// ---- the instance

void ADD_ONS_MANAGER::startup(uint8_t verify)
{
    if (instance.load())
        return;
    ADD_ONS_MANAGER* manager = new ADD_ONS_MANAGER;
    manager->verify_versions = verify;
    manager->initialise();
    instance.store(manager);
}

ADD_ONS_MANAGER* ADD_ONS_MANAGER::get_instance()
{
    return instance.load();
}

void ADD_ONS_MANAGER::shutdown()
{
    delete instance.exchange(nullptr);
}

ADD_ONS_MANAGER::ADD_ONS_MANAGER()
    : installed_add_ons(10), available_add_ons(10), mandatory_add_ons(10), viewed_add_ons(10), crc_list(10)
{
}

ADD_ONS_MANAGER::~ADD_ONS_MANAGER()
{
    clear();
    for (int32_t i = 0; i < crc_list.count; ++i)
        delete static_cast<CRC_INFO*>(crc_list[i]);
    crc_list.clear();
}

// ---- the lists

void ADD_ONS_MANAGER::delete_records(PTRARRAY& list)
{
    for (int32_t i = 0; i < list.count; ++i)
        delete record_at(list, i);
    list.clear();
}

void ADD_ONS_MANAGER::clear_available()
{
    MUTEX_GUARD guard(available_lock);
    delete_records(available_add_ons);
    mandatory_add_ons.clear();
}

void ADD_ONS_MANAGER::clear_installed()
{
    // The server-side list builder also lists components, which their
    // parents own: each record is deleted once, with its top-level tree.
    std::vector<ADD_ON*> top_level;
    for (int32_t i = 0; i < installed_add_ons.count; ++i)
        if (!record_at(installed_add_ons, i)->parent)
            top_level.push_back(record_at(installed_add_ons, i));
    installed_add_ons.clear();
    for (ADD_ON* record : top_level)
        delete record;
}

void ADD_ONS_MANAGER::clear_viewed()
{
    delete_records(viewed_add_ons);
}

void ADD_ONS_MANAGER::clear_mandatory()
{
    mandatory_add_ons.clear();
}

void ADD_ONS_MANAGER::clear()
{
    clear_available();
    clear_installed();
    clear_viewed();
    clear_mandatory();
}

ADD_ON* ADD_ONS_MANAGER::get_add_on(const char* name, uint8_t by_title, int32_t type) const
{
    if (!name)
        return nullptr;
    auto matches = [&](const ADD_ON* record) {
        return (type == ANY_TYPE || static_cast<int32_t>(record->type) == type) &&
               std::strcmp(by_title ? record->title : record->path, name) == 0;
    };
    for (int32_t i = 0; i < installed_add_ons.count; ++i)
    {
        ADD_ON* top = record_at(installed_add_ons, i);
        if (matches(top))
            return top;
        for (int32_t j = 0; j < top->get_child_count(); ++j)
            if (matches(top->get_child(j)))
                return top->get_child(j);
    }
    return nullptr;
}

ADD_ON* ADD_ONS_MANAGER::find_installed_top_level(const ADD_ON& record) const
{
    for (int32_t i = 0; i < installed_add_ons.count; ++i)
        if (same_add_on(record_at(installed_add_ons, i), &record))
            return record_at(installed_add_ons, i);
    return nullptr;
}

bool ADD_ONS_MANAGER::set_add_on(const ADD_ON* record, uint8_t no_save, std::string* cause)
{
    if (!record)
        return true;
    const ADD_ON* tree = record->get_top_level_parent();
    // Only top-level entries are replaced: a component of the same path
    // lives in its composite's folder and is another add-on.
    if (ADD_ON* installed = find_installed_top_level(*tree))
    {
        if (*installed == *tree && installed->is_newer_version(*tree))
            return no_save || save(cause);
        // Copied before the old entry goes: the caller may have passed it.
        ADD_ON* copy = new ADD_ON(*tree);
        remove_add_on(installed, 0, 1);
        installed_add_ons.add(copy);
    }
    else
        installed_add_ons.add(new ADD_ON(*tree));
    return no_save || save(cause);
}

void ADD_ONS_MANAGER::remove_add_on(ADD_ON* record, uint8_t delete_files, uint8_t no_save)
{
    if (!record)
        return;
    // A name of the root's own layout is never deleted as an add-on's
    // folder: it is the client's, the skins' or the record file.
    if (delete_files && ADD_ON::is_safe_path(record->path) &&
        (record->type == ADD_ON::ADD_ON_TYPE_SKIN || !ADD_ON::is_layout_name(record->path)))
    {
        DISK_MANAGER folder;
        if (folder.goto_path(FOLDER_ADD_ONS) &&
            (record->type != ADD_ON::ADD_ON_TYPE_SKIN || folder.move_down("skins", 0, 0)))
            DISK_MANAGER::delete_tree(folder, record->path);
    }

    // The record goes with a removed entry when it is one, or a component
    // of one that carries the same type and path.
    const ADD_ON* record_top = record->get_top_level_parent();
    std::vector<ADD_ON*> removed;
    for (int32_t i = installed_add_ons.count - 1; i >= 0; --i)
    {
        ADD_ON* entry = record_at(installed_add_ons, i);
        if (same_add_on(entry, record))
        {
            removed.push_back(entry);
            installed_add_ons.remove(i);
        }
    }
    bool record_deleted = false;
    for (ADD_ON* entry : removed)
    {
        record_deleted = record_deleted || entry == record_top;
        delete entry;
    }
    if (!record_deleted)
    {
        // A component belongs to its composite: taking it out of the
        // children deletes it once.
        const int32_t at = record->parent ? record->parent->children.find(record) : -1;
        if (at >= 0)
            record->parent->children.remove(at);
        else
            delete record;
    }
    if (!no_save)
        save();
}

bool ADD_ONS_MANAGER::set_available(uint16_t data_version, const DATA_DEVICE& message)
{
    clear_available();
    // A count below zero is no empty list: a server that means none says 0.
    int32_t count;
    if (!(message >> count) || count < 0 || count > MAX_AVAILABLE)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        ADD_ON* record = new ADD_ON;
        if (!record->get_from_data_device(data_version, message))
        {
            delete record;
            clear_available();
            return false;
        }
        MUTEX_GUARD guard(available_lock);
        available_add_ons.add(record);
    }
    return true;
}

void ADD_ONS_MANAGER::set_all_viewed()
{
    clear_viewed();
    for (int32_t i = 0; i < available_add_ons.count; ++i)
        viewed_add_ons.add(new ADD_ON(*record_at(available_add_ons, i)));
    save();
}

bool ADD_ONS_MANAGER::new_add_on(const ADD_ON* record) const
{
    return record && !path_in(viewed_add_ons, record) && !path_in(installed_add_ons, record);
}

bool ADD_ONS_MANAGER::unviewed_available_add_ons() const
{
    for (int32_t i = 0; i < available_add_ons.count; ++i)
        if (!path_in(viewed_add_ons, record_at(available_add_ons, i)))
            return true;
    return false;
}

uint32_t ADD_ONS_MANAGER::get_crc(const ADD_ON* record, char platform) const
{
    for (int32_t i = 0; i < crc_list.count; ++i)
    {
        const CRC_INFO* info = static_cast<const CRC_INFO*>(crc_list[i]);
        if (info->add_on == record && (info->platform_id == 0 || info->platform_id == static_cast<uint8_t>(platform)))
            return info->crc;
    }
    return 0;
}

// ---- the record file

namespace
{
    // The installed records at the head of a record file, each handed to
    // take as it is read. Records that read are kept; the first that fails
    // ends the section, as the bytes after it cannot be placed: false then.
    bool read_installed(DATA_FILE& file, uint16_t& data_version, const std::function<void(ADD_ON&)>& take)
    {
        int32_t count;
        bool readable = (file >> data_version) && (file >> count);
        for (int32_t i = 0; readable && i < count; ++i)
        {
            ADD_ON record;
            readable = record.get_from_data_device(data_version, file);
            if (readable)
                take(record);
        }
        return readable;
    }
}

std::vector<std::string> ADD_ONS_MANAGER::recorded_composites()
{
    std::vector<std::string> paths;
    DISK_MANAGER folder;
    if (!folder.look_up_path(FOLDER_ADD_ONS))
        return paths;
    char name[32];
    std::strcpy(name, RECORD_FILE_NAME);
    DATA_FILE* file = folder.open_data_file(name, FILE_MODE_READ, BYTEORDER_FROM_FILE);
    if (!file)
        return paths;
    uint16_t data_version;
    read_installed(*file, data_version, [&paths](ADD_ON& record) {
        if (record.type == ADD_ON::ADD_ON_TYPE_MISCELLANEOUS && record.get_child_count() > 0)
            paths.emplace_back(record.path);
    });
    DISK_MANAGER::close(file);
    return paths;
}

void ADD_ONS_MANAGER::initialise()
{
    if (initialised)
        return;
    clear();
    DISK_MANAGER folder;
    if (folder.goto_path(FOLDER_ADD_ONS))
    {
        char name[32];
        std::strcpy(name, RECORD_FILE_NAME);
        DISK_MANAGER::clear_last_failure();
        DATA_FILE* file = folder.open_data_file(name, FILE_MODE_READ, BYTEORDER_FROM_FILE);
        if (!file)
        {
            // A record that is there but cannot be read (another user's,
            // one whose mode was taken away) counts as none: every add-on
            // is fetched again, and the log says why before the validation.
            std::string refused_path;
            const int32_t refused = DISK_MANAGER::get_last_failure(refused_path);
            if (refused_path == folder.get_path_string(RECORD_FILE_NAME))
                DISK_MANAGER::tell_unread(refused_path.c_str(), refused);
        }
        if (file)
        {
            uint16_t data_version;
            int32_t count;
            const bool readable = read_installed(*file, data_version, [this](ADD_ON& record) { set_add_on(&record, 1); });
            if (readable && data_version > VIEWED_AFTER && (*file >> count))
            {
                for (int32_t i = 0; i < count; ++i)
                {
                    ADD_ON* record = new ADD_ON;
                    if (!record->get_from_data_device(data_version, *file))
                    {
                        delete record;
                        break;
                    }
                    viewed_add_ons.add(record);
                }
            }
            DISK_MANAGER::close(file);
        }
    }
    save();
    initialised = 1;
}

bool ADD_ONS_MANAGER::write_records(DATA_DEVICE& device)
{
    if (!(device << AUTOPATCH_VERSION) || !(device << static_cast<uint32_t>(installed_add_ons.count)))
        return false;
    for (int32_t i = 0; i < installed_add_ons.count; ++i)
    {
        if (verify_versions)
            verify_installed_add_on_version(record_at(installed_add_ons, i));
        if (!record_at(installed_add_ons, i)->put_to_data_device(AUTOPATCH_VERSION, device))
            return false;
    }
    if (!(device << static_cast<uint32_t>(viewed_add_ons.count)))
        return false;
    for (int32_t i = 0; i < viewed_add_ons.count; ++i)
        if (!record_at(viewed_add_ons, i)->put_to_data_device(AUTOPATCH_VERSION, device))
            return false;
    return true;
}

bool ADD_ONS_MANAGER::save(std::string* cause)
{
    DISK_MANAGER folder;
    if (!folder.goto_path(FOLDER_ADD_ONS))
        return false;
    // The records are put together in memory first: most starts change
    // nothing, and then neither the temporary file nor the durable replace
    // (two syncs) is needed. The file's first byte is the byte-order
    // header that a data file opened with BYTEORDER_FROM_FILE starts with.
    RECORD_BYTES records;
    records.bytes.push_back(static_cast<char>(PROGRAM_BYTE_ORDER));
    if (!write_records(records) || records.error)
        return false;
    if (file_holds(folder, RECORD_FILE_NAME, records.bytes))
        return true;

    auto failed = [&](const std::string& why) {
        save_problem = why;
        if (cause)
            *cause = why;
        return false;
    };
    // Both names are this file's own: a leftover file at the staging name
    // is emptied and written over; a link, a pipe, a folder or the like at
    // either goes first. A folder at the record's name failed every save,
    // and the next start fetched every add-on again.
    std::string why;
    DISK_MANAGER::clear_last_failure();
    if (!record_folder_takes_changes(folder, why) || !claim_record_names(folder, cause, &why))
        return failed(why);
    char temporary[32];
    std::strcpy(temporary, TEMPORARY_RECORD_FILE_NAME);
    DATA_FILE* file = folder.open_sole_data_file(temporary, FILE_MODE_WRITE, BYTEORDER_FROM_FILE);
    if (!file)
        return failed(last_refusal("the record file's staging copy cannot be made"));
    const int64_t body = static_cast<int64_t>(records.bytes.size()) - 1;
    bool written = !file->error &&
                   file->write_data_block(reinterpret_cast<const uint8_t*>(records.bytes.data()) + 1, body) == body;
    written = DISK_MANAGER::close(file) && written;
    if (!written)
    {
        folder.remove(TEMPORARY_RECORD_FILE_NAME, 1);
        return failed(folder.get_path_string(TEMPORARY_RECORD_FILE_NAME) +
                      std::string(": the records could not all be written"));
    }
    if (folder.replace_file(TEMPORARY_RECORD_FILE_NAME, RECORD_FILE_NAME))
    {
        save_problem.clear();
        return true;
    }
    return failed(last_refusal("the record file could not be replaced"));
}

bool ADD_ONS_MANAGER::record_can_be_written(std::string& problem)
{
    DISK_MANAGER folder;
    if (!folder.goto_path(FOLDER_ADD_ONS))
    {
        problem = "the installation's add-ons folder cannot be had: " + DISK_MANAGER::root_problem(FOLDER_ADD_ONS);
        return false;
    }
    DISK_MANAGER::clear_last_failure();
    if (!record_folder_takes_changes(folder, problem) || !claim_record_names(folder, &problem))
        return false;
    char temporary[32];
    std::strcpy(temporary, TEMPORARY_RECORD_FILE_NAME);
    DATA_FILE* file = folder.open_sole_data_file(temporary, FILE_MODE_WRITE, BYTEORDER_BIG);
    if (!file)
    {
        problem = last_refusal("the record file's staging copy cannot be made") +
                  ", so the add-ons record cannot name the install";
        return false;
    }
    DISK_MANAGER::close(file);
    const std::string staging = folder.get_path_string(TEMPORARY_RECORD_FILE_NAME);
    const int32_t removed = host::file_remove(staging);
    if (removed != 0)
    {
        problem = "the record file's staging copy " + staging + " cannot be removed: " + host::error_text(removed) +
                  ", so the add-ons record cannot name the install";
        return false;
    }
    return true;
}

bool ADD_ONS_MANAGER::record_folder_takes_changes(DISK_MANAGER& folder, std::string& problem)
{
    // The record is replaced by a rename in its folder, its staging copy
    // made there first: an append-only folder takes the copy and keeps it
    // for good, and an install would be in place and never recorded.
    const std::string at = folder.get_path_string(nullptr);
    std::string why;
    if (host::folder_changes_allowed(at, why) == 0)
        return true;
    problem = "the add-ons folder " + at + ", which holds the add-ons record, cannot take its new record: " + why;
    return false;
}

bool ADD_ONS_MANAGER::claim_record_names(DISK_MANAGER& folder, std::string* cause, std::string* refusal)
{
    for (const auto& [name, kind] : {std::pair{TEMPORARY_RECORD_FILE_NAME, install_names::NAME::RECORD_STAGING},
                                     std::pair{RECORD_FILE_NAME, install_names::NAME::RECORD}})
    {
        const install_names::CLEARED cleared = install_names::clear(folder.get_path_string(name), kind);
        if (engine_lines::settle(cleared, std::string(), cause))
            continue;
        if (refusal)
            *refusal = engine_lines::cleared_line(cleared, std::string());
        return false;
    }
    return true;
}

bool ADD_ONS_MANAGER::file_holds(DISK_MANAGER& folder, const char* name, const std::string& bytes)
{
    char file_name[32];
    std::snprintf(file_name, sizeof file_name, "%s", name);
    DATA_FILE* file = folder.open_data_file(file_name, FILE_MODE_READ, BYTEORDER_BIG);
    if (!file)
        return false;
    bool same = true;
    uint8_t block[4096];
    size_t at = 0;
    while (same)
    {
        const int64_t got = file->read_data_block(block, sizeof block);
        if (got < 0 || static_cast<size_t>(got) > bytes.size() - at ||
            std::memcmp(block, bytes.data() + at, static_cast<size_t>(got)) != 0)
            same = false;
        else if (got == 0)
            break;
        at += static_cast<size_t>(got);
    }
    DISK_MANAGER::close(file);
    return same && at == bytes.size();
}

// ---- the version check

std::string ADD_ONS_MANAGER::client_program(DISK_MANAGER& version_folder, std::string& refusal)
{
    refusal.clear();
    CONFIG_FILE config(CLIENT_SETTINGS_FILE_NAME, 0, FOLDER_ADD_ONS, 0);
    if (!config.exists(version_folder))
        return std::string();
    char program[CONFIG_FILE::VALUE_SIZE];
    switch (config.read_name(version_folder, "EXE_NAME", program, sizeof program, refusal))
    {
    case CONFIG_FILE::NAME_READ::FOUND:
        return program;
    case CONFIG_FILE::NAME_READ::MISSING:
        return DEFAULT_CLIENT_PROGRAM;
    case CONFIG_FILE::NAME_READ::TOO_LONG:
        break;
    }
    return std::string();
}

std::string ADD_ONS_MANAGER::client_version_fault(DISK_MANAGER& version_folder)
{
    // A client version is there when its settings file is and the program
    // it names can be run: one whose program went, or lost its execute
    // permission, would end every start of the launcher, and is fetched
    // again instead. What a fresh copy would not mend is not looked for
    // here: a name that is more than a plain file name or longer than its
    // field, or a program the system refuses to start (a format it does not
    // know, an interpreter that is not installed), would be fetched again
    // at every start and fail again; the start says why instead.
    std::string refusal;
    const std::string program = client_program(version_folder, refusal);
    std::string why;
    if (!refusal.empty())
        return why;
    if (program.empty())
        why = std::string("its ") + CLIENT_SETTINGS_FILE_NAME + " is missing";
    else if (DISK_MANAGER::is_plain_name(program.c_str()) && check_program(version_folder, program.c_str(), why) != 0)
    {
        why = std::string(version_folder.get_path_string(program.c_str())) +
              (DISK_MANAGER::file_exists(version_folder, program.c_str()) ? " cannot be run: " + why : " is missing");
        // A settings file cut to nothing names no program: the file is the
        // cause, not the program it did not name.
        const std::string empty = marker_fault(version_folder, CLIENT_SETTINGS_FILE_NAME);
        why = empty.empty() ? "its program " + why : empty + ": it names no program, and " + why;
    }
    return why;
}

bool ADD_ONS_MANAGER::names_installed(const ADD_ON& add_on) const
{
    std::vector<const ADD_ON*> chain;
    for (const ADD_ON* up = &add_on; up; up = up->parent)
        chain.insert(chain.begin(), up);
    auto same = [](const ADD_ON& a, const ADD_ON& b) {
        return a.type == b.type && std::strcmp(a.path, b.path) == 0;
    };
    for (int32_t i = 0; i < installed_add_ons.count; ++i)
    {
        const ADD_ON* entry = record_at(installed_add_ons, i);
        if (!same(*entry, *chain.front()))
            continue;
        for (size_t level = 1; entry && level < chain.size(); ++level)
        {
            const ADD_ON* below = nullptr;
            for (int32_t j = 0; j < entry->get_child_count() && !below; ++j)
                if (same(*entry->get_child(j), *chain[level]))
                    below = entry->get_child(j);
            entry = below;
        }
        // The client's folder is named after its version: only that
        // version's is the recorded one.
        if (entry && (add_on.type != ADD_ON::ADD_ON_TYPE_APPLICATION || entry->version == add_on.version))
            return true;
    }
    return false;
}

void ADD_ONS_MANAGER::mark_recorded_install(const ADD_ON& record, DISK_MANAGER& folder,
                                           const install_names::STANDING& standing) const
{
    const std::string at = folder.get_path_string(nullptr);
    const std::string& unmarked = standing.unmarked_words;
    std::string problem;
    if (install_names::write_mark(at, record.install_owner(), problem) == 0)
    {
        // A folder with no mark was installed before the install marked its
        // folders; one with something else at the mark's name had its mark
        // cut short (a kill or a power cut as it was written) or spoilt.
        if (standing.unmarked == install_names::UNMARKED::NO_MARK)
            engine_lines::tell("wrote the install's mark into " + at + ": " + record.versioned_name() +
                               ", which the add-ons record names there, was installed before the install marked "
                               "its folders");
        else
            engine_lines::tell("wrote the install's mark into " + at + " again: " + unmarked + "; the add-ons "
                               "record names " + record.versioned_name() + " there");
        return;
    }
    // Still the install's by the record; said once a process.
    if (std::find(told_unmarked.begin(), told_unmarked.end(), at) != told_unmarked.end())
        return;
    told_unmarked.push_back(at);
    engine_lines::tell(problem + "; " + at + " stays the install of " + record.versioned_name() +
                       " by the add-ons record");
}

void ADD_ONS_MANAGER::verify_installed_add_on_version(ADD_ON* record) const
{
    if (!record)
        return;
    if (record->get_child_count() > 0)
    {
        for (int32_t i = 0; i < record->get_child_count(); ++i)
            verify_installed_add_on_version(record->get_child(i));
        return;
    }
    DISK_MANAGER folder;
    const bool add_ons = folder.goto_path(FOLDER_ADD_ONS);
    // An install whose folder lies on a disk that is not mounted ("client"
    // or "skins" a link to nothing) is left as recorded: the disk's return
    // finds it installed, not due again.
    if (add_ons && ((record->type == ADD_ON::ADD_ON_TYPE_APPLICATION &&
                     folder.own_folder_unmounted(OWN_FOLDER::CLIENT_VERSIONS)) ||
                    (record->type == ADD_ON::ADD_ON_TYPE_SKIN && folder.own_folder_unmounted(OWN_FOLDER::SKINS))))
        return;
    // Only a folder the install put there is an install: a person's
    // folder or a link at the add-on's name is not, and the add-on is
    // fetched again (its install sets the folder aside).
    DISK_MANAGER parent(folder);
    char own[ADD_ON::PATH_SIZE] = {};
    std::string not_installed;
    bool passed = add_ons && record->move_to_parent_path(parent, false, own);
    if (passed)
    {
        // The record is the one this check reads: a folder of its install
        // made before the mark counts by it.
        const install_names::STANDING standing = install_names::look(
            parent.get_path_string(own), record->install_owner(), install_names::PLACE::OWN_FOLDER, true);
        if (standing.whose == install_names::WHOSE::LINK || standing.whose == install_names::WHOSE::PERSONS)
            not_installed = standing.words;
        passed = standing.whose == install_names::WHOSE::INSTALLS && record->move_to_path(folder);
        if (passed && standing.unmarked != install_names::UNMARKED::NO)
            mark_recorded_install(*record, folder, standing);
    }
    // Said once a process for each add-on and version, on the console too.
    auto tell_refetch = [&](const std::string& where, const std::string& why) {
        const char* kind = record->type == ADD_ON::ADD_ON_TYPE_APPLICATION ? "client"
                           : record->type == ADD_ON::ADD_ON_TYPE_SKIN      ? "skin"
                                                                           : "add-on";
        const std::string told = std::string(kind) + " " + record->versioned_name();
        if (std::find(told_refetches.begin(), told_refetches.end(), told) != told_refetches.end())
            return;
        told_refetches.push_back(told);
        engine_lines::tell("the installed " + told + " in " + where + " counts as not installed and is fetched again: " +
                           why);
    };
    if (!passed && !not_installed.empty() && record->type == ADD_ON::ADD_ON_TYPE_APPLICATION)
        tell_refetch(parent.get_path_string(nullptr), not_installed);
    if (passed)
    {
        switch (record->type)
        {
        case ADD_ON::ADD_ON_TYPE_APPLICATION:
        {
            const std::string why = client_version_fault(folder);
            passed = why.empty();
            if (!passed)
                tell_refetch(folder.get_path_string(nullptr), why);
            break;
        }
        case ADD_ON::ADD_ON_TYPE_SKIN:
        {
            // A marker file cut to nothing or gone (a power cut before it
            // reached the disk, a person) is said; other mismatches are
            // the server's newer version.
            const std::string marker = marker_fault(folder, "skin.cfg");
            if (!marker.empty())
            {
                passed = false;
                tell_refetch(folder.get_path_string(nullptr), marker);
                break;
            }
            CONFIG_FILE config("skin.cfg", 0, FOLDER_ADD_ONS, 0);
            int16_t height, width;
            uint16_t skin_version;
            passed = GUI_SKIN::get_skin_info(config, folder, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             height, width, skin_version) &&
                     skin_version == record->version;
            break;
        }
        case ADD_ON::ADD_ON_TYPE_MISCELLANEOUS:
        {
            const std::string marker = marker_fault(folder, "defaults.cfg");
            if (!marker.empty())
            {
                passed = false;
                tell_refetch(folder.get_path_string(nullptr), marker);
                break;
            }
            // A value that is not a number leaves the number as it was:
            // start from one that cannot match.
            CONFIG_FILE config("defaults.cfg", 0, FOLDER_ADD_ONS, 0);
            uint32_t number = record->version ^ 1u;
            passed = config.exists(folder) && config.read(folder, "version", number, 0) &&
                     (number & 0xFFFF) == record->version;
            break;
        }
        default:
            passed = false;
            break;
        }
    }
    if (!passed)
        record->mark_for_redownload();
}

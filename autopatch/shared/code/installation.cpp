// The installation's folders: the claim of one engine at a time, the
// clean-up of what an install cut short left, and the client's version
// folders.
#include "autopatch/shared/code/installation.h"

#include "autopatch/shared/code/add_ons_manager.h"

#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"

#include "host/file_lock.h"
#include "host/files.h"
#include "host/log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The names the install gives the folders beside the one it replaces
    // (".<name>.staging" while unpacking, ".<name>.old" while swapping):
    // true, with <name>, when entry is one of them for this suffix.
    bool install_side_name(const char* entry, const char* suffix, std::string& name)
    {
        const size_t length = std::strlen(entry);
        const size_t suffix_length = std::strlen(suffix);
        if (entry[0] != '.' || length <= suffix_length + 1 ||
            std::strcmp(entry + length - suffix_length, suffix) != 0)
            return false;
        name.assign(entry + 1, length - suffix_length - 1);
        return true;
    }

    // The add-on an install folder's name belongs to, as the install's own
    // lines name it: "app version 7" for the client's "app_7", the name
    // itself elsewhere.
    std::string install_words(const std::string& name, bool client_folder)
    {
        uint16_t version = 0;
        if (!client_folder || !ADD_ON::client_folder_version(name.c_str(), version))
            return name;
        return "app version " + std::to_string(unsigned{version});
    }

    // Removes what an install cut short left in one folder, each removal
    // said with what stood there (a folder and how much it held, a link and
    // where it led). A folder set aside whose replacement never arrived is
    // put back, said: it is the only copy of that install. Links are
    // removed, never followed.
    void clean_install_leftovers(DISK_MANAGER folder, bool client_folder)
    {
        DM_FILE_INFO* list = nullptr;
        int32_t count = 0;
        folder.get_dir_list(1, 1, 0, list, count, nullptr, nullptr, nullptr);
        std::string name;
        for (int32_t i = 0; i < count; ++i)
        {
            const char* entry = list[i].name;
            if (install_side_name(entry, ".staging", name))
                folder.claim_name(entry, host::NAME_USE::SCRATCH,
                                      ("the unpacking folder of " + install_words(name, client_folder)).c_str());
            else if (install_side_name(entry, ".old", name))
            {
                const std::string from = folder.get_path_string(entry);
                if (!DISK_MANAGER::is_link(folder, entry) && !DISK_MANAGER::file_exists(folder, name.c_str()) &&
                    folder.move(entry, folder, name.c_str()))
                    INSTALLATION::tell("put " + from + " back as " + folder.get_path_string(name.c_str()) +
                                       ": the install that set it aside was cut short");
                else
                    folder.claim_name(entry, host::NAME_USE::SCRATCH,
                                          ("the set-aside folder of " + install_words(name, client_folder)).c_str());
            }
        }
        DISK_MANAGER::free_list(list);
    }
}

INSTALLATION::CLAIM INSTALLATION::claim(std::string& problem, std::string& cleared)
{
    cleared.clear();
    // Held open for the rest of the process: the lock lives as long as its
    // descriptor.
    static int held = -1;
    if (held >= 0)
        return CLAIM::TAKEN;
    DISK_MANAGER folder;
    if (!folder.goto_path(FOLDER_TEMPORARY) || !folder.move_up())
    {
        problem = "the installation's folder could not be found: " + DISK_MANAGER::root_problem(FOLDER_TEMPORARY);
        return CLAIM::NO_LOCK;
    }
    const std::string path = folder.get_path_string(LOCK_FILE_NAME);
    // Anything but a regular file in the lock's place (a link, a folder, a
    // pipe) goes: left there, every later start went on without the lock.
    host::NAME_CLEARED gone;
    const int32_t result = host::file_lock_try(path, held, &gone);
    cleared = gone.line(path, "the installation's lock file");
    if (result == 0)
        return CLAIM::TAKEN;
    if (result == -EWOULDBLOCK)
    {
        problem = "another process holds " + path;
        return CLAIM::HELD_ELSEWHERE;
    }
    // A regular file stays at the lock's name whoever it belongs to
    // (another user's lock may be held on it): the line says whose it is.
    const std::string owner = gone.what.empty() ? host::file_owner_and_mode(path) : std::string();
    const std::string what = !gone.what.empty() ? gone.what : owner.empty() ? std::string() : "a file " + owner + ",";
    problem = "cannot lock " + path + (what.empty() ? "" : " (" + what + " stands there)") + ": " +
              host::error_text(result);
    return CLAIM::NO_LOCK;
}

void INSTALLATION::remove_install_leftovers()
{
    // Installs replace folders in the add-ons root, in "client" and "skins",
    // and in a composite's folder for its components: the root and the
    // folders one level below it.
    DISK_MANAGER root;
    if (!root.goto_path(FOLDER_ADD_ONS))
        return;
    clean_install_leftovers(root, false);
    DM_FILE_INFO* list = nullptr;
    int32_t count = 0;
    root.get_dir_list(1, 0, 0, list, count, nullptr, nullptr, nullptr);
    for (int32_t i = 0; i < count; ++i)
    {
        DISK_MANAGER inside(root);
        if (!DISK_MANAGER::is_link(root, list[i].name) && inside.move_down(list[i].name, 0, 0))
            clean_install_leftovers(inside, std::strcmp(list[i].name, "client") == 0);
    }
    DISK_MANAGER::free_list(list);
}

void INSTALLATION::tell(const std::string& line)
{
    write_to_console(("AUTOPATCH_SYSTEM: " + line + "\n").c_str());
    BASE_APPLICATION_FRAMEWORK::output_trace("%s", line.c_str());
}

// ---- the client's version folders

namespace
{
    // Deletes the client's version folder name from client, said with its
    // path and why.
    void delete_client_folder(DISK_MANAGER client, const char* name, const std::string& why)
    {
        const std::string path = client.get_path_string(name);
        if (!host::file_exists(path) && !DISK_MANAGER::is_link(client, name))
            return;
        if (DISK_MANAGER::delete_tree(client, name))
            INSTALLATION::tell("deleted " + path + ": " + why);
        else
            INSTALLATION::tell(path + " could not be deleted whole (" + why + ")");
    }

    // A record naming a client folder that is gone would be found again at
    // every start, and the start would never fall back to the newest folder
    // that remains: the record goes with the folder.
    void drop_client_record(const char* name)
    {
        ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
        if (!manager)
            return;
        for (int32_t i = 0; i < manager->installed_add_ons.count; ++i)
        {
            ADD_ON* record = static_cast<ADD_ON*>(manager->installed_add_ons[i]);
            if (record->type == ADD_ON::ADD_ON_TYPE_APPLICATION && ADD_ON::client_folder_name(record->version) == name)
            {
                manager->remove_add_on(record, 0, 0);
                return;
            }
        }
    }
}

const char* INSTALLATION::current_version()
{
    thread_local char app_ver[32];
    app_ver[0] = 0;
    ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
    const ADD_ON* record = manager ? manager->get_add_on("app", 0, ADD_ON::ADD_ON_TYPE_APPLICATION) : nullptr;
    if (record && record->version != 0)
        std::snprintf(app_ver, sizeof app_ver, "%s", ADD_ON::client_folder_name(record->version).c_str());
    return app_ver;
}

void INSTALLATION::delete_version(const char* name)
{
    if (!name)
        return;
    DISK_MANAGER folder;
    if (folder.goto_path(FOLDER_ADD_ONS) && folder.enter_own_folder(OWN_FOLDER::CLIENT_VERSIONS))
        delete_client_folder(folder, name, "the client version the add-ons record names goes with its record");
    drop_client_record(name);
}

bool INSTALLATION::split_filename(const char* text, char* prefix, uint32_t& number)
{
    if (!text || !prefix)
        return false;
    const char* underscore = std::strchr(text, '_');
    if (!underscore)
        return false;
    const size_t length = static_cast<size_t>(underscore - text);
    std::memcpy(prefix, text, length);
    prefix[length] = 0;
    // Scanned at the width of the original's number, then narrowed to the
    // 32 bits the name is compared at.
    unsigned long value = 0;
    if (std::sscanf(underscore + 1, "%lu", &value) != 1)
        value = 0;
    number = static_cast<uint32_t>(value);
    return true;
}

int INSTALLATION::path_sort_func(const DM_FILE_INFO* a, const DM_FILE_INFO* b)
{
    if (!a)
        return b ? 1 : 0;
    if (!b)
        return -1;
    char prefix[sizeof a->name];
    uint32_t first = 0;
    uint32_t second = 0;
    if (!split_filename(a->name, prefix, first) || !split_filename(b->name, prefix, second))
        return 0;
    // A plain three-way compare: a difference cut to 16 bits misorders
    // versions far apart and would delete the newest client.
    return first < second ? -1 : first > second ? 1 : 0;
}

void INSTALLATION::clean_version_list()
{
    // "client" by its rule: what stands there instead is cleared and said.
    // An add-ons folder that cannot be had is said by the start-up, which
    // ends on it.
    DISK_MANAGER folder;
    std::string problem;
    if (!folder.goto_own_folder(OWN_FOLDER::CLIENT_VERSIONS, &problem))
    {
        if (folder.goto_path(FOLDER_ADD_ONS))
            tell("the client's older versions are left as they are: " + problem);
        return;
    }
    // Only the folders the install writes are versions: "client" may lie
    // on a person's disk (a link), and a person may keep anything in it.
    DM_FILE_INFO* list = nullptr;
    int32_t count = 0;
    folder.get_dir_list(1, 0, 0, list, count, nullptr, nullptr, nullptr);
    std::vector<const DM_FILE_INFO*> versions;
    uint16_t version = 0;
    for (int32_t i = 0; i < count; ++i)
        if (ADD_ON::client_folder_version(list[i].name, version))
            versions.push_back(&list[i]);
    std::stable_sort(versions.begin(), versions.end(),
                     [](const DM_FILE_INFO* a, const DM_FILE_INFO* b) { return path_sort_func(a, b) < 0; });
    for (size_t i = 0; i + 2 < versions.size(); ++i)
    {
        const char* name = versions[i]->name;
        delete_client_folder(folder, name,
                             install_words(name, true) + " is older than the two newest versions of the client, "
                                                         "which are kept");
        drop_client_record(name);
    }
    DISK_MANAGER::free_list(list);
}

std::string INSTALLATION::unmounted_data_folder()
{
    DISK_MANAGER add_ons;
    if (!add_ons.goto_path(FOLDER_ADD_ONS))
        return "the installation's add-ons folder cannot be had: " + DISK_MANAGER::root_problem(FOLDER_ADD_ONS);
    std::string problem;
    for (const OWN_FOLDER which : {OWN_FOLDER::CLIENT_VERSIONS, OWN_FOLDER::SKINS})
        if (add_ons.own_folder_unmounted(which, nullptr, &problem))
            return DISK_MANAGER::own_folder_purpose(which) + " cannot be had: " + problem;
    return "";
}

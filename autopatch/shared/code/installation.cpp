// The installation's folders: the claim of one engine at a time, the
// clean-up of what an install cut short left, what an install does at its
// names, and the client's version folders.
#include "autopatch/shared/code/installation.h"

#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/engine_lines.h"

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
    using install_names::SCRATCH;
    using install_names::WHOSE;

    // The add-on an install folder's name belongs to, as the install's own
    // lines name it: "app version 7" for the client's "app_7", the name
    // itself elsewhere.
    std::string install_words(const std::string& name, bool client_folder)
    {
        uint16_t version = 0;
        if (!client_folder || !install_names::client_folder_version(name.c_str(), version))
            return name;
        return "app version " + std::to_string(unsigned{version});
    }

    // "client", in the add-ons folder add_ons stands on.
    std::string client_folder_path(const DISK_MANAGER& add_ons)
    {
        return add_ons.get_path_string(DISK_MANAGER::own_folder_name(OWN_FOLDER::CLIENT_VERSIONS));
    }

    // The folders the install writes its add-ons' folders in, each with its
    // own form of name.
    enum class INSTALL_PARENT
    {
        ROOT,        // the add-ons folder: top-level add-ons, "<path>"
        CLIENT,      // "client": the client's versions, "app_<version>"
        SKINS,       // "skins": "<path>"
        COMPONENTS,  // a composite's folder: its components, "<path>"
    };

    // The add-on whose folder name would be name in parent, for a look at
    // its mark; false where the install never writes such a name there.
    bool add_on_named(INSTALL_PARENT parent, const std::string& name, ADD_ON& add_on)
    {
        if (!ADD_ON::is_safe_path(name.c_str()))
            return false;
        switch (parent)
        {
        case INSTALL_PARENT::CLIENT:
            add_on.type = ADD_ON::ADD_ON_TYPE_APPLICATION;
            add_on.set_path("app");
            return install_names::client_folder_version(name.c_str(), add_on.version);
        case INSTALL_PARENT::SKINS:
            add_on.type = ADD_ON::ADD_ON_TYPE_SKIN;
            break;
        case INSTALL_PARENT::ROOT:
            if (ADD_ON::is_layout_name(name.c_str()))
                return false;
            add_on.type = ADD_ON::ADD_ON_TYPE_MISCELLANEOUS;
            break;
        case INSTALL_PARENT::COMPONENTS:
            add_on.type = ADD_ON::ADD_ON_TYPE_MISCELLANEOUS;
            break;
        }
        add_on.set_path(name.c_str());
        return true;
    }

    // Whose what stands at scratch name path is, for add_on.
    install_names::STANDING scratch_standing(const std::string& path, const ADD_ON& add_on)
    {
        return install_names::look(path, add_on.install_owner(), install_names::PLACE::SCRATCH);
    }

    // Repairs what an install cut short left in one folder of kind parent,
    // each repair said with what stood there. A folder set aside whose
    // replacement never arrived is put back, said: it is the only copy of
    // that install. What cannot be deleted is said with why, and left for
    // the next start. A name of the install's form that the install did
    // not make (no mark of its add-on) is a person's: left, said once.
    void clean_install_leftovers(DISK_MANAGER folder, INSTALL_PARENT parent)
    {
        const bool client_folder = parent == INSTALL_PARENT::CLIENT;
        std::vector<std::string> entries;
        host::folder_list(folder.location, entries);
        for (const std::string& entry : entries)
        {
            std::string name;
            SCRATCH kind;
            ADD_ON add_on;
            if (!install_names::read_scratch_name(entry, name, kind) || !add_on_named(parent, name, add_on))
                continue;
            const std::string words = install_words(name, client_folder);
            const std::string from = folder.get_path_string(entry.c_str());
            const install_names::STANDING standing = scratch_standing(from, add_on);
            if (standing.whose != WHOSE::INSTALLS)
            {
                engine_lines::tell_left_as_it_is(standing, from,
                                                 (kind == SCRATCH::STAGING ? "no unpacking folder of "
                                                  : kind == SCRATCH::OLD   ? "no set-aside folder of "
                                                                           : "no leftover of ") +
                                                     words);
                continue;
            }
            if (kind == SCRATCH::OLD)
            {
                const std::string to = folder.get_path_string(name.c_str());
                if (!host::file_exists(to) && host::file_rename(from, to) == 0)
                {
                    engine_lines::tell_put_back(from, to);
                    continue;
                }
            }
            if (kind != SCRATCH::LEFTOVER)
            {
                INSTALLATION::claim_scratch(folder, entry.c_str(), add_on,
                                            (kind == SCRATCH::STAGING ? "the unpacking folder of "
                                                                      : "the set-aside folder of ") +
                                                words);
                continue;
            }
            // A leftover: what of an install's folder, or of an older
            // version the clean-up deleted, could not be deleted whole.
            engine_lines::settle(install_names::clear(from, install_names::NAME::LEFTOVER), words);
        }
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
        // Why is the run's stop, which names it: the engine's start-up ends
        // on the same folder.
        problem = "the installation's temporary folder cannot be had (the run's stop says why)";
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
    // Installs replace folders in the add-ons root, in "client" and
    // "skins", and in a composite's folder for its components: those
    // folders only, each entered by its own folder's rule, so that
    // "client" or "skins" kept on another disk (a link) is repaired where
    // it lies. Any other folder below the add-ons root may be a person's,
    // and nothing in it is the install's.
    DISK_MANAGER root;
    if (!root.goto_path(FOLDER_ADD_ONS))
        return;
    clean_install_leftovers(root, INSTALL_PARENT::ROOT);
    DISK_MANAGER client(root);
    if (client.enter_own_folder(OWN_FOLDER::CLIENT_VERSIONS))
        clean_install_leftovers(client, INSTALL_PARENT::CLIENT);
    DISK_MANAGER skins(root);
    if (skins.enter_own_folder(OWN_FOLDER::SKINS))
        clean_install_leftovers(skins, INSTALL_PARENT::SKINS);
    for (const std::string& composite : ADD_ONS_MANAGER::recorded_composites())
    {
        DISK_MANAGER inside(root);
        if (!ADD_ON::is_layout_name(composite.c_str()) &&
            inside.enter_own_folder(OWN_FOLDER::COMPONENTS, composite.c_str()))
            clean_install_leftovers(inside, INSTALL_PARENT::COMPONENTS);
    }
}

bool INSTALLATION::claim_scratch(DISK_MANAGER& folder, const char* name, const ADD_ON& add_on,
                                 const std::string& purpose, std::string* problem)
{
    return engine_lines::settle(
        install_names::clear(folder.get_path_string(name), install_names::NAME::SCRATCH, add_on.install_owner()),
        purpose, problem);
}

bool INSTALLATION::recorded(const ADD_ON& add_on)
{
    const ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
    return manager && manager->names_installed(add_on);
}

install_names::STANDING INSTALLATION::own_folder(DISK_MANAGER& parent, const char* name, const ADD_ON& add_on)
{
    return install_names::look(parent.get_path_string(name), add_on.install_owner(),
                               install_names::PLACE::OWN_FOLDER, recorded(add_on));
}

bool INSTALLATION::claim_own_folder_name(DISK_MANAGER& parent, const char* name, const ADD_ON& add_on,
                                         std::string* problem)
{
    const std::string at = parent.get_path_string(name);
    const std::string about = add_on.versioned_name();
    // A person's folder there is set aside, never deleted or replaced;
    // anything but a folder is no install, whatever its mode (a locked file
    // there failed every update); the install's own folder stays until the
    // new one is whole, and must be free to move aside for it.
    return engine_lines::settle(
        install_names::clear(at, install_names::NAME::OWN_FOLDER, add_on.install_owner(), recorded(add_on)), about,
        problem);
}

std::vector<std::string> INSTALLATION::names_taken_by(const ADD_ON& node)
{
    // A look: nothing is made (the walk to a skin makes "skins", so a skin's
    // folder is looked for in the one that stands).
    DISK_MANAGER parent;
    char own[ADD_ON::PATH_SIZE] = {};
    if (!parent.look_up_path(FOLDER_ADD_ONS))
        return {};
    // Every install's record: a save at the start-up that could not clear
    // its names waits for the install's look at them, whose cause says it.
    std::vector<std::string> taken = {parent.get_path_string(install_names::RECORD_STAGING_NAME),
                                      parent.get_path_string(install_names::RECORD_FILE_NAME)};
    // The client's install makes "client" where the start-up could not, or
    // stops with the reason as its cause (client_folder_settled).
    if (node.type == ADD_ON::ADD_ON_TYPE_APPLICATION)
        taken.push_back(client_folder_path(parent));
    if (node.type == ADD_ON::ADD_ON_TYPE_SKIN)
    {
        if (!ADD_ON::is_safe_path(node.path) || !parent.enter_own_folder(OWN_FOLDER::SKINS))
            return taken;
        std::snprintf(own, sizeof own, "%s", node.path);
    }
    else if (!node.move_to_parent_path(parent, false, own))
        return taken;
    taken.push_back(parent.get_path_string(own));
    taken.push_back(parent.get_path_string(install_names::scratch_name(own, SCRATCH::STAGING).c_str()));
    taken.push_back(parent.get_path_string(install_names::scratch_name(own, SCRATCH::OLD).c_str()));
    return taken;
}

void INSTALLATION::client_folder_settled()
{
    DISK_MANAGER add_ons;
    if (add_ons.look_up_path(FOLDER_ADD_ONS))
        engine_lines::settled(client_folder_path(add_ons));
}

// ---- the client's version folders

namespace
{
    // Deletes the client's version folder name from client, said with its
    // path and why. What cannot be deleted whole is said with the system's
    // reason and set aside as a leftover, its mark kept (it goes last):
    // left at the version's name, it would be counted a version again.
    void delete_client_folder(DISK_MANAGER client, const char* name, const std::string& why)
    {
        engine_lines::settle(install_names::clear(client.get_path_string(name), install_names::NAME::VERSION), why);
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
            if (record->type == ADD_ON::ADD_ON_TYPE_APPLICATION && install_names::client_folder(record->version) == name)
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
        std::snprintf(app_ver, sizeof app_ver, "%s", install_names::client_folder(record->version).c_str());
    return app_ver;
}

void INSTALLATION::delete_version(const char* name)
{
    if (!name)
        return;
    // Only a version the install wrote goes: a person's folder or a link
    // at its name is left as it is, said.
    DISK_MANAGER folder;
    if (folder.goto_path(FOLDER_ADD_ONS) && folder.enter_own_folder(OWN_FOLDER::CLIENT_VERSIONS) &&
        is_client_version(folder, name))
        delete_client_folder(folder, name, "the client version the add-ons record names goes with its record");
    drop_client_record(name);
}

bool INSTALLATION::is_client_version(DISK_MANAGER& client, const char* name, std::string* why)
{
    if (why)
        why->clear();
    uint16_t version = 0;
    if (!install_names::client_folder_version(name, version))
        return false;
    ADD_ON add_on;
    add_on.type = ADD_ON::ADD_ON_TYPE_APPLICATION;
    add_on.set_path("app");
    add_on.version = version;
    const install_names::STANDING standing = own_folder(client, name, add_on);
    switch (standing.whose)
    {
    case WHOSE::INSTALLS:
        return true;
    case WHOSE::LINK:
    case WHOSE::PERSONS:
        // Said once a process: the clean-up and the look for the newest
        // version meet the same names.
        engine_lines::tell_left(client.get_path_string(name),
                                standing.words + ": it is no version of the client, and is left as it is");
        if (why)
            *why = standing.words;
        return false;
    case WHOSE::NOT_A_FOLDER:
    case WHOSE::NOTHING:
        break;
    }
    if (why)
        *why = DISK_MANAGER::not_a_folder_words(client.get_path_string(name));
    return false;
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
        // Held: a client's install that follows meets the same and stops
        // on it, its cause saying it; said when none does.
        if (folder.goto_path(FOLDER_ADD_ONS))
            engine_lines::tell_left(client_folder_path(folder), "no client folder was made: " + problem);
        return;
    }
    // Only the folders the install wrote are versions: "client" may lie
    // on a person's disk (a link), and a person may keep anything in it,
    // a folder or a link at a version's name too, which is left and said.
    std::vector<std::string> names;
    host::folder_list(folder.location, names);
    std::vector<std::pair<uint16_t, std::string>> versions;
    for (const std::string& name : names)
    {
        uint16_t version = 0;
        if (install_names::client_folder_version(name.c_str(), version) && is_client_version(folder, name.c_str()))
            versions.emplace_back(version, name);
    }
    std::sort(versions.begin(), versions.end());
    for (size_t i = 0; i + 2 < versions.size(); ++i)
    {
        const char* name = versions[i].second.c_str();
        delete_client_folder(folder, name,
                             install_words(name, true) + " is older than the two newest versions of the client, "
                                                         "which are kept");
        drop_client_record(name);
    }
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

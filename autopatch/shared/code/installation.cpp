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
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace
{
    // The names the install gives the folders beside the one it replaces
    // (".<name>.staging" while unpacking, ".<name>.old" while swapping, and
    // ".<name>.leftover", "-2"... for what of them could not be deleted):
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

    // ".<name>.leftover", or the same with "-2", "-3"... after it.
    bool leftover_name(const char* entry, std::string& name)
    {
        const std::string whole(entry);
        const size_t dash = whole.rfind('-');
        if (dash != std::string::npos && dash + 1 < whole.size() &&
            whole.find_first_not_of("0123456789", dash + 1) == std::string::npos &&
            install_side_name(whole.substr(0, dash).c_str(), ".leftover", name))
            return true;
        return install_side_name(entry, ".leftover", name);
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
            return ADD_ON::client_folder_version(name.c_str(), add_on.version);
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

    // What stands at path is the install's scratch folder for add_on: a
    // folder, not a link, that holds add_on's mark (of its version, for the
    // client), which the install writes into its unpacking folder before
    // the first byte and which goes last when such a folder is deleted.
    // why (when given) says what stands there otherwise: "<path> is a
    // folder holding 2 items that the install did not make (it holds no
    // mark of the install)".
    bool install_scratch(const std::string& path, const ADD_ON& add_on, std::string* why = nullptr)
    {
        host::FILE_STATUS status;
        if (host::file_status(path, status) != 0)
            return false;
        if (status.is_link || status.kind != host::FILE_KIND::DIRECTORY)
        {
            if (why)
                *why = path + " is " + host::entry_words_then(host::entry_words(path)) +
                       " and the install never makes one there";
            return false;
        }
        const std::string missing =
            ADD_ON::mark_missing(path, add_on.type, add_on.path,
                                 add_on.type == ADD_ON::ADD_ON_TYPE_APPLICATION ? &add_on.version : nullptr);
        if (missing.empty())
            return true;
        if (why)
            *why = path + " is " + host::entry_words(path) + " that the install did not make (" + missing + ")";
        return false;
    }

    // The install's scratch names: ".<name><suffix>", with <name> in the
    // form the install writes in that folder (add_on_named).
    constexpr const char* STAGING_SUFFIX = ".staging";
    constexpr const char* OLD_SUFFIX = ".old";
    constexpr const char* LEFTOVER_SUFFIX = ".leftover";

    // The lines of what a start leaves: said once in a process, however
    // many looks meet the same thing (the start's clean-up, the launcher's
    // look for the newest client), and held while the start decides
    // whether an install takes the name.
    struct LEFT_LINES
    {
        std::mutex lock;
        std::set<std::string> told;  // the lines said or held
        bool holding = false;
        std::vector<std::pair<std::string, std::string>> held;  // path, line
    };
    LEFT_LINES& left_lines()
    {
        static LEFT_LINES lines;
        return lines;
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
        std::string name;
        for (const std::string& listed : entries)
        {
            const char* entry = listed.c_str();
            const char* suffix = install_side_name(entry, STAGING_SUFFIX, name) ? STAGING_SUFFIX
                                 : install_side_name(entry, OLD_SUFFIX, name)   ? OLD_SUFFIX
                                 : leftover_name(entry, name)                   ? LEFTOVER_SUFFIX
                                                                                : nullptr;
            ADD_ON add_on;
            if (!suffix || !add_on_named(parent, name, add_on))
                continue;
            const std::string words = install_words(name, client_folder);
            const std::string from = folder.get_path_string(entry);
            std::string persons;
            if (!install_scratch(from, add_on, &persons))
            {
                INSTALLATION::tell_left(from, persons + ": it is no " +
                                                  (suffix == STAGING_SUFFIX ? "unpacking folder of " + words
                                                   : suffix == OLD_SUFFIX   ? "set-aside folder of " + words
                                                                            : "leftover of " + words) +
                                                  ", and is left as it is");
                continue;
            }
            if (suffix == OLD_SUFFIX)
            {
                const std::string to = folder.get_path_string(name.c_str());
                if (!host::file_exists(to) && host::file_rename(from, to) == 0)
                {
                    INSTALLATION::tell("put " + from + " back as " + to +
                                       ": the install that set it aside was cut short");
                    continue;
                }
            }
            if (suffix != LEFTOVER_SUFFIX)
            {
                INSTALLATION::claim_scratch(folder, entry, add_on,
                                            (suffix == STAGING_SUFFIX ? "the unpacking folder of "
                                                                      : "the set-aside folder of ") +
                                                words);
                continue;
            }
            // A leftover: what of an install's folder, or of an older
            // version the clean-up deleted, could not be deleted whole.
            const std::string what = "what was left of " + words + " when it could not be deleted whole (" +
                                     host::entry_words(from) + ")";
            const int32_t result = INSTALLATION::delete_install_folder(folder, entry);
            if (result == 0)
                INSTALLATION::tell("deleted " + from + ": " + what);
            else if (result != -ENOENT)
                INSTALLATION::tell(from + ", " + what + ", still cannot be deleted: " + host::error_text(result) +
                                   "; the next start tries again");
        }
    }

    // Moves from, in folder, to the first free ".<add_on>.leftover" name
    // ("-2", "-3"... after it), which each start's repair tries again to
    // delete: what of an install's folder cannot be deleted whole never
    // holds a name the install needs, nor passes for anything else. True,
    // with the new path in to, when it was moved.
    bool set_aside_as_leftover(DISK_MANAGER& folder, const std::string& add_on, const std::string& from,
                               std::string& to)
    {
        int32_t result = -EEXIST;
        for (int n = 1; n <= 100 && (result == -EEXIST || result == -ENOTEMPTY); ++n)
        {
            // Appended part by part: GCC's -Wrestrict takes a literal joined
            // to a std::string inside one concatenation for an overlap.
            std::string leftover(".");
            leftover.append(add_on).append(".leftover");
            if (n > 1)
                leftover.append("-").append(std::to_string(n));
            to = folder.get_path_string(leftover.c_str());
            result = host::file_rename(from, to);
        }
        return result == 0;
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

int32_t INSTALLATION::delete_install_folder(DISK_MANAGER& folder, const char* name)
{
    const std::string path = folder.get_path_string(name);
    host::FILE_STATUS status;
    int32_t result = host::file_status(path, status);
    if (result != 0)
        return result;
    if (status.is_link || status.kind != host::FILE_KIND::DIRECTORY)
        return host::file_remove_tree(path);
    // Everything but the mark first: where something inside cannot be
    // deleted, the rest still holds the mark, and the next start knows it
    // for the install's.
    std::vector<std::string> names;
    result = host::folder_list(path, names);
    for (const std::string& item : names)
        if (result == 0 && item != ADD_ON::INSTALL_MARK_FILE_NAME)
            result = host::file_remove_tree(path + "/" + item);
    return result != 0 ? result : host::file_remove_tree(path);
}

bool INSTALLATION::claim_scratch(DISK_MANAGER& folder, const char* name, const ADD_ON& add_on,
                                 const std::string& purpose, std::string* problem)
{
    const std::string path = folder.get_path_string(name);
    host::FILE_STATUS status;
    if (host::file_status(path, status) != 0)
        return true;
    std::string why;
    if (!install_scratch(path, add_on))
    {
        // A person's: nothing that holds anything is lost.
        host::NAME_CLEARED gone;
        const int32_t result = host::file_claim_name(path, host::NAME_USE::SET_ASIDE, gone);
        if (status.kind == host::FILE_KIND::DIRECTORY && !status.is_link && gone.what != "an empty folder")
            gone.what += " that the install did not make";
        if (result == 0)
        {
            tell(gone.line(path, purpose));
            return true;
        }
        why = path + " is " + gone.what + ", in the way of " + purpose + ", and cannot be set aside: " +
              host::error_text(result);
        tell(why);
        if (problem)
            *problem = why;
        return false;
    }
    host::NAME_CLEARED gone;
    gone.what = host::entry_words(path);
    const std::string& what = gone.what;
    const int32_t result = delete_install_folder(folder, name);
    if (result == 0 || result == -ENOENT)
    {
        if (result == 0)
            tell(gone.line(path, purpose));
        return true;
    }
    // What cannot be deleted whole (a folder inside that the user may not
    // enter) would hold the name for good, and every install of the
    // add-on would fail on it: it is set aside under a leftover name,
    // which each start tries again to delete.
    why = path + " is " + what + ", in the way of " + purpose + ", and cannot be cleared: " + host::error_text(result);
    std::string side;
    std::string to;
    if ((install_side_name(name, STAGING_SUFFIX, side) || install_side_name(name, OLD_SUFFIX, side)) &&
        set_aside_as_leftover(folder, side, path, to))
    {
        tell(why + "; set aside as " + to + ", which each start tries again to delete");
        return true;
    }
    tell(why);
    if (problem)
        *problem = why;
    return false;
}

bool INSTALLATION::recorded(const ADD_ON& add_on)
{
    const ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
    return manager && manager->names_installed(add_on);
}

bool INSTALLATION::set_aside_persons_folder(DISK_MANAGER& parent, const char* name, const ADD_ON& add_on,
                                            std::string* problem)
{
    std::string words;
    if (add_on.install_folder_in(parent, name, recorded(add_on), &words) != ADD_ON::INSTALL_FOLDER::PERSONS)
        return true;
    // Set aside as the folder rule sets aside a file that holds anything:
    // under the first free "<name>.moved-aside" name beside it; an empty
    // one goes, holding nothing to keep.
    const std::string at = parent.get_path_string(name);
    host::NAME_CLEARED gone;
    const int32_t result = host::file_claim_name(at, host::NAME_USE::FILE, gone);
    const std::string purpose = "the folder of " + add_on.versioned_name();
    if (result != 0)
    {
        const std::string why = words + ", in the way of " + purpose + ", and cannot be set aside: " +
                                host::error_text(result);
        tell(why);
        if (problem)
            *problem = why;
        return false;
    }
    gone.what += " that the install did not put there";
    tell(gone.line(at, purpose));
    return true;
}

void INSTALLATION::tell(const std::string& line)
{
    write_to_console(("AUTOPATCH_SYSTEM: " + line + "\n").c_str());
    BASE_APPLICATION_FRAMEWORK::output_trace("%s", line.c_str());
}

void INSTALLATION::tell_left(const std::string& path, const std::string& line)
{
    LEFT_LINES& lines = left_lines();
    {
        std::lock_guard<std::mutex> hold(lines.lock);
        if (!lines.told.insert(line).second)
            return;
        if (lines.holding)
        {
            lines.held.emplace_back(path, line);
            return;
        }
    }
    tell(line);
}

void INSTALLATION::hold_left_lines()
{
    LEFT_LINES& lines = left_lines();
    std::lock_guard<std::mutex> hold(lines.lock);
    lines.holding = true;
}

void INSTALLATION::tell_left_lines(const std::vector<std::string>& taken)
{
    LEFT_LINES& lines = left_lines();
    std::vector<std::pair<std::string, std::string>> held;
    {
        std::lock_guard<std::mutex> hold(lines.lock);
        if (!lines.holding)
            return;
        lines.holding = false;
        held.swap(lines.held);
    }
    for (const auto& [path, line] : held)
        if (std::find(taken.begin(), taken.end(), path) == taken.end())
            tell(line);
}

std::vector<std::string> INSTALLATION::names_taken_by(const ADD_ON& node)
{
    // A look: nothing is made (the walk to a skin makes "skins", so a skin's
    // folder is looked for in the one that stands).
    DISK_MANAGER parent;
    char own[ADD_ON::PATH_SIZE] = {};
    if (!parent.look_up_path(FOLDER_ADD_ONS))
        return {};
    if (node.type == ADD_ON::ADD_ON_TYPE_SKIN)
    {
        if (!ADD_ON::is_safe_path(node.path) || !parent.enter_own_folder(OWN_FOLDER::SKINS))
            return {};
        std::snprintf(own, sizeof own, "%s", node.path);
    }
    else if (!node.move_to_parent_path(parent, false, own))
        return {};
    std::string staging("."), old(".");
    staging.append(own).append(STAGING_SUFFIX);
    old.append(own).append(OLD_SUFFIX);
    return {parent.get_path_string(own), parent.get_path_string(staging.c_str()), parent.get_path_string(old.c_str())};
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
        const std::string path = client.get_path_string(name);
        const int32_t result = INSTALLATION::delete_install_folder(client, name);
        if (result == 0)
        {
            INSTALLATION::tell("deleted " + path + ": " + why);
            return;
        }
        if (result == -ENOENT)
            return;
        const std::string failed = path + " could not be deleted whole (" + why + "): " + host::error_text(result);
        std::string to;
        if (set_aside_as_leftover(client, name, path, to))
            INSTALLATION::tell(failed + "; set aside as " + to + ", which each start tries again to delete");
        else
            INSTALLATION::tell(failed);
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
    if (!ADD_ON::client_folder_version(name, version))
        return false;
    ADD_ON add_on;
    add_on.type = ADD_ON::ADD_ON_TYPE_APPLICATION;
    add_on.set_path("app");
    add_on.version = version;
    std::string words;
    switch (add_on.install_folder_in(client, name, recorded(add_on), &words))
    {
    case ADD_ON::INSTALL_FOLDER::INSTALLED:
        return true;
    case ADD_ON::INSTALL_FOLDER::LINK:
    case ADD_ON::INSTALL_FOLDER::PERSONS:
        // Said once a process: the clean-up and the look for the newest
        // version meet the same names.
        tell_left(client.get_path_string(name), words + ": it is no version of the client, and is left as it is");
        if (why)
            *why = words;
        return false;
    case ADD_ON::INSTALL_FOLDER::NOT_A_FOLDER:
    case ADD_ON::INSTALL_FOLDER::NOTHING:
        break;
    }
    if (why)
        *why = host::not_a_folder_words(client.get_path_string(name));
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
        if (folder.goto_path(FOLDER_ADD_ONS))
            tell("the client's older versions are left as they are: " + problem);
        return;
    }
    // Only the folders the install wrote are versions: "client" may lie
    // on a person's disk (a link), and a person may keep anything in it,
    // a folder or a link at a version's name too, which is left and said.
    std::vector<std::string> names;
    host::folder_list(folder.location, names);
    std::vector<DM_FILE_INFO> versions;
    for (const std::string& name : names)
    {
        if (!is_client_version(folder, name.c_str()))
            continue;
        DM_FILE_INFO& info = versions.emplace_back();
        std::snprintf(info.name, sizeof info.name, "%s", name.c_str());
    }
    std::stable_sort(versions.begin(), versions.end(),
                     [](const DM_FILE_INFO& a, const DM_FILE_INFO& b) { return path_sort_func(&a, &b) < 0; });
    for (size_t i = 0; i + 2 < versions.size(); ++i)
    {
        const char* name = versions[i].name;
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

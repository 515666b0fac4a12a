// DISK_MANAGER, the platform half over host/files: a location is the
// folder's canonical path; the base folder is the executable's folder; the
// per-user folders live under the XDG base folders.
#include "tarn_libs/platform/code/disk_manager.h"

#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/tarn_application.h"

#include "host/files.h"
#include "host/log_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
    // The tables of this file are made on first use and never end: the
    // destructors of statics use a DISK_MANAGER at exit (the platform's
    // debug stream, made before main, saves its options file then), and
    // a table first used after such a static was made would end before it.
    struct BASE_OVERRIDE
    {
        std::mutex lock;
        std::string path;
    };

    BASE_OVERRIDE& base_override()
    {
        static BASE_OVERRIDE& value = *new BASE_OVERRIDE;
        return value;
    }

    // The per-user folders found so far: each look-up's path as named (data
    // home, application, cluster, folder) to the folder it led to. Making
    // and checking every part of the path costs dozens of calls on each
    // look-up; a known folder costs one check that it is still there, and
    // one that was removed while the program runs is made again.
    struct KNOWN_FOLDERS
    {
        std::mutex lock;
        std::map<std::string, std::string> found;
    };

    KNOWN_FOLDERS& known_folders()
    {
        static KNOWN_FOLDERS& value = *new KNOWN_FOLDERS;
        return value;
    }

    std::string parent_of(const std::string& path)
    {
        const size_t slash = path.rfind('/');
        return (slash == 0 || slash == std::string::npos) ? std::string("/") : path.substr(0, slash);
    }

    // A folder itself, not a link to one.
    bool is_own_folder(const std::string& path)
    {
        host::FILE_STATUS status;
        return host::file_status(path, status) == 0 && status.kind == host::FILE_KIND::DIRECTORY && !status.is_link;
    }

    // Whatever name is in folder: a file, a link or a whole tree. True when
    // nothing of that name is left.
    bool remove_any(DISK_MANAGER& folder, const char* name)
    {
        const std::string path = folder.get_path_string(name);
        if (!host::file_exists(path))
            return true;
        if (is_own_folder(path))
            return DISK_MANAGER::delete_tree(folder, name);
        return folder.remove(name, 1);
    }

    std::string canonical(const std::string& path)
    {
        char resolved[PATH_MAX];
        return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
    }

    bool is_folder(const std::string& path)
    {
        host::FILE_STATUS status;
        return host::file_status(path, status) == 0 && status.kind == host::FILE_KIND::DIRECTORY;
    }

    bool note_failure(int32_t result, const std::string& path);
    void tell_once(const std::string& line);

    // The canonical folder of the executable: the program file cannot
    // move while it runs.
    const std::string& executable_folder()
    {
        static const std::string folder = [] {
            std::string executable;
            return host::executable_path(executable) == 0 ? canonical(parent_of(executable)) : std::string();
        }();
        return folder;
    }
}

bool DISK_MANAGER::is_plain_name(const char* name)
{
    // Nothing that could climb out of the folder.
    return name && *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && !std::strchr(name, '/') &&
           std::strlen(name) <= 255;
}

void DISK_MANAGER::set_base_folder_for_tests(const char* path)
{
    BASE_OVERRIDE& override = base_override();
    std::lock_guard<std::mutex> hold(override.lock);
    override.path = path ? path : "";
}

bool DISK_MANAGER::enter(const std::string& path)
{
    if (path.empty())
        return false;
    if (path.size() > LONGEST_LOCATION)
    {
        // Never cut to fit: a cut path names another folder. Said where
        // it is met, as the callers that fail on it name it as missing.
        note_failure(-ENAMETOOLONG, path);
        tell_once(too_long_words(path));
        return false;
    }
    std::memcpy(location, path.c_str(), path.size() + 1);
    return true;
}

void DISK_MANAGER::note_too_long(const std::string& path)
{
    note_failure(-ENAMETOOLONG, path);
}

std::string DISK_MANAGER::too_long_words(const std::string& path)
{
    return path + " is too long to use: " + std::to_string(path.size()) + " bytes, more than " +
           std::to_string(LONGEST_LOCATION);
}

std::string DISK_MANAGER::not_a_folder_words(const std::string& path, host::LOOK look)
{
    return path.size() > LONGEST_LOCATION ? too_long_words(path) : host::not_a_folder_words(path, look);
}

std::string DISK_MANAGER::base_folder_path()
{
    std::string base;
    {
        BASE_OVERRIDE& override = base_override();
        std::lock_guard<std::mutex> hold(override.lock);
        base = override.path;
    }
    const std::string resolved = base.empty() ? executable_folder() : canonical(base);
    return resolved.empty() ? std::string("/") : resolved;
}

std::string DISK_MANAGER::item_path(const char* name) const
{
    std::string path(location);
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + name;
}

bool DISK_MANAGER::get_base_dir()
{
    // Too long to hold: the look-ups that start here say so in their
    // own words.
    const std::string base = base_folder_path();
    if (base.size() <= LONGEST_LOCATION && enter(base))
        return true;
    enter("/");
    return false;
}

bool DISK_MANAGER::goto_os_path(FOLDER_ID id)
{
    std::string problem;
    if (find_os_path(id, problem))
    {
        note_root_problem(id, std::string());
        return true;
    }
    get_base_dir();
    note_root_problem(id, problem);
    return false;
}

bool DISK_MANAGER::look_up_path(FOLDER_ID id)
{
    const bool per_user =
        id == FOLDER_USER_DATA || id == FOLDER_TEMPORARY || (id == FOLDER_ADD_ONS && !use_local_add_ons_path);
    if (!per_user)
        return goto_path(id);
    std::string problem;
    if (find_os_path(id, problem, false))
        return true;
    get_base_dir();
    return false;
}

bool DISK_MANAGER::find_os_path(FOLDER_ID id, std::string& problem, bool make)
{
    // The installation's folders hold add-ons and downloads: data, not
    // settings, so they live under $XDG_DATA_HOME.
    std::string top;
    if (id == FOLDER_USER_DATA)
    {
        if (host::user_folder(host::USER_FOLDER::DOCUMENTS, false, top) != 0)
        {
            problem = "the user's documents folder is not known";
            return false;
        }
    }
    else if (id == FOLDER_TEMPORARY || id == FOLDER_ADD_ONS)
    {
        if (host::user_folder(host::USER_FOLDER::SHARED_DOCUMENTS, false, top) != 0)
        {
            problem = "the user's data folder is not known";
            return false;
        }
    }
    else
    {
        problem = "it is no per-user folder";
        return false;
    }

    // The folders the program makes for itself below the user's folder.
    const char* application = TARN_APPLICATION::get_application_name();
    const char* cluster = TARN_APPLICATION::get_unique_data_folder();
    std::vector<std::string> own = {"Halvercroft"};
    if (application && *application)
        own.emplace_back(application);
    if (id != FOLDER_USER_DATA)
    {
        if (cluster && *cluster)
            own.emplace_back(cluster);
        own.emplace_back(own_folder_name(id == FOLDER_TEMPORARY ? OWN_FOLDER::TEMPORARY : OWN_FOLDER::ADD_ONS));
    }
    std::string path = top;
    for (const std::string& part : own)
        path += "/" + part;

    KNOWN_FOLDERS& known = known_folders();
    {
        std::lock_guard<std::mutex> hold(known.lock);
        const auto found = known.found.find(path);
        if (found != known.found.end())
        {
            // A link put there since is looked at again from the top; a
            // folder reached through a link is the one found only while
            // the name still leads to it (a link replaced, or its disk
            // gone, and the mount point left).
            if (is_own_folder(found->second) && (found->second == path || canonical(path) == found->second) &&
                enter(found->second))
                return true;
            known.found.erase(found);  // gone: made again below
        }
    }

    // The user's folder itself: the data home is made when missing (as
    // every program that keeps data does), the documents folder never.
    if (id != FOLDER_USER_DATA && make)
    {
        const int32_t made = host::folder_create_all(top);
        if (made != 0)
        {
            problem = top + " cannot be made: " + host::error_text(made);
            return false;
        }
    }
    if (!move_down(top.c_str(), 0, 1))
    {
        problem = not_a_folder_words(top, host::LOOK::THROUGH_LINKS);
        return false;
    }

    // Below it every name is the program's own, each claimed by its row's
    // rule (a link followed or not, a link to nothing a disk not mounted).
    for (size_t i = 0; i < own.size(); ++i)
    {
        const std::string& part = own[i];
        const bool last = i + 1 == own.size();
        const bool temporary = last && id == FOLDER_TEMPORARY;
        if (!is_plain_name(part.c_str()))
        {
            problem = "\"" + part + "\" is no plain folder name";
            return false;
        }
        const OWN_FOLDER which = id == FOLDER_USER_DATA ? OWN_FOLDER::USER_DATA
                                 : !last                ? OWN_FOLDER::INSTALLATION
                                 : temporary            ? OWN_FOLDER::TEMPORARY
                                                        : OWN_FOLDER::ADD_ONS;
        if (!make)
        {
            if (!enter_own_folder(which, part.c_str()))
                return false;
            continue;
        }
        if (!claim_own_folder(which, part.c_str(), &problem))
            return false;
    }
    if (!make)
        return true;
    std::lock_guard<std::mutex> hold(known.lock);
    known.found[path] = location;
    return true;
}

namespace
{
    // The thread's last refusal. Trivially destructible, so that it is
    // there as long as the thread: the main thread's thread-locals end at
    // exit before its statics, whose destructors may still use a
    // DISK_MANAGER. A path longer than the system's limit is kept cut.
    struct LAST_FAILURE
    {
        int32_t result = 0;
        char path[PATH_MAX] = {};
    };
    thread_local LAST_FAILURE last_failure;

    // Keeps a refusal of the system for get_last_failure; true when result
    // is one.
    bool note_failure(int32_t result, const std::string& path)
    {
        if (result == 0)
            return false;
        last_failure.result = result;
        std::snprintf(last_failure.path, sizeof last_failure.path, "%s", path.c_str());
        return true;
    }

    // Who is told of refused items, and what was told to them: each line
    // once, though a settings file is opened again for every key read.
    struct REFUSALS
    {
        std::mutex lock;
        DISK_MANAGER::REFUSAL_TELLER teller = nullptr;
        std::set<std::string> told;
        // The lines of root folders that cannot be had, while held.
        bool holding_roots = false;
        std::vector<std::string> held_roots;
    };

    REFUSALS& refusals()
    {
        static REFUSALS& value = *new REFUSALS;
        return value;
    }

    // Says the refusal once per line, through the teller.
    void tell_once(const std::string& line)
    {
        REFUSALS& known = refusals();
        DISK_MANAGER::REFUSAL_TELLER teller;
        {
            std::lock_guard<std::mutex> hold(known.lock);
            if (!known.told.insert(line).second)
                return;
            teller = known.teller;
        }
        if (teller)
            teller(line.c_str());
        else
            write_to_console(("DISK_MANAGER: " + line + "\n").c_str());
    }

    // Says that path was not opened because it is no regular file, and
    // what it is; nothing when it is one (refused for another reason, such
    // as its permissions) or is not there.
    void tell_refused(const std::string& path)
    {
        host::FILE_STATUS status;
        if (host::file_status(path, status) != 0 ||
            (status.kind != host::FILE_KIND::DIRECTORY && status.special == host::SPECIAL_FILE::NONE))
            return;
        const std::string what = host::entry_words(path, host::LOOK::THROUGH_LINKS);
        if (!what.empty())
            tell_once("refused " + path + ": it is " + what + ", not a regular file");
    }
}

namespace
{
    // Why each root folder's last look-up found nothing.
    struct ROOT_PROBLEMS
    {
        std::mutex lock;
        std::string why[FOLDER_ADD_ONS + 1];
    };

    ROOT_PROBLEMS& root_problems()
    {
        static ROOT_PROBLEMS& value = *new ROOT_PROBLEMS;
        return value;
    }
}

void DISK_MANAGER::note_root_problem(FOLDER_ID id, const std::string& problem)
{
    if (id < FOLDER_BASE || id > FOLDER_ADD_ONS)
        return;
    {
        ROOT_PROBLEMS& problems = root_problems();
        std::lock_guard<std::mutex> hold(problems.lock);
        problems.why[id] = problem;
    }
    // The documents folder is a root no run needs: one that is missing
    // is no news. The installation's folders are, once each. A program
    // without its data folder says so in its own words (the launcher
    // ends on it, the starter finds no settings).
    if (problem.empty() || (id != FOLDER_TEMPORARY && id != FOLDER_ADD_ONS))
        return;
    const std::string line = std::string(id == FOLDER_TEMPORARY ? "the installation's temporary folder"
                                                                : "the installation's add-ons folder") +
                             " cannot be had: " + problem;
    {
        REFUSALS& known = refusals();
        std::lock_guard<std::mutex> hold(known.lock);
        if (known.holding_roots)
        {
            if (std::find(known.held_roots.begin(), known.held_roots.end(), line) == known.held_roots.end())
                known.held_roots.push_back(line);
            return;
        }
    }
    tell_once(line);
}

void DISK_MANAGER::hold_root_lines()
{
    REFUSALS& known = refusals();
    std::lock_guard<std::mutex> hold(known.lock);
    known.holding_roots = true;
}

void DISK_MANAGER::say_held_root_lines(const std::string& cause)
{
    std::vector<std::string> held;
    {
        REFUSALS& known = refusals();
        std::lock_guard<std::mutex> hold(known.lock);
        known.holding_roots = false;
        held.swap(known.held_roots);
    }
    for (const std::string& line : held)
        if (cause.find(line) == std::string::npos)
            tell_once(line);
}

std::string DISK_MANAGER::root_problem(FOLDER_ID id)
{
    if (id < FOLDER_BASE || id > FOLDER_ADD_ONS)
        return std::string();
    ROOT_PROBLEMS& problems = root_problems();
    std::lock_guard<std::mutex> hold(problems.lock);
    return problems.why[id];
}

void DISK_MANAGER::set_refusal_teller(REFUSAL_TELLER teller)
{
    REFUSALS& known = refusals();
    std::lock_guard<std::mutex> hold(known.lock);
    known.teller = teller;
    known.told.clear();
}

void DISK_MANAGER::tell_refused(const char* path)
{
    if (path)
        ::tell_refused(path);
}

void DISK_MANAGER::tell_unread(const char* path, int32_t result)
{
    if (!path || result == 0 || result == -ENOENT)
        return;
    if (result == -EINVAL || result == -EISDIR)
        ::tell_refused(path);
    else
        tell_once(std::string("refused ") + path + ": it cannot be read (" + host::error_text(result) + ")");
}

namespace
{
    // Says a line through the refusals' teller, every time: each clearing
    // is something that went.
    void tell_line(const std::string& line)
    {
        REFUSALS& known = refusals();
        DISK_MANAGER::REFUSAL_TELLER teller;
        {
            std::lock_guard<std::mutex> hold(known.lock);
            teller = known.teller;
        }
        if (teller)
            teller(line.c_str());
        else
            write_to_console(("DISK_MANAGER: " + line + "\n").c_str());
    }
}

bool DISK_MANAGER::claim_name(const char* name, host::NAME_USE use, const char* purpose, std::string* problem)
{
    if (!is_plain_name(name))
    {
        if (problem)
            *problem = std::string("\"") + (name ? name : "") + "\" is no plain file name of " + location;
        return false;
    }
    const std::string path = item_path(name);
    host::NAME_CLEARED gone;
    const int32_t result = host::file_claim_name(path, use, gone);
    const std::string what_for = purpose ? purpose : "a file of this program's own";
    if (result == 0)
    {
        const std::string line = gone.line(path, what_for);
        if (!line.empty())
            tell_line(line);
        return true;
    }
    note_failure(result, path);
    if (problem)
        *problem = host::in_the_way_words(path + " is " + gone.what, what_for, result);
    return false;
}

bool DISK_MANAGER::claim_folder(const char* name, host::NAME_USE use, const char* purpose, std::string* problem)
{
    if (!claim_name(name, use, purpose, problem))
        return false;
    DISK_MANAGER inside(*this);
    clear_last_failure();
    if (inside.move_down(name, 1, 0))
    {
        *this = inside;
        return true;
    }
    if (problem)
    {
        std::string path;
        const int32_t result = get_last_failure(path);
        const std::string at = item_path(name);
        if (at.size() > LONGEST_LOCATION)
            *problem = too_long_words(at);
        else
            *problem = "the folder " + at + " cannot be made: " +
                       (result != 0            ? host::error_text(result)
                        : host::file_exists(at) ? host::entry_words(at) + " stands there"
                                                : std::string("the system gave no reason"));
    }
    return false;
}

int32_t DISK_MANAGER::get_last_failure(std::string& path)
{
    path = last_failure.path;
    return last_failure.result;
}

void DISK_MANAGER::clear_last_failure()
{
    last_failure.result = 0;
    last_failure.path[0] = '\0';
}

bool DISK_MANAGER::move_down(const char* name, uint8_t create, uint8_t full_path)
{
    if (!name)
        return false;
    if (full_path)
    {
        if (name[0] != '/')
            return false;
        const std::string resolved = canonical(name);
        if (resolved.empty())
            return false;
        enter("/");
        size_t start = 0;
        while (start < resolved.size())
        {
            const size_t end = resolved.find('/', start + 1);
            const std::string part = resolved.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
            if (!part.empty() && !move_down(part.c_str(), 0, 0))
                return false;
            if (end == std::string::npos)
                break;
            start = end;
        }
        return true;
    }

    if (!is_plain_name(name))
        return false;
    const std::string child = item_path(name);
    // Nothing is made that could not be entered; a folder that is there,
    // or was to be made, is said to be too long.
    if (child.size() > LONGEST_LOCATION)
        return (create || is_folder(child)) && enter(child);
    host::FILE_STATUS status;
    if (host::file_status(child, status) == 0)
    {
        if (status.kind != host::FILE_KIND::DIRECTORY)
        {
            // A file of that name is never replaced.
            if (create)
                note_failure(-ENOTDIR, child);
            return false;
        }
        // A link to a folder is the original's alias: enter its target.
        return enter(status.is_link ? canonical(child) : child);
    }
    if (!create)
        return false;
    if (!host::file_exists(child))
    {
        const int32_t made = host::folder_create(child);
        if (made == 0)
            return enter(child);
        if (made != -EEXIST)
            note_failure(made, child);
    }
    // Something is there now: another thread or program may have made it
    // since the look above (then it is checked like any found item), or it
    // is a link to nothing, which is never entered nor replaced.
    return host::file_status(child, status) == 0 && move_down(name, 0, 0);
}

bool DISK_MANAGER::move_up()
{
    if (location[0] != '/' || location[1] == '\0')
        return false;
    return enter(parent_of(location));
}

const char* DISK_MANAGER::get_path_string(const char* name) const
{
    // Whole: a path cut to a buffer names another file. The buffer holds
    // any path the system takes (a folder's path and a plain name take
    // less); one longer is none, never a cut one. Trivially destructible,
    // as the last failure is: statics use a manager at exit.
    thread_local char path[PATH_MAX];
    const std::string whole = name ? item_path(name) : std::string(location);
    if (whole.size() >= sizeof path)
        path[0] = '\0';
    else
        std::memcpy(path, whole.c_str(), whole.size() + 1);
    return path;
}

const char* DISK_MANAGER::get_directory_name() const
{
    thread_local char name[256];
    const char* last = std::strrchr(location, '/');
    if (last && last[1])
        std::snprintf(name, sizeof name, "%s", last + 1);
    return name;
}

bool DISK_MANAGER::file_exists(DISK_MANAGER& folder, const char* name)
{
    return is_plain_name(name) && host::file_exists(folder.item_path(name));
}

bool DISK_MANAGER::is_link(DISK_MANAGER& folder, const char* name)
{
    host::FILE_STATUS status;
    return is_plain_name(name) && host::file_status(folder.item_path(name), status) == 0 && status.is_link;
}

bool DISK_MANAGER::is_link_to_nothing(DISK_MANAGER& folder, const char* name)
{
    // A loop of links, or a target below a file, is no folder that could
    // come back: only a target that is not there counts.
    struct stat target;
    return is_link(folder, name) && ::stat(folder.item_path(name).c_str(), &target) != 0 && errno == ENOENT;
}

bool DISK_MANAGER::is_sole_file(DISK_MANAGER& folder, const char* name)
{
    host::FILE_STATUS status;
    return is_plain_name(name) && host::file_status(folder.item_path(name), status) == 0 && !status.is_link &&
           status.regular && status.links == 1;
}

bool DISK_MANAGER::validate_path(const char* path) const
{
    return path && path[0] == '/' && is_folder(path);
}

bool DISK_MANAGER::set_path(const char* path)
{
    if (validate_path(path) && enter(canonical(path)))
        return true;
    move_to_top();
    return false;
}

int DISK_MANAGER::rmdir(const char* name)
{
    if (!is_plain_name(name) || !is_folder(item_path(name)))
        return -1;
    return host::file_remove(item_path(name)) == 0 ? 0 : -1;
}

bool DISK_MANAGER::remove(const char* name, uint8_t force)
{
    if (!is_plain_name(name))
        return false;
    // A link has no lock of its own; its target's must not be touched. Nor
    // is the mode of a file that has other names: the inode is shared with
    // them (a hard link to a file elsewhere), and the name alone goes.
    host::FILE_STATUS status;
    const std::string path = item_path(name);
    const bool found = host::file_status(path, status) == 0;
    const bool shared = found && status.kind != host::FILE_KIND::DIRECTORY && status.links > 1;
    if (found && !status.is_link)
    {
        if (force)
        {
            if (!shared)
                set_is_read_only(*this, name, 0);
        }
        // The file system lets anyone with a writable folder delete a file;
        // the locked flag is checked here, as the original platform did.
        else if (is_read_only(*this, name))
            return false;
    }
    return !note_failure(host::file_remove(path), path);
}

bool DISK_MANAGER::replace_file(const char* staging_name, const char* name)
{
    if (!staging_name || !name || std::strlen(staging_name) > 255 || std::strlen(name) > 255)
        return false;
    // The names the files were opened under: open_file changes the same
    // characters ('/' among them) before it creates a file.
    char staging[256], target[256];
    std::snprintf(staging, sizeof staging, "%s", staging_name);
    std::snprintf(target, sizeof target, "%s", name);
    convert_illegal_chars(staging);
    convert_illegal_chars(target);
    if (!is_plain_name(staging) || !is_plain_name(target))
        return false;
    const std::string path = item_path(target);
    // A link there is replaced, never written through: what it names stays
    // as it is, and the line says where the file was read from before.
    std::string link;
    host::FILE_STATUS status;
    if (host::file_status(path, status) == 0 && status.is_link)
        link = host::entry_words(path);
    if (note_failure(host::file_replace_durably(item_path(staging), path), path))
        return false;
    if (!link.empty())
        tell_line("replaced " + path + ": " + host::stood_where_words(link, "the file") +
                  "; what it names is left as it is");
    return true;
}

bool DISK_MANAGER::move(const char* name, DISK_MANAGER& to, const char* new_name)
{
    if (!is_plain_name(name) || !is_plain_name(new_name))
        return false;
    // A locked item stays where it is, as on the original platform; Linux
    // would move it whatever its mode.
    if (!is_link(*this, name) && is_read_only(*this, name))
        return false;
    const std::string path = item_path(name);
    return !note_failure(host::file_move(path, to.item_path(new_name)), path);
}

namespace
{
    // Why file_copy refused the item at path: the system's words, or what
    // the item is when it is no file that is copied (a pipe, a socket).
    std::string copy_refusal(const std::string& path, int32_t result)
    {
        host::FILE_STATUS status;
        if (result == -EOPNOTSUPP && host::file_status(path, status) == 0 && status.special != host::SPECIAL_FILE::NONE)
            return std::string("it is ") + host::special_file_words(status.special) + ", which is not copied";
        return host::error_text(result);
    }
}

bool DISK_MANAGER::copy(const char* name, DISK_MANAGER& to, const char* new_name, std::string* problem)
{
    if (!is_plain_name(name))
    {
        if (problem)
            *problem = std::string("\"") + (name ? name : "") + "\" is no plain file name";
        return false;
    }
    return copy_from(item_path(name), to, new_name, problem);
}

bool DISK_MANAGER::copy_from(const std::string& source, DISK_MANAGER& to, const char* new_name, std::string* problem)
{
    if (!is_plain_name(new_name))
    {
        if (problem)
            *problem = std::string("\"") + (new_name ? new_name : "") + "\" is no plain file name";
        return false;
    }
    const std::string target = to.item_path(new_name);
    // Copy under a name of our own first, then put the copy in place: a
    // failed copy leaves the old item as it was.
    static std::atomic<uint32_t> copies{0};
    const std::string staging = ".copying-" + std::to_string(getpid()) + "-" + std::to_string(copies.fetch_add(1));
    const std::string staging_path = to.item_path(staging.c_str());
    // A name an earlier process of the same number left (a crash in a copy).
    if (!to.claim_name(staging.c_str(), host::NAME_USE::SCRATCH, "a copy being made", problem))
        return false;
    const int32_t copied = host::file_copy(source, staging_path);
    if (copied != 0)
    {
        remove_any(to, staging.c_str());
        note_failure(copied, source);
        if (problem)
            *problem = source + " cannot be copied to " + target + ": " + copy_refusal(source, copied);
        return false;
    }
    // The name is the program's own: a link, a pipe or a file with another
    // name there goes, a folder that holds anything is moved aside (a
    // person's files may be in it), and a file of its own is replaced. A
    // link copied over a link (an earlier copy of it) replaces it as a file
    // replaces a file.
    host::FILE_STATUS source_status;
    const bool link_over_link =
        host::file_status(source, source_status) == 0 && source_status.is_link && is_link(to, new_name);
    bool cleared = link_over_link || to.claim_name(new_name, host::NAME_USE::FILE, "a file this program copies", problem);
    if (cleared && host::file_exists(target) && !to.remove(new_name, 1))
    {
        cleared = false;
        if (problem)
            *problem = target + " cannot be replaced: " + host::error_text(last_failure.result);
    }
    const int32_t placed = cleared ? host::file_rename(staging_path, target) : 0;
    if (!cleared || note_failure(placed, target))
    {
        if (cleared && problem)
            *problem = target + " cannot be put in place: " + host::error_text(placed);
        remove_any(to, staging.c_str());
        return false;
    }
    return true;
}

FILE* DISK_MANAGER::open_file(char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    convert_illegal_chars(name);
    if (!is_plain_name(name))
        return nullptr;
    const std::string path = item_path(name);
    if (mode[0] == 'w' || mode[0] == 'a' || std::strchr(mode, '+'))
        return open_file_to_write(path, mode);
    if (!host::file_exists(path))
        return nullptr;
    // Never a blocking fopen: a pipe left where a file goes (another
    // program's crash, a disk repair, a mistaken copy) held the open, and
    // the program with it, until someone opened its other end. Only a
    // regular file opens; anything else is refused and told, and counts
    // as a file that is not there.
    FILE* file = nullptr;
    const int32_t result = host::file_open_stream(path, mode, file);
    if (note_failure(result, path))
        tell_refused(path.c_str());
    return file;
}

FILE* DISK_MANAGER::open_file_to_write(const std::string& path, const char* mode)
{
    // A name the program writes is its own: what stands there that is no
    // file of its own (a link, a pipe, a folder, a file with another name)
    // goes first, and is told, and the open never follows a link: a link
    // planted there wrote the record or the settings into the file it
    // named, outside the installation.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (!claim_name(name.c_str(), host::NAME_USE::FILE, nullptr))
        return nullptr;
    if (!host::file_exists(path))
    {
        if (std::strncmp(mode, "r+", 2) == 0)
        {
            if (note_failure(host::file_create(path), path))
                return nullptr;
        }
        else if (mode[0] != 'w')
            return nullptr;
    }
    FILE* file = nullptr;
    note_failure(host::file_open_sole(path, mode, file), path);
    return file;
}

bool DISK_MANAGER::is_regular_file(DISK_MANAGER& folder, const char* name)
{
    host::FILE_STATUS status;
    return is_plain_name(name) && host::file_status(folder.item_path(name), status) == 0 && status.regular;
}

FILE* DISK_MANAGER::open_sole_file(char* name, FILE_MODE mode)
{
    if (!name)
        return nullptr;
    convert_illegal_chars(name);
    if (!is_plain_name(name))
        return nullptr;
    const std::string path = item_path(name);
    const host::SOLE_MODE own = mode == FILE_MODE_WRITE    ? host::SOLE_MODE::WRITE
                               : mode == FILE_MODE_APPEND ? host::SOLE_MODE::UPDATE
                                                          : host::SOLE_MODE::READ;
    FILE* file = nullptr;
    note_failure(host::file_open_sole(path, own, file), path);
    return file;
}

bool DISK_MANAGER::set_is_read_only(DISK_MANAGER& folder, const char* name, uint8_t locked)
{
    host::FILE_STATUS status;
    if (!is_plain_name(name) || host::file_status(folder.item_path(name), status) != 0)
        return false;
    const uint32_t mode = locked ? (status.mode & ~0222u) : (status.mode | 0200u);
    return host::file_set_mode(folder.item_path(name), mode) == 0;
}

bool DISK_MANAGER::is_read_only(DISK_MANAGER& folder, const char* name) const
{
    host::FILE_STATUS status;
    return is_plain_name(name) && host::file_status(folder.item_path(name), status) == 0 && (status.mode & 0222u) == 0;
}

void DISK_MANAGER::list_folder(uint8_t folders, uint8_t include_hidden, const char* suffix,
                               std::vector<LISTED>& found) const
{
    list_folder_at(location, folders, include_hidden, suffix, found);
}

void DISK_MANAGER::list_folder_at(const std::string& folder, uint8_t folders, uint8_t include_hidden,
                                  const char* suffix, std::vector<LISTED>& found)
{
    std::vector<std::string> names;
    if (host::folder_list(folder, names) != 0)
        return;
    const size_t suffix_length = suffix ? std::strlen(suffix) : 0;
    std::string path = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
    const size_t folder_length = path.size();
    for (std::string& name : names)
    {
        if (name == "." || name == "..")
            continue;
        if (name[0] == '.' && !include_hidden)
            continue;
        if (suffix && (name.size() < suffix_length || name.compare(name.size() - suffix_length, suffix_length, suffix) != 0))
            continue;
        host::FILE_STATUS status;
        path.resize(folder_length);
        path += name;
        if (host::file_status(path, status) != 0)
            continue;
        const bool folder = status.kind == host::FILE_KIND::DIRECTORY;
        if (folder != (folders != 0))
            continue;
        const uint64_t seconds = status.modified.tv_sec < 0 ? 0 : static_cast<uint64_t>(status.modified.tv_sec);
        LISTED entry;
        entry.name = std::move(name);
        entry.size = status.size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(status.size);
        entry.date[0] = static_cast<uint32_t>(seconds >> 32);
        entry.date[1] = static_cast<uint32_t>(seconds);
        found.push_back(std::move(entry));
    }
}

bool DISK_MANAGER::get_special_os_folder_list(DM_FILE_INFO*& list, int32_t& count)
{
    list = nullptr;
    count = 0;
    std::string documents;
    if (host::user_folder(host::USER_FOLDER::DOCUMENTS, false, documents) != 0 || !is_folder(documents))
        return false;
    void* block = std::malloc(sizeof(DM_FILE_INFO));
    if (!block)
        return false;
    list = new (block) DM_FILE_INFO();
    std::snprintf(list->display_name, sizeof list->display_name, "%s", "Documents");
    std::snprintf(list->name, sizeof list->name, "%s", documents.c_str());
    list->is_folder = 1;
    count = 1;
    return true;
}

int16_t DISK_MANAGER::get_drive_count() const
{
    return 1;
}

const char* DISK_MANAGER::get_drive_name(int16_t drive) const
{
    return drive == 0 ? "/" : nullptr;
}

bool DISK_MANAGER::change_to_drive(int16_t drive)
{
    return drive == 0 && enter("/");
}

int16_t DISK_MANAGER::get_current_drive() const
{
    return 0;
}

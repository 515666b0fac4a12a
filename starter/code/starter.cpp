// The starter: reads "starter.cfg", copies the launcher from the "launcher"
// folder of the application data folder into the per-user installation
// folder when it is not installed there (its settings where none stand,
// or where what stands names no server), and opens it.
#include "starter/code/starter.h"

#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/launcher_settings.h"
#include "tarn_libs/platform/code/platform.h"

#include "host/files.h"
#include "host/log_file.h"
#include "host/shell.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

STARTER* STARTER::instance = nullptr;

namespace
{
    // What the starter did, and why, is said on stderr, beside its endings:
    // it has no log. Each line is said once its step is done, in the past
    // tense ("deleted ...", "installed the launcher again: ..."), so the
    // lines come in the order of the steps, and a step that fails leaves no
    // line that claims it. A path in a line is the disk's UTF-8, its
    // control characters as the launcher's log shows them: a folder's name
    // must neither steer the terminal nor break the line.
    void say(const std::string& line)
    {
        write_to_error_console(("starter: " + line + "\n").c_str());
    }

    // The texts go to stderr as well: the starter has no window, and a
    // player or a script that ran it should learn why nothing opened.
    [[noreturn]] void end_with(const char* problem)
    {
        say(problem);
        exit_app(problem);
    }

    // Everything a setting names becomes a part of a path: one plain name,
    // or the starter refuses to go on. A name longer than its field is
    // refused whole: cut, it would name another file or folder. False when
    // the key is missing.
    bool read_plain_name(CONFIG_FILE& settings, DISK_MANAGER& folder, const char* key,
                         char (&value)[CONFIG_FILE::VALUE_SIZE], bool may_be_empty)
    {
        std::string refusal;
        switch (settings.read_name(folder, key, value, sizeof value, refusal))
        {
        case CONFIG_FILE::NAME_READ::MISSING:
            return false;
        case CONFIG_FILE::NAME_READ::TOO_LONG:
            end_with((refusal + "; it is not a plain file name").c_str());
        case CONFIG_FILE::NAME_READ::FOUND:
            break;
        }
        if (DISK_MANAGER::is_plain_name(value) || (may_be_empty && !value[0]))
            return true;
        char problem[400];
        std::snprintf(problem, sizeof problem, "%s \"%s\" in starter.cfg is not a plain file name", key, value);
        end_with(problem);
    }

    void tell_cleared(const char* line)
    {
        say(line);
    }

    // A failed copy must not leave an install that looks complete: the
    // executable goes (it is copied last, so it is normally not there yet)
    // and the next start copies everything again.
    [[noreturn]] void end_with_failed_copy(DISK_MANAGER& target, const char* executable, const char* item,
                                           const std::string& why)
    {
        if (DISK_MANAGER::is_regular_file(target, executable) || DISK_MANAGER::is_link(target, executable))
            target.remove(executable, 1);
        char problem[6200];
        std::snprintf(problem, sizeof problem, "Unable to install the launcher: copying \"%s\" into %s failed: %s", item,
                      target.location, why.c_str());
        end_with(problem);
    }

    // A reason in the words of what stands at a name ("it is a link to
    // /x"), for a line said once it has gone: "it was a link to /x".
    std::string said_after(const std::string& why)
    {
        return why.rfind("it is ", 0) == 0 ? "it was " + why.substr(6) : why;
    }

    // Each folder of the launcher's copy (the folder at source), at every
    // depth, must be a folder in the installation (target): one that is
    // missing, or is a link, a file or a pipe there, makes the
    // installation incomplete (its row in the folder table enters no
    // link). The first such in name order is said in found, as it stood
    // ("<path> was missing", "<path> was a file, not a folder"), for the
    // line said once the launcher is installed again. Links in the copy
    // are copied as links and are not looked into. The copy is read by
    // whole paths, as it is copied: a folder of it deeper than a manager
    // holds is looked at all the same, and nothing is said of its length.
    bool folders_in_place(const std::string& source, DISK_MANAGER& target, std::string& found)
    {
        std::vector<std::string> names;
        host::folder_list(source, names);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
        {
            const std::string path = source + "/" + name;
            host::FILE_STATUS status;
            if (name == "." || name == ".." || host::file_status(path, status) != 0 || status.is_link ||
                status.kind != host::FILE_KIND::DIRECTORY)
                continue;
            DISK_MANAGER to(target);
            if (!to.enter_own_folder(OWN_FOLDER::COPY, name.c_str()))
            {
                const std::string at = target.get_path_string(name.c_str());
                const std::string what = host::entry_words(at);
                found = at + (what.empty() ? " was missing" : " was " + what + ", not a folder");
                return false;
            }
            if (!folders_in_place(path, to, found))
                return false;
        }
        return true;
    }

    // Something of the launcher's copy (source) but the program is in the
    // installation (target): one that was installed before.
    bool holds_part_of(DISK_MANAGER& source, DISK_MANAGER& target, const char* executable)
    {
        bool found = false;
        for (const uint8_t folders : {uint8_t{0}, uint8_t{1}})
        {
            DM_FILE_INFO* list = nullptr;
            int32_t count = 0;
            source.get_dir_list(folders, 1, 0, list, count, nullptr, nullptr, nullptr);
            for (int32_t i = 0; i < count && !found; ++i)
                found = std::strcmp(list[i].name, executable) != 0 && DISK_MANAGER::file_exists(target, list[i].name);
            DISK_MANAGER::free_list(list);
        }
        return found;
    }

    // What stands at the settings file's path, for the line that says why
    // the game folder's are copied there. A file is the player's where the
    // launcher can reach a server from it, as the launcher's own reading
    // finds one (LAUNCHER_SETTINGS::read_server): one that names none
    // leaves the launcher on its error page, and the game unpatched, at
    // every start. A setting is a key the launcher reads, found as the
    // launcher's reader finds it (CONFIG_FILE::holds_settings with
    // LAUNCHER_SETTINGS::KEYS): which words say what such a file held.
    enum class SETTINGS
    {
        // a regular file that names a server, or that cannot be read to
        // its end, whatever other names it has: the player's
        STAND,
        // a regular file of no setting and no byte but blanks, line ends,
        // NULs and a byte-order mark: no one's (an editor that empties a
        // file leaves a line end, a mark, or both; a crash may leave NULs)
        EMPTY,
        // a regular file of no setting but more than those (a comment, a
        // form feed, keys in another form: a value on its key's line, a
        // key in another case): what the launcher passes over, but a
        // person may have written it
        NO_SETTING,
        // a regular file of settings that name no server (no HOST_NAME, a
        // port of 0 or none, ...): the player's words, but of no use
        NO_SERVER,
        NONE,  // nothing, a link, or anything else that is no regular file
    };

    // "1 tab", "2 tabs"; "" for none.
    std::string count_words(uint64_t count, const char* one, const char* many)
    {
        return count == 0 ? std::string() : std::to_string(count) + " " + (count == 1 ? one : many);
    }

    // What a file that holds no setting holds, as the reader counted it
    // ("1 line end", "a byte-order mark and 3 spaces", "1 form feed"); ""
    // when it holds anything else.
    std::string held_words(const CONFIG_FILE::CONTENTS& contents)
    {
        if (contents.other)
            return std::string();
        std::vector<std::string> parts;
        if (contents.mark != CONFIG_FILE::MARK::NONE)
            parts.emplace_back("a byte-order mark");
        for (std::string part : {count_words(contents.line_ends, "line end", "line ends"),
                                 count_words(contents.spaces, "space", "spaces"),
                                 count_words(contents.tabs, "tab", "tabs"),
                                 count_words(contents.nuls, "NUL byte", "NUL bytes"),
                                 count_words(contents.form_feeds, "form feed", "form feeds"),
                                 count_words(contents.vertical_tabs, "vertical tab", "vertical tabs")})
            if (!part.empty())
                parts.push_back(std::move(part));
        std::string held;
        for (size_t i = 0; i < parts.size(); ++i)
            held += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
        return held;
    }

    // A regular file at path, not a link to one.
    bool is_file_itself(const std::string& path)
    {
        host::FILE_STATUS status;
        return host::file_status(path, status) == 0 && status.regular && !status.is_link;
    }

    // The settings file name of folder, as the launcher's reader reads it:
    // whether it holds a key the launcher reads, and what it holds
    // otherwise.
    CONFIG_FILE::HELD settings_held(DISK_MANAGER& folder, const char* name,
                                    CONFIG_FILE::CONTENTS* contents = nullptr)
    {
        CONFIG_FILE reader(name, 0, FOLDER_BASE, 0);
        reader.set_owner_keys(LAUNCHER_SETTINGS::KEYS);
        return reader.holds_settings(folder, LAUNCHER_SETTINGS::KEYS, contents);
    }

    // The server the settings file name of folder gives the launcher, as
    // the launcher reads it.
    LAUNCHER_SETTINGS::SERVER server_named(DISK_MANAGER& folder, const char* name)
    {
        CONFIG_FILE reader(name, 0, FOLDER_BASE, 0);
        reader.set_owner_keys(LAUNCHER_SETTINGS::KEYS);
        return LAUNCHER_SETTINGS::read_server(reader, folder);
    }

    // For a file that holds no setting, held says what it holds (""
    // when it holds no byte, or more than held_words names); for one
    // whose settings name no server, what it holds in place of one.
    SETTINGS settings_at(DISK_MANAGER& folder, const char* name, std::string* held = nullptr)
    {
        const std::string path = folder.get_path_string(name);
        host::FILE_STATUS status;
        if (host::file_status(path, status) != 0 || !status.regular || status.is_link)
            return SETTINGS::NONE;
        // A file of no byte holds nothing, readable or not.
        if (status.size == 0)
            return SETTINGS::EMPTY;
        CONFIG_FILE::CONTENTS contents;
        const CONFIG_FILE::HELD found = settings_held(folder, name, &contents);
        if (found == CONFIG_FILE::HELD::UNREAD)
            return SETTINGS::STAND;
        if (found == CONFIG_FILE::HELD::SETTINGS)
        {
            const LAUNCHER_SETTINGS::SERVER server = server_named(folder, name);
            if (server.named())
                return SETTINGS::STAND;
            if (held)
                *held = server.held;
            return SETTINGS::NO_SERVER;
        }
        if (held)
            *held = held_words(contents);
        return found == CONFIG_FILE::HELD::BLANK ? SETTINGS::EMPTY : SETTINGS::NO_SETTING;
    }

    // The launcher's own settings, "launcher.cfg" in the "config" folder of
    // its data folder, are the player's once they are there: a copy of the
    // launcher, on a first start, a repair or the start after a failed
    // one, never goes over a file there; whether it holds a setting is
    // looked at once the copy is done (copy_missing_settings). Anything
    // else there (a folder, a pipe, a link) is cleared as every name the
    // starter copies to is.
    bool is_players_settings_file(DISK_MANAGER& to, const char* name, const std::string& settings_folder)
    {
        return std::strcmp(name, "launcher.cfg") == 0 && settings_folder == to.location &&
               is_file_itself(to.get_path_string(name));
    }

    // The game folder's settings in place of the file at to's
    // "launcher.cfg": copied under the settings' staging name, then put in
    // place whole (DISK_MANAGER::replace_file), which hands on that file's
    // mode (a player's 600 stays 600) and, as root, its owner and group,
    // as the launcher's own rewrite does.
    bool replace_with_games(DISK_MANAGER& from, DISK_MANAGER& to, std::string& why)
    {
        if (!from.copy("launcher.cfg", to, "launcher.cfg.tmp", &why))
            return false;
        if (to.replace_file("launcher.cfg.tmp", "launcher.cfg"))
            return true;
        std::string path;
        const int32_t error = DISK_MANAGER::get_last_failure(path);
        why = std::string(to.get_path_string("launcher.cfg")) + " cannot be replaced: " + host::error_text(error);
        return false;
    }

    // A launcher started without settings names no server, and the
    // defaults it writes back as it ends would be kept by every later start
    // as the player's. So where none stands (the player deleted it to have
    // the game folder's, or an editor left it empty, blank or holding no
    // setting) or what stands names no server (a key mistyped, a port of
    // 0, the launcher's own write-back of such settings), the game
    // folder's is copied and, at a start that copied nothing else (tell),
    // that is said once it is done: a copy of the launcher says only what
    // it found. What stands there but a settings file is cleared as at any
    // name the starter copies to; a file that holds more than blanks and a
    // mark is kept beside it, never deleted, and that is said once the
    // copy has taken its place.
    // A copy that fails ends the start: the launcher is not started without
    // its settings, and the next start tries again.
    void copy_missing_settings(DISK_MANAGER& source, DISK_MANAGER& target, bool tell)
    {
        DISK_MANAGER from(source);
        DISK_MANAGER to(target);
        // Where the copy has them, both folders were found in place just
        // before; neither is entered through a link, as nothing is copied
        // through one.
        if (!to.enter_own_folder(OWN_FOLDER::COPY, "data") || !to.enter_own_folder(OWN_FOLDER::SETTINGS))
            return;
        const std::string path = to.get_path_string("launcher.cfg");
        std::string held;
        const SETTINGS found = settings_at(to, "launcher.cfg", &held);
        if (found == SETTINGS::STAND)
            return;
        // The game folder's are read only where none stand: its folders
        // may be too deep to enter where the copy, by whole paths, was not.
        // Then the launcher is not started without settings, as after a
        // copy that failed.
        for (const char* name : {"data", "config"})
        {
            const std::string at = from.get_path_string(name);
            host::FILE_STATUS status;
            if (at.size() > DISK_MANAGER::LONGEST_LOCATION && host::file_status(at, status) == 0 &&
                status.kind == host::FILE_KIND::DIRECTORY)
                end_with(("Unable to install the launcher's settings: copying \"launcher.cfg\" into " +
                          std::string(to.location) + " failed: " + DISK_MANAGER::too_long_words(at))
                             .c_str());
            if (!from.move_down(name, 0, 0))
                return;
        }
        if (!DISK_MANAGER::is_regular_file(from, "launcher.cfg"))
            return;
        // Kept aside, a copy that names no server either would be kept
        // aside again at every start.
        const bool kept_aside = found == SETTINGS::NO_SETTING || found == SETTINGS::NO_SERVER;
        if (kept_aside && !server_named(from, "launcher.cfg").named())
            return;
        // What stood there, in the words of the line said once the copy is
        // in its place.
        const std::string what = host::entry_words(path);
        const std::string stood =
            found == SETTINGS::EMPTY        ? "it was empty" + (held.empty() ? "" : " (it held only " + held + ")")
            : found == SETTINGS::NO_SETTING ? "it held no setting" + (held.empty() ? "" : " (only " + held + ")")
            : found == SETTINGS::NO_SERVER  ? "it named no server (it held " + held + ")"
            : what.empty()                  ? std::string("it was missing")
                                            : "it was " + what + ", not a regular file";
        // What stood there is kept aside or cleared first (a clearing told
        // as it is done), then the copy is made, then said.
        std::string why, kept_at;
        bool ready = true;
        if (kept_aside)
        {
            // A second name: the file stays at its own until the copy
            // replaces it, and so hands on its mode. It is moved aside
            // only once the copy is in its place, and said then.
            const int32_t kept = host::file_keep_aside(path, kept_at);
            ready = kept == 0;
            if (!ready)
                why = path + (found == SETTINGS::NO_SERVER ? " names no server" : " holds no setting") +
                      ", and cannot be moved aside: " + host::error_text(kept);
        }
        else
            ready = to.claim_name("launcher.cfg", host::NAME_USE::FILE, "a file this program copies", &why);
        // A link is copied as a link, as every copy copies one: it has no
        // mode of its own to take on.
        if (ready && is_file_itself(path) && !DISK_MANAGER::is_link(from, "launcher.cfg"))
            ready = replace_with_games(from, to, why);
        else if (ready)
            ready = DISK_MANAGER::copy_item(from, to, "launcher.cfg", &why);
        if (ready)
        {
            if (!kept_at.empty())
                say(host::moved_aside_words(path, kept_at,
                                            std::string("a file that ") +
                                                (found == SETTINGS::NO_SERVER ? "names no server" : "holds no setting") +
                                                " stood where the game folder's settings go"));
            if (tell)
                say("copied the game folder's settings to " + path + ": " + stood);
            return;
        }
        // The player's file is still at its name: the second one goes.
        if (!kept_at.empty())
            host::file_remove(kept_at);
        const std::string problem = "Unable to install the launcher's settings: copying \"launcher.cfg\" into " +
                                    std::string(to.location) + " failed: " + why;
        end_with(problem.c_str());
    }

    // The plain files of source (the executable left out), then its
    // sub-folder trees, then the executable, each by DISK_MANAGER::copy_item.
    // The player's settings file is kept.
    void install(DISK_MANAGER& source, DISK_MANAGER& target, const char* executable)
    {
        const std::string settings_folder = std::string(target.location) + "/data/config";
        const DISK_MANAGER::KEEP_FILE keep = [settings_folder](DISK_MANAGER& to, const char* name) {
            return is_players_settings_file(to, name, settings_folder);
        };
        bool executable_found = false;
        std::string why;
        for (const uint8_t folders : {uint8_t{0}, uint8_t{1}})
        {
            DM_FILE_INFO* list = nullptr;
            int32_t count = 0;
            source.get_dir_list(folders, 1, 0, list, count, nullptr, nullptr, nullptr);
            for (int32_t i = 0; i < count; ++i)
            {
                if (!folders && std::strcmp(list[i].name, executable) == 0)
                    executable_found = true;
                else if (!DISK_MANAGER::copy_item(source, target, list[i].name, &why, keep))
                    end_with_failed_copy(target, executable, list[i].name, why);
            }
            DISK_MANAGER::free_list(list);
        }
        if (executable_found && !DISK_MANAGER::copy_item(source, target, executable, &why))
            end_with_failed_copy(target, executable, executable, why);
    }
}

STARTER::STARTER()
    : config_file(1, FOLDER_APPLICATION_DATA, 1)
{
    instance = this;
    initialise();
}

STARTER::~STARTER()
{
    if (instance == this)
        instance = nullptr;
}

void STARTER::initialise()
{
    DISK_MANAGER source;
    DISK_MANAGER target;
    target.goto_path(FOLDER_BASE);

    // The data folder may be one found above the game folder: the
    // starter only reads there, and makes nothing. Where none is found,
    // "config" beside the program is read; but a data folder, or its
    // "config", too deep to hold (the program's folder itself, with one
    // of 2048 bytes or more) is not passed over for another: the starter
    // says which path is too long to use, as the disk manager says it,
    // and ends.
    config_file.set_filename("starter.cfg", 1);
    DISK_MANAGER::clear_last_failure();
    std::string deep;
    if (!source.goto_path(FOLDER_APPLICATION_DATA) && DISK_MANAGER::get_last_failure(deep) == -ENAMETOOLONG)
    {
        say(DISK_MANAGER::root_problem(FOLDER_APPLICATION_DATA));
        end_with("Unable to find launcher executable name");
    }
    if (!source.move_down("config", 0, 0) && DISK_MANAGER::get_last_failure(deep) == -ENAMETOOLONG)
        end_with("Unable to find launcher executable name");

    char executable[CONFIG_FILE::VALUE_SIZE];
    if (!read_plain_name(config_file, source, "BINARY_NAME", executable, false))
        end_with("Unable to find launcher executable name");
    // The per-user folders are named after it (get_unique_data_folder);
    // empty, they have no per-installation folder.
    char cluster[CONFIG_FILE::VALUE_SIZE];
    read_plain_name(config_file, source, "CLUSTER_ID", cluster, true);

    // The per-user installation folder holds "temp" and "add_ons": the
    // one that holds "temp", which is never a link (one at "add_ons" may
    // lead to another disk, and the launcher goes beside the game's
    // settings, not beside that). Nothing is installed anywhere else; why
    // there is none is said first (through the teller).
    if (!target.goto_path(FOLDER_TEMPORARY) || !target.move_up())
        end_with("Unable to find the per-user installation folder");
    source.move_up();

    // Installed means the program can be started and every folder of the
    // launcher's copy is a folder in the installation; anything else is
    // copied again, what stands in the way cleared (told through the
    // teller), never a folder that holds anything deleted.
    DISK_MANAGER launcher(source);
    const bool have_copy = launcher.move_down("launcher", 0, 0);
    const std::string program_path = target.get_path_string(executable);
    // Said once the copy is done: a copy that fails ends the start with
    // its own line instead.
    const auto install_again = [&](const std::string& found) {
        install(launcher, target, executable);
        say("installed the launcher again: " + found);
    };
    bool installed_now = false;
    if (have_copy)
    {
        std::string why;
        const int32_t program = check_program(target, executable, why);
        std::string found;
        installed_now = program != 0 || !folders_in_place(launcher.location, target, found);
        // A first start has nothing to say; a program deleted from an
        // installation that holds the rest of the launcher is said as any
        // other repair is.
        if (program == -ENOENT && holds_part_of(launcher, target, executable))
            install_again(program_path + " was missing");
        else if (program == -ENOENT)
            install(launcher, target, executable);
        else if (program != 0)
            install_again(program_path + " could not be started (" + said_after(why) + ")");
        else if (!found.empty())
            install_again(found);
        // The game folder's settings where none stand, in an installation
        // copied just now too.
        copy_missing_settings(launcher, target, !installed_now);
    }
    if (!DISK_MANAGER::file_exists(target, executable))
        end_with("Unable to find launcher executable");
    // A program that passes the check may still be refused by the system:
    // an empty or damaged file that kept its execute permission. It is
    // installed again once, and started; a fresh copy that fails the same
    // way ends the start as before.
    std::string why;
    if (start_program(target, executable, why) == 0)
        host::exit_process(0);  // nothing is shut down or written back
    if (have_copy && !installed_now)
        install_again(program_path + " could not be started (" + said_after(why) + ")");
    run_program(target, executable);
}

TARN_APPLICATION* TARN_APPLICATION::create(int16_t, char**)
{
    // A settings file that is no file, a folder too long to use, and what
    // a copy clears from the installation, are said with the starter's
    // other lines, from the first look-up on (the settings reader's, as
    // the starter is made).
    DISK_MANAGER::set_refusal_teller(tell_cleared);
    return new STARTER();
}

bool TARN_APPLICATION::should_close()
{
    return true;
}

const char* TARN_APPLICATION::get_application_name()
{
    return "Quendale";
}

const char* TARN_APPLICATION::get_unique_data_folder()
{
    static char cluster[CONFIG_FILE::VALUE_SIZE];
    STARTER* starter = STARTER::instance;
    if (!starter)
        return nullptr;
    // A name longer than its field is none (the start has refused it).
    std::string refusal;
    starter->config_file.read_name(starter->config_file.folder, "CLUSTER_ID", cluster, sizeof cluster, refusal);
    return cluster[0] ? cluster : nullptr;
}

const char* TARN_APPLICATION::get_unique_identifier()
{
    return nullptr;
}

const char* TARN_APPLICATION::get_instance_title()
{
    return "Quendale Application Starter";
}

bool TARN_APPLICATION::only_allow_one_instance()
{
    return false;
}

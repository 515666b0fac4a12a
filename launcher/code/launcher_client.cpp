// The start of the installed game client.
#include "launcher/code/launcher.h"

#include "launcher/code/launcher_seams.h"

#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/installation.h"

#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"

#include "host/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

long LAUNCHER::version_of_folder_name(const char* name)
{
    uint16_t version = 0;
    return install_names::client_folder_version(name, version) ? long{version} : 0;
}

namespace
{
    // What the add-ons record says of the client: from the version's
    // folder name when there is one ("app_<version>", read back by its one
    // reader), else from the record itself, which gives no name for a
    // client at version 0.
    std::string recorded_client(const char* version)
    {
        uint16_t number = 0;
        if (install_names::client_folder_version(version, number))
            return "the add-ons record lists client version " + std::to_string(unsigned{number});
        const ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
        const ADD_ON* record = manager ? manager->get_add_on("app", 0, ADD_ON::ADD_ON_TYPE_APPLICATION) : nullptr;
        if (!record)
            return "the add-ons record lists no client";
        if (record->version == 0)
            return "the add-ons record lists the client at version 0, which is no version";
        return "the add-ons record lists client version " + std::to_string(record->version);
    }

}

std::string LAUNCHER::find_client_folder(DISK_MANAGER& folder, char* version, size_t size, bool* unmounted)
{
    if (unmounted)
        *unmounted = false;
    if (!folder.goto_path(FOLDER_ADD_ONS))
        return "there is no add-ons folder";
    const std::string recorded = recorded_client(version);
    const std::string client = folder.get_path_string(DISK_MANAGER::own_folder_name(OWN_FOLDER::CLIENT_VERSIONS));
    std::string problem;
    if (folder.own_folder_unmounted(OWN_FOLDER::CLIENT_VERSIONS, nullptr, &problem))
    {
        if (unmounted)
            *unmounted = true;
        return recorded + ", and " + problem;
    }
    if (!folder.enter_own_folder(OWN_FOLDER::CLIENT_VERSIONS))
        return recorded + ", and " + DISK_MANAGER::not_a_folder_words(client, host::LOOK::THROUGH_LINKS);

    // Only a version the install wrote is started: a person's folder or a
    // link at a version's name is none (said once, and left as it is).
    if (!version[0])
    {
        std::vector<std::string> names;
        host::folder_list(folder.location, names);
        long newest = 0;
        for (const std::string& name : names)
        {
            const long number = version_of_folder_name(name.c_str());
            if (number > newest && INSTALLATION::is_client_version(folder, name.c_str()))
                newest = number;
        }
        if (newest == 0)
            return recorded + ", and " + client + " holds no version folder (app_<version>, version 1 or above)";
        std::snprintf(version, size, "%s", install_names::client_folder(static_cast<uint16_t>(newest)).c_str());
    }
    std::string why;
    const std::string path = folder.get_path_string(version);
    if (!INSTALLATION::is_client_version(folder, version, &why) || !folder.move_down(version, 0, 0))
        return recorded + ", and " +
               (why.empty() ? DISK_MANAGER::not_a_folder_words(path, host::LOOK::THROUGH_LINKS) : why);
    return "";
}

bool LAUNCHER::launch_client()
{
    DISK_MANAGER folder;
    char version[NAME_SIZE];
    LAUNCHER_SEAMS& seams = LAUNCHER_SEAMS::current();
    std::snprintf(version, sizeof version, "%s", seams.current_version());
    const std::string missing = find_client_folder(folder, version, sizeof version);
    if (!missing.empty())
    {
        // The error page follows: without a patch error its code is 0,
        // and this its cause, which it says; the log says it where another
        // stop is the page's.
        if (!record_stop("no game client to start: " + missing))
            output_trace("no game client to start: %s", missing.c_str());
        return false;
    }

    // The program the start-up's check looked at: without the version's
    // settings file, the default one as well.
    std::string refusal;
    std::string program = ADD_ONS_MANAGER::client_program(folder, refusal);
    if (!refusal.empty())
    {
        // Cut to its field, EXE_NAME would name another program. Like a
        // name that is more than one plain file name, it is started as no
        // name at all, and a fresh copy of the client would not mend it.
        write_settings();
        const std::string problem = "the game client in " + std::string(folder.get_path_string(nullptr)) +
                                    " cannot be started: " + refusal + "; it is not a plain file name";
        output_trace("%s", problem.c_str());
        display_message(INSTANCE_TITLE, CLIENT_NOT_RUNNABLE_TEXT, 1);
        end_with(problem.c_str());
    }
    if (program.empty())
        program = ADD_ONS_MANAGER::DEFAULT_CLIENT_PROGRAM;
    const char* exe_name = program.c_str();

    // EXE_NAME comes from a downloaded archive: a name that is more than one
    // plain file name goes to the start as it is, which refuses it; the
    // launcher builds no path from it.
    if (DISK_MANAGER::is_plain_name(exe_name) && !DISK_MANAGER::file_exists(folder, exe_name))
    {
        char problem[DISK_MANAGER::LOCATION_SIZE + CONFIG_FILE::VALUE_SIZE + 96];
        std::snprintf(problem, sizeof problem, "The file %s/%s dos not exist, the application cannot continue.",
                      folder.location, exe_name);
        // The start-up's check fetches a client whose program is missing;
        // this is the program gone since then. A player who started the
        // launcher from the desktop sees why it ends.
        end_after_box(problem);
    }

    // The process ends once the client has started: a box ticked on the
    // download page would otherwise be lost.
    write_settings();
    output_trace("starting the game client %s", folder.get_path_string(exe_name));
    std::string why;
    if (seams.run_program(folder, exe_name, why) != 0)
    {
        // The log gets the path and the system's reason before the box,
        // which waits for the player; the player gets words to act on.
        char problem[DISK_MANAGER::LOCATION_SIZE + CONFIG_FILE::VALUE_SIZE + 320];
        std::snprintf(problem, sizeof problem, "the game client %s cannot be started: %s",
                      folder.get_path_string(exe_name), why.c_str());
        output_trace("%s", problem);
        // A repair is promised only where the next start's check makes
        // one: a program the system refused after that check passed it
        // stays as it is.
        const bool fetched_again = !ADD_ONS_MANAGER::client_version_fault(folder).empty();
        display_message(INSTANCE_TITLE, fetched_again ? CLIENT_CANNOT_RUN_TEXT : CLIENT_NOT_RUNNABLE_TEXT, 1);
        end_with(problem);
    }
    // Only a stand-in returns: end as the process would have ended.
    exit_requested = 1;
    return true;
}

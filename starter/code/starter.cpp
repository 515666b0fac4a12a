// The starter: reads "starter.cfg", copies the launcher from the "launcher"
// folder of the application data folder into the per-user installation
// folder when its executable is not there, and opens it.
#include "starter/code/starter.h"

#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"

#include <cstdio>
#include <cstring>
#include <string>

STARTER* STARTER::instance = nullptr;

namespace
{
    // The texts go to stderr as well: the starter has no window, and a
    // player or a script that ran it should learn why nothing opened.
    [[noreturn]] void end_with(const char* problem)
    {
        std::fprintf(stderr, "starter: %s\n", problem);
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

    // A failed copy must not leave an install that looks complete: the
    // executable goes (it is copied last, so it is normally not there yet)
    // and the next start copies everything again.
    [[noreturn]] void end_with_failed_copy(DISK_MANAGER& target, const char* executable, const char* item)
    {
        if (DISK_MANAGER::file_exists(target, executable))
            target.remove(executable, 1);
        char problem[2600];
        std::snprintf(problem, sizeof problem, "Unable to install the launcher: copying \"%s\" into %s failed", item,
                      target.location);
        end_with(problem);
    }

    // The plain files of source (the executable left out), then its
    // sub-folder trees, then the executable. Links are copied as links.
    void install(DISK_MANAGER& source, DISK_MANAGER& target, const char* executable)
    {
        DM_FILE_INFO* list = nullptr;
        int32_t count = 0;
        bool executable_found = false;
        source.get_dir_list(0, 1, 0, list, count, nullptr, nullptr, nullptr);
        for (int32_t i = 0; i < count; ++i)
        {
            if (std::strcmp(list[i].name, executable) == 0)
                executable_found = true;
            else if (!source.copy(list[i].name, target, list[i].name))
                end_with_failed_copy(target, executable, list[i].name);
        }
        DISK_MANAGER::free_list(list);

        source.get_dir_list(1, 1, 0, list, count, nullptr, nullptr, nullptr);
        for (int32_t i = 0; i < count; ++i)
        {
            const char* name = list[i].name;
            bool copied;
            if (DISK_MANAGER::is_link(source, name))
                copied = source.copy(name, target, name);
            // A link where the folder goes would be entered at its target,
            // and the launcher's files copied outside the installation: it
            // goes, never what it names.
            else if (DISK_MANAGER::is_link(target, name) &&
                     !target.clear_own_name(name, DISK_MANAGER::OWN_NAME::SCRATCH, "a folder this program copies"))
                copied = false;
            else
            {
                DISK_MANAGER from(source);
                DISK_MANAGER to(target);
                copied = from.move_down(name, 0, 0) && to.move_down(name, 1, 0) && DISK_MANAGER::copy_tree(from, to);
            }
            if (!copied)
                end_with_failed_copy(target, executable, name);
        }
        DISK_MANAGER::free_list(list);

        if (executable_found && !source.copy(executable, target, executable))
            end_with_failed_copy(target, executable, executable);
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
    source.goto_path(FOLDER_APPLICATION_DATA);
    target.goto_path(FOLDER_BASE);

    config_file.set_filename("starter.cfg", 1);
    source.move_down("config", 1, 0);

    char executable[CONFIG_FILE::VALUE_SIZE];
    if (!read_plain_name(config_file, source, "BINARY_NAME", executable, false))
        end_with("Unable to find launcher executable name");
    // The per-user folders are named after it (get_unique_data_folder);
    // empty, they have no per-installation folder.
    char cluster[CONFIG_FILE::VALUE_SIZE];
    read_plain_name(config_file, source, "CLUSTER_ID", cluster, true);

    // The per-user installation folder holds "temp" and "add_ons". Without
    // an add-ons folder the parent of the program's folder would be taken:
    // refused rather than installed there.
    if (!target.goto_path(FOLDER_ADD_ONS) || !target.move_up())
        end_with("Unable to find the per-user installation folder");
    source.move_up();

    if (!DISK_MANAGER::file_exists(target, executable))
    {
        DISK_MANAGER launcher(source);
        if (launcher.move_down("launcher", 0, 0))
            install(launcher, target, executable);
    }
    if (!DISK_MANAGER::file_exists(target, executable))
        end_with("Unable to find launcher executable");
    run_program(target, executable);
}

TARN_APPLICATION* TARN_APPLICATION::create(int16_t, char**)
{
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

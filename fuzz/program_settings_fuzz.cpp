// The values of the programs' settings files as the programs read them,
// from any bytes as the file:
// - "launcher.cfg" through the client framework (THREAD_STACK_SIZE, the
//   base framework's only key, which other programs read from "app.cfg";
//   HOST_NAME; PORT_NUMBER) and AUTO_LAUNCH: what the launcher writes back
//   when it closes reads back as the same values, and the next start
//   writes the same bytes;
// - the launcher's APPLICATION_NAME and CLUSTER_ID, and the starter's
//   CLUSTER_ID and BINARY_NAME once its check passed them: the per-user
//   folders they name, and the launcher's place in them, stay inside the
//   home, and the folders made there are only the per-user ones.
// The programs themselves start the patch engine (which would connect to
// the host named) or end the process, so the reads are made here as they
// make them.
#include "fuzz/fuzz_support.h"
#include "tarn_libs/modules/code/frameworks/app/client_framework.h"
#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "testing/fake_application.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
    class SETTINGS_CLIENT : public CLIENT_FRAMEWORK
    {
    public:
        SETTINGS_CLIENT() : CLIENT_FRAMEWORK("launcher.cfg", FOLDER_APPLICATION_DATA) {}
        bool monitor() override { return false; }
        long get_build_number() const override { return 1; }
        void initialise() override {}
        void destroy() override {}
        void startup_manual_singletons() override {}
        void shutdown_manual_singletons() override {}
        void initialize_areas(uint8_t, char) override {}
    };

    std::string home, config_folder, written_folder;
    // Never deleted: its members' teardown would reach folder state that
    // other statics' destruction has already taken down.
    SETTINGS_CLIENT* client = nullptr;

    struct VALUES
    {
        int32_t thread_stack_size;
        std::string host_name;
        uint16_t port_number;
        uint8_t auto_launch;
        bool operator==(const VALUES&) const = default;
    };

    // What the launcher reads at start: the client framework's keys, then
    // AUTO_LAUNCH (its low byte), text that gives it no number noted as
    // the launcher notes it.
    VALUES read_values(DISK_MANAGER& folder)
    {
        client->config_file.set_filename("launcher.cfg", 1);
        client->thread_stack_size = 0;
        client->host_name[0] = '\0';
        client->port_number = 0;
        client->read_from_config_file(&folder);
        if (!std::memchr(client->host_name, 0, sizeof client->host_name))
            hx_fuzz::fail("the host name is not terminated inside its field", "");
        if (client->thread_stack_size < BASE_APPLICATION_FRAMEWORK::MIN_THREAD_STACK_SIZE ||
            client->thread_stack_size > BASE_APPLICATION_FRAMEWORK::MAX_THREAD_STACK_SIZE)
            hx_fuzz::fail("a thread stack size outside its bounds", std::to_string(client->thread_stack_size));
        int64_t auto_launch = 0;
        std::string note;
        if (!client->config_file.read_number(folder, "AUTO_LAUNCH", auto_launch, note))
            client->config_file.took_in_place(folder, "AUTO_LAUNCH", uint32_t{0});
        return {client->thread_stack_size, client->host_name, client->port_number, static_cast<uint8_t>(auto_launch)};
    }

    // What the launcher writes back when it closes, after its reading.
    void write_back(DISK_MANAGER& folder, const VALUES& read)
    {
        client->config_file.write(folder, "APPLICATION_ABBREVIATED_NAME", "");
        client->config_file.write(folder, "AUTO_LAUNCH", uint32_t{read.auto_launch}, 0);
        client->write_to_config_file(&folder);
    }

    // Starts of the launcher on a copy of the file: the second reads what
    // the first read, and writes back the same bytes. A line cut to its
    // field ends its kept part with whatever stood there, blanks too,
    // which the next reading drops at a line's end: where one was cut the
    // bytes settle one start later.
    void check_write_back(const VALUES& read)
    {
        const std::string path = written_folder + "/launcher.cfg";
        fs::copy_file(config_folder + "/launcher.cfg", path, fs::copy_options::overwrite_existing);
        DISK_MANAGER written = hx_fuzz::folder_at(written_folder);
        write_back(written, read_values(written));
        const bool cut = !client->config_file.cut_entries(written).empty();
        std::string before = hx_fuzz::read_file(path);
        for (int start = cut ? 0 : 1; start < 2; ++start)
        {
            const VALUES again = read_values(written);
            if (!(again == read))
                hx_fuzz::fail("the settings written back read back otherwise", read.host_name);
            write_back(written, again);
            const std::string after = hx_fuzz::read_file(path);
            if (start == 1 && after != before)
                hx_fuzz::fail("the next start wrote back other bytes", before);
            before = after;
        }
    }

    // A name as the programs read it: whole, or none when it is longer than
    // its field (they refuse it).
    std::string value_of(CONFIG_FILE& file, DISK_MANAGER& folder, const char* key)
    {
        char value[CONFIG_FILE::VALUE_SIZE];
        std::string refusal;
        return file.read_name(folder, key, value, sizeof value, refusal) == CONFIG_FILE::NAME_READ::FOUND
                   ? std::string(value)
                   : std::string();
    }

    bool inside_home(const DISK_MANAGER& folder)
    {
        const std::string location = fs::weakly_canonical(folder.location).string();
        return location.rfind(home + "/", 0) == 0;
    }

    // What appeared below the home, less the per-user folders of the data
    // home, the fall-backs beside the program, and the settings files.
    std::string made_elsewhere(const std::string& before, const std::string& after)
    {
        std::istringstream new_lines(after);
        const std::string old_text = "\n" + before;
        std::string line, made;
        while (std::getline(new_lines, line))
            if (old_text.find("\n" + line + "\n") == std::string::npos &&
                line.rfind("home/.local/share/Halvercroft", 0) != 0 && line != "install/bin/user_data" &&
                line != "install/bin/temp" && line.rfind("install/data/config/", 0) != 0 &&
                line.rfind("scratch/", 0) != 0)
                made += line + "\n";
        return made;
    }

    // Every per-user folder the names give lies inside the home.
    void check_folders(const char* application, const char* cluster)
    {
        fake_application::application_name = application;
        fake_application::unique_data_folder = cluster;
        for (const FOLDER_ID id : {FOLDER_ADD_ONS, FOLDER_TEMPORARY, FOLDER_USER_DATA})
        {
            DISK_MANAGER folder;
            if (folder.goto_path(id) && !inside_home(folder))
                hx_fuzz::fail("a per-user folder lies outside the home", folder.location);
        }
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    home = fs::path(hx_fuzz::set_up()).parent_path().string();
    client = new SETTINGS_CLIENT;
    config_folder = client->config_file.folder.location;
    if (config_folder != home + "/install/data/config")
        hx_fuzz::fail("the settings folder is not where the run expects it", config_folder);
    // The installation's settings folder, as shipped: the client only
    // names it, and no read makes it.
    if (fs::exists(config_folder))
        hx_fuzz::fail("the settings folder was made by the client's construction", config_folder);
    fs::create_directories(config_folder);
    written_folder = hx_fuzz::fresh_folder("written");
    // The per-user roots made once, as a program's first run makes them.
    check_folders("Quendale", nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::error_code ignored;
    fs::remove_all(home + "/home/.local/share/Halvercroft", ignored);
    const std::string before = hx_fuzz::list_tree(home);
    for (const char* name : {"/launcher.cfg", "/starter.cfg"})
        if (FILE* file = std::fopen((config_folder + name).c_str(), "wb"))
        {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
    DISK_MANAGER settings = hx_fuzz::folder_at(config_folder);

    // The launcher: its values, written back and read again.
    check_write_back(read_values(settings));

    // The launcher's names, copied as its hooks keep them (an empty name
    // stands for the default); the starter's, once its check passed them.
    CONFIG_FILE launcher_file("launcher.cfg", 1, FOLDER_APPLICATION_DATA, 1);
    const std::string application = value_of(launcher_file, settings, "APPLICATION_NAME");
    const std::string cluster = value_of(launcher_file, settings, "CLUSTER_ID");
    check_folders(application.empty() ? "Quendale" : application.c_str(), cluster.empty() ? nullptr : cluster.c_str());

    CONFIG_FILE starter_file("starter.cfg", 1, FOLDER_APPLICATION_DATA, 1);
    const std::string binary = value_of(starter_file, settings, "BINARY_NAME");
    const std::string starter_cluster = value_of(starter_file, settings, "CLUSTER_ID");
    if (DISK_MANAGER::is_plain_name(binary.c_str()) &&
        (starter_cluster.empty() || DISK_MANAGER::is_plain_name(starter_cluster.c_str())))
    {
        check_folders("Quendale", starter_cluster.empty() ? nullptr : starter_cluster.c_str());
        DISK_MANAGER install;
        if (install.goto_path(FOLDER_ADD_ONS) && install.move_up())
        {
            const fs::path program = fs::path(install.location) / binary;
            if (binary == "." || binary == ".." || program.parent_path() != fs::path(install.location) ||
                !inside_home(install))
                hx_fuzz::fail("the launcher's place leaves the installation folder", program.string());
            DISK_MANAGER::file_exists(install, binary.c_str());
        }
    }
    fake_application::application_name = "Quendale";
    fake_application::unique_data_folder = nullptr;

    const std::string made = made_elsewhere(before, hx_fuzz::list_tree(home));
    if (!made.empty())
        hx_fuzz::fail("reading the settings made folders outside the per-user ones", made);
    return 0;
}

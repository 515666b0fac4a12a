// CLIENT_FRAMEWORK: the windowed framework of a network client. Its
// settings file gets the program's own name in the "config" folder of a
// root folder, it keeps the patch server's host name and port there
// (HOST_NAME, PORT_NUMBER), and its construction sets the user-interface
// constants that the client's look depends on. Main thread only.
#pragma once

#include "tarn_libs/modules/code/frameworks/base/windowed_application_framework.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/launcher_settings.h"

#include <cstdint>
#include <string>

class CLIENT_FRAMEWORK : public WINDOWED_APPLICATION_FRAMEWORK
{
public:
    static constexpr int HOST_NAME_SIZE = static_cast<int>(LAUNCHER_SETTINGS::HOST_NAME_SIZE);

    // THREAD_STACK_SIZE (base framework), then HOST_NAME (missing or
    // longer than its field: empty) and PORT_NUMBER (missing or no number:
    // unchanged; its low 16 bits are kept), from the settings file in
    // folder, or in its own folder when null, as LAUNCHER_SETTINGS::
    // read_server reads them, and no_server_named. Logs what was not read
    // as written.
    void read_from_config_file(DISK_MANAGER* folder) override;
    // THREAD_STACK_SIZE, HOST_NAME, PORT_NUMBER, in that order, but what
    // the reading could not use (a port in words, a key in another form)
    // stays as the player wrote it; a file that could not be written is
    // named in the log, and so is one that is there but could not be
    // read, which is kept as it stands.
    void write_to_config_file(DISK_MANAGER* folder) override;
    // Cut to 255 characters.
    void set_host_name(const char* name);

    char host_name[HOST_NAME_SIZE] = {};
    uint16_t port_number = 0;
    // Why the settings last read name no server, with the file's path and
    // what it holds (LAUNCHER_SETTINGS::SERVER::why); "" where they name
    // one.
    std::string no_server_named;

protected:
    // The log lines about the file itself: a file that could not be read,
    // an id or value cut to its field that no read of the program has
    // named. Called once the program has read every key it reads.
    void trace_what_was_not_read(DISK_MANAGER& where);

    // The settings file config_file_name (cached) in the "config" folder of
    // root, made by the first write when missing, its owner's keys
    // LAUNCHER_SETTINGS::KEYS (CONFIG_FILE::set_owner_keys). Reads
    // nothing: the program calls read_from_config_file.
    CLIENT_FRAMEWORK(const char* config_file_name, FOLDER_ID root);
};

// The client framework: its settings file, the server's address in it, and
// the user-interface constants.
#include "tarn_libs/modules/code/frameworks/app/client_framework.h"

#include "tarn_libs/modules/code/image_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_dialog.h"
#include "tarn_libs/platform/code/colour.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/launcher_settings.h"

#include <cstdio>
#include <cstring>
#include <string>

CLIENT_FRAMEWORK::CLIENT_FRAMEWORK(const char* config_file_name, FOLDER_ID root)
    : WINDOWED_APPLICATION_FRAMEWORK(32, OPEN_GRAPHICS_SIZES{1024, 758})
{
    config_file.set_filename(config_file_name, 1);
    config_file.set_owner_keys(LAUNCHER_SETTINGS::KEYS);
    config_file.goto_root(root);

    output_trace("setting user interface constants");
    COLOUR::alpha_solid_threshold = 250;
    IMAGE::chiseled_light_blend_value = 0.15;
    IMAGE::chiseled_dark_blend_value = -0.1;
    WM_DIALOG::darken_background = 0;
    IMAGE_BOX::store_local_result = 1;
    WM_DIALOG::grey_background = 0;
}

void CLIENT_FRAMEWORK::set_host_name(const char* name)
{
    const size_t length = name ? strnlen(name, HOST_NAME_SIZE - 1) : 0;
    if (length)
        std::memcpy(host_name, name, length);
    host_name[length] = '\0';
}

void CLIENT_FRAMEWORK::read_from_config_file(DISK_MANAGER* folder)
{
    BASE_APPLICATION_FRAMEWORK::read_from_config_file(folder);
    DISK_MANAGER& where = folder ? *folder : config_file.folder;

    // The one reading of the server, the starter's as well: what it did
    // not take as written is said, and why no server is named kept.
    const LAUNCHER_SETTINGS::SERVER server = LAUNCHER_SETTINGS::read_server(config_file, where);
    for (const std::string& note : server.notes)
        output_trace("%s", note.c_str());
    set_host_name(server.host.c_str());
    if (server.port_read)
        port_number = server.port;
    // What the player wrote that was not read stays as written: the port
    // kept in its place is no setting of theirs.
    else
        config_file.took_in_place(where, LAUNCHER_SETTINGS::PORT_NUMBER, uint32_t{port_number});
    if (!host_name[0])
        config_file.took_in_place(where, LAUNCHER_SETTINGS::HOST_NAME, host_name);
    no_server_named = server.why;
    output_trace("host_name = %s", host_name);
    output_trace("port_number = %ld", static_cast<long>(port_number));
}

void CLIENT_FRAMEWORK::trace_what_was_not_read(DISK_MANAGER& where)
{
    // Said once the program has read its settings, before a write-back
    // replaces what the reader cut with what it kept. The keys the program
    // reads were named by their reader.
    const char* name = config_file.filename;
    if (!config_file.problem.empty())
        output_trace("%s is read as an empty file, every setting taking its default: %s", name,
                     config_file.problem.c_str());
    for (const CONFIG_FILE::CONFIG_KEY& key : config_file.cut_entries(where))
    {
        if (key.id_cut)
            output_trace("an id in %s is longer than %d bytes; it is read, and written back, as its start: %s", name,
                         CONFIG_FILE::ID_SIZE - 1, key.id);
        if (key.value_cut)
            output_trace("%s in %s is longer than %d bytes; it is read, and written back, as its first %d bytes",
                         key.id, name, CONFIG_FILE::VALUE_SIZE - 1, CONFIG_FILE::VALUE_SIZE - 1);
    }
}

void CLIENT_FRAMEWORK::write_to_config_file(DISK_MANAGER* folder)
{
    BASE_APPLICATION_FRAMEWORK::write_to_config_file(folder);
    DISK_MANAGER& where = folder ? *folder : config_file.folder;
    config_file.write(where, LAUNCHER_SETTINGS::HOST_NAME, host_name);
    config_file.write(where, LAUNCHER_SETTINGS::PORT_NUMBER, uint32_t{port_number}, 0);
    // Each write rewrites the whole file: the last one tells whether the
    // settings were kept. A file that could not be read is not written
    // over with the defaults.
    if (config_file.kept_unread())
        output_trace("%s is not written back: %s", config_file.filename, config_file.problem.c_str());
    else if (!config_file.problem.empty())
        output_trace("%s could not be written back: %s", config_file.filename, config_file.problem.c_str());
}

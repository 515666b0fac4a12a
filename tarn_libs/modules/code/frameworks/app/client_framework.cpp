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

    // A host name cut to its field would be another host's.
    char value[HOST_NAME_SIZE];
    std::string refusal;
    if (config_file.read_name(where, LAUNCHER_SETTINGS::HOST_NAME, value, sizeof value, refusal) ==
        CONFIG_FILE::NAME_READ::TOO_LONG)
        output_trace("%s; it counts as missing", refusal.c_str());
    set_host_name(value);

    // Read wide, so that a value past 16 bits is seen before it is cut to
    // its low 16 bits as the port always was (70000 gives 4464).
    long long number = 0;
    if (read_number_setting(where, LAUNCHER_SETTINGS::PORT_NUMBER, number))
    {
        if (number < 0 || number > 65535)
            output_trace("PORT_NUMBER %lld is not a port; its low 16 bits give %u", number,
                         static_cast<unsigned>(static_cast<uint16_t>(number)));
        port_number = static_cast<uint16_t>(number);
    }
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

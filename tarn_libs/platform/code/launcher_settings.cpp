// The patch server a launcher's settings file gives, read once for the
// launcher and for the starter.
#include "tarn_libs/platform/code/launcher_settings.h"

#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/tarn_utils.h"

#include <string_view>
#include <vector>

namespace
{
    // The bytes of a value that is shown by its start.
    constexpr size_t SHOWN_START = 32;

    // A value as the words name it: in quotes, printable, a long one by
    // its start.
    std::string as_quoted(std::string_view text)
    {
        std::string said = "\"";
        said.append(printable_bytes(text.substr(0, SHOWN_START)));
        said.append(text.size() > SHOWN_START ? "\"..." : "\"");
        return said;
    }

    std::string longer()
    {
        return "of more than " + std::to_string(CONFIG_FILE::VALUE_SIZE - 1) + " bytes";
    }

    // What a file without key holds in its place, as the player wrote it:
    // "no <key>" where it holds nothing of it.
    std::string missing_held(const std::vector<CONFIG_FILE::CONFIG_KEY>& forms, const std::string& key)
    {
        if (forms.empty())
            return "no " + key;
        const CONFIG_FILE::CONFIG_KEY& form = forms.front();
        if (!form.no_key)
            return "the key " + as_quoted(form.id) + ", which is " + key + " in another case";
        std::string_view line = form.whole;
        while (!line.empty() && CONFIG_FILE::is_blank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && CONFIG_FILE::is_blank(line.back()))
            line.remove_suffix(1);
        return "the line " + as_quoted(line) + ", which is no key";
    }

    // What HOST_NAME holds where it gives no host; "" where it gives one.
    std::string host_held(CONFIG_FILE::NAME_READ read, const CONFIG_FILE::CONFIG_KEY& entry, bool found,
                          const std::vector<CONFIG_FILE::CONFIG_KEY>& forms)
    {
        if (!found)
            return missing_held(forms, LAUNCHER_SETTINGS::HOST_NAME);
        if (read == CONFIG_FILE::NAME_READ::TOO_LONG)
            return std::string("a ") + LAUNCHER_SETTINGS::HOST_NAME + " " + longer() +
                   ", longer than a host name can be";
        if (entry.value[0])
            return std::string();
        // A NUL first ends the name before it begins.
        if (!entry.whole.empty())
            return std::string(LAUNCHER_SETTINGS::HOST_NAME) + " " + as_quoted(entry.whole) + ", which is no host name";
        return std::string("an empty ") + LAUNCHER_SETTINGS::HOST_NAME;
    }

    // What PORT_NUMBER holds where it gives no port; "" where it gives one.
    std::string port_held(const LAUNCHER_SETTINGS::SERVER& server, const CONFIG_FILE::CONFIG_KEY& entry, bool found,
                          const std::vector<CONFIG_FILE::CONFIG_KEY>& forms, bool wholly_number, int64_t number)
    {
        const std::string key = LAUNCHER_SETTINGS::PORT_NUMBER;
        if (server.port != 0)
            return std::string();
        if (!found)
            return missing_held(forms, key);
        if (entry.value_cut)
            return "a " + key + " " + longer() + ", which is no port number";
        if (entry.whole.empty())
            return "an empty " + key;
        if (!server.port_read || !wholly_number)
            return key + " " + as_quoted(entry.whole) + ", which is no port number";
        if (number == 0)
            return key + " 0, which is no port";
        return key + " " + std::to_string(number) + ", whose low 16 bits give port 0";
    }

    // Two things a file holds, in one phrase: a missing key last, and
    // after a comma where the first has one of its own.
    std::string both(const std::string& host, const std::string& port)
    {
        if (host.empty() || port.empty())
            return host + port;
        const std::string no_host = std::string("no ") + LAUNCHER_SETTINGS::HOST_NAME;
        const std::string no_port = std::string("no ") + LAUNCHER_SETTINGS::PORT_NUMBER;
        if (host == no_host && port == no_port)
            return std::string("neither ") + LAUNCHER_SETTINGS::HOST_NAME + " nor " + LAUNCHER_SETTINGS::PORT_NUMBER;
        const std::string& first = host == no_host ? port : host;
        const std::string& second = host == no_host ? host : port;
        return first + (first.find(',') == std::string::npos ? " and " : ", and ") + second;
    }
}

LAUNCHER_SETTINGS::SERVER LAUNCHER_SETTINGS::read_server(CONFIG_FILE& settings, DISK_MANAGER& folder)
{
    SERVER server;
    char host[HOST_NAME_SIZE];
    std::string refusal;
    const CONFIG_FILE::NAME_READ host_read = settings.read_name(folder, HOST_NAME, host, sizeof host, refusal);
    if (host_read == CONFIG_FILE::NAME_READ::TOO_LONG)
        server.notes.push_back(refusal + "; it counts as missing");
    server.host = host;

    // Read wide, so that a value past 16 bits is seen before it is cut to
    // its low 16 bits as the port always was (70000 gives 4464).
    int64_t number = 0;
    std::string note;
    server.port_read = settings.read_number(folder, PORT_NUMBER, number, note);
    if (!note.empty())
        server.notes.push_back(note);
    if (server.port_read)
    {
        server.port = static_cast<uint16_t>(number);
        if (number < 0 || number > 65535)
            server.notes.push_back(std::string(PORT_NUMBER) + " " + std::to_string(number) +
                                   " is not a port; its low 16 bits give " + std::to_string(server.port));
    }
    if (!server.host.empty() && server.port != 0)
        return server;

    const std::string path = folder.get_path_string(settings.filename);
    const std::string names_none = path + " names no server: ";
    // What stands at the file's name, read as no file.
    if (!settings.problem.empty())
    {
        const std::string subject = path + " ";
        server.why = names_none + (settings.problem.rfind(subject, 0) == 0
                                       ? "it " + settings.problem.substr(subject.size())
                                       : settings.problem);
        return server;
    }
    if (!DISK_MANAGER::is_regular_file(folder, settings.filename))
    {
        server.why = names_none + "it is missing";
        return server;
    }
    // The entries as read, for the words.
    CONFIG_FILE::CONFIG_KEY host_entry, port_entry;
    const bool host_found = settings.read(folder, HOST_NAME, host_entry);
    const bool port_found = settings.read(folder, PORT_NUMBER, port_entry);
    server.held = both(server.host.empty()
                           ? host_held(host_read, host_entry, host_found, settings.other_forms(folder, HOST_NAME))
                           : std::string(),
                       port_held(server, port_entry, port_found, settings.other_forms(folder, PORT_NUMBER),
                                 note.empty(), number));
    server.why = names_none + "it holds " + server.held;
    return server;
}

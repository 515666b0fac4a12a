// Handing programs and web addresses to the desktop.
#include "tarn_libs/platform/code/platform.h"

#include "tarn_libs/platform/code/debug_tools.h"
#include "tarn_libs/platform/code/disk_manager.h"

#include "host/process.h"
#include "host/shell.h"

#include <cstdio>
#include <cstring>
#include <string>

void open_url_in_default_browser(const char* url)
{
    if (!url)
        return;
    // Only web addresses reach the browser opener: anything else (another
    // scheme, or a text that xdg-open would read as an option) becomes an
    // http address.
    const bool web = std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
    const std::string text = web ? url : std::string("http://") + url;
    if (text.size() >= 2048)
        return;  // a cut address would open the wrong page
    host::SPAWN_REQUEST request;
    request.program = "xdg-open";
    request.search_path = true;
    request.argv = {"xdg-open", text};
    request.new_session = true;
    host::reap_in_background(host::spawn_process(request));
}

void open_file_with_default_app(const char*)
{
}

void run_program(DISK_MANAGER& folder, const char* name)
{
    // The whole path: a cut one would open another file.
    const std::string path = folder.get_path_string(name ? name : "");
    const bool plain = name && *name && std::strcmp(name, "..") != 0 && std::strcmp(name, ".") != 0 && !std::strchr(name, '/');
    int started = -1;
    if (plain && DISK_MANAGER::file_exists(folder, name))
    {
        host::SPAWN_REQUEST request;
        request.new_session = true;
        request.working_folder = folder.location;
        if (host::is_executable_file(path))
        {
            request.program = path;
            request.argv = {path};
        }
        else
        {
            request.program = "xdg-open";
            request.search_path = true;
            request.argv = {"xdg-open", path};
        }
        started = host::spawn_process(request);
    }
    if (started <= 0)
    {
        char problem[2200];
        std::snprintf(problem, sizeof problem, "run_program() - unable to open %s", path.c_str());
        if (platform_debug_stream.options)
            platform_debug_stream.write_to_stream(nullptr, 0, problem, 1);
        display_message("Error", problem, 0);
    }
    // Nothing is shut down or written back on this path.
    host::exit_process(0);
}
